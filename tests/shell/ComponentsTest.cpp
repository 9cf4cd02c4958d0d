/*
 * Exercises the shell's widgets by building them, laying them out at chosen widths and reading
 * back geometry, texts and fonts. Most tests go through showAt, which sizes a widget to the height
 * it asks for and pumps the event loop, because child geometry is only meaningful once pending
 * layout work has run. Header and grid tests compare that geometry with column arithmetic, one
 * test compares two renderings pixel by pixel, and the last group runs inside a window fixture
 * with the URL opener replaced. Pixel checks lean on QRect::right() and bottom() naming the last
 * pixel inside, hence the many +1 and -1 terms.
 */
#include "ScopedTheme.h"
#include "WindowFixture.h"

#include "shell/ActionItem.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/ListingTile.h"
#include "shell/MetricCard.h"
#include "shell/SectionCard.h"
#include "shell/UnavailableActionButton.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Services.h"

#include <QHelpEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Pumps the event loop a fixed number of times, since handling one layout request can post another
// to the parent or the children. It does not wait for time to pass, so a running animation or
// timer may still be unfinished afterwards.
void settleEvents() {
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// A header shown on its own at a width, at the height it asks for there.
void showAt(QWidget& widget, int width) {
    // This first height is computed before the widget has been shown, when styles and fonts may
    // not have been applied yet, so it is only a starting guess.
    widget.resize(width, widget.heightForWidth(width));
    widget.show();
    settleEvents();
    // Asks for the height again now that showing and the first layout passes are done. Without
    // this second round, checks that the content ends within the widget could run against an
    // outdated height.
    widget.resize(width, widget.heightForWidth(width));
    settleEvents();
}

// Each entry is the label first and the value second. The tiles list them the other way round,
// which matters when reading the expected texts further down.
const QList<SummaryStat> threeStats{{QStringLiteral("Published"), QStringLiteral("4")},
                                    {QStringLiteral("Review"), QStringLiteral("Staff")},
                                    {QStringLiteral("Consent"), QStringLiteral("Required")}};

// A box with a fixed preferred size, for grids.
class Box : public QWidget {
public:
    // Sets only the preferred size. A test that wants a height the grid may not go below calls
    // setMinimumHeight on the box, so preferred and required heights can be varied separately.
    explicit Box(QSize size = QSize(100, 50))
        : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

} // namespace

// Checks the class limits and the column counts as two separate rules. The count does not simply
// rise with the width: 519 is narrow with three columns, while 520 is compact and drops to two
// until there is room for three again, which the cases see at 640 but not at 600.
TEST(HeroSummary, ItsOwnWidthDecidesTheClassAndTheStatisticColumns) {
    struct Case {
        int width;
        HeroSummary::WidthClass widthClass;
        int columns;
    };
    // The pairs 519 and 520, and 330 and 340, sit on both sides of a change. 759 is the widest
    // compact case; the wide class has its own tests because its tiles are not equal columns.
    const QList<Case> cases{
        {500, HeroSummary::WidthClass::narrow, 3},  {340, HeroSummary::WidthClass::narrow, 3},
        {330, HeroSummary::WidthClass::narrow, 2},  {519, HeroSummary::WidthClass::narrow, 3},
        {520, HeroSummary::WidthClass::compact, 2}, {700, HeroSummary::WidthClass::compact, 3},
        {640, HeroSummary::WidthClass::compact, 3}, {600, HeroSummary::WidthClass::compact, 2},
        {759, HeroSummary::WidthClass::compact, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Short values, so that no tile needs a wider column than the width allows.
        HeroSummary hero(QStringLiteral("Real student outcomes"), QStringLiteral("Subtitle"),
                         {{QStringLiteral("Published"), QStringLiteral("4")},
                          {QStringLiteral("Review"), QStringLiteral("Staff")},
                          {QStringLiteral("Consent"), QStringLiteral("Yes")}});
        // A new header is built for each case, so no case depends on the layout left behind by the
        // one before.
        showAt(hero, c.width);
        EXPECT_EQ(hero.widthClass(), c.widthClass);
        EXPECT_EQ(HeroSummary::columnsFor(c.width), c.columns);
        const QList<QWidget*>& tiles = hero.tiles();
        ASSERT_EQ(tiles.size(), 3);
        // The title block takes the whole inner width; tiles share it in equal columns 12 px apart.
        const QRect inner = hero.titleBlock()->geometry();
        // The gaps are taken off before dividing. With an inner width of 324 and three columns,
        // two gaps cost 24 and each tile gets 300 / 3 = 100. Integer division drops a remainder,
        // so the checks below allow one pixel.
        const int expectedWidth = (inner.width() - (c.columns - 1) * 12) / c.columns;
        // Distinct y positions stand for rows, so the size of the set is the number of rows the
        // tiles occupy.
        QSet<int> rows;
        for (QWidget* tile : tiles) {
            EXPECT_NEAR(tile->width(), expectedWidth, 1);
            EXPECT_GT(tile->y(), inner.bottom());
            rows.insert(tile->y());
        }
        EXPECT_EQ(tiles[0]->x(), inner.x());
        // The tile at index columns - 1 closes the first row, so it has to reach the title block's
        // right edge, whether or not another row follows.
        EXPECT_NEAR(tiles[c.columns - 1]->geometry().right(), inner.right(), 1);
        // Three tiles fill one row of three, or a row of two with the third tile beneath.
        EXPECT_EQ(rows.size(), c.columns == 3 ? 1 : 2);
        // isVisibleTo asks whether the bar would show when the header does, so the answer comes
        // from the header's own hiding and not from the state of the window.
        EXPECT_EQ(hero.accentBar()->isVisibleTo(&hero), c.widthClass != HeroSummary::WidthClass::narrow);
        EXPECT_LE(tiles.last()->geometry().bottom(), hero.height());
    }
}

// The width alone would allow three columns at 340, as the columnsFor case above shows. Here the
// texts are too long for that, so the laid out tiles must use fewer columns than the width rule
// gives.
TEST(HeroSummary, CompactTilesTakeFewerColumnsRatherThanCutTheirTexts) {
    // Headers of the explore page and of a student profile: one word per value, too long for a third of a
    // phone's header.
    const QList<QList<SummaryStat>> statSets{
        {{QStringLiteral("Universities"), QStringLiteral("5")},
         {QStringLiteral("Selected"), QStringLiteral("2")},
         {QStringLiteral("Stage"), QStringLiteral("Discovery")}},
        {{QStringLiteral("Completion"), QStringLiteral("100%")},
         {QStringLiteral("Stage"), QStringLiteral("Pre-departure")},
         {QStringLiteral("Counselor"), QStringLiteral("Unassigned")}},
    };
    for (const QList<SummaryStat>& stats : statSets) {
        // One header is kept for all the widths of a set, so each step also tests laying the same
        // tiles out again after a resize.
        HeroSummary hero(QStringLiteral("Plan your UK study journey"), QStringLiteral("Subtitle"), stats);
        for (const int width : {340, 348, 519, 640}) {
            SCOPED_TRACE(width);
            showAt(hero, width);
            QSet<int> rows;
            for (QWidget* tile : hero.tiles()) {
                rows.insert(tile->y());
                // Covers values and captions alike, as both are elided labels inside the tile.
                for (const ui::ElidedLabel* text : tile->findChildren<ui::ElidedLabel*>())
                    EXPECT_FALSE(text->isElided()) << text->text().toStdString();
                EXPECT_LE(tile->geometry().right(), hero.width());
            }
            // Only 340 and 348 fall under this limit. At 519 and 640 the number of rows is left
            // open, and just the uncut texts and the bounds are checked.
            if (width < 400) {
                EXPECT_GE(rows.size(), 2) << "three columns would cut a value";
            }
            EXPECT_LE(hero.tiles().last()->geometry().bottom(), hero.height());
        }
    }
}

// Follows one header through a change of texts, a cut from three statistics to one, and growth
// back to three, to show that setStats can both reuse and add tiles.
TEST(HeroSummary, NewStatisticsChangeTheTilesInPlace) {
    HeroSummary hero(QStringLiteral("Title"), QStringLiteral("Subtitle"), threeStats);
    showAt(hero, 390);
    // Copies the list of pointers, so the comparison after setStats is by identity: rebuilt tiles
    // with equal texts would fail it.
    const QList<QWidget*> before = hero.tiles();
    // Reads the tiles afresh at each call, because setStats may have changed the list. Within a
    // tile the value comes before the label.
    const auto shown = [&] {
        QStringList texts;
        for (QWidget* tile : hero.tiles())
            for (const ui::ElidedLabel* text : tile->findChildren<ui::ElidedLabel*>())
                texts.append(text->text());
        return texts;
    };
    hero.setStats({{QStringLiteral("Published"), QStringLiteral("5")},
                   {QStringLiteral("Review"), QStringLiteral("Staff")},
                   {QStringLiteral("Consent"), QStringLiteral("Required")}});
    EXPECT_EQ(hero.tiles(), before) << "the same tiles, new texts";
    EXPECT_EQ(shown(), (QStringList{"5", "Published", "Staff", "Review", "Required", "Consent"}));

    // Going down to one statistic must leave no text of the two dropped ones in the tiles that the
    // header reports.
    hero.setStats({{QStringLiteral("Only"), QStringLiteral("1")}});
    EXPECT_EQ(shown(), (QStringList{"1", "Only"}));
    hero.setStats(threeStats);
    ASSERT_EQ(hero.tiles().size(), 3);
    // The last tile was added after the header had settled into its class, while the first was
    // there all along. Equal font sizes show that the class styling also reaches tiles created
    // later.
    EXPECT_EQ(
        hero.tiles().last()->findChild<ui::ElidedLabel*>(QStringLiteral("heroValue"))->font().pixelSize(),
        hero.tiles().first()->findChild<ui::ElidedLabel*>(QStringLiteral("heroValue"))->font().pixelSize())
        << "an added tile takes the current class's fonts";
    // Runs the layout pass that the added tiles need before their geometry is read. The test does
    // not resize the header again; it holds three statistics as it did when showAt measured it.
    QApplication::processEvents();
    EXPECT_LE(hero.tiles().last()->geometry().bottom(), hero.height());
}

// Takes one header through 1200, 800, 500 and 900, so the class has to change in both directions
// on resize, not only when the header is first laid out.
TEST(HeroSummary, WideHeaderSpreadsTitleAndTilesAndReclassesOnResize) {
    HeroSummary hero(QStringLiteral("Plan your UK study journey"), QStringLiteral("Subtitle"), threeStats);
    showAt(hero, 1200);
    EXPECT_EQ(hero.widthClass(), HeroSummary::WidthClass::wide);
    EXPECT_EQ(hero.titleBlock()->width(), 620); // min(0.58 x 1200, 620)
    EXPECT_EQ(hero.tiles()[0]->width(), 140) << "a short value keeps the least width";
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(hero.tiles()[i]->width(), 140);
        EXPECT_EQ(hero.tiles()[i]->y(), hero.titleBlock()->y()) << "side by side with the title";
    }
    // right() is the last pixel inside the first tile, so the extra 1 turns the difference into
    // the true gap. A tile at x = 100 that is 140 wide has right() = 239, and a 12 px gap puts the
    // next one at 252.
    EXPECT_EQ(hero.tiles()[1]->x() - hero.tiles()[0]->geometry().right() - 1, 12);
    // The tiles end at the row's right end.
    EXPECT_EQ(hero.tiles()[2]->geometry().right(),
              hero.width() - 1 - hero.layout()->contentsMargins().right());

    showAt(hero, 800);
    EXPECT_EQ(hero.titleBlock()->width(), 464); // 0.58 x 800
    // At 800 the title keeps its 464 px and the tiles move below it. The tile width in this layout
    // is not checked here.
    EXPECT_GT(hero.tiles()[0]->y(), hero.titleBlock()->geometry().bottom()) << "no room beside the title";

    showAt(hero, 500);
    EXPECT_EQ(hero.widthClass(), HeroSummary::WidthClass::narrow);
    // In the narrow class the header's first elided label is held to a single line.
    EXPECT_EQ(hero.findChildren<ui::ElidedLabel*>().first()->maxLines(), 1);
    // Coming back up from narrow must restore the wide class, so nothing of the narrow state may
    // stick.
    showAt(hero, 900);
    EXPECT_EQ(hero.widthClass(), HeroSummary::WidthClass::wide);
}

// Wide, a tile grows to show its value whole on one line and the tiles wrap within the header; a value
// wider than the header stays cut and shows whole in its tooltip.
TEST(HeroSummary, WideTilesGrowToTheirValueAndWrapWithinTheHeader) {
    // A single unbroken word, chosen longer than a tile can grow to at either tested width, so it
    // is the one value expected to be cut.
    const QString unfitting = QStringLiteral(
        "admissions-and-student-support-desk-for-every-intake@velmora-international-consultancy.example");
    HeroSummary hero(QStringLiteral("Privacy Policy"), QStringLiteral("Subtitle"),
                     {{QStringLiteral("Last updated"), QStringLiteral("29 Mar 2026")},
                      {QStringLiteral("Scope"), QStringLiteral("UK-first")},
                      {QStringLiteral("Contact"), QStringLiteral("hello@velmora.example")},
                      {QStringLiteral("Consent"), QStringLiteral("Required")},
                      {QStringLiteral("Desk"), unfitting}});
    for (const int width : {1200, 800}) {
        SCOPED_TRACE(width);
        showAt(hero, width);
        const QMargins margins = hero.layout()->contentsMargins();
        // This is the first pixel past the content area. A tile may therefore end at innerRight -
        // 1 at the latest.
        const int innerRight = hero.width() - margins.right();
        QSet<int> rows;
        for (QWidget* tile : hero.tiles()) {
            auto* value = tile->findChild<ui::ElidedLabel*>(QStringLiteral("heroValue"));
            ASSERT_NE(value, nullptr);
            EXPECT_GE(tile->width(), 140);
            EXPECT_LE(tile->geometry().right(), innerRight - 1) << value->text().toStdString();
            EXPECT_GE(tile->x(), margins.left());
            // Checks both directions at once: the long value must be cut, and each of the others
            // must be whole.
            EXPECT_EQ(value->isElided(), value->text() == unfitting) << value->text().toStdString();
            rows.insert(tile->y());
        }
        // At least one wrap is required without fixing the exact number of rows, which depends on
        // how wide the font renders the texts.
        EXPECT_GE(rows.size(), 2) << "the long value fills a row of its own";
        EXPECT_LE(hero.tiles().last()->geometry().bottom(), hero.height() - margins.bottom());
        auto* cut = hero.tiles().last()->findChild<ui::ElidedLabel*>(QStringLiteral("heroValue"));
        // Sends the tooltip event straight to the label, so the test needs no hovering pointer and
        // no tooltip delay. The event carries the same point twice, in the label's coordinates and
        // in global ones.
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), cut->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(cut, &tip);
        EXPECT_TRUE(QToolTip::text().contains(unfitting)) << QToolTip::text().toStdString();
    }
}

