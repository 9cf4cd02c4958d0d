/*
 * Measures and paints wrapped plain text through one shared layout routine, so a height measured
 * beforehand matches the painted lines when text, font and width agree. Both paths turn newlines
 * into line separators first, and each call builds its own layout, keeping nothing between calls.
 */
#include "ui/WrappedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// A layout reads a line break as a line separator.
QString lines(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

} // namespace

QFont styledFont(TextStyle style, int weight) {
    QFont font;
    font.setPixelSize(pixelSize(style));
    font.setWeight(QFont::Weight(weight));
    return font;
}

int layOutWrapped(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A zero or negative width is laid out as 1 pixel.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // Rounds up so a fractional height still fits: 33.2 gives 34.
    return int(std::ceil(height));
}

int wrappedTextHeight(const QString& text, const QFont& font, int width) {
    QTextLayout layout(lines(text), font);
    return layOutWrapped(layout, width);
}

void drawWrappedText(QPainter* painter, const QString& text, const QFont& font, const QColor& color,
                     const QRect& rect) {
    QTextLayout layout(lines(text), font);
    // Drawing needs the lines created here; the rectangle's height neither limits nor clips them.
    layOutWrapped(layout, rect.width());
    painter->setPen(color);
    layout.draw(painter, rect.topLeft());
}

int textAdvance(const QFont& font, const QString& text) {
    // An advance of 41.3 gives 43.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

} // namespace ui
