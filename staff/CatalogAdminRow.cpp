/*
 * Puts an entry's texts and its action pieces in one box layout and turns that layout between
 * horizontal and vertical as the row's width changes. The constructor starts side by side,
 * matching the initial true of beside_, and arrange() acts when the width calls for the other
 * form.
 */
#include "staff/CatalogAdminRow.h"

#include "ui/Responsive.h"

#include <QBoxLayout>

namespace {
constexpr int gap = 12;
}

CatalogAdminRow::CatalogAdminRow(QWidget* texts, const QList<QWidget*>& pieces, int leastTextWidth,
                                 QWidget* parent)
    : QWidget(parent)
    , leastTextWidth_(leastTextWidth) {
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(gap);
    layout_->addWidget(texts, 1, Qt::AlignVCenter);
    pieces_ = new QWidget(this);
    auto* row = new QHBoxLayout(pieces_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (QWidget* piece : pieces) {
        piece->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(piece, 0, Qt::AlignVCenter);
    }
    pieces_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout_->addWidget(pieces_, 0, Qt::AlignTop | Qt::AlignRight);
    ui::followOwnWidth(this, [this](int width) { arrange(width); });
}

void CatalogAdminRow::arrange(int width) {
    // With pieces 100 px wide and leastTextWidth_ at 200, the row needs 100 + 12 + 200 = 312 px;
    // at 311 the pieces go underneath.
    const bool beside = width - pieces_->sizeHint().width() - gap >= leastTextWidth_;
    if (beside == beside_)
        return;
    beside_ = beside;
    layout_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setAlignment(pieces_, beside ? Qt::AlignTop | Qt::AlignRight : Qt::AlignLeft);
}
