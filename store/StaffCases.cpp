/*
 * Lets staff change a student's application cases, course recommendations and overall case, and
 * passes the news on. The coroutines look up the student by normalized address, change the shared
 * record in memory, and then await the follow-ups one after another: live update, notification,
 * audit entry and, for some, contact log, analytics and e-mails. As memory changes first, an
 * exception from a follow-up leaves the change in place and skips the follow-ups after it. E-mails
 * are queued by the case update alone, which compares the previous case with the saved one.
 */
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/AccessRules.h"
#include "cloud/Clock.h"

#include <algorithm>

using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

// Shared by the notifications as their kind and by the analytics calls as their category, so a
// change here alters both.
const QString applicationKind = QStringLiteral("Application");
// Length to which the recommendation list is cut once new entries stand at its front.
constexpr qsizetype maxRecommendations = 24;
// Limits the labels named in one missing-documents e-mail; open items beyond it are left out of
// the text.
constexpr qsizetype maxListedDocuments = 5;

QString caseLabel(const StudentApplicationCase& applicationCase) {
    return applicationCase.universityName + QStringLiteral(" · ") + applicationCase.courseName;
}

// Exact, case-sensitive spellings. Any other status counts as closed, so a new status that means
// "still needed" has to be added here or its items will not be asked for.
bool isOpenItem(const ApplicationChecklistItem& item) {
    return item.status == QLatin1String("Pending") || item.status == QLatin1String("Requested");
}

// The e-mails a saved case sends when one of its values newly reaches a trigger value.
struct CaseTransition {
    // A pointer to member, so that one loop can read the same field from both the previous and the
    // saved case.
    QString StudentApplicationCase::*field;
    const char* reached;
    const char* templateKind;
};
// Rows are checked independently: a save that newly sets both the offer and the CAS value queues
// two e-mails, in table order.
const CaseTransition caseTransitions[] = {
    {&StudentApplicationCase::stage, "Submitted", "application_submitted"},
    {&StudentApplicationCase::offerStatus, "Offer received", "offer_received"},
    {&StudentApplicationCase::casStatus, "Issued", "visa_next_steps"},
    {&StudentApplicationCase::visaStatus, "Approved", "arrival_checklist"},
};

// Fills the values that go with one template. The last branch takes every kind not named above it,
// so a new table row needs its own branch or its e-mail would carry "Visa approved".
records::TextMap transitionContext(const CaseTransition& transition, const StudentApplicationCase& saved) {
    records::TextMap context;
    const QString kind = QLatin1String(transition.templateKind);
    if (kind == QLatin1String("application_submitted")) {
        context.set(QStringLiteral("choices"), caseLabel(saved));
    } else if (kind == QLatin1String("offer_received")) {
        context.set(QStringLiteral("university"), saved.universityName);
        context.set(QStringLiteral("course"), saved.courseName);
    } else if (kind == QLatin1String("visa_next_steps")) {
        context.set(QStringLiteral("stage"), QStringLiteral("CAS issued"));
    } else {
        context.set(QStringLiteral("stage"), QStringLiteral("Visa approved"));
    }
    return context;
}

// A contact-log entry about a case: staff side the signed-in member, else the student's counsellor.
VelmoraStore::CommunicationLogDraft caseLogEntry(const VelmoraStore& store,
                                                 const records::StudentRecord& student,
                                                 const QString& summary, const QString& nextStep) {
    // The same address supplies both the staffEmail and the name looked up for staffName, so the
    // two describe one person even when the counsellor stands in.
    const QString acting = store.currentEmail().value_or(student.assignedCounselor);
    return VelmoraStore::CommunicationLogDraft{
        .studentEmail = student.email,
        .studentName = student.name,
        .channel = QStringLiteral("Internal note"),
        .direction = QStringLiteral("Outbound"),
        .staffEmail = acting,
        .staffName = store.visibleStaffName(acting, QStringLiteral("Velmora Team")),
        .summary = summary,
        .nextStep = nextStep,
    };
}

} // namespace

