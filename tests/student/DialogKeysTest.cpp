/*
 * Works the dialogs with the keyboard alone, checking where the focus starts, how Tab moves it and
 * what Enter does. The first test runs a table in which each row says how to open a dialog, which
 * widget must have the focus and what to type there; one loop then puts them all through the same
 * steps. The second test checks the values dialogs return. Dialogs opened directly go through
 * show(), which keeps their pending result in the fixture, while the others are opened by their
 * page or their own open function.
 */
#include "StudentPageFixture.h"

#include "shell/StaffMfaManagementCard.h"
#include "shell/StaffTotpChallenge.h"
#include "student/BudgetPlannerDialog.h"
#include "student/ConsultationRescheduleDialog.h"
#include "student/StudentProfilePage.h"
#include "ui/Dialog.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <optional>

namespace {

class DialogKeysTest : public StudentPageFixture {
protected:
    // Dialogs shown straight over the window, with the value they close with.
    std::optional<QCoro::Task<QVariant>> shown;

    // Stays empty until savePlanner() has run, so has_value() tells whether the planner was saved
    // at all.
    std::optional<records::BudgetPlannerProfile> savedPlanner;

    // Keeps the task so that a test can await the closing value later. emplace() destroys the task
    // held before, so the earlier dialog must be finished with by then.
    void show(ui::Dialog* dialog) { shown.emplace(ui::showDialog(&window, dialog)); }
    // Takes the profile by value, so it lives in the coroutine's own frame, and ends without
    // waiting for anything.
    QCoro::Task<void> savePlanner(records::BudgetPlannerProfile edited) {
        savedPlanner = std::move(edited);
        co_return;
    }
    ui::Dialog* dialog() { return ui::openDialog(&window); }
};

// Every dialog of the student workspace and the shell opens on its first field (or its choice), Tab
// starts there and stays in the dialog, and Enter presses its main button (a text of several lines takes
// Enter as a new line; its main button is then a Tab or two away, and Enter presses it).
TEST_F(DialogKeysTest, EveryDialogOpensOnItsFirstFieldTabStartsThereAndEnterPressesItsMainButton) {
    const QString mine = QString::fromLatin1(email);
    const struct Row {
        const char* title;
        std::function<void()> open;
        // The field it opens on.
        std::function<QWidget*(ui::Dialog*)> first;
        // Enters something there.
        std::function<void(QWidget* first)> fill;
        bool enterInTheFieldPresses = true;
    } rows[] = {
        {"Data copy or export request",
         [this] { click(button("Request data copy", open(new StudentProfilePage(QString::fromLatin1(email))))); },
         [](ui::Dialog* d) { return d->findChild<QPlainTextEdit*>(); },
         [](QWidget* first) { QTest::keyClicks(first, "My bank letters"); }, false},
        {"Change date and time",
         [this] {
             records::ConsultationRecord consultation;
             consultation.topic = QStringLiteral("Visa guidance");
             consultation.timeSlot = QStringLiteral("Monday 10:00");
             show(new ConsultationRescheduleDialog(consultation, {"Monday 10:00", "Tuesday 11:00"},
                                                   QSizeF(window.size())));
         },
         [](ui::Dialog* d) { return static_cast<ConsultationRescheduleDialog*>(d)->slotChoice(); },
         [](QWidget* first) { QTest::keyClick(first, Qt::Key_Down); }},
        {"Scholarship and budget planner",
         [this] {
             records::BudgetPlannerProfile planner;
             planner.tuitionFee = 18000;
             // Started without waiting for it: the row has to return while the dialog is still
             // open, so that the loop can send it keys.
             store->startDetached(BudgetPlannerDialog::open(open(new QWidget), planner,
                                                            [this](records::BudgetPlannerProfile edited) {
                                                                return savePlanner(std::move(edited));
                                                            }),
                                  "test", "budget dialog");
         },
         // The tuition is filled in: the first empty amount.
         [](ui::Dialog* d) { return d->findChildren<ui::TextField*>().value(1)->lineEdit(); },
         [](QWidget* first) { QTest::keyClicks(first, "9500"); }},
        {"Verify staff sign-in",
         [this] { show(new StaffTotpChallengeDialog(cloud::MultiFactorInfo{"f1", "Phone", "totp"})); },
         [](ui::Dialog* d) { return d->findChild<ui::TextField*>()->lineEdit(); },
         [](QWidget* first) { QTest::keyClicks(first, "123456"); }},
        {"Set up staff MFA",
         [this] {
             show(new StaffTotpEnrollmentDialog(cloud::TotpSecret{"JBFHX9CSUMMI2IFV"},
                                                "otpauth://totp/Velmora:grace", "grace@velmora.example",
                                                QSizeF(window.size())));
         },
         [](ui::Dialog* d) { return static_cast<StaffTotpEnrollmentDialog*>(d)->codeField()->lineEdit(); },
         [](QWidget* first) { QTest::keyClicks(first, "654321"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        row.open();
        settle();
        ui::Dialog* open = dialog();
        ASSERT_NE(open, nullptr);
        // Checked before the row looks for its first field, because some rows cast the dialog to
        // its class without a test.
        ASSERT_EQ(open->title(), row.title);
        QWidget* first = row.first(open);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(window.focusWidget(), first);

        // Tab goes on from the first field to another control of the dialog; Shift+Tab comes back.
        QTest::keyClick(first, Qt::Key_Tab);
        // Leaving the field is checked as well as staying in the dialog; a Tab that did nothing
        // would pass the second check alone.
        EXPECT_NE(window.focusWidget(), first);
        EXPECT_TRUE(open->isAncestorOf(window.focusWidget()));
        QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(window.focusWidget(), first);

        row.fill(first);
        QTest::keyClick(first, Qt::Key_Return);
        settle();
        if (!row.enterInTheFieldPresses) {
            EXPECT_EQ(dialog(), open);
            // Four Tabs at most, so a dialog whose main button cannot be reached fails the
            // assertion below instead of looping for ever.
            for (int tab = 0; tab < 4 && window.focusWidget() != open->primaryAction(); ++tab)
                QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(window.focusWidget(), open->primaryAction());
            QTest::keyClick(window.focusWidget(), Qt::Key_Return);
        }
        // The dialog must be gone before the next row opens its own, as dialog() would otherwise
        // still find this one.
        ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
        settle();
    }
    // The request reaches the store some time after its dialog has closed, hence the wait. It
    // shows that Enter really sent the form and didn't merely close it.
    EXPECT_TRUE(waitUntil([&] { return store->privacyRequestsForStudent(mine).size() == 1; }));
    ASSERT_TRUE(savedPlanner.has_value());
    // Only the second amount was typed into, so 9500 here shows that the focus skipped the tuition
    // already filled in.
    EXPECT_EQ(savedPlanner->livingCost, 9500);
}

TEST_F(DialogKeysTest, TheValuesChosenWithTheKeysAreTheOnesTheDialogsCloseWith) {
    records::ConsultationRecord consultation;
    consultation.timeSlot = QStringLiteral("Monday 10:00");
    show(new ConsultationRescheduleDialog(consultation, {"Monday 10:00", "Tuesday 11:00"},
                                          QSizeF(window.size())));
    // Sent to whatever has the focus, with no settle() in between: the dialog must have taken it
    // by the time show() returns. Down moves the choice from the first slot to the second.
    QTest::keyClick(window.focusWidget(), Qt::Key_Down);
    // The Enter of the number pad is a key of its own in Qt, apart from Return, and must press the
    // main button as well.
    QTest::keyClick(window.focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    // Moves the task out of the optional, which then holds a used-up one until the next show()
    // replaces it.
    EXPECT_EQ(await(std::move(*shown)).toString(), "Tuesday 11:00");

    show(new StaffTotpChallengeDialog(cloud::MultiFactorInfo{"f1", "Phone", "totp"}));
    QTest::keyClicks(window.focusWidget(), "123456");
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(await(std::move(*shown)).toString(), "123456");
}

} // namespace
