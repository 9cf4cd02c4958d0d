/*
 * Writes staff profiles from two sides: a staff member's own profile and an administrator's edit,
 * which may also move an advisor to another email address. Both build the record with advisorFrom,
 * put it into staffAdvisors_, sort and notify, so listeners hear of the change before the backend
 * answers. With a backend they then merge the staff document, keyed by normalized email, and
 * reload the advisors; without one the local change is all.
 */
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "records/MapReader.h"

#include <algorithm>

using records::StaffAdvisor;

namespace {

// Plain code-unit order: upper-case names come before lower-case ones.
void sortByName(QList<StaffAdvisor>& advisors) {
    // Advisors with equal names keep the order they had.
    std::stable_sort(advisors.begin(), advisors.end(),
                     [](const StaffAdvisor& a, const StaffAdvisor& b) { return a.name < b.name; });
}

// The advisor as given, keeping what the existing record says about presence and assignments.
StaffAdvisor advisorFrom(const QString& email, const QString& name, const QString& specialty,
                         bool isAvailable, const std::optional<StaffAdvisor>& existing,
                         bool onlineWithoutRecord) {
    StaffAdvisor advisor;
    advisor.email = email;
    const QString trimmedName = name.trimmed();
    // A blank name would leave nothing to show or sort by, so a name taken from the email address
    // stands in.
    advisor.name = trimmedName.isEmpty() ? emailLocalPart(email) : trimmedName;
    const QString trimmedSpecialty = specialty.trimmed();
    advisor.specialty = trimmedSpecialty.isEmpty() ? QStringLiteral("Admissions") : trimmedSpecialty;
    advisor.isAvailable = isAvailable;
    advisor.isOnline = existing ? existing->isOnline : onlineWithoutRecord;
    advisor.lastSeenAt = existing ? existing->lastSeenAt : std::nullopt;
    advisor.lastAssignedAt = existing ? existing->lastAssignedAt : std::nullopt;
    return advisor;
}

// The staff document as both profile writers merge it. Without a last-seen time, the own profile
// writes the server time and the administrator null.
cloud::Map staffProfileDocument(const StaffAdvisor& advisor, bool serverTimeWhenNeverSeen) {
    const cloud::Value lastSeen = advisor.lastSeenAt        ? records::timestampValue(*advisor.lastSeenAt)
                                  : serverTimeWhenNeverSeen ? cloud::Value(cloud::ServerTimestamp{})
                                                            : cloud::Value();
    // The name goes under both displayName and name. As the map is merged, stored fields not
    // listed here survive.
    return cloud::Map{
        {"email", advisor.email},
        {"displayName", advisor.name},
        {"name", advisor.name},
        {"specialty", advisor.specialty},
        {"isAvailable", advisor.isAvailable},
        {"isOnline", advisor.isOnline},
        {"lastSeenAt", lastSeen},
        {"lastAssignedAt", records::timestampValue(advisor.lastAssignedAt)},
        {"role", "staff"},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

} // namespace

QCoro::Task<void> VelmoraStore::updateStaffProfileAndSync(StaffProfileDraft profile) {
    const QString email = normalizedEmail(profile.email);
    // Counts only for an advisor without a record: someone saving their own first profile is
    // online, whereas an existing record keeps its stored presence.
    const bool signedIn = currentEmail_ && normalizedEmail(*currentEmail_) == email;
    const StaffAdvisor advisor = advisorFrom(email, profile.name, profile.specialty, profile.isAvailable,
                                             staffAdvisorByEmail(email), signedIn);
    // Addresses are compared in normalized form, so a stored address in another spelling is
    // replaced rather than listed twice.
    const auto found = std::find_if(staffAdvisors_.begin(), staffAdvisors_.end(),
                                    [&](const StaffAdvisor& a) { return normalizedEmail(a.email) == email; });
    if (found != staffAdvisors_.end())
        *found = advisor;
    else
        staffAdvisors_.prepend(advisor);
    sortByName(staffAdvisors_);
    notifyListeners();
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("staff"), email};
    cloud::Map document = staffProfileDocument(advisor, true);
    co_await backend_->database().merge(std::move(path), std::move(document));
    co_await loadStaffAdvisorsFromCloud();
}

QCoro::Task<void> VelmoraStore::upsertAdvisorAdminAndSync(AdvisorDraft draft) {
    const QString email = normalizedEmail(draft.email);
    const std::optional<QString> previous =
        draft.previousEmail ? std::optional(normalizedEmail(*draft.previousEmail)) : std::nullopt;
    // Presence and last assignment are looked up under the address being replaced. When an advisor
    // moves from address A to B, the record under A supplies them and A's entry leaves the list;
    // without a previous address, both are the same.
    const QString replaced = previous.value_or(email);
    const StaffAdvisor advisor = advisorFrom(email, draft.name, draft.specialty, draft.isAvailable,
                                             staffAdvisorByEmail(replaced), false);
    QList<StaffAdvisor> advisors;
    for (const StaffAdvisor& other : staffAdvisors_)
        if (normalizedEmail(other.email) != replaced)
            advisors.append(other);
    advisors.append(advisor);
    sortByName(advisors);
    staffAdvisors_ = advisors;
    notifyListeners();
    if (!hasBackend())
        co_return;

    // The new document first: a failure then loses nothing, and a second save finishes the move.
    cloud::Database& database = backend_->database();
    cloud::Path path{QStringLiteral("staff"), email};
    cloud::Map document = staffProfileDocument(advisor, false);
    co_await database.merge(std::move(path), std::move(document));
    // Only a real change of address deletes: if both were equal, this would remove the document
    // just written.
    if (previous && *previous != email) {
        cloud::Path old{QStringLiteral("staff"), *previous};
        const cloud::DocumentSnapshot stored = co_await database.get(old);
        if (stored.exists)
            co_await database.remove(std::move(old));
    }
    co_await loadStaffAdvisorsFromCloud();
}
