/*
 * Tests the consultation availability dialog from outside: a calendar is saved through the store,
 * the dialog is opened over a page of the window, and key and mouse events then work its widgets.
 * The outcome is read in up to three places, which can differ: the widgets, the config the store
 * holds in memory, and the stored availability document. The store, window and session come from
 * the fixture, so calendars and signed-in user have to be in place before openDialog() is called.
 * Its result is checked for null before use, and saving is asynchronous, so tests wait for the
 * dialog to close or for the data to arrive.
 */
#include "StaffCalendarFixture.h"

#include "cloud/CloudError.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "staff/ConsultationAvailabilityDialog.h"
#include "ui/Choice.h"
#include "ui/ElidedLabel.h"
#include "ui/Switch.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

namespace {

using records::ConsultationSlotDefinition;

// Texts are spelled out here rather than taken from the dialog, so a change of wording there fails
// a test. The two intros belong to the two modes: one's own calendar, or one picked from a list.
const QString ownIntro = QStringLiteral(
    "Edit the personal consultation times students can book with you. Add more slots, rename them, or "
    "temporarily close any time you do not want students to pick.");
const QString selectorIntro = QStringLiteral(
    "Each staff member keeps a personal consultation calendar. Choose a staff member below, then add or "
    "close the slots students can book with them.");
// Both sentences appear in the same error label, so the text is what tells which check refused the
// save.
const QString blankSentence = QStringLiteral("Every consultation slot needs a clear day and time label.");
const QString duplicateSentence = QStringLiteral("Two consultation slots cannot use the same label.");

class ConsultationAvailabilityDialogTest : public StaffCalendarFixture {
protected:
    // Replaced on each openDialog() call. Whether a dialog is open is asked of the window, not of
    // this page.
    QWidget* page = nullptr;

    // Opens the dialog over a page of the window, as the consultations tab does.
    ConsultationAvailabilityDialog* openDialog() {
        // Focus and Tab checks need an active window: without one, QApplication::focusWidget() is
        // null.
        window.activateWindow();
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        page = open(new QWidget);
        // Started detached and not awaited, so the test can go on and work the dialog while it is
        // open.
        store->startDetached(ConsultationAvailabilityDialog::open(page), QStringLiteral("test"),
                             QStringLiteral("dialog"));
        settle();
        // Null when no dialog is open or the open one is of another type, so callers assert on the
        // result first.
        return qobject_cast<ConsultationAvailabilityDialog*>(ui::openDialog(&window));
    }

    // The cast is needed because this method is const while the lookup takes a plain pointer. It
    // is also true when no dialog was ever opened, so it proves a closing only after openDialog()
    // gave one.
    bool closed() const { return ui::openDialog(const_cast<QWidget*>(&window)) == nullptr; }

    // One string for each slot as the widgets show it, saved or not: the label, then + for open or
    // - for closed. A switched-off "Friday, 3:00 PM" gives "Friday, 3:00 PM-", and a new slot
    // without a label gives just "+".
    static QStringList labels(const ConsultationAvailabilityDialog* dialog) {
        QStringList shown;
        for (int i = 0; i < dialog->slotCount(); ++i)
            shown.append(dialog->slotLabelField(i)->text() +
                         (dialog->slotSwitch(i)->control()->isChecked() ? u'+' : u'-'));
        return shown;
    }

    // Replaces the whole label the way a user would: with all text selected, the first key
    // overwrites it. An empty text sends no keys and leaves the label as it was, so clearing a
    // field takes another way.
    void typeLabel(ConsultationAvailabilityDialog* dialog, int slot, const QString& text) {
        QLineEdit* edit = dialog->slotLabelField(slot)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }

    void clickSave(ConsultationAvailabilityDialog* dialog) {
        click(dialog->saveButton());
        // Waits up to three seconds but reports nothing when the time runs out. Callers therefore
        // assert closed() themselves before they read what was stored.
        waitUntil([&] { return closed(); }, 3000);
    }

