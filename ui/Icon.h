#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringView>

class QLabel;
class QWidget;

namespace ui {

// One glyph of the bundled Material Icons font; ui/IconCodepoints.h names them all (ui::icons::school).
struct Icon {
    char32_t codepoint = 0;
    QString text() const { return QString::fromUcs4(&codepoint, 1); }
    bool isNull() const { return codepoint == 0; }
    friend bool operator==(Icon, Icon) = default;
};

// The glyph the font calls name ("school", "upload_file"), for icons that data names; a null icon for a
// name the font does not have.
Icon iconNamed(QStringView name);

// The icon font at a pixel size; loads the bundled font on first use.
QFont iconFont(int pixelSize);

// A label showing the glyph in colour, sized to the glyph.
QLabel* iconLabel(Icon icon, int pixelSize, const QColor& color, QWidget* parent = nullptr);

// The glyph centred on a rounded square of background, tileSize wide (a circle when radius is half of it).
QLabel* iconTile(Icon icon, int glyphSize, int tileSize, const QColor& color, const QColor& background,
                 int radius, QWidget* parent = nullptr);

// The glyph drawn into a QIcon, for buttons and actions.
QIcon makeIcon(Icon icon, const QColor& color, int pixelSize = 20);

} // namespace ui
