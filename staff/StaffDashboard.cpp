#include "StaffDashboard.h"

#include "shell/SessionRouter.h"
#include "shell/StaffMfaRequiredScaffold.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

StaffDashboard::StaffDashboard(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("staffDashboard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#staffDashboard { background: %1; }").arg(ui::palette::pageBackground.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    refresh();
}

bool StaffDashboard::gateRequired(const VelmoraStore& store) {
    return store.currentRole() == records::UserRole::staff && store.runtimeServiceConfig().staffMfaRequired &&
           !store.mfaSatisfied();
}

void StaffDashboard::refresh() {
    const bool gate = gateRequired(*store_);
    // Rebuilt only when the decision flips, so the view shown keeps its inputs.
    if (shown_ && gate == showsGate_)
        return;
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    showsGate_ = gate;
    shown_ = gate ? new StaffMfaRequiredScaffold(email_, isMainAdminEmail(email_)) : buildWorkspace();
    layout()->addWidget(shown_);
}

QWidget* StaffDashboard::buildWorkspace() {
    auto* workspace = new QWidget;
    auto* column = new QVBoxLayout(workspace);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addStretch(1);
    QLabel* address = ui::textLabel(email_, ui::TextStyle::titleLarge, 700, ui::palette::ink);
    address->setAlignment(Qt::AlignCenter);
    column->addWidget(address);
    auto* signOutButton = ui::outlinedButton(QStringLiteral("Sign out"), ui::icons::logout);
    connect(signOutButton, &QPushButton::clicked, this, [this] {
        store_->startDetached(signOut(), QStringLiteral("StaffDashboard"),
                              QStringLiteral("Staff sign-out failed"));
    });
    column->addWidget(signOutButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return workspace;
}

QCoro::Task<void> StaffDashboard::signOut() {
    QPointer<StaffDashboard> self = this;
    co_await store_->signOut();
    if (self)
        replaceWithFreshRouter(this);
}