// With an empty list the header must not leave blank tiles behind. The pill's text is not among
// the constructor's arguments, so the header supplies it itself.
TEST(HeroSummary, WithoutStatisticsShowsPillTitleAndSubtitleOnly) {
    HeroSummary hero(QStringLiteral("Legal"), QStringLiteral("Read the terms"), {});
    showAt(hero, 500);
    EXPECT_TRUE(hero.tiles().isEmpty());
    QStringList shown;
    // Labels in the icon font are skipped because their text is a glyph code and not readable
    // words. Hidden labels are skipped too, so the comparison covers just what a user would read.
    for (QLabel* label : hero.findChildren<QLabel*>())
        if (label->isVisibleTo(&hero) && label->font().family() != ui::iconFont(14).family())
            shown.append(label->text());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Velmora"), QStringLiteral("Legal"),
                                  QStringLiteral("Read the terms")}));
    EXPECT_LE(hero.subtitleLabel()->geometry().bottom(), hero.height());
}

// Two tiles at the minimum need 2 x 280 + 12 = 572, so 560 falls back to one column and 572 just
// fits two. At 900 three columns share 900 - 24 = 876, which makes 292 each.
TEST(AdaptiveWrapGrid, ColumnsAndTileWidthFollowTheAvailableWidth) {
    struct Case {
        const char* name;
        int width;
        int columns;
        int tileWidth;
    };
    // Minimum width 280, spacing 12.
    const QList<Case> cases{
        {"three columns", 900, 3, 292},
        {"one column below two", 560, 1, 560},
        {"exactly two", 572, 2, 280},
        {"narrower than the minimum", 200, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The static functions are checked first on their own, and then a real grid is held to the
        // same numbers.
        EXPECT_EQ(AdaptiveWrapGrid::columnsFor(c.width, 280, 12), c.columns);
        EXPECT_DOUBLE_EQ(AdaptiveWrapGrid::tileWidthFor(c.width, 280, 12), c.tileWidth);

        QList<QWidget*> boxes;
        for (int i = 0; i < 4; ++i)
            boxes.append(new Box);
        AdaptiveWrapGrid grid(boxes, 280, 90.0, 12, 16);
        showAt(grid, c.width);
        // Below the minimum width the column count is 0, yet the grid still places one tile per
        // row. Raising it to 1 matches that and keeps the divisions below from dividing by zero.
        const int perRow = qMax(1, c.columns);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(boxes[i]->width(), c.tileWidth, 1) << i;
            EXPECT_EQ(boxes[i]->height(), 90);
            // Integer division gives the row and the remainder gives the column. With three per
            // row, box 3 lands in row 1, column 0, at y = 106.
            EXPECT_EQ(boxes[i]->y(), (i / perRow) * (90 + 16)) << i;
            EXPECT_NEAR(boxes[i]->x(), (i % perRow) * (c.tileWidth + 12), 1) << i;
        }
        // Rounds up so that a partly filled row counts. Four boxes at three per row give (4 + 2) /
        // 3 = 2 rows, and a height of 2 x 90 + 16 = 196 with no gap after the last row.
        const int rows = (4 + perRow - 1) / perRow;
        EXPECT_EQ(grid.heightForWidth(c.width), rows * 90 + (rows - 1) * 16);
    }
}

