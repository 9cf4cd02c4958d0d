/*
 * Drives the runtime services dialog as staff do, against a store and a backend seeded by the
 * fixture. Checks usually compare two copies of the settings: those in force in the store's memory
 * and those stored in the backend, which differ after a failed save or one by a non-administrator.
 * Saving and the live test run as tasks, so the tests wait for a message, an error or a stored
 * change before they look. SetUp must register the students before it subscribes them, and install
 * the setup address last.
 */
#include "ScopedTheme.h"
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "cloud/Totp.h"
#include "records/NotificationPreferenceProfile.h"
#include "records/PushSubscriptionRecord.h"
#include "shell/LoginPage.h"
#include "shell/StaffMfaManagementCard.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "shell/StatusBanner.h"
#include "staff/RuntimeServicesDialog.h"
#include "staff/StaffDashboard.h"
#include "staff/StaffShell.h"
#include "store/Formatting.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using records::RuntimeServiceConfig;

// Registered with no change to the alert switches and no push subscription, so a test message is
// listed among the notifications but makes no push request.
const QString ada = QStringLiteral("ada@student.example");
// Support-reply alerts off; push alerts on with an enabled subscription.
const QString muted = QStringLiteral("mo@student.example");
// Support-reply alerts and push alerts on, with an enabled subscription.
const QString subscribed = QStringLiteral("sam@student.example");
// The key that SetUp seeds. Finding it in the backend later shows that nothing typed in the dialog
// was written.
const QString storedKey = QStringLiteral("BStoredVapidKey");
const QString setupUrl = QStringLiteral("https://console.velmora.example/messaging");

const QString testDetail =
    QStringLiteral("This is a live push delivery test from Runtime services. If you are "
                   "seeing this, browser push is working on this device.");
const QString refusedOpen = QStringLiteral("Could not open Velmora backend messaging right now.");

