#include "ui/PaintedRow.h"

#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {

int flowPieces(const QList<QSize>& sizes, QPoint origin, int width, int spacing, QList<QRect>& placed) {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const QSize& size : sizes) {
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        placed.append(QRect(origin + QPoint(x, y), QSize(std::min(size.width(), width), size.height())));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return sizes.isEmpty() ? 0 : y + lineHeight;
}

void drawCard(QPainter* painter, const QRect& card, const QColor& fill) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->fillPath(outline, fill);
    painter->strokePath(outline, QPen(palette::cardBorder, 1));
}

void drawButtonFrame(QPainter* painter, const QRect& rect, ButtonLook look, bool hovered, bool ring,
                     qreal radius) {
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius < 0)
        radius = box.height() / 2;
    painter->save();
    painter->setPen(look == ButtonLook::outlined ? QPen(palette::cardBorder, 1) : QPen(Qt::NoPen));
    if (look == ButtonLook::filled)
        painter->setBrush(hovered ? palette::seed.lighter(125) : palette::seed);
    else
        painter->setBrush(hovered ? withOpacity(palette::seed, 0.08) : QColor(Qt::transparent));
    painter->drawRoundedRect(box, radius, radius);
    if (ring) {
        painter->setPen(QPen(palette::seed, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    painter->restore();
}

} // namespace ui
