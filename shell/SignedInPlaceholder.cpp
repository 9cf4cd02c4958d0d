/*
 * Shows the signed-in address above a sign-out button, centred in the space it is given. A click
 * starts signOut() detached under the store, and once the store has signed out the window passes
 * to a fresh router.
 */
#include "SignedInPlaceholder.h"

#include "shell/RouterHandOver.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/OnExit.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

SignedInPlaceholder::SignedInPlaceholder(const QString& email, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    QLabel* address = ui::textLabel(email, ui::TextStyle::titleLarge, 700, ui::palette::ink);
    address->setAlignment(Qt::AlignCenter);
    column->addWidget(address);
    signOutButton_ = ui::outlinedButton(QStringLiteral("Sign out"), ui::icons::logout);
    connect(signOutButton_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(signOut(), QStringLiteral("Workspace sign-out"),
                                            QStringLiteral("Sign-out failed"));
    });
    column->addWidget(signOutButton_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

QCoro::Task<void> SignedInPlaceholder::signOut() {
    // The view can be destroyed while the store is signing out, so the guard and the hand-over
    // both test this pointer.
    QPointer<SignedInPlaceholder> self = this;
    signOutButton_->setEnabled(false);
    // Re-enabled whatever the outcome, when the view is still there to show it.
    const ui::OnExit reenable([self] {
        if (self)
            self->signOutButton_->setEnabled(true);
    });
    // If this throws, the hand-over is skipped but the guard still runs, so the button can be used
    // again.
    co_await VelmoraScope::store().signOut();
    if (self)
        replaceWithFreshRouter(this);
}