// The given height of 90 acts as a floor for a row, not as a limit. The tall box raises the whole
// first row to 150, while the second row is measured on its own.
TEST(AdaptiveWrapGrid, AFixedHeightGrowsWithItsRowForContentThatNeedsMore) {
    auto* low = new Box;
    auto* tall = new Box;
    tall->setMinimumHeight(150);
    auto* next = new Box;
    AdaptiveWrapGrid grid({low, tall, next}, 280, 90.0, 12, 10);
    showAt(grid, 600); // two columns of 294
    EXPECT_EQ(low->height(), 150) << "the row shares the grown height";
    EXPECT_EQ(tall->height(), 150);
    EXPECT_EQ(next->geometry(), QRect(0, 160, 294, 90)) << "the next row keeps the fixed height";
    // 150 + 10 + 90: the height reported for a width must count the grown row, or a parent would
    // give the grid too little room.
    EXPECT_EQ(grid.heightForWidth(600), 250);
}

// With no height given, a row's tallest tile decides only where the next row starts: 70 + 10 = 80.
// The low tile is not stretched to match, unlike in the fixed height case above.
TEST(AdaptiveWrapGrid, TilesWithoutAHeightKeepTheirOwnAndRowsTakeTheTallest) {
    auto* low = new Box(QSize(100, 40));
    auto* tall = new Box(QSize(100, 70));
    auto* next = new Box(QSize(100, 30));
    AdaptiveWrapGrid grid({low, tall, next}, 280, std::nullopt, 12, 10);
    showAt(grid, 600); // two columns of 294
    EXPECT_EQ(low->height(), 40);
    EXPECT_EQ(tall->height(), 70);
    EXPECT_EQ(next->y(), 80);
    EXPECT_EQ(grid.heightForWidth(600), 110);
}

