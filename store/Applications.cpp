/*
 * Takes a student from shortlisted universities through a course choice to an application request
 * and the cases staff work on. A university needs a shortlist entry and a known course before it
 * can be requested; the request locks it, and from then on toggling or choosing a course has no
 * effect. submitApplicationRequestsAndSync drives the rest: it locks the choices, has a case
 * created or refreshed for each requested university, then builds staff tasks, messages and log
 * entries from those cases. The shared student record is changed in place before the awaits that
 * save it.
 */
#include "VelmoraStore.h"

#include "SeedCatalogue.h"
#include "TextHelpers.h"

#include "cloud/Clock.h"

#include <algorithm>

using records::ApplicationChecklistItem;
using records::Course;
using records::StudentApplicationCase;
using records::University;

namespace {

const QString separator = QStringLiteral(" · ");
const QString applicationKind = QStringLiteral("Application");
// The 64-bit type matters for the products below: 30 days are 2,592,000,000 ms, more than a 32-bit
// int can hold.
constexpr qint64 dayMillis = 24 * 60 * 60 * 1000;

QString universityCourseLabel(const University& university, const Course& course) {
    return university.name + separator + course.name;
}

// The catalogue university, else the seed one, else a placeholder named by its identifier.
University resolveUniversity(const std::optional<University>& loaded, const QString& universityId) {
    if (loaded)
        return *loaded;
    for (const University& seed : universityRepository())
        if (seed.id == universityId)
            return seed;
    // A requested university that is in neither list still gets a case this way, shown under its
    // id.
    University placeholder;
    placeholder.id = universityId;
    placeholder.name = universityId;
    placeholder.countryGroup = QStringLiteral("United Kingdom");
    placeholder.isPublished = true;
    return placeholder;
}

// A null slug means that no course was chosen. A slug that no course of the university carries
// gives the same empty result, so callers treat both as no known course.
std::optional<Course> courseWithSlug(const University& university, const QString* slug) {
    if (!slug)
        return std::nullopt;
    for (const Course& course : university.courses)
        if (course.slug() == *slug)
            return course;
    return std::nullopt;
}

// The noun brings its own leading space: 2 and " choices" give "2 choices".
QString countLabel(qsizetype count, const char* noun) {
    return QString::number(count) + QLatin1String(noun);
}

// Distinct labels of the cases' checklists, in order, at most six.
QString missingDocumentLabels(const QList<StudentApplicationCase>& cases) {
    // A label shared by several cases, such as a passport copy, is listed once. At six labels the
    // loops run on but add nothing more.
    QStringList labels;
    for (const StudentApplicationCase& applicationCase : cases)
        for (const ApplicationChecklistItem& item : applicationCase.documentChecklist)
            if (labels.size() < 6 && !labels.contains(item.label))
                labels.append(item.label);
    return labels.join(QStringLiteral(", "));
}

} // namespace

// Built only from the normalized email and the case id, so a later submission that covers the same
// case arrives at the same task id.
QString VelmoraStore::applicationDocumentsTaskId(const QString& studentEmail, const QString& caseId) {
    return QStringLiteral("task-") + normalizedEmail(studentEmail) + u'-' + caseId +
           QStringLiteral("-documents");
}

bool VelmoraStore::isShortlisted(const QString& studentEmail, const QString& universityId) const {
    return studentOrDefault(studentEmail)->shortlistedUniversityIds.contains(universityId);
}

bool VelmoraStore::isApplicationChoiceLocked(const QString& studentEmail, const QString& universityId) const {
    return studentOrDefault(studentEmail)->applicationRequestUniversityIds.contains(universityId);
}