// Replaces the case with the same id, or appends it when the id is unknown, and then reports the
// result. The follow-ups read from the local copy saved, not from the list, because the list can
// change or reallocate while the coroutine is suspended.
QCoro::Task<void> VelmoraStore::updateApplicationCaseAndSync(QString studentEmail,
                                                             StudentApplicationCase applicationCase) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    QList<StudentApplicationCase>& cases = student->applicationCases;
    const auto found = std::find_if(cases.begin(), cases.end(), [&](const StudentApplicationCase& c) {
        return c.id == applicationCase.id;
    });
    // A copy, taken before the entry is overwritten below. Both the transition check and the
    // checklist comparison need the old values; a reference would show the new ones and no e-mail
    // would ever be due.
    const std::optional<StudentApplicationCase> stored =
        found == cases.end() ? std::nullopt : std::optional(*found);
    StudentApplicationCase saved = applicationCase;
    if (stored) {
        // Only a replacement is stamped here; an appended case keeps the lastUpdated its caller
        // gave it.
        saved.lastUpdated = cloud::Clock::dateTime();
        *found = saved;
    } else {
        cases.append(saved);
    }
    notifyListeners();

    const QString label = caseLabel(saved);
    // Lower case for use inside sentences, as in "is now at submitted." The audit entry and
    // analytics context use the original spelling.
    const QString stage = saved.stage.toLower();
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Application progress updated"),
        .detail = label + QStringLiteral(" is now at ") + stage + u'.',
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Application update"),
        .detail = saved.universityName + QStringLiteral(" has been updated to ") + stage +
                  QStringLiteral(". Review the latest checklist and next steps in your profile."),
    };
    co_await addStudentNotificationAndSync(notification);
    // The case's status note serves as the next step in the contact log.
    const CommunicationLogDraft log = caseLogEntry(
        *this, *student, QStringLiteral("Application tracker updated for ") + label + u'.', saved.statusNote);
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Updated application case"),
        .detail = QStringLiteral("Stage ") + saved.stage + QStringLiteral(", offer ") + saved.offerStatus +
                  QStringLiteral(", CAS ") + saved.casStatus + QStringLiteral(", visa ") + saved.visaStatus +
                  u'.',
        .targetLabel = label,
        .targetType = QStringLiteral("Application"),
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    context.set(QStringLiteral("stage"), saved.stage);
    context.set(QStringLiteral("offerStatus"), saved.offerStatus);
    context.set(QStringLiteral("casStatus"), saved.casStatus);
    context.set(QStringLiteral("visaStatus"), saved.visaStatus);
    co_await trackAnalyticsEventAndSync(applicationKind, label, QStringLiteral("application_case_updated"),
                                        std::move(context));

    // A new case counts as a transition from nothing.
    for (const CaseTransition& transition : caseTransitions) {
        const QString reached = QLatin1String(transition.reached);
        // Only the value just before this save counts. With a stored offerStatus of "Offer
        // received" a second save of the same value sends nothing, but moving away from it and
        // later back sends the e-mail again.
        const bool wasThere = stored && (*stored).*transition.field == reached;
        if (wasThere || saved.*transition.field != reached)
            continue;
        // Built as a named local and then moved into the call, so each round of the loop has its
        // own request and context.
        BrandedEmailDraft request{
            .recipientEmail = email,
            .recipientName = student->name,
            .templateKind = QLatin1String(transition.templateKind),
            .context = transitionContext(transition, saved),
        };
        co_await queueBrandedEmailAndSync(std::move(request));
    }

    // Collects open items in checklist order and stops adding at the limit: with seven open items
    // the first five are named.
    QStringList openLabels;
    for (const ApplicationChecklistItem& item : saved.documentChecklist)
        if (isOpenItem(item) && openLabels.size() < maxListedDocuments)
            openLabels.append(item.label);
    // Compared item by item: saving an unchanged checklist asks for nothing again.
    const bool checklistChanged = !stored || stored->documentChecklist != saved.documentChecklist;
    // Both conditions must hold for an e-mail. If a save closes one of three open items, the
    // checklist has changed and the two still open are asked for again; if it changes just the
    // stage, nobody is asked. A new case with open items counts as changed.
    if (openLabels.isEmpty() || !checklistChanged)
        co_return;
    BrandedEmailDraft missing{
        .recipientEmail = email,
        .recipientName = student->name,
        .templateKind = QStringLiteral("missing_documents"),
        .context = {},
    };
    missing.context.set(QStringLiteral("choices"), label);
    missing.context.set(QStringLiteral("documents"), openLabels.join(QStringLiteral(", ")));
    co_await queueBrandedEmailAndSync(std::move(missing));
}

