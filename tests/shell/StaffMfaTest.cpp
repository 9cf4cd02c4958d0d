/*
 * Exercises the card on which staff manage their authenticator factors, its enrolment dialog, and
 * the gate page that holds staff back until their session carries a second factor. Tests provision
 * an account, sign in through the store and open the card or the gate in a window, then act on its
 * buttons and compare labels, messages and stored state. Enrolling a factor does not verify the
 * running session; that takes a new sign-in answered with a code. The clock is fixed and shared
 * with the code under test, and it has to move one step before each code, because a code is
 * accepted once. Some tests also save screenshots.
 */
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "cloud/Totp.h"
#include "shell/SectionCard.h"
#include "shell/StaffMfaManagementCard.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "ui/Page.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString staffEmail = QStringLiteral("lee@velmora.example");
const QString adminEmail = QStringLiteral("admin@velmora.example");
// A fixed start makes the dates shown predictable. With steps of 30 seconds it lies 20 seconds
// into one, and moving by whole steps keeps that distance from the step's edge.
constexpr qint64 startSeconds = 1'760'000'000;

const QString enrolledMessage = QStringLiteral("Authenticator MFA is enrolled. Sign out and sign back in to "
                                               "satisfy staff MFA enforcement on the next session.");
const QString noFactorsText =
    QStringLiteral("No second-factor methods are enrolled on this staff account yet.");

} // namespace