// Changes the record in memory and notifies; saving is left to the caller, as
// toggleShortlistAndSync does.
void VelmoraStore::toggleShortlist(const QString& studentEmail, const QString& universityId) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (student->applicationRequestUniversityIds.contains(universityId))
        return;
    // Dropping a university also forgets its chosen course, so adding it back starts without one.
    if (student->shortlistedUniversityIds.remove(universityId))
        student->selectedCourseByUniversity.remove(universityId);
    else
        student->shortlistedUniversityIds.insert(universityId);
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::toggleShortlistAndSync(QString studentEmail, QString universityId) {
    const QString email = normalizedEmail(studentEmail);
    // Checked here too, because toggleShortlist returns silently for a locked university and the
    // save and the event below would then report a change that never happened.
    if (isApplicationChoiceLocked(email, universityId))
        co_return;
    // Has to be read before the toggle; afterwards it would be inverted and pick the wrong event
    // type.
    const bool wasShortlisted = isShortlisted(email, universityId);
    toggleShortlist(email, universityId);
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*studentByEmail(email));
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    const QString type =
        wasShortlisted ? QStringLiteral("university_unsaved") : QStringLiteral("university_saved");
    co_await trackAnalyticsEventAndSync(QStringLiteral("Explore"), universityId, type, std::move(context));
}

QCoro::Task<void> VelmoraStore::saveCourseSelectionAndSync(Course course, QString studentEmail,
                                                           University university) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    if (student->applicationRequestUniversityIds.contains(university.id))
        co_return;
    // Choosing a course shortlists the university as well, since the label functions skip
    // universities that are not shortlisted. A new choice replaces the earlier one, as one slug is
    // stored per university.
    student->shortlistedUniversityIds.insert(university.id);
    student->selectedCourseByUniversity.set(university.id, course.slug());
    notifyListeners();

    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Course saved for review"),
        .detail = QStringLiteral("You selected ") + course.name + QStringLiteral(" at ") + university.name +
                  QStringLiteral(". Our team can now review this choice and start application support."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft saved{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Course saved"),
        .detail = course.name + QStringLiteral(" at ") + university.name +
                  QStringLiteral(" is now saved in your application planning list."),
    };
    co_await addStudentNotificationAndSync(saved);
    // At most five documents are named; a course without any gets no second notification.
    const QString documents = course.documentsRequired.mid(0, 5).join(QStringLiteral(", "));
    if (!documents.isEmpty()) {
        const NotificationDraft typical{
            .studentEmail = email,
            .kind = QStringLiteral("Documents"),
            .title = QStringLiteral("Typical documents for this course"),
            .detail = QStringLiteral("For ") + course.name +
                      QStringLiteral(", Velmora expects to review documents such as ") + documents +
                      QStringLiteral(" once you ask us to proceed."),
        };
        co_await addStudentNotificationAndSync(typical);
    }
    const QString label = universityCourseLabel(university, course);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Saved course choice"),
        .detail = QStringLiteral("Student saved this course for advisor review."),
        .targetLabel = label,
        .targetType = QStringLiteral("Course"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Explore"), label, QStringLiteral("course_selected"),
                                        std::move(context));
}

// Follows the order of the loaded universities, not the order of shortlisting. A shortlisted id
// that is not among them gives no label.
QStringList VelmoraStore::selectedUniversityCourseLabels(const QString& studentEmail) const {
    const std::shared_ptr<const records::StudentRecord> student = studentOrDefault(studentEmail);
    QStringList labels;
    for (const University& university : universities_) {
        if (!student->shortlistedUniversityIds.contains(university.id))
            continue;
        const std::optional<Course> course =
            courseWithSlug(university, student->selectedCourseByUniversity.find(university.id));
        labels.append(course ? universityCourseLabel(university, *course)
                             : university.name + QStringLiteral(" · awaiting course choice"));
    }
    return labels;
}

records::TextMap
VelmoraStore::selectedUniversityCourseLabelsByUniversityId(const QString& studentEmail) const {
    const std::shared_ptr<const records::StudentRecord> student = studentOrDefault(studentEmail);
    records::TextMap labels;
    // Unlike the list above, a university without a known course is left out.
    // submitApplicationRequestsAndSync relies on this: an id missing here cannot be requested.
    for (const University& university : universities_) {
        if (!student->shortlistedUniversityIds.contains(university.id))
            continue;
        if (const std::optional<Course> course =
                courseWithSlug(university, student->selectedCourseByUniversity.find(university.id)))
            labels.set(university.id, universityCourseLabel(university, *course));
    }
    return labels;
}