// Removes one case by id and reports it. An unknown id ends the call before listeners, logs or
// analytics hear anything, so repeating a deletion adds no second set of entries.
QCoro::Task<void> VelmoraStore::deleteApplicationCaseAndSync(QString caseId, QString studentEmail) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    QList<StudentApplicationCase>& cases = student->applicationCases;
    const auto found = std::find_if(cases.begin(), cases.end(),
                                    [&](const StudentApplicationCase& c) { return c.id == caseId; });
    if (found == cases.end())
        co_return;
    // Has to be taken before the erase, which invalidates found; the texts below all use this
    // copy.
    const QString label = caseLabel(*found);
    cases.erase(found);
    notifyListeners();

    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Application case removed"),
        .detail = label + QStringLiteral(" was removed from your case tracker by staff."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Application case removed"),
        .detail = label + QStringLiteral(" was removed from your application tracker."),
    };
    co_await addStudentNotificationAndSync(notification);
    // The record itself outlives the removed case, so the student's address, name and counsellor
    // can still be read here.
    const CommunicationLogDraft log =
        caseLogEntry(*this, *student, QStringLiteral("Application case removed for ") + label + u'.',
                     QStringLiteral("Review saved choices and recreate the case if needed."));
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Deleted application case"),
        .detail = QStringLiteral("The application case was removed from the student record."),
        .targetLabel = label,
        .targetType = QStringLiteral("Application"),
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(applicationKind, label, QStringLiteral("application_case_deleted"),
                                        std::move(context));
}

// Adds one entry per course, all from one university, to the front of the student's list, and then
// announces them together. An empty course list does nothing, not even a notification.
QCoro::Task<void>
VelmoraStore::addStaffCourseRecommendationsAndSync(CourseRecommendationDraft recommendation) {
    // Refers into the by-value parameter, which lives in the coroutine frame, so it remains valid
    // across the awaits below.
    const QList<records::Course>& courses = recommendation.courses;
    if (courses.isEmpty())
        co_return;
    const QString email = normalizedEmail(recommendation.studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    const records::University& university = recommendation.university;
    // The counsellor stands in only when no current address is set. If the chosen address is blank
    // after trimming, the name becomes "Velmora staff" and the e-mail field stays empty.
    const QString recommender = currentEmail_.value_or(student->assignedCounselor).trimmed();
    const QString recommenderName = recommender.isEmpty()
                                        ? QStringLiteral("Velmora staff")
                                        : visibleStaffName(recommender, emailLocalPart(recommender));
    const QString note = recommendation.note.trimmed();
    // Read once, so all entries of this call carry the same createdAt and cannot be ordered among
    // themselves by time.
    const QDateTime now = cloud::Clock::dateTime();

    QList<records::StaffCourseRecommendation>& list = student->staffCourseRecommendations;
    QStringList names;
    for (const records::Course& course : courses) {
        const QString slug = course.slug();
        // Drops an earlier recommendation of the same course at the same university, so the pair
        // stays unique in the list for this course and its note, recommender and time are
        // replaced. The same slug at another university is untouched.
        list.removeIf([&](const records::StaffCourseRecommendation& r) {
            return r.universityId == university.id && r.courseSlug == slug;
        });
        records::StaffCourseRecommendation entry;
        entry.universityId = university.id;
        entry.universityName = university.name;
        entry.courseSlug = slug;
        entry.courseName = course.name;
        entry.recommendedByEmail = recommender;
        entry.recommendedByName = recommenderName;
        entry.note = note;
        entry.createdAt = now;
        // Prepending one by one reverses the order given: courses A, B, C end up as C, B, A in
        // front of the older entries.
        list.prepend(entry);
        names.append(course.name);
    }
    // Cuts from the back, where the older entries are: 23 kept entries plus 3 new ones make 26,
    // and the last 2 go. If one call brings more than 24 distinct courses, the first ones given
    // are cut as well.
    if (list.size() > maxRecommendations)
        list.resize(maxRecommendations);
    notifyListeners();

    // A single course is named, several are counted: "3 courses". The full list of names appears
    // in the audit entry.
    const QString what = courses.size() == 1 ? courses.first().name
                                             : QString::number(courses.size()) + QStringLiteral(" courses");
    const QString recommended =
        recommenderName + QStringLiteral(" recommended ") + what + QStringLiteral(" at ") + university.name;
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("New course recommendations"),
        .detail = note.isEmpty() ? recommended + QStringLiteral(". Open Explore to review them.")
                                 : recommended + QStringLiteral(". Note: ") + note,
    };
    co_await addStudentLiveUpdateAndSync(update);
    const QString added = what + QStringLiteral(" from ") + university.name;
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Staff recommended new courses"),
        .detail = note.isEmpty()
                      ? added + QStringLiteral(" were added to your Explore page.")
                      : added + QStringLiteral(" were added to your Explore page with a staff note."),
    };
    co_await addStudentNotificationAndSync(notification);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Recommended courses to student"),
        .detail = QStringLiteral("Recommended ") + names.join(QStringLiteral(", ")) + u'.',
        .targetLabel = student->name + QStringLiteral(" · ") + university.name,
        .targetType = QStringLiteral("Student recommendation"),
    };
    co_await appendAuditTrailAndSync(audit);
}