// Holds the steps shared by the tests below, including the parameterized suites derived from it.
// Helpers that return a value can only use EXPECT, so they may hand back null after a recorded
// failure and their callers assert again.
class StaffMfaTest : public WindowFixture {
protected:
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};

    void verify(const QString& email) {
        // Acts from outside the signed-in session, so a test can also verify an address after the
        // sign-in has taken place.
        owner().setVerified(email);
    }

    // The code an authenticator app shows now, one step after the last one used (each is accepted once).
    QString nextCode(const QString& secret) {
        // The clock moves before the code is computed. With steps of 30 seconds, the first call
        // gives the code for 1'760'000'030 and the second the one for 1'760'000'060, so an
        // enrolment and the sign-in after it never share a code.
        clock.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
        return cloud::Totp::code(cloud::Totp::decodeSecret(secret), clock.nowMicros() / 1'000'000);
    }

    // A verified staff member signed in through the store with the password alone.
    void signInStaff(const QString& email) {
        // The order matters: the account must exist before it can be verified, and enrolment is
        // refused for an unverified address. As the new account has no factor, the password alone
        // completes the sign-in.
        provision(email, true);
        verify(email);
        await(store->signInStaff(email, password));
    }

    // Enrols an authenticator on the signed-in account past the card; answers its secret.
    QString enrolDirectly(const QString& displayName = {}) {
        // Call this before openCard when the factor should be listed, since the card reads the
        // list in its first refresh.
        const cloud::TotpSecret secret = await(backend->auth().generateTotpSecret());
        await(backend->auth().enrollTotp(secret, nextCode(secret.secretKey), displayName));
        return secret.secretKey;
    }

    // Signs in again with the password and the authenticator, as the sign-in page does.
    void signInWithSecondFactor(const QString& email, const QString& secret) {
        await(store->signOut());
        // The exception is the expected path here: it carries the resolver that finishes the
        // sign-in. A sign-in that returns normally means that no factor was asked for, and FAIL
        // leaves the helper at once.
        try {
            await(store->signInStaff(email, password));
            FAIL() << "the sign-in did not ask for the second factor";
        } catch (const cloud::MultiFactorError& challenge) {
            const auto& hints = challenge.resolver().hints();
            ASSERT_EQ(hints.size(), 1u);
            await(challenge.resolver().resolveSignIn(hints[0].uid, nextCode(secret)));
        }
        // signInStaff ended in the exception, so the store's closing step is called separately,
        // after the resolver has accepted the code. The assertion then confirms that the store
        // sees the session as verified.
        await(store->finalizeStaffSignIn(email));
        ASSERT_TRUE(store->mfaSatisfied());
    }

    // Puts the card on a page of its own and returns once its first refresh has ended. The stretch
    // below the card takes up the spare height, so the card is not pulled to the height of the
    // window.
    StaffMfaManagementCard* openCard(bool fullWidth = true) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* card = new StaffMfaManagementCard(fullWidth);
        column->addWidget(card);
        column->addStretch(1);
        stack->push(page);
        // Loading from the start; the first refresh runs once the card has been drawn.
        EXPECT_TRUE(card->loading());
        EXPECT_NE(window.findChild<QProgressBar*>(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return !card->loading(); }));
        settle();
        return card;
    }

    ui::Dialog* waitForDialog() {
        ui::Dialog* dialog = nullptr;
        // The predicate stores the dialog while testing it, so the pointer returned is the one
        // that ended the wait, or null after a timeout.
        EXPECT_TRUE(waitUntil([&] { return (dialog = ui::openDialog(&window)) != nullptr; }));
        settle();
        return dialog;
    }

    // The text after prefix of the dialog's selectable line that starts with it.
    QString dialogValue(ui::Dialog* dialog, const QString& prefix) {
        // Any other kind of dialog, or null, makes the cast null and the result empty, with
        // failures recorded. Otherwise the prefix is cut off by its length: "Secret key: " has 12
        // characters, so the value starts at index 12.
        auto* enrolment = qobject_cast<StaffTotpEnrollmentDialog*>(dialog);
        EXPECT_NE(enrolment, nullptr);
        const QString line = enrolment ? enrolment->selectableText(prefix) : QString();
        EXPECT_FALSE(line.isEmpty()) << "no line starts with " << prefix.toStdString();
        return line.mid(prefix.size());
    }

    // While work is under way the set-up button reads "Working...", so finding it under its usual
    // label already shows that the work has ended. The assertions guard the pointers used after
    // them, but leave only this helper when they fail.
    void expectCardIdle() {
        QAbstractButton* setUp = button("Set up authenticator");
        ASSERT_NE(setUp, nullptr);
        EXPECT_TRUE(setUp->isEnabled());
        ASSERT_NE(button("Refresh security state"), nullptr);
        EXPECT_TRUE(button("Refresh security state")->isEnabled());
        EXPECT_EQ(button("Working..."), nullptr);
    }

    QString screenshotPath(const QString& name) {
        // The folder lies beside the test program and is created when absent. Callers ignore the
        // result of saving, so an image that cannot be written does not fail a test.
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        return folder + "/" + name + ".png";
    }
};

