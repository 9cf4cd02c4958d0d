/*
 * Exercises the sign-in page in its student and staff modes, then checks that the sign-in and
 * registration pages show their text uncut. LoginPageTest opens a page for a role above a plain
 * page, fills it and submits, and follows the result through field errors, messages, the session
 * in the store and the page stack. Requests finish asynchronously, so tests wait for a visible
 * outcome before they check. AuthPageLayoutTest measures labels and buttons at two window sizes
 * and saves pictures of the pages.
 */
#include "WindowFixture.h"

#include "shell/AuthShell.h"
#include "shell/LoginPage.h"
#include "shell/RevealOnEntry.h"
#include "shell/StudentRegisterPage.h"
#include "ui/Page.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using records::UserRole;

// Holds the page opened last and the page below it; accounts are created by each test before it
// signs in.
class LoginPageTest : public WindowFixture {
protected:
    // Replaced by every openLogin() call. Tests compare it with the top of the stack to see that
    // the sign-in page has closed.
    QWidget* beneath = nullptr;

    // A sign-in page above another page, as the gateway opens it.
    LoginPage* openLogin(UserRole role) {
        beneath = new QWidget;
        stack->push(beneath);
        return open(new LoginPage(role));
    }
    // Puts the text in as given, blanks and capitals included, so that cleaning it up is left to
    // the page.
    static void fill(LoginPage* page, const QString& email, const QString& password) {
        page->emailField()->setText(email);
        page->passwordField()->setText(password);
    }
    // A click without letting the event loop run, to see the state while the operation is under way.
    static void press(QAbstractButton* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // Creates an account with a password of the test's choosing, for cases where the fixture's own
    // password will not do.
    void createAccount(const QString& email, const QString& pass, bool staff) {
        owner().createAccount(email, pass, staff, {});
    }
};

TEST_F(LoginPageTest, BrokenRulesShowTheirSentencesUnderTheFieldsAndSendNothing) {
    struct Case {
        UserRole role;
        QString email;
        QString password;
        QString emailError;
        QString passwordError;
    };
    // For staff the company domain is what counts: a@v gets the domain sentence, while an empty
    // address still gets the one for a missing address. In the last case both fields report at
    // once.
    const Case cases[] = {
        {UserRole::student, "", "secret1", "Enter your email address.", ""},
        {UserRole::student, "   ", "secret1", "Enter your email address.", ""},
        {UserRole::student, "ana.student.example", "secret1", "Enter a valid email address.", ""},
        {UserRole::staff, "ana@student.example", "secret1", "Staff must use an @velmora.example email.", ""},
        {UserRole::staff, "a@v", "secret1", "Staff must use an @velmora.example email.", ""},
        {UserRole::student, "ana@student.example", "12345", "", "Password should be at least 6 characters."},
        {UserRole::staff, "", "", "Enter your email address.", "Password should be at least 6 characters."},
    };
    provision("ana@student.example");
    for (const Case& c : cases) {
        // The role is fixed when the page is constructed, so each case opens its own page.
        LoginPage* page = openLogin(c.role);
        fill(page, c.email, c.password);
        click(page->submitButton());
        EXPECT_EQ(page->emailField()->error(), c.emailError) << c.email.toStdString();
        EXPECT_EQ(page->passwordField()->error(), c.passwordError) << c.email.toStdString();
        EXPECT_FALSE(page->busy());
        EXPECT_EQ(stack->top(), page);
        // No user is signed in, so the broken rule stopped the submit before it led to a session.
        EXPECT_FALSE(backend->auth().currentUser()) << c.email.toStdString();
        // Removes this case's pages, so that the next case starts without them.
        stack->replaceAll(new QWidget);
        settle();
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(LoginPageTest, AddressIsSignedInTrimmedAndLowerCasedThenAFreshRouterTakesTheWholeStack) {
    provision("ana@student.example");
    LoginPage* page = openLogin(UserRole::student);
    fill(page, "  Ana@Student.EXAMPLE ", password);
    // press() leaves the event loop idle; with click() the sign-in could already be over before
    // the busy state is checked.
    press(page->submitButton());

    // Busy while the sign-in runs: the button reads so and neither it nor the reset link can be pressed.
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(page->submitButton()->text(), "Signing in...");
    EXPECT_FALSE(page->submitButton()->isEnabled());
    EXPECT_FALSE(button("Forgot password?")->isEnabled());
    // Registration stays open to a student while the sign-in runs.
    EXPECT_TRUE(button("New student? Create an account")->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_EQ(store->currentEmail(), "ana@student.example");
    EXPECT_EQ(store->currentRole(), UserRole::student);
    EXPECT_TRUE(store->sessionReady());
    // Gives a late message the chance to appear before the list is checked for being empty.
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(LoginPageTest, StaffAddressInCapitalsAndAPasswordOfBlanksPassAsTyped) {
    // Six blanks just meet the minimum length. If the page trimmed the password, none would be
    // left and the length error would appear.
    createAccount("advisor@velmora.example", "      ", true);
    LoginPage* page = openLogin(UserRole::staff);
    // The address has to pass the domain rule in spite of its capitals and leading blank.
    fill(page, " ADVISOR@Velmora.Example", "      ");
    click(page->submitButton());
    EXPECT_EQ(page->emailField()->error(), "");
    EXPECT_EQ(page->passwordField()->error(), "");
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_EQ(store->currentEmail(), "advisor@velmora.example");
    EXPECT_EQ(store->currentRole(), UserRole::staff);
}

TEST_F(LoginPageTest, StudentModeHasNoDomainRuleAndTheSessionFollowsTheAddress) {
    provision("advisor@velmora.example", true);
    LoginPage* page = openLogin(UserRole::student);
    fill(page, "advisor@velmora.example", password);
    click(page->submitButton());
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    // The page was opened for students, yet the session is a staff one: the page's role does not
    // decide the session's role.
    EXPECT_EQ(store->currentRole(), UserRole::staff);
}

TEST_F(LoginPageTest, RefusedSignInShowsTheReadableSentenceAndTheFormCanBeSentAgain) {
    provision("ana@student.example");
    LoginPage* page = openLogin(UserRole::student);
    // Long enough for the page's own rule, so the refusal comes from the sign-in itself and is
    // shown as a message, not under a field.
    fill(page, "ana@student.example", "not the password");
    click(page->submitButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(message(), "The email or password is incorrect.");
    EXPECT_EQ(stack->top(), page);
    EXPECT_EQ(page->submitButton()->text(), "Enter Student Workspace");
    // Both controls that were disabled while busy must come back, or the user could not try again.
    EXPECT_TRUE(page->submitButton()->isEnabled());
    EXPECT_TRUE(button("Forgot password?")->isEnabled());
    EXPECT_EQ(page->emailField()->text(), "ana@student.example");
    EXPECT_FALSE(store->sessionReady());

    // Only the password is corrected. The second attempt uses the same page and the email still in
    // its field, which shows that a failure leaves nothing behind that blocks a retry.
    page->passwordField()->setText(password);
    click(page->submitButton());
    EXPECT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
}

TEST_F(LoginPageTest, PageClosedDuringTheSignInShowsNothingAndStaysClosed) {
    provision("ana@student.example");
    LoginPage* page = openLogin(UserRole::student);
    fill(page, "ana@student.example", password);
    press(page->submitButton());
    ASSERT_TRUE(page->busy());
    // Tells at the end whether the closed page was really destroyed while its request was still
    // running.
    QPointer<LoginPage> closing = page;
    click(button("Back to Velmora App"));
    EXPECT_EQ(stack->top(), beneath);

    // The sign-in goes on without its page and still makes the session ready. Waiting for that
    // lets everything that follows the answer happen before the checks.
    ASSERT_TRUE(waitUntil([&] { return store->sessionReady(); }));
    settle();
    // Compares the whole list, so a router put on the stack by the finished sign-in would be
    // noticed, above or in place of the page beneath.
    EXPECT_EQ(stack->pages(), QList<QWidget*>{beneath});
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(closing.isNull());
}

TEST_F(LoginPageTest, PasswordResetNeedsAnAddressAndReportsWhereItWent) {
    provision("ana@student.example");
    struct Case {
        QString typed;
        QString shown;
    };
    // An address without an at sign is treated like a missing one. The last entry has the sign but
    // no domain, and is answered with a different sentence.
    const Case cases[] = {
        {"", "Enter your email first, then use reset password."},
        {"ana.student.example", "Enter your email first, then use reset password."},
        {"  Ana@Student.Example ", "Password reset email sent to ana@student.example."},
        // Unknown addresses are answered the same way, so nobody learns which accounts exist.
        {"nobody@student.example", "Password reset email sent to nobody@student.example."},
        {"ana@", "The email address format is invalid."},
    };
    LoginPage* page = openLogin(UserRole::student);
    // Two characters would break the length rule, so an empty password error at the end proves
    // that the reset did not run the form's checks.
    page->passwordField()->setText("12");
    for (const Case& c : cases) {
        page->emailField()->setText(c.typed);
        // Messages add up over the loop, and the first two cases expect the same sentence. Waiting
        // for the count to grow keeps an earlier message from passing for the new answer.
        const qsizetype before = messages().size();
        click(button("Forgot password?"));
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before; })) << c.typed.toStdString();
        EXPECT_EQ(message(), c.shown);
    }
    // The form itself is not validated by the reset.
    EXPECT_EQ(page->passwordField()->error(), "");
}

TEST_F(LoginPageTest, ModesShowTheirOwnTextsAndLinks) {
    struct Case {
        UserRole role;
        QStringList shown;
        QString submit;
        bool links;
    };
    const Case cases[] = {
        {UserRole::student,
         {"Student Login", "Secure student access", "Sign in details",
          "Use the same email you registered with to reopen your student workspace.", "Email address",
          "New students can create an account first, then return here whenever they need to reopen their "
          "workspace."},
         "Enter Student Workspace",
         true},
        {UserRole::staff,
         {"Staff Workspace Sign-in", "Secure staff access", "Internal access details",
          "Keep staff access limited to your approved company email and current password.", "Company email",
          "Staff access stays limited to approved Velmora team accounts with company email credentials."},
         "Enter Staff Workspace",
         false},
    };
    for (const Case& c : cases) {
        LoginPage* page = openLogin(c.role);
        // Collected once per page and then searched for the texts of the mode as well as those
        // common to both modes.
        const QStringList shown = texts(page);
        for (const QString& expected :
             c.shown + QStringList{"Secure access", "Password",
                                   "By continuing, you acknowledge the Velmora privacy, "
                                   "terms, and disclaimer pages."})
            EXPECT_TRUE(shown.contains(expected)) << expected.toStdString();
        EXPECT_EQ(page->submitButton()->text(), c.submit);
        // A missing button is found as null, so one comparison covers both modes: students must
        // have the link and staff must not.
        EXPECT_EQ(button("Forgot password?", page) != nullptr, c.links);
        EXPECT_EQ(button("New student? Create an account", page) != nullptr, c.links);
        // A page just opened must show the password masked.
        EXPECT_TRUE(page->passwordField()->textHidden());
        // The card has entered after the first frame, from just below its place.
        auto* reveal = page->findChild<RevealOnEntry*>();
        ASSERT_NE(reveal, nullptr);
        EXPECT_EQ(reveal->startOffset(), QPointF(0, 0.03));
        EXPECT_TRUE(reveal->revealed());
        // Takes the page away before the other mode is opened, so the two are not on the stack
        // together.
        stack->replaceAll(new QWidget);
        settle();
    }
}

TEST_F(LoginPageTest, RegistrationOpensAboveTheSignInPageWhichKeepsItsFields) {
    LoginPage* page = openLogin(UserRole::student);
    page->emailField()->setText("ana@student.example");
    click(button("New student? Create an account"));
    settle();
    ASSERT_NE(qobject_cast<StudentRegisterPage*>(stack->top()), nullptr);
    // The page beneath, the sign-in page and the registration page.
    EXPECT_EQ(stack->depth(), 3);

    // The sign-in page below has a button with the same text, so the search names the page it
    // means.
    click(button("Back to Velmora App", stack->top()));
    EXPECT_EQ(stack->top(), page);
    // The same page object comes back with its text, which shows that it was covered and not
    // rebuilt.
    EXPECT_EQ(page->emailField()->text(), "ana@student.example");
    click(button("Back to Velmora App", page));
    EXPECT_EQ(stack->top(), beneath);
}

// Every text of the auth pages is shown whole: labels get the height their wrapped text needs and buttons
// the width of their text, at a desktop window and at a phone-sized one. Saves the pictures for review.
class AuthPageLayoutTest : public WindowFixture {
protected:
    QString saved;
    ScopedTheme theme;
    // Returns the texts that do not fit, so an empty list means success and a failure can name the
    // culprits. The page must be laid out already, since the current sizes are measured.
    static QStringList clipped(QWidget* root) {
        QStringList cut;
        for (auto* l : root->findChildren<QLabel*>()) {
            // Hidden widgets may have no proper size yet, and an empty label has nothing to cut.
            if (!l->isVisibleTo(root) || l->text().isEmpty())
                continue;
            // A wrapped label has its width given and may lack height: one 300 wide that needs a
            // height of 60 but has 40 is reported. A label on a single line can lack width
            // instead.
            const bool tooShort = l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                                : l->sizeHint().width() > l->width();
            if (tooShort)
                cut.append(l->text());
        }
        // A squeezed button wraps its label: cut only when its lines need more height than it has.
        for (auto* b : root->findChildren<QPushButton*>())
            if (b->isVisibleTo(root) && (b->hasHeightForWidth() ? b->heightForWidth(b->width()) > b->height()
                                                                : b->sizeHint().width() > b->width()))
                cut.append(b->text());
        return cut;
    }
    // Writes a PNG into a screenshots folder beside the test program, creating the folder when
    // needed and replacing a picture of the same name. A failed save counts as a test failure
    // without ending the test.
    QString grab(QWidget* page, const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots/";
        QDir().mkpath(folder);
        const QString file = folder + name + ".png";
        EXPECT_TRUE(page->grab().save(file));
        return file;
    }
};

TEST_F(AuthPageLayoutTest, NoTextIsCutAtDesktopOrPhoneWidth) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{1280, 720}, {390, 844}};
    for (const Size& size : sizes) {
        // The window gets its size before the pages are made, so each page is laid out for that
        // size from the start.
        resizeWindow(size.width, size.height);
        const QString suffix = QString::number(size.width) + "x" + QString::number(size.height);
        // Factories rather than finished pages, because each page belongs to one size and is
        // replaced on the stack by the next.
        const std::pair<QString, std::function<QWidget*()>> pages[] = {
            {"login-student", [] { return new LoginPage(UserRole::student); }},
            {"login-staff", [] { return new LoginPage(UserRole::staff); }},
            {"register-student", [] { return new StudentRegisterPage; }},
        };
        for (const auto& [name, make] : pages) {
            stack->replaceAll(make());
            // Layout and the entry of the card need the event loop, and sizes measured before they
            // are done would not be the final ones.
            settle(12);
            QWidget* page = stack->top();
            EXPECT_TRUE(clipped(page).isEmpty())
                << (name + " " + suffix + ": " + clipped(page).join(" | ")).toStdString();
            // The whole scrolled column, not only the first screen.
            auto* scroll = page->findChild<ui::ScrollColumn*>();
            // The full picture below needs the column's inner widget, so a page without a scroll
            // column ends the test here.
            ASSERT_NE(scroll, nullptr);
            // Two pictures for each of three pages at two sizes make twelve, named like
            // login-student-390x844 and login-student-390x844-full.
            grab(page, name + "-" + suffix);
            grab(scroll->widget(), name + "-" + suffix + "-full");
        }
    }
}

} // namespace
