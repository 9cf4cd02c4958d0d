/*
 * Drives one student's journey through the store: arrival checklist, data rights request,
 * automated reminders, setup tasks and workflow tasks. Tests either change a StudentRecord in
 * place or await a store call ending in AndSync, then check what the store or the task builders
 * derive from it. Records are held by shared pointer, so an edit made through one is what the
 * store's next query reads. Tests that write sign in first, then compare the ordered list of
 * writes or make a chosen write fail. The reminder and task tests stay in memory.
 */
#include "ChainFixture.h"

#include "store/Formatting.h"
#include "store/StudentSetupTask.h"

using cloud::Path;
using records::ApplicationChecklistItem;
using records::StudentApplicationCase;
using records::StudentRecord;

namespace {

// Returns the keys in the order the default checklist yields them. Tests index into this list and
// expect reminder texts to name open tasks in the same order, so it must not be sorted here.
QStringList defaultTasks() {
    QStringList tasks;
    for (const auto& [task, done] : records::defaultArrivalChecklistStatus())
        tasks.append(task);
    return tasks;
}

class StudentJourneyTest : public ChainFixture {
protected:
    // Looks the record up afresh on each call. The lookup also makes a record that does not exist
    // yet, so the order of first lookups decides the order of students in the store.
    std::shared_ptr<StudentRecord> ann() { return store->studentByEmail(student); }
    // Uses the name as both id and university name. A negative deadlineDays puts the deadline in
    // the past, as the overdue case needs.
    StudentApplicationCase applicationCase(const QString& name, int deadlineDays) {
        StudentApplicationCase c;
        c.id = name;
        c.universityName = name;
        c.deadline = now().addDays(deadlineDays);
        // This status raises neither a deposit nor a CAS reminder; a test that wants one of those
        // must set another offer status.
        c.offerStatus = "Awaiting submission";
        return c;
    }
    // Flattens each reminder to one line so a whole list can be compared at once. The due time is
    // left out, so it is checked only through the order of the lines.
    QStringList summary(const QList<AutomationReminder>& reminders) {
        QStringList lines;
        for (const AutomationReminder& r : reminders)
            lines.append(r.category + ": " + r.title + " | " + r.detail + " | " + r.priority);
        return lines;
    }
};

} // namespace

TEST_F(StudentJourneyTest, anArrivalTaskFlipsAndATaskOutsideTheListIsAddedAsDone) {
    signInStudent();
    const QString first = defaultTasks().first();
    // The padded, mixed-case address must reach the same record that ann() reads.
    await(store->toggleArrivalChecklistTaskAndSync(" Ann@Example.com", first));
    EXPECT_TRUE(ann()->arrivalChecklist.value(first));
    await(store->toggleArrivalChecklistTaskAndSync(student, first));
    EXPECT_FALSE(ann()->arrivalChecklist.value(first));
    await(store->toggleArrivalChecklistTaskAndSync(student, "Buy a coat"));
    EXPECT_TRUE(ann()->arrivalChecklist.value("Buy a coat"));
    // Flipping the first task twice must change its entry rather than add one: seven tasks were
    // there, and the coat makes eight.
    EXPECT_EQ(ann()->arrivalChecklist.size(), 8);
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "merge students"}));
}

