/*
 * Checks the theme on real, shown widgets: who gets the wheel on a scrolling page, and which
 * colours and sizes reach the screen. The wheel test sends a notch to a control and compares the
 * control's value with the page's scroll position. Most look tests wait for a window, grab it into
 * an image and sample pixels, with tolerances where text or blending plays a part. The last test
 * compares whole images of a reused gradient frame with those of a new one.
 */
#include "ScopedTheme.h"

#include "ui/Theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// One notch of the wheel over the middle of widget, delivered as the window system delivers it (so it
// may pass on to the parents).
void wheelOver(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt gives focus by wheel only for spontaneous events, so without this mark the check that the
    // control stays unfocused would prove nothing.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
}

// A scrolling page with a text field, a drop-down, a spin box and a slider near its top.
class WheelRuleTest : public ::testing::Test {
protected:
    // Declared first, so it is constructed before the widgets below and destroyed after them.
    ScopedTheme theme;
    QScrollArea page;
    QLineEdit* text = new QLineEdit;
    QComboBox* choice = new QComboBox;
    QSpinBox* amount = new QSpinBox;
    QSlider* level = new QSlider(Qt::Horizontal);

    void SetUp() override {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        choice->addItems({QStringLiteral("All room types"), QStringLiteral("Studio"), QStringLiteral("En-suite")});
        amount->setRange(0, 100);
        // Mid-range, so a notch has room to change the value in either direction.
        amount->setValue(50);
        level->setRange(0, 100);
        level->setValue(50);
        for (QWidget* widget : {static_cast<QWidget*>(text), static_cast<QWidget*>(choice),
                                static_cast<QWidget*>(amount), static_cast<QWidget*>(level)})
            column->addWidget(widget);
        // Makes the content much taller than the 400-pixel page, so the scroll bar has a range to
        // move in.
        column->addSpacing(2000);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(400, 400);
        page.show();
        page.activateWindow();
        // A widget has keyboard focus only in the active window, so the focus checks need this
        // wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    }
};

TEST_F(WheelRuleTest, AnUnfocusedControlLeavesTheWheelToThePageAndAFocusedOneTakesIt) {
    const struct Case {
        const char* name;
        QWidget* control;
        std::function<int()> value;
    } cases[] = {
        {"drop-down", choice, [this] { return choice->currentIndex(); }},
        {"spin box", amount, [this] { return amount->value(); }},
        {"slider", level, [this] { return level->value(); }},
    };
    QScrollBar* scroll = page.verticalScrollBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parks the focus on the text field; a previous round ended with it on that round's
        // control.
        text->setFocus();
        scroll->setValue(0);
        const int before = c.value();
        wheelOver(c.control);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(scroll->value(), 0);
        // The wheel did not give it the focus either.
        EXPECT_FALSE(c.control->hasFocus());

        c.control->setFocus();
        // Back to the top, so that any scrolling by the second notch shows as a value above 0.
        scroll->setValue(0);
        wheelOver(c.control);
        EXPECT_NE(c.value(), before);
        EXPECT_EQ(scroll->value(), 0);
    }
}

// --- The theme's look of drop-downs, menus, tooltips and text buttons ---

bool isLight(const QColor& color) {
    // Lightness runs from 0 (black) to 255 (white), so 200 admits pale tints as well as white.
    return color.lightness() > 200;
}

class ThemedPiecesTest : public ::testing::Test {
protected:
    ScopedTheme theme;
    QWidget window;

    void SetUp() override {
        window.resize(400, 300);
        window.setAutoFillBackground(true);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(ThemedPiecesTest, TheHighlightedItemOfADropDownIsDarkTextOnALightTint) {
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("All universities"), QStringLiteral("London"), QStringLiteral("Leeds")});
    box->move(20, 20);
    box->show();
    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    const QImage shot = list->viewport()->grab().toImage();
    const QRect item = list->visualRect(box->model()->index(0, 0));
    // The tint left of the text, and the lightest and darkest of the row.
    EXPECT_TRUE(isLight(shot.pixelColor(item.left() + 3, item.center().y()))) << shot.pixelColor(item.left() + 3, item.center().y()).name().toStdString();
    // Text pixels are thin and their place depends on the font, so the row's middle line is
    // searched for its darkest pixel instead of sampling one point.
    int darkest = 255;
    for (int x = item.left(); x < item.right(); ++x)
        darkest = std::min(darkest, shot.pixelColor(x, item.center().y()).lightness());
    EXPECT_LT(darkest, 150);
    EXPECT_GE(item.height(), 36);
    box->hidePopup();
}

