/*
 * Drives the staff sign-in with a second factor through the login page, from the typed password to
 * the authenticator code dialog and on to the page that follows. The fixture freezes the clock,
 * enrols a factor directly at the backend and hands back its key, so a test can compute the code
 * that the dialog should accept. The account has to be provisioned before it is enrolled, and the
 * clock moved on one step before the next code is computed, because the enrolment used up the
 * current one. The outcome is then read from the page stack, the store and the messages shown.
 */
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "cloud/Totp.h"
#include "shell/LoginPage.h"
#include "shell/SessionRouter.h"
#include "shell/StaffTotpChallenge.h"
#include "store/Formatting.h"
#include "ui/TextField.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using records::UserRole;

constexpr const char* advisor = "advisor@velmora.example";

class StaffChallengeTest : public WindowFixture {
protected:
    // Whole seconds, so that every code below belongs to one known time step.
    cloud::FixedClock clock{QDateTime::currentSecsSinceEpoch() / 30 * 30 * 1'000'000 + 1'000'000};
    // The time is rounded down to a multiple of 30 seconds and set one second past it:
    // 1'000'000'045 becomes 1'000'000'021. It stands still until a test advances it, so a computed
    // code cannot expire while the window is being waited for.
    cloud::ScopedClock scopedClock{clock};
    LoginPage* page = nullptr;

    qint64 nowSeconds() const { return clock.nowMicros() / 1'000'000; }

    // Enrols an authenticator factor on the staff account while signed in, then signs out again.
    QByteArray enrol(const QString& displayName) {
        // Works only while the account has no factor: once one is enrolled, this sign-in throws
        // MultiFactorError instead. The key is returned because later codes are computed from it.
        signInBackend(advisor);
        const cloud::TotpSecret secret = await(backend->auth().generateTotpSecret());
        const QByteArray key = cloud::Totp::decodeSecret(secret.secretKey);
        await(backend->auth().enrollTotp(secret, cloud::Totp::code(key, nowSeconds()), displayName));
        await(backend->auth().signOut());
        return key;
    }
    // A code the backend has not accepted before: the enrolment used the current step.
    QString nextCode(const QByteArray& key) {
        // Each call moves the shared clock, so a code taken from an earlier call belongs to a past
        // step afterwards.
        clock.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
        return cloud::Totp::code(key, nowSeconds());
    }

    // Signs in on the staff page with the right password until the code dialog is open.
    ui::Dialog* challenge() {
        // The page is built on the first call and reused later, which lets a test submit the same
        // page several times. The empty widget beneath it makes the stack two pages deep, so a
        // later count of one shows that both were replaced.
        if (!page) {
            stack->push(new QWidget);
            page = open(new LoginPage(UserRole::staff));
        }
        // Blanks and capitals are deliberate: the account is stored under the plain lower-case
        // address, and the sign-in must still find it.
        page->emailField()->setText(" Advisor@Velmora.Example ");
        page->passwordField()->setText(password);
        click(page->submitButton());
        // On a timeout the caller gets null, so callers assert on the result before using the
        // dialog.
        if (!waitUntil([&] { return ui::openDialog(&window) != nullptr; }))
            return nullptr;
        settle();
        return ui::openDialog(&window);
    }
    void answer(ui::Dialog* dialog, const QString& action, const QString& code) {
        auto* field = dialog->findChild<ui::TextField*>();
        // A failed assertion here leaves only this helper, not the calling test.
        ASSERT_NE(field, nullptr);
        field->setText(code);
        click(button(action, dialog));
    }
    bool handedOverToFreshRouter() const {
        const QList<QWidget*> pages = stack->pages();
        return pages.size() == 1 && qobject_cast<SessionRouter*>(pages.first()) != nullptr;
    }
};

TEST_F(StaffChallengeTest, TheAuthenticatorCodeCompletesTheStaffSignIn) {
    provision(advisor, true);
    const QByteArray key = enrol({});
    const QString code = nextCode(key);

    ui::Dialog* dialog = challenge();
    ASSERT_NE(dialog, nullptr) << messages().join("\n").toStdString();
    EXPECT_EQ(dialog->title(), "Verify staff sign-in");
    EXPECT_NE(
        label("Enter the current code from your authenticator app to continue into the staff workspace.",
              dialog),
        nullptr);
    auto* field = dialog->findChild<ui::TextField*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label(), "Authenticator code");
    EXPECT_EQ(field->lineEdit()->placeholderText(), "6-digit code");
    EXPECT_EQ(window.focusWidget(), field->lineEdit());
    EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(window.size()), 420)));
    // The page stays busy for as long as the challenge is open, so the password cannot be
    // submitted a second time meanwhile.
    EXPECT_TRUE(page->busy());

    // A press on the dimmed backdrop does not close the challenge.
    QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
    settle();
    // Compares the pointer and not just its presence, so a dialog closed and opened anew would
    // also fail.
    EXPECT_EQ(ui::openDialog(&window), dialog);

    // The blanks around the code must not spoil it; the sign-in is expected to complete all the
    // same.
    answer(dialog, "Verify", " " + code + " ");
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_EQ(store->currentEmail(), advisor);
    EXPECT_EQ(store->currentRole(), UserRole::staff);
    EXPECT_TRUE(store->mfaSatisfied());
    EXPECT_TRUE(store->sessionReady());
    EXPECT_TRUE(messages().isEmpty());
}

