/*
 * Tests the budget dialog through its fields, buttons and save callback, and the application case
 * card through the texts it shows. The dialog runs as a detached task on a host page while the
 * test types and clicks. Saving calls back into the fixture, which either keeps the edited planner
 * or throws, so a test chooses the outcome with a flag before it clicks. The card tests need no
 * callback: one calls a static text function, the other reads labels and chips from a shown card.
 */
#include "StudentPageFixture.h"

#include "cloud/CloudError.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "student/BudgetPlannerDialog.h"
#include "student/StudentApplicationCaseCard.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QPushButton>

#include <optional>
#include <stdexcept>

namespace {

class BudgetPlannerDialogTest : public StudentPageFixture {
protected:
    // Empty means that no save has gone through, which lets a test tell an untouched planner from
    // one saved with zeros.
    std::optional<records::BudgetPlannerProfile> saved;
    bool failSave = false;
    bool holdSave = false;

    // The task is started detached, so control returns here while the dialog is still open and the
    // test can operate it. The dialog is looked up after settling and may be null if none is open.
    BudgetPlannerDialog* openDialog(const records::BudgetPlannerProfile& planner) {
        auto* host = open(new QWidget);
        store->startDetached(BudgetPlannerDialog::open(host, planner,
                                                       [this](records::BudgetPlannerProfile edited) {
                                                           // The lambda merely forwards to a member coroutine
                                                           // and is not one itself, so the running task does
                                                           // not depend on the lambda's captures staying alive.
                                                           return save(std::move(edited));
                                                       }),
                             "test", "budget dialog");
        settle();
        return static_cast<BudgetPlannerDialog*>(ui::openDialog(host));
    }
    // The co_return makes this a coroutine, so the exception does not leave the call itself; it is
    // held in the task and rethrown where the dialog's code awaits it.
    QCoro::Task<void> save(records::BudgetPlannerProfile edited) {
        if (failSave)
            throw std::runtime_error("Exception: The planner could not be saved right now.");
        saved = std::move(edited);
        co_return;
    }
};

TEST_F(BudgetPlannerDialogTest, FieldsShowRoundedAmountsAndSaveReadsThemLeniently) {
    records::BudgetPlannerProfile planner;
    planner.tuitionFee = 1499.6;
    planner.notes = QStringLiteral("Sponsor");
    BudgetPlannerDialog* dialog = openDialog(planner);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->amountFields()[0]->text(), "1500");
    // An amount that was not set shows as an empty field, not as "0".
    EXPECT_EQ(dialog->amountFields()[1]->text(), "");
    EXPECT_EQ(dialog->notesField()->text(), "Sponsor");

    // Separators, words and the minus sign are dropped, so "GBP 9,000" reads as 9000 and "-300" as
    // 300. Text that still is no number, such as "1.2.3", and blanks read as 0.
    const struct {
        const char* typed;
        double read;
    } cases[] = {{"12,500", 12500}, {"GBP 9,000", 9000},  {"-300", 300},
                 {"1.2.3", 0},      {"about 5000", 5000}, {"  ", 0}};
    // Shifted by one because field 0, the tuition fee, stays as shown: 1499.6 was displayed as
    // "1500" and is read back from that text.
    for (int i = 0; i < 6; ++i)
        dialog->amountFields()[i + 1]->setText(QString::fromUtf8(cases[i].typed));
    dialog->notesField()->setText("  Ask about bursaries  ");
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(saved->tuitionFee, 1500) << "the shown, rounded amount is stored";
    // Listed in the order of fields 1 to 6, so that index i matches the text typed from row i.
    const double read[] = {saved->livingCost,        saved->depositAmount, saved->visaCost,
                           saved->scholarshipTarget, saved->monthlyBudget, saved->accommodationBudget};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read[i], cases[i].read) << cases[i].typed;
    EXPECT_EQ(saved->notes, "Ask about bursaries");
    ASSERT_TRUE(waitUntil([&] { return message() == "Budget planner updated."; }));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
}

