#include "StaffDashboard.h"

#include "shell/StaffMfaRequiredScaffold.h"
#include "staff/StaffShell.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Dialog.h"
#include "ui/Theme.h"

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
    if (gate) {
        // Nothing the workspace opened stays over the gate: a dialog left open there (one that put the
        // requirement in force and stays open, say) closes without a value.
        ui::finishOpenDialogs(this);
        shown_ = new StaffMfaRequiredScaffold(email_, isMainAdminEmail(email_));
    } else {
        shown_ = new StaffShell(email_);
    }
    layout()->addWidget(shown_);
}
