/*
 * Checks the dialog through which staff export a student's data, ask for an anonymisation review
 * or delete the record. A test signs in, opens the dialog with openFor, presses buttons by their
 * text, and waits for a message or a captured error before it reads the store, the backend or the
 * copied text. The clock is fixed for a whole test, so times in new records can be compared
 * exactly. Some tests make a chosen backend write fail to see what the dialog and the store keep.
 * The file-name test needs neither window nor sign-in.
 */
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "staff/StudentDataOperationsDialog.h"
#include "store/DataExports.h"
#include "store/Formatting.h"
#include "ui/Button.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextEdit>

namespace {

using consultancy::ada;

// Passed to the dialog apart from the address; messages, titles and log entries are expected to
// carry this name.
const QString adaName = QStringLiteral("Ada Lovelace");
const QString copiedInstead =
    QStringLiteral("Direct download is not available here, so the export was copied instead.");
// The export lists the contact entry with this summary, so its appearance in the box tells that
// the text was refreshed after the export.
const QString exportSummary = QStringLiteral("Structured student data export package generated.");

// 2025-10-09 08:53:20 UTC.
constexpr qint64 nowMicros = 1'760'000'000'000'000;

class StudentDataOperationsDialogTest : public StaffPageFixture {
protected:
    // Declared before useClock, so it is built first and destroyed last and outlives the scope
    // that puts it in use.
    cloud::FixedClock clock{nowMicros};
    cloud::ScopedClock useClock{clock};

    // Makes a new page for each call and starts the dialog's task detached, so the test goes on
    // while the dialog is open. The result is null if another dialog, or none, is on top.
    StudentDataOperationsDialog* openFor(const QString& email = ada, const QString& name = adaName) {
        QWidget* over = open(new QWidget);
        store->startDetached(StudentDataOperationsDialog::open(over, email, name),
                             QStringLiteral("StudentDataOperationsDialogTest"), QStringLiteral("open"));
        settle();
        return qobject_cast<StudentDataOperationsDialog*>(ui::openDialog(&window));
    }

    // Worked out from the store at the moment of the call, so after a change it gives the new
    // expected text. The student must be loaded, as the record is used unchecked.
    QString exportOf(const QString& email) const {
        return buildStudentDataExportSummary(*store->loadedStudent(email), *store);
    }

    // The dialog's action buttons, in their order.
    QStringList actionTexts(StudentDataOperationsDialog* dialog) const {
        QStringList texts;
        // Visibility is judged relative to the dialog, so a button hidden for the account is left
        // out whatever the state of the window around it. Buttons outside content() are not looked
        // at.
        for (auto* b : dialog->content()->findChildren<ui::Button*>())
            if (b->isVisibleTo(dialog))
                texts.append(b->text());
        return texts;
    }

    qsizetype errorCount() const { return store->appErrors().size(); }
};

} // namespace

