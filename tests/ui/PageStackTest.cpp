/*
 * Tests page navigation, dialogs and floating messages inside one 800 x 600 window. The fixture
 * sets animation time to zero, yet transitions and deletions still go through the event loop, so
 * tests call settle() before checking what has gone. Results of pages and dialogs arrive through
 * await; the action that ends them is queued first, so that it runs while the test is waiting. The
 * message tests look at where the message lands as well as at its text.
 */
#include "TempDataDir.h"

#include "ui/Dialog.h"
#include "ui/Effects.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WindowTest : public ::testing::Test {
protected:
    // Declared first, so the zero scale holds before the window and stack are built and until they
    // are destroyed.
    ui::ScopedDurationScale instant{0};
    QWidget window;
    // The window is the stack's parent and deletes it.
    ui::PageStack* stack = new ui::PageStack(&window);

    void SetUp() override {
        window.resize(800, 600);
        stack->resize(800, 600);
        window.show();
    }
    // Deferred deletions are sent once, after the four rounds, when finished transitions have had
    // the chance to ask for them.
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(WindowTest, PushCoversAndPopReturnsWithState) {
    auto* first = new QLabel(QStringLiteral("first"));
    stack->push(first);
    auto* second = new QLabel(QStringLiteral("second"));
    stack->push(second);
    settle();
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(stack->top(), second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(second->geometry(), stack->rect());

    // Watches the popped page: it leaves the stack at once but is deleted later, when the event
    // loop runs.
    QPointer<QLabel> popped = second;
    stack->pop();
    EXPECT_EQ(stack->top(), first);
    EXPECT_TRUE(first->isVisible());
    settle();
    EXPECT_TRUE(popped.isNull());
    stack->pop(); // the last page stays
    EXPECT_EQ(stack->depth(), 1);
}

TEST_F(WindowTest, PushForResultGetsThePoppedValueOrNothing) {
    stack->push(new QLabel);
    auto* page = new QLabel;
    auto result = stack->pushForResult(page);
    // Queued, so the pop happens once await runs the event loop. popFrom gets a widget and not the
    // stack, as code inside a page would call it.
    QMetaObject::invokeMethod(
        stack, [this] { ui::PageStack::popFrom(stack->top(), 42); }, Qt::QueuedConnection);
    EXPECT_EQ(await(std::move(result)).toInt(), 42);

    // Replacing the pages removes this one without a value. The waiting caller must still be
    // woken, with an invalid QVariant, or it would wait without end.
    auto other = stack->pushForResult(new QLabel);
    QMetaObject::invokeMethod(
        stack, [this] { stack->replaceAll(new QLabel); }, Qt::QueuedConnection);
    EXPECT_FALSE(await(std::move(other)).isValid());
}

TEST_F(WindowTest, ReplaceAllLeavesOnlyTheNewPageAndKeepsTheOldOnesUntilItIsShown) {
    QPointer<QLabel> first = new QLabel;
    stack->push(first);
    QPointer<QLabel> second = new QLabel;
    stack->push(second);
    auto* fresh = new QLabel;
    stack->replaceAll(fresh);
    // The list of pages changes immediately, although the old widgets live on until settle().
    EXPECT_EQ(stack->pages(), QList<QWidget*>{fresh});
    EXPECT_FALSE(stack->canPop());
    EXPECT_FALSE(first.isNull()); // still there during the transition
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

TEST_F(WindowTest, PageStorageStaysWithItsPageAndARootPageStartsAfresh) {
    auto* first = new QWidget;
    // Not a page itself but a child of one, so storing through it tests the search up through the
    // parents.
    auto* inner = new QWidget(first);
    stack->push(first);
    auto* second = new QWidget;
    stack->push(second);
    settle();
    // Any view inside a page reaches that page's storage; views outside every page store nothing.
    EXPECT_TRUE(ui::PageStack::storeValue(inner, "tab", 3));
    EXPECT_EQ(ui::PageStack::storedValue(first, "tab"), QVariant(3));
    EXPECT_FALSE(ui::PageStack::storedValue(second, "tab").isValid());
    QWidget loose;
    EXPECT_FALSE(ui::PageStack::storeValue(&loose, "tab", 1));
    EXPECT_FALSE(ui::PageStack::storedValue(&loose, "tab").isValid());

    // Without a factory a fresh start does nothing; with one, its page is all that is left.
    stack->replaceWithRootPage();
    EXPECT_EQ(stack->depth(), 2);
    // Filled in when the factory is called, which gives the test the pointer of the page the stack
    // made.
    QWidget* root = nullptr;
    stack->setRootPageFactory([&root] { return root = new QLabel(QStringLiteral("root")); });
    stack->replaceWithRootPage();
    settle();
    EXPECT_EQ(stack->pages(), QList<QWidget*>{root});
    // The value 3 was stored under the same key on the first page, so finding one here would mean
    // that storage is shared between pages.
    EXPECT_FALSE(ui::PageStack::storedValue(root, "tab").isValid()) << "storage outlived its page";
}

TEST_F(WindowTest, DialogResultsAndDismissal) {
    auto* dialog = new ui::Dialog(QStringLiteral("Question"));
    auto answer = ui::showDialog(&window, dialog, false);
    ASSERT_EQ(ui::openDialog(&window), dialog);
    // Clicks near the backdrop's corner. The dialog was opened with false, so this click must not
    // close it.
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("dialogBackdrop")), Qt::LeftButton, {},
                      QPoint(2, 2));
    EXPECT_EQ(ui::openDialog(&window), dialog); // not dismissible
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->finish(QStringLiteral("yes")); }, Qt::QueuedConnection);
    EXPECT_EQ(await(std::move(answer)).toString(), QStringLiteral("yes"));

    auto* dismissible = new ui::Dialog(QStringLiteral("Other"));
    auto none = ui::showDialog(&window, dismissible, true);
    // The click is queued so that it comes during the wait. Dismissal gives the caller an invalid
    // value, unlike finish(), which hands over its argument.
    QMetaObject::invokeMethod(
        &window,
        [this] {
            QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("dialogBackdrop")), Qt::LeftButton,
                              {}, QPoint(2, 2));
        },
        Qt::QueuedConnection);
    EXPECT_FALSE(await(std::move(none)).isValid());
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
}