// Holds the clock, the settings and three students that the tests share, with helpers that read
// the backend directly, so that a check does not depend on what the store keeps in memory.
class RuntimeServicesDialogTest : public StaffPageFixture {
protected:
    // Measured in the application's own look.
    ScopedTheme theme;
    // Microseconds: the seconds are multiplied by 1'000'000. The LL makes the product 64 bits
    // wide, as 1.76e15 would overflow an int. The time stands still until a test advances it, so
    // time stamps can be compared for equality.
    cloud::FixedClock clock{1'760'000'000LL * 1'000'000};
    // Declared after clock, so it is destroyed first and the clock it was given outlives it.
    cloud::ScopedClock useClock{clock};
    // Optional because the settings are installed only at the end of SetUp and replaced whenever a
    // test changes the setup address.
    std::optional<cloud::ScopedSettings> settings;

    void SetUp() override {
        StaffPageFixture::SetUp();
        // Focus checks need an active window, also in a real X session.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // No updatedAt is seeded. The test with a non-administrator uses its absence to show that
        // the document was not written again.
        seed(runtimeDocument(), cloud::Map{{"pushDeliveryEnabled", true},
                                           {"pushWebVapidKey", storedKey},
                                           {"staffMfaRequired", false}});
        registerStudent(ada, QStringLiteral("Ada Obi"));
        registerStudent(muted, QStringLiteral("Mo Reid"));
        registerStudent(subscribed, QStringLiteral("Sam Hale"));
        records::NotificationPreferenceProfile quiet;
        // Push stays enabled and a subscription is stored as well, so when nothing reaches this
        // student the support-reply switch is the sole cause.
        quiet.supportReplyAlerts = false;
        quiet.pushEnabled = true;
        subscribe(muted, quiet);
        records::NotificationPreferenceProfile loud;
        loud.pushEnabled = true;
        subscribe(subscribed, loud);
        // After the students' own windows, whose stores install their settings.
        useSetupAddress(setupUrl);
    }

    // The one document that holds the stored runtime settings, shared by the seeding and by
    // storedConfig().
    static cloud::Path runtimeDocument() { return cloud::Path{"publicConfig", "runtimeServices"}; }

    void useSetupAddress(const QString& address) {
        // Works on a copy of the settings in force, so the other values are carried over and only
        // the address changes. The copy is made before reset() ends the earlier scope, and the old
        // scope ends before the new one starts, so the two do not overlap.
        cloud::Settings changed = cloud::Settings::current();
        changed.set("push/messaging_setup_url", address);
        settings.reset();
        settings.emplace(changed);
    }

    // A student account made by the student's own window.
    void registerStudent(const QString& email, const QString& name) {
        // A second window over the same folder, so the account reaches the backend that the staff
        // window uses. It signs out before it goes, leaving no student signed in when the test
        // signs in a member of staff.
        consultancy::Window student(folder);
        VelmoraStore::StudentRegistration registration{.country = QStringLiteral("Ghana"),
                                                       .email = email,
                                                       .intake = QStringLiteral("September 2026"),
                                                       .name = name,
                                                       .password = QString::fromUtf8(password),
                                                       .phone = QStringLiteral("+44 7700 900123")};
        await(student->registerStudent(std::move(registration)));
        await(student->signOut());
    }

    // The student's alert switches, and an enabled push subscription from a browser elsewhere.
    void subscribe(const QString& email, const records::NotificationPreferenceProfile& preferences) {
        // Reads the whole student document, changes two fields and writes it back, so the
        // registration data stays. The student must therefore be registered first.
        const cloud::Path document{"students", email};
        cloud::Map data = stored(document).data;
        data.set("notificationPreferences", preferences.toMap());
        records::PushSubscriptionRecord subscription;
        // The token is derived from the address, so two students do not share one.
        subscription.token = QStringLiteral("browser-token-") + email;
        subscription.platform = QStringLiteral("web");
        subscription.createdAt = cloud::Clock::dateTime();
        subscription.updatedAt = cloud::Clock::dateTime();
        // Replaces the list of subscriptions instead of adding to it, leaving exactly one.
        data.set("pushSubscriptions", cloud::List{subscription.toMap()});
        seed(document, std::move(data));
    }

    // Reads the backend's copy. Compare it with store->runtimeServiceConfig(), which gives the
    // settings in force and can be ahead of it.
    RuntimeServiceConfig storedConfig() {
        return RuntimeServiceConfig::fromMap(stored(runtimeDocument()).data);
    }

    // The student's stored notifications, newest first.
    QStringList storedNotifications(const QString& email) {
        // A missing or mistyped notifications field gives an empty list. An entry whose title is
        // no string still adds an empty one, so the size of the result counts the entries that are
        // maps.
        QStringList titles;
        const cloud::Map data = stored(cloud::Path{"students", email}).data;
        if (const cloud::List* list = data["notifications"].get<cloud::List>())
            for (const cloud::Value& entry : *list)
                if (const cloud::Map* map = entry.get<cloud::Map>())
                    titles.append((*map)["title"].get<QString>() ? *(*map)["title"].get<QString>()
                                                                 : QString());
        return titles;
    }

    // The total for all students, so a test takes it before and after a step and compares the
    // difference.
    qsizetype pushRequests() { return qsizetype(owner().count(cloud::Path{"outboundPushNotifications"})); }

    // The dialog over a page of the signed-in member's window.
    RuntimeServicesDialog* openDialog(QWidget* over = nullptr) {
        // Without a page to stand on, a plain empty one is opened first. Pass the page already
        // shown to open the dialog again over it, or a dashboard whose reaction is under test.
        if (!over)
            over = open(new QWidget);
        // The opening task is started without waiting for its end, since the dialog must stay open
        // while the test works on it. After settling the dialog is looked up in the window, and
        // callers check the result for null.
        store->startDetached(RuntimeServicesDialog::open(over), QStringLiteral("RuntimeServicesDialogTest"),
                             QStringLiteral("Runtime services"));
        settle();
        return shownDialog();
    }
    RuntimeServicesDialog* shownDialog() {
        // qobject_cast gives null both when no dialog is open and when the open one is of another
        // type, so a null here means that this dialog is gone, not that the window shows none.
        return qobject_cast<RuntimeServicesDialog*>(ui::openDialog(&window));
    }

    // The old text is cleared first, so the field ends up holding exactly the given text, blanks
    // included. An empty text just leaves the field empty.
    static void type(ui::TextField* field, const QString& text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Toggles, and does not set: the result depends on the state before, and two flips bring back
    // the first state.
    static void flip(ui::SwitchTile* tile) { tile->control()->click(); }

    // The test as the button sends it, until its message is shown.
    void sendTest(RuntimeServicesDialog* dialog, const QString& recipient) {
        // The messages are counted before the click, so one left from an earlier test cannot end
        // the wait. Waiting also for sendingTest() to turn false lets callers check the button's
        // state right away. This suits tests that end in a message, refusals and failures
        // included.
        type(dialog->testRecipientField(), recipient);
        const qsizetype before = messages().size();
        click(dialog->testButton());
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before && !dialog->sendingTest(); }));
    }
};

