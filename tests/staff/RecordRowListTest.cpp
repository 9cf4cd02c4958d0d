/*
 * Checks a list of record cards inside a scrolling page: its height, where its buttons sit, and
 * how clicks, keys and refreshes act on it. A test hands rows to setRows, lets the layout settle,
 * then reads rectangles from the list or sends mouse and key events to it. Presses come back
 * through the buttonPressed signal, which a test must first connect by calling record(). Geometry
 * is compared between a wide and a narrow window, not with fixed pixel values.
 */
#include "WindowFixture.h"

#include "staff/RecordRowList.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/WrappedText.h"

#include <QScrollArea>
#include <QSignalSpy>

namespace {

// The texts are built from the key, so two calls with equal arguments give equal rows, which the
// no-change test relies on. The second line holds a line break, so a card's height has to allow
// for more rows of text than it has entries.
RecordRow row(const QString& key, QList<RecordRowButton> buttons = {}, QString trailing = {}) {
    RecordRow r;
    r.key = key;
    r.icon = ui::icons::history;
    r.tone = ui::palette::caution;
    r.title = QStringLiteral("Title of ") + key;
    r.lines = {QStringLiteral("First line of ") + key, QStringLiteral("Second line\nwith a break")};
    r.trailing = std::move(trailing);
    r.buttons = std::move(buttons);
    return r;
}

// The last value is the action number: buttonPressed reports it and actionRect finds the button by
// it, 1 for Manage and 2 for Open link.
const RecordRowButton manage{QStringLiteral("Manage"), ui::icons::edit, 1};
const RecordRowButton link{QStringLiteral("Open link"), ui::icons::open_in_new, 2};

class RecordRowListTest : public WindowFixture {
protected:
    RecordRowList* list = nullptr;
    QScrollArea* page = nullptr;

    void SetUp() override {
        WindowFixture::SetUp();
        page = new ui::ScrollColumn(QWIDGETSIZE_MAX);
        list = new RecordRowList(QStringLiteral("Records"));
        auto* before = ui::outlinedButton(QStringLiteral("Before"));
        static_cast<ui::ScrollColumn*>(page)->add(before);
        static_cast<ui::ScrollColumn*>(page)->add(list);
        open(page);
        // Focus checks need an active window, also in a real X session.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Filled once record() has connected the list. Each entry pairs the row's key with the action
    // number, in the order pressed.
    QList<QPair<QString, int>> pressed;
    void record() {
        QObject::connect(list, &RecordRowList::buttonPressed, [this](const QString& key, int action) {
            pressed.append({key, action});
        });
    }
};

TEST_F(RecordRowListTest, IsAsTallAsItsCardsAndMeasuresThemAgainWhenNarrower) {
    list->setRows({row("a", {manage}), row("b", {link, manage}), row("c")});
    settle();
    const QAbstractItemModel* model = list->model();
    ASSERT_EQ(model->rowCount(), 3);
    // QRect::bottom() is top + height - 1, hence the + 1: a last card at top 200 and 100 high has
    // its bottom at 299, and the list must be 300 high, with no space left over and no card cut
    // off.
    EXPECT_EQ(list->height(), list->visualRect(model->index(2, 0)).bottom() + 1);

    const QRect wideManage = list->actionRect("b", 1);
    const QRect wideLink = list->actionRect("b", 2);
    // Wide, the buttons stand side by side at the right of the texts, on the card's first line.
    EXPECT_EQ(wideManage.top(), wideLink.top());
    EXPECT_GT(wideManage.left(), wideLink.left());
    EXPECT_GT(wideLink.left(), list->width() / 2);
    const int wideHeight = list->height();

    resizeWindow(360, 800);
    const QRect narrowManage = list->actionRect("b", 1);
    // Narrow, they go under the texts, inside the card, and the card grows.
    EXPECT_LT(narrowManage.left(), list->width() / 2);
    EXPECT_LE(narrowManage.right(), list->width());
    EXPECT_GT(list->height(), wideHeight);
    EXPECT_EQ(list->height(), list->visualRect(model->index(2, 0)).bottom() + 1);
}

TEST_F(RecordRowListTest, LongWordsWrapInsideTheCard) {
    RecordRow longRow = row("long", {manage});
    // 400 letters without a space offer no word boundary, so the text can stay inside the card
    // only by breaking within the word.
    longRow.lines = {QString(400, u'x')};
    list->setRows({longRow});
    resizeWindow(390, 800);
    const RecordRowDelegate::Layout& parts = list->cardDelegate()->layout(longRow);
    ASSERT_EQ(parts.lines.size(), 1);
    EXPECT_LE(parts.lines[0].right(), list->width());
    // More than three line heights proves that the text really wrapped and was not cut off at the
    // card's edge.
    EXPECT_GT(parts.lines[0].height(), 3 * QFontMetrics(ui::styledFont(ui::TextStyle::bodyMedium)).height());
    EXPECT_LE(list->width(), page->viewport()->width());
}

TEST_F(RecordRowListTest, TheSameRowsChangeNothingAndAChangedRowChangesInPlace) {
    list->setRows({row("a", {manage}), row("b", {manage})});
    settle();
    // The spies start after the first setRows has settled, so they count only what the later calls
    // cause. A reset would make views drop their per-row state, so an edit has to arrive as one
    // dataChanged for row 1.
    QSignalSpy reset(list->records(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list->records(), &QAbstractItemModel::dataChanged);
    list->setRows({row("a", {manage}), row("b", {manage})});
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    RecordRow edited = row("b", {manage});
    edited.lines.append(QStringLiteral("A third line"));
    list->setRows({row("a", {manage}), edited});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toModelIndex().row(), 1);
    settle();
    EXPECT_EQ(list->height(), list->visualRect(list->model()->index(1, 0)).bottom() + 1) << "refitted";
}

TEST_F(RecordRowListTest, AClickPressesTheButtonItWasReleasedOver) {
    record();
    list->setRows({row("a", {manage}), row("b", {link, manage})});
    settle();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect("b", 2).center());
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.first(), qMakePair(QStringLiteral("b"), 2));

