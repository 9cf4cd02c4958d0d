/*
 * Places child widgets as equally wide tiles in rows without a QLayout, so it does itself what a
 * layout would: it reports a height for a width and sets the geometry of its tiles. Both public
 * constructors reduce their options to a column function, an optional ratio function and an
 * optional fixed height. Measuring and placing run through the same arrange function, so the
 * height reported to the surrounding layout matches the placed rows. Resizes, layout requests from
 * tiles and a new tile list each run it again.
 */
#include "shell/AdaptiveWrapGrid.h"

#include <QEvent>
#include <QResizeEvent>

#include <cmath>

AdaptiveWrapGrid::AdaptiveWrapGrid(QList<QWidget*> children, double minTileWidth,
                                   std::optional<double> tileHeight, double spacing, double runSpacing,
                                   QWidget* parent)
    : AdaptiveWrapGrid(
          std::move(children),
          [minTileWidth, spacing](double width) { return columnsFor(width, minTileWidth, spacing); }, {},
          tileHeight, minTileWidth, spacing, runSpacing, parent) {}

AdaptiveWrapGrid::AdaptiveWrapGrid(QList<QWidget*> children, ColumnRule rule, double spacing,
                                   double runSpacing, QWidget* parent)
    : AdaptiveWrapGrid(std::move(children), std::move(rule.columns), std::move(rule.aspect), std::nullopt, 0,
                       spacing, runSpacing, parent) {}

AdaptiveWrapGrid::AdaptiveWrapGrid(QList<QWidget*> children, std::function<int(double)> columns,
                                   std::function<double(int)> aspect, std::optional<double> tileHeight,
                                   double fallbackWidth, double spacing, double runSpacing, QWidget* parent)
    : QWidget(parent)
    , children_(std::move(children))
    , columns_(std::move(columns))
    , aspect_(std::move(aspect))
    , tileHeight_(tileHeight)
    , fallbackWidth_(fallbackWidth)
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
        // Needed for newly adopted tiles, since setParent hides a widget, and for tiles that an
        // earlier call left out.
        child->show();
    }
    collapseWhenEmpty();
    updateGeometry();
    // The grid's own size may stay the same, and then no resize event would place the new tiles.
    arrange(width(), true);
}

void AdaptiveWrapGrid::collapseWhenEmpty() {
    if (children_.isEmpty()) {
        // An empty box: no size, and hidden so a surrounding column gives it no spacing either.
        setFixedSize(0, 0);
        hide();
    } else if (maximumWidth() == 0) {
        // A maximum width of 0 marks a grid that was collapsed before; a grid hidden from outside
        // without being collapsed is not shown here.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        show();
    }
}

int AdaptiveWrapGrid::columnsFor(double width, double minTileWidth, double spacing) {
    // Written as negated comparisons so that NaN also gives one column.
    if (!(width > 0) || !(minTileWidth + spacing > 0))
        return 1;
    // For a width of 400, tiles of at least 180 and a spacing of 12 this is 412 / 192, so 2
    // columns; a width of 150 gives 0, which tileWidthFor and columnsAt treat as one column.
    return int(std::floor((width + spacing) / (minTileWidth + spacing)));
}

double AdaptiveWrapGrid::tileWidthFor(double width, double minTileWidth, double spacing) {
    const int columns = columnsFor(width, minTileWidth, spacing);
    return columns < 2 ? width : (width - (columns - 1) * spacing) / columns;
}

int AdaptiveWrapGrid::contentHeight(const QWidget* tile, int width) {
    const int wanted = tile->hasHeightForWidth() ? tile->heightForWidth(width) : -1;
    // The least height a layout would grant it: its own minimum when set, else its least size.
    const int least = tile->minimumHeight() > 0 ? tile->minimumHeight() : tile->minimumSizeHint().height();
    return qMax(wanted, least);
}

int AdaptiveWrapGrid::columnsAt(double width) const {
    // At least 1, because arrange advances by this number and would loop forever on 0.
    return qMax(1, columns_(width));
}

double AdaptiveWrapGrid::tileWidthAt(double width) const {
    const int columns = columnsAt(width);
    return columns < 2 ? width : (width - (columns - 1) * spacing_) / columns;
}

double AdaptiveWrapGrid::effectiveWidth(double width) const {
    if (std::isfinite(width) && width > 0 && width < QWIDGETSIZE_MAX)
        return width;
    const QWidget* top = window();
    // A grid that is itself the window takes the fallback: the minimum tile width, or 0 when it
    // was built with a column rule.
    return top && top != this ? top->width() : fallbackWidth_;
}

int AdaptiveWrapGrid::tileHeight(const QWidget* child, int width, int columns) const {
    if (tileHeight_)
        return qMax(int(std::lround(*tileHeight_)), contentHeight(child, width));
    // A tile 300 wide with a ratio of 1.5 gets a height of 200, or more if its content needs it.
    if (aspect_)
        return qMax(int(std::lround(width / aspect_(columns))), contentHeight(child, width));
    return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

int AdaptiveWrapGrid::arrange(double width, bool apply) const {
    if (children_.isEmpty())
        return 0;
    width = effectiveWidth(width);
    const int columns = columnsAt(width);
    const double tileWidth = tileWidthAt(width);
    double y = 0;
    int index = 0;
    while (index < children_.size()) {
        const int end = qMin<int>(index + columns, int(children_.size()));
        int rowHeight = 0;
        for (int i = index; i < end; ++i)
            rowHeight = qMax(rowHeight, tileHeight(children_[i], int(std::lround(tileWidth)), columns));
        for (int i = index; apply && i < end; ++i) {
            const double x = (i - index) * (tileWidth + spacing_);
            // Both edges are rounded from their exact positions, so rounding errors do not add up
            // along the row. Three columns in a width of 100 with a spacing of 10 are 26.67 wide
            // and land on 0 to 27, 37 to 63 and 73 to 100, ending exactly at the right edge.
            const int left = int(std::lround(x));
            const int right = int(std::lround(x + tileWidth));
            // Ratio and fixed-height tiles share their row's height; the others keep their own.
            const int height = aspect_ || tileHeight_
                                   ? rowHeight
                                   : tileHeight(children_[i], int(std::lround(tileWidth)), columns);
            children_[i]->setGeometry(left, int(std::lround(y)), right - left, height);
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
        // This makes the surrounding layout ask for the height again; arranging at once covers the
        // case where the grid's own size does not change.
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}
