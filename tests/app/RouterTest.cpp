/*
 * Checks how the session router turns the store's state into a shown view: launch animation first,
 * then a destination named by a key built from readiness, role and address. Most tests set the
 * state through setState, push or replace a router, call settle and compare key, view class and
 * lifetime. QPointer guards show when an old view, page or dialog has been deleted. Further tests
 * cover replacing the router on the stack, a router that goes away before its launch delay ends,
 * and what happens to pushed pages and dialogs when a session ends or starts.
 */
#include "StaffFixture.h"
#include "WindowFixture.h"

#include "app/SessionRouter.h"
#include "app/VelmoraApp.h"
#include "shell/AppLaunchExperience.h"
#include "shell/RoleGatewayPage.h"
#include "shell/RouterHandOver.h"
#include "shell/StartupPage.h"
#include "staff/StaffDashboard.h"
#include "staff/StudentDataOperationsDialog.h"
#include "student/StudentShell.h"
#include "ui/AnimatedSwitcher.h"

#include <QChildEvent>
#include <QLocale>
#include <QPointer>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

using records::UserRole;

class RouterTest : public WindowFixture {
protected:
    // Puts the store into a session state and tells its listeners, as activation would.
    void setState(bool ready, std::optional<QString> email, std::optional<UserRole> role) {
        // Both writes come before the single notification, so a listener that reads the store when
        // told sees the new readiness, address and role together and no mixture of old and new.
        StoreTestAccess::setSessionReady(*store, ready);
        StoreTestAccess::setSession(*store, std::move(email), role);
        store->notifyListeners();
    }

    // Returns before any event has been processed, so the router still shows its launch view;
    // callers use settle or waitUntil to reach the destination. The pointer is not owned by the
    // caller, since the router has been pushed onto the stack.
    SessionRouter* openRouter() {
        auto* router = new SessionRouter;
        stack->push(router);
        return router;
    }

    static ui::AnimatedSwitcher* switcherOf(SessionRouter* router) {
        return router->findChild<ui::AnimatedSwitcher*>();
    }
};

// One store state and what the router must make of it. The key reads destination, readiness, role
// or null, and address or guest: ready, student and no address give
// "destination-true-UserRole.student-guest". The workspaceEmail is compared just for the two
// workspace views, so the other rows leave it empty.
struct DestinationCase {
    const char* name;
    bool ready;
    std::optional<QString> email;
    std::optional<UserRole> role;
    QString key;
    const QMetaObject* page;
    QString workspaceEmail;
};

TEST_F(RouterTest, BuildsTheDestinationOfEveryStoreStateUnderItsKey) {
    const DestinationCase cases[] = {
        {"unresolved",
         false,
         std::nullopt,
         std::nullopt,
         "destination-false-null-guest",
         &StartupPage::staticMetaObject,
         {}},
        // An unresolved state wins over whatever the fields say.
        {"unresolved with a student",
         false,
         "ada@example.com",
         UserRole::student,
         "destination-false-UserRole.student-ada@example.com",
         &StartupPage::staticMetaObject,
         {}},
        {"student", true, "ada@example.com", UserRole::student,
         "destination-true-UserRole.student-ada@example.com", &StudentShell::staticMetaObject,
         "ada@example.com"},
        {"student without an address", true, std::nullopt, UserRole::student,
         "destination-true-UserRole.student-guest", &StudentShell::staticMetaObject, ""},
        {"staff", true, "sam@velmora.example", UserRole::staff,
         "destination-true-UserRole.staff-sam@velmora.example", &StaffDashboard::staticMetaObject,
         "sam@velmora.example"},
        {"staff without an address", true, std::nullopt, UserRole::staff,
         "destination-true-UserRole.staff-guest", &StaffDashboard::staticMetaObject, ""},
        {"nobody",
         true,
         std::nullopt,
         std::nullopt,
         "destination-true-null-guest",
         &RoleGatewayPage::staticMetaObject,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setState(c.ready, c.email, c.role);
        // A new router replaces the previous case's page, so the destination is built from this
        // state and not reached by following a change.
        stack->replaceAll(new SessionRouter);
        settle();
        auto* router = qobject_cast<SessionRouter*>(stack->top());
        ASSERT_NE(router, nullptr);
        EXPECT_TRUE(router->launchFinished());
        EXPECT_EQ(router->shownKey(), c.key);
        // The static function must agree with the key of the view shown, since both derive from
        // the same store state.
        EXPECT_EQ(SessionRouter::destinationKey(*store), c.key);
        QWidget* shown = router->shownView();
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->metaObject()->className(), c.page->className());
        if (auto* student = qobject_cast<StudentShell*>(shown)) {
            EXPECT_EQ(student->email(), c.workspaceEmail);
        }
        if (auto* staff = qobject_cast<StaffDashboard*>(shown)) {
            EXPECT_EQ(staff->email(), c.workspaceEmail);
        }
    }
}

