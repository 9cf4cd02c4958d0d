/*
 * Drives the five record editors (lead, task, incident, success story, event) as a user would,
 * with typed text, picked options, keys and clicks, then compares what the store lists with what
 * its backend holds. An Opener starts an editor's coroutine through the store, the fixture finds
 * the resulting dialog on the window, and the test fills it, saves or dismisses it, and waits
 * until it is gone before opening another. Theme, time zone and clock are fixed by the fixture, so
 * default dates, identifiers and time stamps can be compared exactly.
 */
#include "RecordEditorInput.h"
#include "ScopedTimeZone.h"
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "staff/EventWebinarEditorDialog.h"
#include "staff/IncidentEditorDialog.h"
#include "staff/LeadEditorDialog.h"
#include "staff/StaffTaskEditorDialog.h"
#include "staff/TestimonialEditorDialog.h"
#include "store/Formatting.h"
#include "ui/Button.h"
#include "ui/Choice.h"
#include "ui/DateTimePickers.h"
#include "ui/Form.h"
#include "ui/Switch.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>

namespace {

using record_editor_input::pick;
using record_editor_input::type;

// 2026-07-01 09:30:15.250 UTC: 10:30 in London, on summer time.
constexpr qint64 julyMorning = 1'782'898'215'250'000;
// The addresses are also the values behind the names in the staff drop-downs. mainAdmin is the one
// expected when no advisor is loaded.
const QString amy = QStringLiteral("amy@velmora.example");
const QString bo = QStringLiteral("bo@velmora.example");
const QString mainAdmin = QStringLiteral("admin@velmora.example");

// Opens one editor over a context, as the console does.
using Opener = std::function<QCoro::Task<void>(QWidget* context)>;

// std::nullopt asks for a new record. Tests that edit call the same open function with a filled
// record instead.
Opener newLead() {
    return [](QWidget* context) { return LeadEditorDialog::open(context, std::nullopt); };
}
// The texts are captured by value because an opener is kept in a table and run after this function
// has returned. Left empty, they open a task for no particular student.
Opener newTask(QString student = {}, QString name = {}) {
    return [student, name](QWidget* context) {
        return StaffTaskEditorDialog::open(context, QStringLiteral("lee@velmora.example"), std::nullopt,
                                           student, name);
    };
}
Opener newIncident() {
    return [](QWidget* context) { return IncidentEditorDialog::open(context, std::nullopt); };
}
Opener newStory() {
    return [](QWidget* context) { return TestimonialEditorDialog::open(context, std::nullopt); };
}
Opener newEvent() {
    return [](QWidget* context) { return EventWebinarEditorDialog::open(context, std::nullopt); };
}

// A page in the application's look in a window of a staff session (Lee, signed in for real), in London on
// a fixed summer morning, with three advisors: Amy Shaw, Bo Chen and Lee Chen.
class RecordEditorDialogTest : public StaffPageFixture {
protected:
    // Members are built in this order and destroyed in reverse. The clock has to exist before
    // useClock installs it and must outlive it, so these two lines may not be swapped.
    ScopedTheme theme;
    // Times built below from a QDate and a QTime are local, so they mean London time. In July that
    // is one hour ahead of UTC, which is why a clock at 09:30 UTC makes an event start at 10:30
    // AM.
    ScopedTimeZone zone{"Europe/London"};
    cloud::FixedClock clock{julyMorning};
    cloud::ScopedClock useClock{clock};
    QWidget* page = nullptr;

