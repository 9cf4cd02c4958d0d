#pragma once

#include "shell/SummaryStat.h"
#include "ui/Theme.h"

#include <QList>

class QLabel;
namespace ui {
class ElidedLabel;
}

// A page header in light text on a deep-teal gradient: a "Velmora" pill, the title, the subtitle and
// one tile per statistic. It lays itself out for the width it is given (not the window's): wide from
// 760 px, compact below, narrow below 520. Wide, each tile is at least 140 px and as wide as its value on
// one line, wrapping onto further rows; a value that still does not fit is cut and shows whole in its
// tooltip.
class HeroSummary : public ui::GradientFrame {
    Q_OBJECT
public:
    enum class WidthClass { wide, compact, narrow };

    HeroSummary(const QString& title, const QString& subtitle, QList<SummaryStat> stats,
                QWidget* parent = nullptr);

    static WidthClass widthClassFor(int width);
    // Statistic columns in the compact layouts (0 when wide: tiles keep their own width and wrap).
    static int columnsFor(int width);

    // Shows these statistics, changing the tiles in place; nothing happens when they are the ones shown.
    void setStats(const QList<SummaryStat>& stats);

    WidthClass widthClass() const { return class_; }
    QWidget* titleBlock() const { return titleBlock_; }
    QWidget* accentBar() const { return accent_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // The statistic tiles, in list order.
    const QList<QWidget*>& tiles() const { return tiles_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Tile {
        ui::ElidedLabel* value = nullptr;
        ui::ElidedLabel* label = nullptr;
    };
    void applyClass(WidthClass widthClass);
    void addTile();

    WidthClass class_ = WidthClass::wide;
    bool classApplied_ = false;
    QWidget* titleBlock_ = nullptr;
    QWidget* accent_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QList<QWidget*> tiles_;
    QList<Tile> tileLabels_;
    QList<SummaryStat> stats_;
};
