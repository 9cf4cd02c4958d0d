/*
 * Draws a header with a title block and statistic tiles, arranged by the header's own width.
 * HeroLayout does the geometry: in the wide class the tiles flow beside or below the title, in the
 * narrower classes they form a grid of equal columns. HeroSummary owns the widgets and picks
 * fonts, margins and line limits per class on each resize. The two halves share widthClassFor, so
 * arrangement and styling switch at the same widths, and they rely on the title block being the
 * first layout item with the tiles after it.
 */
#include "shell/HeroSummary.h"

#include "shell/AccentBar.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int tileWidth = 140;
constexpr int tileGap = 12;
constexpr int blockGap = 20;

// Places the title block and the statistic tiles for the header's own width.
class HeroLayout : public QLayout {
public:
    explicit HeroLayout(QWidget* parent)
        : QLayout(parent) {}
    // QLayout leaves its items to the subclass to free. Deleting an item does not delete its
    // widget, which belongs to the parent widget.
    ~HeroLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null past the end, which is how Qt's own walks over a layout know where to
    // stop.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        // QList::takeAt needs a valid index, so the range is checked first; the null also ends the
        // destructor's loop.
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring runs the same code as placing, so the height promised for a width is the height
    // setGeometry later uses.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {900, heightForWidth(900)}; }
    // Only the width leaves room for content, 120 px; the height a given width really needs comes
    // from heightForWidth.
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        return {m.left() + m.right() + 120, m.top() + m.bottom()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    static int heightAt(QLayoutItem* item, int width) {
        return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    }

    // Works out the whole arrangement and returns its height with margins; items are moved only
    // when apply is true. The rect's height is not used to fit anything, so tiles can run past it
    // if the parent grants less than heightForWidth asked for.
    int arrange(const QRect& rect, bool apply) const {
        if (items_.isEmpty())
            return 0;
        // The header's own width decides; margins are part of it.
        const int outerWidth = rect.width();
        const QMargins m = contentsMargins();
        const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        // At least 1 px, so a header narrower than its margins does not give zero or negative
        // widths.
        const int inner = qMax(1, area.width());
        QLayoutItem* block = items_.first();
        const QList<QLayoutItem*> tiles = items_.mid(1);
        const auto widthClass = HeroSummary::widthClassFor(outerWidth);
        int y = area.y();

        if (widthClass == HeroSummary::WidthClass::wide) {
            // The title takes 58% of the outer width, at most 620 px and never more than the inner
            // width: a wide header of 1000 px with 28 px margins has 944 inside and a 580 px
            // title.
            const int blockWidth = qMin(inner, qMin(int(std::lround(0.58 * outerWidth)), 620));
            const int blockHeight = heightAt(block, blockWidth);
            if (apply)
                block->setGeometry(QRect(area.x(), y, blockWidth, blockHeight));
            if (tiles.isEmpty())
                return blockHeight + m.top() + m.bottom();
            // Each tile as wide as its value on one line, at least tileWidth; rows wrap within the header.
            QList<int> widths;
            for (QLayoutItem* tile : tiles)
                widths.append(qMin(inner, qMax(tileWidth, wantedWidth(tile))));
            const int groupWidth = widestRow(widths, inner);
            // Continuing with 944 px inside and a 580 px title, 344 px remain after the gap. Two
            // tiles of 140 need 292 and fit beside it; three need 444, so the whole group goes
            // below.
            const bool sideBySide = blockWidth + blockGap + groupWidth <= inner;
            // Beside the title the group is pushed against the right edge; below it starts at the
            // left.
            const int groupX = sideBySide ? area.x() + inner - groupWidth : area.x();
            const int groupY = sideBySide ? y : y + blockHeight + blockGap;
            // placeFlow gets the same inner width that widestRow measured with, so both break rows
            // at the same tiles. Keep their wrapping rules in step, or a row could be wider than
            // the space reserved for it.
            const int groupHeight = placeFlow(tiles, widths, groupX, groupY, inner, apply);
            const int used =
                sideBySide ? qMax(blockHeight, groupHeight) : blockHeight + blockGap + groupHeight;
            return used + m.top() + m.bottom();
        }

        const int blockHeight = heightAt(block, inner);
        if (apply)
            block->setGeometry(QRect(area.x(), y, inner, blockHeight));
        if (tiles.isEmpty())
            return blockHeight + m.top() + m.bottom();
        // Fewer columns than the width allows when a tile's one-line texts would be cut.
        int widest = 0;
        for (QLayoutItem* tile : tiles)
            widest = qMax(widest, oneLineWidth(tile));
        // Only the narrow and compact classes reach this point, so the count is 2 or 3; the 0
        // returned for wide would be a divisor of zero below.
        int columns = HeroSummary::columnsFor(outerWidth);
        const auto widthOfColumn = [inner](int count) {
            return double(inner - (count - 1) * tileGap) / count;
        };
        // At an inner width of 320, three columns are (320 - 24) / 3 = 98.67 px each; if a tile
        // needs 110, the count drops to two of 154. It stops at one column, where a longer text is
        // simply cut.
        while (columns > 1 && widthOfColumn(columns) < widest)
            --columns;
        const double columnWidth = widthOfColumn(columns);
        int rowsY = y + blockHeight + blockGap;
        int used = 0;
        for (int start = 0; start < tiles.size(); start += columns) {
            int rowHeight = 0;
            // A row is as tall as its tallest tile. Heights are measured at the truncated column
            // width, so rounding never makes a cell narrower than measured.
            for (int i = start; i < qMin<int>(start + columns, int(tiles.size())); ++i)
                rowHeight = qMax(rowHeight, heightAt(tiles[i], int(columnWidth)));
            for (int i = start; i < qMin<int>(start + columns, int(tiles.size())); ++i) {
                const int column = i - start;
                // Both edges are rounded from the exact position instead of adding rounded widths,
                // so errors do not build up: three 98.67 px columns span 0-99, 111-209 and
                // 221-320, ending exactly at the inner width.
                const int left = area.x() + int(std::lround(column * (columnWidth + tileGap)));
                const int right = area.x() + int(std::lround(column * (columnWidth + tileGap) + columnWidth));
                if (apply)
                    tiles[i]->setGeometry(QRect(left, rowsY + used, right - left, rowHeight));
            }
            used += rowHeight + tileGap;
        }
        // Takes off the gap added after the last row; tiles is not empty here, so there was at
        // least one.
        used -= tileGap;
        return blockHeight + blockGap + used + m.top() + m.bottom();
    }

    // The width that shows the tile's value whole on one line.
    static int wantedWidth(QLayoutItem* tile) {
        QWidget* frame = tile->widget();
        // The value label is found by the object name that addTile sets. A tile without one
        // answers 0 and falls back to tileWidth.
        const auto* value = frame ? frame->findChild<ui::ElidedLabel*>(QStringLiteral("heroValue")) : nullptr;
        return value ? value->sizeHint().width() + horizontalMargins(frame) : 0;
    }

    // The width that shows whole every text of the tile kept to one line (the value, and the label when
    // narrow).
    static int oneLineWidth(QLayoutItem* tile) {
        QWidget* frame = tile->widget();
        if (!frame)
            return 0;
        int widest = 0;
        // The labels count only while they are limited to one line, so applyClass influences the
        // number of columns through setMaxLines.
        for (const ui::ElidedLabel* text : frame->findChildren<ui::ElidedLabel*>())
            if (text->maxLines() == 1)
                widest = qMax(widest, text->sizeHint().width());
        return widest + horizontalMargins(frame);
    }

    // The frame's own border lies outside its layout's margins.
    static int horizontalMargins(QWidget* frame) {
        if (!frame->layout())
            return 0;
        const QMargins margins = frame->layout()->contentsMargins() + frame->contentsMargins();
        return margins.left() + margins.right();
    }

    // The widest row when tiles of these widths wrap within width.
    static int widestRow(const QList<int>& widths, int width) {
        int widest = 0;
        int row = 0;
        for (const int tile : widths) {
            // An empty row takes its tile whatever the width; otherwise the tile joins if it fits
            // with the gap, or starts a new row. With widths 140, 140, 140 and 300 px to fill, the
            // row grows to 292, then restarts at 140, and the widest is 292.
            row = row == 0 ? tile : row + tileGap + tile > width ? tile : row + tileGap + tile;
            widest = qMax(widest, row);
        }
        return widest;
    }

    // Tiles left to right from (x, y), wrapping within width; answers the height used.
    static int placeFlow(const QList<QLayoutItem*>& tiles, const QList<int>& widths, int x, int y, int width,
                         bool apply) {
        // Rows are collected as tile indices first, because the height of a row must be known
        // before its first tile can be placed.
        QList<QList<int>> rows{{}};
        int rowWidth = 0;
        for (int i = 0; i < tiles.size(); ++i) {
            const int needed = rows.last().isEmpty() ? widths[i] : rowWidth + tileGap + widths[i];
            // The check for an empty row keeps a tile that is too wide from leaving a blank row
            // before it.
            if (!rows.last().isEmpty() && needed > width) {
                rows.append(QList<int>());
                rowWidth = widths[i];
            } else {
                rowWidth = needed;
            }
            rows.last().append(i);
        }
        int used = 0;
        for (const QList<int>& row : rows) {
            int rowHeight = 0;
            for (const int i : row)
                rowHeight = qMax(rowHeight, heightAt(tiles[i], widths[i]));
            int left = x;
            for (const int i : row) {
                if (apply)
                    tiles[i]->setGeometry(QRect(left, y + used, widths[i], rowHeight));
                left += widths[i] + tileGap;
            }
            used += rowHeight + tileGap;
        }
        return used - tileGap;
    }

    QList<QLayoutItem*> items_;
};

const QColor lightText{0xF7, 0xF3, 0xEC};

} // namespace