    // Amy and Bo keep calendars of their own.
    void amyAndBoHaveCalendars() {
        // Amy has to be saved first: the global default slots come from the first calendar saved,
        // and a later test expects to find her ids there. Her second slot is closed, so that state
        // is carried along too.
        saveOwnCalendar(amy, QStringLiteral("Amy Shaw"),
                        {slot("amy-1", "Monday, 9:00 AM"), slot("amy-2", "Friday, 3:00 PM", false)});
        saveOwnCalendar(bo, QStringLiteral("Bo Chen"), {slot("bo-1", "Tuesday, 11:00 AM")});
    }
};

// A staff member edits their own calendar, whatever comes first in the list: with none of their own, a
// new one on the default slots, saved beside the others as stored.
TEST_F(ConsultationAvailabilityDialogTest, AStaffMemberAlwaysEditsTheirOwnCalendar) {
    amyAndBoHaveCalendars();
    signIn(lee);
    // Taken before the dialog opens, so the expected result is this list with Lee's entry added at
    // the end.
    const QStringList before = storedCalendars();
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Two calendars exist at this point, enough to give the main administrator the choice, yet a
    // staff session does not get it.
    EXPECT_FALSE(dialog->isSelectorMode());
    EXPECT_FALSE(dialog->staffChoice()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->introLabel()->text(), ownIntro);
    ASSERT_TRUE(dialog->ownBanner()->isVisibleTo(dialog));
    EXPECT_EQ(dialog->ownBanner()->messageLabel()->text(), "Managing bookings for lee");
    EXPECT_EQ(dialog->selectedStaffEmail(), lee);
    // The default slots: the global list, which took the first calendar saved.
    const QList<ConsultationSlotDefinition> defaults = store->consultationAvailability().slots;
    // Has to stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(dialog->slotCount(), defaults.size());
    for (int i = 0; i < dialog->slotCount(); ++i)
        EXPECT_EQ(dialog->slotId(i), defaults[i].id);
    EXPECT_EQ(dialog->bookingNoteField()->text(), "Bring your offer letter.");

    typeLabel(dialog, 0, QStringLiteral("Thursday, 1:00 PM"));
    clickSave(dialog);
    ASSERT_TRUE(closed());
    QStringList expected = before;
    // Only the first label was retyped, so the ids and the closed state come over from the
    // defaults: amy-1 now stands in Lee's calendar with the Thursday label, and amy-2 is still
    // closed.
    expected.append(
        QStringLiteral("lee@velmora.example | lee | amy-1=Thursday, 1:00 PM+ amy-2=Friday, 3:00 PM-"));
    EXPECT_EQ(storedCalendars(), expected) << "Amy's and Bo's calendars stay as they were stored";
    EXPECT_EQ(summary(store->consultationAvailability().staffCalendars), storedCalendars());
}

// The main administrator sees the choice once there are two calendars; with one, the own-mode banner
// shows whose calendar it is. The mode follows the store while the dialog is open; the slots do not.
TEST_F(ConsultationAvailabilityDialogTest, TheMainAdministratorPicksAnyCalendarOnceThereAreTwo) {
    setAdvisors({amy});
    saveOwnCalendar(amy, QStringLiteral("Amy Shaw"), {slot("amy-1", "Monday, 9:00 AM")});
    signIn(admin());
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // One calendar leaves nothing to choose from, so even the main administrator starts in own
    // mode, with Amy's calendar selected.
    EXPECT_FALSE(dialog->isSelectorMode());
    EXPECT_EQ(dialog->ownBanner()->messageLabel()->text(), "Managing bookings for Amy Shaw");
    EXPECT_EQ(dialog->selectedStaffEmail(), amy);
    // Left unsaved on purpose, to show below that a change of mode keeps typed text.
    typeLabel(dialog, 0, QStringLiteral("Monday, 9:30 AM"));

    // Bo joins and saves a calendar in another window; once this one loads it, the choice appears and
    // the typing stays.
    saveInAnotherWindow(bo, QStringLiteral("Bo Chen"), {slot("bo-1", "Tuesday, 11:00 AM", false)},
                        QStringLiteral("Bo's note"));
    setAdvisors({amy, bo});
    // The other window wrote to the stored document only. This load brings Bo's calendar into the
    // store that the open dialog follows.
    await(store->loadConsultationAvailabilityFromCloud());
    settle();
    ASSERT_TRUE(dialog->isSelectorMode());
    EXPECT_EQ(dialog->introLabel()->text(), selectorIntro);
    EXPECT_FALSE(dialog->ownBanner()->isVisibleTo(dialog));
    QComboBox* box = dialog->staffChoice()->comboBox();
    ASSERT_TRUE(box->isVisibleTo(dialog));
    // Each entry shows the name and carries the address as its data, which is what findData()
    // looks for further down.
    QStringList offered;
    for (int i = 0; i < box->count(); ++i)
        offered.append(box->itemText(i) + " = " + box->itemData(i).toString());
    EXPECT_EQ(offered, (QStringList{"Amy Shaw = amy@velmora.example", "Bo Chen = bo@velmora.example"}));
    EXPECT_EQ(dialog->staffChoice()->value(), amy);
    // Still the typed 9:30, although the calendar just loaded has 9:00 for this slot.
    EXPECT_EQ(labels(dialog), QStringList{"Monday, 9:30 AM+"});

    // Choosing Bo loads his slots and clears the error; the note stays as typed.
    dialog->slotLabelField(0)->lineEdit()->clear();
    // Saving with an empty label brings up an error, so that the change of calendar has one to
    // clear.
    click(dialog->saveButton());
    EXPECT_EQ(dialog->errorLabel()->text(), blankSentence);
    dialog->bookingNoteField()->editor()->setPlainText(QStringLiteral("New note"));
    box->setCurrentIndex(box->findData(bo));
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex(), so the test
    // emits it to stand in for the pick.
    Q_EMIT box->activated(box->currentIndex());
    settle();
    EXPECT_EQ(dialog->selectedStaffEmail(), bo);
    EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));
    EXPECT_EQ(labels(dialog), QStringList{"Tuesday, 11:00 AM-"});
    EXPECT_EQ(dialog->bookingNoteField()->text(), "New note");
    // Bo's slot was saved closed. This opens it, which is why the stored line below ends in + and
    // not in -.
    QTest::mouseClick(dialog->slotSwitch(0)->control(), Qt::LeftButton);
    clickSave(dialog);
    ASSERT_TRUE(closed());
    // Amy is back at 9:00 AM: the 9:30 typed for her was never saved and was dropped when Bo was
    // chosen.
    EXPECT_EQ(storedCalendars(), (QStringList{"amy@velmora.example | Amy Shaw | amy-1=Monday, 9:00 AM+",
                                              "bo@velmora.example | Bo Chen | bo-1=Tuesday, 11:00 AM+"}));
    EXPECT_EQ(storedNote(), "New note");
}