TEST_F(RuntimeServicesDialogTest, OpensOnTheSettingsInForceAndKeepsEditsThroughStoreNotifications) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Runtime services");
    EXPECT_EQ(
        dialog->banner()->messageLabel()->text(),
        "Use these live settings to control push delivery and enforced staff MFA without another code "
        "change. Web push needs the Velmora backend Web Push certificate key before browser registrations "
        "can complete.");
    EXPECT_EQ(dialog->setupButton()->text(), "Open Velmora backend messaging setup");
    EXPECT_EQ(dialog->pushDeliverySwitch()->titleLabel()->text(), "Enable push delivery");
    EXPECT_EQ(dialog->vapidKeyField()->label(), "Velmora backend Web Push certificate key (VAPID)");
    EXPECT_EQ(dialog->vapidKeyField()->lineEdit()->placeholderText(),
              "Paste the Web Push certificate key from Velmora backend messaging.");
    EXPECT_EQ(dialog->testRecipientField()->label(), "Student email for live push test");
    EXPECT_EQ(dialog->testRecipientField()->lineEdit()->placeholderText(), "student@example.com");
    EXPECT_EQ(dialog->staffMfaSwitch()->subtitleLabel()->text(),
              "Blocks staff workspace access until the Velmora backend reports a valid second factor on the "
              "active sign-in session.");
    // Plain text keeps a label from reading its content as markup, as Qt's automatic format would
    // when a text looks like rich text.
    for (QLabel* shown : dialog->findChildren<QLabel*>())
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();

    // The settings in force: push delivery always on after a load, the stored key, no second factor.
    EXPECT_TRUE(dialog->pushDeliverySwitch()->control()->isChecked());
    EXPECT_EQ(dialog->vapidKeyField()->text(), storedKey);
    EXPECT_FALSE(dialog->staffMfaSwitch()->control()->isChecked());
    EXPECT_EQ(dialog->testRecipientField()->text(), "");
    // The dialog opens with the cursor in the recipient field, not in the first control of the Tab
    // order.
    EXPECT_EQ(window.focusWidget(), dialog->testRecipientField()->lineEdit());
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_TRUE(dialog->testButton()->isEnabled());

    // Halfway through the edits the settings change elsewhere; what is typed and switched stays.
    type(dialog->vapidKeyField(), "BNew");
    flip(dialog->pushDeliverySwitch());
    // Starts from a copy of the settings in force, so only the key differs from them and the push
    // switch is explicitly on, the opposite of what the dialog shows now.
    RuntimeServiceConfig elsewhere = store->runtimeServiceConfig();
    elsewhere.pushWebVapidKey = QStringLiteral("BElsewhere");
    elsewhere.pushDeliveryEnabled = true;
    await(store->updateRuntimeServiceConfigAndSync(elsewhere));
    // One more notification on top of the update, so a dialog that reloaded its fields on a
    // notification would lose "BNew" here.
    store->notifyListeners();
    settle();
    // Typed without clearing, so the result also shows that the text survived with the cursor at
    // its end: "BNew" and "Key" give "BNewKey".
    QTest::keyClicks(dialog->vapidKeyField()->lineEdit(), "Key");
    EXPECT_EQ(dialog->vapidKeyField()->text(), "BNewKey");
    EXPECT_FALSE(dialog->pushDeliverySwitch()->control()->isChecked());
    EXPECT_FALSE(dialog->pushDeliveryEnabled());

    // Cancel, Escape and a click outside each close without writing.
    for (const char* way : {"Cancel", "Escape", "outside"}) {
        SCOPED_TRACE(way);
        // The first round closes the dialog with the edits made above. Later rounds start without
        // one and open it again with a fresh edit to discard.
        if (!dialog) {
            dialog = openDialog(stack->top());
            ASSERT_NE(dialog, nullptr);
            // Opened again, it shows the settings in force, not the edits left behind.
            EXPECT_EQ(dialog->vapidKeyField()->text(), "BElsewhere");
            EXPECT_TRUE(dialog->pushDeliverySwitch()->control()->isChecked());
            type(dialog->vapidKeyField(), "BDiscarded");
        }
        if (QString(way) == "Cancel")
            click(dialog->cancelButton());
        else if (QString(way) == "Escape")
            QTest::keyClick(dialog->vapidKeyField()->lineEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        EXPECT_EQ(shownDialog(), nullptr);
        // The closed dialog must not be used again, and the null makes the next round open a new
        // one.
        dialog = nullptr;
        // Both copies are checked, because an edit could be put in force without being stored.
        EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "BElsewhere");
        EXPECT_EQ(storedConfig().pushWebVapidKey, "BElsewhere");
    }
    EXPECT_TRUE(messages().isEmpty());
}

// One row of the truth table for the test button: it is enabled when push delivery is on, the key
// has more than blanks and no test is running.
struct TestButtonCase {
    const char* name;
    bool pushDelivery;
    QString key;
    bool sending;
    bool enabled;
    // Googletest finds this by argument-dependent lookup and prints the row's name in a failure
    // instead of its bytes.
    friend void PrintTo(const TestButtonCase& c, std::ostream* os) { *os << c.name; }
};

// A class of its own for the parameter, so the TEST_F tests on the base class stay free of it and
// share the same SetUp.
class RuntimeServicesTestButton : public RuntimeServicesDialogTest,
                                  public ::testing::WithParamInterface<TestButtonCase> {};

TEST_P(RuntimeServicesTestButton, IsEnabledOnlyWithPushDeliveryAKeyAndNoTestRunning) {
    const TestButtonCase& row = GetParam();
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog opens with push delivery on, so one flip is enough to turn it off.
    if (!row.pushDelivery)
        flip(dialog->pushDeliverySwitch());
    type(dialog->vapidKeyField(), row.key);
    if (row.sending) {
        // A test with no recipient stops at once, so a registered student is needed for it to be
        // still running at the checks below.
        type(dialog->testRecipientField(), ada);
        // QAbstractButton::click() calls the handler before it returns, so the running state can
        // be checked before the event loop gets to finish the test.
        dialog->testButton()->click();
        ASSERT_TRUE(dialog->sendingTest());
        EXPECT_EQ(dialog->testButton()->text(), "Sending test...");
        // Nor does a keystroke bring it back while the test runs.
        QTest::keyClicks(dialog->vapidKeyField()->lineEdit(), "X");
    }
    EXPECT_EQ(dialog->testButton()->isEnabled(), row.enabled);
    // The save does not depend on the test, nor on the key.
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    if (row.sending) {
        // Waits for the test to end and checks that the button comes back. The key is "BKeyX" by
        // then, so nothing else keeps the button disabled.
        ASSERT_TRUE(waitUntil([&] { return !dialog->sendingTest(); }));
        EXPECT_EQ(dialog->testButton()->text(), "Send live push test");
        EXPECT_TRUE(dialog->testButton()->isEnabled());
    }
}

