/*
 * Staff notes and contact log entries are entered through their dialogs as a user would, with
 * typing, picking, keys and clicks, and the outcome is followed from the store's lists to the
 * backend's documents. The fixture signs a staff member in and opens each dialog as a detached
 * task over one student's case. Tests compare counts taken before and after an action, then read
 * the newest entry. A dialog has to be closed before the next is opened, because lookups go by
 * whichever dialog is open on the window.
 */
#include "RecordEditorInput.h"
#include "StaffPageFixture.h"

#include "staff/CommunicationLogDialog.h"
#include "staff/StaffNoteDialog.h"
#include "store/Formatting.h"
#include "ui/Choice.h"
#include "ui/Form.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {

using record_editor_input::pick;
using record_editor_input::type;

using consultancy::ben;
// Handed to the contact dialog on opening and expected back as the entry's student name and the
// audit entry's target label. The note dialog is given just the student's key.
const QString benName = QStringLiteral("Ben Okafor");
// A staff account that the tests keep out of the loaded advisors.
const QString nia = QStringLiteral("nia@velmora.example");

// A page of a staff session on the consultancy of StaffFixture.h, from which the dialogs open over Ben's
// case as the students tab opens them.
class NoteAndContactDialogTest : public StaffPageFixture {
protected:
    QWidget* page = nullptr;