    // Pressed on one button and released elsewhere: nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->actionRect("a", 1).center());
    // The release is over a button too, but on another row, so a list that looked at the release
    // alone would wrongly report "b".
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, list->actionRect("b", 1).center());
    EXPECT_EQ(pressed.size(), 1);
    // A click on the card's texts presses nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(80, 20));
    EXPECT_EQ(pressed.size(), 1);
}

TEST_F(RecordRowListTest, TabWalksTheButtonsOfEveryRowThatHasThem) {
    record();
    list->setRows({row("a", {manage}), row("quiet"), row("b", {link, manage})});
    settle();
    QWidget* before = button(QStringLiteral("Before"));
    ASSERT_NE(before, nullptr);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    // ButtonPlace holds the row and the button's position in that row, not its action number. On
    // "b" position 0 is the link and position 1 is Manage, so Right followed by Return reports
    // action 1.
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}));
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{2, 0}))
        << "past the row without buttons";
    QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed.first(), qMakePair(QStringLiteral("b"), 1));
    // The ring starts from position 1 of row 2. Backtab and Up together must bring it to the first
    // row, and Space must press there just as Return did above.
    QTest::keyClick(list, Qt::Key_Backtab);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(pressed.last(), qMakePair(QStringLiteral("a"), 1));
}

TEST_F(RecordRowListTest, TheRingFollowsItsRecordThroughARefresh) {
    list->setRows({row("a", {manage}), row("b", {manage}), row("c", {manage})});
    settle();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->focusedButton().row, 1);
    // A new record at the top: the ring stays on "b".
    list->setRows({row("new", {manage}), row("a", {manage}), row("b", {manage}), row("c", {manage})});
    settle();
    // "b" was at row 1 and one row was put in above it, so its place is now 2. When "b" is removed
    // next, "c" moves up from 3 to 2, and the ring keeps that same place.
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{2, 0}));
    // "b" leaves: the ring goes to the record that took its place.
    list->setRows({row("new", {manage}), row("a", {manage}), row("c", {manage})});
    settle();
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{2, 0}));
}

TEST_F(RecordRowListTest, AListWithoutButtonsTakesNoFocus) {
    list->setRows({row("a", {}, QStringLiteral("2h ago")), row("b")});
    settle();
    // With no button to stand on, the list must not be a Tab stop. The policy follows the rows, so
    // it has to change back as soon as a row brings a button.
    EXPECT_EQ(list->focusPolicy(), Qt::NoFocus);
    list->setRows({row("a", {manage})});
    settle();
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
}

} // namespace
