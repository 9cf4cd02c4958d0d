/*
 * Drives the date and time picker dialogs as a user would, with keys, clicks and typing, and
 * checks the answer each one gives. A test calls pickDate or pickTime, which returns a pending
 * answer, finds the open dialog through openPicker, acts on it and then awaits the answer.
 * Dismissing a dialog yields an empty optional. A chosen day comes back as the start of that day
 * in local time, so the fixture fixes the time zone, and it sets animations to zero duration so
 * that a few turns of the event loop are enough.
 */
#include "ScopedTheme.h"
#include "ScopedTimeZone.h"
#include "TempDataDir.h"

#include "ui/DateTimePickers.h"
#include "ui/Effects.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Six turns let work that queues further work finish. Deferred deletions are sent explicitly
// because processEvents does not run them while no event loop is active, and a closed dialog could
// otherwise still be found.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The range given to the date pickers. Both ends can be selected, as the tests of days outside the
// range show.
const QDate first(2025, 1, 1);
const QDate last(2030, 1, 1);

// A window that the pickers open over, in a zone where local midnight is not UTC's.
class PickerTest : public ::testing::Test {
public:
    ScopedTimeZone zone{"Asia/Kolkata"};
    ScopedTheme theme;
    ui::ScopedDurationScale instant{0};
    QWidget window;

    void SetUp() override {
        window.resize(800, 600);
        window.show();
        settle();
    }

    // Settles first so that the dialog is up. The result is null when no dialog is open or when it
    // is of another class, so callers assert on it before use.
    template <class Picker> Picker* openPicker() {
        settle();
        return qobject_cast<Picker*>(ui::openDialog(&window));
    }
    // The key goes where the keyboard is, as the user's would.
    void key(Qt::Key key) {
        // The window's own focus widget is used, not the application's, because it is known even
        // when the test window is not the active one.
        QWidget* focused = window.focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
    }
    // Clicks a day of the month shown: the grid starts with the last days of the month before and ends
    // with the first days of the next, so a small number is looked for from the top, a large one from
    // the bottom.
    static void clickDay(ui::DatePickerDialog* picker, int day, bool twice = false) {
        auto* view = picker->calendar()->findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        QAbstractItemModel* model = view->model();
        // Row 0 of the calendar's model holds the weekday headings, so it is left out here and
        // skipped again by the 1 + below. Seven rows of seven columns give 42 day cells.
        const int cells = (model->rowCount() - 1) * model->columnCount();
        for (int n = 0; n < cells; ++n) {
            // The position n counts from the top for days up to 14 and from the bottom for later
            // ones. Looking for 24 March 2026 from the top could meet 24 February in the leading
            // week, and looking for 2 March from the bottom would meet 2 April.
            const int at = day <= 14 ? n : cells - 1 - n;
            const QModelIndex cell = model->index(1 + at / model->columnCount(), at % model->columnCount());
            if (model->data(cell).toInt() != day)
                continue;
            // visualRect is in viewport coordinates, so the click has to go to the viewport and
            // not to the view.
            const QPoint centre = view->visualRect(cell).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
            // The second press of a double click arrives as the double click itself.
            if (twice)
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
            return;
        }
        FAIL() << "no cell for day " << day;
    }
    void clickOutside(ui::Dialog* dialog) {
        // The press goes to the widget that holds the dialog, close to its corner, where the card
        // does not reach.
        QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    }
};

