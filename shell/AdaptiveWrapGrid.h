#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// Lays its children out as equal tiles in rows, left to right, for the width W it is given. By default
// columns = floor((W + spacing) / (minimum tile width + spacing)), one full-width column below two. A
// column rule instead names the columns for W and gives the tiles a width : height ratio for that number
// of columns. Tiles are (W - (columns - 1) x spacing) / columns wide; a row is as high as its tallest
// tile, and a tile whose content needs more height than its ratio or its fixed height grows rather than
// cut it (its row grows with it). With no children it takes no space.
class AdaptiveWrapGrid : public QWidget {
    Q_OBJECT
public:
    struct ColumnRule {
        std::function<int(double width)> columns;
        std::function<double(int columns)> aspect;
    };

    AdaptiveWrapGrid(QList<QWidget*> children, double minTileWidth,
                     std::optional<double> tileHeight = std::nullopt, double spacing = 12,
                     double runSpacing = 12, QWidget* parent = nullptr);
    AdaptiveWrapGrid(QList<QWidget*> children, ColumnRule rule, double spacing = 12, double runSpacing = 12,
                     QWidget* parent = nullptr);

    static int columnsFor(double width, double minTileWidth, double spacing);
    static double tileWidthFor(double width, double minTileWidth, double spacing);
    // What a tile's content needs at a width: its height for that width, never below its least size.
    static int contentHeight(const QWidget* tile, int width);

    // The columns and the tile width of this grid at a width.
    int columnsAt(double width) const;
    double tileWidthAt(double width) const;

    const QList<QWidget*>& tiles() const { return children_; }
    // Lays out these tiles instead, in this order, without rebuilding the ones it keeps: new tiles are
    // adopted and shown, tiles left out are hidden and stay children of the grid (their owner deletes
    // them when they are no longer wanted).
    void setTiles(QList<QWidget*> tiles);

    bool hasHeightForWidth() const override { return !children_.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    AdaptiveWrapGrid(QList<QWidget*> children, std::function<int(double)> columns,
                     std::function<double(int)> aspect, std::optional<double> tileHeight,
                     double fallbackWidth, double spacing, double runSpacing, QWidget* parent);
    // An empty grid takes no space.
    void collapseWhenEmpty();
    // The width to lay out for: the given width, or the window's when that is unbounded.
    double effectiveWidth(double width) const;
    int tileHeight(const QWidget* child, int width, int columns) const;
    int arrange(double width, bool apply) const;

    QList<QWidget*> children_;
    std::function<int(double)> columns_;
    std::function<double(int)> aspect_;
    std::optional<double> tileHeight_;
    double fallbackWidth_;
    double spacing_;
    double runSpacing_;
};