TEST_F(StaffMfaTest, enrolmentThroughTheDialogListsTheFactorAndRemovalClearsIt) {
    signInStaff(staffEmail);
    StaffMfaManagementCard* card = openCard();
    EXPECT_TRUE(texts().contains("Staff MFA is not enrolled yet"));
    EXPECT_TRUE(
        texts().contains("Set up an authenticator app now so the staff workspace can enforce MFA safely."));
    EXPECT_NE(label(noFactorsText), nullptr);

    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The card stays busy while the dialog is open.
    ASSERT_NE(button("Working..."), nullptr);
    // Both actions are blocked, so neither a second enrolment nor a refresh can start behind the
    // open dialog.
    EXPECT_FALSE(button("Working...")->isEnabled());
    EXPECT_FALSE(button("Refresh security state")->isEnabled());

    EXPECT_EQ(dialog->title(), "Set up staff MFA");
    EXPECT_EQ(dialogValue(dialog, "Staff account: "), staffEmail);
    // The secret reads in groups of four; the link carries it whole.
    const QString shownSecret = dialogValue(dialog, "Secret key: ");
    // The spaces are only for reading. The groups are compared with slices of this joined form: 32
    // characters make eight groups of four, starting at 0, 4, 8 and so on up to 28.
    const QString secret = QString(shownSecret).remove(' ');
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(shownSecret.split(' '),
              QStringList({secret.mid(0, 4), secret.mid(4, 4), secret.mid(8, 4), secret.mid(12, 4),
                           secret.mid(16, 4), secret.mid(20, 4), secret.mid(24, 4), secret.mid(28, 4)}));
    // The @ of the address is written as %40 in the link, and the secret has to appear there
    // without its spaces.
    EXPECT_EQ(dialogValue(dialog, "Setup link: "),
              "otpauth://totp/Velmora:lee%40velmora.example?secret=" + secret + "&issuer=Velmora");
    const auto lines = dialog->findChildren<QTextEdit*>();
    // One line each for the account, the secret and the link.
    ASSERT_EQ(lines.size(), 3);
    for (const QTextEdit* line : lines) {
        EXPECT_TRUE(line->isReadOnly());
        EXPECT_FALSE(line->acceptRichText());
        // Compared for equality, so any further interaction, such as editing or following links,
        // would fail too.
        EXPECT_EQ(line->textInteractionFlags(), Qt::TextSelectableByMouse);
    }
    auto* field = dialog->findChild<ui::TextField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label(), "Current authenticator code");
    EXPECT_EQ(field->lineEdit()->placeholderText(), "6-digit code");
    EXPECT_EQ(window.focusWidget(), field->lineEdit());

    // The code as typed, blanks and all: only authentication judges it.
    QTest::keyClicks(field->lineEdit(), " " + nextCode(secret) + " ");
    click(button("Verify and enable", dialog));
    ASSERT_TRUE(waitUntil([&] { return messages().contains(enrolledMessage); }));
    // The message and the return of the button are separate events, so each gets its own wait
    // before the card is inspected.
    EXPECT_TRUE(waitUntil([&] { return button("Set up authenticator") != nullptr; }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);

    ASSERT_EQ(card->factors().size(), 1u);
    EXPECT_NE(label("Authenticator app"), nullptr);
    // The expected date comes from the same fixed clock that was in force during the enrolment, so
    // it cannot differ by a day.
    EXPECT_NE(label("TOTP · enrolled " + formatCalendarDate(cloud::Clock::dateTime())), nullptr);
    EXPECT_EQ(label(noFactorsText), nullptr);
    // Enrolled, but this session was opened without the factor.
    EXPECT_TRUE(texts().contains("Staff MFA is enrolled but this session is not verified"));
    EXPECT_FALSE(store->mfaSatisfied());
    expectCardIdle();

    click(button("Remove"));
    ASSERT_TRUE(waitUntil([&] { return message() == "Authenticator factor has been removed."; }));
    EXPECT_TRUE(waitUntil([&] { return label(noFactorsText) != nullptr; }));
    // Asks the store again rather than the card, which shows that the factor is really gone and
    // not just its row.
    EXPECT_TRUE(await(store->loadCurrentStaffMfaFactors()).empty());
    EXPECT_TRUE(texts().contains("Staff MFA is not enrolled yet"));
    expectCardIdle();
}

// The name serves as the test's suffix and as part of the screenshot's file name, so it has to be
// unique and made of letters and digits. PrintTo makes GoogleTest show it in place of the raw
// bytes.
struct FactorNameCase {
    const char* name;
    QString displayName;
    QString rowTitle;
    QString removedMessage;
    friend void PrintTo(const FactorNameCase& c, std::ostream* os) { *os << c.name; }
};

class StaffMfaFactorNames : public StaffMfaTest, public ::testing::WithParamInterface<FactorNameCase> {};

