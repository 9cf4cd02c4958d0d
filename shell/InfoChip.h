#pragma once

#include "ui/Icon.h"
#include "ui/Theme.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QRect>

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
    static constexpr int iconSize = 16;
    static constexpr int iconGap = 8;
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

// InfoChips side by side, wrapping onto new rows 8 px apart as a flow of chips does, each label
// wrapping when its chip is wider than the row: the same look painted by one widget, for cards that
// repeat the same chips and would otherwise make three widgets a chip.
class InfoChipRow : public QWidget {
    Q_OBJECT
public:
    struct Chip {
        ui::Icon icon;
        QString label;
    };
    static constexpr int gap = 8;

    explicit InfoChipRow(QList<Chip> chips, QWidget* parent = nullptr);
    const QList<Chip>& chips() const { return chips_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placed {
        QRect pill;
        QRect glyph;
        QRect label;
    };
    // Where each chip's parts lie at a width, and the height they take; remembered for the last width.
    const QList<Placed>& placedAt(int width) const;

    QList<Chip> chips_;
    QFont font_;
    // Each label's width and height on one line.
    QList<int> advances_;
    QList<int> oneLineHeights_;
    mutable int placedWidth_ = -1;
    mutable int placedHeight_ = 0;
    mutable QList<Placed> placed_;
};