// Each way of choosing starts from 10 March 2026 with a fresh dialog. Keys, the OK button and a
// double click close it themselves, while a single click just moves the selection.
TEST_F(PickerTest, TheCalendarOpensOnTheInitialDayAndTheChosenDayIsLocalMidnight) {
    const struct Case {
        const char* name;
        std::function<void(PickerTest&, ui::DatePickerDialog*)> choose;
        QDate chosen;
    } cases[] = {
        {"Enter", [](PickerTest& t, ui::DatePickerDialog*) { t.key(Qt::Key_Return); }, QDate(2026, 3, 10)},
        {"arrows then Enter",
         [](PickerTest& t, ui::DatePickerDialog*) {
             // Right moves one day, from the 10th to the 11th, and Down one week, to the 18th. The
             // keypad Enter then accepts it.
             t.key(Qt::Key_Right);
             t.key(Qt::Key_Down);
             t.key(Qt::Key_Enter);
         },
         QDate(2026, 3, 18)},
        {"OK", [](PickerTest&, ui::DatePickerDialog* d) { d->okButton()->click(); }, QDate(2026, 3, 10)},
        {"a click on a day, then OK",
         [](PickerTest&, ui::DatePickerDialog* d) {
             // A single click selects the day and leaves the dialog open, so the selection can be
             // checked before OK.
             clickDay(d, 2);
             EXPECT_EQ(d->calendar()->selectedDate(), QDate(2026, 3, 2));
             d->okButton()->click();
         },
         QDate(2026, 3, 2)},
        {"a double click on a day", [](PickerTest&, ui::DatePickerDialog* d) { clickDay(d, 26, true); },
         QDate(2026, 3, 26)},
        {"a click on a late day, then Enter",
         [](PickerTest& t, ui::DatePickerDialog* d) {
             // The click must leave the keyboard in the calendar, or the Return that follows would
             // not accept the 24th.
             clickDay(d, 24);
             t.key(Qt::Key_Return);
         },
         QDate(2026, 3, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer is still pending here, which lets the test operate the dialog before awaiting
        // it.
        auto answer = ui::pickDate(&window, first, last, QDate(2026, 3, 10));
        auto* picker = openPicker<ui::DatePickerDialog>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->title(), "Select date");
        EXPECT_EQ(picker->calendar()->selectedDate(), QDate(2026, 3, 10));
        EXPECT_EQ(picker->calendar()->monthShown(), 3);
        EXPECT_EQ(picker->calendar()->yearShown(), 2026);
        EXPECT_EQ(picker->calendar()->minimumDate(), first);
        EXPECT_EQ(picker->calendar()->maximumDate(), last);
        // The keyboard starts in the calendar.
        EXPECT_TRUE(picker->calendar()->isAncestorOf(window.focusWidget()));
        c.choose(*this, picker);
        const std::optional<QDateTime> chosen = await(std::move(answer));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->date(), c.chosen);
        EXPECT_EQ(chosen->time(), QTime(0, 0));
        // The time has to be expressed in local time, not merely be equal to the right instant in
        // UTC.
        EXPECT_EQ(chosen->timeSpec(), Qt::LocalTime);
        // Midnight in Kolkata, five and a half hours before UTC's.
        EXPECT_EQ(chosen->toUTC(), QDateTime(c.chosen.addDays(-1), QTime(18, 30), Qt::UTC));
        // Lets the closed dialog be deleted, so the next case finds its own dialog and not this
        // one.
        settle();
        EXPECT_EQ(ui::openDialog(&window), nullptr);
    }
}