QStringList VelmoraStore::applicationRequestLabels(const QString& studentEmail) const {
    // Kept in a variable because find returns pointers into it.
    const records::TextMap labels = selectedUniversityCourseLabelsByUniversityId(studentEmail);
    QStringList requested;
    // A request whose university or course is no longer loaded has no label and is left out.
    for (const QString& universityId : studentOrDefault(studentEmail)->applicationRequestUniversityIds)
        if (const QString* label = labels.find(universityId))
            requested.append(*label);
    return requested;
}

QCoro::Task<int> VelmoraStore::submitApplicationRequestsAndSync(QString studentEmail,
                                                                QStringList universityIds) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    // Taken before the first await and used for the texts later, so they name the choices as they
    // stood on submission.
    const records::TextMap labels = selectedUniversityCourseLabelsByUniversityId(email);

    // Locked before the first await, so a request started meanwhile never counts an id as new twice.
    records::OrderedTextSet accepted;
    QStringList newIds;
    for (const QString& universityId : universityIds) {
        // accepted holds the valid ids once each, newIds only those not requested before. For the
        // input A, B, B, C, with A requested earlier and C lacking a course, accepted is A, B and
        // newIds is B, so the result is 1.
        if (!labels.contains(universityId) || !accepted.insert(universityId))
            continue;
        if (student->applicationRequestUniversityIds.insert(universityId))
            newIds.append(universityId);
    }
    // Only Discovery moves on; a student at another stage keeps it.
    if (!newIds.isEmpty() && student->applicationStage == QLatin1String("Discovery"))
        student->applicationStage = QStringLiteral("Application planning");
    notifyListeners();

    // Nothing new ends the call after a save: repeating a request creates no tasks, messages or
    // emails.
    if (newIds.isEmpty()) {
        co_await saveStudentToCloud(*student);
        co_return 0;
    }
    QStringList newLabels;
    for (const QString& universityId : newIds)
        newLabels.append(labels.value(universityId));
    const QString choices = newLabels.join(QStringLiteral(", "));

    // Must come before the tasks: it creates the cases that are read back below, and saves the
    // student with the new locks and stage.
    co_await syncApplicationCasesForRequestedUniversities(email);
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Application request submitted"),
        .detail = QStringLiteral("You asked Velmora to proceed with: ") + choices +
                  QStringLiteral(". Staff can now prepare the application with you."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = applicationKind,
        .title = QStringLiteral("Application request received"),
        .detail = QStringLiteral("Velmora received your selected university choices and created working "
                                 "application cases for the team."),
    };
    co_await addStudentNotificationAndSync(notification);
    records::TextMap analyticsContext;
    analyticsContext.set(QStringLiteral("studentEmail"), email);
    const QString analyticsLabel = newIds.size() == 1 ? choices : countLabel(newIds.size(), " choices");
    co_await trackAnalyticsEventAndSync(applicationKind, analyticsLabel,
                                        QStringLiteral("application_request_submitted"),
                                        std::move(analyticsContext));

    // The tasks cover every accepted case, also those requested before.
    QList<StudentApplicationCase> taskCases;
    // applicationCasesForStudent returns a sorted copy, so the awaits in the loop over taskCases
    // cannot disturb what is being iterated, and tasks are written with the earliest case deadline
    // first.
    for (const StudentApplicationCase& applicationCase : applicationCasesForStudent(email))
        if (accepted.contains(applicationCase.universityId))
            taskCases.append(applicationCase);
    const std::optional<QString> signedIn =
        currentEmail_ ? std::optional(normalizedEmail(*currentEmail_)) : std::nullopt;
    for (const StudentApplicationCase& applicationCase : taskCases) {
        const QDateTime now = cloud::Clock::dateTime();
        records::StaffTaskEntry task;
        task.id = applicationDocumentsTaskId(email, applicationCase.id);
        task.title = QStringLiteral("Prepare ") + student->name + QStringLiteral(" documents");
        QStringList firstLabels;
        for (const ApplicationChecklistItem& item : applicationCase.documentChecklist.mid(0, 5))
            firstLabels.append(item.label);
        task.detail = QStringLiteral("Review ") + applicationCase.universityName + separator +
                      applicationCase.courseName + QStringLiteral(" and check: ") +
                      firstLabels.join(QStringLiteral(", ")) + u'.';
        // A student's own session is no assignee: the task goes to the main administrator then.
        task.assignedToEmail = student->assignedCounselor.contains(u'@')
                                   ? normalizedEmail(student->assignedCounselor)
                               : signedInAsStaff() ? *signedIn
                                                   : cloud::Settings::current().mainAdminEmail();
        // The assignee may have no advisor record, for instance a counselor address that is not in
        // the list; the team name then stands in.
        const std::optional<records::StaffAdvisor> assignee = staffAdvisorByEmail(task.assignedToEmail);
        task.assignedToName = assignee ? assignee->name : QStringLiteral("Velmora Team");
        // Due 72 hours after creation, as now also fills createdAt.
        task.deadline = now.addMSecs(3 * dayMillis);
        task.status = QStringLiteral("Open");
        task.priority = QStringLiteral("High");
        task.createdByEmail = signedIn.value_or(email);
        // Without a session the student is named as creator; otherwise the advisor record supplies
        // the name, or failing that the signed-in email address does.
        if (!signedIn) {
            task.createdByName = student->name;
        } else {
            const std::optional<records::StaffAdvisor> creator = staffAdvisorByEmail(*signedIn);
            task.createdByName = creator ? creator->name : emailLocalPart(*signedIn);
        }
        task.createdAt = now;
        task.lastUpdated = now;
        task.studentEmail = email;
        task.studentName = student->name;
        task.automated = true;
        co_await upsertStaffTaskAndSync(std::move(task));
    }

    // Counts the accepted choices, also those requested earlier, whereas the return value counts
    // the new ones: one earlier and one new choice log "2 university-course choices." and return
    // 1.
    const qsizetype acceptedCount = accepted.size();
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = student->name,
        .channel = QStringLiteral("Portal"),
        .direction = QStringLiteral("Inbound"),
        .staffEmail = signedIn.value_or(cloud::Settings::current().systemActorEmail()),
        .staffName = signedIn ? visibleStaffName(*signedIn, emailLocalPart(*signedIn))
                              : QStringLiteral("Velmora Automation"),
        .summary = QStringLiteral("Student asked Velmora to proceed with ") + QString::number(acceptedCount) +
                   QStringLiteral(" university-course choice") +
                   QLatin1String(acceptedCount == 1 ? "." : "s."),
        .nextStep = QStringLiteral("Review the checklist and confirm any missing documents."),
    };
    co_await addCommunicationLogAndSync(log);
    BrandedEmailDraft submitted{
        .recipientEmail = email,
        .recipientName = student->name,
        .templateKind = QStringLiteral("application_submitted"),
        .context = {},
    };
    submitted.context.set(QStringLiteral("choices"), choices);
    co_await queueBrandedEmailAndSync(std::move(submitted));
    BrandedEmailDraft missing{
        .recipientEmail = email,
        .recipientName = student->name,
        .templateKind = QStringLiteral("missing_documents"),
        .context = {},
    };
    missing.context.set(QStringLiteral("choices"), choices);
    // The documents come from every accepted case, while the choices name only the new ones.
    missing.context.set(QStringLiteral("documents"), missingDocumentLabels(taskCases));
    co_await queueBrandedEmailAndSync(std::move(missing));
    const AuditTrailDraft audit{
        .action = QStringLiteral("Submitted application request"),
        .detail = QStringLiteral("Requested applications: ") + choices + u'.',
        .targetLabel = student->name,
        .targetType = QStringLiteral("Student"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    co_return int(newIds.size());
}

QCoro::Task<void> VelmoraStore::syncApplicationCasesForRequestedUniversities(QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    const QDateTime now = cloud::Clock::dateTime();
    // Nothing is awaited inside the loop, so no other coroutine on this thread can change the
    // requests or the cases under the iterators; one notification and one save follow for all
    // cases together.
    for (const QString& universityId : student->applicationRequestUniversityIds) {
        const University university = resolveUniversity(universityById(universityId), universityId);
        const QString* slug = student->selectedCourseByUniversity.find(universityId);
        const std::optional<Course> course = courseWithSlug(university, slug);
        // The id is made from the stored slug, so another course at the same university would be
        // another case. University uni-1 with slug msc-data gives uni-1-msc-data, and without a
        // slug uni-1-application.
        const QString caseId = universityId + u'-' + (slug ? *slug : QStringLiteral("application"));

        auto existing = std::find_if(student->applicationCases.begin(), student->applicationCases.end(),
                                     [&](const StudentApplicationCase& c) { return c.id == caseId; });
        StudentApplicationCase refreshed;
        // An existing case keeps its stage, statuses, deadline, checklist and note, so that
        // progress survives a refresh; only the fields set after this branch are written anew.
        if (existing != student->applicationCases.end()) {
            refreshed = *existing;
        } else {
            refreshed.id = caseId;
            refreshed.stage = QStringLiteral("Planning");
            refreshed.offerStatus = QStringLiteral("Awaiting submission");
            refreshed.depositStatus = QStringLiteral("Not started");
            refreshed.casStatus = QStringLiteral("Not started");
            refreshed.visaStatus = QStringLiteral("Planning");
            refreshed.deadline = now.addMSecs(30 * dayMillis);
            refreshed.documentChecklist = defaultChecklistForStudentApplication(course);
            refreshed.statusNote = QStringLiteral("Velmora is preparing this case with you.");
        }
        refreshed.universityId = universityId;
        refreshed.universityName = university.name;
        // A stored slug that matches no course leaves this empty, but the case id still carries
        // the slug, so the next run finds the same case.
        refreshed.courseSlug = course ? course->slug() : QString();
        refreshed.courseName = course ? course->name : QStringLiteral("Selected course");
        refreshed.lastUpdated = now;
        if (existing != student->applicationCases.end())
            *existing = refreshed;
        else
            student->applicationCases.append(refreshed);
    }
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

QList<ApplicationChecklistItem>
VelmoraStore::defaultChecklistForStudentApplication(const std::optional<Course>& course) {
    // The four basic documents go in first, which leaves room for two from the course under the
    // limit of six. If a course lists Passport copy, CV, Reference and Portfolio, the first is
    // already there, CV and Reference are added and Portfolio is cut.
    records::OrderedTextSet labels{QStringLiteral("Passport copy"), QStringLiteral("Academic transcripts"),
                                   QStringLiteral("English language evidence"),
                                   QStringLiteral("Personal statement")};
    if (course)
        for (const QString& document : course->documentsRequired)
            if (!document.trimmed().isEmpty())
                labels.insert(document.trimmed());
    QList<ApplicationChecklistItem> checklist;
    for (const QString& label : labels.values().mid(0, 6))
        checklist.append(ApplicationChecklistItem{label, QStringLiteral("Pending"), QString()});
    return checklist;
}

QList<StudentApplicationCase> VelmoraStore::applicationCasesForStudent(const QString& studentEmail) const {
    QList<StudentApplicationCase> cases = studentOrDefault(studentEmail)->applicationCases;
    // Sorts a copy, so the stored order stays as it is; cases with equal deadlines keep that
    // order.
    std::stable_sort(cases.begin(), cases.end(),
                     [](const StudentApplicationCase& a, const StudentApplicationCase& b) {
                         return a.deadline < b.deadline;
                     });
    return cases;
}