TEST_P(StaffMfaFactorNames, rowTitleAndRemovalMessageFollowTheDisplayName) {
    signInStaff(staffEmail);
    // Enrolled before the card opens, so its first refresh already finds the factor.
    enrolDirectly(GetParam().displayName);
    ScopedTheme theme;
    StaffMfaManagementCard* card = openCard(false);
    EXPECT_NE(label(GetParam().rowTitle), nullptr);
    // Not full width: the card keeps to its own width beside a wider window.
    EXPECT_EQ(card->findChild<SectionCard*>()->width(), StaffMfaManagementCard::compactWidth);
    card->findChild<SectionCard*>()->grab().save(screenshotPath(QStringLiteral("card-") + GetParam().name));
    click(button("Remove"));
    ASSERT_TRUE(waitUntil([&] { return messages().contains(GetParam().removedMessage); }));
    EXPECT_TRUE(waitUntil([&] { return label(noFactorsText) != nullptr; }));
}

// A factor without a name has two fallbacks: its row reads "Authenticator app", but the removal
// message says "Authenticator factor". A given name appears unchanged in both places.
INSTANTIATE_TEST_SUITE_P(Names, StaffMfaFactorNames,
                         ::testing::Values(FactorNameCase{"withoutName", QString(), "Authenticator app",
                                                          "Authenticator factor has been removed."},
                                           FactorNameCase{"named", "Work phone", "Work phone",
                                                          "Work phone has been removed."}),
                         [](const auto& info) { return std::string(info.param.name); });

// Needs neither window nor account, as the title depends only on the factor passed in. With no
// display name the kind decides: "totp" has its own title, while "phone" gets the general one.
TEST(StaffMfaFactorTitle, kindWithoutNameFallsBackToAGeneralTitle) {
    cloud::MultiFactorInfo factor;
    factor.factorId = "phone";
    EXPECT_EQ(StaffMfaManagementCard::factorTitle(factor), "Second factor");
    factor.factorId = "totp";
    EXPECT_EQ(StaffMfaManagementCard::factorTitle(factor), "Authenticator app");
}

// Describes one way to leave the enrolment dialog without a code being submitted.
struct EndWithoutCodeCase {
    const char* name;
    QString typed;
    QString action;
    friend void PrintTo(const EndWithoutCodeCase& c, std::ostream* os) { *os << c.name; }
};

class StaffMfaEndWithoutCode : public StaffMfaTest,
                               public ::testing::WithParamInterface<EndWithoutCodeCase> {};

