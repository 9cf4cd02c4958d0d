/*
 * Builds the sign-in form for one role and runs its network steps as coroutines started from
 * button clicks. A submit goes through validate(), then signIn(), and on success the page is
 * replaced by a new router; a failure is shown as a message and the form is unlocked again. busy_
 * spans that whole path and keeps a second submit out. The page can be closed during an await, so
 * the coroutines hold a QPointer to it and check that it is alive and still shown before they
 * touch its widgets again.
 */
#include "LoginPage.h"

#include "cloud/Settings.h"
#include "shell/AuthShell.h"
#include "shell/LegalPages.h"
#include "shell/SessionRouter.h"
#include "shell/StaffTotpChallenge.h"
#include "shell/StudentRegisterPage.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

using records::UserRole;

struct ModeTexts {
    const char* title;
    const char* pill;
    const char* heading;
    const char* explanation;
    const char* emailLabel;
    const char* submit;
    const char* note;
};

// Filled by position, so the strings must stay in the order of the ModeTexts fields.
const ModeTexts studentTexts{
    "Student Login",
    "Secure student access",
    "Sign in details",
    "Use the same email you registered with to reopen your student workspace.",
    "Email address",
    "Enter Student Workspace",
    "New students can create an account first, then return here whenever they need to reopen their "
    "workspace.",
};

const ModeTexts staffTexts{
    "Staff Workspace Sign-in",
    "Secure staff access",
    "Internal access details",
    "Keep staff access limited to your approved company email and current password.",
    "Company email",
    "Enter Staff Workspace",
    "Staff access stays limited to approved Velmora team accounts with company email credentials.",
};