// The store refuses another member's calendar to a staff session before anything changes, and the
// backend's rules refuse it too; the main administrator's save of it goes through (above).
TEST_F(ConsultationAvailabilityDialogTest, AStaffSessionCannotSaveAnotherMembersCalendar) {
    amyAndBoHaveCalendars();
    signIn(lee);
    const cloud::Map before = stored(availabilityDocument).data;
    // Kept beside the stored data because the store could change its own copy and still fail to
    // write. Both have to be unchanged.
    const records::ConsultationAvailabilityConfig inMemory = store->consultationAvailability();
    // A try block instead of EXPECT_THROW, because the error's code is checked as well. If nothing
    // is thrown, ADD_FAILURE marks the test failed and lets the rest run.
    try {
        await(
            store->updateConsultationAvailabilityForStaffAndSync({amy, QStringLiteral("Amy Shaw"), {}, "x"}));
        ADD_FAILURE() << "saved another member's calendar";
    } catch (const cloud::CloudError& error) {
        EXPECT_EQ(error.code(), "permission-denied");
    }
    EXPECT_EQ(store->consultationAvailability(), inMemory);
    // The second attempt goes around the store: the stored document is copied, Amy's entry is
    // replaced by one without slots, and the result is sent straight to the database.
    cloud::Map emptied = before;
    cloud::List calendars = *before["staffCalendars"].get<cloud::List>();
    calendars[0] = records::StaffConsultationAvailability{amy, QStringLiteral("Amy Shaw"), {}}.toMap();
    // The list above is a copy, so it has to be put back into the map for the change to be part of
    // the write.
    emptied.set("staffCalendars", calendars);
    EXPECT_THROW(await(backend->database().merge(availabilityDocument, emptied)), cloud::CloudError);
    EXPECT_EQ(stored(availabilityDocument).data, before);
}