// Each way of dismissing is tried on both pickers, since each dialog has a cancel button of its
// own and answers with its own type.
TEST_F(PickerTest, EscapeAClickOutsideAndCancelChooseNoDayOrTime) {
    const struct Case {
        const char* name;
        std::function<void(PickerTest&, ui::Dialog*, QPushButton* cancel)> dismiss;
    } cases[] = {
        {"Escape", [](PickerTest& t, ui::Dialog*, QPushButton*) { t.key(Qt::Key_Escape); }},
        {"a click outside", [](PickerTest& t, ui::Dialog* d, QPushButton*) { t.clickOutside(d); }},
        {"Cancel", [](PickerTest&, ui::Dialog*, QPushButton* cancel) { cancel->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto day = ui::pickDate(&window, first, last, QDate(2026, 3, 10));
        auto* datePicker = openPicker<ui::DatePickerDialog>();
        ASSERT_NE(datePicker, nullptr);
        c.dismiss(*this, datePicker, datePicker->cancelButton());
        // The initial day was selected when the dialog closed, yet it must not come back as a
        // choice.
        EXPECT_FALSE(await(std::move(day)).has_value());

        auto time = ui::pickTime(&window, QTime(9, 5));
        auto* timePicker = openPicker<ui::TimePickerDialog>();
        ASSERT_NE(timePicker, nullptr);
        c.dismiss(*this, timePicker, timePicker->cancelButton());
        EXPECT_FALSE(await(std::move(time)).has_value());
        settle();
        EXPECT_EQ(ui::openDialog(&window), nullptr);
    }
}

// The calendar cannot select a day outside its range: it opens on the nearer end, and the user moves on
// from there to any day inside.
TEST_F(PickerTest, AnInitialDayOutsideTheRangeOpensOnTheNearerEndAndLetsTheUserChooseInside) {
    // Each case gives the day asked for, the day the calendar should open on, one key press and
    // the day that press leads to. From 1 January 2025 Right gives the 2nd and Down the 8th. From
    // 1 January 2030 Left gives 31 December 2029. An invalid date is treated like one before the
    // range.
    const struct Case {
        const char* name;
        QDate initial;
        QDate opening;
        Qt::Key move;
        QDate chosen;
    } cases[] = {
        {"before the range", QDate(2024, 6, 15), first, Qt::Key_Right, QDate(2025, 1, 2)},
        {"long before", QDate(1999, 12, 31), first, Qt::Key_Down, QDate(2025, 1, 8)},
        {"after the range", QDate(2031, 5, 5), last, Qt::Key_Left, QDate(2029, 12, 31)},
        {"no date", QDate(), first, Qt::Key_Right, QDate(2025, 1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rule is checked on its own first, then through the open calendar, which tells a
        // wrong calculation from a calendar that ignored it.
        EXPECT_EQ(ui::DatePickerDialog::openingDay(first, last, c.initial), c.opening);
        auto answer = ui::pickDate(&window, first, last, c.initial);
        auto* picker = openPicker<ui::DatePickerDialog>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->calendar()->selectedDate(), c.opening);
        EXPECT_EQ(picker->calendar()->monthShown(), c.opening.month());
        EXPECT_EQ(picker->calendar()->yearShown(), c.opening.year());
        // Past the end the keys do nothing.
        key(c.opening == first ? Qt::Key_Left : Qt::Key_Right);
        EXPECT_EQ(picker->calendar()->selectedDate(), c.opening);
        // One step inwards, so the answer differs from the opening day and shows that the keys
        // work from there.
        key(c.move);
        key(Qt::Key_Return);
        const std::optional<QDateTime> chosen = await(std::move(answer));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, QDateTime(c.chosen, QTime(0, 0)));
        settle();
    }
}

TEST_F(PickerTest, ADayWhoseMidnightIsSkippedStartsAtItsFirstHour) {
    // Chile moved its clocks from midnight to one o'clock on 7 September 2025.
    ScopedTimeZone santiago("America/Santiago");
    auto answer = ui::pickDate(&window, first, last, QDate(2025, 9, 7));
    auto* picker = openPicker<ui::DatePickerDialog>();
    ASSERT_NE(picker, nullptr);
    // Accepts the opening day as it stands. No time 00:00 exists on that day in this zone, so the
    // answer must be moved on to the first time that does.
    picker->okButton()->click();
    const std::optional<QDateTime> chosen = await(std::move(answer));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_TRUE(chosen->isValid());
    EXPECT_EQ(chosen->date(), QDate(2025, 9, 7));
    EXPECT_EQ(chosen->time(), QTime(1, 0));
}

// Each case opens the picker at a given time, sets another one by its own means and compares the
// answer. The hour box has the focus at the start, so the first key presses act on the hour.
TEST_F(PickerTest, TheTimePickerAnswersTheHourAndMinuteSetByKeysArrowsOrTyping) {
    const struct Case {
        const char* name;
        QTime initial;
        std::function<void(PickerTest&, ui::TimePickerDialog*)> set;
        QTime chosen;
    } cases[] = {
        {"Enter at once", QTime(9, 5), [](PickerTest& t, ui::TimePickerDialog*) { t.key(Qt::Key_Return); },
         QTime(9, 5)},
        {"arrow keys, Tab and typing", QTime(9, 5),
         [](PickerTest& t, ui::TimePickerDialog* d) {
             // Two steps up take the hour from 9 to 11, and Tab moves on to the minutes.
             t.key(Qt::Key_Up);
             t.key(Qt::Key_Up);
             t.key(Qt::Key_Tab);
             EXPECT_EQ(t.window.focusWidget(), d->minuteBox());
             // Selecting the text first makes the typed 45 replace the 05 instead of being added
             // to it.
             d->minuteBox()->selectAll();
             QTest::keyClicks(d->minuteBox(), QStringLiteral("45"));
             t.key(Qt::Key_Enter);
         },
         QTime(11, 45)},
        {"the hour wraps past midnight", QTime(23, 30),
         [](PickerTest& t, ui::TimePickerDialog* d) {
             // The hour goes from 23 to 0 and the minutes stay at 30.
             t.key(Qt::Key_Up);
             d->okButton()->click();
         },
         QTime(0, 30)},
        {"the arrows of the pointer", QTime(14, 0),
         [](PickerTest&, ui::TimePickerDialog* d) {
             QList<QToolButton*> arrows = d->findChildren<QToolButton*>();
             ASSERT_EQ(arrows.size(), 4);
             // Hour up, hour down, minute up, minute down; the minute wraps below 00.
             QTest::mouseClick(arrows[0], Qt::LeftButton);
             // The minute goes from 00 to 59 without taking an hour back, so 14:00 with one hour
             // up and one minute down gives 15:59.
             QTest::mouseClick(arrows[3], Qt::LeftButton);
             d->okButton()->click();
         },
         QTime(15, 59)},
        {"no time opens on midnight", QTime(),
         [](PickerTest&, ui::TimePickerDialog* d) { d->okButton()->click(); }, QTime(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = ui::pickTime(&window, c.initial);
        auto* picker = openPicker<ui::TimePickerDialog>();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->title(), "Select time");
        EXPECT_EQ(window.focusWidget(), picker->hourBox());
        // An invalid time is shown as 00:00. Both boxes pad to two digits, so 9:05 has to read 09
        // and 05.
        const QTime shown = c.initial.isValid() ? c.initial : QTime(0, 0);
        EXPECT_EQ(picker->hourBox()->text(), QStringLiteral("%1").arg(shown.hour(), 2, 10, QChar('0')));
        EXPECT_EQ(picker->minuteBox()->text(), QStringLiteral("%1").arg(shown.minute(), 2, 10, QChar('0')));
        c.set(*this, picker);
        const std::optional<QTime> chosen = await(std::move(answer));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(*chosen, c.chosen);
        settle();
    }
}

TEST_F(PickerTest, BothPickersFitAPhoneWidthAndFollowTheWindow) {
    // Shared by both pickers, which is why it asks for the base dialog class. It closes the dialog
    // without a value and restores the window size, so the second picker starts from the same
    // width as the first.
    const auto fitsAndFollows = [this] {
        auto* picker = openPicker<ui::Dialog>();
        ASSERT_NE(picker, nullptr);
        const int wide = picker->width();
        // The window shrinks while the dialog is open, so the dialog has to adapt and not just
        // open at the right size. With 16 pixels kept free on each side, 390 leaves at most 358.
        window.resize(390, 844);
        settle();
        EXPECT_LE(picker->width(), wide);
        EXPECT_LE(picker->width(), 390 - 32);
        EXPECT_GE(picker->geometry().left(), 16);
        // Nothing in the card reaches past its right edge.
        for (QWidget* child : picker->findChildren<QWidget*>()) {
            if (child->isVisibleTo(picker)) {
                // Maps the child's right edge into the dialog's coordinates, so nested children
                // are measured against the card and not against their own parent.
                EXPECT_LE(child->mapTo(picker, QPoint(child->width(), 0)).x(), picker->width())
                    << child->metaObject()->className();
            }
        }
        picker->finish();
        window.resize(800, 600);
        settle();
    };
    auto day = ui::pickDate(&window, first, last, QDate(2026, 3, 10));
    fitsAndFollows();
    EXPECT_FALSE(await(std::move(day)).has_value());
    auto time = ui::pickTime(&window, QTime(9, 0));
    fitsAndFollows();
    EXPECT_FALSE(await(std::move(time)).has_value());
}

} // namespace
