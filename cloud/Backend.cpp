/*
 * Picks the engine once, at opening: a non-empty server address wins over the data folder.
 */
#include "Backend.h"

#include "EmbeddedBackend.h"
#include "RemoteBackend.h"

namespace cloud {

std::unique_ptr<Backend> Backend::open(const Settings& settings) {
    if (!settings.backendUrl().isEmpty())
        return RemoteBackend::open(settings);
    return EmbeddedBackend::open(settings);
}

} // namespace cloud