    // The second staff account is provisioned before anyone signs in, so signInAs can switch to it
    // later. The window must be active before a test runs, as keyboard focus goes to widgets of
    // the active window; if activation fails, the fatal assertion here keeps the test body from
    // running.
    void SetUp() override {
        StaffPageFixture::SetUp();
        consultancy::provisionStaff(*backend, nia, QStringLiteral("Nia Obi"));
        signInToConsultancy(staffEmail);
        page = open(new QWidget);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Signs email in; Nia's own advisor record (every staff sign-in writes one) is left unloaded, as
    // before the advisors have loaded.
    void signInAs(const QString& email) {
        // SetUp has already signed staffEmail in, so a case for that member skips the round trip
        // of signing out and in again.
        if (store->currentEmail() != email) {
            await(store->signOut());
            await(store->signInStaff(email, password));
        }
        // Works on a copy of the list and puts it back through the test access. This happens on
        // each call, after any sign-in, because a sign-in may bring the record back. With it gone,
        // a name lookup for nia finds no advisor and the fallback names can be tested.
        QList<records::StaffAdvisor> advisors = store->staffAdvisors();
        advisors.removeIf([](const records::StaffAdvisor& advisor) { return advisor.email == nia; });
        StoreTestAccess::setStaffAdvisors(*store, advisors);
    }

    // Takes over the task and starts it detached, because it ends only when the dialog closes and
    // awaiting it here would block the test. Returns null if the open dialog is no record editor,
    // so each caller asserts first.
    RecordEditorDialog* show(QCoro::Task<void> opening) {
        store->startDetached(std::move(opening), QStringLiteral("NoteAndContactDialogTest"),
                             QStringLiteral("Dialog"));
        settle();
        return qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    }
    RecordEditorDialog* openNote() { return show(StaffNoteDialog::open(page, ben)); }
    RecordEditorDialog* openContact() { return show(CommunicationLogDialog::open(page, ben, benName)); }
    // Closing after a save waits on the store, so this polls instead of looking once. It gives
    // false if a record editor is still open when the wait runs out.
    bool closed() {
        return waitUntil([this] { return !qobject_cast<RecordEditorDialog*>(ui::openDialog(&window)); });
    }

    // What a save may have written about Ben: his notes, his contacts and the audit trail.
    QList<qsizetype> written() const {
        // The order matters to callers that index the result: 0 is notes, 1 is contacts, 2 is the
        // audit trail. The first two are counted for Ben, the last over the whole trail.
        return {store->staffNotesForStudent(ben).size(), store->communicationLogForStudent(ben).size(),
                store->auditTrail().size()};
    }
    // Waits for the backend to hold the contact the store shows first for Ben, and reads it from there.
    cloud::Map storedContact() {
        // Google Test's fatal assertions need a void function, so an empty list is reported with
        // EXPECT and answered with an empty map, which the caller's check for a key then stops on.
        const QList<records::CommunicationLogEntry> shown = store->communicationLogForStudent(ben);
        EXPECT_FALSE(shown.isEmpty());
        if (shown.isEmpty())
            return {};
        const cloud::Path path{"students", ben, "communicationLog", shown.first().id};
        // The store shows an entry before its document is written, so the document is waited for
        // before it is read.
        EXPECT_TRUE(waitUntil([&] { return stored(path).exists; }));
        const cloud::Map data = stored(path).data;
        // Reading the document back into a record and comparing it with the one in memory catches
        // a field that is lost or changed on the way to the backend.
        EXPECT_EQ(records::CommunicationLogEntry::fromMap(shown.first().id, data), shown.first());
        return data;
    }
};

TEST_F(NoteAndContactDialogTest, EachDialogShowsItsFieldsAndStartsOnAPhoneCallOutbound) {
    RecordEditorDialog* note = openNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->title(), "Add internal staff note");
    ASSERT_EQ(note->fields().size(), 1);
    ui::TextArea* text = note->textArea("Internal note");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->editor()->placeholderText(),
              "Add internal guidance for the team, follow-up reminders, or case concerns. "
              "Students cannot see this note.");
    // The text area takes the focus on opening, so a member can type at once.
    EXPECT_EQ(window.focusWidget(), text->editor());
    EXPECT_EQ(note->cancelButton()->text(), "Cancel");
    EXPECT_EQ(note->saveButton()->text(), "Save");
    note->finish();
    // The contact dialog below can be looked up reliably only once this one has gone.
    ASSERT_TRUE(closed());

    RecordEditorDialog* contact = openContact();
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->title(), "Log communication");
    ASSERT_EQ(contact->fields().size(), 4);
    ui::Choice* channel = contact->choice("Channel");
    ui::Choice* direction = contact->choice("Direction");
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(channel->comboBox()->currentText(), "Phone call");
    EXPECT_EQ(direction->comboBox()->currentText(), "Outbound");
    QStringList channels, directions;
    // Options are collected in display order and compared as a list, so a reordering fails as well
    // as a changed name.
    for (const ui::Choice::Option& option : channel->options())
        channels.append(option.text);
    for (const ui::Choice::Option& option : direction->options())
        directions.append(option.text);
    EXPECT_EQ(channels, QStringList({"Phone call", "WhatsApp", "Email", "Consultation", "Portal chat",
                                     "Internal note"}));
    EXPECT_EQ(directions, QStringList({"Outbound", "Inbound", "Internal"}));
    ASSERT_NE(contact->textArea("What happened?"), nullptr);
    EXPECT_EQ(
        contact->textArea("What happened?")->editor()->placeholderText(),
        "Example: Called the student and confirmed missing English evidence and backup university plan.");
    ASSERT_NE(contact->textField("Next step"), nullptr);
    EXPECT_EQ(contact->textField("Next step")->lineEdit()->placeholderText(),
              "Example: Student to upload IELTS result before Friday.");
    // Focus starts on the account of what happened, past the two choices, which already hold
    // usable defaults.
    EXPECT_EQ(window.focusWidget(), contact->textArea("What happened?")->editor());
    contact->finish();
    ASSERT_TRUE(closed());
}

TEST_F(NoteAndContactDialogTest, TheFieldsTakeTheirWidthsFromTheWindow) {
    // On a wide window each field has its own width; on a phone the form fits inside the card.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        const QSizeF view(size);
        // Any limit between the two tested widths, 390 and 1280, would split them the same way; it
        // selects which expectations apply.
        const bool wide = size.width() > 600;
        // Maps a field's right edge into the scroll area's viewport, so margins and nesting in
        // between are counted. An edge equal to the viewport's width still fits.
        const auto fits = [](RecordEditorDialog* dialog) {
            auto* scroll = dialog->findChild<QScrollArea*>();
            for (QWidget* field : dialog->fields())
                EXPECT_LE(field->mapTo(scroll->viewport(), QPoint(field->width(), 0)).x(),
                          scroll->viewport()->width());
        };
        RecordEditorDialog* note = openNote();
        ASSERT_NE(note, nullptr);
        // Geometry is read right after opening, so pending layout work is finished first;
        // otherwise the widths could be those from before the layout ran.
        ui::settleLayouts();
        fits(note);
        if (wide) {
            EXPECT_EQ(note->textArea("Internal note")->width(), int(responsiveDialogWidth(view, 520)));
        }
        note->finish();
        ASSERT_TRUE(closed());

        RecordEditorDialog* contact = openContact();
        ASSERT_NE(contact, nullptr);
        ui::settleLayouts();
        fits(contact);
        // Unlike the text fields below, the two choices are held to the computed width on both
        // window sizes.
        for (const char* label : {"Channel", "Direction"})
            EXPECT_EQ(contact->choice(label)->width(), int(responsiveDialogFieldWidth(view, 560, 270, 200)))
                << label;
        if (wide) {
            EXPECT_EQ(contact->textArea("What happened?")->width(),
                      int(responsiveDialogFullWidth(view, 560, 8)));
            EXPECT_EQ(contact->textField("Next step")->width(), int(responsiveDialogFullWidth(view, 560, 8)));
        }
        // Side by side where there is room, one a row on a phone.
        EXPECT_EQ(contact->choice("Channel")->y() == contact->choice("Direction")->y(), wide);
        contact->finish();
        ASSERT_TRUE(closed());
    }
}

