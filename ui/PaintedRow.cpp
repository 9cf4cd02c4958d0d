/*
 * Measures and paints the parts of list rows straight onto a QPainter, with no widgets behind
 * them. Each function works in the coordinates it is given and keeps nothing between calls. Button
 * width and button drawing rest on the same margins, icon size and font, so a change to one must
 * be made in the other. Drawing a button paints its frame first and the icon and label over it.
 */
#include "ui/PaintedRow.h"

#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace ui {

int flowPieces(const QList<QSize>& sizes, QPoint origin, int width, int spacing, QList<QRect>& placed) {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (const QSize& size : sizes) {
        // A piece at the start of a line never wraps, so one wider than the line adds no empty
        // line. With width 100 and spacing 8, pieces 60x20 and 50x30 land at (0,0) and (0,28), as
        // 68 + 50 passes 100; the height is 28 + 30 = 58.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        // Appends without clearing, so rectangles already in the list stay ahead of these.
        placed.append(QRect(origin + QPoint(x, y), QSize(std::min(size.width(), width), size.height())));
        x += size.width() + spacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return sizes.isEmpty() ? 0 : y + lineHeight;
}

void drawCard(QPainter* painter, const QRect& card, const QColor& fill) {
    QPainterPath outline;
    // The half-pixel inset centres the one-pixel border on pixel centres, inside the card's
    // rectangle.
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
    const QColor& tint = look == ButtonLook::destructiveText ? palette::danger : palette::seed;
    if (look == ButtonLook::filled)
        painter->setBrush(hovered ? palette::seed.lighter(125) : palette::seed);
    else
        painter->setBrush(hovered ? withOpacity(tint, 0.08) : QColor(Qt::transparent));
    painter->drawRoundedRect(box, radius, radius);
    if (ring) {
        painter->setPen(QPen(palette::seed, 2));
        painter->setBrush(Qt::NoBrush);
        // The ring reaches 2.5 pixels beyond rect (1.5 to its centre line, 1 for half its pen), so
        // callers need that room within their clip.
        painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    painter->restore();
}

namespace {

// The button margins either side of the content.
constexpr int buttonLeading = 14;
constexpr int buttonTrailing = 18;

QFont buttonFont() {
    return styledFont(TextStyle::labelLarge, QFont::DemiBold);
}

} // namespace

int paintedButtonWidth(const QString& label, const Icon& icon) {
    return buttonLeading + (icon.isNull() ? 0 : buttonIconSize + iconGap) + textAdvance(buttonFont(), label) +
           buttonTrailing;
}

void drawButton(QPainter* painter, const QRect& rect, const QString& label, const Icon& icon, ButtonLook look,
                bool hovered, bool ring) {
    drawButtonFrame(painter, rect, look, hovered, ring);
    int x = rect.left() + buttonLeading;
    painter->setPen(look == ButtonLook::filled            ? palette::white
                    : look == ButtonLook::destructiveText ? palette::danger
                                                          : palette::seed);
    if (!icon.isNull()) {
        painter->setFont(iconFont(buttonIconSize));
        painter->drawText(QRect(x, rect.top(), buttonIconSize, rect.height()), Qt::AlignCenter, icon.text());
        x += buttonIconSize + iconGap;
    }
    painter->setFont(buttonFont());
    // The trailing margin is not held back: at the measured width the label has 17 pixels to
    // spare, and it is elided only once that is used up.
    const QRect text(x, rect.top(), rect.right() - x, rect.height());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
}

} // namespace ui