TEST_F(StudentJourneyTest, aDataRightsRequestBecomesARoutedCaseLoggedWithItsAdvisor) {
    signInStudent();
    records::StaffAdvisor amy;
    amy.email = "amy@velmora.example";
    amy.name = "Amy";
    // The same text as the category expected on the case below, which is how the request finds its
    // advisor.
    amy.specialty = "Privacy & data rights";
    amy.isOnline = true;
    StoreTestAccess::setStaffAdvisors(*store, {amy});

    // All three values carry stray spaces and the email differs in case; the texts checked below
    // hold the trimmed forms.
    await(
        store->submitDataRightsRequestAndSync({" ANN@example.com", " Data copy ", " Please send my file. "}));
    // One calendar month rather than thirty days: a request made on 15 March is due on 15 April,
    // not 14 April.
    const QString target = formatCalendarDate(addCalendarMonths(cloud::Clock::dateTime(), 1));
    // New cases go to the front of the list, so first() is the one just submitted.
    const records::SupportCase& created = store->supportCases().first();
    EXPECT_EQ(created.category, "Privacy & data rights");
    EXPECT_EQ(created.summary, "Data copy request submitted by Ann Lee. Details: Please send my file.");
    EXPECT_EQ(created.assignedStaffEmail, "amy@velmora.example");
    EXPECT_EQ(formatCalendarDate(*created.targetResponseAt), target);
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "Your Data copy request has been sent to Velmora for review. "
              "Current target response date: " +
                  target + ".");
    // The order matters: both student merges come first, then the case, then the log entry, and
    // the audit entry last. The failure test at the end counts on the case being the third write.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set supportCases",
                                         "set students/ann@example.com/communicationLog", "set auditTrail"}));
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.channel, "Privacy request");
    EXPECT_EQ(log.direction, "Student -> Staff");
    EXPECT_EQ(log.staffEmail, "amy@velmora.example");
    EXPECT_EQ(log.staffName, "Amy");
    EXPECT_EQ(log.summary, "Data copy request submitted. Please send my file.");
    EXPECT_EQ(log.nextStep, "Review the student privacy request and respond by " + target + ".");
    EXPECT_EQ(store->auditTrail().first().detail, "Student Ann Lee submitted a Data copy request.");
    EXPECT_EQ(store->privacyRequestsForStudent(student).size(), 1);

    // Details made only of spaces count as none, so the summary loses its "Details:" part and the
    // log entry ends after its first sentence.
    await(store->submitDataRightsRequestAndSync({student, "Correction", "  "}));
    EXPECT_EQ(store->supportCases().first().summary, "Correction request submitted by Ann Lee.");
    EXPECT_EQ(store->communicationLogForStudent(student).first().summary, "Correction request submitted.");
}