    // The base SetUp has to run first, since store and window are used right after it. The window
    // must be active because the tests send keys to its focus widget; if the last ASSERT fails,
    // the test body is not run.
    void SetUp() override {
        StaffPageFixture::SetUp();
        signInStaff();
        // The order of the list counts: Amy comes first, so she is the default in the staff
        // drop-downs and the entry shown for an owner the list does not contain.
        StoreTestAccess::setStaffAdvisors(
            *store, {advisor(amy, "Amy Shaw"), advisor(bo, "Bo Chen"), advisor(staffEmail, "Lee Chen")});
        page = open(new QWidget);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static records::StaffAdvisor advisor(const QString& email, const char* name) {
        records::StaffAdvisor advisor;
        advisor.email = email;
        advisor.name = QString::fromUtf8(name);
        return advisor;
    }
    // Reads the installed fixed clock, so the value moves when a test calls clock.advance() and
    // stays put otherwise. A test that advances the clock before saving can therefore compare
    // lastUpdated with now() exactly.
    static QDateTime now() { return cloud::Clock::dateTime(); }

    // Gives null when no dialog is open or the one found is of another type, so callers assert on
    // the result before using it. settle() lets the detached coroutine get as far as showing its
    // dialog.
    RecordEditorDialog* openEditor(const Opener& opener) {
        store->startDetached(opener(page), QStringLiteral("RecordEditorDialogTest"),
                             QStringLiteral("Editor"));
        settle();
        return qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    }
    // Waits until the open dialog is no longer a record editor. A date or time picker on top of
    // the editor would satisfy this as well, so call it when no picker is open.
    bool closed() {
        return waitUntil([this] { return !qobject_cast<RecordEditorDialog*>(ui::openDialog(&window)); });
    }
    // A picker opened from the editor becomes the window's open dialog in its place. The result is
    // null when that dialog is of another type, for example when the picker did not appear.
    template <class Picker> Picker* picker() {
        settle();
        return qobject_cast<Picker*>(ui::openDialog(&window));
    }

    void save(RecordEditorDialog* dialog) { click(dialog->saveButton()); }

    // What each field shows, in order: "label: value", the date button's text.
    static QStringList shown(RecordEditorDialog* dialog) {
        QStringList lines;
        // The date field has no type of its own among these casts, so the last branch knows it by
        // the button inside it and adds that button's text alone. This is why the expected lists
        // hold "Due 4 Jul 2026" without a colon. A field that fits no branch adds no line, and the
        // comparison then fails on the length.
        for (QWidget* field : dialog->fields()) {
            if (auto* line = qobject_cast<ui::TextField*>(field))
                lines.append(line->label() + QStringLiteral(": ") + line->text());
            else if (auto* area = qobject_cast<ui::TextArea*>(field))
                lines.append(area->label() + QStringLiteral(": ") + area->text());
            else if (auto* choice = qobject_cast<ui::Choice*>(field))
                lines.append(choice->label() + QStringLiteral(": ") + choice->comboBox()->currentText());
            else if (auto* tile = qobject_cast<ui::SwitchTile*>(field))
                lines.append(tile->titleLabel()->text() + (tile->control()->isChecked()
                                                               ? QStringLiteral(": on")
                                                               : QStringLiteral(": off")));
            else if (auto* button = field->findChild<ui::Button*>())
                lines.append(button->text());
        }
        return lines;
    }

    // Reads the backend's copy and not the store's list. A missing document is reported as a
    // failure, yet the function still returns what fromMap makes of the snapshot, because ASSERT
    // cannot be used in a function that returns a value.
    template <class Record> Record storedRecord(const char* collection, const QString& id) {
        const cloud::DocumentSnapshot snapshot = stored(cloud::Path{QString::fromLatin1(collection), id});
        EXPECT_TRUE(snapshot.exists) << collection << "/" << id.toStdString();
        return Record::fromMap(id, snapshot.data);
    }
    // Waits for the store's backend to hold the record the store's list shows first.
    template <class Record> Record savedFirst(const QList<Record>& list, const char* collection) {
        // Relies on the store putting the record just saved at the front of its list. An empty
        // list is reported and yields a default record, so first() is not called on nothing and
        // the caller's own checks still run.
        EXPECT_FALSE(list.isEmpty());
        if (list.isEmpty())
            return {};
        // Copied, so that the id and the values to compare stay the same while the wait below
        // polls the backend. The comparison after it shows that list and backend agree, so callers
        // can check the returned record for both.
        const Record shown = list.first();
        EXPECT_TRUE(waitUntil([&] {
            return stored(cloud::Path{QString::fromLatin1(collection), shown.id}).exists;
        }));
        const Record kept = storedRecord<Record>(collection, shown.id);
        EXPECT_EQ(kept, shown);
        return kept;
    }

    // An identifier made now or later for the prefix (other tests of this run may have taken a
    // millisecond of the fixed clock).
    static bool madeNow(const QString& id, const char* prefix) {
        // The second part between hyphens is the time stamp in milliseconds. The clock's
        // microseconds divided by 1000 give 1782898215250, so stamps up to 1782898216249 pass.
        // Text that is not a number converts to 0 and fails the lower bound. isGeneratedId then
        // judges the whole id against the prefix and that stamp.
        const qint64 millis = id.section(u'-', 1, 1).toLongLong();
        return id.startsWith(QString::fromLatin1(prefix) + u'-') && millis >= julyMorning / 1000 &&
               millis < julyMorning / 1000 + 1000 &&
               isGeneratedId(id, QString::fromLatin1(prefix) + u'-' + QString::number(millis));
    }

    // Creator, student, lead and automated flag have no field in the task editor, and both time
    // stamps lie before the fixed clock. A save that dropped or renewed one of them by mistake
    // therefore shows when the whole record is compared.
    static records::StaffTaskEntry automatedTask() {
        records::StaffTaskEntry task;
        task.id = QStringLiteral("task-ada-case-1-documents");
        task.title = QStringLiteral("Check Ada's documents");
        task.detail = QStringLiteral("Passport and offer letter");
        task.assignedToEmail = amy;
        task.assignedToName = QStringLiteral("Amy Shaw");
        task.deadline = QDateTime(QDate(2026, 7, 3), QTime(9, 0));
        task.status = QStringLiteral("Open");
        task.priority = QStringLiteral("High");
        task.createdByEmail = QStringLiteral("ada@student.example");
        task.createdByName = QStringLiteral("Ada Obi");
        task.createdAt = QDateTime(QDate(2026, 6, 20), QTime(8, 0));
        task.lastUpdated = task.createdAt;
        task.studentEmail = QStringLiteral("ada@student.example");
        task.studentName = QStringLiteral("Ada Obi");
        task.leadId = QStringLiteral("lead-17");
        task.automated = true;
        return task;
    }
};

// The default dates count from the clock, 1 July at 10:30 in London: the follow-up is two days on
// (3 July), the due date three (4 July) and the event seven (8 July) at the same time of day. The
// fields are compared as ordered lists, so a field that moves fails the test just as a changed
// default does.
TEST_F(RecordEditorDialogTest, EachEditorOpensOnItsDefaultsWithTheFocusOnItsFirstField) {
    const struct Case {
        const char* name;
        Opener open;
        const char* title;
        QStringList shown;
    } cases[] = {
        {"lead",
         newLead(),
         "Add lead",
         {"Lead name: ", "Email: ", "Phone: ", "Source: Website", "Status: New", "Counselor owner: Amy Shaw",
          "Study interest: ", "Follow-up 3 Jul 2026", "Notes: "}},
        {"task",
         newTask(),
         "Add task",
         {"Task title: ", "Task detail: ", "Assigned to: Amy Shaw", "Status: Open", "Priority: Medium",
          "Due 4 Jul 2026"}},
        {"incident",
         newIncident(),
         "Log incident",
         {"Incident title: ", "Type: Content", "Status: Open", "Assigned to: Amy Shaw",
          "Target area: ", "Details: "}},
        {"story",
         newStory(),
         "Add success story",
         {"Student label: ", "Outcome title: ", "University: ", "Course: ", "Country: ", "Intake: ",
          "Story: ", "Featured: off", "Published: on"}},
        {"event",
         newEvent(),
         "Add event",
         {"Event title: ", "Category: Open day", "8 Jul 2026 · 10:30 AM", "Location: Online", "Capacity: 50",
          "Host label: Velmora Team",
          "Summary: ", "Meeting or registration link: ", "Extra notes: ", "Published for students: on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), c.title);
        EXPECT_EQ(shown(dialog), c.shown);
        EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
        EXPECT_EQ(dialog->saveButton()->text(), "Save");
        EXPECT_EQ(dialog->primaryAction(), dialog->saveButton());
        // The first field is empty in every new record: the keyboard starts there.
        EXPECT_TRUE(dialog->fields().first()->isAncestorOf(window.focusWidget()));
        // Closes the editor without saving. The wait that follows is needed because the next round
        // takes whatever dialog is open on the window as its own.
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

// The order of the options counts as well as their wording. A new record starts on the first entry
// of each drop-down except Priority, which starts on Medium, so putting another entry first would
// also change what an untouched form saves.
TEST_F(RecordEditorDialogTest, TheOptionsAndHintsAreTheConsultancysOwn) {
    RecordEditorDialog* lead = openEditor(newLead());
    ASSERT_NE(lead, nullptr);
    const auto options = [](ui::Choice* choice) {
        QStringList texts;
        for (const ui::Choice::Option& option : choice->options())
            texts.append(option.text);
        return texts;
    };
    EXPECT_EQ(options(lead->choice("Source")),
              QStringList({"Website", "Instagram", "WhatsApp", "Walk-in", "Event"}));
    EXPECT_EQ(options(lead->choice("Status")), QStringList({"New", "Qualified", "Consultation booked",
                                                            "Application planning", "Converted", "Lost"}));
    EXPECT_EQ(options(lead->choice("Counselor owner")), QStringList({"Amy Shaw", "Bo Chen", "Lee Chen"}));
    // An option pairs the name on show with the address that is saved as the owner.
    EXPECT_EQ(lead->choice("Counselor owner")->options().at(1).value, bo);
    EXPECT_EQ(lead->textArea("Notes")->editor()->placeholderText(),
              "Add source context, urgency, budget notes, or the next call summary.");
    lead->finish();
    ASSERT_TRUE(closed());

    RecordEditorDialog* task = openEditor(newTask());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(options(task->choice("Status")), QStringList({"Open", "In progress", "Waiting", "Completed"}));
    EXPECT_EQ(options(task->choice("Priority")), QStringList({"High", "Medium", "Low"}));
    task->finish();
    ASSERT_TRUE(closed());

    RecordEditorDialog* incident = openEditor(newIncident());
    ASSERT_NE(incident, nullptr);
    EXPECT_EQ(options(incident->choice("Type")),
              QStringList({"Content", "Privacy", "Copyright", "Trademark", "Safety", "Security", "Other"}));
    EXPECT_EQ(options(incident->choice("Status")), QStringList({"Open", "In review", "Actioned", "Closed"}));
    EXPECT_EQ(incident->textField("Target area")->lineEdit()->placeholderText(),
              "Community, student record, course page, document, etc.");
    EXPECT_EQ(incident->textArea("Details")->editor()->placeholderText(),
              "Describe what happened, what was reported, and what the team needs to review.");
    incident->finish();
    ASSERT_TRUE(closed());

    RecordEditorDialog* story = openEditor(newStory());
    ASSERT_NE(story, nullptr);
    EXPECT_EQ(story->textField("Student label")->lineEdit()->placeholderText(), "Example: A. Okafor");
    EXPECT_EQ(story->textArea("Story")->editor()->placeholderText(),
              "Write the testimonial in Velmora wording without copying third-party content.");
    story->finish();
    ASSERT_TRUE(closed());

    RecordEditorDialog* event = openEditor(newEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(options(event->choice("Category")), QStringList({"Open day", "Visa briefing", "Pre-departure",
                                                               "Scholarship webinar", "Student life"}));
    EXPECT_EQ(event->textArea("Summary")->editor()->placeholderText(),
              "Explain who this event is for and what students will get from it.");
    EXPECT_EQ(event->textArea("Extra notes")->editor()->placeholderText(),
              "Add booking notes, preparation guidance, or what the team should mention in reminders.");
    // The hint helps on-screen keyboards pick a layout; it does not keep other characters out.
    // Text such as "abc" can still be entered, which is why the EventCapacityFromText test below
    // defines a result for it.
    EXPECT_EQ(event->textField("Capacity")->lineEdit()->inputMethodHints(), Qt::ImhDigitsOnly);
    event->finish();
    ASSERT_TRUE(closed());
}

// Saves with Enter in a one-line field instead of the button. The spaces typed around the texts
// must be gone afterwards, but lower-casing is for the e-mail address alone: "Ada Obi" and "MSc
// Data Science" keep their capitals.
TEST_F(RecordEditorDialogTest, ANewLeadIsStoredTrimmedWithItsAddressLowerCasedAndEnterSavesIt) {
    RecordEditorDialog* dialog = openEditor(newLead());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Lead name"), QStringLiteral("  Ada Obi  "));
    type(dialog->textField("Email"), QStringLiteral("  Ada.Obi@Example.COM "));
    type(dialog->textField("Phone"), QStringLiteral(" +44 7700 900123 "));
    pick(dialog->choice("Source"), QStringLiteral("Instagram"));
    pick(dialog->choice("Status"), QStringLiteral("Qualified"));
    pick(dialog->choice("Counselor owner"), QStringLiteral("Bo Chen"));
    type(dialog->textField("Study interest"), QStringLiteral(" MSc Data Science "));
    type(dialog->textArea("Notes"), QStringLiteral(" Met at the Lagos fair. "));
    // A new line in the notes is the notes' own, not Save.
    QTest::keyClick(dialog->textArea("Notes")->editor(), Qt::Key_Return);
    // The editor is still open, so Enter in the notes did not save. The line break it put there
    // has to be trimmed with the spaces, as the stored notes are compared without it.
    EXPECT_EQ(ui::openDialog(&window), dialog);
    // Counted after the Enter in the notes, so the one lead added below is owed to the Enter in
    // the one-line field.
    const qsizetype before = store->leads().size();
    QTest::keyClick(dialog->textField("Study interest")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(closed());

    ASSERT_EQ(store->leads().size(), before + 1);
    const records::LeadRecord lead = savedFirst(store->leads(), "leads");
    EXPECT_TRUE(madeNow(lead.id, "lead")) << lead.id.toStdString();
    EXPECT_EQ(lead.name, "Ada Obi");
    EXPECT_EQ(lead.email, "ada.obi@example.com");
    EXPECT_EQ(lead.phone, "+44 7700 900123");
    EXPECT_EQ(lead.source, "Instagram");
    EXPECT_EQ(lead.status, "Qualified");
    EXPECT_EQ(lead.counselorOwnerEmail, bo);
    EXPECT_EQ(lead.counselorOwnerName, "Bo Chen");
    EXPECT_EQ(lead.studyInterest, "MSc Data Science");
    EXPECT_EQ(lead.notes, "Met at the Lagos fair.");
    // Without a pick the follow-up keeps the clock's time of day: 172,800 seconds are two days,
    // which gives 3 July at 10:30:15.250. A day picked in the calendar is stored at midnight
    // instead.
    EXPECT_EQ(lead.followUpDate, now().addSecs(172'800));
    EXPECT_EQ(lead.createdAt, now());
    EXPECT_EQ(lead.lastUpdated, now());
    EXPECT_TRUE(messages().isEmpty());
}

// Each case fills the texts a save needs except one, which gets spaces and a tab, so the named
// field alone can be what holds the save back. Save and Enter are both tried. The dialog must stay
// open with its button enabled and show no field error, no message and no jump to the blank field.
TEST_F(RecordEditorDialogTest, SaveDoesNothingAndSaysNothingWhileARequiredTextIsBlank) {
    const struct Case {
        const char* name;
        Opener open;
        QStringList filled;
        const char* blank;
    } cases[] = {
        {"lead name", newLead(), {"Email"}, "Lead name"},
        {"lead e-mail", newLead(), {"Lead name"}, "Email"},
        {"task title", newTask(), {"Task detail"}, "Task title"},
        {"incident title", newIncident(), {"Target area", "Details"}, "Incident title"},
        {"incident target", newIncident(), {"Incident title", "Details"}, "Target area"},
        {"incident details", newIncident(), {"Incident title", "Target area"}, "Details"},
        {"story outcome", newStory(), {"Student label", "Story"}, "Outcome title"},
        {"story text", newStory(), {"Outcome title"}, "Story"},
        {"event title", newEvent(), {"Summary"}, "Event title"},
        {"event summary", newEvent(), {"Event title"}, "Summary"},
    };
    // The audit trail is counted along with the records. Its entry is written before the record
    // itself, so a save that started and then stopped would still be noticed here.
    const auto counts = [this] {
        return QList<qsizetype>{store->leads().size(),     store->staffTasks().size(),
                                store->incidents().size(), store->testimonials().size(),
                                store->events().size(),    store->auditTrail().size()};
    };
    const QList<qsizetype> before = counts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        // A label belongs either to a one-line field or to a text area, and the lookup for the
        // other kind gives null. The cast is needed because both branches of a conditional must
        // share one pointer type.
        for (const QString& label : c.filled)
            type(dialog->textField(label) ? static_cast<QWidget*>(dialog->textField(label))
                                          : dialog->textArea(label),
                 QStringLiteral("Filled in"));
        QWidget* blank = dialog->textField(c.blank) ? static_cast<QWidget*>(dialog->textField(c.blank))
                                                    : dialog->textArea(c.blank);
        type(blank, QStringLiteral(" \t "));
        auto* scroll = dialog->findChild<QScrollArea*>();
        // Remembered before the attempt, so that scrolling to the blank field would be seen
        // afterwards.
        const int scrolled = scroll->verticalScrollBar()->value();
        save(dialog);
        // Enter in a one-line field does what Save does.
        QTest::keyClick(dialog->findChild<ui::TextField*>()->lineEdit(), Qt::Key_Return);
        settle();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        EXPECT_TRUE(dialog->saveButton()->isEnabled());
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
        for (ui::TextField* field : dialog->findChildren<ui::TextField*>())
            EXPECT_TRUE(field->error().isEmpty()) << field->label().toStdString();
        EXPECT_EQ(counts(), before);
        dialog->finish();
        ASSERT_TRUE(closed());
    }
    EXPECT_TRUE(messages().isEmpty());
}

// The student and the creator have no field in the form. The student comes from the arguments
// given to the opener, and the creator from the acting member's address, whose name in the advisor
// list is Lee Chen. The assignee is picked as Bo, so creator and assignee cannot be mixed up
// unnoticed.
TEST_F(RecordEditorDialogTest, ANewTaskIsTheActingMembersForTheStudentGiven) {
    RecordEditorDialog* dialog =
        openEditor(newTask(QStringLiteral("ben@student.example"), QStringLiteral("Ben Okafor")));
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Task title"), QStringLiteral("  Call Ben about his CAS  "));
    type(dialog->textArea("Task detail"), QStringLiteral(" He asked for a call back. "));
    pick(dialog->choice("Assigned to"), QStringLiteral("Bo Chen"));
    pick(dialog->choice("Priority"), QStringLiteral("High"));
    pick(dialog->choice("Status"), QStringLiteral("Waiting"));
    save(dialog);
    ASSERT_TRUE(closed());
    const records::StaffTaskEntry task = savedFirst(store->staffTasks(), "staffTasks");
    EXPECT_TRUE(madeNow(task.id, "task")) << task.id.toStdString();
    EXPECT_EQ(task.title, "Call Ben about his CAS");
    EXPECT_EQ(task.detail, "He asked for a call back.");
    EXPECT_EQ(task.assignedToEmail, bo);
    EXPECT_EQ(task.assignedToName, "Bo Chen");
    EXPECT_EQ(task.status, "Waiting");
    EXPECT_EQ(task.priority, "High");
    // No day was picked, so the default stands: 259,200 seconds are three days, which gives 4 July
    // at the clock's time of day.
    EXPECT_EQ(task.deadline, now().addSecs(259'200));
    EXPECT_EQ(task.createdByEmail, staffEmail);
    EXPECT_EQ(task.createdByName, "Lee Chen");
    EXPECT_EQ(task.studentEmail, "ben@student.example");
    EXPECT_EQ(task.studentName, "Ben Okafor");
    EXPECT_EQ(task.leadId, "");
    EXPECT_FALSE(task.automated);
    EXPECT_EQ(task.createdAt, now());
}

// The console opens a task with no student of its own: the task keeps the one it was made for.
TEST_F(RecordEditorDialogTest, EditingATaskKeepsItsStudentItsAutomationItsLeadAndItsCreator) {
    const records::StaffTaskEntry original = automatedTask();
    StoreTestAccess::setStaffTasks(*store, {original});
    // Opened directly because newTask() passes no record to edit. The two empty strings are the
    // student arguments, and they must not replace the student already in the task.
    store->startDetached(StaffTaskEditorDialog::open(page, staffEmail, original, QString(), QString()),
                         QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
    settle();
    auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Manage task");
    EXPECT_EQ(shown(dialog),
              QStringList({"Task title: Check Ada's documents", "Task detail: Passport and offer letter",
                           "Assigned to: Amy Shaw", "Status: Open", "Priority: High", "Due 3 Jul 2026"}));
    type(dialog->textField("Task title"), QStringLiteral("Check Ada's passport"));
    pick(dialog->choice("Status"), QStringLiteral("Completed"));
    // The clock counts in microseconds, so this is one minute. The save then happens later than
    // the opening of the dialog, and lastUpdated has to show the time of the save.
    clock.advance(60'000'000);
    save(dialog);
    ASSERT_TRUE(closed());
    ASSERT_EQ(store->staffTasks().size(), 1);
    const records::StaffTaskEntry task = savedFirst(store->staffTasks(), "staffTasks");
    // Starting from the task as it was and changing three members makes one comparison cover the
    // rest: creator, student, lead, automated flag, deadline and createdAt all have to come back
    // as they were.
    records::StaffTaskEntry expected = original;
    expected.title = QStringLiteral("Check Ada's passport");
    expected.status = QStringLiteral("Completed");
    expected.lastUpdated = now();
    EXPECT_EQ(task, expected);
}

// Two sessions on one store are needed to tell the reporter from the editor. Lee logs the
// incident, then the main administrator signs in and closes it. The second save renews lastUpdated
// but must leave reportedBy and createdAt alone.
TEST_F(RecordEditorDialogTest, AnIncidentKeepsItsFirstReporterWhenAnotherMemberEditsIt) {
    RecordEditorDialog* dialog = openEditor(newIncident());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Incident title"), QStringLiteral(" Copied course page "));
    pick(dialog->choice("Type"), QStringLiteral("Copyright"));
    pick(dialog->choice("Assigned to"), QStringLiteral("Lee Chen"));
    type(dialog->textField("Target area"), QStringLiteral(" Course page "));
    type(dialog->textArea("Details"), QStringLiteral(" A partner reported copied text. "));
    save(dialog);
    ASSERT_TRUE(closed());
    const records::IncidentRecord logged = savedFirst(store->incidents(), "incidents");
    EXPECT_TRUE(madeNow(logged.id, "incident"));
    EXPECT_EQ(logged.title, "Copied course page");
    EXPECT_EQ(logged.type, "Copyright");
    EXPECT_EQ(logged.status, "Open");
    EXPECT_EQ(logged.targetArea, "Course page");
    EXPECT_EQ(logged.detail, "A partner reported copied text.");
    EXPECT_EQ(logged.assignedToEmail, staffEmail);
    EXPECT_EQ(logged.assignedToName, "Lee Chen");
    EXPECT_EQ(logged.reportedBy, "Lee Chen");

    // The main administrator signs in on this window and closes it.
    await(store->signOut());
    await(store->signInStaff(adminEmail, password));
    // The new session has to load the incidents again, and first() may not be called on an empty
    // list, so the wait comes before the editor is opened.
    ASSERT_TRUE(waitUntil([&] { return !store->incidents().isEmpty(); }));
    // One hour in microseconds, which sets the new lastUpdated apart from the stamps of the first
    // save.
    clock.advance(3'600'000'000);
    store->startDetached(IncidentEditorDialog::open(page, store->incidents().first()),
                         QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
    settle();
    dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Manage incident");
    pick(dialog->choice("Status"), QStringLiteral("Closed"));
    save(dialog);
    ASSERT_TRUE(closed());
    // The document has existed since the first save, so waiting for it to exist would end at once;
    // the wait looks for the new status instead. If that does not arrive in time, an empty record
    // takes its place and the checks below fail.
    const records::IncidentRecord closedIncident =
        waitUntil(
            [&] { return storedRecord<records::IncidentRecord>("incidents", logged.id).status == "Closed"; })
            ? storedRecord<records::IncidentRecord>("incidents", logged.id)
            : records::IncidentRecord{};
    EXPECT_EQ(closedIncident.status, "Closed");
    EXPECT_EQ(closedIncident.reportedBy, "Lee Chen");
    EXPECT_EQ(closedIncident.createdAt, logged.createdAt);
    EXPECT_EQ(closedIncident.lastUpdated, now());
}

// The fallback entry shows one name and saves another. The drop-down reads "Velmora Admin Desk",
// taken from the setting, with the administrator's address as its value. The saved owner name is
// "admin", the part of the address before the @, because no advisor entry supplies a name.
TEST_F(RecordEditorDialogTest, WithNoAdvisorLoadedTheStaffListIsTheMainAdministratorAlone) {
    cloud::Settings settings = cloud::Settings::current();
    settings.set("staff/main_admin_name", QStringLiteral("Velmora Admin Desk"));
    // Has to be a named object that lives to the end of the test: a temporary would end the
    // override at once, before the dialogs below are opened.
    const cloud::ScopedSettings named(settings);
    StoreTestAccess::setStaffAdvisors(*store, {});
    const struct Case {
        const char* name;
        Opener open;
        const char* choice;
    } cases[] = {
        {"lead owner", newLead(), "Counselor owner"},
        {"task assignee", newTask(), "Assigned to"},
        {"incident assignee", newIncident(), "Assigned to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordEditorDialog* dialog = openEditor(c.open);
        ASSERT_NE(dialog, nullptr);
        ui::Choice* staff = dialog->choice(c.choice);
        ASSERT_NE(staff, nullptr);
        const QList<ui::Choice::Option> placeholder = {{QStringLiteral("Velmora Admin Desk"), mainAdmin}};
        EXPECT_EQ(staff->options(), placeholder);
        EXPECT_EQ(staff->comboBox()->count(), 1);
        EXPECT_EQ(staff->comboBox()->currentText(), "Velmora Admin Desk");
        dialog->finish();
        ASSERT_TRUE(closed());
    }

    // Saved for the main administrator, named by the address as no advisor is.
    RecordEditorDialog* dialog = openEditor(newLead());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Lead name"), QStringLiteral("Kemi Ade"));
    type(dialog->textField("Email"), QStringLiteral("kemi@example.com"));
    save(dialog);
    ASSERT_TRUE(closed());
    const records::LeadRecord lead = savedFirst(store->leads(), "leads");
    EXPECT_EQ(lead.counselorOwnerEmail, mainAdmin);
    EXPECT_EQ(lead.counselorOwnerName, "admin");
}

// Filling the drop-downs writes nothing: an owner no entry names exactly is shown as the first entry and
// saved as it was; a stored source no option names stays chosen.
TEST_F(RecordEditorDialogTest, AStoredOwnerOrSourceOutsideTheListsIsKeptUntilTheUserPicks) {
    // savedName is the owner name the save is expected to write. "former" is the part before the @
    // of an address no advisor has. Bo's address differs from his advisor entry by its capital
    // letter alone, so the name lookup ignores case while the drop-down does not.
    const struct Case {
        const char* id;
        const char* owner;
        const char* savedName;
    } cases[] = {
        {"lead-former", "former@velmora.example", "former"},
        // Not an exact match, so the first entry shows; the store still knows Bo by the address.
        {"lead-bo", "Bo@Velmora.example", "Bo Chen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        records::LeadRecord stored;
        stored.id = QString::fromUtf8(c.id);
        stored.name = QStringLiteral("Tomi Bello");
        stored.email = QStringLiteral("tomi@example.com");
        stored.source = QStringLiteral("Referral");
        stored.status = QStringLiteral("Converted");
        stored.counselorOwnerEmail = QString::fromUtf8(c.owner);
        stored.followUpDate = QDateTime(QDate(2026, 7, 9), QTime(0, 0));
        stored.createdAt = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
        store->startDetached(LeadEditorDialog::open(page, stored), QStringLiteral("RecordEditorDialogTest"),
                             QStringLiteral("Editor"));
        settle();
        auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), "Manage lead");
        ui::Choice* owner = dialog->choice("Counselor owner");
        // What the box shows and what is saved differ here: Amy is on show, but until the user
        // picks, the stored address is what the save writes back. Reading the owner from the box's
        // current entry would hand the lead to Amy without anyone asking.
        EXPECT_EQ(owner->comboBox()->currentText(), "Amy Shaw");
        EXPECT_EQ(owner->comboBox()->count(), 3);
        ui::Choice* source = dialog->choice("Source");
        // The source is treated differently from the owner. "Referral" is added in front of the
        // five usual options, which makes six, and is the entry chosen, so box and saved value
        // agree.
        EXPECT_EQ(source->comboBox()->currentText(), "Referral");
        EXPECT_EQ(source->comboBox()->itemText(0), "Referral");
        EXPECT_EQ(source->comboBox()->count(), 6);
        save(dialog);
        ASSERT_TRUE(closed());
        const records::LeadRecord lead = savedFirst(store->leads(), "leads");
        EXPECT_EQ(lead.id, stored.id);
        EXPECT_EQ(lead.counselorOwnerEmail, c.owner);
        EXPECT_EQ(lead.counselorOwnerName, c.savedName);
        EXPECT_EQ(lead.source, "Referral");
        EXPECT_EQ(lead.status, "Converted");
        EXPECT_EQ(lead.followUpDate, stored.followUpDate);
        EXPECT_EQ(lead.createdAt, stored.createdAt);
    }

    // Picking the first entry (the one shown) is a pick: it replaces the owner.
    records::LeadRecord again = store->leads().first();
    store->startDetached(LeadEditorDialog::open(page, again), QStringLiteral("RecordEditorDialogTest"),
                         QStringLiteral("Editor"));
    settle();
    auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    // Amy is already on show, so this pick may leave the box looking the same. It must count all
    // the same and replace the stored owner, which means a change of the shown entry cannot be the
    // only signal.
    pick(dialog->choice("Counselor owner"), QStringLiteral("Amy Shaw"));
    pick(dialog->choice("Source"), QStringLiteral("Event"));
    // The added entry disappears once another source is picked, so a source outside the usual list
    // cannot be chosen again.
    EXPECT_EQ(dialog->choice("Source")->comboBox()->findText("Referral"), -1);
    save(dialog);
    ASSERT_TRUE(closed());
    // This lead reached the backend in the loop above, so its mere existence would prove nothing.
    // The change from "Referral" to "Event" shows that the second save has arrived.
    ASSERT_TRUE(
        waitUntil([&] { return storedRecord<records::LeadRecord>("leads", again.id).source == "Event"; }));
    const records::LeadRecord picked = storedRecord<records::LeadRecord>("leads", again.id);
    EXPECT_EQ(picked.counselorOwnerEmail, amy);
    EXPECT_EQ(picked.counselorOwnerName, "Amy Shaw");
}

// The lead's and the task's date buttons ask for a day from 2025 to 2030, stored at local midnight
// (a task due today is overdue from 00:00); dismissing the picker keeps the date.
TEST_F(RecordEditorDialogTest, TheDateButtonsStoreTheChosenDayAtLocalMidnight) {
    // opening is the day the calendar should start on: the stored day, or the nearer end of the
    // range when it lies outside, so 1 May 2024 opens on 1 January 2025 and 1 February 2031 on 1
    // January 2030. Left and Right move by a day, Up and Down by a week: Up from 4 July gives 27
    // June. At either end of the range the key chosen moves inwards.
    const struct Case {
        const char* name;
        bool task;
        QDateTime current;
        QDate opening;
        Qt::Key move;
        QDate chosen;
    } cases[] = {
        {"a follow-up in the range", false, QDateTime(QDate(2026, 7, 9), QTime(15, 45)), QDate(2026, 7, 9),
         Qt::Key_Right, QDate(2026, 7, 10)},
        {"a follow-up before the range", false, QDateTime(QDate(2024, 5, 1), QTime(9, 0)), QDate(2025, 1, 1),
         Qt::Key_Down, QDate(2025, 1, 8)},
        {"a due date after the range", true, QDateTime(QDate(2031, 2, 1), QTime(9, 0)), QDate(2030, 1, 1),
         Qt::Key_Left, QDate(2029, 12, 31)},
        {"a due date in the range", true, QDateTime(QDate(2026, 7, 4), QTime(10, 30)), QDate(2026, 7, 4),
         Qt::Key_Up, QDate(2026, 6, 27)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString id;
        if (c.task) {
            records::StaffTaskEntry task = automatedTask();
            task.deadline = c.current;
            id = task.id;
            store->startDetached(StaffTaskEditorDialog::open(page, staffEmail, task, QString(), QString()),
                                 QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
        } else {
            records::LeadRecord lead;
            lead.id = id = QStringLiteral("lead-dates");
            lead.name = QStringLiteral("Tomi Bello");
            lead.email = QStringLiteral("tomi@example.com");
            lead.followUpDate = c.current;
            lead.createdAt = QDateTime(QDate(2026, 5, 1), QTime(12, 0));
            store->startDetached(LeadEditorDialog::open(page, lead), QStringLiteral("RecordEditorDialogTest"),
                                 QStringLiteral("Editor"));
        }
        settle();
        auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
        ASSERT_NE(dialog, nullptr);
        const QString prefix = c.task ? QStringLiteral("Due ") : QStringLiteral("Follow-up ");
        ASSERT_NE(dialog->dateButton(), nullptr);
        // The button shows the stored date even when the calendar cannot reach it; the limit
        // applies once the picker opens, and nothing is changed before a day is accepted.
        EXPECT_EQ(dialog->dateButton()->text(), prefix + formatCalendarDate(c.current));

        // Dismissed: nothing changes, and the editor stays open.
        click(dialog->dateButton());
        auto* calendar = picker<ui::DatePickerDialog>();
        ASSERT_NE(calendar, nullptr);
        // Escape goes to the widget holding the focus inside the calendar and must close the
        // calendar alone. The editor below it stays open with the old date, and the focus goes
        // back to the button.
        QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        EXPECT_EQ(dialog->dateButton()->text(), prefix + formatCalendarDate(c.current));
        EXPECT_EQ(window.focusWidget(), dialog->dateButton());

        // Chosen with the keys, from the day it opened on.
        QTest::keyClick(dialog->dateButton(), Qt::Key_Return);
        calendar = picker<ui::DatePickerDialog>();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->calendar()->minimumDate(), QDate(2025, 1, 1));
        EXPECT_EQ(calendar->calendar()->maximumDate(), QDate(2030, 1, 1));
        EXPECT_EQ(calendar->calendar()->selectedDate(), c.opening);
        // Both keys go to whatever holds the focus in the picker: the first moves the selected
        // day, Return accepts it and returns to the editor.
        QTest::keyClick(window.focusWidget(), c.move);
        QTest::keyClick(window.focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(ui::openDialog(&window), dialog);
        const QDateTime midnight(c.chosen, QTime(0, 0));
        EXPECT_EQ(dialog->dateButton()->text(), prefix + formatCalendarDate(midnight));
        save(dialog);
        ASSERT_TRUE(closed());
        const QDateTime saved = c.task ? savedFirst(store->staffTasks(), "staffTasks").deadline
                                       : savedFirst(store->leads(), "leads").followUpDate;
        EXPECT_EQ(saved, midnight);
        // Equal QDateTime values mean the same instant, whatever zone they are held in, so the
        // local clock time is checked separately. Midnight on 10 July in London, for example, is
        // 23:00 UTC on 9 July.
        EXPECT_EQ(saved.toLocalTime().time(), QTime(0, 0));
    }
}

// The start asks for the day, then the time; dismissing either keeps the start.
TEST_F(RecordEditorDialogTest, TheEventStartTakesTheChosenDayAndTimeOrStaysAsItWas) {
    records::EventWebinarRecord stored;
    stored.id = QStringLiteral("event-visa");
    stored.title = QStringLiteral("Visa briefing for September");
    stored.summary = QStringLiteral("What to bring to the appointment.");
    stored.category = QStringLiteral("Visa briefing");
    stored.startsAt = QDateTime(QDate(2026, 8, 12), QTime(17, 30));
    stored.location = QStringLiteral("Lagos office");
    stored.capacity = 40;
    stored.hostLabel = QStringLiteral("Amy Shaw");
    stored.createdAt = QDateTime(QDate(2026, 6, 1), QTime(9, 0));
    // current is the start before the edit, opening the day the calendar should show, and saved
    // the start expected afterwards. With either picker dismissed, saved equals the stored start.
    // In the third case the day has already been moved to 13 August when the time is dismissed,
    // and that move has to be dropped too.
    const struct Case {
        const char* name;
        QDateTime current;
        QDate opening;
        bool dismissDay;
        bool dismissTime;
        QDateTime saved;
    } cases[] = {
        {"day and time", stored.startsAt, QDate(2026, 8, 12), false, false,
         QDateTime(QDate(2026, 8, 13), QTime(19, 45))},
        {"the day dismissed", stored.startsAt, QDate(2026, 8, 12), true, false, stored.startsAt},
        {"the time dismissed", stored.startsAt, QDate(2026, 8, 12), false, true, stored.startsAt},
        {"a start before the range", QDateTime(QDate(2024, 3, 3), QTime(9, 15)), QDate(2025, 1, 1), false,
         false, QDateTime(QDate(2025, 1, 2), QTime(11, 30))},
        {"a start after the range", QDateTime(QDate(2033, 3, 3), QTime(9, 15)), QDate(2032, 1, 1), false,
         false, QDateTime(QDate(2031, 12, 31), QTime(11, 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        records::EventWebinarRecord event = stored;
        event.startsAt = c.current;
        store->startDetached(EventWebinarEditorDialog::open(page, event),
                             QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
        settle();
        auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), "Manage event");
        const QString before =
            formatCalendarDate(c.current) + QStringLiteral(" · ") + formatClockTime(c.current);
        EXPECT_EQ(dialog->dateButton()->text(), before);
        click(dialog->dateButton());
        auto* calendar = picker<ui::DatePickerDialog>();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->calendar()->minimumDate(), QDate(2025, 1, 1));
        // Two years later than the last day allowed for follow-ups and due dates, so the editors
        // do not share one range.
        EXPECT_EQ(calendar->calendar()->maximumDate(), QDate(2032, 1, 1));
        EXPECT_EQ(calendar->calendar()->selectedDate(), c.opening);
        if (c.dismissDay) {
            calendar->cancelButton()->click();
            settle();
            EXPECT_EQ(ui::openDialog(&window), dialog) << "no time is asked for without a day";
        } else {
            // On 1 January 2032, the last day allowed, a step to the right would leave the range,
            // so that case steps back to 31 December 2031. The others step forward by one day.
            QTest::keyClick(window.focusWidget(),
                            c.opening == QDate(2032, 1, 1) ? Qt::Key_Left : Qt::Key_Right);
            QTest::keyClick(window.focusWidget(), Qt::Key_Return);
            auto* timePicker = picker<ui::TimePickerDialog>();
            ASSERT_NE(timePicker, nullptr);
            // The time offered is the event's own, cut to hours and minutes, even when its day had
            // to be moved into the range: the start of 3 March 2024 at 09:15 still offers 09:15.
            EXPECT_EQ(timePicker->time(), QTime(c.current.time().hour(), c.current.time().minute()));
            if (c.dismissTime) {
                // A point near the corner of the picker's parent lies outside the picker itself,
                // so this is a dismissal by a click outside, while the day above is dismissed with
                // its Cancel button.
                QTest::mouseClick(timePicker->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
            } else {
                timePicker->hourBox()->setValue(c.saved.time().hour());
                timePicker->minuteBox()->setValue(c.saved.time().minute());
                // Return in the minute box accepts the time, so both boxes have to be set before
                // it.
                QTest::keyClick(timePicker->minuteBox(), Qt::Key_Return);
            }
            settle();
            EXPECT_EQ(ui::openDialog(&window), dialog);
        }
        EXPECT_EQ(dialog->dateButton()->text(),
                  formatCalendarDate(c.saved) + QStringLiteral(" · ") + formatClockTime(c.saved));
        // Saving also after a dismissal shows that the dialog kept the old start inside as well,
        // not merely on the button.
        save(dialog);
        ASSERT_TRUE(closed());
        const records::EventWebinarRecord saved = savedFirst(store->events(), "events");
        EXPECT_EQ(saved.startsAt, c.saved);
        EXPECT_EQ(saved.category, "Visa briefing");
        EXPECT_EQ(saved.capacity, 40);
    }
}

// Two cases are kept apart: text that is not a whole number gives 50, while a readable number
// below 1 is raised to 1, so "0" and "-3" do not become 50. Spaces around the digits, a plus sign
// and leading zeros are accepted; separators, fractions, exponents and hexadecimal are not.
// 99999999999999999999 is above the largest qint64, 9223372036854775807, and so counts as
// unreadable.
TEST(EventCapacityFromText, ReadsAWholeNumberOfAtLeastOneElseFifty) {
    const struct Case {
        const char* text;
        qint64 capacity;
    } cases[] = {
        {"120", 120},
        {"  75 ", 75},
        {"\t8\n", 8},
        {"+12", 12},
        {"007", 7},
        {"1", 1},
        {"0", 1},
        {"-3", 1},
        {"abc", 50},
        {"12.5", 50},
        {"12,000", 50},
        {"1e3", 50},
        {"", 50},
        {"   ", 50},
        {"0x10", 50},
        {"30 seats", 50},
        {"99999999999999999999", 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventCapacityFromText(QString::fromUtf8(c.text)), c.capacity) << c.text;
}

// Some blanks are filled on saving and others are kept: the student label becomes "Velmora
// Student", while the course name stays empty. The event half edits a stored record, so its
// defaults have to apply on an edit as well as on a new record.
TEST_F(RecordEditorDialogTest, ANewStoryAndANewEventFillTheirBlanksWithTheHouseDefaults) {
    RecordEditorDialog* dialog = openEditor(newStory());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Outcome title"), QStringLiteral(" Offer from Leeds "));
    type(dialog->textArea("Story"), QStringLiteral(" Velmora helped me plan every step. "));
    type(dialog->textField("University"), QStringLiteral(" University of Leeds "));
    save(dialog);
    ASSERT_TRUE(closed());
    const records::TestimonialEntry story = savedFirst(store->testimonials(), "testimonials");
    EXPECT_TRUE(madeNow(story.id, "testimonial"));
    EXPECT_EQ(story.studentLabel, "Velmora Student");
    EXPECT_EQ(story.outcomeTitle, "Offer from Leeds");
    EXPECT_EQ(story.story, "Velmora helped me plan every step.");
    EXPECT_EQ(story.universityName, "University of Leeds");
    EXPECT_EQ(story.courseName, "");
    EXPECT_TRUE(story.isPublished);
    EXPECT_FALSE(story.featured);
    EXPECT_EQ(story.createdAt, now());

    // An event of a category none of the five names, with the location, host and capacity blanked.
    records::EventWebinarRecord stored;
    stored.id = QStringLiteral("event-old");
    stored.title = QStringLiteral("Welcome webinar");
    stored.summary = QStringLiteral("Meet the team.");
    stored.startsAt = QDateTime(QDate(2026, 9, 1), QTime(18, 0));
    stored.createdAt = QDateTime(QDate(2026, 6, 1), QTime(9, 0));
    // Guards the setup: the record's own default category must be missing from the five options,
    // or the checks on the drop-down below would prove nothing.
    ASSERT_EQ(stored.category, "Webinar");
    store->startDetached(EventWebinarEditorDialog::open(page, stored),
                         QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
    settle();
    dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    // Unlike a lead's source, a category outside the list is not added to it. The first entry is
    // shown and, as the saved record confirms, takes the place of "Webinar" though nobody picked
    // it.
    EXPECT_EQ(dialog->choice("Category")->comboBox()->currentText(), "Open day");
    EXPECT_EQ(dialog->choice("Category")->comboBox()->count(), 5);
    // 100 is the default of the record type, whereas the form for a new event starts at 50. The
    // stored value must win over the form's own.
    EXPECT_EQ(dialog->textField("Capacity")->text(), "100");
    // One field gets spaces and the next no text at all; both count as blank and are saved as the
    // defaults a new event starts with.
    type(dialog->textField("Location"), QStringLiteral("   "));
    type(dialog->textField("Host label"), QString());
    type(dialog->textField("Capacity"), QStringLiteral(" 75 "));
    type(dialog->textField("Meeting or registration link"), QStringLiteral(" https://meet.example/welcome "));
    // The switch is on at first, so a single click turns publishing off.
    QTest::mouseClick(dialog->switchTile("Published for students")->control(), Qt::LeftButton);
    save(dialog);
    ASSERT_TRUE(closed());
    const records::EventWebinarRecord event = savedFirst(store->events(), "events");
    EXPECT_EQ(event.id, "event-old");
    EXPECT_EQ(event.category, "Open day");
    EXPECT_EQ(event.location, "Online");
    EXPECT_EQ(event.hostLabel, "Velmora Team");
    EXPECT_EQ(event.capacity, 75);
    EXPECT_EQ(event.meetingUrl, "https://meet.example/welcome");
    EXPECT_FALSE(event.isPublished);
    EXPECT_EQ(event.createdAt, stored.createdAt);
    EXPECT_EQ(event.startsAt, stored.startsAt);
}

// The disabled button stops the mouse, but Enter in a text field reaches the save by another way,
// so it must be held back separately while a save is running. One story in the list at the end
// shows that neither the double click nor Enter started a second save.
TEST_F(RecordEditorDialogTest, ADoubleClickOnSaveMakesOneRecord) {
    RecordEditorDialog* dialog = openEditor(newStory());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Outcome title"), QStringLiteral("Offer from Leeds"));
    type(dialog->textArea("Story"), QStringLiteral("It worked."));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    // Disabled until the store has answered.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    QTest::mouseDClick(dialog->saveButton(), Qt::LeftButton);
    QTest::keyClick(dialog->textField("Outcome title")->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(closed());
    savedFirst(store->testimonials(), "testimonials");
    EXPECT_EQ(store->testimonials().size(), 1);
}

// The store's list takes the record before the backend refuses it: another try replaces that record
// rather than adding a second one.
TEST_F(RecordEditorDialogTest, AFailingSaveLeavesTheDialogOpenAndAnotherTryKeepsOneRecord) {
    RecordEditorDialog* dialog = openEditor(newLead());
    ASSERT_NE(dialog, nullptr);
    type(dialog->textField("Lead name"), QStringLiteral("Ada Obi"));
    type(dialog->textField("Email"), QStringLiteral("ada@example.com"));
    // Errors are counted from here, so that entries recorded earlier do not end the wait below too
    // soon.
    const qsizetype errors = store->appErrors().size();
    // The audit entry is the first write, the lead the second.
    owner().failNthWrite(2);
    save(dialog);
    // The dialog shows no message for a refused save, so the recorded error is the sign that the
    // attempt is over. Checking the button before that could find it still disabled.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->appErrors().last().source, "LeadEditorDialog");
    ASSERT_EQ(store->leads().size(), 1);
    const QString id = store->leads().first().id;
    // At this point list and backend disagree: the store already shows the lead, but the refused
    // write left no document. The text typed is still in the form, so the user can simply save
    // again.
    EXPECT_FALSE(stored(cloud::Path{"leads", id}).exists);
    EXPECT_EQ(dialog->textField("Lead name")->text(), "Ada Obi");

    // The second try has to reuse the id made for the first. A fresh id would leave two leads in
    // the list, one of them without a document behind it.
    save(dialog);
    ASSERT_TRUE(closed());
    EXPECT_EQ(store->leads().size(), 1);
    EXPECT_EQ(savedFirst(store->leads(), "leads").id, id);
}

TEST_F(RecordEditorDialogTest, EscapeAClickOutsideAndCancelWriteNothing) {
    records::LeadRecord lead;
    lead.id = QStringLiteral("lead-kept");
    lead.name = QStringLiteral("Tomi Bello");
    lead.email = QStringLiteral("tomi@example.com");
    lead.followUpDate = QDateTime(QDate(2026, 7, 9), QTime(0, 0));
    // Puts the lead into the store's list and not into the backend. A document found under this id
    // at the end could then come from nothing but an unwanted save.
    StoreTestAccess::setLeads(*store, {lead});
    const qsizetype audit = store->auditTrail().size();
    // The same lead is opened afresh for each way of dismissing, and both a text and a choice are
    // changed, so that there is an edit to throw away each time.
    for (const char* way : record_editor_input::dismissals) {
        SCOPED_TRACE(way);
        store->startDetached(LeadEditorDialog::open(page, lead), QStringLiteral("RecordEditorDialogTest"),
                             QStringLiteral("Editor"));
        settle();
        auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
        ASSERT_NE(dialog, nullptr);
        type(dialog->textField("Lead name"), QStringLiteral("Someone Else"));
        pick(dialog->choice("Status"), QStringLiteral("Lost"));
        record_editor_input::dismiss(dialog, QString::fromUtf8(way));
        ASSERT_TRUE(closed());
    }
    settle();
    // The whole record is compared, which also shows that edits in the form do not reach the
    // store's own copy before Save.
    EXPECT_EQ(store->leads(), QList<records::LeadRecord>{lead});
    EXPECT_FALSE(stored(cloud::Path{"leads", "lead-kept"}).exists);
    EXPECT_EQ(store->auditTrail().size(), audit);
    EXPECT_TRUE(messages().isEmpty());
}

// Compares the widgets expected to take the focus, built from the fields in display order plus
// Cancel and Save, with those that pressing Tab reaches. A text area that kept Tab as a typed
// character would hold the focus, appear twice in the walk and break the match.
TEST_F(RecordEditorDialogTest, TabWalksEachEditorInTheOrderItShows) {
    for (const Opener& open : {newLead(), newTask(), newIncident(), newStory(), newEvent()}) {
        RecordEditorDialog* dialog = openEditor(open);
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->title().toStdString());
        QList<QWidget*> expected;
        for (QWidget* field : dialog->fields()) {
            // A field is a wrapper and the focus lands on the control inside it, so that inner
            // control is what the walk must meet. A date field is again known by its button.
            QWidget* stop = nullptr;
            if (auto* line = qobject_cast<ui::TextField*>(field))
                stop = line->lineEdit();
            else if (auto* area = qobject_cast<ui::TextArea*>(field))
                stop = area->editor();
            else if (auto* choice = qobject_cast<ui::Choice*>(field))
                stop = choice->comboBox();
            else if (auto* tile = qobject_cast<ui::SwitchTile*>(field))
                stop = tile->control();
            else
                stop = field->findChild<ui::Button*>();
            expected.append(stop);
        }
        expected.append(dialog->cancelButton());
        expected.append(dialog->saveButton());
        // Gives the walk a known start, wherever the focus was before.
        expected.first()->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> walked{window.focusWidget()};
        // One Tab for each stop, so the last press wraps round. The lead editor has nine fields
        // and two buttons: 11 presses, and 12 entries with the starting one. The loop is bounded
        // by expected.size(), so the closing entry may be appended to expected only after it.
        for (qsizetype i = 1; i <= expected.size(); ++i) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
            walked.append(window.focusWidget());
        }
        // Round the dialog and back to its first field.
        expected.append(expected.first());
        EXPECT_EQ(walked, expected);
        dialog->finish();
        ASSERT_TRUE(closed());
    }
}

// The card and its fields follow the window while the dialog is open: two half-width fields in a row on
// the desktop, one a row on a phone, nothing past the card's edge, and long texts never widen it.
TEST_F(RecordEditorDialogTest, TheFormIsLaidOutAgainWhenTheWindowChangesWidth) {
    // The texts are chosen to push outwards: the run of 30 W and the 400 x have no space to break
    // at, and the host label is longer than its field can show.
    records::EventWebinarRecord event;
    event.id = QStringLiteral("event-long");
    event.title = QString(30, u'W') + QStringLiteral(" open day at the university with a very long name");
    event.summary = QString(400, u'x');
    event.startsAt = QDateTime(QDate(2026, 9, 1), QTime(18, 0));
    event.hostLabel = QStringLiteral("A host label long enough to need far more room than its field");
    store->startDetached(EventWebinarEditorDialog::open(page, event),
                         QStringLiteral("RecordEditorDialogTest"), QStringLiteral("Editor"));
    settle();
    auto* dialog = qobject_cast<RecordEditorDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QWidget* category = dialog->choice("Category");
    // The date button sits inside a wrapper, and the wrapper is what is placed in the form.
    // Positions count from the parent, so the wrapper's y can be compared with the other fields'
    // and the button's own cannot.
    QWidget* start = dialog->dateButton()->parentWidget();
    QWidget* location = dialog->textField("Location");
    QWidget* capacity = dialog->textField("Capacity");
    QWidget* host = dialog->textField("Host label");
    // Layouts have to settle first, or the old sizes would be measured. 32 is a margin of 16 on
    // both sides, so at 390 the card may be 358 wide at most. Each field's right edge is mapped
    // into the viewport, where it may not pass the visible width.
    const auto checkFits = [&](int windowWidth) {
        ui::settleLayouts();
        settle();
        EXPECT_LE(dialog->width(), windowWidth - 32);
        EXPECT_GE(dialog->geometry().left(), 16);
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        for (QWidget* field : dialog->fields())
            EXPECT_LE(field->mapTo(scroll->viewport(), QPoint(field->width(), 0)).x(),
                      scroll->viewport()->width())
                << field->metaObject()->className();
    };
    // The second round goes from the narrow window back to the wide one, so a width or position
    // left over from the phone layout would be caught.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        resizeWindow(1280, 720);
        checkFits(1280);
        // The form's own width, the card's padding and the theme's scroll bar with its gap.
        EXPECT_EQ(dialog->width(), 680 + 2 * 24 + 12);
        // Two fields of 318 leave 12 of the 648 that a full-width field takes, so a pair fits in
        // one row.
        EXPECT_EQ(category->width(), 318);
        EXPECT_EQ(dialog->textField("Event title")->width(), 648);
        // Equal y means the same row: category beside the start, then location, capacity and host
        // together.
        EXPECT_EQ(category->y(), start->y());
        EXPECT_EQ(location->y(), capacity->y());
        EXPECT_EQ(capacity->y(), host->y());

        resizeWindow(390, 844);
        checkFits(390);
        // The card takes all the width the margins leave, 358. The rising y values below show that
        // no two of the fields checked share a row any more.
        EXPECT_EQ(dialog->width(), 390 - 32);
        EXPECT_EQ(category->width(), 220);
        EXPECT_GT(start->y(), category->y());
        EXPECT_GT(location->y(), start->y());
        EXPECT_GT(capacity->y(), location->y());
        // Each at its own width, one a row, though two of them would fit side by side.
        EXPECT_EQ(capacity->width(), int(responsiveDialogFieldWidth(QSizeF(390, 844), 680, 150, 130, 3)));
        EXPECT_GT(host->y(), capacity->y());
        // The content is measured again at the narrow width: its end can be scrolled to.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        // With the bar at its maximum the last field's lower edge must lie inside the viewport.
        // One field a row makes the form taller, so a height kept from the wide layout would leave
        // its end out of reach.
        QWidget* last = dialog->fields().last();
        EXPECT_LE(last->mapTo(scroll->viewport(), QPoint(0, last->height())).y(),
                  scroll->viewport()->height());
    }
}

} // namespace