// The note goes in trimmed, by the signed-in member under the advisor's name, else the house name.
TEST_F(NoteAndContactDialogTest, ANoteIsStoredTrimmedUnderTheAdvisorsNameOrTheHouseName) {
    // The second member's advisor record is taken out by signInAs, which is what leads to the
    // house name.
    const struct Case {
        QString member;
        const char* name;
    } cases[] = {{staffEmail, "Lee Chen"}, {nia, "Velmora Staff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        signInAs(c.member);
        RecordEditorDialog* dialog = openNote();
        ASSERT_NE(dialog, nullptr);
        // The text has blanks at both ends, a trailing blank line and markup. Trimming must take
        // the outer whitespace and leave the tags as typed, since a note is plain text.
        type(dialog->textArea("Internal note"), QStringLiteral("  Chase the CAS <b>today</b>\n\n  "));
        // Counted after typing and right before the press, so the difference belongs to this save
        // alone.
        const QList<qsizetype> before = written();
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // One note per press: Save waits for the store.
        EXPECT_FALSE(dialog->saveButton()->isEnabled());
        ASSERT_TRUE(closed());
        // Fatal, so that first() below is not called on an empty list or taken for an older note.
        // The new entry is expected at the front.
        ASSERT_EQ(written()[0], before[0] + 1);
        const records::StaffNoteEntry note = store->staffNotesForStudent(ben).first();
        EXPECT_EQ(note.note, "Chase the CAS <b>today</b>");
        EXPECT_EQ(note.authorEmail, c.member);
        EXPECT_EQ(note.authorName, c.name);
        // The dialog's closing is not taken as proof that the document can be read yet, so its
        // existence is polled before the comparison.
        ASSERT_TRUE(waitUntil([&] {
            return stored(cloud::Path{"students", ben, "staffNotes", note.id}).exists;
        }));
        EXPECT_EQ(records::StaffNoteEntry::fromMap(
                      note.id, stored(cloud::Path{"students", ben, "staffNotes", note.id}).data),
                  store->staffNotesForStudent(ben).first());
    }
    // A successful save is silent: the closing dialog is the sole sign, with no message shown.
    EXPECT_TRUE(messages().isEmpty());
}

// A contact goes in trimmed, with the audit entry after it, by the signed-in member under the advisor's
// name, else the address's part before "@".
TEST_F(NoteAndContactDialogTest, AContactIsStoredTrimmedAndAuditedUnderTheAdvisorsNameOrTheAddress) {
    const struct Case {
        const char* what;
        QString member;
        // Null here or in direction means the choice is left untouched, so the first case tests
        // that the dialog's defaults are what gets stored.
        const char* channel;
        const char* direction;
        const char* nextStep;
        const char* storedNextStep;
        const char* name;
        // Enter in the one-line next step field must save just as the button does.
        bool byEnter;
    } cases[] = {
        {"defaults, blank next step, Enter", staffEmail, nullptr, nullptr, "   ", "", "Lee Chen", true},
        {"picked, next step, Save", nia, "WhatsApp", "Inbound", "  Student to upload IELTS  ",
         "Student to upload IELTS", "nia", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signInAs(c.member);
        RecordEditorDialog* dialog = openContact();
        ASSERT_NE(dialog, nullptr);
        if (c.channel)
            pick(dialog->choice("Channel"), QString::fromUtf8(c.channel));
        if (c.direction)
            pick(dialog->choice("Direction"), QString::fromUtf8(c.direction));
        type(dialog->textArea("What happened?"), QStringLiteral("  Called Ben about his CAS.  "));
        // In the first case three spaces go in and empty text is expected out; in the second the
        // outer blanks are cut from "  Student to upload IELTS  ".
        type(dialog->textField("Next step"), QString::fromUtf8(c.nextStep));
        const QList<qsizetype> before = written();
        if (c.byEnter)
            QTest::keyClick(dialog->textField("Next step")->lineEdit(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(closed());

        // An untouched choice is expected under its default label, which the audit detail below
        // needs too.
        const QString channel = QString::fromUtf8(c.channel ? c.channel : "Phone call");
        ASSERT_EQ(written()[1], before[1] + 1);
        const records::CommunicationLogEntry entry = store->communicationLogForStudent(ben).first();
        EXPECT_EQ(entry.channel, channel);
        EXPECT_EQ(entry.direction, QString::fromUtf8(c.direction ? c.direction : "Outbound"));
        EXPECT_EQ(entry.summary, "Called Ben about his CAS.");
        EXPECT_EQ(entry.nextStep, c.storedNextStep);
        EXPECT_EQ(entry.staffEmail, c.member);
        EXPECT_EQ(entry.staffName, c.name);
        EXPECT_EQ(entry.studentEmail, ben);
        EXPECT_EQ(entry.studentName, benName);
        const cloud::Map kept = storedContact();
        // Looks for the key itself, because reading an absent field back into a record could also
        // give empty text and hide the difference.
        ASSERT_TRUE(kept.contains("nextStep")) << "a blank next step is stored as empty text";
        EXPECT_TRUE(kept["nextStep"] == cloud::Value(QString::fromUtf8(c.storedNextStep)))
            << cloud::toText(kept["nextStep"]).toStdString();

        // One contact gives exactly one audit entry.
        ASSERT_EQ(written()[2], before[2] + 1);
        const records::AuditTrailEntry audit = store->auditTrail().first();
        EXPECT_EQ(audit.action, "Logged communication");
        // With the first case this reads "Phone call note added: Called Ben about his CAS.", built
        // from the channel label and the trimmed summary.
        EXPECT_EQ(audit.detail, channel + " note added: Called Ben about his CAS.");
        EXPECT_EQ(audit.targetLabel, benName);
        EXPECT_EQ(audit.targetType, "Communication");
        EXPECT_EQ(audit.actorEmail, c.member);
        EXPECT_EQ(audit.actorLabel, c.name);
        EXPECT_EQ(written()[0], before[0]) << "a contact is no staff note";
    }
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(NoteAndContactDialogTest, AMainTextOfOnlySpacesDoesNothingAndSaysNothing) {
    // Taken once ahead of both dialogs, so the comparison at the end covers notes, contacts and
    // audit entries together.
    const QList<qsizetype> before = written();
    RecordEditorDialog* note = openNote();
    ASSERT_NE(note, nullptr);
    type(note->textArea("Internal note"), QStringLiteral("  "));
    // A new line is the note's own, never Save.
    QTest::keyClick(note->textArea("Internal note")->editor(), Qt::Key_Return);
    EXPECT_EQ(note->textArea("Internal note")->text(), QStringLiteral("  \n"));
    // The text is now blanks, a line break and more blanks, which shows that line breaks count as
    // blank too.
    QTest::keyClicks(note->textArea("Internal note")->editor(), QStringLiteral("   "));
    QTest::mouseClick(note->saveButton(), Qt::LeftButton);
    settle();
    // Comparing with the same pointer also rules out that the dialog closed and another opened in
    // its place.
    EXPECT_EQ(ui::openDialog(&window), note);
    EXPECT_TRUE(note->saveButton()->isEnabled());
    note->finish();
    ASSERT_TRUE(closed());

    RecordEditorDialog* contact = openContact();
    ASSERT_NE(contact, nullptr);
    // The other fields get real values, so the blank main text is the one thing that can hold the
    // save back.
    pick(contact->choice("Channel"), QStringLiteral("Email"));
    type(contact->textArea("What happened?"), QStringLiteral("   \n  "));
    type(contact->textField("Next step"), QStringLiteral("Send the visa checklist"));
    // Button and Enter are both tried, since each is a way to save and neither may get past the
    // blank text.
    QTest::mouseClick(contact->saveButton(), Qt::LeftButton);
    QTest::keyClick(contact->textField("Next step")->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_EQ(ui::openDialog(&window), contact);
    EXPECT_TRUE(contact->saveButton()->isEnabled());
    // The refusal is silent at the field level as well: no error is put on the next step.
    EXPECT_TRUE(contact->textField("Next step")->error().isEmpty());
    contact->finish();
    ASSERT_TRUE(closed());

    // Lets work still under way finish, so that a late write would show in the counts.
    settle();
    EXPECT_EQ(written(), before);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(NoteAndContactDialogTest, EscapeAClickOutsideAndCancelWriteNothing) {
    const QList<qsizetype> before = written();
    // Each way of leaving is tried on both dialogs, reopening the dialog every time.
    for (const bool isNote : {true, false}) {
        for (const char* way : record_editor_input::dismissals) {
            SCOPED_TRACE(std::string(isNote ? "note " : "contact ") + way);
            RecordEditorDialog* dialog = isNote ? openNote() : openContact();
            ASSERT_NE(dialog, nullptr);
            // Text that would pass as a valid entry, so a dismissal that saved by mistake would
            // change the counts.
            type(dialog->textArea(isNote ? "Internal note" : "What happened?"),
                 QStringLiteral("Worth keeping"));
            record_editor_input::dismiss(dialog, QString::fromUtf8(way));
            ASSERT_TRUE(closed());
        }
    }
    settle();
    EXPECT_EQ(written(), before);
    EXPECT_TRUE(messages().isEmpty());
}

// The store takes each entry in memory before its write; a refused write leaves the dialog open and
// silent, the failure goes to the error capture, and what was written before it stays.
TEST_F(NoteAndContactDialogTest, AFailingSaveLeavesTheDialogOpenWithoutAMessage) {
    const struct Case {
        const char* what;
        bool isNote;
        // Counts writes from 1, starting when the failure is armed. A contact save writes the
        // entry first and its audit entry second, so 2 lets the contact through and refuses the
        // audit.
        int failingWrite;
        // Whether the contact's document should exist after the failure. The note case never reads
        // it.
        bool contactKept;
    } cases[] = {
        // The note's first write is the student's live update.
        {"note", true, 1, false},
        {"contact entry", false, 1, false},
        {"audit after the contact", false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordEditorDialog* dialog = c.isNote ? openNote() : openContact();
        ASSERT_NE(dialog, nullptr);
        type(dialog->textArea(c.isNote ? "Internal note" : "What happened?"), QStringLiteral("Called"));
        const qsizetype errors = store->appErrors().size();
        const qsizetype audit = store->auditTrail().size();
        // Armed after opening and typing, so the count begins with the writes of the save itself.
        owner().failNthWrite(c.failingWrite);
        click(dialog->saveButton());
        // The dialog shows nothing on failure, so the growing error list is the signal that the
        // save has ended.
        ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
        settle();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        // Save is enabled again, so the member can retry with the text still in place.
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        EXPECT_TRUE(messages().isEmpty());
        EXPECT_EQ(store->appErrors().first().source, c.isNote ? "StaffNoteDialog" : "CommunicationLogDialog");
        if (!c.isNote) {
            // The list has the new contact in both contact cases, even when its write was refused,
            // because memory is filled first. Only the backend's document tells the two apart.
            const QList<records::CommunicationLogEntry> shown = store->communicationLogForStudent(ben);
            ASSERT_FALSE(shown.isEmpty());
            const cloud::Path path{"students", ben, "communicationLog", shown.first().id};
            // The audit count below follows the same rule: refusing write 1 stops before the
            // audit, so it stays unchanged, while refusing write 2 leaves the entry already taken
            // in memory and adds one.
            EXPECT_EQ(stored(path).exists, c.contactKept);
            // No audit entry for a contact that was not written.
            EXPECT_EQ(store->auditTrail().size(), audit + (c.contactKept ? 1 : 0));
        }
        // Disarmed before the next case, so that no refusal is carried over into it.
        owner().failNthWrite(0);
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

} // namespace