TEST_F(StudentJourneyTest, remindersFollowEachCasesOpenWorkEarliestDueFirst) {
    auto record = ann();
    // Twenty days is too far off for a deadline reminder, but missing documents are reported all
    // the same.
    StudentApplicationCase documents = applicationCase("Docs Uni", 20);
    for (const char* label : {"A", "B", "C", "D"})
        documents.documentChecklist.append(ApplicationChecklistItem{label, "Pending", ""});
    // A received item is not missing. Of the four that are, the reminder names only the first
    // three, so D does not appear in the text.
    documents.documentChecklist.append(ApplicationChecklistItem{"E", "Received", ""});
    StudentApplicationCase deposit = applicationCase("Deposit Uni", 30);
    deposit.offerStatus = "Offer received";
    // Differs from the deposit case only in being paid, and must yield no reminder.
    StudentApplicationCase paid = applicationCase("Paid Uni", 30);
    paid.offerStatus = "Offer received";
    paid.depositStatus = "Paid";
    StudentApplicationCase cas = applicationCase("CAS Uni", 40);
    cas.offerStatus = "Offer accepted";
    // The counterpart of the CAS case: once the CAS is issued, an accepted offer raises nothing.
    StudentApplicationCase issued = applicationCase("Issued Uni", 40);
    issued.offerStatus = "Offer accepted";
    issued.casStatus = "Issued";
    // The visa reminder follows from the case's stage; the offer status is left at its default.
    StudentApplicationCase visa = applicationCase("Visa Uni", 50);
    visa.stage = "Ready to travel";
    StudentApplicationCase overdue = applicationCase("Late Uni", -1);
    StudentApplicationCase today = applicationCase("Today Uni", 0);
    today.documentChecklist = {ApplicationChecklistItem{"Passport copy", "Requested", ""}};
    // Today's case is listed before the overdue one, so the expected order can only come from
    // sorting by due time.
    record->applicationCases = {documents, deposit, paid, cas, issued, visa, today, overdue};
    // The arrival reminder depends on the student's own stage, not on that of a case. Students
    // left at the default stage get none, as the test over all loaded students shows.
    record->applicationStage = "Ready to travel";

    const QStringList tasks = defaultTasks();
    // Within one case at the same due time, documents come before the deadline, as the two lines
    // for Today Uni show.
    EXPECT_EQ(
        summary(store->automatedRemindersForStudent(" ANN@example.com")),
        (QStringList{
            "Deadline: Application deadline approaching | Late Uni has a live case deadline on " +
                formatCalendarDate(now().addDays(-1)) + ". | High",
            "Documents: Missing documents for Today Uni | Still needed: Passport copy. | High",
            "Deadline: Application deadline approaching | Today Uni has a live case deadline on " +
                formatCalendarDate(now()) + ". | High",
            "Arrival: Arrival preparation still open | Finish your remaining arrival tasks: " +
                tasks.mid(0, 3).join(", ") + ". | Medium",
            "Documents: Missing documents for Docs Uni | Still needed: A, B, C. | High",
            "Deposit: Deposit still pending | Deposit Uni is at offer stage, but the deposit is still not "
            "marked "
            "paid. | High",
            "CAS: CAS follow-up needed | CAS Uni is waiting for CAS progress. Keep financial and identity "
            "documents ready. | Medium",
            "Visa: Visa approval still pending | Your Visa Uni case is almost travel-ready, but the visa "
            "stage "
            "still needs attention. | High",
        }));
    // The count the staff overview shows finds the same reminders without making their texts.
    EXPECT_EQ(store->automatedReminderCount(), store->allAutomatedReminders().size());
    // Today Uni gives two; Late, Docs, Deposit, CAS and Visa give one each; arrival adds one. Paid
    // and Issued add none.
    EXPECT_EQ(store->automatedReminderCount(), 8);

    // Every arrival task ticked: no arrival reminder. Equal due times keep case order, then arrival.
    for (const QString& task : tasks)
        record->arrivalChecklist.set(task, true);
    // Reopens a single task, so the arrival text must name that one alone.
    record->arrivalChecklist.set(tasks[4], false);
    StudentApplicationCase tieA = applicationCase("Tie A", 5);
    tieA.documentChecklist = {ApplicationChecklistItem{"X", "Pending", ""}};
    // A full copy with the same deadline and documents. Listing it first, against alphabetical
    // order, shows that ties follow the list and not the name.
    StudentApplicationCase tieB = tieA;
    tieB.universityName = "Tie B";
    record->applicationCases = {tieB, tieA};
    const auto tied = store->automatedRemindersForStudent(student);
    // Two cases with a document and a deadline reminder each, plus arrival, make five. The
    // assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(tied.size(), 5);
    EXPECT_EQ(tied[0].title, "Missing documents for Tie B");
    EXPECT_EQ(tied[2].title, "Missing documents for Tie A");
    EXPECT_EQ(tied[4].category, "Arrival");
    EXPECT_EQ(tied[4].detail, "Finish your remaining arrival tasks: " + tasks[4] + ".");
    for (const QString& task : tasks)
        record->arrivalChecklist.set(task, true);
    // With the last task ticked the arrival reminder goes, leaving the two pairs from the cases.
    EXPECT_EQ(store->automatedRemindersForStudent(student).size(), 4);
    EXPECT_EQ(store->automatedReminderCount(), 4);
}

