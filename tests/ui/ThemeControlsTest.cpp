#include "ScopedTheme.h"

#include "ui/Theme.h"

#include <QComboBox>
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

#include <functional>

namespace {

// One notch of the wheel over the middle of widget, delivered as the window system delivers it (so it
// may pass on to the parents).
void wheelOver(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QWheelEvent wheel(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(widget, &wheel);
}

// A scrolling page with a text field, a drop-down, a spin box and a slider near its top.
class WheelRuleTest : public ::testing::Test {
protected:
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
        amount->setValue(50);
        level->setRange(0, 100);
        level->setValue(50);
        for (QWidget* widget : {static_cast<QWidget*>(text), static_cast<QWidget*>(choice),
                                static_cast<QWidget*>(amount), static_cast<QWidget*>(level)})
            column->addWidget(widget);
        column->addSpacing(2000);
        page.setWidget(content);
        page.setWidgetResizable(true);
        page.resize(400, 400);
        page.show();
        page.activateWindow();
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
        text->setFocus();
        scroll->setValue(0);
        const int before = c.value();
        wheelOver(c.control);
        EXPECT_EQ(c.value(), before);
        EXPECT_GT(scroll->value(), 0);
        // The wheel did not give it the focus either.
        EXPECT_FALSE(c.control->hasFocus());

        c.control->setFocus();
        scroll->setValue(0);
        wheelOver(c.control);
        EXPECT_NE(c.value(), before);
        EXPECT_EQ(scroll->value(), 0);
    }
}

} // namespace