TEST_F(ThemedPiecesTest, MenuRowsHaveRoomAndTheHighlightIsALightTint) {
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("Consultation booking"));
    menu.addAction(QStringLiteral("Chat"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(first);
    EXPECT_GE(menu.actionGeometry(first).height(), 40);
    const QImage shot = menu.grab().toImage();
    const QRect row = menu.actionGeometry(first);
    EXPECT_TRUE(isLight(shot.pixelColor(row.left() + 4, row.center().y())));
    menu.hide();
}

TEST_F(ThemedPiecesTest, ATooltipIsLightOnInkWhateverTheLookOfWhatItExplains) {
    // The label is given a colour of its own, so a tooltip that inherited the label's look could
    // be told apart from the theme's.
    auto* muted = ui::textLabel(QStringLiteral("A description cut short"), ui::TextStyle::bodyMedium, 400,
                                ui::palette::mutedInk, &window);
    muted->show();
    QToolTip::showText(muted->mapToGlobal(QPoint(4, 4)), QStringLiteral("A description cut short, in full"),
                       muted);
    QWidget* tip = nullptr;
    // showText returns no widget, so the tooltip is looked for among the visible top-level
    // windows.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowType() == Qt::ToolTip && top->isVisible())
                tip = top;
        return tip != nullptr;
    }));
    const QImage shot = tip->grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    // The three channel differences are summed: 7 off in each gives 21 and passes, 8 off in each
    // gives 24 and fails.
    EXPECT_LT(std::abs(corner.red() - ui::palette::ink.red()) + std::abs(corner.green() - ui::palette::ink.green()) +
                  std::abs(corner.blue() - ui::palette::ink.blue()),
              24)
        << corner.name().toStdString();
    int lightest = 0;
    for (int x = 0; x < shot.width(); ++x)
        lightest = std::max(lightest, shot.pixelColor(x, shot.height() / 2).lightness());
    EXPECT_GT(lightest, 200);
    QToolTip::hideText();
}

TEST_F(ThemedPiecesTest, ATextButtonsHoverIsRounded) {
    ui::Button* button = ui::textButton(QStringLiteral("Forgot password?"));
    button->setParent(&window);
    button->move(20, 20);
    button->show();
    QTest::mouseMove(button, QPoint(8, button->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->underMouse(); }, 2000));
    // Grabbed from the window and not from the button, so the image includes the page behind the
    // rounded corners.
    const QImage shot = window.grab(button->geometry()).toImage();
    const QColor page = window.palette().color(QPalette::Window);
    // The corner shows the page; the side of the button, the hover's tint.
    EXPECT_EQ(shot.pixelColor(1, 1).name(), page.name());
    EXPECT_NE(shot.pixelColor(4, shot.height() / 2).name(), page.name());
}

// A gradient frame keeps its painted fill; every change of its look or size must still show.
TEST_F(ThemedPiecesTest, AGradientFramePaintsEachChangeOfItsLookAndSize) {
    // Builds the reference: a new frame that takes its look and size before it is painted for the
    // first time, so no earlier fill can be in it.
    const auto fresh = [](const QSize& size, const std::function<void(ui::GradientFrame&)>& look) {
        ui::GradientFrame frame({ui::palette::white});
        look(frame);
        frame.resize(size);
        return frame.grab().toImage();
    };
    ui::GradientFrame frame({ui::palette::white});
    frame.resize(300, 120);
    // This first paint matters beyond the comparison: it gives the frame a fill to keep, which the
    // changes below must replace.
    const QImage first = frame.grab().toImage();
    EXPECT_EQ(first, fresh({300, 120}, [](ui::GradientFrame&) {}));

    const struct {
        const char* change;
        std::function<void(ui::GradientFrame&)> look;
    } changes[] = {
        {"colours", [](ui::GradientFrame& f) { f.setColors({ui::palette::seed, ui::palette::gold}); }},
        {"direction", [](ui::GradientFrame& f) { f.setDirection(ui::GradientDirection::vertical); }},
        {"radius", [](ui::GradientFrame& f) { f.setRadius(4); }},
        {"border", [](ui::GradientFrame& f) { f.setBorder(ui::palette::danger, 3); }},
    };
    std::function<void(ui::GradientFrame&)> all = [](ui::GradientFrame&) {};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.change);
        change.look(frame);
        // Changes pile up on the one frame, so the reference must repeat them in order: at the
        // third step it sets colours, direction, then radius. The previous function is captured by
        // value; by reference it would call itself without end.
        all = [all, look = change.look](ui::GradientFrame& f) {
            all(f);
            look(f);
        };
        const QImage shown = frame.grab().toImage();
        EXPECT_EQ(shown, fresh({300, 120}, all));
    }
    frame.resize(180, 200);
    EXPECT_EQ(frame.grab().toImage(), fresh({180, 200}, all)) << "a new size";
}

} // namespace
