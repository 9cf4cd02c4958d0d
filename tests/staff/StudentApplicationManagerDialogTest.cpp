/*
 * Drives the dialog in which staff edit a student's application cases, and compares three things:
 * what the cards show, the copies the dialog holds in applications(), and the cases in the store.
 * Edits gather on the copies and reach the store only when Save sends the cases one after another.
 * Cards and copies share one order, earliest deadline first, so with the sample cases index 0 is
 * King's College London, 1 is UCL and 2 is Edinburgh. Clock and time zone are fixed, which lets
 * the tests compare stamps and deadlines exactly.
 */
#include "RecordEditorInput.h"
#include "ScopedTimeZone.h"
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "staff/StudentApplicationManagerDialog.h"
#include "store/Formatting.h"
#include "ui/Button.h"
#include "ui/Choice.h"
#include "ui/DateTimePickers.h"
#include "ui/ElidedLabel.h"
#include "ui/TextArea.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

using record_editor_input::pick;
using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

// 2026-07-01 09:30:15.250 UTC: 10:30 in London, on summer time.
constexpr qint64 julyMorning = 1'782'898'215'250'000;
const QString ada = consultancy::ada;

// Lee's window over the consultancy, Ada holding the three sample cases (saved middle deadline first).
class StudentApplicationManagerDialogTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    // The deadlines in these tests are built from a date and a time without a zone, which Qt takes
    // as local time, so the machine's own zone must not decide which instant they mean.
    ScopedTimeZone zone{"Europe/London"};
    cloud::FixedClock clock{julyMorning};
    // Refers to clock, so it has to be declared after it: clock is then built first and destroyed
    // last.
    cloud::ScopedClock useClock{clock};
    QWidget* page = nullptr;

    // The cases are added before any test opens the dialog, because the dialog takes its copies at
    // opening.
    void SetUp() override {
        StaffPageFixture::SetUp();
        signInToConsultancy();
        consultancy::addApplicationCases(*store, ada);
        page = open(new QWidget);
        // The tests send keys to window.focusWidget() and check where the focus is, which needs an
        // active window.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Opens the dialog for the student of that email without waiting for open() to end. The result
    // is null if no manager dialog came up. It uses page, so SetUp must have run.
    StudentApplicationManagerDialog* openManager(const QString& email = ada) {
        store->startDetached(StudentApplicationManagerDialog::open(page, email),
                             QStringLiteral("StudentApplicationManagerDialogTest"),
                             QStringLiteral("Manager"));
        settle();
        return qobject_cast<StudentApplicationManagerDialog*>(ui::openDialog(&window));
    }
    // Waits until the manager is no longer the open dialog and returns false if that does not
    // happen in time, so it belongs inside an ASSERT_TRUE.
    bool closed() {
        return waitUntil(
            [this] { return !qobject_cast<StudentApplicationManagerDialog*>(ui::openDialog(&window)); });
    }
    // The date picker opened from a card. While it stands over the manager it is the one
    // ui::openDialog reports; the cast gives null if the manager is still on top.
    ui::DatePickerDialog* picker() {
        settle();
        return qobject_cast<ui::DatePickerDialog*>(ui::openDialog(&window));
    }

    // The stored cases of the student, as the store holds them.
    QList<StudentApplicationCase> storedCases(const QString& email = ada) const {
        // A student who is not loaded counts as one without cases.
        const auto student = store->loadedStudent(email);
        return student ? student->applicationCases : QList<StudentApplicationCase>{};
    }
    StudentApplicationCase storedCase(const QString& id) const {
        for (const StudentApplicationCase& c : storedCases())
            if (c.id == id)
                return c;
        // An ASSERT cannot be used in a function that returns a value, so an unknown id is
        // recorded as a failure and an empty case lets the test run on.
        ADD_FAILURE() << "no case " << id.toStdString();
        return {};
    }
    // Counts over the whole audit trail, earlier changes included, so tests compare it with a
    // count taken beforehand.
    qsizetype caseUpdates() const {
        return std::count_if(store->auditTrail().cbegin(), store->auditTrail().cend(),
                             [](const auto& entry) { return entry.action == "Updated application case"; });
    }

    // A card's controls by label.
    static ui::Choice* choice(QWidget* card, const QString& label) {
        for (auto* c : card->findChildren<ui::Choice*>())
            if (c->label() == label)
                return c;
        return nullptr;
    }
    // Each checklist row has a choice labelled "Status", so choice() would find only the first.
    // The whole label is compared, which keeps "Offer status" and the like out.
    static QList<ui::Choice*> statusChoices(QWidget* card) {
        QList<ui::Choice*> found;
        for (auto* c : card->findChildren<ui::Choice*>())
            if (c->label() == "Status")
                found.append(c);
        return found;
    }
    static ui::TextArea* note(QWidget* card) { return card->findChild<ui::TextArea*>(); }
    // Found by the start of its text, since the rest is the date and changes with each pick.
    static ui::Button* deadlineButton(QWidget* card) {
        for (auto* b : card->findChildren<ui::Button*>())
            if (b->text().startsWith("Deadline "))
                return b;
        return nullptr;
    }
    // The title is the first elided label in the card, and a card without one would be a null
    // dereference here.
    static QString title(QWidget* card) { return card->findChild<ui::ElidedLabel*>()->text(); }
};

} // namespace

