/*
 * Works out what a student still has to do from the stored records, as reminders, task rows and
 * counts, and files a student's privacy request. For reminders, findRemindersOf reports a case
 * pointer and a kind, and reminderFor turns such a pair into text later, so the full lists, the
 * earliest few and the bare count rest on the same conditions. The clock is read once per query
 * and the 7-day horizon is passed down with it, which measures all students against the same
 * moment. The reminder and task functions only read records; the two coroutines change the store
 * and then await the cloud writes.
 */
#include "Formatting.h"
#include "StudentSetupTask.h"
#include "SupportCases.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <algorithm>
#include <vector>

using records::StudentApplicationCase;
using records::StudentRecord;

namespace {

// The product is 86,400,000, which still fits a 32-bit int before it is widened. The constant is
// qint64 so that multiples such as 7 * dayMillis (604,800,000) are computed in 64 bits.
constexpr qint64 dayMillis = 24 * 60 * 60 * 1000;
// The document labels of the student documents page.
constexpr int documentLabelCount = 7;

// The comparison is exact and case-sensitive, so a status other than these two counts as closed.
// Finding a documents reminder and listing its labels both use this test, so such a reminder has
// at least one label to name.
bool isOpenChecklistStatus(const QString& status) {
    return status == QLatin1String("Pending") || status == QLatin1String("Requested");
}

// An empty checklist gives false: a case without checklist items raises no documents reminder and
// does not hold the workflow's checklist task open.
bool hasOpenChecklistItem(const StudentApplicationCase& applicationCase) {
    return std::any_of(
        applicationCase.documentChecklist.begin(), applicationCase.documentChecklist.end(),
        [](const records::ApplicationChecklistItem& item) { return isOpenChecklistStatus(item.status); });
}

// The checklist holds pairs of task and ticked flag, so the predicate is simply the second member.
int tickedArrivalTasks(const StudentRecord& student) {
    return int(std::count_if(student.arrivalChecklist.begin(), student.arrivalChecklist.end(),
                             [](const auto& task) { return task.second; }));
}

// Text of spaces alone counts as blank, so it cannot complete a profile field.
bool notBlank(const QString& text) {
    return !text.trimmed().isEmpty();
}

// The kinds of reminder a student's open work gives.
enum class ReminderKind { documents, deposit, cas, visa, deadline, arrival };

// The open items a reminder names (at most three): the missing documents of a case, the open arrival tasks.
QStringList openDocumentsOf(const StudentApplicationCase& c) {
    // Gathers the label of every open item in checklist order. The limit of three is applied in
    // reminderFor, not here.
    QStringList missing;
    for (const records::ApplicationChecklistItem& item : c.documentChecklist)
        if (isOpenChecklistStatus(item.status))
            missing.append(item.label);
    return missing;
}

// Unlike openDocumentsOf, the limit of three is applied while collecting. Tasks keep their
// checklist order, so the first three open ones are named.
QStringList openArrivalTasksOf(const StudentRecord& student) {
    QStringList open;
    for (const auto& [task, done] : student.arrivalChecklist)
        if (!done && open.size() < 3)
            open.append(task);
    return open;
}

// Calls found(case, kind) for each reminder of the student at now, in the order they are found: the cases
// in deadline order (equal deadlines keep their stored order), then the arrival reminder with no case.
// Finding them makes no text, so counting them stays cheap; a count needs no order either.
enum class ReminderOrder { byDeadline, asStored };

// The moment before which a case deadline is near, for reminders computed at now.
QDateTime deadlineHorizon(const QDateTime& now) {
    // With now at 10:00 UTC on 1 March the horizon is 10:00 UTC on 8 March. Callers compute it
    // once per query instead of once per case.
    return now.addMSecs(7 * dayMillis);
}

// The case pointers handed to found point into student.applicationCases. They stay usable only
// while that list is unchanged, which matters to a callback that stores them, as
// earliestAutomatedReminders does.
template <class Found>
void findRemindersOf(const StudentRecord& student, const QDateTime& horizon, ReminderOrder order,
                     Found&& found) {
    // Sorting pointers avoids copying whole case records and leaves the student's stored order
    // untouched.
    std::vector<const StudentApplicationCase*> cases;
    cases.reserve(student.applicationCases.size());
    for (const StudentApplicationCase& c : student.applicationCases)
        cases.push_back(&c);
    // A caller that merely counts passes asStored and skips the sort, as the order cannot change
    // the number found.
    if (order == ReminderOrder::byDeadline)
        std::stable_sort(cases.begin(), cases.end(),
                         [](const StudentApplicationCase* a, const StudentApplicationCase* b) {
                             return a->deadline < b->deadline;
                         });
    // The five tests are independent, so one case can give several reminders. A case with a
    // requested document, an unpaid deposit at "Offer received" and a deadline tomorrow gives
    // three: documents, deposit, deadline. They share one due time, the case deadline, so the
    // order of these tests is also their order in the sorted lists.
    for (const StudentApplicationCase* c : cases) {
        if (hasOpenChecklistItem(*c))
            found(c, ReminderKind::documents);
        if (c->depositStatus != QLatin1String("Paid") && c->offerStatus == QLatin1String("Offer received"))
            found(c, ReminderKind::deposit);
        // The deposit test asks for "Offer received" and this one for "Offer accepted", so one
        // case never gives both reminders.
        if (c->offerStatus == QLatin1String("Offer accepted") && c->casStatus != QLatin1String("Issued"))
            found(c, ReminderKind::cas);
        // Here the stage of the case itself counts; the arrival test below reads the student's own
        // stage.
        if (c->visaStatus != QLatin1String("Approved") && c->stage == QLatin1String("Ready to travel"))
            found(c, ReminderKind::visa);
        // There is no lower bound, so a deadline already past also matches. The comparison is
        // strict: a deadline exactly seven days from now does not match yet.
        if (c->deadline < horizon)
            found(c, ReminderKind::deadline);
    }
    // Sits outside the case loop, so a student gets at most one arrival reminder however many
    // cases there are. An empty arrival checklist gives none, because any_of is false on an empty
    // range.
    if (student.applicationStage == QLatin1String("Ready to travel") &&
        std::any_of(student.arrivalChecklist.begin(), student.arrivalChecklist.end(),
                    [](const auto& task) { return !task.second; }))
        found(nullptr, ReminderKind::arrival);
}

// c may be null for the arrival kind alone. The other branches dereference it unchecked, which
// holds because findRemindersOf passes a case with each of those kinds.
AutomationReminder reminderFor(const StudentRecord& student, const StudentApplicationCase* c,
                               ReminderKind kind, const QDateTime& now) {
    // Fills in what the kinds share: the student's name and the due time. That is the case
    // deadline or, without a case, five days after now, so the due time of an arrival reminder
    // moves along with the moment of the query.
    const auto make = [&](QString title, QString detail, const char* priority, const char* category) {
        return AutomationReminder{std::move(title),
                                  std::move(detail),
                                  student.name,
                                  QString::fromLatin1(priority),
                                  c ? c->deadline : now.addMSecs(5 * dayMillis),
                                  QString::fromLatin1(category)};
    };
    // There is no default label, so a compiler that warns about unhandled enumerators can point to
    // a newly added kind. Arrival leaves the switch and is built by the return below it, which
    // gives every path a result.
    switch (kind) {
    case ReminderKind::documents:
        // mid(0, 3) keeps the first three labels, or the whole list if it is shorter: with
        // passport, transcript, reference and essay open, the text ends after reference.
        return make(QStringLiteral("Missing documents for ") + c->universityName,
                    QStringLiteral("Still needed: ") +
                        openDocumentsOf(*c).mid(0, 3).join(QStringLiteral(", ")) + u'.',
                    "High", "Documents");
    case ReminderKind::deposit:
        return make(QStringLiteral("Deposit still pending"),
                    c->universityName +
                        QStringLiteral(" is at offer stage, but the deposit is still not marked paid."),
                    "High", "Deposit");
    case ReminderKind::cas:
        return make(
            QStringLiteral("CAS follow-up needed"),
            c->universityName +
                QStringLiteral(" is waiting for CAS progress. Keep financial and identity documents ready."),
            "Medium", "CAS");
    case ReminderKind::visa:
        return make(
            QStringLiteral("Visa approval still pending"),
            QStringLiteral("Your ") + c->universityName +
                QStringLiteral(" case is almost travel-ready, but the visa stage still needs attention."),
            "High", "Visa");
    case ReminderKind::deadline:
        return make(QStringLiteral("Application deadline approaching"),
                    c->universityName + QStringLiteral(" has a live case deadline on ") +
                        formatCalendarDate(c->deadline) + u'.',
                    "High", "Deadline");
    case ReminderKind::arrival:
        break;
    }
    // openArrivalTasksOf has already cut the list to three, so no mid is needed here.
    return make(QStringLiteral("Arrival preparation still open"),
                QStringLiteral("Finish your remaining arrival tasks: ") +
                    openArrivalTasksOf(student).join(QStringLiteral(", ")) + u'.',
                "Medium", "Arrival");
}

// A student's reminders as computed at now, in the order they were found.
void addRemindersOf(QList<AutomationReminder>& reminders, const StudentRecord& student, const QDateTime& now,
                    const QDateTime& horizon) {
    // The horizon must come from the same now that is passed on to reminderFor; otherwise the
    // reminders chosen and the due times shown would refer to different moments.
    findRemindersOf(student, horizon, ReminderOrder::byDeadline,
                    [&](const StudentApplicationCase* c, ReminderKind kind) {
                        reminders.append(reminderFor(student, c, kind, now));
                    });
}

// Stable, so equal due times keep the order they were found in.
void sortByDue(QList<AutomationReminder>& reminders) {
    std::stable_sort(
        reminders.begin(), reminders.end(),
        [](const AutomationReminder& a, const AutomationReminder& b) { return a.dueAt < b.dueAt; });
}

} // namespace

