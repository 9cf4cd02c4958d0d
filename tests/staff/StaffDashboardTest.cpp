/*
 * Drives StaffDashboard inside a window to check when the second-factor gate stands in place of
 * the staff workspace and when it gives way again. Every test writes the runtime switch to the
 * backend before anyone signs in, because a session takes the switch over as it starts, and opens
 * the dashboard last. The parameterised test checks the first decision for seven pairings of
 * switch and session; the others change the switch or the session while the dashboard is on
 * screen. Authenticator codes come from a fixed clock that nextCode() moves by hand.
 */
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "cloud/Totp.h"
#include "shell/NavigationTab.h"
#include "shell/NotificationBell.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "staff/StaffDashboard.h"
#include "staff/StaffShell.h"

#include <QMenu>
#include <QPointer>

#include <optional>

namespace {

const QString staffEmail = QStringLiteral("lee@velmora.example");
const QString adminEmail = QStringLiteral("admin@velmora.example");
const QString studentEmail = QStringLiteral("ada@example.com");
// Whole seconds; the clock counts microseconds, hence the factor of 1'000'000. The product,
// 1'760'000'000'000'000, needs the 64-bit type.
constexpr qint64 startSeconds = 1'760'000'000;

// Awaits a dialog shown over the window and keeps what it closed with.
QCoro::Task<void> keepResult(QCoro::Task<QVariant> shown, std::optional<QVariant>* into) {
    *into = co_await std::move(shown);
}

enum class Session { nobody, student, staffPasswordOnly, staffWithSecondFactor, adminPasswordOnly };

} // namespace

class StaffDashboardTest : public WindowFixture {
protected:
    // Declared before useClock on purpose: members are destroyed in reverse order, so the scope
    // that refers to this clock ends before the clock does.
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};

    // The runtime switch as the backend holds it; sessions read it when they start.
    void requireSecondFactor(bool required) {
        seed(cloud::Path{"publicConfig", "runtimeServices"}, cloud::Map{{"staffMfaRequired", required}});
    }

    // Moves the clock one whole step before working out the code, so two calls in a row use
    // different time steps: enrolment takes one, the later sign-in challenge the next. The move
    // stays in force for the rest of the test. The division turns microseconds back into whole
    // seconds.
    QString nextCode(const QString& secret) {
        clock.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
        return cloud::Totp::code(cloud::Totp::decodeSecret(secret), clock.nowMicros() / 1'000'000);
    }

    // A verified staff account with an enrolled authenticator; nobody is left signed in. Answers the secret.
    QString enrolledStaff(const QString& email) {
        provision(email, true);
        owner().setVerified(email);
        signInBackend(email);
        // The secret belongs to the account signed in just above. Enrolment is then confirmed with
        // a code made from it, and the key is returned so that a later challenge can be answered
        // too.
        const cloud::TotpSecret secret = await(backend->auth().generateTotpSecret());
        await(backend->auth().enrollTotp(secret, nextCode(secret.secretKey)));
        await(backend->auth().signOut());
        return secret.secretKey;
    }

    // Passes the sign-in challenge on the backend alone; the store's session is then set as activation
    // sets it before its security check has run.
    void resolveSecondFactor(const QString& email, const QString& secret) {
        // The challenge arrives as an exception, so a sign-in that simply succeeds is the failure
        // here. FAIL and ASSERT leave this function alone; the calling test carries on after them.
        try {
            signInBackend(email);
            FAIL() << "the sign-in did not ask for the second factor";
        } catch (const cloud::MultiFactorError& challenge) {
            const auto& hints = challenge.resolver().hints();
            // Guards hints[0] below, and shows that the account has one enrolled factor to choose
            // from.
            ASSERT_EQ(hints.size(), 1u);
            await(challenge.resolver().resolveSignIn(hints[0].uid, nextCode(secret)));
        }
    }

    void start(Session session) {
        switch (session) {
        case Session::nobody:
            // Nobody signs in here, so the switch has to be loaded explicitly; the store would
            // otherwise not know it.
            await(store->loadRuntimeServiceConfigFromCloud());
            break;
        case Session::student:
            provision(studentEmail);
            await(store->signInStudent(studentEmail, password));
            break;
        case Session::staffPasswordOnly:
            provision(staffEmail, true);
            await(store->signInStaff(staffEmail, password));
            break;
        case Session::adminPasswordOnly:
            provision(adminEmail, true);
            await(store->signInStaff(adminEmail, password));
            break;
        case Session::staffWithSecondFactor: {
            // The factor is passed on the backend first, then finalizeStaffSignIn() lets the store
            // take over that session. signInStaff() would not do, as an enrolled account meets the
            // challenge.
            const QString secret = enrolledStaff(staffEmail);
            resolveSecondFactor(staffEmail, secret);
            await(store->finalizeStaffSignIn(staffEmail));
            break;
        }
        }
    }

    StaffDashboard* openDashboard() {
        // Without a session the dashboard gets an empty email, which the gate test takes into
        // account before it looks for an email label.
        return open(new StaffDashboard(store->currentEmail().value_or(QString())));
    }

    // Null while the other view is shown, so this helper and shownShell() also tell which of the
    // two is on screen.
    StaffMfaRequiredScaffold* shownGate(StaffDashboard* dashboard) {
        return qobject_cast<StaffMfaRequiredScaffold*>(dashboard->shownView());
    }
    StaffShell* shownShell(StaffDashboard* dashboard) {
        return qobject_cast<StaffShell*>(dashboard->shownView());
    }
    // Nothing of the workspace's frame: no destination, bell or settings menu anywhere in the window.
    bool showsNoWorkspace() const {
        // findChildren() searches all descendants, hidden ones included. A workspace that was
        // merely hidden would still be found, so this holds only once its widgets are gone.
        return window.findChildren<StaffShell*>().isEmpty() && window.findChildren<NavigationTab*>().isEmpty() &&
               window.findChildren<NotificationBell*>().isEmpty();
    }
};