// Earliest deadline first, whatever order the student's list holds; every value as stored, one outside
// the options showing no selection; names and labels as plain text.
TEST_F(StudentApplicationManagerDialogTest, TheCasesShowEarliestDeadlineFirstAsStored) {
    // The store lists UCL first although King's College London has the earlier deadline, so the
    // order seen below can come only from the dialog's sorting.
    ASSERT_EQ(storedCases().first().id, "ucl-law");
    StudentApplicationManagerDialog* dialog = openManager();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Manage application cases");
    const QList<QWidget*> cards = dialog->cards();
    ASSERT_EQ(cards.size(), 3);
    QStringList titles;
    for (QWidget* card : cards)
        titles.append(title(card));
    EXPECT_EQ(titles, (QStringList{"King's College London · BA History", "UCL <b>London</b> · LLB Law",
                                   "University of Edinburgh · MSc Mathematics"}));
    // Plain text shows the <b> in the university's name as typed characters; Qt's automatic format
    // would take it for markup and turn it into bold type.
    EXPECT_EQ(cards[1]->findChild<ui::ElidedLabel*>()->textFormat(), Qt::PlainText);

    QWidget* ucl = cards[1];
    const StudentApplicationCase stored = storedCase("ucl-law");
    // The stored stage, "Interview booked", is not among the ten options, hence the empty text in
    // the first row. The count of entries shows that the dialog did not add the stored value as
    // one more option.
    const struct {
        const char* label;
        const char* shown;
        int options;
    } fields[] = {{"Case stage", "", 10},
                  {"Offer status", "Awaiting submission", 5},
                  {"Deposit status", "Not started", 3},
                  {"CAS status", "Not started", 3},
                  {"Visa status", "Planning", 4}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.label);
        ui::Choice* shown = choice(ucl, field.label);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->comboBox()->currentText(), field.shown);
        EXPECT_EQ(shown->comboBox()->count(), field.options) << "no entry of its own for a stored value";
    }
    // Index -1 is Qt's "nothing selected". Index 9 is the last of the ten stages.
    EXPECT_EQ(choice(ucl, "Case stage")->comboBox()->currentIndex(), -1);
    EXPECT_EQ(choice(ucl, "Case stage")->comboBox()->itemText(9), "Enrolled");
    EXPECT_EQ(deadlineButton(ucl)->text(), "Deadline " + formatCalendarDate(stored.deadline));
    EXPECT_EQ(note(ucl)->label(), "Student-facing note");
    EXPECT_EQ(note(ucl)->text(), "Interview on the 12th; bring the reference.");
    EXPECT_NE(label("Checklist", ucl), nullptr);
    QStringList statuses;
    for (ui::Choice* status : statusChoices(ucl))
        statuses.append(status->comboBox()->currentText());
    EXPECT_EQ(statuses, (QStringList{"Received", "Pending", ""})) << "\"Waiting\" names no option";
    EXPECT_EQ(statusChoices(ucl).first()->options().size(), 5);
    EXPECT_EQ(statusChoices(cards[2]).size(), 1);
}

