#include "shell/AdaptiveWrapGrid.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

AdaptiveWrapGrid::AdaptiveWrapGrid(QList<QWidget*> children, double minTileWidth,
                                   std::optional<double> tileHeight, double spacing, double runSpacing,
                                   QWidget* parent)
    : QWidget(parent)
    , children_(std::move(children))
    , minTileWidth_(minTileWidth)
    , tileHeight_(tileHeight)
    , spacing_(spacing)
    , runSpacing_(runSpacing) {
    for (QWidget* child : children_)
        child->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    collapseWhenEmpty();
}

void AdaptiveWrapGrid::setTiles(QList<QWidget*> tiles) {
    if (tiles == children_)
        return;
    for (QWidget* old : children_)
        if (!tiles.contains(old))
            old->hide();
    children_ = std::move(tiles);
    for (QWidget* child : children_) {
        if (child->parentWidget() != this)
            child->setParent(this);
        child->show();
    }
    collapseWhenEmpty();
    updateGeometry();
    arrange(width(), true);
}

void AdaptiveWrapGrid::collapseWhenEmpty() {
    if (children_.isEmpty()) {
        // An empty box: no size, and hidden so a surrounding column gives it no spacing either.
        setFixedSize(0, 0);
        hide();
    } else if (maximumWidth() == 0) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        show();
    }
}

int AdaptiveWrapGrid::columnsFor(double width, double minTileWidth, double spacing) {
    if (!(width > 0) || !(minTileWidth + spacing > 0))
        return 1;
    return int(std::floor((width + spacing) / (minTileWidth + spacing)));
}

double AdaptiveWrapGrid::tileWidthFor(double width, double minTileWidth, double spacing) {
    const int columns = columnsFor(width, minTileWidth, spacing);
    return columns < 2 ? width : (width - (columns - 1) * spacing) / columns;
}

double AdaptiveWrapGrid::effectiveWidth(double width) const {
    if (std::isfinite(width) && width > 0 && width < QWIDGETSIZE_MAX)
        return width;
    const QWidget* top = window();
    return top && top != this ? top->width() : minTileWidth_;
}

int AdaptiveWrapGrid::arrange(double width, bool apply) const {
    if (children_.isEmpty())
        return 0;
    width = effectiveWidth(width);
    const int columns = qMax(1, columnsFor(width, minTileWidth_, spacing_));
    const double tileWidth = tileWidthFor(width, minTileWidth_, spacing_);
    double y = 0;
    int index = 0;
    while (index < children_.size()) {
        const int end = qMin<int>(index + columns, int(children_.size()));
        const int left0 = 0;
        int rowHeight = 0;
        QList<int> heights;
        for (int i = index; i < end; ++i) {
            QWidget* child = children_[i];
            const int w = int(std::lround(tileWidth));
            const int h = tileHeight_                  ? int(std::lround(*tileHeight_))
                          : child->hasHeightForWidth() ? child->heightForWidth(w)
                                                       : child->sizeHint().height();
            heights.append(h);
            rowHeight = qMax(rowHeight, h);
        }
        for (int i = index; i < end; ++i) {
            const double x = left0 + (i - index) * (tileWidth + spacing_);
            const int left = int(std::lround(x));
            const int right = int(std::lround(x + tileWidth));
            if (apply)
                children_[i]->setGeometry(left, int(std::lround(y)), right - left, heights[i - index]);
        }
        y += rowHeight;
        index = end;
        if (index < children_.size())
            y += runSpacing_;
    }
    return int(std::ceil(y));
}

int AdaptiveWrapGrid::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize AdaptiveWrapGrid::sizeHint() const {
    if (children_.isEmpty())
        return {0, 0};
    const int width = int(effectiveWidth(0));
    return {width, heightForWidth(width)};
}

QSize AdaptiveWrapGrid::minimumSizeHint() const {
    if (children_.isEmpty())
        return {0, 0};
    return {0, 0};
}

void AdaptiveWrapGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
}

bool AdaptiveWrapGrid::event(QEvent* event) {
    // A tile that changes its size asks for a new arrangement.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}