TEST_P(StaffMfaEndWithoutCode, endsSilentlyAndReenablesTheButtons) {
    signInStaff(staffEmail);
    StaffMfaManagementCard* card = openCard();
    // Counting from here, after the card has loaded, means that only a message caused by the
    // dialog can fail the comparison below.
    const qsizetype shownBefore = messages().size();

    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<ui::TextField*>()->lineEdit(), GetParam().typed);
    click(button(GetParam().action, dialog));

    ASSERT_TRUE(waitUntil([&] { return !card->busy(); }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    EXPECT_EQ(messages().size(), shownBefore);
    expectCardIdle();
    // The dialog had already been given a secret to show; leaving without a code must not turn it
    // into an enrolled factor.
    EXPECT_TRUE(await(store->loadCurrentStaffMfaFactors()).empty());
}

// The first case types six digits before cancelling, to prove that they are dropped. The second
// presses the confirming button, where blanks alone count as no code.
INSTANTIATE_TEST_SUITE_P(Closings, StaffMfaEndWithoutCode,
                         ::testing::Values(EndWithoutCodeCase{"cancel", "123456", "Cancel"},
                                           EndWithoutCodeCase{"blankCode", "   ", "Verify and enable"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaffMfaTest, failedEnrolmentsAreReportedAndLeaveTheCardUsable) {
    // An unverified address is refused before any dialog opens.
    provision(staffEmail, true);
    // Signs in directly instead of through the fixture's signInStaff, which would verify the
    // address first.
    await(store->signInStaff(staffEmail, password));
    StaffMfaManagementCard* card = openCard();
    click(button("Set up authenticator"));
    ASSERT_TRUE(waitUntil([&] { return !card->busy(); }));
    settle();
    EXPECT_EQ(message(), "Verify the staff email address before enrolling multi-factor authentication.");
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    expectCardIdle();

    // A wrong code is judged by authentication and shown as its sentence.
    verify(staffEmail);
    // Brings the signed-in user up to date with the verification made from outside. The test
    // anAddressVerifiedMeanwhileCanEnrolWithoutARefresh takes the same path without this call.
    await(backend->auth().reload());
    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<ui::TextField*>()->lineEdit(), "000000");
    click(button("Verify and enable", dialog));
    ASSERT_TRUE(waitUntil([&] { return !card->busy(); }));
    settle();
    EXPECT_EQ(message(), "The authenticator code is not valid. Enter the current code and try again.");
    expectCardIdle();
    EXPECT_NE(label(noFactorsText), nullptr);
}

TEST_F(StaffMfaTest, dialogCopiesTheSecretAndLinkAndOpensTheAuthenticator) {
    QStringList clipboard;
    QList<QUrl> opened;
    bool openerAnswers = false;
    QString buttonDuringOpen;
    // Starts as true and the recorded text starts empty, so both checks fail if the opener never
    // finds the button in its "Opening..." state.
    bool enabledDuringOpen = true;
    ui::Services services;
    services.setClipboardText = [&](const QString& text) { clipboard.append(text); };
    // Stands in for the system's opener and looks at the window from inside the call, the one
    // moment at which the button must already be renamed and disabled.
    services.openUrl = [&](const QUrl& url) {
        opened.append(url);
        if (QAbstractButton* busyButton = button("Opening...")) {
            buttonDuringOpen = busyButton->text();
            enabledDuringOpen = busyButton->isEnabled();
        }
        // Read through a reference at each call, so changing the variable later in the test turns
        // the next opening into a successful one.
        return openerAnswers;
    };
    // Declared after everything the two functions capture, so it is destroyed before those
    // variables are.
    ui::ScopedServices useServices{services};

    signInStaff(staffEmail);
    openCard();
    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // Copied without the reading spaces.
    const QString secret = dialogValue(dialog, "Secret key: ").remove(' ');
    const QString link = dialogValue(dialog, "Setup link: ");

    click(button("Copy secret", dialog));
    EXPECT_EQ(message(), "Secret key copied.");
    click(button("Copy setup link", dialog));
    EXPECT_EQ(message(), "Setup link copied.");
    EXPECT_EQ(clipboard, QStringList({secret, link}));

    click(button("Open authenticator app", dialog));
    ASSERT_EQ(opened.size(), 1);
    // Compared in encoded form because the link contains %40; a decoded form could show the @
    // instead and no longer match.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), link);
    EXPECT_EQ(buttonDuringOpen, "Opening...");
    EXPECT_FALSE(enabledDuringOpen);
    EXPECT_EQ(message(),
              "Could not open an authenticator app automatically. Copy the setup link or secret key "
              "instead.");
    ASSERT_NE(button("Open authenticator app", dialog), nullptr);
    EXPECT_TRUE(button("Open authenticator app", dialog)->isEnabled());

    openerAnswers = true;
    const qsizetype shownBefore = messages().size();
    click(button("Open authenticator app", dialog));
    EXPECT_EQ(opened.size(), 2);
    // A successful opening is silent; only the failed one brought a message with advice.
    EXPECT_EQ(messages().size(), shownBefore);

    // A click beside the dialog does not close it.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);
    click(button("Cancel", dialog));
}

TEST_F(StaffMfaTest, verifiedSessionReadsVerifiedEvenWithoutFactors) {
    signInStaff(staffEmail);
    const QString secret = enrolDirectly();
    // Has to come before the factor is removed: without a factor the sign-in would not ask for a
    // code and this helper would fail.
    signInWithSecondFactor(staffEmail, secret);
    // The factor goes; the session that passed it stays verified.
    const auto factors = await(store->loadCurrentStaffMfaFactors());
    ASSERT_EQ(factors.size(), 1u);
    // Goes through the backend, past the card and the store, so that nothing but the session
    // itself can keep the verified state.
    await(backend->auth().unenroll(factors[0].uid));

    openCard();
    EXPECT_TRUE(store->mfaSatisfied());
    EXPECT_TRUE(texts().contains("Current staff session is MFA verified"));
    EXPECT_TRUE(texts().contains("This sign-in session already includes a valid second factor."));
    EXPECT_NE(label(noFactorsText), nullptr);
}

TEST_F(StaffMfaTest, failedRefreshShowsItsErrorAndSkipsTheSecurityCheck) {
    signInStaff(staffEmail);
    enrolDirectly();
    StaffMfaManagementCard* card = openCard();
    ASSERT_EQ(card->factors().size(), 1u);
    // Kept as the reference for the end of the test, where an unchanged value shows that the
    // failed refresh never recorded a check.
    const cloud::Value checkedBefore = stored(cloud::Path{"staff", staffEmail}).data["securityCheckedAt"];

    // The factor list can no longer be read.
    backend->worker().runBlocking([](cloud::SqliteConnection& db) { db.exec("DROP TABLE auth_factors"); });
    // One minute in microseconds. With the clock standing still, a newly written check would carry
    // the old time, and the comparison at the end could not tell the two apart.
    clock.advance(60'000'000);
    click(button("Refresh security state"));
    ASSERT_TRUE(waitUntil([&] { return !card->loading(); }));
    settle();

    ASSERT_TRUE(card->errorText().has_value());
    EXPECT_FALSE(card->errorText()->isEmpty());
    StatusBanner* banner = nullptr;
    // The card may hold several banners, hidden ones included, so the one that shows is picked by
    // its visibility.
    for (auto* candidate : card->findChildren<StatusBanner*>())
        if (candidate->isVisibleTo(&window))
            banner = candidate;
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->tone(), StatusBanner::warningTone);
    EXPECT_EQ(banner->messageLabel()->text(), *card->errorText());
    // The previous list stays; the rows give way to the banner.
    EXPECT_EQ(card->factors().size(), 1u);
    // The list kept in memory and the rows on screen differ here on purpose: an old list is not
    // shown as if it were current.
    EXPECT_EQ(label("Authenticator app"), nullptr);
    EXPECT_EQ(stored(cloud::Path{"staff", staffEmail}).data["securityCheckedAt"], checkedBefore);
    expectCardIdle();
}

struct AccessCase {
    const char* name;
    QString email;
    QString access;
    friend void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }
};