// The copies are the dialog's own: a store change while it is open resets nothing, each edit builds on
// the edits before it, and Save sends them all, the note typed first included.
TEST_F(StudentApplicationManagerDialogTest, EditsAccumulateOnTheCopiesAndSurviveStoreChanges) {
    StudentApplicationManagerDialog* dialog = openManager();
    ASSERT_NE(dialog, nullptr);
    QWidget* ucl = dialog->cards()[1];
    // The same pointer serves to the end of the test: if an edit rebuilt the card, the focus check
    // further down would no longer find this editor.
    QPlainTextEdit* editor = note(ucl)->editor();
    editor->setFocus();
    // With everything selected, the first key replaces the stored note instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "Reference received");
    EXPECT_EQ(dialog->applications()[1].statusNote, "Reference received") << "taken at every keystroke";

    pick(choice(ucl, "Offer status"), "Offer received");
    // The second checklist row, "Personal statement", which goes from "Pending" to "Received" and
    // is looked for again in the saved checklist.
    pick(statusChoices(ucl)[1], "Received");
    // Another window's change of the same case reaches the store, not the copies.
    StudentApplicationCase elsewhere = storedCase("ucl-law");
    elsewhere.casStatus = "Requested";
    elsewhere.statusNote = "Changed elsewhere";
    await(store->updateApplicationCaseAndSync(ada, elsewhere));
    settle();
    // An edit made after the store has changed: a dialog that read the case again here would now
    // show "Changed elsewhere" in the note.
    pick(choice(ucl, "Visa status"), "Submitted");
    EXPECT_EQ(dialog->applications()[1].statusNote, "Reference received") << "kept by the later edits";
    EXPECT_EQ(window.focusWidget(), editor) << "an edit redraws nothing of the note";
    // Typed without a new click. The full stop lands at the end only if focus and cursor have
    // stayed where the first typing left them.
    QTest::keyClicks(editor, ".");
    EXPECT_EQ(note(ucl)->text(), "Reference received.");
    EXPECT_EQ(choice(ucl, "CAS status")->comboBox()->currentText(), "Not started");

    // Taken after the change from elsewhere. Neither that change nor the dialog's edits touch the
    // name or the deadline, so both must come through Save unchanged.
    const StudentApplicationCase before = storedCase("ucl-law");
    click(dialog->saveButton());
    ASSERT_TRUE(closed());
    const StudentApplicationCase saved = storedCase("ucl-law");
    EXPECT_EQ(saved.statusNote, "Reference received.");
    EXPECT_EQ(saved.offerStatus, "Offer received");
    EXPECT_EQ(saved.visaStatus, "Submitted");
    EXPECT_EQ(saved.casStatus, "Not started") << "the copy taken at opening is what is sent";
    EXPECT_EQ(saved.stage, "Interview booked") << "a value outside the options is kept";
    // Only the second row was edited. "Waiting" shows as no selection on the card, yet it is sent
    // back as it was stored and not as an empty status.
    const QList<ApplicationChecklistItem> expected = {
        {"Passport copy", "Received", "Scanned"},
        {"Personal statement", "Received", ""},
        {"Reference letter from a former employer or teacher", "Waiting", ""}};
    EXPECT_EQ(saved.documentChecklist, expected);
    EXPECT_EQ(saved.universityName, before.universityName);
    EXPECT_EQ(saved.deadline, before.deadline);
    EXPECT_TRUE(messages().isEmpty());
}

