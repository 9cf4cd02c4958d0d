/*
 * Converts one audit entry between its struct and the stored key-value map. The keys in fromMap
 * and toMap have to match, because a value written under one name is not found under another when
 * it is read back.
 */
#include "AuditTrailEntry.h"

#include "MapReader.h"

namespace records {

AuditTrailEntry AuditTrailEntry::fromMap(const QString& id, const cloud::Map& data) {
    AuditTrailEntry entry;
    entry.id = id;
    entry.actorEmail = readText(data, "actorEmail");
    entry.actorLabel = readText(data, "actorLabel");
    entry.action = readText(data, "action");
    entry.targetType = readText(data, "targetType");
    entry.targetLabel = readText(data, "targetLabel");
    entry.detail = readText(data, "detail");
    entry.createdAt = readDate(data, "createdAt");
    return entry;
}

// The id is left out of the map; fromMap takes it as a separate argument, so it has to travel
// beside the map.
cloud::Map AuditTrailEntry::toMap() const {
    return {
        {"actorEmail", actorEmail},
        {"actorLabel", actorLabel},
        {"action", action},
        {"targetType", targetType},
        {"targetLabel", targetLabel},
        {"detail", detail},
        {"createdAt", timestampValue(createdAt)},
    };
}

} // namespace records