// A key of three blanks counts as no key, while " BKey " counts as one. The row names become part
// of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, RuntimeServicesTestButton,
    ::testing::Values(TestButtonCase{"pushOff", false, QStringLiteral("BKey"), false, false},
                      TestButtonCase{"keyOfBlanks", true, QStringLiteral("   "), false, false},
                      TestButtonCase{"noKey", true, QString(), false, false},
                      TestButtonCase{"keyTyped", true, QStringLiteral(" BKey "), false, true},
                      TestButtonCase{"sending", true, QStringLiteral("BKey"), true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeServicesDialogTest, TheTestButtonFollowsEveryKeystrokeAndTheSwitch) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* key = dialog->vapidKeyField()->lineEdit();
    // Trace of the key: empty is off, a blank is off, blank and letter is on. Flipping the switch
    // off and on again then turns the button off and on, and Backspace leaves the blank alone,
    // which is off again.
    key->clear();
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    QTest::keyClick(key, Qt::Key_Space);
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    QTest::keyClick(key, Qt::Key_B);
    EXPECT_TRUE(dialog->testButton()->isEnabled());
    flip(dialog->pushDeliverySwitch());
    EXPECT_FALSE(dialog->testButton()->isEnabled());
    flip(dialog->pushDeliverySwitch());
    EXPECT_TRUE(dialog->testButton()->isEnabled());
    QTest::keyClick(key, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->testButton()->isEnabled());
}

// An empty notified marks a row that is refused, and the test then takes the branch that checks
// that nothing was saved or sent.
struct RecipientCase {
    const char* name;
    QString typed;
    QString message;
    // The student who gets the test notification; none when the test stops before it.
    QString notified;
    friend void PrintTo(const RecipientCase& c, std::ostream* os) { *os << c.name; }
};

class RuntimeServicesRecipient : public RuntimeServicesDialogTest,
                                 public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(RuntimeServicesRecipient, IsTrimmedLowerCasedAndMatchedAgainstTheLoadedStudents) {
    const RecipientCase& row = GetParam();
    signInStaff(adminEmail);
    // Taken before the dialog opens, to be compared as a whole with the settings after a refused
    // test.
    const RuntimeServiceConfig before = store->runtimeServiceConfig();
    const qsizetype students = store->students().size();
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog->vapidKeyField(), " BTyped ");
    // Two flips end where they began, with push delivery on. The test button therefore stays
    // usable, and the stored switch is expected to be on below.
    flip(dialog->pushDeliverySwitch());
    flip(dialog->pushDeliverySwitch());
    sendTest(dialog, row.typed);
    EXPECT_EQ(messages().last(), row.message);
    // The test keeps the dialog open, whatever came of it.
    EXPECT_EQ(shownDialog(), dialog);
    EXPECT_TRUE(dialog->testButton()->isEnabled());
    EXPECT_EQ(store->students().size(), students) << "no student is made for an unknown address";

    // The recipient is checked before the settings are saved, so a refusal must leave the typed
    // key out of both copies and give none of the three students a notification.
    if (row.notified.isEmpty()) {
        // Stopped before anything: the settings are neither in force nor stored.
        EXPECT_EQ(store->runtimeServiceConfig(), before);
        EXPECT_EQ(storedConfig().pushWebVapidKey, storedKey);
        for (const QString& student : {ada, muted, subscribed})
            EXPECT_TRUE(storedNotifications(student).isEmpty()) << student.toStdString();
        // Looks for the document itself, as a student made by mistake could be in the backend
        // without being in the store's list.
        EXPECT_FALSE(stored(cloud::Path{"students", "nobody@student.example"}).exists);
        return;
    }
    // The settings on screen were saved first (key trimmed), then the notification was sent.
    EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "BTyped");
    EXPECT_EQ(storedConfig().pushWebVapidKey, "BTyped");
    EXPECT_TRUE(storedConfig().pushDeliveryEnabled);
    // Compares the whole list, so a second notification from the same test would fail here too.
    EXPECT_EQ(storedNotifications(row.notified), QStringList{"Velmora push test"});
    const records::StudentNotificationEntry sent = store->notificationsForStudent(row.notified).first();
    EXPECT_EQ(sent.kind, "Support");
    EXPECT_EQ(sent.detail, testDetail);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RuntimeServicesRecipient,
    ::testing::Values(
        RecipientCase{"blank", QString(), QStringLiteral("Enter a student email first."), QString()},
        RecipientCase{"blanksOnly", QStringLiteral("   "), QStringLiteral("Enter a student email first."),
                      QString()},
        RecipientCase{"paddedAndCapitalised", QStringLiteral("  Ada@Student.EXAMPLE "),
                      QStringLiteral("Queued a live push test for ada@student.example."), ada},
        RecipientCase{"unknown", QStringLiteral("nobody@student.example"),
                      QStringLiteral("That email does not match a student account in Velmora."), QString()},
        RecipientCase{"staffAddress", QStringLiteral("lee@velmora.example"),
                      QStringLiteral("That email does not match a student account in Velmora."), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeServicesDialogTest, TheStudentsSwitchesDecideWhatArrivesButTheConfirmationIsAlwaysShown) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // What each student should get. The alert switch comes first: with it off there is neither a
    // notification nor a push, even with an enabled subscription. With it on the notification is
    // stored, and a push request is added only where there is a subscription.
    const struct {
        QString student;
        bool notified;
        bool pushed;
    } rows[] = {{ada, true, false}, {muted, false, false}, {subscribed, true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.student.toStdString());
        // The dialog stays open and the requests of earlier rows remain counted, so the number
        // before this send is needed to find what it added.
        const qsizetype requests = pushRequests();
        sendTest(dialog, row.student);
        // The same sentence for all three rows: it confirms that the test was queued and does not
        // tell staff whether the student's switches let it through.
        EXPECT_EQ(messages().last(), "Queued a live push test for " + row.student + ".");
        EXPECT_EQ(storedNotifications(row.student).size(), row.notified ? 1 : 0);
        EXPECT_EQ(pushRequests() - requests, row.pushed ? 1 : 0);
    }
}

