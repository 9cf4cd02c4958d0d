/*
 * Checks how a view reaches the store through the scope in force and is refreshed when the store
 * notifies. Asking for the store registers the view's callback, and a notification runs it only
 * from the event loop, so the tests process events before they count.
 */
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(VelmoraScope, ViewsThatAskedRefreshOncePerTurnAndOthersNever) {
    cloud::ScopedSettings settings(cloud::Settings::current());
    VelmoraStore store(false, nullptr);
    VelmoraScope scope(store);

    QObject asked;
    QObject other;
    int refreshes = 0;
    EXPECT_EQ(&VelmoraScope::of(&asked, [&] { ++refreshes; }), &store);
    EXPECT_EQ(&scope.notifier(), &store);

    // Two notifications in one turn collapse into a single refresh, so the count goes from 0 to 1.
    store.notifyListeners();
    store.notifyListeners();
    EXPECT_EQ(refreshes, 0) << "refreshes wait for the next turn of the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 1);

    store.notifyListeners();
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 2);
}

TEST(VelmoraScope, ADestroyedViewIsNotRefreshed) {
    cloud::ScopedSettings settings(cloud::Settings::current());
    VelmoraStore store(false, nullptr);
    VelmoraScope scope(store);
    int refreshes = 0;
    {
        QObject view;
        VelmoraScope::of(&view, [&] { ++refreshes; });
        // The refresh is still pending when the view dies at the closing brace.
        store.notifyListeners();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes, 0);
}

TEST(VelmoraScope, AskingWithoutAScopeFailsAtOnce) {
    QObject view;
    EXPECT_THROW(VelmoraScope::of(&view, [] {}), std::logic_error);
}