TEST_F(RouterTest, PlaysTheLaunchFirstEvenWhenTheSessionIsResolvedThenCrossFades) {
    // Scale 1 gives animations and the launch delay their real length for this test, so the steps
    // before and after the cross-fade can be observed one by one.
    ui::ScopedDurationScale real(1);
    setState(true, "ada@example.com", UserRole::student);
    QElapsedTimer clock;
    // Started before the router is made, so the time measured covers at least the whole launch
    // delay.
    clock.start();
    SessionRouter* router = openRouter();
    settle();
    EXPECT_EQ(router->shownKey(), SessionRouter::launchKey);
    QPointer<QWidget> launch = router->shownView();
    ASSERT_NE(qobject_cast<AppLaunchExperience*>(launch.data()), nullptr);
    // The animation runs while it is shown.
    ASSERT_TRUE(waitUntil([&] { return static_cast<AppLaunchExperience*>(launch.data())->value() > 0.05; }));
    EXPECT_FALSE(router->launchFinished());

    ASSERT_TRUE(waitUntil([&] { return router->launchFinished(); }, 5000));
    // The 50 ms are slack for timer accuracy: a delay that ends slightly early still passes, one
    // that is skipped does not.
    EXPECT_GE(clock.elapsed(), SessionRouter::launchMilliseconds - 50);
    EXPECT_EQ(router->shownKey(), "destination-true-UserRole.student-ada@example.com");
    EXPECT_NE(qobject_cast<StudentShell*>(router->shownView()), nullptr);
    // The launch view stays on screen, still animating, under the incoming destination until it has faded.
    EXPECT_TRUE(switcherOf(router)->leaving().contains(launch.data()));
    // The guard turns null once the switcher has deleted the launch view, which is how the end of
    // the fade is seen.
    ASSERT_TRUE(waitUntil([&] { return !launch; }, 3000));
    EXPECT_TRUE(switcherOf(router)->leaving().isEmpty());
}

// With animations off the view must not create any animation object at all, yet it still has to
// paint a picture.
TEST_F(RouterTest, LaunchViewStandsStillWhenAnimationsAreOff) {
    auto* launch = open(new AppLaunchExperience);
    settle();
    EXPECT_EQ(launch->value(), 0.0);
    EXPECT_TRUE(launch->findChildren<QVariantAnimation*>().isEmpty());
    EXPECT_FALSE(launch->grab().isNull());
}

TEST_F(RouterTest, ShowsTheStartupPageUntilTheSessionResolvesThenTheDestination) {
    setState(false, std::nullopt, std::nullopt);
    SessionRouter* router = openRouter();
    // Read before settle: even an unresolved session gets the launch view before the start-up
    // page.
    EXPECT_EQ(router->shownKey(), SessionRouter::launchKey);
    settle();
    EXPECT_EQ(router->shownKey(), "destination-false-null-guest");
    QPointer<QWidget> startup = router->shownView();
    ASSERT_NE(qobject_cast<StartupPage*>(startup.data()), nullptr);
    EXPECT_NE(label("Preparing your workspace"), nullptr);
    EXPECT_NE(label("Loading your Velmora experience securely."), nullptr);

    setState(true, std::nullopt, std::nullopt);
    settle();
    EXPECT_EQ(router->shownKey(), "destination-true-null-guest");
    EXPECT_NE(qobject_cast<RoleGatewayPage*>(router->shownView()), nullptr);
    // Settling covers the fade as well, so the replaced page is already deleted here and not
    // merely hidden.
    EXPECT_TRUE(startup.isNull());
}

