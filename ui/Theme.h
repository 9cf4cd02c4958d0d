#pragma once

#include "ui/Button.h"
#include "ui/Icon.h"

#include <QColor>
#include <QFrame>
#include <QLinearGradient>
#include <QList>
#include <QPixmap>

class QApplication;
class QLabel;
class QToolButton;

namespace ui {

// The application's colours.
namespace palette {
inline const QColor seed{0x0C, 0x4A, 0x4E};     // deep teal: accents, primary actions
inline const QColor ink{0x16, 0x30, 0x2B};      // headings, strong text, app bars, messages
inline const QColor mutedInk{0x55, 0x68, 0x62}; // secondary text
inline const QColor gold{0xB5, 0x87, 0x3A};     // accent bars
inline const QColor softGold{0xD7, 0xB9, 0x87}; // ornaments
inline const QColor cardBorder{0xE3, 0xD8, 0xC7};
inline const QColor pageBackground{0xF7, 0xF3, 0xEC}; // warm off-white
inline const QColor alert{0xFB, 0xE5, 0xDE};          // high priority, error, warning banners
inline const QColor caution{0xF7, 0xF1, 0xE4};        // notices, information banners
inline const QColor calm{0xEA, 0xF3, 0xF1};           // done, closed
inline const QColor featured{0xF6, 0xE9, 0xD5};
inline const QColor neutralCard{0xF8, 0xF6, 0xF1};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor danger{0xB3, 0x26, 0x1E}; // actions that delete, field errors
} // namespace palette

// Sets the palette, the style sheet and the application font; every window uses it.
void applyTheme(QApplication& app);

// The colour moved the given fraction (0..1) of the way towards white.
QColor mixWithWhite(const QColor& color, double fraction);
// The colour with an alpha of opacity (0..1).
QColor withOpacity(QColor color, double opacity);

// The type scale of the theme (pixel sizes of a Material 3 scale).
enum class TextStyle {
    displaySmall,   // 36
    headlineMedium, // 28
    headlineSmall,  // 24
    titleLarge,     // 22
    titleMedium,    // 16
    bodyLarge,      // 16
    bodyMedium,     // 14
    bodySmall,      // 12
    labelLarge,     // 14
    labelSmall,     // 11
};
int pixelSize(TextStyle style);

// A plain-text, word-wrapping label in a style; text from data is never read as rich text.
QLabel* textLabel(const QString& text, TextStyle style, int weight = 400, const QColor& color = palette::ink,
                  QWidget* parent = nullptr);
// Restyles an existing label.
void styleLabel(QLabel* label, TextStyle style, int weight = 400, const QColor& color = palette::ink);
// The font of a text style alone, for a label whose own style sheet gives its colours.
void setTextFont(QLabel* label, TextStyle style, int weight = 400);

// The icon size of buttons and the gap between a button's icon and its label.
inline constexpr int buttonIconSize = 18;
inline constexpr int iconGap = 8;

// Buttons of the theme: filled (seed colour, white text), outlined, and text buttons.
Button* filledButton(const QString& text, Icon icon = {}, QWidget* parent = nullptr);
Button* outlinedButton(const QString& text, Icon icon = {}, QWidget* parent = nullptr);
Button* textButton(const QString& text, Icon icon = {}, QWidget* parent = nullptr);
// A round, borderless button that shows only an icon; its tooltip is also its accessible name.
QToolButton* iconButton(Icon icon, const QString& tooltip, const QColor& color = palette::ink,
                        QWidget* parent = nullptr);

// Direction of a gradient across a rectangle.
enum class GradientDirection { diagonal, horizontal, vertical };
// Evenly spaced stops of the colours across the rectangle.
QLinearGradient linearGradient(const QRectF& rect, const QList<QColor>& colors,
                               GradientDirection direction = GradientDirection::diagonal);

// A frame that paints a rounded rectangle filled with a gradient (one colour paints a plain fill) and an
// optional border; put a layout in it like in any frame. The painted fill is kept until the frame's size
// or look changes: an antialiased gradient over a wide card takes milliseconds, a copy of it does not.
class GradientFrame : public QFrame {
public:
    explicit GradientFrame(QList<QColor> colors = {palette::white}, QWidget* parent = nullptr);
    void setColors(QList<QColor> colors);
    const QList<QColor>& colors() const { return colors_; }
    void setDirection(GradientDirection direction);
    void setRadius(double radius);
    void setBorder(const QColor& color, double width = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void repaintFill();

    QList<QColor> colors_;
    GradientDirection direction_ = GradientDirection::diagonal;
    double radius_ = 24;
    QColor border_;
    double borderWidth_ = 0;
    QPixmap fill_;
};

} // namespace ui
