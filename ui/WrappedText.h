#pragma once

#include "ui/Theme.h"

#include <QFont>
#include <QString>

class QPainter;
class QRect;
class QTextLayout;

// Plain text painted by list delegates: laid out line by line, never read as markup, wrapped between
// words and inside a word longer than the line, its line breaks kept.
namespace ui {

// The application font in a style of the type scale, at a weight.
QFont styledFont(TextStyle style, int weight = QFont::Normal);
// Lays the layout's text out at a width; answers the height of its lines.
int layOutWrapped(QTextLayout& layout, int width);
// The height of the text wrapped at a width.
int wrappedTextHeight(const QString& text, const QFont& font, int width);
// Paints the text wrapped at the rectangle's width from its top left corner.
void drawWrappedText(QPainter* painter, const QString& text, const QFont& font, const QColor& color,
                     const QRect& rect);
// The width of the text on one line, rounded up with a pixel to spare: a text laid out at exactly its
// advance may otherwise break its last word onto a line of its own.
int textAdvance(const QFont& font, const QString& text);

} // namespace ui
