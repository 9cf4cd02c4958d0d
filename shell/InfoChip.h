#pragma once

#include "ui/Icon.h"
#include "ui/Theme.h"

#include <QColor>

#include <QFrame>

class QPainter;
namespace ui {
class ElidedLabel;
}

// A fully rounded pill with an icon (none for a null icon) and, 8 px away, a label; as wide as its
// content, the label wraps when the chip is squeezed. Pale teal unless given another tone.
class InfoChip : public QFrame {
    Q_OBJECT
public:
    // The space between the pill's edge and its content, and the label's look.
    static constexpr int leftPadding = 12;
    static constexpr int topPadding = 6;
    static constexpr int rightPadding = 14;
    static constexpr int bottomPadding = 6;
    static constexpr ui::TextStyle labelStyle = ui::TextStyle::labelLarge;
    static constexpr int labelWeight = 600;

    InfoChip(ui::Icon icon, const QString& label, QWidget* parent = nullptr);
    // The pill of a chip filling box, on the tone: what a chip draws under its content, also for lists
    // that paint chips themselves.
    static void paintPill(QPainter& painter, const QRectF& box, const QColor& tone);
    ui::ElidedLabel* label() const { return label_; }
    void setTone(const QColor& tone);
    QColor tone() const { return tone_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ElidedLabel* label_ = nullptr;
    QColor tone_;
};
