/*
 * Keeps staff records in the store's in-memory lists and writes them through to the cloud
 * database. Each upsert follows one path: the record goes into its list, listeners are told, an
 * audit entry is awaited, and then, if there is a backend, the record is merged under its
 * collection and id. The screen can thus show a change before any network work ends, and a failure
 * in a later step does not undo the local change. The const queries at the end copy entries out of
 * the same lists, filtered and, apart from the count, sorted.
 */
#include "Formatting.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include <algorithm>
#include <climits>

namespace {

// Replaced in place when the id is known, else put first; answers whether the record is new.
template <class R> bool putRecord(QList<R>& list, const R& record) {
    // Only the id decides a match, so an edited name or status still finds the old entry. The
    // whole entry is then overwritten, not merged field by field: a caller must pass a complete
    // record.
    const auto found = std::find_if(list.begin(), list.end(), [&](const R& r) { return r.id == record.id; });
    if (found != list.end()) {
        *found = record;
        return false;
    }
    // New records go to the front, while an update keeps its position, so editing an old record
    // does not move it up the list.
    list.prepend(record);
    return true;
}

// Gives each date a sort key, so that comparisons stay consistent when dates are invalid. An
// invalid date becomes the smallest key: it comes first in an ascending sort and last in a
// descending one.
qint64 sortableMillis(const QDateTime& time) {
    return time.isValid() ? time.toMSecsSinceEpoch() : LLONG_MIN;
}

} // namespace

QCoro::Task<void> VelmoraStore::upsertLeadAndSync(records::LeadRecord lead) {
    // The answer must be kept from this call, because afterwards the id is in the list either way
    // and new can no longer be told from updated.
    const bool created = putRecord(leads_, lead);
    notifyListeners();
    const QString owner =
        lead.counselorOwnerName.isEmpty() ? QStringLiteral("the team") : lead.counselorOwnerName;
    // With source "Website", status "New" and no owner name, the detail reads "Website lead is now
    // new and owned by the team."
    const AuditTrailDraft audit{
        .action = created ? QStringLiteral("Created lead") : QStringLiteral("Updated lead"),
        .detail = lead.source + QStringLiteral(" lead is now ") + lead.status.toLower() +
                  QStringLiteral(" and owned by ") + owner + u'.',
        .targetLabel = lead.name,
        .targetType = QStringLiteral("Lead"),
    };
    co_await appendAuditTrailAndSync(audit);
    // Asked after the await, so the answer is current when backend_ is used. Without a backend the
    // task ends here, with the record in the list and the audit call done.
    if (!hasBackend())
        co_return;
    // The lead is taken by value and therefore lives in the coroutine's frame, which keeps it
    // valid here after the suspension above.
    cloud::Path path{QStringLiteral("leads"), lead.id};
    co_await backend_->database().merge(std::move(path), lead.toMap());
}

QCoro::Task<void> VelmoraStore::upsertStaffTaskAndSync(records::StaffTaskEntry task) {
    const bool created = putRecord(staffTasks_, task);
    notifyListeners();
    // The email stands in when the task carries no display name, so the audit sentence still says
    // who is responsible.
    const QString assignee = task.assignedToName.isEmpty() ? task.assignedToEmail : task.assignedToName;
    const AuditTrailDraft audit{
        .action = created ? QStringLiteral("Created staff task") : QStringLiteral("Updated staff task"),
        .detail = assignee + QStringLiteral(" is responsible by ") + formatCalendarDate(task.deadline) +
                  QStringLiteral(" (") + task.priority.toLower() + QStringLiteral(" priority)."),
        .targetLabel = task.title,
        .targetType = QStringLiteral("Task"),
    };
    co_await appendAuditTrailAndSync(audit);
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("staffTasks"), task.id};
    co_await backend_->database().merge(std::move(path), task.toMap());
}