TEST_F(StudentJourneyTest, allRemindersAndPendingDocumentsSpanEveryLoadedStudent) {
    auto bob = store->studentByEmail("bob@example.com");
    // The local variable hides the method of the same name, so the call needs this->.
    auto ann = this->ann();
    StudentApplicationCase late = applicationCase("Bob Uni", 1);
    bob->applicationCases = {late};
    bob->name = "Bob";
    // Due at the same time as Bob's case, which leaves the order of the students to decide who
    // comes first.
    StudentApplicationCase sameDay = applicationCase("Ann Uni", 1);
    ann->applicationCases = {sameDay};
    ann->name = "Ann";
    // ann was made last, so she comes first in the list.
    const auto all = store->allAutomatedReminders();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].studentName, "Ann");
    EXPECT_EQ(all[1].studentName, "Bob");

    // Seven documents are pending for each of the two students.
    EXPECT_EQ(store->pendingDocumentCount(), 14);
    // The labels are made up, yet Ann's pending number drops from seven to zero: uploads are
    // counted, not matched by label.
    for (int i = 0; i < 7; ++i)
        ann->uploadedDocuments.set(QString("Label %1").arg(i), "f.pdf");
    EXPECT_EQ(store->pendingDocumentCount(), 7);
    // An eighth upload would take Ann to minus one and the total to six; her share stops at zero,
    // so Bob's seven remain.
    ann->uploadedDocuments.set("An old label", "f.pdf");
    EXPECT_EQ(store->pendingDocumentCount(), 7) << "never fewer than none pending";
}

// The first few, texts and ties included, are the full list's first few.
TEST_F(StudentJourneyTest, theEarliestRemindersAreTheFirstOfAll) {
    auto bob = store->studentByEmail("bob@example.com");
    bob->name = "Bob";
    StudentApplicationCase late = applicationCase("Bob Uni", 1);
    late.documentChecklist = {ApplicationChecklistItem{"Passport", "Pending", ""}};
    bob->applicationCases = {late};
    auto cy = store->studentByEmail("cy@example.com");
    cy->name = "Cy";
    // Shares Bob's deadline and document list, so the four reminders from these two cases are due
    // together and a short cut can fall inside a tie across students.
    StudentApplicationCase tied = late;
    tied.universityName = "Cy Uni";
    StudentApplicationCase offer = applicationCase("Offer Uni", 3);
    offer.offerStatus = "Offer received";
    cy->applicationCases = {offer, tied};
    cy->applicationStage = "Ready to travel";
    const auto every = store->allAutomatedReminders();
    // Makes sure the counts 1 and 3 really cut the list short.
    ASSERT_GT(every.size(), 5);
    // Covers nothing, part of the list, exactly all of it, and more than there is; mid() stops at
    // the end, so asking for four too many still expects the full list.
    for (int count : {0, 1, 3, int(every.size()), int(every.size()) + 4})
        EXPECT_EQ(store->earliestAutomatedReminders(count), every.mid(0, count)) << count;
}

TEST_F(StudentJourneyTest, theStartHereTasksFollowTheStudentsProgress) {
    auto record = ann();
    // Rebuilds the tasks from the record on each call, so it sees edits made since. Consultations
    // come from the store, which has none here, so the fourth flag stays false throughout.
    auto doneFlags = [&] {
        QList<bool> flags;
        for (const StudentSetupTask& task :
             buildStudentSetupTasks(*record, store->consultationsForStudent(student)))
            flags.append(task.done());
        return flags;
    };
    // A snapshot of the untouched record; later edits do not change these tasks.
    const auto tasks = buildStudentSetupTasks(*record, {});
    ASSERT_EQ(tasks.size(), 5);
    EXPECT_EQ(tasks[0],
              StudentSetupTask("Complete your profile",
                               "Add your phone number, country, study interest, budget, and intake so staff "
                               "can guide you properly.",
                               false, "account_circle", QString("Open profile"), QString("profile")));
    EXPECT_EQ(tasks[4].iconName(), "check_circle_outline");
    EXPECT_EQ(tasks[4].actionKey(), "explore");
    EXPECT_EQ(doneFlags(), (QList<bool>{false, false, false, false, false}));

    record->phone = "0700";
    record->countryOfOrigin = "Kenya";
    record->currentCity = "Nairobi";
    record->studyInterest = "Law";
    record->budgetRange = "GBP 20k";
    record->intake = " ";
    EXPECT_FALSE(doneFlags()[0]) << "a blank intake leaves the profile open";
    record->intake = "September";
    record->selectedCourseByUniversity.set("ucl", "law");
    // Two documents do not complete the third task; it turns done only when the financial evidence
    // is added below.
    record->uploadedDocuments.set("Passport copy", "p.pdf");
    record->uploadedDocuments.set("CV / Resume", "cv.pdf");
    EXPECT_EQ(doneFlags(), (QList<bool>{true, true, false, false, false}));
    record->uploadedDocuments.set("Financial evidence", "bank.pdf");
    record->applicationRequestUniversityIds.insert("ucl");
    // Consultations are passed straight to the builder instead of going through the store. A
    // cancelled one does not complete the task, but a scheduled one beside it does.
    records::ConsultationRecord cancelled;
    cancelled.studentEmail = student;
    cancelled.status = "Cancelled";
    EXPECT_EQ(buildStudentSetupTasks(*record, {cancelled})[3].done(), false);
    records::ConsultationRecord scheduled = cancelled;
    scheduled.status = "Scheduled";
    EXPECT_EQ(buildStudentSetupTasks(*record, {cancelled, scheduled})[3].done(), true);
    EXPECT_EQ(doneFlags(), (QList<bool>{true, true, true, false, true}));
}