// Overwrites the five overall case values with those of the draft, so a caller must fill in the
// unchanged ones too. The counsellor comparison is exact: for anyone but the main administrator,
// the same address in other capitals counts as a change and is refused.
QCoro::Task<void> VelmoraStore::updateStudentCaseAndSync(StudentCaseDraft update) {
    const QString email = normalizedEmail(update.studentEmail);
    // Assigning a counsellor is the main administrator's alone (the backend lets every staff session write
    // the student): anyone else's change is refused before memory or the backend changes.
    if (!currentUserIsMainAdmin() && update.counselor != studentOrDefault(email)->assignedCounselor)
        throw cloud::permissionDenied();
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    student->assignedCounselor = update.counselor;
    student->applicationStage = update.applicationStage;
    student->visaStatus = update.visaStatus;
    student->accommodationStatus = update.accommodationStatus;
    student->jobSupportStatus = update.jobSupportStatus;
    const LiveUpdateDraft liveUpdate{
        .studentEmail = email,
        .title = QStringLiteral("Case updated by staff"),
        .detail = QStringLiteral("Stage: ") + update.applicationStage + QStringLiteral(" · Counselor: ") +
                  update.counselor + QStringLiteral(" · Visa: ") + update.visaStatus +
                  QStringLiteral(" · Accommodation: ") + update.accommodationStatus +
                  QStringLiteral(" · Jobs: ") + update.jobSupportStatus + u'.',
    };
    // No suspension point lies between the first field assignment and here, so no other coroutine
    // on this thread sees a half-updated case. The update is added before the save of the student
    // below.
    addStudentLiveUpdate(liveUpdate);
    // Offline the call ends here, so neither the notification nor the audit entry is made; the
    // other coroutines in this group make no such distinction.
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*student);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Case progress updated"),
        .detail = QStringLiteral("Your overall case stage is now ") + update.applicationStage +
                  QStringLiteral(". Open your profile to review the latest tracker and next steps."),
    };
    co_await addStudentNotificationAndSync(notification);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Updated student case"),
        .detail = QStringLiteral("Case stage ") + update.applicationStage + QStringLiteral(", visa ") +
                  update.visaStatus + QStringLiteral(", accommodation ") + update.accommodationStatus +
                  QStringLiteral(", jobs ") + update.jobSupportStatus + u'.',
        .targetLabel = student->name,
        .targetType = QStringLiteral("Student case"),
    };
    co_await appendAuditTrailAndSync(audit);
}

// Maps what was typed to an advisor's stored address, or to "Unassigned" when it is blank or
// matches nobody. It changes nothing; updateStudentCaseAndSync stores the draft's counsellor as
// given and does not call this.
QString VelmoraStore::normalizeCounselorAssignment(const QString& counselor) const {
    const QString typed = counselor.trimmed();
    if (typed.isEmpty())
        return QStringLiteral("Unassigned");
    const QString lowered = typed.toLower();
    // Text with an @ is tried as an address first. If no advisor has it, the name comparison below
    // still runs before the text is given up as "Unassigned".
    if (lowered.contains(u'@'))
        if (const std::optional<records::StaffAdvisor> advisor = staffAdvisorByEmail(lowered))
            return advisor->email;
    // Names are compared whole, ignoring case and outer blanks: " jane doe " finds "Jane Doe", but
    // "Jane" does not. If two advisors share a name, the first in the list is taken.
    for (const records::StaffAdvisor& advisor : staffAdvisors_)
        if (advisor.name.trimmed().toLower() == lowered)
            return advisor.email;
    return QStringLiteral("Unassigned");
}
