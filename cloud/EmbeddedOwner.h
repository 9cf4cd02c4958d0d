#pragma once

#include "EmbeddedBackend.h"
#include "EngineOwner.h"

namespace cloud {

// The owner of a data folder, working through the worker of one of its backends, in order with that
// backend's calls.
class EmbeddedOwner : public EngineOwner {
public:
    explicit EmbeddedOwner(EmbeddedBackend& backend)
        : backend_(backend) {}

    void failNthWrite(int n, const QString& collection = {}) override;

protected:
    void onRows(const std::function<void(DocumentRows&, AccountRows&, FileRows&)>& work) override;

private:
    EmbeddedBackend& backend_;
};

} // namespace cloud
