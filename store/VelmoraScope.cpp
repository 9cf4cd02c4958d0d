/*
 * Connects views to the one store registered at the root. Each call to of() adds a child object to
 * the view, which listens for the store's changes and folds a burst of them into one refresh.
 */
#include "VelmoraScope.h"

#include "VelmoraStore.h"

#include <QTimer>

#include <stdexcept>

namespace {

VelmoraScope* rootScope = nullptr;

// Lives as a child of the view, so it goes when the view goes.
class Dependant : public QObject {
public:
    Dependant(QObject* view, VelmoraStore& store, std::function<void()> refresh)
        : QObject(view)
        , refresh_(std::move(refresh)) {
        connect(&store, &VelmoraStore::changed, this, &Dependant::schedule);
    }

private:
    void schedule() {
        if (pending_)
            return;
        pending_ = true;
        // Passing this as context drops the call if the dependant is destroyed first.
        QTimer::singleShot(0, this, [this] {
            // Cleared before refreshing, so a change made during the refresh schedules another
            // one.
            pending_ = false;
            refresh_();
        });
    }

    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace

VelmoraScope::VelmoraScope(VelmoraStore& store) : store_(store) {
    rootScope = this;
}

VelmoraScope::~VelmoraScope() {
    // A scope that has since been replaced must not clear its successor.
    if (rootScope == this)
        rootScope = nullptr;
}

VelmoraStore& VelmoraScope::of(QObject* view, std::function<void()> refresh) {
    VelmoraStore& found = store();
    new Dependant(view, found, std::move(refresh));
    return found;
}

VelmoraStore& VelmoraScope::store() {
    if (!rootScope)
        throw std::logic_error("VelmoraScope used without a scope at the root");
    return rootScope->store_;
}