TEST_F(RuntimeServicesDialogTest, SavingPutsTheSettingsInForceStoresThemAndCloses) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog->vapidKeyField(), "  BSaved  ");
    // The switch goes off here, on again before the test, since the test button needs it on, and
    // off once more before the save. The save must therefore store off, although the test began
    // with on.
    flip(dialog->pushDeliverySwitch());
    // Save while a test runs: nothing keeps them apart.
    type(dialog->testRecipientField(), ada);
    flip(dialog->pushDeliverySwitch());
    dialog->testButton()->click();
    ASSERT_TRUE(dialog->sendingTest());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    flip(dialog->pushDeliverySwitch());
    // Clicked directly, with no waiting in between, so that the test is still running and the
    // saving state can be seen before the task ends.
    dialog->saveButton()->click();
    ASSERT_TRUE(dialog->saving());
    EXPECT_EQ(dialog->saveButton()->text(), "Saving...");
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // Cancel is locked as well while the save runs, so it cannot close the dialog under the save.
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return messages().contains("Runtime service settings updated."); }));
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    const RuntimeServiceConfig saved = storedConfig();
    // The test saves the settings too, with push delivery on. The later save has to win.
    EXPECT_FALSE(saved.pushDeliveryEnabled);
    EXPECT_EQ(saved.pushWebVapidKey, "BSaved");
    EXPECT_FALSE(saved.staffMfaRequired);
    // Exact equality works because the test clock stands still between the save and this line.
    EXPECT_EQ(saved.updatedAt, cloud::Clock::dateTime());
    // Compares all the settings at once, so the store must hold the same time stamp as the
    // backend.
    EXPECT_EQ(store->runtimeServiceConfig(), saved);
    // The test that ran alongside finished with the dialog closed: it showed nothing.
    ASSERT_TRUE(waitUntil([&] { return storedNotifications(ada).size() == 1; }));
    settle();
    // The whole list is compared: a confirmation from the test that outlived the dialog would show
    // up as a second entry.
    EXPECT_EQ(messages(), QStringList{"Runtime service settings updated."});
}

TEST_F(RuntimeServicesDialogTest, AFailedSaveIsCapturedWithoutAMessageAndBothActionsWorkAgain) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog->vapidKeyField(), "BUnsaved");
    // Counted first, so that an error recorded earlier cannot end the wait for this one.
    const qsizetype errors = store->appErrors().size();
    // Must be set before the click, as it makes the next write fail. The failure happens once, so
    // the second save below goes through.
    owner().failNthWrite(1);
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_EQ(store->appErrors().last().source, "RuntimeServicesDialog");
    EXPECT_TRUE(store->appErrors().last().detail.contains("interrupted"))
        << store->appErrors().last().detail.toStdString();
    // The failure is recorded among the store's errors and shows no message, unlike a failed live
    // test, which shows its sentence to the user.
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(shownDialog(), dialog);
    EXPECT_FALSE(dialog->saving());
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    // The settings in force already hold the edits; the stored ones do not.
    EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "BUnsaved");
    // The store takes the new settings before it writes them and does not take them back on
    // failure, so the two copies differ until a save succeeds.
    EXPECT_EQ(storedConfig().pushWebVapidKey, storedKey);

    // The dialog still holds the edit, so saving again without typing is enough to bring the
    // backend up to date.
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Runtime service settings updated."); }));
    EXPECT_EQ(storedConfig().pushWebVapidKey, "BUnsaved");
}

TEST_F(RuntimeServicesDialogTest, AFailedTestShowsItsSentenceAndTheButtonWorksAgain) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The first write is the settings', the second the student's document.
    for (const int failing : {1, 2}) {
        SCOPED_TRACE(failing);
        type(dialog->vapidKeyField(), QStringLiteral("BAttempt%1").arg(failing));
        // Counted from this call on, in each round anew: 1 stops the test at its settings, 2 lets
        // the settings through and stops it at the student.
        owner().failNthWrite(failing);
        sendTest(dialog, ada);
        EXPECT_EQ(messages().last(), "The write was interrupted.");
        EXPECT_EQ(shownDialog(), dialog);
        EXPECT_EQ(dialog->testButton()->text(), "Send live push test");
        EXPECT_TRUE(dialog->testButton()->isEnabled());
        EXPECT_TRUE(storedNotifications(ada).isEmpty());
        // In round 1 the settings were not written, so the seeded key is still stored. In round 2
        // they were written before the student's document failed, and "BAttempt2" stays although
        // the test as a whole failed.
        EXPECT_EQ(storedConfig().pushWebVapidKey, failing == 1 ? storedKey : QStringLiteral("BAttempt2"));
    }
    // No failure is set for this one, so the same dialog must now send the test to its end.
    sendTest(dialog, ada);
    EXPECT_EQ(messages().last(), "Queued a live push test for " + ada + ".");
    EXPECT_FALSE(storedNotifications(ada).isEmpty());
}