// Here functions supply the column count and the width to height ratio, in place of a minimum tile
// width and a height. The ratio is looked up by column count, so it changes together with the
// columns.
TEST(AdaptiveWrapGrid, AColumnRuleSetsTheColumnsAndARatioThatContentMayExceed) {
    // Two columns from 400 on (ratio 2), else one (ratio 4).
    const AdaptiveWrapGrid::ColumnRule rule{[](double width) { return width >= 400 ? 2 : 1; },
                                            [](int columns) { return columns == 2 ? 2.0 : 4.0; }};
    auto* low = new Box;
    auto* tall = new Box;
    tall->setMinimumHeight(150);
    auto* third = new Box;
    AdaptiveWrapGrid grid({low, tall, third}, rule, 12, 10);
    showAt(grid, 412); // two columns of 200: the ratio gives 100, the tall tile needs 150
    // The exact rectangles below hold for this width only, so the test stops here if the window
    // was not given the size it asked for.
    ASSERT_EQ(grid.width(), 412);
    EXPECT_EQ(grid.columnsAt(412), 2);
    EXPECT_EQ(low->geometry(), QRect(0, 0, 200, 150)) << "ratio tiles share their row's height";
    EXPECT_EQ(tall->geometry(), QRect(212, 0, 200, 150));
    EXPECT_EQ(third->geometry(), QRect(0, 160, 200, 100));
    EXPECT_EQ(grid.heightForWidth(412), 260);
    EXPECT_EQ(grid.columnsAt(399), 1);
    // The height is asked for a width the grid does not have at that moment. One column at ratio 4
    // gives 399 / 4 = 99.75, expected as 100, and the tall tile keeps its 150.
    EXPECT_EQ(grid.heightForWidth(400 - 1), 100 + 10 + 150 + 10 + 100);
}

