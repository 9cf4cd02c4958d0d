/*
 * Checks how the ui widgets place, measure and cut their content, and how a column handles focus
 * and replaced items. The geometry tests mostly build widgets around Box, whose known hints let
 * coordinates be worked out by hand, then show the host and pump events with settle() before
 * comparing. The text tests measure with the label's own font instead of fixed pixel counts, so
 * they hold whatever font the platform supplies. Where a result must be there at once, no events
 * are run between the change and the checks. A QApplication must exist before the widget tests
 * run.
 */
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/Page.h"
#include "ui/Responsive.h"
#include "ui/TextLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A box with a fixed preferred size, for placing in layouts.
class Box : public QWidget {
public:
    explicit Box(QSize size)
        : size_(size) {}
    // Only a preference: no minimum is set and the size policy stays the default, so a layout may
    // make the box narrower or wider, as the 900 wide box in a 300 wide row needs.
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

// Handling one layout event can resize a child and post further events, hence several rounds. It
// waits for no condition, so tests that depend on window activation or a timer use QTest's waits
// instead.
void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// The spacing is rounded up per line, before multiplying. With a spacing of 16.3, three lines are
// expected to take 3 * 17 = 51 pixels, not 49.
int lineStep(const QWidget& label) {
    return int(std::ceil(QFontMetricsF(label.font()).lineSpacing()));
}

// Holds single spaces and no line breaks, so wrapped lines joined with a space can be compared
// with it directly.
const QString longText = QStringLiteral(
    "Velmora keeps every document, consultation and application step of a student in one calm place so that "
    "nothing is lost between the advisor and the student, whatever the intake or the university.");

} // namespace

// The widths sit on the boundaries: 3 * 100 + 2 * 10 = 320 just holds three boxes and 100 + 10 +
// 100 = 210 just holds two, so spacing after the last box of a row must not count. The second row
// starts at 40 + 6 = 46.
TEST(FlowLayout, WrapsItemsOntoRowsWithBothSpacings) {
    struct Case {
        const char* name;
        int width;
        QList<QPoint> expected;
    };
    // Three 100x40 boxes, 10 apart on a row, 6 apart between rows.
    const QList<Case> cases{
        {"all on one row", 320, {{0, 0}, {110, 0}, {220, 0}}},
        {"exactly two fit", 210, {{0, 0}, {110, 0}, {0, 46}}},
        {"one a row", 150, {{0, 0}, {0, 46}, {0, 92}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* flow = new ui::FlowLayout(&host, 10, 6);
        QList<QWidget*> boxes;
        for (int i = 0; i < 3; ++i) {
            boxes.append(new Box(QSize(100, 40)));
            flow->addWidget(boxes.last());
        }
        // Asked before the host is shown, so the predicted height is checked against where the
        // boxes really land.
        const int height = flow->heightForWidth(c.width);
        host.resize(c.width, height);
        host.show();
        settle();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(boxes[i]->geometry().topLeft(), c.expected[i]) << "box " << i;
        // The last box is on the bottom row, so its lower edge is the whole height, e.g. 46 + 40 =
        // 86 at width 210, with no row spacing below it.
        EXPECT_EQ(height, c.expected.last().y() + 40);
    }
}

TEST(FlowLayout, CapsItemsAtTheLayoutWidthAndUsesTheFixedItemWidth) {
    QWidget host;
    auto* flow = new ui::FlowLayout(&host, 16, 16);
    // Replaces the width hints in both directions: at 800 the 50 wide box grows to 340 and the 900
    // wide one shrinks to it.
    flow->setItemWidth(340);
    auto* small = new Box(QSize(50, 30));
    auto* wide = new Box(QSize(900, 30));
    flow->addWidget(small);
    flow->addWidget(wide);
    host.resize(300, flow->heightForWidth(300));
    host.show();
    settle();
    // Narrower than the item width: each item takes the whole row.
    EXPECT_EQ(small->width(), 300);
    EXPECT_EQ(wide->geometry(), QRect(0, 46, 300, 30));

    // Now 340 + 16 + 340 = 696 fits, so both share a row and the second starts at 340 + 16 = 356.
    host.resize(800, flow->heightForWidth(800));
    settle();
    EXPECT_EQ(small->geometry(), QRect(0, 0, 340, 30));
    EXPECT_EQ(wide->geometry(), QRect(356, 0, 340, 30));
}

TEST(FlowLayout, EmptyLayoutHasNoHeight) {
    QWidget host;
    auto* flow = new ui::FlowLayout(&host);
    EXPECT_EQ(flow->heightForWidth(400), 0);
}

// The breakpoint itself belongs to the wider class. The 519.5 case shows that fractions count:
// rounded to 520 it would no longer be narrow.
TEST(Responsive, WidthClassesSwitchBelowTheirBreakpoints) {
    EXPECT_FALSE(ui::isCompactWidth(760));
    EXPECT_TRUE(ui::isCompactWidth(759));
    EXPECT_FALSE(ui::isNarrowWidth(520));
    EXPECT_TRUE(ui::isNarrowWidth(519.5));
}

// Each box gets (412 - 12) / 2 = 200 although the hints are 20 and 400, and the second starts at
// 200 + 12 = 212.
TEST(Responsive, EqualWidthRowSharesTheWidthWhateverTheContent) {
    QWidget host;
    QWidget* row = ui::equalWidthRow({new Box(QSize(20, 30)), new Box(QSize(400, 30))}, 12, &host);
    row->setGeometry(0, 0, 412, 30);
    host.resize(412, 30);
    host.show();
    settle();
    const auto children = row->findChildren<Box*>();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0]->geometry(), QRect(0, 0, 200, 30));
    EXPECT_EQ(children[1]->geometry(), QRect(212, 0, 200, 30));
}

