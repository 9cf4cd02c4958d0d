/*
 * Tests the parts that painted lists are built from: a view that sizes itself to its rows and
 * moves a focus ring between painted buttons, a memory for row layouts, the wrapping of pieces
 * into lines, and the button frame. The view is driven with real focus and key events in an active
 * window, first on a model with keys and then on one without. The other parts need no window:
 * layouts are told apart by a counter, wrapping by exact rectangles, and frames by single pixels
 * of an image.
 */
#include "ui/FittedListView.h"
#include "ui/PaintedRow.h"
#include "ui/RowListModel.h"
#include "ui/Theme.h"

#include <QImage>
#include <QPainter>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Rows 40 pixels tall, each with one button, for the base's own defaults.
class RowsOfOneButton : public ui::FittedListView {
public:
    // setItemDelegate does not take ownership, so the view is made the delegate's parent and
    // deletes it.
    RowsOfOneButton() {
        delegate = new Delegate(this);
        setItemDelegate(delegate);
    }

    class Delegate : public ui::FittedRowDelegate {
    public:
        using ui::FittedRowDelegate::FittedRowDelegate;
        // The width comes from what the view told the delegate, and the fixed height makes the
        // list's height easy to predict: 40 times the number of rows.
        QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
            return {itemWidth(), 40};
        }
    };
    Delegate* delegate = nullptr;

protected:
    int buttonCount(int) const override { return 1; }
    // Within the 40 pixel row: the button starts at 5 and is 30 tall, leaving 5 below.
    QRect buttonRect(int, int) const override { return {10, 5, 80, 30}; }
};

// The view tells its delegate the width it measures rows at, and keeps the ring by the model's key where
// the model names one, else by the row's number.
TEST(FittedListView, TellsTheDelegateItsWidthAndKeepsTheRingByTheModelsKey) {
    QWidget window;
    auto* view = new RowsOfOneButton;
    view->setParent(&window);
    // The height of 10 is deliberately wrong for three rows; the view has to correct it to 3 x 40
    // = 120.
    view->setGeometry(0, 0, 320, 10);
    // Both functions return the row itself, so a row's text is also its key and must be unique.
    ui::RowListModel<QString> keyed([](const QString& row) { return row; },
                                    [](const QString& row) { return row; });
    keyed.setRows({"a", "b", "c"});
    view->setModel(&keyed);
    window.resize(320, 200);
    window.show();
    window.activateWindow();
    // Focus and key events need an active window, so there is no point in going on without one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(view->delegate->itemWidth(), view->viewport()->width());
    EXPECT_EQ(view->height(), 120);

    // The view, the window's only Tab stop, took its first focus; the ring comes with a Tab onto it.
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
    // The Tab focus put the ring on the first row; Down moves it to row 1, which is "b".
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->focusedButton(), (ui::FittedListView::ButtonPlace{1, 0}));
    // The new row pushes "b" from 1 to 2, and the ring follows the key.
    keyed.setRows({"new", "a", "b", "c"});
    EXPECT_EQ(view->focusedButton(), (ui::FittedListView::ButtonPlace{2, 0})) << "still on b";

    // Without keys, the ring stays on its row's number.
    QStringListModel plain({"a", "b", "c"});
    view->setModel(&plain);
    view->clearFocus();
    view->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view, Qt::Key_Down);
    ASSERT_EQ(view->focusedButton(), (ui::FittedListView::ButtonPlace{1, 0}));
    // The same kind of insertion in front leaves the ring on row 1, which now holds "a" and not
    // "b". The fourth row makes the list 4 x 40 = 160 tall.
    plain.insertRows(0, 1);
    EXPECT_EQ(view->focusedButton(), (ui::FittedListView::ButtonPlace{1, 0}));
    EXPECT_EQ(view->height(), 160);
}