// Each case gets a fresh dialog and has to fail twice, so that an edit and a switch each have an
// error to clear. Nothing may be written along the way. The end of the test covers a session
// without a user.
TEST_F(ConsultationAvailabilityDialogTest, LabelsMustBeFilledAndDistinctAndACalendarChosen) {
    // Slots are checked in order, and the first failing one picks the sentence. In " ", "Monday",
    // "MONDAY" slot 0 is blank before slot 2 repeats a label; in "Monday", "MONDAY", "" the repeat
    // at slot 1 comes before the blank at slot 2. Case and outer spaces do not make labels
    // distinct.
    const struct Case {
        const char* name;
        QStringList labels;
        QString sentence;
    } cases[] = {
        {"spaces only", {"Monday, 10:00 AM", "   "}, blankSentence},
        {"same label in other case with spaces",
         {"Monday, 10:00 AM", "  monday, 10:00 am "},
         duplicateSentence},
        {"the first failing slot decides", {" ", "Monday", "MONDAY"}, blankSentence},
        {"a duplicate before a blank", {"Monday", "MONDAY", ""}, duplicateSentence},
    };
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    const cloud::Map before = stored(availabilityDocument).data;
    for (const Case& c : cases) {
        // Names the case in a failure message, since all of them share the lines below.
        SCOPED_TRACE(c.name);
        ConsultationAvailabilityDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The saved calendar has one slot, so one or two are added. A case needs at least as many
        // labels as there are saved slots, because this loop removes none.
        while (dialog->slotCount() < c.labels.size())
            click(dialog->addSlotButton());
        for (int i = 0; i < c.labels.size(); ++i)
            dialog->slotLabelField(i)->setText(c.labels[i]);
        click(dialog->saveButton());
        settle();
        EXPECT_FALSE(closed());
        EXPECT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));
        EXPECT_EQ(dialog->errorLabel()->text(), c.sentence);
        EXPECT_EQ(stored(availabilityDocument).data, before);
        // An edit clears it, and so does a switch.
        QTest::keyClick(dialog->slotLabelField(0)->lineEdit(), Qt::Key_End);
        QTest::keyClicks(dialog->slotLabelField(0)->lineEdit(), "x");
        EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));
        // Takes the typed x away again so that the next save fails for the same reason: " " became
        // " x" and is blank once more. Pressing End first made sure that x went in last.
        QTest::keyClick(dialog->slotLabelField(0)->lineEdit(), Qt::Key_Backspace);
        click(dialog->saveButton());
        ASSERT_TRUE(dialog->errorLabel()->isVisibleTo(dialog));
        QTest::mouseClick(dialog->slotSwitch(0)->control(), Qt::LeftButton);
        EXPECT_FALSE(dialog->errorLabel()->isVisibleTo(dialog));
        // The dialog has to be gone before the next round, which opens one on the same window and
        // looks it up there.
        dialog->finish();
        settle();
    }

    // Nobody signed in: no calendar to manage.
    StoreTestAccess::setSession(*store, std::nullopt, std::nullopt);
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Without a session there is no name or address to show, so the banner uses a general term.
    EXPECT_EQ(dialog->ownBanner()->messageLabel()->text(), "Managing bookings for Staff member");
    click(dialog->saveButton());
    EXPECT_EQ(dialog->errorLabel()->text(), "Choose the staff calendar you want to manage first.");
    EXPECT_FALSE(closed());
}

