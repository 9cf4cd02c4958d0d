/*
 * Overlays a count badge on an icon button; the badge is a child of the button outside any layout,
 * so setCount() must size and place it.
 */
#include "shell/NotificationBell.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

// 9 gives "9" and 10 gives "9+".
QString badgeText(int count) {
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

NotificationBell::NotificationBell(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = ui::iconButton(ui::icons::notifications_none, QStringLiteral("Notifications"), ui::palette::ink,
                             this);
    row->addWidget(button_);
    badge_ = new QLabel(button_);
    badge_->setObjectName(QStringLiteral("notificationBadge"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setStyleSheet(
        QStringLiteral("#notificationBadge { background: #B3261E; color: white; border-radius: "
                       "8px; font-size: 10px; font-weight: 700; padding: 0 4px; }"));
    // Clicks on the badge fall through to the button beneath.
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->hide();
}

void NotificationBell::setCount(int count) {
    badge_->setVisible(count > 0);
    badge_->setText(badgeText(count));
    badge_->adjustSize();
    // At least as wide as high, so one digit sits in a circle.
    badge_->resize(std::max(16, badge_->width()), 16);
    // Uses the size hint, which is known before layout. With a hint of 40 and a badge of 16, x is
    // 22.
    badge_->move(button_->sizeHint().width() - badge_->width() - 2, 2);
}
