/*
 * Lays cards out in equal cells and, when a binder is set, creates them as they come near the
 * visible part of the surrounding scroll area. A null entry in the card list is a cell whose card
 * is not built yet; it still counts for the grid's height, so the scroll range is right from the
 * start. Showing, moving, resizing and scrolling all lead to the same check, which builds the
 * missing cards near the view. Cards of removed cells wait hidden in a spare list and are handed
 * to the binder again before it has to make new ones.
 */
#include "student/CardGrid.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// Whole pixels only: 400 px in 3 columns gives (400 - 24) / 3 = 125, and the 1 px left over stays
// empty at the right. A width smaller than the gaps gives 0, not a negative size.
int cellWidth(int width, int columns) {
    return columns <= 1 ? width : std::max(0, (width - (columns - 1) * CardGrid::gap) / columns);
}

} // namespace

CardGrid::CardGrid(Rule rule, QWidget* parent)
    : QWidget(parent)
    , rule_(std::move(rule)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// setParent hides a widget, hence the explicit show once the card has its place.
void CardGrid::addCard(QWidget* card) {
    card->setParent(this);
    cards_.append(card);
    place();
    card->show();
    updateGeometry();
}

// Set it before the grid is shown: follow runs on a show event and does nothing without a binder.
void CardGrid::setBinder(Binder binder) {
    binder_ = std::move(binder);
}

// Going from 10 cells to 6 hides cards 6 to 9 and moves the built ones to the spares; growing
// again appends null cells. Only cells present both before and after are bound again here, because
// new ones are bound when they are built.
void CardGrid::setCellCount(int count, bool rebind) {
    const int before = int(cards_.size());
    for (int i = count; i < before; ++i)
        if (QWidget* card = cards_[i]) {
            card->hide();
            spare_.append(card);
        }
    cards_.resize(count);
    for (int i = 0; rebind && i < std::min(before, count); ++i)
        if (cards_[i])
            binder_(i, cards_[i]);
    if (count != before)
        updateGeometry();
    buildInView();
}

const QList<QWidget*>& CardGrid::cards() const {
    for (int i = 0; i < cards_.size(); ++i)
        if (!cards_[i])
            build(i);
    return cards_;
}

// A spare card still shows its former item, so the binder has to overwrite whatever differs.
void CardGrid::build(int index) const {
    // The longest hidden first: a window that shrank and grows again gets its cards back in order.
    QWidget* card = spare_.isEmpty() ? nullptr : spare_.takeFirst();
    card = binder_(index, card);
    // Made in place by the binder; taking a card in later polishes its whole tree again.
    if (card->parentWidget() != this)
        card->setParent(const_cast<CardGrid*>(this));
    const Cells cells = rule_(width());
    card->setGeometry(cellRect(index, cells, cellWidth(width(), std::max(1, cells.columns))));
    cards_[index] = card;
    card->show();
}

// With 3 columns, w 125 and height 80, index 4 is column 1 of row 1, at x 137 and y 92. At least
// one column is assumed, which also avoids dividing by zero.
QRect CardGrid::cellRect(int index, const Cells& cells, int w) const {
    const int columns = std::max(1, cells.columns);
    const int h = cells.height > 0 ? cells.height : w;
    return {(index % columns) * (w + gap), (index / columns) * (h + gap), w, h};
}

// Rounds the rows up: 7 cells in 3 columns are (7 + 2) / 3 = 3 rows, and at height 80 that makes 3
// * 80 + 2 * 12 = 264.
int CardGrid::heightForWidth(int width) const {
    if (cards_.isEmpty())
        return 0;
    const Cells cells = rule_(width);
    const int columns = std::max(1, cells.columns);
    const int height = cells.height > 0 ? cells.height : cellWidth(width, columns);
    const int rows = int((cards_.size() + columns - 1) / columns);
    return rows * height + (rows - 1) * gap;
}

QSize CardGrid::sizeHint() const {
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

QSize CardGrid::minimumSizeHint() const {
    return {0, 0};
}

void CardGrid::resizeEvent(QResizeEvent*) {
    place();
    buildInView();
}

void CardGrid::moveEvent(QMoveEvent*) {
    buildInView();
}

void CardGrid::showEvent(QShowEvent*) {
    follow();
    buildInView();
}

// A taller viewport uncovers more cells without resizing or moving the grid itself, so its own
// events would miss this.
bool CardGrid::eventFilter(QObject* watched, QEvent* event) {
    if (scroller_ && watched == scroller_->viewport() && event->type() == QEvent::Resize)
        buildInView();
    return QWidget::eventFilter(watched, event);
}

// Takes the nearest scroll area above the grid and keeps it. The search waits for a show because
// the grid may get its parents after construction.
void CardGrid::follow() {
    if (scroller_ || !binder_)
        return;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            scroller_ = area;
            area->viewport()->installEventFilter(this);
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &CardGrid::buildInView);
            return;
        }
}

void CardGrid::buildInView() {
    if (!binder_ || !isVisible() || !cards_.contains(nullptr))
        return;
    const Cells cells = rule_(width());
    const int w = cellWidth(width(), std::max(1, cells.columns));
    // Without a scrolling list around it every cell is in view; with one, the view and half a screen
    // below it, where scrolling down goes next.
    QRect near = rect();
    if (scroller_) {
        const QWidget* viewport = scroller_->viewport();
        // The viewport in the grid's own coordinates; mapFrom needs it to be an ancestor, which
        // the walk in follow ensures. A view 600 px high is extended by 300 px below.
        const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
        near = view.adjusted(0, 0, 0, view.height() / 2);
    }
    for (int i = 0; i < cards_.size(); ++i)
        if (!cards_[i] && cellRect(i, cells, w).intersects(near))
            build(i);
}

void CardGrid::place() {
    const Cells cells = rule_(width());
    const int w = cellWidth(width(), std::max(1, cells.columns));
    for (int i = 0; i < cards_.size(); ++i)
        if (cards_[i])
            cards_[i]->setGeometry(cellRect(i, cells, w));
}