// Adding, renaming, closing and removing slots, then Enter: the calendar saved in that order, renamed
// slots keeping their ids and the added one with a new id, under the member's visible name (Lee is no
// advisor: the part before the at sign). A calendar without slots is accepted too.
TEST_F(ConsultationAvailabilityDialogTest, SlotsAreAddedRenamedClosedAndRemoved) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"),
                    {slot("lee-1", "Monday, 10:00 AM"), slot("lee-2", "Tuesday, 2:00 PM"),
                     slot("lee-3", "Friday, 4:00 PM", false)});
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labels(dialog), (QStringList{"Monday, 10:00 AM+", "Tuesday, 2:00 PM+", "Friday, 4:00 PM-"}));
    EXPECT_EQ(dialog->openChip()->label()->text(), "2 open");
    EXPECT_EQ(dialog->closedChip()->label()->text(), "1 closed");
    EXPECT_EQ(dialog->slotSwitch(2)->titleLabel()->text(), "Students cannot book this time");
    EXPECT_EQ(dialog->slotSwitch(2)->subtitleLabel()->text(),
              "Keep the slot saved, but hide it from student booking for now.");
    EXPECT_EQ(dialog->slotLabelField(0)->lineEdit()->placeholderText(), "Example: Monday, 10:00 AM");
    EXPECT_EQ(dialog->removeSlotButton(0)->toolTip(), "Remove slot");

    click(dialog->addSlotButton());
    ASSERT_EQ(dialog->slotCount(), 4);
    // An added slot's id is "slot-", a number, and ten characters from a to z and 2 to 7. The
    // captured number is compared with the clock's microseconds below.
    static const QRegularExpression generated(QStringLiteral("^slot-(\\d+)-[a-z2-7]{10}$"));
    const QRegularExpressionMatch id = generated.match(dialog->slotId(3));
    ASSERT_TRUE(id.hasMatch()) << dialog->slotId(3).toStdString();
    EXPECT_GE(id.captured(1).toLongLong(), clock.nowMicros());
    EXPECT_EQ(labels(dialog).last(), "+");
    // The new card takes the focus, so its label can be typed without a click.
    EXPECT_TRUE(dialog->slotLabelField(3)->lineEdit()->hasFocus());
    // A slot without a label counts as open as well: 2 open before, 3 now.
    EXPECT_EQ(dialog->openChip()->label()->text(), "3 open");
    QTest::keyClicks(dialog->slotLabelField(3)->lineEdit(), "Saturday, 9:00 AM");

    typeLabel(dialog, 0, QStringLiteral("Monday, 11:00 AM"));
    // Closes the Tuesday slot, which takes the closed count from 1 to 2. The Friday slot is still
    // there at this point.
    QTest::mouseClick(dialog->slotSwitch(1)->control(), Qt::LeftButton);
    EXPECT_EQ(dialog->slotSwitch(1)->titleLabel()->text(), "Students cannot book this time");
    EXPECT_EQ(dialog->closedChip()->label()->text(), "2 closed");
    click(dialog->removeSlotButton(2));
    EXPECT_EQ(labels(dialog), (QStringList{"Monday, 11:00 AM+", "Tuesday, 2:00 PM-", "Saturday, 9:00 AM+"}));
    // Removing the Friday slot moved the added one from index 3 to 2. Its id is generated, so it
    // is read here to build the expected line below.
    const QString added = dialog->slotId(2);

    // Tab walks the cards in order, the added one included, then on to the add button and the note.
    QList<QWidget*> walk;
    dialog->slotLabelField(0)->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Ten stops: three cards with label, remove button and switch each, then the add button. The
    // focus is noted before Tab is pressed, so the tenth Tab lands on the note, which is checked
    // separately.
    for (int step = 0; step < 10; ++step) {
        walk.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    const QList<QWidget*> expectedWalk{
        dialog->slotLabelField(0)->lineEdit(), dialog->removeSlotButton(0),
        dialog->slotSwitch(0)->control(),      dialog->slotLabelField(1)->lineEdit(),
        dialog->removeSlotButton(1),           dialog->slotSwitch(1)->control(),
        dialog->slotLabelField(2)->lineEdit(), dialog->removeSlotButton(2),
        dialog->slotSwitch(2)->control(),      dialog->addSlotButton()};
    EXPECT_EQ(walk, expectedWalk);
    EXPECT_EQ(QApplication::focusWidget(), dialog->bookingNoteField()->editor());

    // Enter in a label presses "Save availability".
    QTest::keyClick(dialog->slotLabelField(2)->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(storedCalendars(),
              QStringList{"lee@velmora.example | lee | lee-1=Monday, 11:00 AM+ lee-2=Tuesday, 2:00 PM- " +
                          added + "=Saturday, 9:00 AM+"});

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Removing from the front keeps index 0 valid until no slot is left.
    while (dialog->slotCount() > 0)
        click(dialog->removeSlotButton(0));
    EXPECT_EQ(dialog->openChip()->label()->text(), "0 open");
    clickSave(dialog);
    ASSERT_TRUE(closed());
    // The entry itself stays, with nothing after the last bar: an empty calendar is stored and not
    // deleted.
    EXPECT_EQ(storedCalendars(), QStringList{"lee@velmora.example | lee | "});
}

// Cancel, Escape and a click outside close the dialog and write nothing.
TEST_F(ConsultationAvailabilityDialogTest, DismissingWritesNothing) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    const cloud::Map before = stored(availabilityDocument).data;
    const records::ConsultationAvailabilityConfig inMemory = store->consultationAvailability();
    // Each way to dismiss is a function on the open dialog, so all three run through the same
    // checks. The last one clicks near the corner of the widget that holds the card.
    const std::function<void(ConsultationAvailabilityDialog*)> ways[] = {
        [this](ConsultationAvailabilityDialog* dialog) { click(button("Cancel", dialog)); },
        [](ConsultationAvailabilityDialog* dialog) {
            QTest::keyClick(dialog->slotLabelField(0)->lineEdit(), Qt::Key_Escape);
        },
        [this](ConsultationAvailabilityDialog* dialog) {
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        },
    };
    for (const auto& dismiss : ways) {
        ConsultationAvailabilityDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // Both edits are there to be lost: if closing saved anything, the comparisons below would
        // show it.
        typeLabel(dialog, 0, QStringLiteral("Changed"));
        click(dialog->addSlotButton());
        dismiss(dialog);
        settle();
        EXPECT_TRUE(closed());
        EXPECT_EQ(stored(availabilityDocument).data, before);
        EXPECT_EQ(store->consultationAvailability(), inMemory);
    }
}