TEST(StudentDataExportFileName, isTheAddressAsASlugAndTheDayOfTheExport) {
    // One minute before midnight UTC: a conversion to a zone east of UTC would move the name on to
    // 2026-03-06.
    const QDateTime day = QDateTime(QDate(2026, 3, 5), QTime(23, 59), Qt::UTC);
    // The address is trimmed and put in lower case before runs of other characters become hyphens,
    // so spaces around it leave no hyphen. In "o'brien+visa--2026" the two hyphens shrink to one.
    // The accented first letter of the last row is outside a-z and becomes a hyphen itself, which
    // after the prefix's own gives "data--lise"; the "_@" that follows is one run and so one
    // hyphen.
    const struct {
        const char* email;
        const char* expected;
    } cases[] = {
        {"ada@student.example", "velmora-student-data-ada-student-example-2026-03-05.json"},
        {"  Ada.Lovelace@Student.Example ", "velmora-student-data-ada-lovelace-student-example-2026-03-05.json"},
        // Every run of other characters becomes one hyphen, also at the ends.
        {"o'brien+visa--2026@mail.co.uk", "velmora-student-data-o-brien-visa-2026-mail-co-uk-2026-03-05.json"},
        {"\xc3\x89lise_@x.io", "velmora-student-data--lise-x-io-2026-03-05.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StudentDataOperationsDialog::exportFileName(QString::fromUtf8(c.email), day), c.expected)
            << c.email;
}

TEST_F(StudentDataOperationsDialogTest, showsTheExportInAReadOnlyPlainTextBoxThatFollowsTheStore) {
    signInToConsultancy(staffEmail);
    // A name with markup is shown as it is written.
    store->studentByEmail(ada)->name = QStringLiteral("<b>Ada</b>");
    StudentDataOperationsDialog* dialog = openFor(ada, QStringLiteral("<b>Ada</b>"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Data operations · <b>Ada</b>");
    QTextEdit* box = dialog->exportBox();
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_FALSE(box->acceptRichText());
    EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(box->toPlainText(), exportOf(ada));
    // Had the box read the text as HTML, its plain text would be "Ada" with the tags gone.
    EXPECT_TRUE(box->toPlainText().contains("<b>Ada</b>"));
    // The desktop's fixed-width family (whether fontconfig marks its match as fixed pitch varies by machine).
    EXPECT_EQ(box->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_LE(box->height(), int(responsiveDialogMaxHeight(QSizeF(window.size()))));
    EXPECT_TRUE(texts(dialog).contains(
        "Use this summary to review what is currently stored for the student. This tool helps staff prepare "
        "a response to data-copy, correction, anonymisation, or deletion-review requests."));

    // A long export scrolls inside its box; a change made meanwhile is shown where the reader left it.
    QScrollBar* bar = box->verticalScrollBar();
    // The text has to be longer than the box; otherwise the bar would stand at 0 throughout and
    // the position check would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // Somewhere in the middle, so a jump to either end when the text is replaced would be noticed.
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    // The record is changed directly in memory, so the dialog hears of it only through the
    // notifyListeners call that follows.
    store->studentByEmail(ada)->currentCity = QStringLiteral("Accra, Ghana");
    store->notifyListeners();
    settle();
    EXPECT_EQ(box->toPlainText(), exportOf(ada));
    EXPECT_TRUE(box->toPlainText().contains("Accra, Ghana"));
    EXPECT_EQ(bar->value(), at);
    // A notification that changes nothing of it leaves the text alone.
    const QTextDocument* document = box->document();
    // A QTextDocument's revision goes up with its edits, so setting the very same text again would
    // show here although the text compares equal.
    const int revision = document->revision();
    store->notifyListeners();
    settle();
    EXPECT_EQ(document->revision(), revision);

    // Wider and narrower windows: the card follows while open, and nothing passes the window's edge.
    for (const QSize size : {QSize(390, 844), QSize(1280, 720)}) {
        resizeWindow(size.width(), size.height());
        EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(size), 720))) << size.width();
        EXPECT_LE(dialog->mapTo(&window, QPoint(dialog->width(), 0)).x(), size.width());
    }
}

TEST_F(StudentDataOperationsDialogTest, theExportWritesOneContactAndOneAuditEntryThenCopiesTheText) {
    signInToConsultancy(staffEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    // Taken before the press, because the export adds a contact entry that then appears in the
    // box. The copied text must be the one from before that entry.
    const QString shown = dialog->exportBox()->toPlainText();
    const qsizetype logs = store->communicationLogForStudent(ada).size();
    const qsizetype audits = store->auditTrail().size();

    click(button("Download JSON export", dialog));
    // The message comes after the writes and the copy, so once it is seen the log, the audit trail
    // and the copied text can be read.
    ASSERT_TRUE(waitUntil([&] { return messages().contains(copiedInstead); }));
    EXPECT_EQ(copied, QStringList{shown});

    const QList<records::CommunicationLogEntry> log = store->communicationLogForStudent(ada);
    ASSERT_EQ(log.size(), logs + 1);
    // The newest entry stands first in the communication log, and the same holds for the audit
    // trail below.
    EXPECT_EQ(log.first().channel, "Data export");
    EXPECT_EQ(log.first().direction, "Staff internal");
    EXPECT_EQ(log.first().staffEmail, staffEmail);
    EXPECT_EQ(log.first().staffName, store->visibleStaffName(staffEmail, "lee"));
    EXPECT_EQ(log.first().studentName, adaName);
    EXPECT_EQ(log.first().summary, exportSummary);
    EXPECT_EQ(log.first().nextStep, "Share securely if the request is approved.");
    ASSERT_EQ(store->auditTrail().size(), audits + 1);
    const records::AuditTrailEntry& audit = store->auditTrail().first();
    EXPECT_EQ(audit.action, "Generated student export package");
    EXPECT_EQ(audit.detail, "A downloadable student data export package was generated for " + ada + ".");
    EXPECT_EQ(audit.targetLabel, adaName);
    EXPECT_EQ(audit.targetType, "Student data");
    // The stored entries never carry the export itself.
    EXPECT_FALSE(audit.detail.contains(shown));
    // The box shows the export with its new entry; the dialog stays open.
    ASSERT_TRUE(waitUntil([&] { return dialog->exportBox()->toPlainText().contains(exportSummary); }));
    EXPECT_EQ(ui::openDialog(&window), dialog);
}

TEST_F(StudentDataOperationsDialogTest, aFailedExportStepCopiesNothingAndReachesTheErrorCapture) {
    signInToConsultancy(staffEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const QString shown = dialog->exportBox()->toPlainText();
    const qsizetype errors = errorCount();
    // Set after signing in and opening, so that the write to fail is the first one the press
    // causes.
    owner().failNthWrite(1);
    click(button("Download JSON export", dialog));
    ASSERT_TRUE(waitUntil([&] { return errorCount() > errors; }));
    const records::AppErrorRecord& error = store->appErrors().last();
    EXPECT_EQ(error.source, "StudentDataOperationsDialog");
    EXPECT_EQ(error.title, "Student data export failed");
    // The captured error must not carry the student's data.
    EXPECT_FALSE(error.detail.contains(shown));
    // The checks that follow look for things that must not happen, so a late copy or message is
    // given time to show up.
    settle();
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(messages().contains(copiedInstead));
    EXPECT_EQ(ui::openDialog(&window), dialog);
    EXPECT_TRUE(button("Download JSON export", dialog)->isEnabled()) << "the busy state ended";
}

TEST_F(StudentDataOperationsDialogTest, copySummaryCopiesTheTextAndWritesNothing) {
    signInToConsultancy(staffEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const qsizetype logs = store->communicationLogForStudent(ada).size();
    const qsizetype audits = store->auditTrail().size();
    click(button("Copy summary", dialog));
    // Checked straight after the click: copying waits for no write, unlike the export.
    EXPECT_EQ(copied, QStringList{exportOf(ada)});
    EXPECT_EQ(message(), "Student data summary copied.");
    // Gives a stray write time to land before the counts are compared with those from before the
    // press.
    settle();
    EXPECT_EQ(store->communicationLogForStudent(ada).size(), logs);
    EXPECT_EQ(store->auditTrail().size(), audits);
}

TEST_F(StudentDataOperationsDialogTest, everyPressMakesANewReviewTaskAndIncident) {
    signInToConsultancy(adminEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const QString adminName = store->visibleStaffName(adminEmail, "admin");
    // The clock stands still, so this equals the creation times of records made later in the test.
    const QDateTime now = cloud::Clock::dateTime();
    // Searches the store again on each call and returns copies, so the result is unaffected by
    // later changes to the store's list. Tasks from the seeded data are passed over by the id's
    // ending.
    auto reviewTasks = [&] {
        QList<records::StaffTaskEntry> found;
        for (const records::StaffTaskEntry& task : store->staffTasks())
            if (task.id.endsWith("-anonymisation"))
                found.append(task);
        return found;
    };
    auto reviewIncidents = [&] {
        QList<records::IncidentRecord> found;
        for (const records::IncidentRecord& incident : store->incidents())
            if (incident.title.startsWith("Deletion review requested for "))
                found.append(incident);
        return found;
    };
    // Each press waits for the one before to finish: the button is disabled while its record is written.
    for (int press = 1; press <= 2; ++press) {
        click(button("Create anonymisation review task", dialog));
        // Counts the messages instead of looking for one, as the message from the first press
        // would otherwise satisfy the wait for the second.
        ASSERT_TRUE(waitUntil(
            [&] { return messages().count("An anonymisation review task has been created.") == press; }));
        click(button("Log deletion review incident", dialog));
        ASSERT_TRUE(
            waitUntil([&] { return messages().count("A deletion review incident has been logged.") == press; }));
    }
    ASSERT_EQ(reviewTasks().size(), 2);
    ASSERT_EQ(reviewIncidents().size(), 2);

    const QList<records::StaffTaskEntry> tasks = reviewTasks();
    // Both tasks carry the same creation time, yet their ids must differ: the id names the
    // document in staffTasks, and an equal one would replace the first task.
    EXPECT_NE(tasks[0].id, tasks[1].id);
    for (const records::StaffTaskEntry& task : tasks) {
        SCOPED_TRACE(task.id.toStdString());
        EXPECT_TRUE(QRegularExpression("^task-\\d{13}-anonymisation$").match(task.id).hasMatch());
        EXPECT_EQ(task.title, "Review anonymisation request for " + adaName);
        EXPECT_EQ(task.detail, "Check the student record, exported summary, stored documents, and operational "
                               "history before any anonymisation or deletion action is taken.");
        EXPECT_EQ(task.assignedToEmail, adminEmail);
        EXPECT_EQ(task.assignedToName, adminName);
        EXPECT_EQ(task.createdByEmail, adminEmail);
        EXPECT_EQ(task.createdByName, adminName);
        // Two days of 86400 seconds after the fixed time, that is 2025-10-11 08:53:20 UTC.
        EXPECT_EQ(task.deadline, now.addSecs(2 * 86400));
        EXPECT_EQ(task.status, "Open");
        EXPECT_EQ(task.priority, "High");
        EXPECT_EQ(task.createdAt, now);
        EXPECT_EQ(task.lastUpdated, now);
        EXPECT_EQ(task.studentEmail, ada);
        EXPECT_EQ(task.studentName, adaName);
        EXPECT_TRUE(task.leadId.isEmpty());
        EXPECT_FALSE(task.automated);
        // Looks in the backend as well, since the list above shows only what the store holds in
        // memory.
        EXPECT_TRUE(stored(cloud::Path{"staffTasks", task.id}).exists);
    }
    const QList<records::IncidentRecord> incidents = reviewIncidents();
    EXPECT_NE(incidents[0].id, incidents[1].id);
    for (const records::IncidentRecord& incident : incidents) {
        SCOPED_TRACE(incident.id.toStdString());
        EXPECT_TRUE(incident.id.startsWith("incident-"));
        EXPECT_EQ(incident.title, "Deletion review requested for " + adaName);
        EXPECT_EQ(incident.type, "Privacy");
        EXPECT_EQ(incident.status, "Open");
        EXPECT_EQ(incident.targetArea, "Student record");
        EXPECT_EQ(incident.detail, "Review the student data footprint, communications, documents, and "
                                   "legal/operational retention needs before carrying out any deletion or "
                                   "anonymisation steps.");
        EXPECT_EQ(incident.reportedBy, adminName);
        EXPECT_EQ(incident.assignedToEmail, adminEmail);
        EXPECT_EQ(incident.assignedToName, adminName);
        EXPECT_EQ(incident.createdAt, now);
        EXPECT_TRUE(stored(cloud::Path{"incidents", incident.id}).exists);
    }
    EXPECT_EQ(ui::openDialog(&window), dialog) << "it stays open after each";
}

TEST_F(StudentDataOperationsDialogTest, onlyTheMainAdministratorIsOfferedTheDeletionActions) {
    const struct {
        QString email;
        QStringList actions;
    } cases[] = {
        {staffEmail, {"Download JSON export", "Copy summary", "Create anonymisation review task"}},
        {adminEmail,
         {"Download JSON export", "Copy summary", "Create anonymisation review task",
          "Log deletion review incident", "Delete student record"}},
    };
    // Seeded once for both rows, as the loop signs in by itself and changes accounts on the same
    // data.
    consultancy::seed(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        await(store->signInStaff(c.email, password));
        settle();
        StudentDataOperationsDialog* dialog = openFor();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(actionTexts(dialog), c.actions);
        // The staff row has no such button, so the cast gives null and the check is skipped; the
        // list compared above has already settled who is offered it.
        if (auto* remove = qobject_cast<ui::Button*>(button("Delete student record", dialog))) {
            EXPECT_TRUE(remove->isDestructive());
        }
        // The dialog is closed before signing out, so the next row opens its own under the next
        // account.
        dialog->finish();
        settle();
        await(store->signOut());
    }
    // Hiding is not the check: the store refuses staff the deletion itself.
    await(store->signInStaff(staffEmail, password));
    bool refused = false;
    // await passes the task's exception on. An error of another type is not caught here and fails
    // the test, and a CloudError with another code leaves refused false.
    try {
        await(store->deleteStudentRecordAndSync(ada));
    } catch (const cloud::CloudError& error) {
        refused = error.code() == "permission-denied";
    }
    EXPECT_TRUE(refused);
    EXPECT_NE(store->loadedStudent(ada), nullptr);
}

TEST_F(StudentDataOperationsDialogTest, deletionAsksFirstThenClosesWithoutLeavingAPhantomStudent) {
    signInToConsultancy(adminEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const qsizetype students = store->students().size();

    // Kept, dismissed: nothing happens.
    for (const char* keep : {"Cancel", ""}) {
        click(button("Delete student record", dialog));
        ui::Dialog* confirm = ui::openDialog(&window);
        // openDialog returns the topmost dialog, so a different pointer means that the
        // confirmation has opened over this one.
        ASSERT_NE(confirm, dialog);
        EXPECT_EQ(confirm->title(), "Delete student record?");
        EXPECT_TRUE(texts(confirm).contains(
            "This will permanently remove Ada Lovelace from student records, applications, support cases, "
            "consultations, notes, chat, and linked staff logs."));
        auto* yes = qobject_cast<ui::Button*>(button("Delete student", confirm));
        ASSERT_NE(yes, nullptr);
        EXPECT_TRUE(yes->isDestructive());
        if (*keep)
            click(button(keep, confirm));
        else
            QTest::keyClick(confirm, Qt::Key_Escape);
        settle();
        // Only the confirmation has gone: the dialog beneath is on top again and the student is
        // still loaded.
        EXPECT_EQ(ui::openDialog(&window), dialog) << keep;
        EXPECT_NE(store->loadedStudent(ada), nullptr);
    }

    click(button("Delete student record", dialog));
    // The confirmation is looked up again here, because those from the loop above are closed.
    click(button("Delete student", ui::openDialog(&window)));
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Ada Lovelace was deleted from student records."); }));
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    EXPECT_EQ(store->loadedStudent(ada), nullptr);
    // A look-up that made an empty record for the address would keep the total as it was: five
    // students would stay five instead of becoming four. The loop below then checks that none has
    // the address.
    EXPECT_EQ(store->students().size(), students - 1);
    for (const auto& student : store->students())
        EXPECT_NE(student->email, ada) << "no record for the deleted address";
    EXPECT_FALSE(stored(cloud::Path{"students", ada}).exists);
}

TEST_F(StudentDataOperationsDialogTest, aDeletionThatFailsMidwayKeepsTheStudentAndASecondPressFinishesIt) {
    signInToConsultancy(adminEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const qsizetype errors = errorCount();
    // The sub-collections go first; the third of them fails.
    owner().failNthWrite(3);
    // The failure is armed before the dialog's button is pressed, so the count starts with the
    // deletion's own writes.
    click(button("Delete student record", dialog));
    click(button("Delete student", ui::openDialog(&window)));
    ASSERT_TRUE(waitUntil([&] { return errorCount() > errors; }));
    EXPECT_EQ(store->appErrors().last().title, "Student record deletion failed");
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog) << "the dialog stays";
    // The student's own document goes after the sub-collections, so a failure among them leaves
    // the record loaded and the deletion can be tried again.
    EXPECT_NE(store->loadedStudent(ada), nullptr);
    EXPECT_FALSE(messages().contains("Ada Lovelace was deleted from student records."));
    EXPECT_TRUE(button("Delete student record", dialog)->isEnabled());

    // The armed failure is used up, so this run goes through; it also has to cope with the parts
    // that the first run already removed.
    click(button("Delete student record", dialog));
    click(button("Delete student", ui::openDialog(&window)));
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Ada Lovelace was deleted from student records."); }));
    EXPECT_EQ(store->loadedStudent(ada), nullptr);
    EXPECT_FALSE(stored(cloud::Path{"students", ada}).exists);
}

TEST_F(StudentDataOperationsDialogTest, closesWithoutAMessageWhenTheStudentIsDeletedElsewhere) {
    signInToConsultancy(adminEmail);
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    const qsizetype shown = messages().size();
    // Deletes through the store and not through the dialog's button, so the dialog can learn of it
    // only from the store's notification.
    await(store->deleteStudentRecordAndSync(ada));
    settle();
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    // The number of messages is compared, not one text, so a message with any wording would fail.
    EXPECT_EQ(messages().size(), shown);
    EXPECT_EQ(store->loadedStudent(ada), nullptr) << "the closing look-up made no student";
}

TEST_F(StudentDataOperationsDialogTest, withNobodySignedInTheActorIsTheMainAdministratorAddress) {
    // The backend refuses the write, but the record made in memory shows the actor it was given.
    store->ensureStudent(ada)->name = adaName;
    StudentDataOperationsDialog* dialog = openFor();
    ASSERT_NE(dialog, nullptr);
    // Being signed out does not count as being the main administrator: the two deletion actions
    // stay hidden although the administrator's address is used as the actor.
    EXPECT_EQ(actionTexts(dialog).size(), 3);
    const qsizetype errors = errorCount();
    click(button("Create anonymisation review task", dialog));
    // The refusal arrives as a captured error, so that is what to wait for; no success message
    // will come.
    ASSERT_TRUE(waitUntil([&] { return errorCount() > errors; }));
    const auto made = std::find_if(store->staffTasks().begin(), store->staffTasks().end(),
                                   [](const records::StaffTaskEntry& t) { return t.id.endsWith("-anonymisation"); });
    // The iterator is checked before it is followed, as the end of the list must not be read.
    ASSERT_NE(made, store->staffTasks().end());
    const records::StaffTaskEntry& task = *made;
    EXPECT_EQ(task.assignedToEmail, adminEmail);
    EXPECT_EQ(task.assignedToName, "admin");
    EXPECT_EQ(task.createdByEmail, adminEmail);
    EXPECT_FALSE(messages().contains("An anonymisation review task has been created."));
}
