/*
 * Drives the student registration page with real mouse clicks and checks both what the page shows
 * and what reaches the accounts and records behind it. Each test opens the page above a sign-in
 * page, fills the fields, ticks the terms box where account creation is wanted and submits. The
 * outcome arrives asynchronously, so tests wait for the page to stop being busy, for a fresh
 * router to take over or for the session to be ready before they look at messages, the stack or
 * stored data.
 */
#include "WindowFixture.h"

#include "shell/LoginPage.h"
#include "shell/StudentRegisterPage.h"
#include "ui/TextField.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Adds the two pages below the registration page and the input helpers to WindowFixture.
class RegisterPageTest : public WindowFixture {
protected:
    // Set anew by openRegistration(); tests compare it with the top of the stack to see that
    // closing the registration uncovers this very page.
    LoginPage* login = nullptr;

    // The registration page above the student sign-in page, as the sign-in page opens it.
    StudentRegisterPage* openRegistration() {
        // A plain page at the bottom gives a stack of three, so a depth of 2 later means that the
        // registration page alone has gone.
        stack->push(new QWidget);
        login = open(new LoginPage(records::UserRole::student));
        return open(new StudentRegisterPage);
    }
    // Sets the three fields that have rules and leaves phone, country and intake as the page made
    // them.
    static void fill(StudentRegisterPage* page, const QString& name, const QString& email,
                     const QString& pass) {
        page->nameField()->setText(name);
        page->emailField()->setText(email);
        page->passwordField()->setText(pass);
    }
    // Clicks the middle of the box and settles, so handlers have run when it returns. Each call
    // toggles: a second one takes the tick away.
    void tick(QCheckBox* box) {
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        settle();
    }
    // A click without letting the event loop run, to see the state while the operation is under way.
    static void press(QAbstractButton* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // Looks the address up among the accounts themselves, independent of what the page or the
    // session says.
    bool accountExists(const QString& email) {
        return owner().findAccount(email).has_value();
    }
};

TEST_F(RegisterPageTest, CreateButtonAndItsHintFollowTheTermsCheckboxOnly) {
    StudentRegisterPage* page = openRegistration();
    EXPECT_FALSE(page->createButton()->isEnabled());
    EXPECT_NE(label("Accept the terms above to enable account creation.", page), nullptr);

    // The terms texts are not part of the checkbox.
    QTest::mouseClick(label("I agree to the Velmora terms and conditions.", page), Qt::LeftButton);
    settle();
    EXPECT_FALSE(page->termsAccepted());

    tick(page->termsBox());
    EXPECT_TRUE(page->termsAccepted());
    EXPECT_TRUE(page->createButton()->isEnabled());
    EXPECT_NE(label("Your account will be created as soon as you submit.", page), nullptr);
    EXPECT_EQ(label("Accept the terms above to enable account creation.", page), nullptr);

    // The second click unticks the box, which shows that the button and its hint follow it in both
    // directions.
    tick(page->termsBox());
    EXPECT_FALSE(page->createButton()->isEnabled());
    EXPECT_NE(label("Accept the terms above to enable account creation.", page), nullptr);
}

TEST_F(RegisterPageTest, MarketingTileTogglesWhereverItIsPressed) {
    StudentRegisterPage* page = openRegistration();
    const QString title = "I would like to receive optional Velmora updates, new-service announcements, and "
                          "relevant promotional guidance by email.";
    QLabel* subtitle = label("This is optional and separate from service emails about your account, "
                             "consultations, reminders, and application progress.",
                             page);
    // A label whose text has changed would otherwise pass a null target to the click below.
    ASSERT_NE(subtitle, nullptr);
    EXPECT_FALSE(page->marketingOptIn());
    QTest::mouseClick(label(title, page), Qt::LeftButton);
    EXPECT_TRUE(page->marketingOptIn());
    EXPECT_TRUE(page->marketingBox()->isChecked());
    QTest::mouseClick(subtitle, Qt::LeftButton);
    EXPECT_FALSE(page->marketingOptIn());
    // Third toggle in a row: the title switched the choice on, the subtitle off, and the box
    // switches it on again.
    tick(page->marketingBox());
    EXPECT_TRUE(page->marketingOptIn());
    // The two consents are independent; agreeing to marketing must not count as accepting the
    // terms.
    EXPECT_FALSE(page->termsAccepted());
}

TEST_F(RegisterPageTest, BrokenRulesShowUnderTheFieldsAndSendNothing) {
    struct Case {
        QString name;
        QString email;
        QString password;
        QString nameError;
        QString emailError;
        QString passwordError;
    };
    // 12345 has five characters, one short of the minimum. The last case breaks three rules at
    // once, so checking must not stop at the first broken one.
    const Case cases[] = {
        {"   ", "ana@student.example", "secret1", "Enter your full name.", "", ""},
        {"Ana Perera", "  ", "secret1", "", "Enter your email address.", ""},
        {"Ana Perera", "ana.student.example", "secret1", "", "Enter a valid email address.", ""},
        {"Ana Perera", "ana@student.example", "12345", "", "", "Password should be at least 6 characters."},
        {"", "", "", "Enter your full name.", "Enter your email address.",
         "Password should be at least 6 characters."},
    };
    // One page serves all cases, so an empty expected error also proves that the previous one was
    // cleared: the second case expects no name error although the first has just shown one.
    StudentRegisterPage* page = openRegistration();
    // Without the terms the button is disabled, and a mouse click would not reach the field
    // checks.
    tick(page->termsBox());
    for (const Case& c : cases) {
        fill(page, c.name, c.email, c.password);
        click(page->createButton());
        EXPECT_EQ(page->nameField()->error(), c.nameError);
        EXPECT_EQ(page->emailField()->error(), c.emailError);
        EXPECT_EQ(page->passwordField()->error(), c.passwordError);
        EXPECT_FALSE(page->busy());
    }
    EXPECT_EQ(page->phoneField()->error(), "");
    EXPECT_EQ(stack->top(), page);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_FALSE(accountExists("ana@student.example"));
}

TEST_F(RegisterPageTest, StaleClickWithoutTheTermsShowsTheTermsSentence) {
    StudentRegisterPage* page = openRegistration();
    // Every field is valid, so the missing terms are the one reason left to refuse.
    fill(page, "Ana Perera", "ana@student.example", "secret1");
    // A click that reached the button before it was disabled.
    Q_EMIT page->createButton()->clicked();
    settle();
    EXPECT_EQ(message(),
              "Please review and accept the privacy, terms, and disclaimer notes before creating an "
              "account.");
    EXPECT_FALSE(page->busy());
    EXPECT_FALSE(accountExists("ana@student.example"));
}

TEST_F(RegisterPageTest, AlreadyRegisteredAddressShowsTheSentenceAndKeepsEveryInput) {
    provision("ana@student.example");
    StudentRegisterPage* page = openRegistration();
    // The leading blank and the capitals differ from the provisioned address, so the clash is
    // found only if the address is trimmed and lower-cased before it is sent.
    fill(page, "Ana Perera", " Ana@Student.Example", "secret1");
    tick(page->termsBox());
    tick(page->marketingBox());
    click(page->createButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(message(), "This email is already registered. Try logging in instead.");
    EXPECT_EQ(stack->top(), page);
    // The clean form of the address is used for the request; the field keeps what was typed.
    EXPECT_EQ(page->emailField()->text(), " Ana@Student.Example");
    EXPECT_TRUE(page->termsAccepted());
    EXPECT_TRUE(page->marketingOptIn());
    EXPECT_TRUE(page->createButton()->isEnabled());
    EXPECT_EQ(page->createButton()->text(), "Create Student Account");
    // The refused attempt must not leave a student record beside the existing account.
    EXPECT_FALSE(stored(cloud::Path{"students", "ana@student.example"}).exists);
}

TEST_F(RegisterPageTest, StaffAddressIsRefusedWithTheStoreSentence) {
    StudentRegisterPage* page = openRegistration();
    fill(page, "Ana Perera", "ana@velmora.example", "secret1");
    tick(page->termsBox());
    click(page->createButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(message(),
              "Staff accounts are set up by the Velmora team. Please sign in from the staff workspace.");
    EXPECT_FALSE(accountExists("ana@velmora.example"));
}

TEST_F(RegisterPageTest, NewAccountCarriesTheTrimmedDetailsAndAFreshRouterTakesTheWholeStack) {
    StudentRegisterPage* page = openRegistration();
    // No country is assumed: the student names it.
    EXPECT_EQ(page->countryField()->text(), "");
    EXPECT_EQ(page->intakeField()->text(), "Next available intake");
    // Name and email have blanks to lose, while the password has blanks to keep.
    fill(page, "  Ana Perera ", "  Ana@Student.Example ", "  secret  ");
    page->phoneField()->setText(" +94 77 123 4567 ");
    // Blanks are trimmed to an empty country, and the cleared intake below is stored empty too;
    // the preset text does not come back.
    page->countryField()->setText("  ");
    page->intakeField()->setText("");
    tick(page->termsBox());
    tick(page->marketingBox());
    // press() returns before the event loop runs, so the busy state can still be seen.
    press(page->createButton());
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->createButton()->text(), "Creating account...");
    EXPECT_FALSE(page->createButton()->isEnabled());

    // From here on the checks use the store and the backend, not the page, because the whole stack
    // has been replaced.
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->currentEmail(), "ana@student.example");
    EXPECT_EQ(store->currentRole(), records::UserRole::student);
    const auto student = store->studentByEmail("ana@student.example");
    EXPECT_EQ(student->name, "Ana Perera");
    EXPECT_EQ(student->phone, "+94 77 123 4567");
    EXPECT_EQ(student->countryOfOrigin, "");
    EXPECT_EQ(student->intake, "");
    EXPECT_TRUE(student->marketingOptIn);
    EXPECT_TRUE(student->acceptedPolicies);
    // The record is also looked up under its path, so the registration must have been written and
    // not just held by the store.
    EXPECT_TRUE(stored(cloud::Path{"students", "ana@student.example"}).exists);

    // The password was sent as typed, its blanks included.
    await(backend->auth().signOut());
    // Signing out first makes this a new sign-in that depends on the password. Had the
    // registration trimmed it, the typed form would be refused and the call would throw.
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ana@student.example", "  secret  ")));
}

TEST_F(RegisterPageTest, SignInLinkAndBackReturnToTheSignInPage) {
    for (const QString& control :
         {QStringLiteral("Already have an account? Sign in"), QStringLiteral("Back to Velmora App")}) {
        // The search is limited to the registration page because the sign-in page has a button
        // reading Back to Velmora App as well.
        click(button(control, openRegistration()));
        EXPECT_EQ(stack->top(), login) << control.toStdString();
        // Clears the stack, so the next round starts from new pages; openRegistration() then sets
        // login again.
        stack->replaceAll(new QWidget);
        settle();
    }
}

TEST_F(RegisterPageTest, PageClosedDuringTheRegistrationShowsNothingAndStaysClosed) {
    StudentRegisterPage* page = openRegistration();
    fill(page, "Ana Perera", "ana@student.example", "secret1");
    tick(page->termsBox());
    press(page->createButton());
    ASSERT_TRUE(page->busy());
    // Turns null when the page is destroyed, which a plain pointer could not show.
    QPointer<StudentRegisterPage> closing = page;
    click(button("Already have an account? Sign in", page));
    EXPECT_EQ(stack->top(), login);

    // Closing the page does not cancel the registration. The session becoming ready marks its end,
    // after which a late message or page change would show.
    ASSERT_TRUE(waitUntil([&] { return store->sessionReady(); }));
    settle();
    EXPECT_EQ(stack->top(), login);
    // The bottom page and the sign-in page remain, so no fresh router has replaced the stack.
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(closing.isNull());
}

} // namespace