TEST_F(RouterTest, FollowsEveryChangeOfTheSessionWithAFreshDestinationAndKeepsItOtherwise) {
    setState(true, "ada@example.com", UserRole::student);
    SessionRouter* router = openRouter();
    settle();
    QPointer<QWidget> first = router->shownView();
    ASSERT_NE(qobject_cast<StudentShell*>(first.data()), nullptr);

    // A notification that leaves the key as it is keeps the shown view.
    store->notifyListeners();
    settle();
    // Compares the pointers and not the class: an equal but rebuilt shell would have lost whatever
    // the user had open in it.
    EXPECT_EQ(router->shownView(), first.data());

    const struct {
        std::optional<QString> email;
        std::optional<UserRole> role;
        QString key;
        const char* page;
    } changes[] = {
        {"grace@example.com", UserRole::student, "destination-true-UserRole.student-grace@example.com",
         "StudentShell"},
        {"grace@velmora.example", UserRole::staff, "destination-true-UserRole.staff-grace@velmora.example",
         "StaffDashboard"},
        {std::nullopt, std::nullopt, "destination-true-null-guest", "RoleGatewayPage"},
    };
    // The rows build on one another: another student, then a staff member, then nobody. The first
    // row keeps the class and changes just the address, which must still give a new view.
    for (const auto& change : changes) {
        SCOPED_TRACE(change.key.toStdString());
        QPointer<QWidget> before = router->shownView();
        setState(true, change.email, change.role);
        settle();
        EXPECT_EQ(router->shownKey(), change.key);
        ASSERT_NE(router->shownView(), nullptr);
        EXPECT_STREQ(router->shownView()->metaObject()->className(), change.page);
        EXPECT_TRUE(before.isNull()) << "the old destination is discarded";
    }
}

TEST_F(RouterTest, FreshRouterLeavesItselfAloneOnTheStack) {
    setState(true, std::nullopt, std::nullopt);
    // Gives the stack a way to make a new root page, which the replacement below needs to end up
    // with a router of its own.
    stack->setRootPageFactory([] { return new SessionRouter; });
    QPointer<SessionRouter> first = openRouter();
    settle();
    // The page that asks for the replacement is not the router itself, so both it and the old
    // router have to go.
    QPointer<QWidget> above = open(new QWidget);
    ASSERT_EQ(stack->depth(), 2);

    replaceWithFreshRouter(above);
    auto* fresh = qobject_cast<SessionRouter*>(stack->top());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, first.data());
    // The list is right at once, before events run, while the deletion of the old pages is checked
    // after settle.
    EXPECT_EQ(stack->pages(), QList<QWidget*>{fresh});
    // It starts again with the launch animation.
    EXPECT_FALSE(fresh->launchFinished());
    EXPECT_EQ(fresh->shownKey(), SessionRouter::launchKey);

    settle();
    EXPECT_EQ(stack->pages(), QList<QWidget*>{fresh});
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(above.isNull());
    EXPECT_FALSE(stack->canPop());
    EXPECT_EQ(fresh->shownKey(), "destination-true-null-guest");
}

// Counts the views a switcher is given after the one it holds.
class BuiltViews : public QObject {
public:
    explicit BuiltViews(QObject* watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    // The router's switcher gets each view as a child widget, so a ChildAdded event marks a newly
    // built view. Children that are not widgets, such as animations, are not counted. Returning
    // false lets the event go on to the switcher.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++count;
        return false;
    }
};

TEST_F(RouterTest, LateLaunchDelayOfARouterThatIsGoneDoesNothing) {
    setState(true, "ada@example.com", UserRole::student);
    // Gone before its delay: destroyed outright.
    delete new SessionRouter;
    // Gone before its delay: replaced on the stack, though still fading out when the delay ends.
    QPointer<SessionRouter> replaced = openRouter();
    // Installed after the router has built its launch view, so that view is not counted and the
    // expected number is zero.
    BuiltViews built(switcherOf(replaced));
    stack->replaceAll(new SessionRouter);
    settle();
    EXPECT_EQ(built.count, 0) << "a replaced router built a destination";
    EXPECT_TRUE(replaced.isNull());
    auto* fresh = qobject_cast<SessionRouter*>(stack->top());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->shownKey(), "destination-true-UserRole.student-ada@example.com");
}

