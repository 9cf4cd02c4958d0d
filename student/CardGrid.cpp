#include "student/CardGrid.h"

#include <algorithm>

CardGrid::CardGrid(Rule rule, QWidget* parent)
    : QWidget(parent)
    , rule_(std::move(rule)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardGrid::addCard(QWidget* card) {
    card->setParent(this);
    cards_.append(card);
    place();
    card->show();
    updateGeometry();
}

void CardGrid::clear() {
    // Later: a card may hold the button whose click led here.
    for (QWidget* card : std::as_const(cards_)) {
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    updateGeometry();
}

namespace {

int cellWidth(int width, int columns) {
    return columns <= 1 ? width : std::max(0, (width - (columns - 1) * CardGrid::gap) / columns);
}

} // namespace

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
}

void CardGrid::place() {
    const Cells cells = rule_(width());
    const int columns = std::max(1, cells.columns);
    const int w = cellWidth(width(), columns);
    const int h = cells.height > 0 ? cells.height : w;
    for (int i = 0; i < cards_.size(); ++i)
        cards_[i]->setGeometry((i % columns) * (w + gap), (i / columns) * (h + gap), w, h);
}
