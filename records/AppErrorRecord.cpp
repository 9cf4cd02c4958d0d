/*
 * Converts an error report between its struct and the map of a document. The two methods mirror
 * each other key by key, and the identifier is passed separately.
 */
#include "AppErrorRecord.h"

namespace records {

AppErrorRecord AppErrorRecord::fromMap(const QString& id, const cloud::Map& data) {
    AppErrorRecord record;
    record.id = id;
    // Here and below, a member given as third argument still has its initial value, so those
    // defaults stay in the struct.
    record.title = readText(data, "title", record.title);
    record.source = readText(data, "source", record.source);
    record.severity = readText(data, "severity", record.severity);
    record.detail = readText(data, "detail");
    record.stackTrace = readText(data, "stackTrace");
    record.actorEmail = readText(data, "actorEmail");
    record.roleLabel = readText(data, "roleLabel", record.roleLabel);
    record.occurredAt = readDate(data, "occurredAt");
    record.context = readTextMap(data, "context");
    return record;
}

// The map lacks the identifier, so a caller must keep it to rebuild an equal record.
cloud::Map AppErrorRecord::toMap() const {
    return {
        {"title", title},
        {"source", source},
        {"severity", severity},
        {"detail", detail},
        {"stackTrace", stackTrace},
        {"actorEmail", actorEmail},
        {"roleLabel", roleLabel},
        {"occurredAt", timestampValue(occurredAt)},
        {"context", textMapValue(context)},
    };
}

} // namespace records