TEST_F(RuntimeServicesDialogTest, TheSetupPageOpensOnlyAsAWebAddress) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    click(dialog->setupButton());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(setupUrl)});
    EXPECT_TRUE(messages().isEmpty());

    // The opener now reports failure. It is still asked, so the count goes to 2, and the user is
    // told by a message. The refused addresses below must leave that count at 2.
    opens = false;
    click(dialog->setupButton());
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages(), QStringList{refusedOpen});
    opens = true;

    // A stored file the opener would take, and addresses that are no web page: never handed to it.
    ui::Services::current().storageRoot = backend->storage().root();
    ASSERT_TRUE(QDir().mkpath(backend->storage().root() + "/students"));
    QFile file(backend->storage().root() + "/students/page.html");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString storedFile = QUrl::fromLocalFile(file.fileName()).toString();
    // A precondition of the test: the general rule allows this file, so its refusal below must
    // come from the dialog's own, narrower rule.
    ASSERT_TRUE(ui::mayOpenUrl(QUrl(storedFile)));
    const QString refused[] = {QString(),
                               QStringLiteral("   "),
                               storedFile,
                               QStringLiteral("otpauth://totp/Velmora:admin?secret=ABC"),
                               QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("ftp://console.example/x"),
                               QStringLiteral("console.velmora.example/messaging")};
    for (const QString& address : refused) {
        SCOPED_TRACE(address.toStdString());
        // The dialog stays open while the address changes, so this also shows that the address is
        // read at the click and not when the dialog opens.
        useSetupAddress(address);
        const qsizetype before = messages().size();
        click(dialog->setupButton());
        // Still the two calls from above, so the address was turned down before the opener was
        // asked.
        EXPECT_EQ(opened.size(), 2);
        // Exactly one more message per click. The text is the same each time, so the count is what
        // proves that a new one was shown.
        ASSERT_EQ(messages().size(), before + 1);
        EXPECT_EQ(messages().last(), refusedOpen);
    }
    EXPECT_EQ(shownDialog(), dialog);
}

TEST_F(RuntimeServicesDialogTest, AStaffMembersSavePutsTheSettingsInForceButNeverReachesTheBackend) {
    // Signed in as staff without the administrator's rights. The dialog opens and works the same
    // for them; the difference lies in what the store does with the save.
    signInStaff(staffEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog->vapidKeyField(), "BFromLee");
    flip(dialog->pushDeliverySwitch());
    const qsizetype errors = store->appErrors().size();
    click(dialog->saveButton());
    // The same success message as for an administrator, so it tells only that the settings are in
    // force in this window.
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Runtime service settings updated."); }));
    settle();
    EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "BFromLee");
    const RuntimeServiceConfig kept = storedConfig();
    EXPECT_EQ(kept.pushWebVapidKey, storedKey);
    EXPECT_TRUE(kept.pushDeliveryEnabled);
    // The seeded document has no updatedAt and a save by an administrator sets one, so its absence
    // shows that the document was not written, not even with the old values.
    EXPECT_FALSE(kept.updatedAt.has_value());
    // Not even tried: the store keeps a non-administrator's switches in memory.
    EXPECT_EQ(store->appErrors().size(), errors);
}

