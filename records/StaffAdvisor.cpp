/*
 * Builds a staff member from a stored document, using the document's id to fill in a missing email
 * or name.
 */
#include "StaffAdvisor.h"

#include "MapReader.h"

namespace records {

// The name comes from "name", then "displayName", then the part of the id before the first "@", or
// the whole id when it has none.
StaffAdvisor StaffAdvisor::fromMap(const QString& id, const cloud::Map& data) {
    StaffAdvisor advisor;
    advisor.email = readText(data, "email", id);
    // An empty "name" is still a name; only a missing one falls back.
    if (present(data, "name"))
        advisor.name = readText(data, "name");
    else if (present(data, "displayName"))
        advisor.name = readText(data, "displayName");
    else
        advisor.name = id.section(u'@', 0, 0);
    // The fallbacks here are the member's own initial values, so the defaults are set only in the
    // header.
    advisor.specialty = readText(data, "specialty", advisor.specialty);
    advisor.isAvailable = readBool(data, "isAvailable", advisor.isAvailable);
    advisor.isOnline = readBool(data, "isOnline", advisor.isOnline);
    advisor.lastSeenAt = readOptionalDate(data, "lastSeenAt");
    advisor.lastAssignedAt = readOptionalDate(data, "lastAssignedAt");
    return advisor;
}

} // namespace records