TEST_F(WindowTest, FloatingMessageReplacesTheCurrentOneAndFloatsOverPages) {
    ui::showMessage(stack, QStringLiteral("Saved."));
    ui::showMessage(stack, QStringLiteral("Sent."));
    // The messages were sent through the stack but the host is looked up through the window, so
    // both must lead to the same host.
    auto* host = ui::MessageHost::of(&window);
    EXPECT_EQ(host->current(), QStringLiteral("Sent."));
    EXPECT_EQ(host->history(), (QStringList{QStringLiteral("Saved."), QStringLiteral("Sent.")}));
    EXPECT_TRUE(host->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so being less than the height means
    // the message ends within the window.
    EXPECT_LT(host->geometry().bottom(), window.height());
}

TEST_F(WindowTest, AFloatingMessageCoversNoControlOrElseSitsAboveTheFocusedOne) {
    // A page whose controls the row's layout puts, at window coordinates.
    const struct Case {
        const char* name;
        // Window coordinates; an empty list asks for the grid built below. The expected bounds
        // follow from the rectangles: 600 - 24 = 576 with the bottom free, 470 for the top of the
        // upper button in the second case, and 300 for the top of the field in the third.
        QList<QRect> buttons;
        QRect field;
        // Where the message's bottom edge belongs: at most this, and not above the field's top when 0.
        int bottomAtMost;
    } cases[] = {
        {"nothing at the bottom", {QRect(20, 20, 120, 40)}, QRect(20, 80, 200, 40), 600 - 24},
        // A compose box and its send button along the bottom edge, "Request support" above them.
        {"compose box at the bottom", {QRect(660, 540, 120, 44), QRect(340, 470, 160, 40)},
         QRect(20, 540, 630, 44), 470},
        // Buttons everywhere but the field in the middle.
        {"controls everywhere", {}, QRect(200, 300, 400, 40), 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = new QWidget;
        QList<QRect> taken = c.buttons;
        if (c.buttons.isEmpty()) {
            // Buttons of 96 x 46 every 100 x 50 pixels leave gaps of 4 pixels, too narrow for a
            // message. The four places that would meet the field are left out.
            for (int y = 0; y < 600; y += 50)
                for (int x = 0; x < 800; x += 100)
                    if (!QRect(x, y, 96, 46).intersects(c.field))
                        taken.append(QRect(x, y, 96, 46));
        }
        for (const QRect& rect : taken) {
            auto* button = new QPushButton(QStringLiteral("Press"), page);
            button->setGeometry(rect);
        }
        auto* field = new QLineEdit(page);
        field->setGeometry(c.field);
        stack->push(page);
        settle();
        // Focus is set before the message is shown, because the focused control is the one that
        // must stay uncovered when there is no free place.
        field->setFocus();
        ui::showMessage(page, QStringLiteral("Saved."));
        const QRect message = ui::MessageHost::of(&window)->geometry();
        // The two bounds on the bottom edge leave a narrow band: for 470 it must lie from 457 to
        // 470, so a message placed needlessly high fails too.
        EXPECT_LE(message.bottom(), c.bottomAtMost);
        EXPECT_GE(message.top(), 0);
        // As low as the rule lets it be.
        EXPECT_GE(message.bottom(), c.bottomAtMost - 12 - 1);
        EXPECT_FALSE(message.intersects(c.field));
        // With buttons everywhere some must be covered, so just the focused field is checked in
        // that case.
        if (c.buttons.isEmpty())
            continue;
        for (const QRect& rect : taken)
            EXPECT_FALSE(message.intersects(rect)) << rect.x() << "," << rect.y();
    }
}

} // namespace