// A block that grows deep inside a scrolling page: once settled, the page and the scrolled content have
// their new sizes before any event is handled, so the next frame paints the final layout only.
TEST(Responsive, SettlingLaysOutAChangeUpToTheScrollingAreaAtOnce) {
    ui::ScrollColumn scroll(800);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    auto* inner = new Box(QSize(100, 40));
    column->addWidget(inner);
    scroll.add(block);
    scroll.resize(600, 300);
    scroll.show();
    // Gives a laid-out starting height, so the later growth can only come from the change.
    settle();
    const int before = scroll.content()->height();

    // By itself this only queues layout work for the parents. Running events before the checks
    // would let them pass without settleLayouts().
    inner->setFixedHeight(900);
    ui::settleLayouts(inner);
    EXPECT_GE(block->height(), 900);
    EXPECT_GT(scroll.content()->height(), before);
    EXPECT_GE(scroll.content()->height(), block->height());
    EXPECT_TRUE(scroll.verticalScrollBar()->maximum() > 0) << "the scroll range follows at once too";
}

TEST(ElidedLabel, CutsAfterItsLineLimitWithAnEllipsis) {
    struct Case {
        const char* name;
        int maxLines;
        int width;
        bool cut;
    };
    const QList<Case> cases{
        {"one line, too long", 1, 120, true},
        {"two lines, too long", 2, 160, true},
        {"four lines, wide enough", 4, 4000, false},
        {"no limit never cuts", 0, 160, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ElidedLabel label(longText, c.maxLines);
        const QStringList lines = label.linesForWidth(c.width);
        if (c.maxLines > 0) {
            EXPECT_LE(lines.size(), c.maxLines);
        }
        // The ellipsis is the single character U+2026, not three dots. Taking the last line is
        // valid because the text is never empty here.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        const QFontMetrics metrics(label.font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        // An uncut text must lose no words. simplified() absorbs a space that a line may keep at
        // its break, which the join would otherwise double.
        if (!c.cut) {
            EXPECT_EQ(lines.join(QLatin1Char(' ')).simplified(), longText);
        }
        EXPECT_EQ(label.heightForWidth(c.width), int(lines.size()) * lineStep(label));
    }
}

TEST(ElidedLabel, ShortTextIsShownWholeOnOneLineAndKeepsItsFullText) {
    ui::ElidedLabel label(QStringLiteral("Published"), 2);
    EXPECT_EQ(label.linesForWidth(400), QStringList{QStringLiteral("Published")});
    EXPECT_EQ(label.text(), QStringLiteral("Published"));
    // As wide as its text until squeezed, and one line high.
    EXPECT_GE(label.sizeHint().width(),
              QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Published")));
    EXPECT_EQ(label.sizeHint().height(), lineStep(label));

    label.resize(200, 40);
    EXPECT_FALSE(label.isElided());
    // The size stays the same, so isElided() has to follow the new text without a resize.
    label.setText(longText);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.text(), longText);
}

TEST(ElidedLabel, TheLinesAtAWidthFollowTheLimitAndTheFont) {
    ui::ElidedLabel label(longText, 0);
    const qsizetype unlimited = label.linesForWidth(160).size();
    // If the text fitted on one line, the limit of 1 below would prove nothing.
    ASSERT_GT(unlimited, 1);
    label.setMaxLines(1);
    EXPECT_EQ(label.linesForWidth(160).size(), 1);
    // Same width as before with another limit: lines remembered by width alone would give a wrong
    // count here.
    label.setMaxLines(0);
    EXPECT_EQ(label.linesForWidth(160).size(), unlimited);
    QFont larger = label.font();
    // pointSizeF() is -1 for a font sized in pixels, so the doubling relies on a default font
    // sized in points.
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_GT(label.linesForWidth(160).size(), unlimited);
}

// The height answered without laying the text out (one line that fits) is the height of the lines shown,
// also at the text's own width and one pixel short of it, and after the text or the font changed.
TEST(ElidedLabel, TheHeightAtEveryWidthIsThatOfTheLinesShown) {
    ui::ElidedLabel label(QString(), 3);
    const auto linesHigh = [&](int width) {
        // Reads the label's current text and font at each call. The minimum of one matches the
        // height an empty text keeps.
        return int(std::max<qsizetype>(1, label.linesForWidth(width).size())) * lineStep(label);
    };
    // The text with a line break needs two lines even where its width would fit, so a one-line
    // shortcut can't go by width alone.
    for (const QString& text : {QStringLiteral("Accommodation support"), QStringLiteral("Visa\nguidance"),
                                QStringLiteral("Part-time jobs near the campus and the city centre")}) {
        label.setText(text);
        const int own = label.sizeHint().width();
        for (const int width : {own + 40, own, own - 1, own / 2, 30}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            EXPECT_EQ(label.heightForWidth(width), linesHigh(width));
        }
    }
    // Taken with the last text of the loop. Even if the limit of three lines is already reached,
    // the larger font must raise the height through its line step.
    const int before = label.heightForWidth(120);
    QFont larger = label.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    label.setFont(larger);
    EXPECT_EQ(label.heightForWidth(120), linesHigh(120));
    EXPECT_GT(label.heightForWidth(120), before);
}

// No lines are returned, yet the height stays at one line, so clearing a text doesn't collapse its
// row.
TEST(ElidedLabel, EmptyTextTakesOneLineAndShowsNothing) {
    ui::ElidedLabel label(QString(), 3);
    EXPECT_TRUE(label.linesForWidth(200).isEmpty());
    EXPECT_EQ(label.heightForWidth(200), lineStep(label));
}

TEST(ElidedLabel, ACutTextShowsWholeAndAsPlainTextInItsTooltip) {
    ui::ElidedLabel label(longText, 1);
    label.resize(120, 40);
    label.show();
    // Sent directly, this skips the hover delay. sendEvent() doesn't take ownership, so one event
    // on the stack serves for all the sends.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    for (const QString& text :
         {longText, QStringLiteral("<b>Ada</b> & <img src=\"/etc/hosts\"> wrote a long post")}) {
        label.setText(text);
        QCoreApplication::sendEvent(&label, &hover);
        // Parsing the tooltip as HTML must give the text back character for character. Unescaped
        // tags would vanish in the parse and the comparison would fail.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), text);
        EXPECT_TRUE(QToolTip::isVisible());
    }

    label.setText(QStringLiteral("Staff"));
    QCoreApplication::sendEvent(&label, &hover);
    // QToolTip hides after a short timer, not at once, so the check polls for up to two seconds.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// A plain QLabel is the reference. The changes add up, so each one is tested on top of those
// before it.
TEST(TextLabel, AnswersTheHeightsOfAPlainLabelThroughEveryChange) {
    ui::TextLabel remembering(longText);
    QLabel plain(longText);
    // The changes go through QLabel&, whose setters aren't virtual, so redefining them in
    // TextLabel would not be enough to notice a change.
    const std::vector<std::pair<const char*, std::function<void(QLabel&)>>> changes = {
        {"text", [](QLabel& l) { l.setText(QStringLiteral("Visa guidance for the first term")); }},
        {"word wrap", [](QLabel& l) { l.setWordWrap(true); }},
        {"font", [](QLabel& l) {
             QFont larger = l.font();
             larger.setPixelSize(26);
             l.setFont(larger);
         }},
        {"margin", [](QLabel& l) { l.setMargin(9); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(20, 4, 20, 4); }},
        {"rich text", [](QLabel& l) {
             l.setTextFormat(Qt::RichText);
             l.setText(QStringLiteral("<b>Ada</b><br>wrote<br>three lines"));
         }},
        {"style sheet", [](QLabel& l) {
             l.setStyleSheet(QStringLiteral("font-size: 30px; padding: 6px;"));
             // Applies the style sheet now; these labels are never shown, which would otherwise
             // trigger it.
             l.ensurePolished();
         }},
    };
    for (const auto& [name, change] : changes) {
        change(remembering);
        change(plain);
        // 400 and 160 come twice, so a remembered height is compared too, and the first query of a
        // round would expose one left from before the change.
        for (const int width : {400, 160, 60, 400, 160}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
            EXPECT_EQ(remembering.heightForWidth(width), plain.heightForWidth(width));
        }
    }
}

TEST(ScrollColumn, TheFirstTabLandsOnThePagesFirstControlAndAClickStillGivesTheColumnTheKeys) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* column = new ui::ScrollColumn(600);
    layout->addWidget(column);
    auto* first = new QLineEdit;
    auto* second = new QPushButton(QStringLiteral("Save"));
    column->add(first);
    column->add(second);
    auto* tall = new QWidget;
    // Far taller than the 300 high window, so there is something to scroll.
    tall->setMinimumHeight(2000);
    column->add(tall);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus checks need
    // this first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window's first focus is its first Tab stop; the column is none.
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    // Wraps round to the first field, which shows that neither the column nor the tall block is a
    // stop in between.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first);

    // A click beside the controls lets Page Down scroll the column.
    QTest::mouseClick(column->viewport(), Qt::LeftButton, {}, QPoint(5, 250));
    EXPECT_EQ(QApplication::focusWidget(), column);
    settle();
    // Without a scroll range Page Down could not move the value, and the last check would fail for
    // the wrong reason.
    ASSERT_GT(column->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(column, Qt::Key_PageDown);
    EXPECT_GT(column->verticalScrollBar()->value(), 0);
}

TEST(ColumnItems, AReplacementKeepsTheItemsItHoldsAgainAndDeletesTheOthers) {
    QWidget window;
    auto* kept = new QLabel(QStringLiteral("kept"));
    auto* dropped = new QLabel(QStringLiteral("dropped"));
    QWidget* column = ui::columnOf({kept, dropped}, 4);
    column->setParent(&window);
    window.show();
    // A QPointer turns null when its object is deleted, so survival can be tested without touching
    // a dead label.
    const QPointer<QLabel> keptGuard = kept;
    const QPointer<QLabel> droppedGuard = dropped;
    auto* added = new QLabel(QStringLiteral("added"));

    // The kept label moves from index 0 to 1, so the new list decides the order. No events run
    // afterwards: the dropped label must be gone on return, which deleteLater() would not achieve.
    ui::replaceColumnItems(column, {added, kept});

    EXPECT_TRUE(keptGuard);
    EXPECT_FALSE(droppedGuard);
    ASSERT_EQ(column->layout()->count(), 2);
    EXPECT_EQ(column->layout()->itemAt(0)->widget(), added);
    EXPECT_EQ(column->layout()->itemAt(1)->widget(), kept);
    // A child put into an already visible parent stays hidden until it is shown, so both must have
    // been shown by the time the call returns.
    EXPECT_TRUE(kept->isVisible());
    EXPECT_TRUE(added->isVisible());
}
