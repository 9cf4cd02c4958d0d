/*
 * Creates support cases, routes them to staff and keeps their status, changing the lists in memory
 * first and writing to the backend afterwards when there is one. A new case passes through
 * assignAdvisorForCategory, joins supportCases_, and only then sends out its live update, its
 * notification and its stored document. Routing reads staffAdvisors_, supportAssignmentMode_ and
 * lastAssignedStaffEmail_; recording an assignment updates the last of these, so each pick can
 * influence the next. The free functions at the top hold the category and status rules that the
 * routing and the messages share.
 */
#include "SupportCases.h"

#include "Formatting.h"
#include "RecordOrder.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <algorithm>
#include <limits>

using records::StaffAdvisor;
using records::SupportCase;

namespace {

const QString supportKind = QStringLiteral("Support");

// Both routing settings go out together. With nobody assigned yet the address key is still
// present, holding an empty Value.
cloud::Map routingDocument(records::SupportAssignmentMode mode, const std::optional<QString>& lastAssigned) {
    return cloud::Map{
        {"assignmentMode", records::name(mode)},
        {"lastAssignedStaffEmail", lastAssigned ? cloud::Value(*lastAssigned) : cloud::Value()},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

cloud::Map assignmentStamp() {
    return cloud::Map{{"lastAssignedAt", cloud::ServerTimestamp{}}, {"updatedAt", cloud::ServerTimestamp{}}};
}

// Holds just the keys a status change touches, so the merge does not send the case's other fields.
cloud::Map statusKeys(const SupportCase& supportCase) {
    return cloud::Map{
        {"status", supportCase.status},
        {"resolutionNote", supportCase.resolutionNote},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

// Never assigned counts as the epoch, so such advisors come first.
qint64 lastAssignedMillis(const StaffAdvisor& advisor) {
    return advisor.lastAssignedAt ? advisor.lastAssignedAt->toMSecsSinceEpoch() : 0;
}

} // namespace

bool isClosedSupportStatus(const QString& status) {
    return equalsTrimmedLower(status, u"resolved") || equalsTrimmedLower(status, u"completed") ||
           equalsTrimmedLower(status, u"closed");
}

bool isPrivacySupportCase(const SupportCase& supportCase) {
    return supportCase.category.trimmed().toLower() == QLatin1String("privacy & data rights");
}

bool isSharedStaffChatCase(const SupportCase& supportCase) {
    return supportCase.category.trimmed().toLower() == QLatin1String("staff chat") &&
           supportCase.assignedStaffEmail.trimmed().isEmpty();
}

QString supportAssignmentModeLabel(records::SupportAssignmentMode mode) {
    return mode == records::SupportAssignmentMode::roundRobin ? QStringLiteral("Round robin")
                                                              : QStringLiteral("Workload based");
}

QString formatSupportTargetLabel(const SupportCase& supportCase) {
    if (!supportCase.targetResponseAt)
        return QStringLiteral("Target date will appear once this request is registered.");
    const QString date = formatCalendarDate(*supportCase.targetResponseAt);
    // Tested before the days are counted, so a closed case is never reported as passed, however
    // old its date is.
    if (isClosedSupportStatus(supportCase.status))
        return QStringLiteral("Target response date was ") + date + u'.';
    constexpr qint64 dayMillis = 24 * 60 * 60 * 1000;
    // Integer division drops the fraction toward zero: 12 hours past is still day 0.
    const qint64 days = cloud::Clock::dateTime().msecsTo(*supportCase.targetResponseAt) / dayMillis;
    // Negative only from a full day past: 25 hours past is -90,000,000 ms, which divides to -1,
    // while 12 hours past gives 0 and falls through to the next sentence.
    if (days < 0)
        return QStringLiteral("Target response date passed on ") + date + u'.';
    // 3 days and 23 hours ahead still counts as 3; from 4 full days on, the last wording applies.
    if (days <= 3)
        return QStringLiteral("Target response date is ") + date + u'.';
    return QStringLiteral("Target response date: ") + date;
}

// The last resort of assignAdvisorForCategory, reached when staffAdvisors_ is empty. It takes on
// the requested category as its specialty, so the case still gets a name and an address.
StaffAdvisor VelmoraStore::placeholderAdvisor(const QString& category) const {
    StaffAdvisor advisor;
    // A student's case never goes to the student: only a staff session stands in for itself.
    advisor.email =
        signedInAsStaff()
            ? normalizedEmail(*currentEmail_)
            : normalizedEmail(cloud::Settings::current().value(QStringLiteral("staff/placeholder_email")));
    advisor.name = QString::fromUtf8(placeholderAdvisorName);
    advisor.specialty = category;
    advisor.isAvailable = true;
    advisor.isOnline = false;
    return advisor;
}

// The draft is taken by value because the coroutine reads it again after suspending, when a
// caller's object might be gone. Everything before the first co_await runs without suspending, so
// the case is listed and listeners are told before any sending is waited for.
QCoro::Task<SupportCase> VelmoraStore::createSupportCaseAndSync(SupportCaseDraft draft) {
    const QString email = normalizedEmail(draft.studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    // A shared inbox case gets no advisor, which leaves the assignee blank unless an override
    // fills it. The pick is made before the new case joins supportCases_, so the case does not
    // count towards anyone's workload here.
    const std::optional<StaffAdvisor> advisor =
        draft.sharedInbox ? std::nullopt
                          : std::optional<StaffAdvisor>(assignAdvisorForCategory(draft.category));

    SupportCase created;
    created.createdAt = cloud::Clock::dateTime();
    created.id = cloud::Ids::millisId(slugify(email));
    created.studentEmail = email;
    created.studentName = student->name;
    created.category = draft.category;
    created.summary = draft.summary;
    // An override counts by being present, not by having text: one that holds an empty string
    // still replaces the advisor's value. Name and address are overridden independently.
    created.assignedStaffName = draft.assignedStaffNameOverride.value_or(advisor ? advisor->name : QString());
    created.assignedStaffEmail =
        draft.assignedStaffEmailOverride.value_or(advisor ? advisor->email : QString());
    created.status = QStringLiteral("Open");
    // Needs the category set above. Only privacy requests get a target date, one calendar month
    // after creation; other cases leave it unset.
    if (isPrivacySupportCase(created))
        created.targetResponseAt = addCalendarMonths(created.createdAt, 1);
    created.updatedAt = created.createdAt;
    supportCases_.prepend(created);
    notifyListeners();

    // Not awaited, so creating the case does not wait for the routing writes.
    if (advisor)
        unawaitedRecordAssignment(advisor->email);

    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = draft.liveUpdateTitle,
        .detail = draft.liveUpdateDetail,
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = supportKind,
        .title = draft.notificationTitle,
        .detail = draft.notificationDetail,
    };
    co_await addStudentNotificationAndSync(notification);

    if (hasBackend()) {
        cloud::Path path{QStringLiteral("supportCases"), created.id};
        cloud::Map document = created.toMap();
        const QString written =
            co_await backend_->database().createUnderNewId(std::move(path), std::move(document));
        // The list still knows the case by its local id, so the entry has to be renamed before
        // created.id takes the id the backend returned.
        if (renameEntry(supportCases_, created.id, written))
            notifyListeners();
        created.id = written;
    }
    const SupportCase result = created;
    co_return result;
}

// Narrows the choice in steps: online advisors whose specialty equals the category, else everyone
// online, then one pick by the current mode. Case and outer spaces do not matter, so " Housing "
// matches a specialty of "housing".
StaffAdvisor VelmoraStore::assignAdvisorForCategory(const QString& category) const {
    const QString wanted = category.trimmed().toLower();
    const QList<StaffAdvisor> online = onlineStaffAdvisors();
    QList<StaffAdvisor> candidates;
    for (const StaffAdvisor& advisor : online)
        if (advisor.specialty.trimmed().toLower() == wanted)
            candidates.append(advisor);
    // Without a specialist online, an online generalist is preferred to a specialist who is
    // offline.
    if (candidates.isEmpty())
        candidates = online;

    const std::optional<StaffAdvisor> pick =
        supportAssignmentMode_ == records::SupportAssignmentMode::roundRobin
            ? pickRoundRobinAdvisor(candidates)
            : pickWorkloadBasedAdvisor(candidates);
    if (pick)
        return *pick;
    // Nobody online: the first advisor by name, whatever their availability.
    if (!staffAdvisors_.isEmpty())
        return staffAdvisors_.first();
    return placeholderAdvisor(category);
}

// Both flags are required; an advisor who is online but not available is left out of either kind
// of pick.
QList<StaffAdvisor> VelmoraStore::onlineStaffAdvisors() const {
    QList<StaffAdvisor> online;
    for (const StaffAdvisor& advisor : staffAdvisors_)
        if (advisor.isAvailable && advisor.isOnline)
            online.append(advisor);
    return online;
}

// Fewest open cases wins, then the longest time since the last assignment, then the name. With
// open counts of 2, 1 and 1, the first advisor drops out; if the second was assigned yesterday and
// the third never, the third is picked, because its time counts as 0. An empty result means there
// were no candidates.
std::optional<StaffAdvisor>
VelmoraStore::pickWorkloadBasedAdvisor(const QList<StaffAdvisor>& candidates) const {
    if (candidates.isEmpty())
        return std::nullopt;
    // The sort keys are worked out once per advisor, since counting open cases walks the whole
    // case list and the comparison would otherwise repeat that walk.
    struct Ranked {
        int openCases;
        qint64 lastAssigned;
        // Points into candidates, which must stay unchanged while ranked is in use; the caller
        // receives a copy.
        const StaffAdvisor* advisor;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(candidates.size());
    for (const StaffAdvisor& advisor : candidates)
        ranked.push_back(Ranked{activeCasesForAdvisor(advisor.email), lastAssignedMillis(advisor), &advisor});
    // Names compare by code units: every upper-case letter before every lower-case one.
    const auto best = std::min_element(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.openCases != b.openCases)
            return a.openCases < b.openCases;
        if (a.lastAssigned != b.lastAssigned)
            return a.lastAssigned < b.lastAssigned;
        return a.advisor->name < b.advisor->name;
    });
    return *best->advisor;
}

// Finds the turn from the last assigned address rather than a stored index, so it still works when
// the set of candidates changes between calls. With Ana, Ben and Cy, a last assignment to Ben
// gives Cy, and one to Cy gives (2 + 1) % 3 = 0, which is Ana again.
std::optional<StaffAdvisor> VelmoraStore::pickRoundRobinAdvisor(const QList<StaffAdvisor>& candidates) const {
    if (candidates.isEmpty())
        return std::nullopt;
    QList<StaffAdvisor> byName = candidates;
    std::stable_sort(byName.begin(), byName.end(),
                     [](const StaffAdvisor& a, const StaffAdvisor& b) { return a.name < b.name; });
    if (lastAssignedStaffEmail_) {
        const QString last = normalizedEmail(*lastAssignedStaffEmail_);
        for (qsizetype i = 0; i < byName.size(); ++i)
            if (normalizedEmail(byName[i].email) == last)
                return byName[(i + 1) % byName.size()];
    }
    // Reached when nobody was assigned before or the last advisor is not among these candidates;
    // the round then starts at the first name.
    return byName.first();
}

// Closed cases do not count as load. The address is normalised once up front because
// equalsTrimmedLower expects its second argument already lower-cased.
int VelmoraStore::activeCasesForAdvisor(const QString& advisorEmail) const {
    const QString email = normalizedEmail(advisorEmail);
    return int(std::count_if(supportCases_.begin(), supportCases_.end(), [&](const SupportCase& c) {
        return equalsTrimmedLower(c.assignedStaffEmail, email) && !isClosedSupportStatus(c.status);
    }));
}

void VelmoraStore::unawaitedRecordAssignment(const QString& advisorEmail) {
    // Set here at once, so a case created before the backend writes finish already moves on to the
    // next advisor.
    lastAssignedStaffEmail_ = normalizedEmail(advisorEmail);
    notifyListeners();
    // Offline the advisor's last assignment time stays as it was.
    if (hasBackend())
        startDetached(recordAdvisorAssignment(advisorEmail), QStringLiteral("recordAdvisorAssignment"),
                      QStringLiteral("Advisor assignment recording failed"));
}

// Runs detached, so it owns its copy of the address.
QCoro::Task<void> VelmoraStore::recordAdvisorAssignment(QString advisorEmail) {
    const QString email = normalizedEmail(advisorEmail);
    lastAssignedStaffEmail_ = email;
    // The loop ends before the first co_await, so no reference into staffAdvisors_ is held while
    // suspended. The new time is what pickWorkloadBasedAdvisor compares when open counts tie.
    for (StaffAdvisor& advisor : staffAdvisors_) {
        if (normalizedEmail(advisor.email) != email)
            continue;
        StaffAdvisor stamped = advisor;
        stamped.lastAssignedAt = cloud::Clock::dateTime();
        advisor = stamped;
        notifyListeners();
        break;
    }
    co_await saveSupportRoutingConfig();
    // For anyone but the main admin the stamp stays in memory.
    if (hasBackend() && currentUserIsMainAdmin()) {
        cloud::Path path{QStringLiteral("staff"), email};
        co_await backend_->database().merge(std::move(path), assignmentStamp());
    }
}

// Returns quietly without a backend or without main admin rights, so callers need not check first.
// The document is built from the members as they stand at this moment.
QCoro::Task<void> VelmoraStore::saveSupportRoutingConfig() {
    if (!hasBackend() || !currentUserIsMainAdmin())
        co_return;
    cloud::Path path{QStringLiteral("settings"), QStringLiteral("supportRouting")};
    cloud::Map document = routingDocument(supportAssignmentMode_, lastAssignedStaffEmail_);
    co_await backend_->database().merge(std::move(path), std::move(document));
}

// The last assigned address is kept, and assignments are recorded in both modes, so a switch to
// round robin continues after the most recent assignee.
QCoro::Task<void> VelmoraStore::updateSupportAssignmentMode(records::SupportAssignmentMode mode) {
    supportAssignmentMode_ = mode;
    notifyListeners();
    co_await saveSupportRoutingConfig();
}

QCoro::Task<void> VelmoraStore::updateSupportCaseStatus(QString caseId, QString status) {
    const auto found = std::find_if(supportCases_.begin(), supportCases_.end(),
                                    [&](const SupportCase& c) { return c.id == caseId; });
    // An unknown id changes nothing and sends nothing.
    if (found == supportCases_.end())
        co_return;
    // The steps below use this copy and not the iterator, because supportCases_ may change while
    // the coroutine is suspended and leave the iterator dangling. The resolution note is carried
    // over as it was.
    const SupportCase updated = found->copyWith(found->resolutionNote, status, cloud::Clock::dateTime());
    *found = updated;
    notifyListeners();

    const bool privacy = isPrivacySupportCase(updated);
    QString text;
    if (privacy) {
        text = QStringLiteral("Your privacy or data request is now marked as ") + status +
               QStringLiteral(" with ") + updated.assignedStaffName + u'.';
        // The date is added only while the new status leaves the request open.
        if (updated.targetResponseAt && !isClosedSupportStatus(status))
            text += QStringLiteral(" Target response date: ") +
                    formatCalendarDate(*updated.targetResponseAt) + u'.';
    } else {
        // Category "Housing", status "Resolved" and advisor Ana give "Housing support is now
        // marked as Resolved with Ana."
        text = updated.category + QStringLiteral(" support is now marked as ") + status +
               QStringLiteral(" with ") + updated.assignedStaffName + u'.';
    }
    const QString title =
        privacy ? QStringLiteral("Privacy request updated") : QStringLiteral("Support update");

    const LiveUpdateDraft update{.studentEmail = updated.studentEmail, .title = title, .detail = text};
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = updated.studentEmail,
        .kind = supportKind,
        .title = title,
        .detail = text,
    };
    co_await addStudentNotificationAndSync(notification);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Updated support case"),
        .detail = updated.category + QStringLiteral(" support is now ") + status.toLower() +
                  QStringLiteral(" with ") + updated.assignedStaffName + u'.',
        .targetLabel = updated.studentName,
        .targetType = supportKind,
    };
    co_await appendAuditTrailAndSync(audit);

    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("supportCases"), caseId};
    co_await backend_->database().merge(std::move(path), statusKeys(updated));
}

// Latest activity first: a case without an update time is placed by its creation time, and ties
// keep their order in supportCases_.
QList<SupportCase> VelmoraStore::supportCasesForStudent(const QString& studentEmail) const {
    const QString email = normalizedEmail(studentEmail);
    QList<SupportCase> cases;
    for (const SupportCase& supportCase : supportCases_)
        if (normalizedEmail(supportCase.studentEmail) == email)
            cases.append(supportCase);
    std::stable_sort(cases.begin(), cases.end(), [](const SupportCase& a, const SupportCase& b) {
        return a.updatedAt.value_or(a.createdAt) > b.updatedAt.value_or(b.createdAt);
    });
    return cases;
}