class StaffMfaGateAccess : public StaffMfaTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(StaffMfaGateAccess, gateExplainsTheRequirementAndNamesTheAccess) {
    signInStaff(GetParam().email);
    // The flag is derived from the address, so the two cases differ only in their e-mail: the
    // ordinary account must read "Staff" and the main administrator's "Admin".
    auto* gate = open(new StaffMfaRequiredScaffold(GetParam().email, isMainAdminEmail(GetParam().email)));
    ASSERT_TRUE(waitUntil([&] { return !gate->managementCard()->loading(); }));
    settle();
    // Taken once after the card has loaded, so every sentence is looked up in the same state of
    // the page, and a missing one is named in the failure.
    const QStringList shown = texts();
    for (const QString& text :
         {QStringLiteral("Velmora Staff Hub"), QStringLiteral("Staff verification required"),
          QStringLiteral("Velmora now requires a verified second factor before staff can open the internal "
                         "workspace."),
          GetParam().email, QStringLiteral("MFA required"), GetParam().access,
          QStringLiteral("What to do next"),
          QStringLiteral("Sign in again using your staff account after completing the second-factor prompt."),
          QStringLiteral(
              "If your account has not been enrolled in MFA yet, use the setup card below to add an "
              "authenticator app now."),
          QStringLiteral(
              "Use Recheck staff security after a successful MFA sign-in to unlock the workspace."),
          QStringLiteral("Current enforcement status"), QStringLiteral("MFA enforcement is active"),
          QStringLiteral(
              "The staff workspace stays blocked until Velmora sign-in reports a valid second factor on the "
              "current sign-in session."),
          QStringLiteral("Staff MFA"), QStringLiteral("Workspace access")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_NE(button("Recheck staff security"), nullptr);
    EXPECT_NE(button("Sign out of staff workspace"), nullptr);
    EXPECT_NE(button("Set up authenticator"), nullptr);

    // Only one case saves images, because both would write to the same file names. The conversion
    // to std::string makes this compare characters instead of pointers.
    if (std::string(GetParam().name) == "staff") {
        ScopedTheme theme;
        for (const auto& [size, name] :
             {std::pair{QSize(1280, 720), "gate-1280x720"}, std::pair{QSize(390, 844), "gate-390x844"}}) {
            resizeWindow(size.width(), size.height());
            stack->grab().save(screenshotPath(name));
            // The whole scrolling list, the card included.
            auto* list = window.findChild<ui::ScrollColumn*>();
            ASSERT_NE(list, nullptr);
            list->widget()->grab().save(screenshotPath(QString::fromUtf8(name) + "-full"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, StaffMfaGateAccess,
                         ::testing::Values(AccessCase{"staff", staffEmail, "Staff"},
                                           AccessCase{"mainAdmin", adminEmail, "Admin"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StaffMfaTest, recheckReportsWhetherTheSessionCarriesTheSecondFactor) {
    signInStaff(staffEmail);
    const QString secret = enrolDirectly();
    open(new StaffMfaRequiredScaffold(staffEmail, false));
    const qsizetype shownBefore = messages().size();

    // The title bar's recheck says nothing.
    QToolButton* titleRecheck = nullptr;
    // Two controls offer the recheck. This one is a tool button and is known by its tooltip, the
    // other carries the words as its label; hidden candidates are skipped.
    for (auto* candidate : window.findChildren<QToolButton*>())
        if (candidate->toolTip() == "Recheck staff security" && candidate->isVisibleTo(&window))
            titleRecheck = candidate;
    ASSERT_NE(titleRecheck, nullptr);
    // A recheck without a message leaves no other sign of its end, so the store's signal is
    // counted. Checking the messages before it arrives would prove nothing.
    int notifications = 0;
    QObject::connect(store.get(), &VelmoraStore::changed, &window, [&] { ++notifications; });
    click(titleRecheck);
    ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
    settle();
    EXPECT_EQ(messages().size(), shownBefore);

    click(button("Recheck staff security"));
    ASSERT_TRUE(waitUntil([&] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), "The current sign-in session still does not show a second factor.");

    // The same recheck is repeated in a session opened with a code, which is the only thing that
    // changes its answer; having the factor enrolled was not enough above.
    signInWithSecondFactor(staffEmail, secret);
    auto* gate = open(new StaffMfaRequiredScaffold(staffEmail, false));
    // The search is limited to the new gate, since the first one has a button with the same label.
    click(button("Recheck staff security", gate));
    ASSERT_TRUE(waitUntil(
        [&] { return message() == "Staff security check passed. You can continue into the workspace."; }));
}

// From the keyboard: the enrolment dialog opens on its code field, Escape cannot dismiss it, Enter enables.
TEST_F(StaffMfaTest, enterInTheEnrolmentDialogEnablesTheTypedCode) {
    signInStaff(staffEmail);
    openCard();
    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The field is taken from the window's focus, so the test also fails if the dialog opens
    // without focusing its code field.
    QWidget* field = window.focusWidget();
    ASSERT_EQ(field, dialog->findChild<ui::TextField*>()->lineEdit());
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);

    const QString secret = dialogValue(dialog, "Secret key: ").remove(' ');
    QTest::keyClicks(field, nextCode(secret));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return messages().contains(enrolledMessage); }));
    // The message alone could be shown too early; the stored list confirms that the factor was
    // enrolled.
    EXPECT_EQ(await(store->loadCurrentStaffMfaFactors()).size(), 1u);
}

// An address verified while the app runs (velmora-admin verify) counts at once for the enrolment.
TEST_F(StaffMfaTest, anAddressVerifiedMeanwhileCanEnrolWithoutARefresh) {
    // The fixture's signInStaff is avoided here, as it would verify the address before the
    // sign-in.
    provision(staffEmail, true);
    await(store->signInStaff(staffEmail, password));
    openCard();
    click(button("Set up authenticator"));
    // The button carries this label again only once the refused attempt is over, so the message
    // can be read and the button pressed anew.
    ASSERT_TRUE(waitUntil([&] { return button("Set up authenticator") != nullptr; }));
    EXPECT_EQ(message(), "Verify the staff email address before enrolling multi-factor authentication.");

    verify(staffEmail);
    // No reload and no refresh come in between, so the dialog opens only if the address is checked
    // afresh on each attempt.
    click(button("Set up authenticator"));
    ui::Dialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Set up staff MFA");
    click(button("Cancel", dialog));
}

// A page in its closing fade still exists, but what its controls finish reports nothing.
TEST_F(StaffMfaTest, aGateClosingWhileItRechecksShowsNoMessage) {
    signInStaff(staffEmail);
    // Gives the gate a page beneath it, so that it can be popped.
    open(new QWidget);
    QPointer<QWidget> gate = open(new StaffMfaRequiredScaffold(staffEmail, false));
    const qsizetype shownBefore = messages().size();
    int notifications = 0;
    QObject::connect(store.get(), &VelmoraStore::changed, &window, [&] { ++notifications; });
    // Keeps the fade long enough for the recheck to end while the gate still exists. The QPointer
    // turns null when the gate is destroyed, so the check near the end confirms that this held;
    // otherwise the silence would prove nothing.
    ui::ScopedDurationScale slowFade{1.0};
    // The page is popped straight after the press, so the answer to the recheck arrives when the
    // gate is already closing.
    QTest::mouseClick(button("Recheck staff security", gate), Qt::LeftButton);
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return notifications > 0; }));
    settle();
    EXPECT_TRUE(gate) << "still fading out";
    EXPECT_EQ(messages().size(), shownBefore);
}

TEST_F(StaffMfaTest, signingOutOfTheGateLeavesOneFreshRouter) {
    signInStaff(staffEmail);
    // With the gate on top of another page, finding a single router afterwards shows that the
    // whole stack was replaced and not just its top page.
    open(new QWidget);
    open(new StaffMfaRequiredScaffold(staffEmail, false));
    click(button("Sign out of staff workspace"));
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    // The session must be gone in the store and at the backend alike.
    EXPECT_FALSE(store->currentEmail().has_value());
    EXPECT_FALSE(backend->auth().currentUser().has_value());
}

TEST_F(StaffMfaTest, enrolmentDialogScreenshots) {
    ScopedTheme theme;
    signInStaff(staffEmail);
    open(new StaffMfaRequiredScaffold(staffEmail, false));
    for (const auto& [size, name] : {std::pair{QSize(1280, 720), "enrolment-dialog-1280x720"},
                                     std::pair{QSize(390, 844), "enrolment-dialog-390x844"}}) {
        resizeWindow(size.width(), size.height());
        QAbstractButton* setUp = nullptr;
        // In the second round the card may still be busy from the cancelled dialog, so the wait
        // asks for a button that has its label back and is enabled.
        ASSERT_TRUE(
            waitUntil([&] { return (setUp = button("Set up authenticator")) && setUp->isEnabled(); }));
        click(setUp);
        ui::Dialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        // The card fits the window and sits in its middle.
        EXPECT_LE(dialog->width(), size.width());
        // The tolerance of one pixel covers rounding: a dialog 421 wide in a window of 1280 leaves
        // 859, and half of that is cut to 429.
        EXPECT_NEAR(dialog->mapTo(&window, QPoint(0, 0)).x(), (size.width() - dialog->width()) / 2, 1);
        window.grab().save(screenshotPath(name));
        // Closes the dialog so that the next size starts from an idle card.
        click(button("Cancel", dialog));
    }
}
