#pragma once

#include "ui/FittedListView.h"
#include "ui/PaintedRow.h"
#include "ui/RowListModel.h"

#include <QColor>
#include <QPainter>
#include <QStringList>

namespace ui {

// The delegate of a fitted list whose rows (of a RowListModel<Row>) are cards: a card is laid out into a
// Layout (its height, the spacing under the card included, and where its parts lie) once per width and
// texts, and painted on a rounded card of its fill. A subclass says what a layout is worked out from,
// works it out and paints the parts.
template <typename Row, typename Layout> class CardDelegate : public FittedRowDelegate {
public:
    CardDelegate(const FittedListView* view, int cardSpacing, const QColor& fill)
        : FittedRowDelegate(view)
        , cardSpacing_(cardSpacing)
        , fill_(fill) {}

    // Where a card's parts lie at the item width, relative to the row's top left corner; the reference
    // holds until the next card is laid out.
    const Layout& layout(const Row& row) const {
        return layouts_.of(itemWidth(), layoutTexts(row), [&] { return layOut(row, itemWidth()); });
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return {itemWidth(), layout(RowListModel<Row>::rowAt(index)).height};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Row& row = RowListModel<Row>::rowAt(index);
        const Layout& parts = layout(row);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(option.rect.topLeft());
        drawCard(painter, QRect(0, 0, option.rect.width(), parts.height - cardSpacing_), fill_);
        paintParts(painter, row, parts, index.row());
        painter->restore();
    }

protected:
    // What a card's layout is worked out from besides the width.
    virtual QStringList layoutTexts(const Row& row) const = 0;
    virtual Layout layOut(const Row& row, int width) const = 0;
    // Paints the card's parts, the painter at the row's top left corner.
    virtual void paintParts(QPainter* painter, const Row& row, const Layout& parts, int index) const = 0;

private:
    int cardSpacing_;
    QColor fill_;
    LayoutMemory<Layout> layouts_;
};

} // namespace ui