// A box layout puts its spacing around a visible widget even when that widget has no height. The
// empty grid must therefore hide itself: left visible, it would make the column 20 + 16 + 0 + 16 +
// 20 = 72 high instead of 56.
TEST(AdaptiveWrapGrid, WithoutChildrenTakesNoSpace) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* above = new Box(QSize(100, 20));
    auto* grid = new AdaptiveWrapGrid({}, 280, 90.0, 12, 12);
    auto* below = new Box(QSize(100, 20));
    layout->addWidget(above);
    layout->addWidget(grid);
    layout->addWidget(below);
    column.resize(400, 200);
    column.show();
    settleEvents();
    EXPECT_EQ(grid->sizeHint(), QSize(0, 0));
    EXPECT_EQ(grid->heightForWidth(400), 0);
    EXPECT_FALSE(grid->isVisibleTo(&column));
    EXPECT_EQ(layout->sizeHint().height(), 20 + 16 + 20) << "no gap for the empty grid either";
}

// A scroll area that does not resize its widget sets no width for it, so the grid has to find one
// for its size hint. It takes the 900 px of the window, which gives three columns of 292.
TEST(AdaptiveWrapGrid, InAHorizontallyUnboundedParentUsesTheWindowWidth) {
    QWidget window;
    window.resize(900, 600);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(false);
    area->setGeometry(0, 0, 900, 600);
    QList<QWidget*> boxes{new Box, new Box, new Box};
    auto* grid = new AdaptiveWrapGrid(boxes, 280, 90.0, 12, 12);
    area->setWidget(grid);
    window.show();
    settleEvents();
    EXPECT_EQ(grid->sizeHint().width(), 900);
    // The area does not stretch its widget, so the grid is brought to its size hint explicitly
    // before the box positions are read.
    grid->adjustSize();
    settleEvents();
    EXPECT_EQ(boxes[0]->width(), 292);
    // The third box still being at the top shows that all three share the first row.
    EXPECT_EQ(boxes[2]->y(), 0);
}

