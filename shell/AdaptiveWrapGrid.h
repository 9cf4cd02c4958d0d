#pragma once

#include <QList>
#include <QWidget>

#include <optional>

// Lays its children out as equal tiles: columns = floor((W + spacing) / (minimum tile width + spacing))
// for the width W it is given; one full-width column below two. With no children it takes no space.
class AdaptiveWrapGrid : public QWidget {
    Q_OBJECT
public:
    AdaptiveWrapGrid(QList<QWidget*> children, double minTileWidth,
                     std::optional<double> tileHeight = std::nullopt, double spacing = 12,
                     double runSpacing = 12, QWidget* parent = nullptr);

    static int columnsFor(double width, double minTileWidth, double spacing);
    static double tileWidthFor(double width, double minTileWidth, double spacing);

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
    // An empty grid takes no space.
    void collapseWhenEmpty();
    // The width to lay out for: the given width, or the window's when that is unbounded.
    double effectiveWidth(double width) const;
    int arrange(double width, bool apply) const;

    QList<QWidget*> children_;
    double minTileWidth_;
    std::optional<double> tileHeight_;
    double spacing_;
    double runSpacing_;
};
