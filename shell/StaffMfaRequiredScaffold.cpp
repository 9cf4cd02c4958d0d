/*
 * Lays out the page shown in place of the staff workspace: a summary, the steps to take, a
 * recheck, the factor card and a sign-out. Its actions run detached under the store with one
 * shared error source and title, and the page's coroutines let their exceptions through to that
 * call. A recheck refreshes the store's security state and then reads the answer from the store,
 * while signing out passes the window to a fresh router.
 */
#include "StaffMfaRequiredScaffold.h"

#include "shell/ActionItem.h"
#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/RouterHandOver.h"
#include "shell/SectionCard.h"
#include "shell/StaffMfaManagementCard.h"
#include "shell/SummaryStat.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const errorSource = "StaffMfaRequiredScaffold";
const char* const errorTitle = "Staff verification action failed";

// A column of widgets without margins, for a section card's child.
QWidget* stacked(QList<QWidget*> children, int spacing = 0) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // A push button keeps its natural width at the left edge; the other children get no alignment
    // and so fill the width of the column.
    for (QWidget* child : children)
        layout->addWidget(child, 0, qobject_cast<QPushButton*>(child) ? Qt::AlignLeft : Qt::Alignment());
    return box;
}

} // namespace

StaffMfaRequiredScaffold::StaffMfaRequiredScaffold(const QString& email, bool mainAdmin, QWidget* parent)
    : QWidget(parent)
    , email_(email)
    , mainAdmin_(mainAdmin) {
    // The page shows nothing of the store itself; the card follows it on its own.
    store_ = &VelmoraScope::store();

    auto* bar = new ui::AppBar(QStringLiteral("Velmora Staff Hub"));
    QToolButton* recheckAction = ui::iconButton(ui::icons::refresh, QStringLiteral("Recheck staff security"));
    // Unlike the button further down, this goes straight to the store's refresh and shows no
    // message of its own when it succeeds.
    connect(recheckAction, &QToolButton::clicked, this, [this] {
        store_->startDetached(store_->refreshCurrentStaffSecurityState(), QString::fromUtf8(errorSource),
                              QString::fromUtf8(errorTitle));
    });
    bar->addAction(recheckAction);

    auto* column = new ui::ScrollColumn(1100, QMargins(20, 20, 20, 28), 16);
    column->add(new HeroSummary(
        QStringLiteral("Staff verification required"),
        QStringLiteral("Velmora now requires a verified second factor before staff can open the internal "
                       "workspace."),
        {SummaryStat{QStringLiteral("Account"), email_},
         SummaryStat{QStringLiteral("Security"), QStringLiteral("MFA required")},
         SummaryStat{QStringLiteral("Access"),
                     mainAdmin_ ? QStringLiteral("Admin") : QStringLiteral("Staff")}}));

    column->add(new SectionCard(
        QStringLiteral("What to do next"),
        stacked(
            {new DetailBullet(QStringLiteral(
                 "Sign in again using your staff account after completing the second-factor prompt.")),
             new DetailBullet(
                 QStringLiteral("If your account has not been enrolled in MFA yet, use the setup "
                                "card below to add an authenticator app now.")),
             new DetailBullet(QStringLiteral(
                 "Use Recheck staff security after a successful MFA sign-in to unlock the workspace."))})));

    auto* recheckButton =
        ui::filledButton(QStringLiteral("Recheck staff security"), ui::icons::verified_user);
    connect(recheckButton, &QPushButton::clicked, this, [this] {
        store_->startDetached(recheck(), QString::fromUtf8(errorSource), QString::fromUtf8(errorTitle));
    });
    column->add(new SectionCard(
        QStringLiteral("Current enforcement status"),
        stacked({new ActionItem(
                     QStringLiteral("MFA enforcement is active"),
                     QStringLiteral("The staff workspace stays blocked until Velmora sign-in reports a valid "
                                    "second factor on the current sign-in session."),
                     ui::palette::alert),
                 recheckButton})));

    // With true the card fills the column; with false it would stop at its compact width of 656.
    card_ = new StaffMfaManagementCard(true);
    column->add(card_);

    auto* signOutButton =
        ui::outlinedButton(QStringLiteral("Sign out of staff workspace"), ui::icons::logout);
    connect(signOutButton, &QPushButton::clicked, this, [this] {
        store_->startDetached(signOut(), QString::fromUtf8(errorSource), QString::fromUtf8(errorTitle));
    });
    column->add(new SectionCard(QStringLiteral("Workspace access"), stacked({signOutButton})));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::pageWithAppBar(bar, column));
}

// Refreshes the security state and reports what the store then says. It only shows a message and
// does not leave the page itself. If the refresh throws, the message is skipped and the error goes
// to startDetached().
QCoro::Task<void> StaffMfaRequiredScaffold::recheck() {
    QPointer<StaffMfaRequiredScaffold> self = this;
    // Fetched before the wait, so nothing has to be read from the page until the check below has
    // shown that it still exists.
    VelmoraStore& store = *store_;
    co_await store.refreshCurrentStaffSecurityState();
    // The answer is worth showing only on a page still in view. The pointer is tested first,
    // because isShown() is then asked about that page.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(this,
                    store.mfaSatisfied()
                        ? QStringLiteral("Staff security check passed. You can continue into the workspace.")
                        : QStringLiteral("The current sign-in session still does not show a second factor."));
}

QCoro::Task<void> StaffMfaRequiredScaffold::signOut() {
    // Tells after the wait whether the page still exists, as the hand-over needs it. When the
    // sign-out throws, the hand-over is not reached and the page stays.
    QPointer<StaffMfaRequiredScaffold> self = this;
    // Failures are not caught here: they reach the error capture like every escaping error.
    co_await store_->signOut();
    if (self)
        replaceWithFreshRouter(this);
}
