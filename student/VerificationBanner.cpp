/*
 * Draws a rounded card with an icon, a reason and two buttons that wrap as space runs out, and
 * runs the actions behind those buttons. A click starts a coroutine detached through the store,
 * with the banner as the reporter and the clicked button as the one to disable. Both coroutines
 * can outlast the widget that started them, so they look at the reporter again after the await,
 * before showing a message.
 */
#include "student/VerificationBanner.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

VerificationBanner::VerificationBanner(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("verificationBanner"));
    auto* wrap = new ui::FlowLayout(this, 12, 10);
    wrap->setContentsMargins(16, 14, 16, 14);
    wrap->addWidget(ui::iconLabel(ui::icons::mark_email_unread, 22, ui::palette::gold));
    reason_ = ui::textLabel(reason, ui::TextStyle::bodyMedium, 500, ui::palette::ink);
    wrap->addWidget(reason_);
    // The callback reaches reason_ through placeReason, so it is registered only once the label
    // exists.
    ui::followWindowWidth(this, [this](int width) {
        windowWidth_ = width;
        placeReason();
    });
    resend_ = ui::outlinedButton(QStringLiteral("Resend email"));
    connect(resend_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(resendVerificationEmail(this, resend_),
                                            QStringLiteral("StudentShell"),
                                            QStringLiteral("Verification resend failed"));
    });
    wrap->addWidget(resend_);
    refresh_ = ui::textButton(QStringLiteral("Refresh"));
    connect(refresh_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(refreshVerificationStatus(this, refresh_),
                                            QStringLiteral("StudentShell"),
                                            QStringLiteral("Verification refresh failed"));
    });
    wrap->addWidget(refresh_);
}

void VerificationBanner::setCompact(bool compact) {
    compact_ = compact;
    placeReason();
}

void VerificationBanner::placeReason() {
    // A compact window of 360 gives 272 and one of 500 gives the cap of 300. While windowWidth_ is
    // still 0 the difference is -88, which the outer qMax turns into 0, as a widget's width cannot
    // be negative.
    reason_->setFixedWidth(compact_ ? qMax(0, qMin(windowWidth_ - 88, 300)) : 420);
}

QPushButton* VerificationBanner::resendButton() const {
    return resend_;
}

QPushButton* VerificationBanner::refreshButton() const {
    return refresh_;
}

void VerificationBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The one-pixel pen is centred on the path, so half a pixel of inset keeps the whole border
    // inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(card, ui::palette::caution);
    painter.setPen(QPen(ui::palette::cardBorder, 1));
    painter.drawPath(card);
}

QCoro::Task<void> resendVerificationEmail(QWidget* reporter, QWidget* button) {
    QPointer<QWidget> self = reporter;
    // Held in the coroutine frame, so it lasts across the await and is released on each way out.
    const ui::OnExit busy = ui::disableWhileBusy(button);
    QString failure;
    try {
        co_await VelmoraScope::store().resendCurrentUserVerificationEmail();
    } catch (...) {
        failure = readableFailure(std::current_exception());
    }
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, failure.isEmpty()
                              ? QStringLiteral("Verification email sent again. Check your inbox and spam.")
                              : QStringLiteral("Verification email could not be sent right now. ") + failure);
}

QCoro::Task<void> refreshVerificationStatus(QWidget* reporter, QWidget* button) {
    QPointer<QWidget> self = reporter;
    const ui::OnExit busy = ui::disableWhileBusy(button);
    // Nothing is caught here: a throw skips the message and leaves through the task, while busy is
    // still released.
    const bool verified = co_await VelmoraScope::store().refreshCurrentUserVerificationStatus();
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, verified ? QStringLiteral("Your email is now verified.")
                                   : QStringLiteral("Still waiting for email verification."));
}