// A role other than staff gets the student wording.
const ModeTexts& textsFor(UserRole role) {
    return role == UserRole::staff ? staffTexts : studentTexts;
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The suffix every staff address ends with, as the store's session rules read it.
QString staffDomain() {
    // Trimmed and lower-cased because validate() compares it, case-sensitively, with an address
    // normalised the same way.
    return cloud::Settings::current().staffEmailDomain().trimmed().toLower();
}

QWidget* noteBox(const QString& note) {
    auto* box = new QFrame;
    // The style rule selects this name, so the background and radius apply to the box and not to
    // the labels inside it.
    box->setObjectName(QStringLiteral("loginNote"));
    box->setStyleSheet(
        QStringLiteral("#loginNote { background: %1; border-radius: 16px; }").arg(ui::palette::calm.name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(ui::iconLabel(ui::icons::info_outline, 20, ui::palette::seed), 0, Qt::AlignTop);
    row->addWidget(ui::textLabel(note, ui::TextStyle::bodyMedium, 400, ui::palette::ink), 1);
    return box;
}

} // namespace

// Fills a parentless content widget first and hands it to the shell near the end. The role decides
// the texts, the submit icon and whether the reset and registration links exist.
LoginPage::LoginPage(UserRole role, QWidget* parent)
    : QWidget(parent)
    , role_(role) {
    const ModeTexts& texts = textsFor(role);
    const bool staff = role == UserRole::staff;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(AuthShell::pill(text(texts.pill)), 0, Qt::AlignLeft);
    column->addWidget(
        ui::textLabel(text(texts.heading), ui::TextStyle::headlineSmall, 800, ui::palette::ink));
    column->addWidget(
        ui::textLabel(text(texts.explanation), ui::TextStyle::bodyLarge, 400, ui::palette::mutedInk));
    column->addSpacing(4);

    email_ = new ui::TextField(text(texts.emailLabel), ui::icons::mail_outline);
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(email_);
    password_ = new ui::TextField(QStringLiteral("Password"), ui::icons::lock_outline);
    password_->setPassword(true);
    column->addWidget(password_);

    submit_ = ui::filledButton(text(texts.submit),
                               staff ? ui::icons::admin_panel_settings : ui::icons::arrow_forward);
    submit_->setMinimumHeight(48);
    // The check avoids starting a coroutine while one is running; submit() tests busy_ again for
    // itself.
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            VelmoraScope::store().startDetached(submit(), QStringLiteral("LoginPage"),
                                                QStringLiteral("Sign-in failed"));
    });
    column->addSpacing(4);
    column->addWidget(submit_);

    // In staff mode this block is skipped and forgot_ stays null, which setBusy() has to allow
    // for.
    if (!staff) {
        auto* links = new QWidget;
        auto* wrap = new ui::FlowLayout(links, 4, 0);
        forgot_ = ui::textButton(QStringLiteral("Forgot password?"));
        connect(forgot_, &QPushButton::clicked, this, [this] {
            VelmoraScope::store().startDetached(forgotPassword(), QStringLiteral("LoginPage"),
                                                QStringLiteral("Password reset failed"));
        });
        wrap->addWidget(forgot_);
        QPushButton* create = ui::textButton(QStringLiteral("New student? Create an account"));
        connect(create, &QPushButton::clicked, this, [this] {
            // The stack is looked up at click time, when the page has been placed in one; without
            // a stack the click does nothing.
            if (ui::PageStack* stack = ui::PageStack::of(this))
                stack->push(new StudentRegisterPage);
        });
        wrap->addWidget(create);
        column->addWidget(links);
    }
    column->addWidget(noteBox(text(texts.note)));
    column->addWidget(ui::textLabel(
        QStringLiteral("By continuing, you acknowledge the Velmora privacy, terms, and disclaimer pages."),
        ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
    column->addWidget(new LegalFooterLinks(false));
    column->addWidget(new CookieNoticeCard(true));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthShell(text(texts.title), content, this));
    // Built last because it needs both fields and the button; validate() depends on it to report
    // the errors.
    form_ = new ui::Form({email_, password_}, submit_, this);
}

// Judges both fields before reporting, so one attempt can show two errors. For the address the
// first broken rule wins: " ANA " becomes "ana", is not empty, lacks an "@" and gets the second
// sentence, and the staff suffix is not looked at.
bool LoginPage::validate() {
    const QString email = email_->text().trimmed().toLower();
    QString emailError;
    if (email.isEmpty())
        emailError = QStringLiteral("Enter your email address.");
    else if (!email.contains(QLatin1Char('@')))
        emailError = QStringLiteral("Enter a valid email address.");
    else if (role_ == UserRole::staff && !email.endsWith(staffDomain()))
        emailError = QStringLiteral("Staff must use an ") + staffDomain() + QStringLiteral(" email.");
    // The password is measured as typed, without trimming, since spaces can belong to it: 5
    // characters are refused and 6 pass. The count is in UTF-16 units.
    const QString passwordError = password_->text().size() < 6
                                      ? QStringLiteral("Password should be at least 6 characters.")
                                      : QString();
    // Both are set even when there is no error, so that a sentence from an earlier attempt does
    // not stay.
    email_->setError(emailError);
    password_->setError(passwordError);
    return form_->reportErrors();
}

// Locks or unlocks the form. The role's own button text is read again on unlock, so the caller
// need not remember it.
void LoginPage::setBusy(bool busy) {
    busy_ = busy;
    submit_->setEnabled(!busy);
    submit_->setText(busy ? QStringLiteral("Signing in...") : text(textsFor(role_).submit));
    if (forgot_)
        forgot_->setEnabled(!busy);
}

// Returns without a message of its own when busy or when validate() has already marked the fields.
// From setBusy(true) on, a way out that leaves the page shown must reach setBusy(false), or the
// button would stay disabled.
QCoro::Task<void> LoginPage::submit() {
    if (busy_ || !validate())
        co_return;
    // The fields are read before the first await, so edits made during the sign-in do not change
    // what is sent.
    const QString email = email_->text().trimmed().toLower();
    const QString password = password_->text();
    QPointer<LoginPage> self = this;
    setBusy(true);
    std::exception_ptr failure;
    try {
        const bool signedIn = co_await signIn(email, password);
        // A sign-in can complete after the page was destroyed; then there is no widget to start
        // the replacement from.
        if (signedIn && self)
            replaceWithFreshRouter(self);
    } catch (...) {
        // Kept for later instead of shown here, so that success and failure pass through the same
        // check of the page below.
        failure = std::current_exception();
    }
    // After a successful replacement this page is normally no longer shown and the coroutine ends
    // here, with the form still locked.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    if (failure)
        ui::showMessage(this, readableFailure(failure));
    // Reached after a failure, and also without a message when signIn() returned false because the
    // second factor was not given.
    setBusy(false);
}

// Takes its strings by value so that the coroutine frame owns them across the awaits. Errors other
// than the staff second-factor demand pass through to submit(), which turns them into a message.
QCoro::Task<bool> LoginPage::signIn(QString email, QString password) {
    VelmoraStore& store = VelmoraScope::store();
    if (role_ == UserRole::student) {
        co_await store.signInStudent(email, password);
        co_return true;
    }
    QPointer<LoginPage> self = this;
    // Carries the demand out of the handler, because C++ does not allow co_await inside a catch
    // block.
    std::optional<cloud::MultiFactorError> demand;
    try {
        co_await store.signInStaff(email, password);
        co_return true;
    } catch (const cloud::MultiFactorError& error) {
        demand.emplace(error);
    }
    // Nobody is left to answer a challenge for a page that was closed meanwhile.
    if (!self || !ui::PageStack::isShown(self))
        co_return false;
    // The challenge gets this page as its context and the same normalised address; its result
    // becomes the result of the sign-in.
    co_return co_await resolveStaffTotpChallenge(store, this, email, *demand);
}

// Uses only the address field and leaves busy_ alone, so the form stays usable while the request
// runs.
QCoro::Task<void> LoginPage::forgotPassword() {
    const QString email = email_->text().trimmed().toLower();
    // Checked here rather than through validate(), which would also demand a password the user may
    // have forgotten.
    if (email.isEmpty() || !email.contains(QLatin1Char('@'))) {
        ui::showMessage(this, QStringLiteral("Enter your email first, then use reset password."));
        co_return;
    }
    QPointer<LoginPage> self = this;
    // Empty means the request went through. Only a CloudError is turned into text here; another
    // exception leaves the coroutine for startDetached() to deal with.
    std::optional<QString> refusal;
    try {
        co_await VelmoraScope::store().sendPasswordReset(email);
    } catch (const cloud::CloudError& error) {
        refusal = readableAuthError(error);
    }
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // The conditional covers the whole joined sentence: a refusal is shown alone, otherwise the
    // confirmation names the address used.
    ui::showMessage(this, refusal ? *refusal : QStringLiteral("Password reset email sent to ") + email + ".");
}
