/*
 * Chooses the screen for the state of the store and hands it to an animated switcher under a key
 * naming that state. Store notifications and the end of the launch delay both lead to refresh(),
 * which compares the new key with the one shown. When a signed-in workspace is about to be
 * replaced, its dialogs and pushed pages are closed first.
 */
#include "SessionRouter.h"

#include "shell/AppLaunchExperience.h"
#include "shell/RoleGatewayPage.h"
#include "shell/StartupPage.h"
#include "staff/StaffDashboard.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/StudentShell.h"
#include "ui/AnimatedSwitcher.h"
#include "ui/Dialog.h"
#include "ui/Effects.h"
#include "ui/PageStack.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

SessionRouter::SessionRouter(QWidget* parent)
    : QWidget(parent) {
    // Made before the store is followed, because refresh() uses it.
    switcher_ = new ui::AnimatedSwitcher(crossFadeMilliseconds, this);
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    // Not cancelled when the router goes: the guard makes a late delay do nothing.
    QPointer<SessionRouter> self = this;
    QTimer::singleShot(ui::Effects::scaled(launchMilliseconds), [self] {
        if (!self || !ui::PageStack::isShown(self))
            return;
        self->launchFinished_ = true;
        self->refresh();
    });
    refresh();
}

QString SessionRouter::destinationKey(const VelmoraStore& store) {
    const auto role = store.currentRole();
    const auto& email = store.currentEmail();
    // Ready with nobody signed in gives "destination-true-null-guest", so signing in changes the
    // key.
    return QStringLiteral("destination-") + (store.sessionReady() ? "true" : "false") + "-" +
           (role ? records::textForm(*role) : QStringLiteral("null")) + "-" +
           (email ? *email : QStringLiteral("guest"));
}

QString SessionRouter::shownKey() const {
    return switcher_->key();
}

QWidget* SessionRouter::shownView() const {
    return switcher_->current();
}

void SessionRouter::refresh() {
    if (!ui::PageStack::isShown(this))
        return;
    if (!launchFinished_) {
        switcher_->show(launchKey, [] { return new AppLaunchExperience; });
        return;
    }
    const QString key = destinationKey(*store_);
    // showsSession_ still describes the view on screen here. It must be read before the next
    // statement overwrites it, or a sign-out would leave dialogs and pages open.
    if (key != switcher_->key() && showsSession_)
        endSession();
    showsSession_ = store_->sessionReady() && store_->currentRole().has_value();
    switcher_->show(key, [this] { return buildDestination(); });
}

void SessionRouter::endSession() {
    // Nothing of the session stays on screen over what follows it: no dialog it opened (their backdrops
    // belong to the window) and no page it pushed above the router.
    ui::finishOpenDialogs(this);
    // Stops at the router or at the page containing it, so the router's own page is never popped.
    if (ui::PageStack* stack = ui::PageStack::of(this))
        while (stack->canPop() && stack->top() != this && !stack->top()->isAncestorOf(this))
            stack->pop();
}

QWidget* SessionRouter::buildDestination() const {
    if (!store_->sessionReady())
        return new StartupPage;
    const QString email = store_->currentEmail().value_or(QString());
    if (store_->currentRole() == records::UserRole::student)
        return new StudentShell(email);
    if (store_->currentRole() == records::UserRole::staff)
        return new StaffDashboard(email);
    return new RoleGatewayPage;
}

void SessionRouter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The switcher is in no layout, so its size has to follow by hand.
    switcher_->setGeometry(rect());
}
