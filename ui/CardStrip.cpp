/*
 * Lays cards of one width and one height in a row that scrolls sideways. setCards does the sizing:
 * it replaces the cards, finds their common height and sizes the row, from which sizeHint then
 * takes the strip's height.
 */
#include "ui/CardStrip.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace ui {

CardStrip::CardStrip(int cardWidth, int spacing, QWidget* parent)
    : QScrollArea(parent)
    , cardWidth_(cardWidth)
    , spacing_(spacing) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing_);
    setWidget(row_);
}

void CardStrip::setCards(const QList<QWidget*>& cards) {
    // The strip owns its cards, so the new list must not contain one from the last call.
    qDeleteAll(cards_);
    cards_ = cards;
    for (QWidget* card : cards_) {
        card->setFixedWidth(cardWidth_);
        layout_->addWidget(card, 0, Qt::AlignTop);
    }
    // Worked out before the loop below, since setFixedHeight also sets the minimum height that
    // cardHeight looks at.
    const int height = cardHeight();
    for (QWidget* card : cards_)
        card->setFixedHeight(height);
    const int count = int(cards_.size());
    // The scroll area does not resize its widget here, so the row is sized by hand: three cards of
    // 300 with a spacing of 10 give 920.
    row_->resize(count * cardWidth_ + std::max(0, count - 1) * spacing_, height);
    updateGeometry();
}

int CardStrip::cardHeight() const {
    int height = 0;
    for (QWidget* card : cards_)
        height = std::max(
            {height, card->minimumHeight(),
             card->hasHeightForWidth() ? card->heightForWidth(cardWidth_) : card->sizeHint().height()});
    return height;
}

QSize CardStrip::sizeHint() const {
    // Room for the scroll bar whenever it may show, so that showing it does not change the height.
    const int bar = cards_.isEmpty() ? 0 : horizontalScrollBar()->sizeHint().height() + 4;
    return {cardWidth_, row_->height() + bar};
}

QSize CardStrip::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void CardStrip::wheelEvent(QWheelEvent* event) {
    // Sideways gestures scroll the strip; the ordinary wheel scrolls the page.
    if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    // An ignored event goes on to the parent, which is how the page gets to scroll.
    event->ignore();
}

} // namespace ui
