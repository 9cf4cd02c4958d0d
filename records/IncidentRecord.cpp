/*
 * Converts an incident between its struct and the stored map. Type and status fall back to the
 * initial values of the struct, "Other" and "Open".
 */
#include "IncidentRecord.h"

#include "MapReader.h"

namespace records {

IncidentRecord IncidentRecord::fromMap(const QString& id, const cloud::Map& data) {
    IncidentRecord incident;
    incident.id = id;
    incident.title = readText(data, "title");
    incident.type = readText(data, "type", incident.type);
    incident.status = readText(data, "status", incident.status);
    incident.targetArea = readText(data, "targetArea");
    incident.detail = readText(data, "detail");
    incident.reportedBy = readText(data, "reportedBy");
    incident.assignedToEmail = readText(data, "assignedToEmail");
    incident.assignedToName = readText(data, "assignedToName");
    // The two dates are read independently; a missing lastUpdated is not filled from createdAt.
    incident.createdAt = readDate(data, "createdAt");
    incident.lastUpdated = readDate(data, "lastUpdated");
    return incident;
}

// Writes lastUpdated as it stands and does not advance it, so code that changes an incident has to
// set the new time before calling this.
cloud::Map IncidentRecord::toMap() const {
    return {
        {"title", title},
        {"type", type},
        {"status", status},
        {"targetArea", targetArea},
        {"detail", detail},
        {"reportedBy", reportedBy},
        {"assignedToEmail", assignedToEmail},
        {"assignedToName", assignedToName},
        {"createdAt", timestampValue(createdAt)},
        {"lastUpdated", timestampValue(lastUpdated)},
    };
}

} // namespace records