TEST_F(RuntimeServicesDialogTest, TheCardFollowsTheWindowsWidthAndItsItemsSpanTheInnerWidth) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* area = dialog->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // Wide, phone, middle and wide again. The return to the first size shows that the layout also
    // grows back and keeps nothing from the narrow pass.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844), QSize(1024, 700), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        ui::settleLayouts();
        settle();
        // The dialog follows the same helper that other code can call for its width, with 720 as
        // its limit. int() drops the fraction as widget widths are whole pixels.
        EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(size), 720)));
        EXPECT_GE(dialog->geometry().left(), 0);
        EXPECT_LE(dialog->geometry().right(), dialog->parentWidget()->width());
        EXPECT_LE(dialog->geometry().bottom(), dialog->parentWidget()->height());

        // The items span the inner width, less the scroll bar where the window is too short for them all.
        QWidget* viewport = area->viewport();
        QWidget* content = area->widget();
        const bool scrolls = area->verticalScrollBar()->isVisible();
        const int inner = int(responsiveDialogFullWidth(QSizeF(size), 720, 32));
        // A visible scroll bar takes its width from the viewport, so the items may be narrower
        // than the card's inner width by just that much.
        EXPECT_EQ(viewport->width(), inner - (scrolls ? area->verticalScrollBar()->width() : 0));
        EXPECT_EQ(content->width(), viewport->width());
        // The items have different types, and the casts give the list the single type that the
        // loop needs.
        for (QWidget* item :
             {static_cast<QWidget*>(dialog->banner()), static_cast<QWidget*>(dialog->pushDeliverySwitch()),
              static_cast<QWidget*>(dialog->vapidKeyField()),
              static_cast<QWidget*>(dialog->staffMfaSwitch())})
            EXPECT_EQ(item->width(), viewport->width()) << item->metaObject()->className();
        // Nothing ends past the right edge of what is shown.
        for (QWidget* shown : content->findChildren<QWidget*>()) {
            // Asks whether the widget would show with the dialog, so parts that were hidden on
            // purpose are passed over.
            if (!shown->isVisibleTo(dialog))
                continue;
            // The point at x = width is one past the widget's last pixel, so a widget that ends
            // exactly at the viewport's edge gives the viewport's width and still passes.
            EXPECT_LE(shown->mapTo(viewport, QPoint(shown->width(), 0)).x(), viewport->width())
                << shown->metaObject()->className();
        }
        // Laid out again at the new width: as tall as its texts need there, scrolling only by what is left
        // over.
        EXPECT_EQ(content->height(), content->heightForWidth(viewport->width()));
        // The bar's range is the part that does not fit: content 900 high in a viewport of 600
        // gives 300, and content that fits gives 0. A larger value would let the user scroll into
        // empty space.
        EXPECT_EQ(area->verticalScrollBar()->maximum(), std::max(0, content->height() - viewport->height()));
        // 1280 and 1024 are above this width and 390 is below it, so the sizes fall clearly on one
        // side or the other.
        if (size.width() >= 760) {
            EXPECT_FALSE(scrolls) << "the desktop shows it all";
        }

        // The set-up text sits beside its button where there is room, under it on a phone.
        const QRect buttonRect(dialog->setupButton()->mapTo(dialog, QPoint()), dialog->setupButton()->size());
        const QRect textRect(dialog->setupText()->mapTo(dialog, QPoint()), dialog->setupText()->size());
        if (size.width() < 760)
            EXPECT_GT(textRect.top(), buttonRect.bottom());
        else
            EXPECT_GT(textRect.left(), buttonRect.right());
        // A label lower than its heightForWidth would cut off its last lines, which is easy to
        // miss as the position checks above would still pass.
        EXPECT_GE(dialog->setupText()->height(),
                  dialog->setupText()->heightForWidth(dialog->setupText()->width()));
    }
}

TEST_F(RuntimeServicesDialogTest, TabWalksTheControlsInOrderAndStaysInside) {
    signInStaff(adminEmail);
    RuntimeServicesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The test button is a Tab stop only while it is enabled, which holds here because push
    // delivery is on and the stored key is loaded.
    const QList<QWidget*> order = {dialog->setupButton(),
                                   dialog->pushDeliverySwitch()->control(),
                                   dialog->vapidKeyField()->lineEdit(),
                                   dialog->testRecipientField()->lineEdit(),
                                   dialog->testButton(),
                                   dialog->staffMfaSwitch()->control(),
                                   dialog->cancelButton(),
                                   dialog->saveButton()};
    dialog->setupButton()->setFocus(Qt::TabFocusReason);
    // The remainder makes the last step wrap: with eight controls, step 8 gives 8 % 8 = 0, the
    // setup button again. So Tab goes round in the dialog and does not reach the page behind it.
    for (int step = 1; step <= order.size(); ++step) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(window.focusWidget(), order[step % order.size()]) << "step " << step;
    }

    // On a phone the card scrolls: each control comes into view as Tab reaches it.
    resizeWindow(390, 844);
    ui::settleLayouts();
    settle();
    auto* area = dialog->findChild<QScrollArea*>();
    ASSERT_TRUE(area->verticalScrollBar()->isVisible());
    // Starts from the top, with the later controls out of view, so it is the Tab key that has to
    // bring them in.
    area->verticalScrollBar()->setValue(0);
    dialog->setupButton()->setFocus(Qt::TabFocusReason);
    // The staff switch has index 5 and the walk begins at index 0, so the loop runs for steps 1 to
    // 5 and sends five Tabs.
    for (int step = 1; step < order.indexOf(dialog->staffMfaSwitch()->control()) + 1; ++step)
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    QWidget* reached = window.focusWidget();
    ASSERT_EQ(reached, dialog->staffMfaSwitch()->control());
    // Mapped to the viewport, the rectangle shows what can be seen. contains() asks for the whole
    // control, not just a part of it.
    const QRect inView(reached->mapTo(area->viewport(), QPoint()), reached->size());
    EXPECT_TRUE(area->viewport()->rect().contains(inView))
        << inView.y() << " in " << area->viewport()->height();
    QTest::keyClick(reached, Qt::Key_Backtab);
    EXPECT_EQ(window.focusWidget(), dialog->testButton());
}