// The tests run from narrowest to widest, so a width that passes both counts as narrow.
HeroSummary::WidthClass HeroSummary::widthClassFor(int width) {
    if (ui::isNarrowWidth(width))
        return WidthClass::narrow;
    if (ui::isCompactWidth(width))
        return WidthClass::compact;
    return WidthClass::wide;
}

// The most grid columns for a width; arrange may use fewer. 0 means the wide class, where tiles
// flow without a grid.
int HeroSummary::columnsFor(int width) {
    switch (widthClassFor(width)) {
    case WidthClass::narrow:
        return width >= 340 ? 3 : 2;
    case WidthClass::compact:
        return width >= 640 ? 3 : 2;
    case WidthClass::wide:
        break;
    }
    return 0;
}

HeroSummary::HeroSummary(const QString& title, const QString& subtitle, QList<SummaryStat> stats,
                         QWidget* parent)
    : ui::GradientFrame({QColor(0x0C, 0x4A, 0x4E), QColor(0x10, 0x5C, 0x5A), QColor(0x16, 0x30, 0x2B)},
                        parent) {
    setRadius(28);
    auto* layout = new HeroLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    setSizePolicy([] {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells parent layouts that the height depends on the width, so they ask for it again when
        // the header gets narrower and its tiles wrap.
        policy.setHeightForWidth(true);
        return policy;
    }());

    titleBlock_ = new QWidget(this);
    auto* column = new QVBoxLayout(titleBlock_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* pill = new QFrame(titleBlock_);
    pill->setObjectName(QStringLiteral("heroPill"));
    pill->setStyleSheet(QStringLiteral("#heroPill { background: rgba(255,255,255,0.14); border: 1px solid "
                                       "rgba(255,255,255,0.22); border-radius: 14px; }"));
    auto* pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(12, 5, 14, 5);
    pillRow->setSpacing(6);
    pillRow->addWidget(ui::iconLabel(ui::icons::auto_awesome, 14, ui::palette::softGold));
    pillRow->addWidget(ui::textLabel(QStringLiteral("Velmora"), ui::TextStyle::labelLarge, 700, lightText));
    column->addWidget(pill, 0, Qt::AlignLeft);

    accent_ = new AccentBar(56, 4, {ui::palette::gold, ui::palette::softGold}, titleBlock_);
    column->addWidget(accent_, 0, Qt::AlignLeft);

    title_ = ui::textLabel(title, ui::TextStyle::headlineMedium, 800, ui::palette::white);
    column->addWidget(title_);
    subtitle_ = ui::textLabel(subtitle, ui::TextStyle::bodyLarge, 400, ui::withOpacity(lightText, 0.86));
    column->addWidget(subtitle_);
    // Must be added before any tile: HeroLayout takes its first item as the title block.
    layout->addWidget(titleBlock_);

    setStats(stats);
    // An empty list makes setStats return before it styles anything, so a starting class is asked
    // for here too; resizeEvent then moves to the class of the real width.
    applyClass(WidthClass::wide);
}

// Existing tiles are reused and only the surplus or shortfall at the end is deleted or added.
// tiles_ and tileLabels_ are parallel lists and must change together, since the texts are written
// by index.
void HeroSummary::setStats(const QList<SummaryStat>& stats) {
    if (stats == stats_)
        return;
    stats_ = stats;
    while (tiles_.size() > stats.size()) {
        // Deleting the widget also removes its item from the layout, because QLayout drops the
        // item of a child that goes away.
        delete tiles_.takeLast();
        tileLabels_.removeLast();
    }
    while (tiles_.size() < stats.size())
        addTile();
    for (qsizetype i = 0; i < stats.size(); ++i) {
        tileLabels_[i].value->setText(stats[i].value);
        tileLabels_[i].label->setText(stats[i].label);
    }
    // New tiles take the fonts of the current class.
    classApplied_ = false;
    applyClass(class_);
}

void HeroSummary::addTile() {
    auto* tile = new QFrame(this);
    tile->setObjectName(QStringLiteral("heroTile"));
    tile->setStyleSheet(QStringLiteral("#heroTile { background: rgba(255,255,255,0.10); border: 1px solid "
                                       "rgba(255,255,255,0.18); border-radius: 18px; }"));
    auto* tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(12, 12, 12, 12);
    tileColumn->setSpacing(4);
    Tile labels;
    labels.value = new ui::ElidedLabel(QString(), 1, tile);
    // HeroLayout looks the label up by this name to size the tile; renaming it here alone would
    // leave wide tiles at their minimum width.
    labels.value->setObjectName(QStringLiteral("heroValue"));
    labels.label = new ui::ElidedLabel(QString(), 2, tile);
    labels.value->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    labels.label->setStyleSheet(QStringLiteral("color: rgba(247,243,236,0.80); background: transparent;"));
    tileColumn->addWidget(labels.value);
    tileColumn->addWidget(labels.label);
    layout()->addWidget(tile);
    tiles_.append(tile);
    tileLabels_.append(labels);
}

void HeroSummary::applyClass(WidthClass widthClass) {
    // Most resizes stay within one class and end here, which also stops the relayout requested
    // below from repeating the work.
    if (classApplied_ && widthClass == class_)
        return;
    class_ = widthClass;
    classApplied_ = true;
    const bool narrow = widthClass == WidthClass::narrow;
    const bool compact = widthClass != WidthClass::wide;
    accent_->setVisible(!narrow);
    const int margin = narrow ? 20 : compact ? 24 : 28;
    if (layout())
        layout()->setContentsMargins(margin, margin, margin, margin);
    const auto titleStyle = narrow    ? ui::TextStyle::titleLarge
                            : compact ? ui::TextStyle::headlineSmall
                                      : ui::TextStyle::headlineMedium;
    ui::styleLabel(title_, titleStyle, 800, ui::palette::white);
    for (const Tile& tile : tileLabels_) {
        QFont valueFont = tile.value->font();
        valueFont.setPixelSize(narrow ? 18 : compact ? 22 : 24);
        valueFont.setWeight(QFont::ExtraBold);
        tile.value->setFont(valueFont);
        QFont labelFont = tile.label->font();
        labelFont.setPixelSize(ui::pixelSize(ui::TextStyle::bodySmall));
        labelFont.setWeight(QFont::Medium);
        tile.label->setFont(labelFont);
        // One line in the narrow class also makes the layout count the label's full width when it
        // chooses columns.
        tile.label->setMaxLines(narrow ? 1 : 2);
    }
    if (layout())
        layout()->invalidate();
    updateGeometry();
}

void HeroSummary::resizeEvent(QResizeEvent* event) {
    // Uses the full outer width, as HeroLayout does, not the width inside the margins, which
    // itself changes with the class.
    applyClass(widthClassFor(event->size().width()));
    ui::GradientFrame::resizeEvent(event);
}