// Compares a card without a trailing widget to one with a chip. The title's width is the card's
// inner width in the first, and in the second it ends 12 px before the chip, which sits against
// the right margin.
TEST(SectionCard, TitleTakesTheWholeRowWithoutATrailingView) {
    SectionCard plain(QStringLiteral("Coming soon"), new QLabel(QStringLiteral("child")));
    auto* chip = new InfoChip(ui::icons::info, QStringLiteral("3 chosen"));
    SectionCard trailing(QStringLiteral("Selected courses"), new QLabel(QStringLiteral("child")), chip);
    showAt(plain, 600);
    showAt(trailing, 600);
    const QMargins margins = plain.layout()->contentsMargins();
    EXPECT_EQ(plain.titleLabel()->width(), 600 - margins.left() - margins.right());
    EXPECT_EQ(trailing.titleLabel()->geometry().right() + 1 + 12, chip->x())
        << "12 px between title and trailing";
    EXPECT_EQ(chip->geometry().right(), 600 - margins.right() - 1);
    EXPECT_EQ(chip->y(), trailing.titleLabel()->y()) << "aligned to the top";
    EXPECT_GT(plain.child()->y(), plain.titleLabel()->geometry().bottom());
}

// Both components carry the gap to the next item in their own bottom margin, so a column that
// stacks them with extra spacing would show both gaps added together.
TEST(SpacedComponents, LeaveTheirSpaceBeneath) {
    ActionItem action(QStringLiteral("MFA enforcement is active"), QStringLiteral("Detail"),
                      QColor(0xFB, 0xE5, 0xDE));
    DetailBullet bullet(QStringLiteral("Current entry requirements."));
    EXPECT_EQ(action.layout()->contentsMargins().bottom(), 12);
    EXPECT_EQ(bullet.layout()->contentsMargins().bottom(), 10);
    showAt(action, 400);
    // Measures the same gap on screen, from the last pixel row of the box that holds the detail
    // label down to the end of the item.
    EXPECT_EQ(action.height() - action.detailLabel()->parentWidget()->geometry().bottom() - 1, 12);
}

