#pragma once

#include "ui/Icon.h"
#include "ui/RecentMeasures.h"

#include <QPushButton>

class QTimer;

namespace ui {

// The buttons of the theme: filled (seed colour, white label), outlined, and text buttons. The style
// sheet paints the background; the button draws its content itself: the icon at the theme's size and in
// the label's colour (also when disabled), the theme's gap from the label, and a label that wraps onto
// further lines when the button is squeezed narrower than its text.
class Button : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { filled, outlined, text };

    explicit Button(const QString& text, Variant variant, Icon icon = {}, QWidget* parent = nullptr);

    Variant variant() const { return variant_; }
    Icon glyph() const { return glyph_; }
    void setGlyph(Icon icon);
    // The icon after the label instead of before it.
    void setTrailingGlyph(bool trailing);
    bool trailingGlyph() const { return trailing_; }
    // A small turning progress ring in the icon's place, while the button's operation runs.
    void setSpinning(bool spinning);
    bool isSpinning() const { return spinning_; }
    // In the theme's red, for an action that deletes: a red background when filled, else a red label.
    void setDestructive(bool destructive);
    bool isDestructive() const { return destructive_; }

    // Where the icon and the label sit inside the button's current rectangle.
    struct Content {
        QRect icon;
        QRect label;
    };
    Content content() const;
    // The colour of the label and the icon in the button's current state.
    QColor contentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Enter presses a focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The size of a button whose content (icon, gap, label) takes contentSize.
    QSize sizeForContent(QSize contentSize) const;
    // The width that padding and border add to the content.
    int chromeWidth() const;
    // The label's rectangle when it may use width pixels.
    QRect labelBounds(int width) const;
    int glyphSpace() const;
    // An icon or the progress ring takes the icon's place.
    bool showsGlyph() const;
    Content contentIn(const QRect& contents) const;

    Variant variant_;
    Icon glyph_;
    bool trailing_ = false;
    bool spinning_ = false;
    bool destructive_ = false;
    int spinAngle_ = 0;
    QTimer* spinTimer_ = nullptr;
    struct LabelKey {
        QString text;
        QFont font;
        int width = 0;
        bool operator==(const LabelKey&) const = default;
    };
    mutable RecentMeasures<LabelKey, QRect> labelBounds_;
};

} // namespace ui