// From the keyboard: Enter (or the keypad's) verifies the code typed; Escape cannot dismiss the challenge.
TEST_F(StaffChallengeTest, EnterVerifiesTheTypedCodeAndEscapeLeavesTheChallengeOpen) {
    provision(advisor, true);
    const QByteArray key = enrol({});
    const QString code = nextCode(key);
    ui::Dialog* dialog = challenge();
    ASSERT_NE(dialog, nullptr) << messages().join("\n").toStdString();
    // Takes whatever holds the focus instead of clicking the field, so the keys below reach the
    // code field only if the dialog focused it by itself.
    QWidget* field = window.focusWidget();
    ASSERT_EQ(field, dialog->findChild<ui::TextField*>()->lineEdit());
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);

    QTest::keyClicks(field, code);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_TRUE(store->mfaSatisfied());
}

TEST_F(StaffChallengeTest, LeavingTheDialogWithoutACodeStopsQuietly) {
    provision(advisor, true);
    enrol({});
    // Cancel comes with six digits typed, to show that they are discarded; a code of blanks and an
    // empty one both count as no code.
    const std::pair<QString, QString> ways[] = {{"Cancel", "123456"}, {"Verify", "   "}, {"Verify", ""}};
    for (const auto& [action, code] : ways) {
        ui::Dialog* dialog = challenge();
        ASSERT_NE(dialog, nullptr);
        answer(dialog, action, code);
        ASSERT_TRUE(waitUntil([&] { return !page->busy(); })) << action.toStdString();
        EXPECT_EQ(ui::openDialog(&window), nullptr);
        EXPECT_EQ(stack->top(), page);
        EXPECT_EQ(page->submitButton()->text(), "Enter Staff Workspace");
        EXPECT_TRUE(page->submitButton()->isEnabled());
        // The correct password alone must leave nobody signed in, neither at the backend nor in
        // the store.
        EXPECT_FALSE(backend->auth().currentUser());
        EXPECT_FALSE(store->sessionReady());
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(StaffChallengeTest, TheFirstFactorIsAskedForAndAWrongCodeShowsItsSentence) {
    provision(advisor, true);
    const QByteArray first = enrol("Work phone");
    // A further factor is enrolled from a session that passed the first one.
    std::optional<cloud::MultiFactorError> demand;
    try {
        signInBackend(advisor);
    } catch (const cloud::MultiFactorError& error) {
        // The error is copied out because its resolver is needed after the catch block has ended.
        demand.emplace(error);
    }
    ASSERT_TRUE(demand);
    // The steps are used up in order: the first factor's enrolment took step n, this sign-in takes
    // n+1, and the second enrolment below uses n+1 with its own key. The advance after signing out
    // gives both keys an unused code at n+2.
    await(demand->resolver().resolveSignIn(demand->resolver().hints()[0].uid, nextCode(first)));
    const cloud::TotpSecret extra = await(backend->auth().generateTotpSecret());
    const QByteArray second = cloud::Totp::decodeSecret(extra.secretKey);
    await(backend->auth().enrollTotp(extra, cloud::Totp::code(second, nowSeconds()), "Backup tablet"));
    await(backend->auth().signOut());
    clock.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
    const QString secondCode = cloud::Totp::code(second, nowSeconds());
    const QString firstCode = cloud::Totp::code(first, nowSeconds());
    // Two keys can by chance give the same six digits, and then the wrong code below would be a
    // right one.
    ASSERT_NE(firstCode, secondCode);

    ui::Dialog* dialog = challenge();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(label("Enter the current code from Work phone to continue into the staff workspace.", dialog),
              nullptr);
    // A valid code, but of the other factor: the challenge was made for the first one, so it is
    // refused.
    answer(dialog, "Verify", secondCode);
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(message(), "The authenticator code is not valid. Enter the current code and try again.");
    EXPECT_EQ(stack->top(), page);
    EXPECT_FALSE(store->sessionReady());

    // Submitting again brings a new challenge.
    dialog = challenge();
    ASSERT_NE(dialog, nullptr);
    // Still usable, since the clock has not moved and the refused attempt carried the other
    // factor's code.
    answer(dialog, "Verify", firstCode);
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); })) << messages().join("\n").toStdString();
    EXPECT_TRUE(store->mfaSatisfied());
}

} // namespace
