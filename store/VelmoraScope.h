#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class VelmoraStore;

// Hands the one store to the views below the root and refreshes the views that asked for it whenever
// the store notifies. Refreshes are coalesced: a view refreshes once on the next turn of the event loop,
// however many notifications came before it, and never after it is destroyed.
class VelmoraScope {
public:
    // The scope at the root of the window; there is one at a time.
    explicit VelmoraScope(VelmoraStore& store);
    ~VelmoraScope();
    VelmoraScope(const VelmoraScope&) = delete;
    VelmoraScope& operator=(const VelmoraScope&) = delete;

    VelmoraStore& notifier() const { return store_; }

    // The store, registering view as a dependant that runs refresh after every notification.
    // Asking without a scope is a programming error and fails at once.
    static VelmoraStore& of(QObject* view, std::function<void()> refresh);
    // The store, for a view whose look does not depend on it (it is not refreshed).
    static VelmoraStore& store();

private:
    VelmoraStore& store_;
};