// The staff second factor from the switch to the workspace and back: the main administrator requires it
// without holding one and is gated, enrols from the gate, signs in again with a code and switches the
// requirement off again.
TEST_F(RuntimeServicesDialogTest, RequiringTheSecondFactorGatesTheAdministratorWhoEnrolsAndGetsBackIn) {
    signInStaff(adminEmail);
    owner().setVerified(adminEmail);
    // Each call moves the clock on by one full code period before it computes the code, so the
    // sign-in below uses a later code than the enrolment did. The clock counts microseconds and
    // the code needs seconds, hence the multiplication and the division.
    const auto nextCode = [this](const QString& secret) {
        clock.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
        return cloud::Totp::code(cloud::Totp::decodeSecret(secret), clock.nowMicros() / 1'000'000);
    };

    auto* dashboard = open(new StaffDashboard(adminEmail));
    // The seeded settings do not require a second factor, so the dashboard starts open and the
    // gate below can come only from the switch.
    ASSERT_FALSE(dashboard->showsGate());
    RuntimeServicesDialog* dialog = openDialog(dashboard);
    ASSERT_NE(dialog, nullptr);
    flip(dialog->staffMfaSwitch());
    // The live test saves the switch and keeps the dialog open; the gate closes it.
    type(dialog->testRecipientField(), ada);
    click(dialog->testButton());
    ASSERT_TRUE(waitUntil([&] { return dashboard->showsGate(); }));
    // Looks for the dialog among all the window's children and waits until it is destroyed, not
    // merely hidden.
    ASSERT_TRUE(waitUntil([&] { return window.findChildren<RuntimeServicesDialog*>().isEmpty(); }));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    EXPECT_TRUE(storedConfig().staffMfaRequired);
    // The workspace itself must be gone, not just covered by the gate.
    EXPECT_TRUE(window.findChildren<StaffShell*>().isEmpty());
    EXPECT_NE(label("Staff verification required"), nullptr);

    // Enrolment from the gate, with the authenticator's code.
    auto* gate = qobject_cast<StaffMfaRequiredScaffold*>(dashboard->shownView());
    ASSERT_NE(gate, nullptr);
    // The card first loads the factors already held, and its buttons are used only after that has
    // ended.
    ASSERT_TRUE(waitUntil([&] { return !gate->managementCard()->loading(); }));
    settle();
    click(button("Set up authenticator"));
    StaffTotpEnrollmentDialog* enrolment = nullptr;
    // The assignment inside the condition keeps the dialog that ended the wait, so it need not be
    // looked up again.
    ASSERT_TRUE(waitUntil([&] {
        return (enrolment = qobject_cast<StaffTotpEnrollmentDialog*>(ui::openDialog(&window))) != nullptr;
    }));
    settle();
    // "Secret key: " is 12 characters long, so mid(12) leaves the key, and the spaces between its
    // groups are taken out before it is decoded.
    const QString secret = enrolment->selectableText("Secret key: ").mid(12).remove(' ');
    // Checked before the key is used, so a change in the label or the grouping fails here and not
    // later as a wrong code.
    ASSERT_EQ(secret.size(), 32);
    QTest::keyClicks(enrolment->codeField()->lineEdit(), nextCode(secret));
    click(button("Verify and enable", enrolment));
    ASSERT_TRUE(waitUntil([&] { return !gate->managementCard()->factors().empty(); }))
        << messages().join("\n").toStdString();
    // Holding a factor is not enough: the session itself must have been opened with one, so the
    // gate stays until the next sign-in.
    EXPECT_TRUE(dashboard->showsGate()) << "this session was opened without the factor";

    // Out, and in again with the code.
    click(button("Sign out of staff workspace"));
    // Waits for both the new router and the cleared account, so the login page does not open while
    // the old session is still ending.
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter() && !store->currentEmail(); }));
    auto* login = open(new LoginPage(records::UserRole::staff));
    login->emailField()->setText(adminEmail);
    login->passwordField()->setText(password);
    click(login->submitButton());
    ui::Dialog* challenge = nullptr;
    // The right password alone now leads to a dialog that asks for the code, and the session is
    // not ready until that is answered.
    ASSERT_TRUE(waitUntil([&] { return (challenge = ui::openDialog(&window)) != nullptr; }))
        << messages().join("\n").toStdString();
    settle();
    challenge->findChild<ui::TextField*>()->setText(nextCode(secret));
    click(button("Verify", challenge));
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter() && store->sessionReady(); }))
        << messages().join("\n").toStdString();
    EXPECT_TRUE(store->mfaSatisfied());
    // The requirement is still on, so the open dashboard below is owed to the code and not to a
    // setting that was lost at sign-out.
    EXPECT_TRUE(store->runtimeServiceConfig().staffMfaRequired);

    dashboard = open(new StaffDashboard(adminEmail));
    EXPECT_FALSE(dashboard->showsGate());
    ASSERT_NE(qobject_cast<StaffShell*>(dashboard->shownView()), nullptr);

    // And the requirement off again through the dialog.
    dialog = openDialog(dashboard);
    ASSERT_NE(dialog, nullptr);
    // Must hold before the flip, which only toggles: from off it would switch the requirement on
    // again.
    ASSERT_TRUE(dialog->staffMfaSwitch()->control()->isChecked());
    flip(dialog->staffMfaSwitch());
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Runtime service settings updated."); }));
    EXPECT_FALSE(storedConfig().staffMfaRequired);
    EXPECT_FALSE(store->runtimeServiceConfig().staffMfaRequired);
    settle();
    // The same dashboard stays open through the change, and with the requirement gone it must not
    // fall back to the gate.
    EXPECT_FALSE(dashboard->showsGate());
    EXPECT_EQ(shownDialog(), nullptr);
}

} // namespace