TEST_F(BudgetPlannerDialogTest, AFailedSaveKeepsTheDialogAndItsEditsAndSaysWhy) {
    failSave = true;
    BudgetPlannerDialog* dialog = openDialog({});
    dialog->amountFields()[0]->setText("9000");
    click(dialog->saveButton());
    settle();
    // The same pointer shows that the dialog stayed open and was not replaced by a new one.
    ASSERT_EQ(ui::openDialog(&window), dialog);
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_EQ(dialog->amountFields()[0]->text(), "9000");
    ASSERT_TRUE(dialog->failureBanner()->isVisibleTo(dialog));
    // The thrown text starts with "Exception: ", which the banner leaves out.
    EXPECT_EQ(dialog->failureBanner()->messageLabel()->text(), "The planner could not be saved right now.");

    // The second try goes through.
    failSave = false;
    // Nothing is typed again, so the 9000 saved here must come from the edit kept after the
    // failure.
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
    EXPECT_EQ(saved->tuitionFee, 9000);
}

TEST_F(BudgetPlannerDialogTest, CancelEscapeAndAClickOutsideCloseWithoutSaving) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        BudgetPlannerDialog* dialog = openDialog({});
        // An edit is pending in each round, so closing really has something to discard.
        dialog->amountFields()[0]->setText("100");
        if (way == 0)
            click(dialog->cancelButton());
        else if (way == 1)
            QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        // Both the key and the outside click go to the dialog's parent, the click to a point near
        // its corner, away from the dialog.
        settle();
        EXPECT_EQ(ui::openDialog(&window), nullptr);
        EXPECT_FALSE(saved.has_value());
    }
}

TEST(StudentApplicationCaseCardTest, CountsReadyDocumentsByExactStatus) {
    records::StudentApplicationCase withItems;
    // "Received" and "Accepted" count as ready. The lower-case "received" does not, which gives 2
    // of 5.
    for (const char* status : {"Received", "Accepted", "Pending", "Rejected", "received"})
        withItems.documentChecklist.append({QStringLiteral("Doc"), QString::fromUtf8(status), {}});
    EXPECT_EQ(StudentApplicationCaseCard::documentsReadyText(withItems), "2/5 docs ready");
    EXPECT_EQ(StudentApplicationCaseCard::documentsReadyText({}), "0/0 docs ready");
}

// Has a name of its own because googletest does not allow TEST and TEST_F in the same suite, and
// this card needs the window.
class StudentApplicationCaseCardShownTest : public StudentPageFixture {};

TEST_F(StudentApplicationCaseCardShownTest, ShowsOfferAndVisaTwiceAndHidesABlankNote) {
    records::StudentApplicationCase applicationCase;
    applicationCase.universityName = "Northbridge University";
    applicationCase.courseName = "MSc Data Science";
    applicationCase.offerStatus = "Offer received";
    applicationCase.depositStatus = "Paid";
    applicationCase.statusNote = "   ";
    auto* card = open(new StudentApplicationCaseCard(applicationCase));
    const QStringList shown = texts(card);
    // The list compares whole strings, so the line with a colon is distinct from the chip "Offer
    // Offer received" checked below.
    EXPECT_EQ(shown.count("Offer: Offer received"), 1);
    EXPECT_EQ(shown.count("Deposit: Paid"), 1);
    QStringList chips;
    for (auto* chip : card->findChildren<InfoChip*>())
        chips.append(chip->label()->text());
    EXPECT_TRUE(chips.contains("Offer Offer received"));
    // The visa status was never set above, so this is the text shown for its default.
    EXPECT_TRUE(chips.contains("Visa Not started"));
    EXPECT_FALSE(chips.contains("Deposit Paid"));
    EXPECT_FALSE(shown.contains("   "));
    EXPECT_TRUE(shown.contains("Document checklist"));
}

} // namespace
