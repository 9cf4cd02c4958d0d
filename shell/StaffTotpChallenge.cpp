/*
 * Asks for an authenticator code when a staff sign-in needs a second factor, and completes that
 * sign-in. The coroutine picks a factor, shows the dialog, resolves the sign-in with the typed
 * code and has the store finalize it; true means that all of this went through.
 */
#include "StaffTotpChallenge.h"

#include "store/Formatting.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

StaffTotpChallengeDialog::StaffTotpChallengeDialog(const cloud::MultiFactorInfo& hint, QWidget* parent)
    : ui::Dialog(QStringLiteral("Verify staff sign-in"), parent) {
    const QString app =
        hint.displayName.isEmpty() ? QStringLiteral("your authenticator app") : hint.displayName;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(ui::textLabel(QStringLiteral("Enter the current code from ") + app +
                                        QStringLiteral(" to continue into the staff workspace."),
                                    ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    code_ = new ui::TextField(QStringLiteral("Authenticator code"), ui::icons::pin);
    code_->setHint(QStringLiteral("6-digit code"));
    code_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    layout->addWidget(code_);
    setContent(content);
    addAction(QStringLiteral("Cancel"), [this] { finish(); });
    addAction(
        QStringLiteral("Verify"), [this] { finish(code_->text()); }, true);
}

// Only email is copied: the store, the context widget and the error, whose resolver is used again
// after the dialog closes, must stay alive until the task is done. The result is false with a
// message when no "totp" factor is offered, and false without one when the dialog is cancelled or
// the code is blank.
QCoro::Task<bool> resolveStaffTotpChallenge(VelmoraStore& store, QWidget* context, QString email,
                                            const cloud::MultiFactorError& error) {
    cloud::MultiFactorResolver& resolver = error.resolver();
    std::optional<cloud::MultiFactorInfo> hint;
    // The first "totp" hint wins, even if more follow.
    for (const cloud::MultiFactorInfo& candidate : resolver.hints()) {
        if (candidate.factorId == QLatin1String("totp")) {
            hint = candidate;
            break;
        }
    }
    if (!hint) {
        ui::showMessage(context, QStringLiteral("This staff account needs a second factor, but no supported "
                                                "authenticator factor is available yet."));
        co_return false;
    }

    auto* dialog = new StaffTotpChallengeDialog(*hint);
    const QSize window = context->window()->size();
    dialog->setCardWidth(
        int(responsiveDialogWidth(QSizeF(window), StaffTotpChallengeDialog::preferredWidth)));
    // The code field, the dialog's only field, takes the focus when it opens.
    const QVariant result = co_await ui::showDialog(context, dialog, /*dismissible*/ false);
    const QString code = result.isValid() ? result.toString().trimmed() : QString();
    if (code.isEmpty())
        co_return false;

    // If this throws, the exception goes to the caller and the store's finalizing step is not
    // reached.
    co_await resolver.resolveSignIn(hint->uid, code);
    // The account's own address wins over what was typed.
    QString signedIn = email;
    // Without a backend, a user or an address on the account, the email passed in stays in use.
    if (cloud::Backend* backend = store.backend())
        if (const std::optional<cloud::AuthUser>& user = backend->auth().currentUser();
            user && !user->email.isEmpty())
            signedIn = user->email;
    co_await store.finalizeStaffSignIn(signedIn);
    co_return true;
}
