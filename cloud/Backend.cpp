#include "Backend.h"

#include "EmbeddedBackend.h"

namespace cloud {

std::unique_ptr<Backend> Backend::open(const Settings& settings) {
    return EmbeddedBackend::open(settings);
}

} // namespace cloud
