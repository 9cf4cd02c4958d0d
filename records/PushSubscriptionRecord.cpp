/*
 * Converts a push registration between its struct and its stored map, with the same five keys in
 * both directions.
 */
#include "PushSubscriptionRecord.h"

#include "MapReader.h"

namespace records {

// Only missing or null fields get defaults; a field of the wrong kind throws, and no partly filled
// record is returned.
PushSubscriptionRecord PushSubscriptionRecord::fromMap(const cloud::Map& data) {
    PushSubscriptionRecord record;
    record.token = readText(data, "token");
    record.platform = readText(data, "platform", QStringLiteral("unknown"));
    record.createdAt = readDate(data, "createdAt");
    record.updatedAt = readDate(data, "updatedAt");
    record.enabled = readBool(data, "enabled", true);
    return record;
}

cloud::Map PushSubscriptionRecord::toMap() const {
    return cloud::Map{
        {"token", token},
        {"platform", platform},
        {"createdAt", timestampValue(createdAt)},
        {"updatedAt", timestampValue(updatedAt)},
        {"enabled", enabled},
    };
}

} // namespace records
