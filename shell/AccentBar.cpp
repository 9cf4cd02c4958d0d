/*
 * Draws a pill-shaped gradient bar whose height is fixed at construction; the width is fixed as
 * well or, when it is 0 or less, left to the layout.
 */
#include "shell/AccentBar.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

AccentBar::AccentBar(int width, int height, QList<QColor> colors, QWidget* parent)
    : QWidget(parent)
    , width_(width)
    , height_(height)
    , colors_(colors.isEmpty() ? QList<QColor>{ui::palette::gold, ui::palette::seed} : std::move(colors)) {
    setFixedHeight(height_);
    if (width_ > 0)
        setFixedWidth(width_);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AccentBar::sizeHint() const {
    // 40 is only the preferred width of a stretching bar, which the Expanding policy lets the
    // layout exceed.
    return {width_ > 0 ? width_ : 40, height_};
}

void AccentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::linearGradient(rect(), colors_, ui::GradientDirection::horizontal));
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
