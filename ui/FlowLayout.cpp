/*
 * Sets items out in rows that wrap, using one routine, arrange, both to measure and to place.
 * heightForWidth runs it as a measurement and keeps the answer for one width; setGeometry runs it
 * again to move the items. The setters, addItem and takeAt all go through invalidate, which drops
 * the kept height, so a new property that affects placement must do the same. The layout owns its
 * items until takeAt hands them out.
 */
#include "ui/FlowLayout.h"

#include <QWidget>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , horizontal_(horizontalSpacing)
    , vertical_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt answers null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing) {
    horizontal_ = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing) {
    vertical_ = spacing;
    invalidate();
}

void FlowLayout::setItemWidth(int width) {
    itemWidth_ = qMax(0, width);
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    // A layout pass asks for the same width many times, each asking every item again.
    if (width != heightWidth_) {
        heightWidth_ = width;
        height_ = arrange(QRect(0, 0, width, 0), false);
    }
    return height_;
}

void FlowLayout::invalidate() {
    heightWidth_ = -1;
    QLayout::invalidate();
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize least = item->minimumSize();
        // arrange gives an item the fixed width even below its own minimum, so a minimum of 200
        // counts as 150 when the item width is 150. The widest single item sets the result, since
        // each can have a row to itself.
        if (itemWidth_ > 0)
            least.setWidth(qMin(least.width(), itemWidth_));
        size = size.expandedTo(least);
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All items on one row.
    int width = 0;
    int shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // The gap goes before each shown item but the first: three items of 100 with a spacing of
        // 12 make 324.
        width += (itemWidth_ > 0 ? itemWidth_ : item->sizeHint().width()) + (shown ? horizontal_ : 0);
        ++shown;
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Keeps item widths positive when the margins use up the whole width.
    const int available = qMax(1, area.width());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool any = false;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        int width = itemWidth_ > 0 ? itemWidth_ : item->sizeHint().width();
        width = qMin(width, available);
        const int height =
            item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        // The first item of a row never wraps, and the gap after the last one doesn't count. With
        // 300 available, items of 100 and a spacing of 12 start at 0 and 112; the third would end
        // at 324, so it wraps. With 212 available, two fit exactly.
        if (x > area.x() && x + width > area.x() + available) {
            x = area.x();
            y += rowHeight + vertical_;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(x, y, width, height));
        x += width + horizontal_;
        rowHeight = qMax(rowHeight, height);
        any = true;
    }
    // y already includes the top margin. Two rows of 40 with a spacing of 12 and no margins give
    // 92.
    return any ? y + rowHeight - rect.y() + m.bottom() : m.top() + m.bottom();
}

QWidget* flowOf(const QList<QWidget*>& items, int spacing, int itemWidth) {
    auto* holder = new QWidget;
    auto* flow = new FlowLayout(holder, spacing, spacing);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setItemWidth(itemWidth);
    for (QWidget* item : items)
        flow->addWidget(item);
    return holder;
}

FlowLayout* flowLayoutOf(QWidget* holder) {
    // The cast is unchecked: holder's layout must be a FlowLayout, as it is for a widget made by
    // flowOf.
    return static_cast<FlowLayout*>(holder->layout());
}

} // namespace ui
