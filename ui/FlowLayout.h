#pragma once

#include <QLayout>
#include <QList>

class QWidget;

namespace ui {

// A layout that places its items left to right and wraps them onto further rows, with a spacing between
// items and another between rows. An item is as wide as its size hint (or the fixed item width when one
// is set), never wider than the layout; its height follows heightForWidth where the item has one.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 12, int verticalSpacing = 12);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);
    int horizontalSpacing() const { return horizontal_; }
    int verticalSpacing() const { return vertical_; }
    // Gives every item this width (capped at the layout's width); 0 uses each item's size hint.
    void setItemWidth(int width);
    int itemWidth() const { return itemWidth_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    // Places the items in rect (when apply) and answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
    int itemWidth_ = 0;
    // The last height worked out, and the width it was for (-1: none since the layout changed).
    mutable int heightWidth_ = -1;
    mutable int height_ = 0;
};

// A widget whose flow layout, without margins and spacing apart both ways, holds the items (each of
// itemWidth when one is given); flowLayoutOf gives back its layout, to fill it later.
QWidget* flowOf(const QList<QWidget*>& items, int spacing, int itemWidth = 0);
FlowLayout* flowLayoutOf(QWidget* holder);

} // namespace ui