// A dialog closed while its save runs is gone when the save ends: the save completes and touches nothing
// of it.
TEST_F(ConsultationAvailabilityDialogTest, ADialogClosedWhileItSavesIsLeftAlone) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    typeLabel(dialog, 0, QStringLiteral("Monday, 11:00 AM"));
    // A QPointer becomes null when its object is destroyed, so the wait below can see the dialog
    // go without using a dangling pointer.
    QPointer<ConsultationAvailabilityDialog> watched = dialog;
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->saveButton()->isEnabled()) << "busy while it saves";
    // Closes the dialog while the disabled button shows that the save is still running. The raw
    // pointer is not used after this.
    dialog->finish();
    ASSERT_TRUE(waitUntil([&] { return !watched; }));
    // The dialog is already gone here, so the stored data is the one sign left that the save went
    // through.
    ASSERT_TRUE(waitUntil([&] { return !storedCalendars().filter("Monday, 11:00 AM").isEmpty(); }));
    settle();
    EXPECT_TRUE(store->appErrors().isEmpty());
    EXPECT_TRUE(closed());
}

// Two windows on one data folder: a calendar the other one saved meanwhile is kept, and this window then
// holds what is stored.
TEST_F(ConsultationAvailabilityDialogTest, ASaveKeepsACalendarAnotherWindowSavedMeanwhile) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);

    // Has to come after the dialog opened: this window then saves without having loaded Amy's
    // calendar.
    saveInAnotherWindow(amy, QStringLiteral("Amy Shaw"), {slot("amy-1", "Friday, 3:00 PM")},
                        QStringLiteral("Amy's note"));

    typeLabel(dialog, 0, QStringLiteral("Monday, 11:00 AM"));
    clickSave(dialog);
    ASSERT_TRUE(closed());
    // The order counts in the comparison: Amy's entry is expected first, although Lee's calendar
    // was stored before hers.
    const QStringList expected{"amy@velmora.example | Amy Shaw | amy-1=Friday, 3:00 PM+",
                               "lee@velmora.example | lee | lee-1=Monday, 11:00 AM+"};
    EXPECT_EQ(storedCalendars(), expected);
    // The save also brought Amy's calendar into this window's memory, with no separate load in the
    // test.
    EXPECT_EQ(summary(store->consultationAvailability().staffCalendars), expected);
    EXPECT_EQ(storedNote(), "Bring your offer letter.") << "the shared note is the one saved last";
}