TEST_F(StudentJourneyTest, theWorkflowTasksReadTheCasesAndTheArrivalChecklist) {
    auto record = ann();
    // Marks finished tasks in the title, so one list comparison checks which tasks appear, their
    // order and their state.
    auto titles = [](const QList<StudentSetupTask>& tasks) {
        QStringList list;
        for (const auto& t : tasks)
            list.append(t.title() + (t.done() ? " (done)" : ""));
        return list;
    };
    // Without a case, a single prompt to create one stands in for the checklist, offer and visa
    // tasks.
    EXPECT_EQ(titles(buildStudentWorkflowTasks(*record, {})),
              (QStringList{"Create your first application case", "Prepare for arrival support"}));
    EXPECT_FALSE(buildStudentWorkflowTasks(*record, {})[0].actionKey());

    // The requested document keeps the checklist task open, and the default offer status keeps the
    // offer task open.
    StudentApplicationCase open = applicationCase("A", 3);
    open.documentChecklist = {ApplicationChecklistItem{"X", "Requested", ""}};
    EXPECT_EQ(titles(buildStudentWorkflowTasks(*record, {open})),
              (QStringList{"Finish your application checklist", "Review offer progress",
                           "Track CAS and visa progress", "Prepare for arrival support"}));

    // Has no checklist items, which counts as complete. A submitted visa finishes the CAS and visa
    // task even though casStatus is not set.
    StudentApplicationCase done = applicationCase("B", 3);
    done.offerStatus = "Offer received";
    done.visaStatus = "Submitted";
    const QStringList tasks = defaultTasks();
    // Three ticked tasks are enough to mark arrival as prepared, although others are still open.
    for (int i = 0; i < 3; ++i)
        record->arrivalChecklist.set(tasks[i], true);
    const auto workflow = buildStudentWorkflowTasks(*record, {done});
    EXPECT_EQ(titles(workflow),
              (QStringList{"Finish your application checklist (done)", "Review offer progress (done)",
                           "Track CAS and visa progress (done)", "Prepare for arrival support (done)"}));
    EXPECT_EQ(workflow[0].description(), "Your current application checklists look complete.");
    EXPECT_EQ(workflow[0].iconName(), "checklist_rtl");
}

TEST_F(StudentJourneyTest, aFailedCaseWriteEndsTheDataRightsRequestBeforeItsLogEntry) {
    signInStudent();
    failWrite(3); // the case's live update and notification, then the case
    EXPECT_EQ(failure(store->submitDataRightsRequestAndSync({student, "Deletion review", ""})), "aborted");
    EXPECT_EQ(store->privacyRequestsForStudent(student).size(), 1) << "the case stays in memory";
    // The log and audit entries are made only after the case write succeeds, so neither exists,
    // even in memory.
    EXPECT_TRUE(store->communicationLogForStudent(student).isEmpty());
    EXPECT_TRUE(store->auditTrail().isEmpty());
}