// Every case is sent once, edited or not, in deadline order and stamped with the time of its send;
// a second press while the run goes adds nothing.
TEST_F(StudentApplicationManagerDialogTest, SaveSendsEveryCaseOnceStampedNow) {
    StudentApplicationManagerDialog* dialog = openManager();
    ASSERT_NE(dialog, nullptr);
    const QList<StudentApplicationCase> before = dialog->applications();
    const qsizetype updates = caseUpdates();
    const qsizetype liveUpdates = store->loadedStudent(ada)->liveUpdates.size();
    // One hour in microseconds. The dialog was opened before the step, so a stamp taken at opening
    // would differ from the one expected here.
    clock.advance(3'600'000'000);
    const QDateTime later = cloud::Clock::dateTime();
    // Pressed again at once, before the first send has answered.
    QPushButton* save = dialog->saveButton();
    // Plain QTest events, one straight after the other, so that the second press and the Return
    // key arrive while the first run is still going. The button is disabled by then, and Qt gives
    // a disabled widget neither clicks nor keys.
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    EXPECT_FALSE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    QTest::keyClick(save, Qt::Key_Return);
    ASSERT_TRUE(closed());
    ASSERT_TRUE(waitUntil([&] { return caseUpdates() == updates + 3; }));
    // The wait ends as soon as the count reaches three more; a surplus send could still be on its
    // way, so the events settle before the count is checked again.
    settle();
    EXPECT_EQ(caseUpdates(), updates + 3);
    const auto student = store->loadedStudent(ada);
    // Also makes sure that indexes 0 to 2 exist. Index 2 is the first case sent, the one with the
    // earliest deadline.
    ASSERT_EQ(student->liveUpdates.size() - liveUpdates, 3);
    // Newest first: the last case sent heads the list.
    EXPECT_EQ(student->liveUpdates[0].detail,
              "University of Edinburgh · MSc Mathematics is now at submitted.");
    EXPECT_EQ(student->liveUpdates[2].detail,
              "King's College London · BA History is now at documents pending.");
    // Whole cases are compared, with lastUpdated as the only field allowed to differ from the copy
    // held before Save.
    for (const StudentApplicationCase& sent : before) {
        SCOPED_TRACE(sent.id.toStdString());
        StudentApplicationCase expected = sent;
        expected.lastUpdated = later;
        EXPECT_EQ(storedCase(sent.id), expected);
    }
    EXPECT_TRUE(messages().isEmpty());
}

// The first failing send stops the run: the case before it is saved, the later one never sent; the
// dialog stays open with its edits, says nothing, and the failure reaches the error capture.
TEST_F(StudentApplicationManagerDialogTest, AFailingSendStopsTheRestAndKeepsTheDialogOpen) {
    StudentApplicationManagerDialog* dialog = openManager();
    ASSERT_NE(dialog, nullptr);
    // The edit is on the last card, the case that is never reached in the failing run, so it must
    // survive in the dialog for the second press.
    pick(choice(dialog->cards()[2], "Deposit status"), "Paid");
    const StudentApplicationCase last = storedCase("ed-maths");
    const qsizetype errors = store->appErrors().size();
    // One minute on, so that the new stamp on the first case tells a saved case from an untouched
    // one.
    clock.advance(60'000'000);
    // An unchanged case writes five documents (two to the student, the contact log, the audit entry and
    // the analytics event): the sixth write is the second case's first.
    owner().failNthWrite(6);
    click(dialog->saveButton());
    // The dialog neither closes nor shows a message here, so the captured error is the only sign
    // that the run has stopped.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->appErrors().last().source, "StudentApplicationManagerDialog");
    EXPECT_EQ(storedCase("kcl-history").lastUpdated, cloud::Clock::dateTime());
    // Equal in every field, lastUpdated included, so nothing of this case was written.
    EXPECT_EQ(storedCase("ed-maths"), last) << "not sent after the failure";
    EXPECT_EQ(dialog->applications()[2].depositStatus, "Paid");

    // Another press sends them all.
    click(dialog->saveButton());
    ASSERT_TRUE(closed());
    EXPECT_EQ(storedCase("ed-maths").depositStatus, "Paid");
}

// Cancel, Escape and a click outside write nothing, a picked deadline included.
TEST_F(StudentApplicationManagerDialogTest, LeavingWithoutSaveDropsEveryEdit) {
    const QList<StudentApplicationCase> stored = storedCases();
    const qsizetype updates = caseUpdates();
    for (const char* way : {"Cancel", "Escape", "outside"}) {
        SCOPED_TRACE(way);
        StudentApplicationManagerDialog* dialog = openManager();
        ASSERT_NE(dialog, nullptr);
        QWidget* kcl = dialog->cards()[0];
        pick(choice(kcl, "Case stage"), "Submitted");
        click(deadlineButton(kcl));
        ui::DatePickerDialog* calendar = picker();
        ASSERT_NE(calendar, nullptr);
        // Moves the picker's selection one day on, so that OK brings back a deadline different
        // from the stored one.
        QTest::keyClick(window.focusWidget(), Qt::Key_Right);
        click(calendar->okButton());
        settle();
        // With the picker gone, the same manager must be the open dialog again, not a new one.
        ASSERT_EQ(ui::openDialog(&window), dialog);
        EXPECT_EQ(window.focusWidget(), deadlineButton(kcl)) << "the keyboard goes on from the button";
        // Makes sure there is an edit to lose; without it the comparison at the end would prove
        // nothing.
        EXPECT_NE(dialog->applications()[0].deadline, storedCase("kcl-history").deadline);
        const QString w = QString::fromUtf8(way);
        // Escape goes to the widget that has the focus, as from a keyboard. The outside click goes
        // to the dialog's parent, close to its top left corner and beside the dialog itself.
        if (w == "Cancel")
            click(dialog->cancelButton());
        else if (w == "Escape")
            QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(closed());
    }
    // Lets a late write arrive before the store is compared with its state before the first round.
    settle();
    EXPECT_EQ(storedCases(), stored);
    EXPECT_EQ(caseUpdates(), updates);
}

// The picker offers 1 January 2024 to 1 January 2032 and opens on the deadline, or on the nearer end
// for one outside; dismissing keeps the deadline, and a chosen day keeps the deadline's time of day.
TEST_F(StudentApplicationManagerDialogTest, TheDeadlinePickerKeepsItsRangeAndOpensOnAnyDeadline) {
    // opening is the stored day brought into the range: 30 June 2023 becomes 1 January 2024, and 1
    // February 2033 becomes 1 January 2032. The key then moves from there, inwards at either end
    // because the range allows nothing beyond: Down is one week, to 8 January 2024, and Left one
    // day, to 31 December 2031.
    const struct Case {
        const char* name;
        QDateTime stored;
        QDate opening;
        Qt::Key move;
        QDate chosen;
    } cases[] = {
        {"in the range", QDateTime(QDate(2026, 9, 1), QTime(17, 45)), QDate(2026, 9, 1), Qt::Key_Right,
         QDate(2026, 9, 2)},
        {"before the range", QDateTime(QDate(2023, 6, 30), QTime(9, 0)), QDate(2024, 1, 1), Qt::Key_Down,
         QDate(2024, 1, 8)},
        {"after the range", QDateTime(QDate(2033, 2, 1), QTime(12, 0)), QDate(2032, 1, 1), Qt::Key_Left,
         QDate(2031, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudentApplicationCase moved = storedCase("ed-maths");
        moved.deadline = c.stored;
        // Stored before the dialog opens, since a dialog already open would keep its earlier copy.
        await(store->updateApplicationCaseAndSync(ada, moved));
        StudentApplicationManagerDialog* dialog = openManager();
        ASSERT_NE(dialog, nullptr);
        // Looked up by title because the new deadline moves the card: a deadline in 2023 no longer
        // stands where one in 2033 does.
        QWidget* card = nullptr;
        for (QWidget* shown : dialog->cards())
            if (title(shown).startsWith("University of Edinburgh"))
                card = shown;
        ASSERT_NE(card, nullptr);
        ui::Button* button = deadlineButton(card);
        EXPECT_EQ(button->text(), "Deadline " + formatCalendarDate(c.stored));

        click(button);
        ui::DatePickerDialog* calendar = picker();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->calendar()->minimumDate(), QDate(2024, 1, 1));
        EXPECT_EQ(calendar->calendar()->maximumDate(), QDate(2032, 1, 1));
        EXPECT_EQ(calendar->calendar()->selectedDate(), c.opening);
        // First pass: the picker is cancelled, so a deadline outside the range must stay as it is
        // and not be pulled to the end the calendar opened on.
        click(calendar->cancelButton());
        settle();
        ASSERT_EQ(ui::openDialog(&window), dialog);
        EXPECT_EQ(button->text(), "Deadline " + formatCalendarDate(c.stored));

        // Second pass on the same button: the picker opens on the unchanged deadline again, so a
        // single key press leads to the day in the table.
        click(button);
        calendar = picker();
        ASSERT_NE(calendar, nullptr);
        QTest::keyClick(window.focusWidget(), c.move);
        QTest::keyClick(window.focusWidget(), Qt::Key_Return);
        settle();
        ASSERT_EQ(ui::openDialog(&window), dialog);
        // Only the day comes from the picker. In the first row 1 September 2026 at 17:45 becomes 2
        // September 2026, still at 17:45.
        const QDateTime chosen(c.chosen, c.stored.time());
        EXPECT_EQ(button->text(), "Deadline " + formatCalendarDate(chosen));
        click(dialog->saveButton());
        ASSERT_TRUE(closed());
        EXPECT_EQ(storedCase("ed-maths").deadline, chosen);
    }
}

// A student without cases reads why; Save closes and writes nothing.
TEST_F(StudentApplicationManagerDialogTest, WithoutCasesSaveClosesWritingNothing) {
    const qsizetype updates = caseUpdates();
    // SetUp adds the sample cases to Ada alone, so Ben has none.
    StudentApplicationManagerDialog* dialog = openManager(consultancy::ben);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->cards().isEmpty());
    EXPECT_NE(
        label("No application cases exist yet. Ask the student to proceed with a selected course first.",
              dialog),
        nullptr);
    click(dialog->saveButton());
    ASSERT_TRUE(closed());
    settle();
    EXPECT_EQ(caseUpdates(), updates);
    EXPECT_TRUE(storedCases(consultancy::ben).isEmpty());
}

// The card follows the window while open; the controls take their share of 760 px, or the whole row
// where they stand one a row anyway, and stay inside.
TEST_F(StudentApplicationManagerDialogTest, TheDialogFollowsTheWindowWidthAndKeepsItsControlsInside) {
    StudentApplicationManagerDialog* dialog = openManager();
    ASSERT_NE(dialog, nullptr);
    // A marker that cannot be mistaken for a real width; it stands for the full width of the
    // parent.
    constexpr int wholeRow = -1;
    // The same dialog goes from wide to narrow and back to wide, so the third row shows that the
    // controls also return to their fixed widths after being stretched.
    const struct {
        int width;
        int field;
        int status;
    } sizes[] = {{1280, 220, 180}, {390, wholeRow, 173}, {1000, 220, 180}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resizeWindow(size.width, 844);
        settle();
        // Together the two bounds leave no slack in a narrow window: at 390 both give 358. At 1000
        // the dialog may be anything from 760 to 968 wide.
        EXPECT_LE(dialog->width(), std::max(size.width - 32, 280));
        EXPECT_GE(dialog->width(), std::min(size.width - 32, 760));
        QWidget* card = dialog->cards()[1];
        ui::Choice* visa = choice(card, "Visa status");
        EXPECT_EQ(visa->width(), size.field == wholeRow ? visa->parentWidget()->width() : size.field);
        // Measures the widget around the button, which must take the same share of the row as a
        // choice does.
        EXPECT_EQ(deadlineButton(card)->parentWidget()->width(), visa->width());
        EXPECT_EQ(statusChoices(card).first()->width(), size.status);
        for (QWidget* control : card->findChildren<QWidget*>()) {
            // A hidden control is not laid out, so its position says nothing about what a user
            // sees.
            if (!control->isVisibleTo(dialog))
                continue;
            // The right edge in the dialog's own coordinates, through however many parents lie
            // between: a control 220 wide that starts at 100 ends at 320.
            const int right = control->mapTo(dialog, QPoint(control->width(), 0)).x();
            EXPECT_LE(right, dialog->width()) << control->metaObject()->className();
        }
    }
}
