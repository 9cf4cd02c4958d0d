/*
 * Turns glyphs of the icon font into labels, tiles and QIcons by drawing them as text. Each of
 * them takes its font from iconFont, which relies on iconFamily to load the font file once. The
 * labels get their colours from a style sheet, while makeIcon paints into a pixmap.
 */
#include "Icon.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace ui {

namespace {

const QString& iconFamily() {
    // Runs once, on the first call, which must come after the application object exists. When the
    // font file can't be loaded the list is empty, and the family name is used instead, which
    // finds the font only if the system has it.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

// The glyph centred in a square; the caller gives its one style sheet (each sheet set costs a polish).
QLabel* glyphLabel(Icon icon, int glyphSize, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(iconFont(glyphSize));
    label->setText(icon.text());
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(size, size);
    return label;
}

} // namespace

QFont iconFont(int pixelSize) {
    QFont font(iconFamily());
    font.setPixelSize(pixelSize);
    // A glyph missing from this font must not be taken from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QLabel* iconLabel(Icon icon, int pixelSize, const QColor& color, QWidget* parent) {
    QLabel* label = glyphLabel(icon, pixelSize, pixelSize, parent);
    // HexArgb keeps the colour's alpha, which the plain name would drop.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel* iconTile(Icon icon, int glyphSize, int tileSize, const QColor& color, const QColor& background,
                 int radius, QWidget* parent) {
    QLabel* tile = glyphLabel(icon, glyphSize, tileSize, parent);
    tile->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                            .arg(color.name(QColor::HexArgb), background.name(QColor::HexArgb))
                            .arg(radius));
    return tile;
}

QIcon makeIcon(Icon icon, const QColor& color, int pixelSize) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // At a ratio of 2, an icon of 20 gets 40 by 40 device pixels, while the painter still works in
    // 0 to 20.
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, icon.text());
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace ui