// One row of the decision table: the switch and the session go in, and gate is the expected
// answer.
struct GateCase {
    const char* name;
    bool required;
    Session session;
    bool gate;
    // Makes the test framework print the case's name in failures instead of the raw bytes of the
    // struct.
    friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

class StaffDashboardGate : public StaffDashboardTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(StaffDashboardGate, gateStandsInForTheWorkspaceExactlyWhenRequiredAndUnverified) {
    requireSecondFactor(GetParam().required);
    start(GetParam().session);
    // Stops the case if the store missed the switch. Otherwise a case such as requiredNobody,
    // which expects no gate, could pass for the wrong reason.
    ASSERT_EQ(store->runtimeServiceConfig().staffMfaRequired, GetParam().required);
    StaffDashboard* dashboard = openDashboard();

    EXPECT_EQ(dashboard->showsGate(), GetParam().gate);
    EXPECT_EQ(shownGate(dashboard) != nullptr, GetParam().gate);
    EXPECT_EQ(label("Staff verification required") != nullptr, GetParam().gate);
    EXPECT_EQ(shownShell(dashboard) != nullptr, !GetParam().gate);
    EXPECT_EQ(showsNoWorkspace(), GetParam().gate);
    if (GetParam().gate) {
        EXPECT_EQ(shownGate(dashboard)->email(), dashboard->email());
        EXPECT_EQ(shownGate(dashboard)->mainAdmin(), isMainAdminEmail(dashboard->email()));
    } else if (!dashboard->email().isEmpty()) {
        EXPECT_NE(label(dashboard->email()), nullptr);
    }
}

// The gate is expected in two of the seven cases: switch on, with a staff or main administrator
// session lacking the factor. With the switch on, nobody and a student still get the shell. Names
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Sessions, StaffDashboardGate,
    ::testing::Values(GateCase{"notRequiredStaff", false, Session::staffPasswordOnly, false},
                      GateCase{"notRequiredVerifiedStaff", false, Session::staffWithSecondFactor, false},
                      GateCase{"requiredNobody", true, Session::nobody, false},
                      GateCase{"requiredStudent", true, Session::student, false},
                      GateCase{"requiredStaffWithoutFactor", true, Session::staffPasswordOnly, true},
                      GateCase{"requiredMainAdminWithoutFactor", true, Session::adminPasswordOnly, true},
                      GateCase{"requiredVerifiedStaff", true, Session::staffWithSecondFactor, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaffDashboardTest, decidesOnEveryNotificationAndRebuildsOnlyWhenTheDecisionFlips) {
    requireSecondFactor(false);
    start(Session::staffPasswordOnly);
    StaffDashboard* dashboard = openDashboard();
    QWidget* workspace = dashboard->shownView();
    ASSERT_FALSE(dashboard->showsGate());

    // Comparing the view's pointer before and after shows that an unchanged decision keeps the
    // same widget, and with it whatever page the user had open.
    store->notifyListeners();
    settle();
    EXPECT_EQ(dashboard->shownView(), workspace);

    // The switch turned on while the session runs closes the workspace at once.
    records::RuntimeServiceConfig config = store->runtimeServiceConfig();
    // Works on a copy of the current configuration, so the other settings are written back as they
    // were.
    config.staffMfaRequired = true;
    await(store->updateRuntimeServiceConfigAndSync(config));
    settle();
    ASSERT_TRUE(dashboard->showsGate());
    QWidget* gate = dashboard->shownView();
    EXPECT_NE(label("Staff verification required"), nullptr);
    EXPECT_TRUE(showsNoWorkspace());

    store->notifyListeners();
    settle();
    EXPECT_EQ(dashboard->shownView(), gate);

    config.staffMfaRequired = false;
    await(store->updateRuntimeServiceConfigAndSync(config));
    settle();
    EXPECT_FALSE(dashboard->showsGate());
    ASSERT_NE(shownShell(dashboard), nullptr);
    EXPECT_EQ(shownShell(dashboard)->shownPage(), StaffShell::Page::overview);
}

TEST_F(StaffDashboardTest, dialogsOpenOverTheWorkspaceCloseWhenTheGateTakesItsPlace) {
    requireSecondFactor(false);
    start(Session::staffPasswordOnly);
    StaffDashboard* dashboard = openDashboard();
    ASSERT_FALSE(dashboard->showsGate());
    // Two dialogs, one over the other, as a dialog that opens another would leave them.
    std::optional<QVariant> results[2];
    // A QPointer turns null when its dialog is deleted, which is how the wait below notices that
    // both are gone.
    QPointer<ui::Dialog> dialogs[2];
    for (int i = 0; i < 2; ++i) {
        dialogs[i] = new ui::Dialog(QStringLiteral("Open over the workspace"));
        dialogs[i]->addAction(QStringLiteral("Close"), [dialog = dialogs[i]] { dialog->finish(); });
        // Each dialog is awaited by its own detached task, which writes into a slot of this
        // function's array. The slots must outlive those tasks, so the test waits for the dialogs
        // to end.
        store->startDetached(keepResult(ui::showDialog(dashboard->shownView(), dialogs[i]), &results[i]),
                             QStringLiteral("StaffDashboardTest"), QStringLiteral("Dialog"));
    }
    settle();
    ASSERT_EQ(ui::openDialog(&window), dialogs[1]);

    records::RuntimeServiceConfig config = store->runtimeServiceConfig();
    config.staffMfaRequired = true;
    await(store->updateRuntimeServiceConfigAndSync(config));
    ASSERT_TRUE(waitUntil([&] { return dashboard->showsGate(); }));
    ASSERT_TRUE(waitUntil([&] { return !dialogs[0] && !dialogs[1]; }));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    // A filled slot means the waiting task was resumed; an invalid QVariant in it means the dialog
    // closed without an answer.
    for (const std::optional<QVariant>& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->isValid());
    }
    EXPECT_NE(label("Staff verification required"), nullptr);
}

TEST_F(StaffDashboardTest, gateGivesWayOnceARefreshFindsTheSecondFactor) {
    requireSecondFactor(true);
    const QString secret = enrolledStaff(staffEmail);
    resolveSecondFactor(staffEmail, secret);
    // The backend session has passed the factor while the store does not know it yet, so the gate
    // is due at first. No store sign-in runs here, so the switch is loaded by hand next.
    StoreTestAccess::setSession(*store, staffEmail, records::UserRole::staff);
    await(store->loadRuntimeServiceConfigFromCloud());
    ASSERT_FALSE(store->mfaSatisfied());

    // Nothing settles between the push and the check, because the gate is expected to disappear by
    // itself soon afterwards.
    auto* dashboard = new StaffDashboard(staffEmail);
    stack->push(dashboard);
    ASSERT_TRUE(dashboard->showsGate());
    // The gate's own security refresh (its card's first one) finds the second factor.
    ASSERT_TRUE(waitUntil([&] { return !dashboard->showsGate(); }));
    EXPECT_TRUE(store->mfaSatisfied());
    settle();
    EXPECT_EQ(label("Staff verification required"), nullptr);
    EXPECT_NE(label(staffEmail), nullptr);
    ASSERT_NE(shownShell(dashboard), nullptr);
    EXPECT_EQ(shownShell(dashboard)->shownPage(), StaffShell::Page::overview);
    EXPECT_FALSE(showsNoWorkspace());
}

TEST_F(StaffDashboardTest, signingOutOfTheWorkspaceLeavesOneFreshRouter) {
    requireSecondFactor(false);
    start(Session::staffPasswordOnly);
    // Puts a page beneath the dashboard, so the handover has more than the top page to clear.
    open(new QWidget);
    StaffDashboard* dashboard = openDashboard();
    // The sign-out entry is picked by position, the second in the menu; reordering the menu means
    // changing this index.
    shownShell(dashboard)->settingsMenu()->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_FALSE(store->currentEmail().has_value());
    EXPECT_FALSE(backend->auth().currentUser().has_value());
}
