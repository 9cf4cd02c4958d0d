/*
 * Paints a checkable button by hand in a fixed 68-pixel height, reading the checked and focus
 * states at each repaint. Clicking, toggling and the Space key come from QAbstractButton.
 */
#include "shell/NavigationTab.h"

#include "ui/Theme.h"

#include <QKeyEvent>
#include <QPainter>

NavigationTab::NavigationTab(const QString& label, ui::Icon icon, QWidget* parent)
    : QAbstractButton(parent)
    , icon_(icon) {
    setText(label);
    setCheckable(true);
    // Checking one tab does not uncheck its siblings; whoever owns the row must keep the selection
    // single.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NavigationTab::sizeHint() const {
    // Text plus 8 pixels a side, but at least 64: a 30-pixel label gives 64, a 70-pixel one 86.
    return {std::max(64, fontMetrics().horizontalAdvance(text()) + 16), 68};
}

QSize NavigationTab::minimumSizeHint() const {
    // Narrower than the hint, so a crowded row can shrink the tab and paintEvent() elides the
    // label.
    return {48, 68};
}

void NavigationTab::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void NavigationTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    const QColor ink = on ? ui::palette::seed : ui::palette::mutedInk;
    // Centred across the tab: at width 100 it spans 20 to 80. The icon is centred in it even when
    // the pill is not drawn.
    const QRectF pill(width() / 2.0 - 30, 8, 60, 30);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(ui::palette::seed, 0.13));
        painter.drawRoundedRect(pill, 15, 15);
    }
    if (hasFocus()) {
        painter.setPen(QPen(ui::palette::seed, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 12, 12);
    }
    painter.setPen(ink);
    painter.setFont(ui::iconFont(22));
    painter.drawText(pill, Qt::AlignCenter, icon_.text());
    QFont font = this->font();
    font.setPixelSize(ui::pixelSize(ui::TextStyle::bodySmall));
    font.setWeight(on ? QFont::Bold : QFont::Medium);
    painter.setFont(font);
    const QRect label(2, 42, width() - 4, 20);
    painter.drawText(label, Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, label.width()));
}