TEST_F(RouterTest, RootViewStartsOnARouterWithTheApplicationTitleAndLocale) {
    setState(true, std::nullopt, std::nullopt);
    // No state is set on the app itself; its router is the single page of its stack and has to
    // fill the whole root view.
    auto* app = open(new VelmoraApp);
    EXPECT_EQ(app->windowTitle(), "Velmora Global");
    EXPECT_EQ(QLocale().name(), "en_US");
    ASSERT_EQ(app->pages()->depth(), 1);
    auto* router = qobject_cast<SessionRouter*>(app->pages()->top());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->shownKey(), "destination-true-null-guest");
    EXPECT_EQ(router->size(), app->size());
}

} // namespace

namespace {

// Wraps the dialog's awaitable in a Task<void>, dropping its result, so that startDetached can
// take it.
QCoro::Task<void> showPlainDialog(QWidget* over, ui::Dialog* dialog) {
    co_await ui::showDialog(over, dialog);
}

} // namespace

// Stacks up what a session can leave behind, a page, a dialog opened from it and an unrelated
// dialog, then signs out and checks that the router alone remains.
TEST_F(RouterTest, TheEndOfASessionTakesItsDialogsAndPushedPagesWithIt) {
    consultancy::seed(folder);
    await(store->signInStaff(consultancy::admin, consultancy::password));
    SessionRouter* router = openRouter();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StaffDashboard*>(router->shownView()) != nullptr; }));
    // The page a card pushes (the chat page), the data operations dialog over it, and a dialog that does
    // not follow the store at all.
    QPointer<QWidget> pushed = open(new QWidget);
    store->startDetached(StudentDataOperationsDialog::open(pushed, consultancy::ada, "Ada Lovelace"), "RouterTest",
                         "data operations");
    settle();
    QPointer<ui::Dialog> dataOperations = ui::openDialog(&window);
    ASSERT_NE(qobject_cast<StudentDataOperationsDialog*>(dataOperations.data()), nullptr);
    // Opened second, so it is the one openDialog reports; the data operations dialog stays below
    // it and is tracked by its own guard.
    QPointer<ui::Dialog> plain = new ui::Dialog("Plain", &window);
    store->startDetached(showPlainDialog(router, plain), "RouterTest", "plain");
    settle();
    ASSERT_EQ(ui::openDialog(&window), plain.data());
    // Counted after both dialogs are open and compared after they are closed, so an entry written
    // on closing would show.
    const qsizetype audits = store->auditTrail().size();

    // The store signs the session out (from another window, or a revoked account).
    await(store->signOut());
    ASSERT_TRUE(waitUntil([&] { return router->shownKey() == "destination-true-null-guest"; }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    EXPECT_TRUE(dataOperations.isNull());
    EXPECT_TRUE(plain.isNull());
    EXPECT_EQ(stack->pages(), QList<QWidget*>{router});
    EXPECT_TRUE(pushed.isNull());
    EXPECT_EQ(store->auditTrail().size(), audits) << "closing wrote nothing";
    EXPECT_TRUE(store->appErrors().isEmpty());
}

TEST_F(RouterTest, APageAboveTheGatewayStaysWhenASessionStarts) {
    setState(true, std::nullopt, std::nullopt);
    SessionRouter* router = openRouter();
    settle();
    // The sign-in page hands the window over itself once its sign-in has finished.
    QPointer<QWidget> signIn = open(new QWidget);
    // The router below changes its view while the page above stays; removing it here would cut off
    // a sign-in that is still finishing.
    setState(true, "ada@example.com", UserRole::student);
    settle();
    EXPECT_EQ(router->shownKey(), "destination-true-UserRole.student-ada@example.com");
    EXPECT_EQ(stack->pages(), (QList<QWidget*>{router, signIn}));
}