TEST(LayoutMemory, LaysARowOutOncePerWidthAndTexts) {
    ui::LayoutMemory<int> memory;
    int made = 0;
    // Returns a new number each time it runs, so the value shows which call made the layout: an
    // old number means it was remembered.
    const auto layOut = [&made] { return ++made; };
    EXPECT_EQ(memory.of(300, {"a", "b"}, layOut), 1);
    EXPECT_EQ(memory.of(300, {"a", "b"}, layOut), 1) << "remembered";
    EXPECT_EQ(memory.of(200, {"a", "b"}, layOut), 2) << "another width";
    EXPECT_EQ(memory.of(300, {"a", "c"}, layOut), 3) << "another text";
    // Joining the texts without marking where each ends would make this equal to "a", "b" and
    // return the wrong layout.
    EXPECT_EQ(memory.of(300, {"ab", ""}, layOut), 4) << "the same letters split otherwise";
    EXPECT_EQ(memory.of(300, {"a", "b"}, layOut), 1);

    // Texts that keep changing (an age) do not make it grow without end: past its bound it starts again.
    for (qsizetype i = 0; i < ui::LayoutMemory<int>::mostLayouts; ++i)
        memory.of(300, {QString::number(i) + "m ago"}, layOut);
    // Every text in the loop is new, so together with the four earlier layouts they pass the bound
    // and "a", "b" is dropped. It is then laid out once more and remembered again.
    const int before = made;
    EXPECT_EQ(memory.of(300, {"a", "b"}, layOut), before + 1)
        << "laid out again after the memory started again";
    EXPECT_EQ(memory.of(300, {"a", "b"}, layOut), before + 1);
}

TEST(FlowPieces, WrapsWholePiecesAndCutsOnlyAPieceWiderThanTheLine) {
    const struct {
        const char* name;
        // With 200 pixels and a gap of 10, pieces of 80 and 120 need 210, so the second starts a
        // new line at 5 + 30 + 10 = 45. The 50 wide piece still fits there, at 10 + 120 + 10 =
        // 140. The height is 30 + 10 + 30 = 70, without the starting offset.
        QList<QSize> sizes;
        int width;
        // Includes the offset of the starting point (10, 5). The 300 wide piece is cut to the full
        // line of 200.
        QList<QRect> placed;
        int height;
    } cases[] = {
        {"nothing", {}, 200, {}, 0},
        {"side by side", {{80, 30}, {60, 40}}, 200, {{10, 5, 80, 30}, {100, 5, 60, 40}}, 40},
        {"the second on a line of its own",
         {{80, 30}, {120, 30}, {50, 20}},
         200,
         {{10, 5, 80, 30}, {10, 45, 120, 30}, {140, 45, 50, 20}},
         70},
        {"wider than the line", {{50, 20}, {300, 30}}, 200, {{10, 5, 50, 20}, {10, 35, 200, 30}}, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QRect> placed;
        EXPECT_EQ(ui::flowPieces(c.sizes, QPoint(10, 5), c.width, 10, placed), c.height);
        EXPECT_EQ(placed, c.placed);
    }
}

// The button's middle and a point just outside its left end, painted on white.
QPair<QColor, QColor> paintedButton(ui::ButtonLook look, bool hovered, bool ring) {
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Leaves 20 pixels to the left, so the point sampled at x = 18 still lies inside the image and
    // shows a ring drawn around the frame.
    const QRect button(20, 15, 80, 30);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::drawButtonFrame(&painter, button, look, hovered, ring);
    // Painting is ended before the pixels are read.
    painter.end();
    return {image.pixelColor(button.center()), image.pixelColor(button.left() - 2, button.center().y())};
}

TEST(ButtonFrame, FillsByLookAndHoverAndRingsOnlyTheFocusedButton) {
    const QColor white(Qt::white);
    using Look = ui::ButtonLook;
    // The second colour is white as well: without focus nothing may be painted outside the button.
    EXPECT_EQ(paintedButton(Look::outlined, false, false), qMakePair(white, white));
    EXPECT_EQ(paintedButton(Look::text, false, false), qMakePair(white, white));
    EXPECT_EQ(paintedButton(Look::filled, false, false).first, ui::palette::seed);
    const QColor hovered = paintedButton(Look::outlined, true, false).first;
    EXPECT_NE(hovered, white);
    EXPECT_LT(hovered.lightness(), white.lightness()) << "a light tint of the seed colour";
    EXPECT_NE(paintedButton(Look::filled, true, false).first, ui::palette::seed);
    for (const Look look : {Look::outlined, Look::filled, Look::text}) {
        // Hover is off, so any colour outside the button comes from the ring. The limit of 200 out
        // of 255 rules out a tint too faint to see.
        const QColor ring = paintedButton(look, false, true).second;
        EXPECT_NE(ring, white) << int(look);
        EXPECT_LT(ring.lightness(), 200) << int(look) << " the ring is the seed colour";
    }
}

} // namespace