QCoro::Task<void> VelmoraStore::upsertIncidentAndSync(records::IncidentRecord incident) {
    const bool created = putRecord(incidents_, incident);
    notifyListeners();
    // Built from the incident passed in, not from the list entry, which may have changed once
    // listeners have run.
    const AuditTrailDraft audit{
        .action =
            created ? QStringLiteral("Created incident record") : QStringLiteral("Updated incident record"),
        .detail = incident.type + QStringLiteral(" incident is ") + incident.status.toLower() + u'.',
        .targetLabel = incident.title,
        .targetType = QStringLiteral("Incident"),
    };
    // If this await throws, the merge below is not reached, although the list already holds the
    // incident.
    co_await appendAuditTrailAndSync(audit);
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("incidents"), incident.id};
    co_await backend_->database().merge(std::move(path), incident.toMap());
}

QCoro::Task<void> VelmoraStore::upsertTestimonialAndSync(records::TestimonialEntry testimonial) {
    const bool created = putRecord(testimonials_, testimonial);
    notifyListeners();
    // The published flag chooses the wording only; a draft is stored and merged just like a
    // published story.
    const AuditTrailDraft audit{
        .action = created ? QStringLiteral("Created testimonial") : QStringLiteral("Updated testimonial"),
        .detail = testimonial.studentLabel + QStringLiteral(" success story is ") +
                  (testimonial.isPublished ? QStringLiteral("published") : QStringLiteral("saved as draft")) +
                  QStringLiteral(" for ") + testimonial.universityName + u'.',
        .targetLabel = testimonial.outcomeTitle,
        .targetType = QStringLiteral("Success story"),
    };
    co_await appendAuditTrailAndSync(audit);
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("testimonials"), testimonial.id};
    co_await backend_->database().merge(std::move(path), testimonial.toMap());
}

QList<records::StaffTaskEntry> VelmoraStore::tasksForAdvisor(const QString& email) const {
    const QString wanted = normalizedEmail(email);
    QList<records::StaffTaskEntry> tasks;
    for (const records::StaffTaskEntry& task : staffTasks_)
        if (equalsTrimmedLower(task.assignedToEmail, wanted))
            tasks.append(task);
    // Earliest deadline first; tasks without a valid deadline lead the list. Equal deadlines keep
    // the order of staffTasks_.
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const records::StaffTaskEntry& a, const records::StaffTaskEntry& b) {
                         return sortableMillis(a.deadline) < sortableMillis(b.deadline);
                     });
    return tasks;
}

QList<records::ReferralRecord> VelmoraStore::referralsForStudent(const QString& email) const {
    const QString wanted = normalizedEmail(email);
    QList<records::ReferralRecord> referrals;
    for (const records::ReferralRecord& referral : referrals_)
        if (normalizedEmail(referral.referrerEmail) == wanted)
            referrals.append(referral);
    // Newest first, the reverse of the task order, so referrals without a valid date end up last.
    std::stable_sort(referrals.begin(), referrals.end(),
                     [](const records::ReferralRecord& a, const records::ReferralRecord& b) {
                         return sortableMillis(a.createdAt) > sortableMillis(b.createdAt);
                     });
    return referrals;
}

QList<records::TestimonialEntry> VelmoraStore::publishedTestimonials() const {
    QList<records::TestimonialEntry> published;
    for (const records::TestimonialEntry& entry : testimonials_)
        if (entry.isPublished)
            published.append(entry);
    // Stable, so entries that tie keep the order they were loaded in; an entry without a date is oldest.
    std::stable_sort(published.begin(), published.end(),
                     [](const records::TestimonialEntry& a, const records::TestimonialEntry& b) {
                         // Featured entries come before all others whatever their dates; the date
                         // decides only within each group. A featured story from 2020 therefore
                         // precedes an ordinary one from 2024.
                         if (a.featured != b.featured)
                             return a.featured;
                         return sortableMillis(a.createdAt) > sortableMillis(b.createdAt);
                     });
    return published;
}

// Uses the same test as publishedTestimonials(), so it equals that list's size without copying or
// sorting. Change both together.
int VelmoraStore::publishedTestimonialCount() const {
    return int(std::count_if(testimonials_.begin(), testimonials_.end(),
                             [](const records::TestimonialEntry& entry) { return entry.isPublished; }));
}