TEST(InfoChip, IsAsWideAsItsContentAndWrapsWhenSqueezed) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chip = new InfoChip(ui::icons::verified_user, QStringLiteral("Secure sign-in"));
    layout->addWidget(chip);
    // The stretch takes up the spare width of the row, which lets the chip stay at its preferred
    // width inside 600 px.
    layout->addStretch(1);
    showAt(row, 600);
    EXPECT_EQ(chip->width(), chip->sizeHint().width());
    EXPECT_LT(chip->width(), 300);
    EXPECT_EQ(chip->label()->linesForWidth(chip->label()->width()).size(), 1);
    // Only asks for heights and does not resize the chip: at 70 px the label needs more lines than
    // at its preferred width, so the answer must be larger.
    EXPECT_GT(chip->heightForWidth(70), chip->heightForWidth(chip->sizeHint().width()))
        << "wraps when squeezed";
}

// The painted row against the widgets it stands in for, at widths where the chips share a row, wrap
// onto a second and third, and where a label wraps inside its chip.
TEST(InfoChipRow, LooksLikeAFlowOfInfoChipsAtEveryWidth) {
    ScopedTheme theme;
    const QList<InfoChipRow::Chip> chips{{ui::icons::home_work, QStringLiteral("Accommodation support")},
                                         {ui::icons::work, QStringLiteral("Part-time jobs")},
                                         {ui::icons::verified_user, QStringLiteral("Visa guidance")}};
    for (const int width : {520, 360, 200, 120}) {
        SCOPED_TRACE(width);
        QWidget flowed;
        // Both hosts get the same plain white background, so antialiased edges blend against the
        // same colour in the two images.
        flowed.setAttribute(Qt::WA_StyledBackground);
        flowed.setStyleSheet(QStringLiteral("background: white;"));
        auto* flow = new ui::FlowLayout(&flowed, InfoChipRow::gap, InfoChipRow::gap);
        flow->setContentsMargins(0, 0, 0, 0);
        // The reference side uses real chip widgets in a flow layout with the row's own gap, so a
        // change to the chips or to that gap reaches both sides of the comparison.
        for (const InfoChipRow::Chip& chip : chips)
            flow->addWidget(new InfoChip(chip.icon, chip.label));
        QWidget paintedOn;
        paintedOn.setAttribute(Qt::WA_StyledBackground);
        paintedOn.setStyleSheet(QStringLiteral("background: white;"));
        auto* column = new QVBoxLayout(&paintedOn);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new InfoChipRow(chips);
        column->addWidget(row);
        showAt(flowed, width);
        showAt(paintedOn, width);

        // Equal heights come first because the pixel loop reads both images at the same
        // coordinates and needs them to be the same size.
        ASSERT_EQ(row->heightForWidth(width), flowed.heightForWidth(width));
        const QImage painted = paintedOn.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = flowed.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(painted.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor a = painted.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                // Adds 1 when the largest difference among the three colour channels is above 40.
                // Pixels (200, 200, 200) and (240, 200, 150) differ by 40, 0 and 50, so they
                // count; a difference of exactly 40 does not.
                differing += std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                       std::abs(a.blue() - b.blue())}) > 40;
            }
        // A misplaced chip, glyph or line differs in hundreds of pixels; the antialiased edge of a
        // wrapped label's glyph may fall a pixel apart.
        EXPECT_LT(differing, 8);
    }
}

