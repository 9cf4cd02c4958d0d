/*
 * Converts a usage event between its struct and the map of a document; the identifier is passed
 * beside the map, not in it. Both directions must use the same keys.
 */
#include "AnalyticsEventRecord.h"

namespace records {

AnalyticsEventRecord AnalyticsEventRecord::fromMap(const QString& id, const cloud::Map& data) {
    AnalyticsEventRecord record;
    record.id = id;
    // The third argument is read before the assignment, so it is still the struct's initial value,
    // "unknown".
    record.type = readText(data, "type", record.type);
    record.category = readText(data, "category", record.category);
    record.label = readText(data, "label");
    record.actorEmail = readText(data, "actorEmail");
    record.roleLabel = readText(data, "roleLabel", record.roleLabel);
    record.occurredAt = readDate(data, "occurredAt");
    record.durationMs = readOptionalInteger(data, "durationMs");
    record.context = readTextMap(data, "context");
    return record;
}

// The duration is tested for presence, not value: 0 is written as 0.
cloud::Map AnalyticsEventRecord::toMap() const {
    return {
        {"type", type},
        {"category", category},
        {"label", label},
        {"actorEmail", actorEmail},
        {"roleLabel", roleLabel},
        {"occurredAt", timestampValue(occurredAt)},
        // Always written, null when there is no duration.
        {"durationMs", durationMs ? cloud::Value(*durationMs) : cloud::Value()},
        {"context", textMapValue(context)},
    };
}

} // namespace records