// The parameters are taken by value because the coroutine may suspend: its frame then owns the
// strings, whatever happens to the caller's.
QCoro::Task<void> VelmoraStore::toggleArrivalChecklistTaskAndSync(QString studentEmail, QString task) {
    const std::shared_ptr<StudentRecord> student = studentByEmail(studentEmail);
    // A task missing from the checklist reads as unticked, so its first toggle stores it as
    // ticked.
    student->arrivalChecklist.set(task, !student->arrivalChecklist.value(task, false));
    // Listeners hear of the change before the save is awaited, so the display need not wait for
    // the network.
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

// The order of the awaits matters: the support case comes first because the communication log
// needs its assigned staff member and target date, and the audit entry closes the sequence. An
// exception from one step ends the coroutine, so the later steps do not run.
QCoro::Task<void> VelmoraStore::submitDataRightsRequestAndSync(DataRightsRequestDraft request) {
    const QString email = normalizedEmail(request.studentEmail);
    const std::shared_ptr<StudentRecord> student = studentByEmail(email);
    const QString type = request.requestType.trimmed();
    const QString details = request.details.trimmed();
    // The messages to the student are part of the draft and must name a date before the case
    // exists, so this one is counted from the current time: one calendar month, not a fixed number
    // of days.
    const QString respondBy = formatCalendarDate(addCalendarMonths(cloud::Clock::dateTime(), 1));
    // "Record correction request", not "Record correction request request", in every sentence.
    const QString kind = requestPhrase(type);
    const QString submitted = kind + QStringLiteral(" submitted by ") + student->name;

    // With details, the summary reads "... submitted by NAME. Details: ..."; without them it ends
    // after the name, so no empty label is left behind.
    SupportCaseDraft draft{
        .studentEmail = email,
        .category = QStringLiteral("Privacy & data rights"),
        .summary = details.isEmpty() ? submitted + u'.' : submitted + QStringLiteral(". Details: ") + details,
        .liveUpdateTitle = QStringLiteral("Privacy request sent"),
        .liveUpdateDetail = QStringLiteral("Your ") + kind +
                            QStringLiteral(" has been sent to Velmora for review. Current target response "
                                           "date: ") +
                            respondBy + u'.',
        .notificationTitle = QStringLiteral("Privacy request received"),
        .notificationDetail = QStringLiteral("We have logged your ") + kind +
                              QStringLiteral(", assigned it to a staff member, and set a current target "
                                             "response date of ") +
                              respondBy + u'.',
    };
    const records::SupportCase created = co_await createSupportCaseAndSync(std::move(draft));

    // The case's own target date wins. Only if it has none does the staff-facing date become one
    // calendar month after the creation time of the case.
    const QDateTime target = created.targetResponseAt.value_or(addCalendarMonths(created.createdAt, 1));
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = student->name,
        .channel = QStringLiteral("Privacy request"),
        .direction = QStringLiteral("Student -> Staff"),
        .staffEmail = created.assignedStaffEmail,
        .staffName = created.assignedStaffName,
        .summary = details.isEmpty() ? kind + QStringLiteral(" submitted.")
                                     : kind + QStringLiteral(" submitted. ") + details,
        .nextStep = QStringLiteral("Review the student privacy request and respond by ") +
                    formatCalendarDate(target) + u'.',
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Submitted privacy request"),
        .detail = QStringLiteral("Student ") + student->name + QStringLiteral(" submitted a ") + kind +
                  QStringLiteral("."),
        .targetLabel = type,
        .targetType = QStringLiteral("Privacy request"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
}

// Keeps the order in which supportCasesForStudent returns the cases; isPrivacySupportCase alone
// decides which ones stay.
QList<records::SupportCase> VelmoraStore::privacyRequestsForStudent(const QString& studentEmail) const {
    QList<records::SupportCase> privacy;
    for (const records::SupportCase& supportCase : supportCasesForStudent(studentEmail))
        if (isPrivacySupportCase(supportCase))
            privacy.append(supportCase);
    return privacy;
}

// The record is dereferenced without a check, so this relies on studentOrDefault returning a
// record for an unknown address as well. The sort afterwards places the arrival reminder, found
// last, among the case deadlines by its due time.
QList<AutomationReminder> VelmoraStore::automatedRemindersForStudent(const QString& studentEmail) const {
    const std::shared_ptr<const StudentRecord> student = studentOrDefault(studentEmail);
    QList<AutomationReminder> reminders;
    const QDateTime now = cloud::Clock::dateTime();
    addRemindersOf(reminders, *student, now, deadlineHorizon(now));
    sortByDue(reminders);
    return reminders;
}

// Reminders are gathered student by student and sorted once at the end. Since that sort is stable,
// equal due times of different students stay in the order of students_.
QList<AutomationReminder> VelmoraStore::allAutomatedReminders() const {
    const QDateTime now = cloud::Clock::dateTime();
    const QDateTime horizon = deadlineHorizon(now);
    QList<AutomationReminder> reminders;
    for (const std::shared_ptr<StudentRecord>& student : students_)
        addRemindersOf(reminders, *student, now, horizon);
    sortByDue(reminders);
    return reminders;
}

// Gives the same entries as the first count of allAutomatedReminders would at the same moment, but
// builds text for those alone: with 40 reminders found and a count of 3, reminderFor runs three
// times. A count of zero or less gives an empty list, and one beyond the number found gives them
// all.
QList<AutomationReminder> VelmoraStore::earliestAutomatedReminders(int count) const {
    const QDateTime now = cloud::Clock::dateTime();
    const QDateTime horizon = deadlineHorizon(now);
    // Must stay equal to the five days used in reminderFor, or reminders would be picked by one
    // due time and shown with another. It is a local of the whole function because entries in
    // found point to it.
    const QDateTime arrivalDue = now.addMSecs(5 * dayMillis);
    struct Found {
        const StudentRecord* student;
        const StudentApplicationCase* c;
        ReminderKind kind;
        const QDateTime* due;
        // The position at which the reminder was found. It breaks ties, since partial_sort is not
        // stable.
        qsizetype order;
    };
    std::vector<Found> found;
    for (const std::shared_ptr<StudentRecord>& student : students_)
        findRemindersOf(*student, horizon, ReminderOrder::byDeadline,
                        [&](const StudentApplicationCase* c, ReminderKind kind) {
                            // The size is read before the entry is added, so the first entry gets
                            // order 0, the next 1, and so on across students.
                            found.push_back({student.get(), c, kind, c ? &c->deadline : &arrivalDue,
                                             qsizetype(found.size())});
                        });
    // As the full list sorts them: earliest due first, equal due times in the order found.
    const auto shown = found.begin() + std::clamp<qsizetype>(count, 0, qsizetype(found.size()));
    // Only the part up to shown needs to be in order, which is cheaper than sorting everything
    // when count is small.
    std::partial_sort(found.begin(), shown, found.end(), [](const Found& a, const Found& b) {
        // The second half applies when neither due time is earlier, that is, when they are equal.
        // Two entries due at the same moment with orders 4 and 1 therefore come out as 1, then 4,
        // as a stable sort would leave them.
        return *a.due < *b.due || (!(*b.due < *a.due) && a.order < b.order);
    });
    QList<AutomationReminder> reminders;
    for (auto it = found.begin(); it != shown; ++it)
        reminders.append(reminderFor(*it->student, it->c, it->kind, now));
    return reminders;
}

// Uses the same search as the lists, so the number agrees with the length of allAutomatedReminders
// taken at the same moment. The callback ignores what was found and no text is built.
int VelmoraStore::automatedReminderCount() const {
    const QDateTime horizon = deadlineHorizon(cloud::Clock::dateTime());
    int count = 0;
    for (const std::shared_ptr<StudentRecord>& student : students_)
        findRemindersOf(*student, horizon, ReminderOrder::asStored,
                        [&count](const StudentApplicationCase*, ReminderKind) { ++count; });
    return count;
}

// Works from the number of uploaded entries, without looking at their labels. A student with 2
// entries adds 7 - 2 = 5; one with 9 adds max(0, -2) = 0, so the surplus does not reduce what
// other students add.
int VelmoraStore::pendingDocumentCount() const {
    int pending = 0;
    // A student with files under labels the page no longer offers still has none pending, never fewer.
    for (const std::shared_ptr<StudentRecord>& student : students_)
        pending += std::max(0, documentLabelCount - int(student->uploadedDocuments.size()));
    return pending;
}

// The consultations are taken as given and not matched against the student, so the caller must
// pass that student's own.
QList<StudentSetupTask> buildStudentSetupTasks(const StudentRecord& student,
                                               const QList<records::ConsultationRecord>& consultations) {
    // All six fields must hold more than whitespace; a single blank one keeps the profile task
    // open.
    const bool profileComplete = notBlank(student.phone) && notBlank(student.countryOfOrigin) &&
                                 notBlank(student.currentCity) && notBlank(student.studyInterest) &&
                                 notBlank(student.budgetRange) && notBlank(student.intake);
    // Only the exact status "Scheduled" counts, so the task opens again once no consultation has
    // it.
    const bool booked =
        std::any_of(consultations.begin(), consultations.end(), [](const records::ConsultationRecord& c) {
            return c.status == QLatin1String("Scheduled");
        });
    // The rows are rebuilt from current data on each call, so a done mark can also disappear. One
    // selected course or one requested university is enough for those rows, while the upload row
    // needs three entries under whatever labels.
    return {
        StudentSetupTask(
            QStringLiteral("Complete your profile"),
            QStringLiteral("Add your phone number, country, study interest, budget, and intake so staff "
                           "can guide you properly."),
            profileComplete, QStringLiteral("account_circle"), QStringLiteral("Open profile"),
            QStringLiteral("profile")),
        StudentSetupTask(
            QStringLiteral("Choose a course"),
            QStringLiteral("Select the course you want under each university so Velmora can see your "
                           "exact preferences."),
            !student.selectedCourseByUniversity.isEmpty(), QStringLiteral("school"),
            QStringLiteral("Choose a course"), QStringLiteral("explore")),
        StudentSetupTask(
            QStringLiteral("Upload key documents"),
            QStringLiteral("Start with core files like passport copy, transcripts, and English results "
                           "to move faster."),
            student.uploadedDocuments.size() >= 3, QStringLiteral("upload_file"),
            QStringLiteral("Upload documents"), QStringLiteral("documents")),
        StudentSetupTask(
            QStringLiteral("Book a consultation"),
            QStringLiteral("Use a consultation to confirm your plan with an advisor before applications "
                           "move forward."),
            booked, QStringLiteral("calendar_month"), QStringLiteral("Book consultation"),
            QStringLiteral("consultation")),
        StudentSetupTask(
            QStringLiteral("Send choices to staff"),
            QStringLiteral("Once you are ready, proceed with your selected courses so staff can start "
                           "application support."),
            !student.applicationRequestUniversityIds.isEmpty(), QStringLiteral("check_circle_outline"),
            QStringLiteral("Open selected courses"), QStringLiteral("explore")),
    };
}

QList<StudentSetupTask> buildStudentWorkflowTasks(const StudentRecord& student,
                                                  const QList<StudentApplicationCase>& cases) {
    QList<StudentSetupTask> tasks;
    // Needs its own branch because any_of over an empty list is false: without it, a student with
    // no cases would be told that the checklists look complete.
    if (cases.isEmpty()) {
        tasks.append(
            StudentSetupTask(QStringLiteral("Create your first application case"),
                             QStringLiteral("Choose a course, proceed with it, and let Velmora open a "
                                            "working application case for you."),
                             false, QStringLiteral("assignment")));
    } else {
        const bool checklistOpen = std::any_of(cases.begin(), cases.end(), hasOpenChecklistItem);
        // This row is done when nothing is open, hence the negated flag; the offer and visa rows
        // below are done when their condition is found.
        tasks.append(StudentSetupTask(
            QStringLiteral("Finish your application checklist"),
            checklistOpen
                ? QStringLiteral("At least one active application still has documents to prepare or update.")
                : QStringLiteral("Your current application checklists look complete."),
            !checklistOpen, QStringLiteral("checklist_rtl")));
        const bool offer = std::any_of(cases.begin(), cases.end(), [](const StudentApplicationCase& c) {
            return c.offerStatus == QLatin1String("Offer received");
        });
        tasks.append(StudentSetupTask(
            QStringLiteral("Review offer progress"),
            offer ? QStringLiteral("You have at least one offer-related case to review with staff.")
                  : QStringLiteral("Keep monitoring your applications until an offer arrives."),
            offer, QStringLiteral("mark_email_read")));
        // One sign in one case is enough. An issued CAS already counts, even if the visa of that
        // case has not been submitted.
        const bool visaWork = std::any_of(cases.begin(), cases.end(), [](const StudentApplicationCase& c) {
            return c.casStatus == QLatin1String("Issued") || c.visaStatus == QLatin1String("Submitted") ||
                   c.visaStatus == QLatin1String("Approved");
        });
        tasks.append(StudentSetupTask(
            QStringLiteral("Track CAS and visa progress"),
            visaWork
                ? QStringLiteral("Your case has already moved into CAS or visa work.")
                : QStringLiteral(
                      "This section will become important once your offer and deposit steps are complete."),
            visaWork, QStringLiteral("flight_takeoff")));
    }
    // This row comes from the student record, not from the cases, so it is added for both
    // branches. Three ticks complete it: with two it stays open, and the rest of the checklist
    // need not be finished.
    const bool arrivalStarted = tickedArrivalTasks(student) >= 3;
    tasks.append(StudentSetupTask(
        QStringLiteral("Prepare for arrival support"),
        arrivalStarted
            ? QStringLiteral("You have already started the practical UK arrival checklist.")
            : QStringLiteral(
                  "Use the arrival checklist to organise SIM, travel, banking, and registration support."),
        arrivalStarted, QStringLiteral("travel_explore")));
    return tasks;
}