TEST(MetricCard, ShowsValueAndLabelAtTheBottomOfABoundedCard) {
    MetricCard card(
        {QStringLiteral("Open support cases"), QStringLiteral("12"), QStringLiteral("info"), 0xFF2D6465});
    // The size is set outright, since showAt would replace the height with the one the card asks
    // for and this test is about where the texts go within a given height.
    card.resize(240, 200);
    card.show();
    settleEvents();
    EXPECT_EQ(card.valueLabel()->text(), QStringLiteral("12"));
    EXPECT_EQ(card.label()->maxLines(), 2);
    // The last pixel row above the bottom margin is 200 - margin - 1, so the bound leaves one
    // pixel of slack. A label placed near the top of the card would fail it.
    EXPECT_GE(card.label()->geometry().bottom(), 200 - card.layout()->contentsMargins().bottom() - 2);
}

TEST(ListingTile, TappingTheRowRunsItsAction) {
    // Declared before the tile, whose action holds a reference to it, so it outlives the tile.
    int taps = 0;
    ListingTile tile(QStringLiteral("Room"), QStringLiteral("Near campus"), QStringLiteral("GBP 180/week"),
                     [&taps] { ++taps; });
    tile.resize(400, 60);
    tile.show();
    settleEvents();
    EXPECT_EQ(tile.layout()->contentsMargins(), QMargins());
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(10, 10));
    // This click goes to the child label and not to the tile. It must still run the action, so the
    // label may not swallow the press; the point is in the label's own coordinates.
    QTest::mouseClick(tile.trailingLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps, 2);
}

class LinkButtons : public WindowFixture {};

TEST_F(LinkButtons, AFailedOpenShowsTheMessageOncePerPress) {
    QList<QUrl> asked;
    // Works on a copy of the current services with just the URL opener swapped, so other services
    // the page may use stay as they were.
    ui::Services services = ui::Services::current();
    // Records each request and reports failure, so no browser is started and the button takes its
    // error path.
    services.openUrl = [&asked](const QUrl& url) {
        asked.append(url);
        return false;
    };
    ui::ScopedServices scoped(services);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* link = new ExternalResourceButton(QStringLiteral("Official website"),
                                            QStringLiteral("https://example.org/a"), ui::icons::open_in_new);
    layout->addWidget(link);
    open(page);
    click(button(QStringLiteral("Official website")));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Could not open the link right now.")});
    // A second press must produce a second message and a second request, even though the address
    // is the same, so neither may be filtered as a duplicate.
    click(link);
    EXPECT_EQ(messages().size(), 2);
    EXPECT_EQ(asked, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")),
                                  QUrl(QStringLiteral("https://example.org/a"))}));
}

TEST_F(LinkButtons, ASuccessfulOpenShowsNothingAndAClosingPageStaysQuiet) {
    bool answer = true;
    bool closeWhileOpening = false;
    ui::Services services = ui::Services::current();
    // Captures by reference so that the test can change both flags between presses. When told to,
    // it pops the page while the button's click handler is still waiting for the result.
    services.openUrl = [&](const QUrl&) {
        if (closeWhileOpening)
            stack->pop();
        return answer;
    };
    ui::ScopedServices scoped(services);
    // Gives the stack a page beneath the tested one, so the later pop has something to return to.
    stack->push(new QWidget);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* link = new ExternalResourceButton(QStringLiteral("Official website"),
                                            QStringLiteral("https://example.org"), ui::icons::open_in_new);
    layout->addWidget(link);
    open(page);
    click(link);
    EXPECT_TRUE(messages().isEmpty());
    // The page leaves its stack while the opener works: it still exists in its fade, but reports nothing.
    answer = false;
    // From here the opener fails as well, so silence can no longer be explained by success: the
    // button has to notice that its page is leaving.
    closeWhileOpening = true;
    // A QPointer turns null when its object is deleted, so it tells a page that is only fading out
    // from one that is gone.
    QPointer<QWidget> closing = page;
    // click() runs the handler before it returns, so the next line looks at the page straight
    // after the pop, before the test lets further events run.
    link->click();
    EXPECT_TRUE(closing);
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

// A disabled Qt button gets no clicks, so this one has to stay enabled to be able to explain
// itself when pressed.
TEST_F(LinkButtons, UnavailableButtonIsEnabledAndShowsItsMessage) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new UnavailableActionButton(QStringLiteral("Unavailable"),
                                                  QStringLiteral("This download is not ready yet."),
                                                  ui::icons::open_in_new));
    open(page);
    QAbstractButton* unavailable = button(QStringLiteral("Unavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isEnabled());
    click(unavailable);
    EXPECT_EQ(message(), QStringLiteral("This download is not ready yet."));
}