// A write that fails leaves the dialog open without a message and reaches the error capture; nothing of
// it is stored.
TEST_F(ConsultationAvailabilityDialogTest, AFailedSaveKeepsTheDialogOpen) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    const cloud::Map before = stored(availabilityDocument).data;
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    typeLabel(dialog, 0, QStringLiteral("Monday, 11:00 AM"));
    // Counted before the save, so an error captured earlier cannot end the wait below.
    const qsizetype errors = store->appErrors().size();
    owner().failNthWrite(1);
    // A plain click, because clickSave() would wait for a closing that must not happen here.
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_FALSE(closed());
    // The button is disabled while a save runs and has to come back after a failure, or the user
    // could not try again.
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->appErrors().last().source, "ConsultationAvailabilityDialog");
    EXPECT_EQ(stored(availabilityDocument).data, before);
    EXPECT_EQ(labels(dialog), QStringList{"Monday, 11:00 AM+"}) << "the edits stay for another try";

    // The same dialog saves now, because just the one write was set to fail. It stores the label
    // typed before the failure.
    clickSave(dialog);
    ASSERT_TRUE(closed());
    EXPECT_EQ(storedCalendars(), QStringList{"lee@velmora.example | lee | lee-1=Monday, 11:00 AM+"});
}

// The card is 620 px wide where the window allows and follows the window's width while open, its content
// laid out again at the new width.
TEST_F(ConsultationAvailabilityDialogTest, TheCardFollowsTheWindowsWidth) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    ConsultationAvailabilityDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 620);
    resizeWindow(390, 844);
    settle();
    // In a narrow window the card leaves 32 px of its width free: 390 - 32 = 358.
    EXPECT_EQ(dialog->width(), 390 - 32);
    const QRect card = dialog->geometry();
    EXPECT_GE(card.left(), 0);
    EXPECT_LE(card.right(), 390);
    QWidget* field = dialog->slotLabelField(0);
    // The field's right edge in the dialog's own coordinates. At a card width of 358 it may reach
    // 334 at most; a field still laid out for 620 would go past that.
    const int right = field->mapTo(dialog, QPoint(field->width(), 0)).x();
    EXPECT_LE(right, dialog->width() - 24) << "the slot card is laid out at the narrower width";
    // Widening the window again shows that the narrow width does not stick to the card.
    resizeWindow(1280, 720);
    settle();
    EXPECT_EQ(dialog->width(), 620);
}

} // namespace
