/*
 * Maps a contact log entry to and from its stored document. Both directions use the same ten keys,
 * so a key renamed in one has to be renamed in the other, or that field no longer survives a write
 * and a read.
 */
#include "CommunicationLogEntry.h"

#include "MapReader.h"

namespace records {

CommunicationLogEntry CommunicationLogEntry::fromMap(const QString& id, const cloud::Map& data) {
    CommunicationLogEntry entry;
    entry.id = id;
    // These two fallbacks repeat the initial values of the members as literals. Change both places
    // together, or an entry read without a channel will differ from one built in code.
    entry.channel = readText(data, "channel", QStringLiteral("Portal"));
    entry.direction = readText(data, "direction", QStringLiteral("Internal"));
    entry.summary = readText(data, "summary");
    entry.staffEmail = readText(data, "staffEmail");
    entry.staffName = readText(data, "staffName");
    entry.occurredAt = readDate(data, "occurredAt");
    entry.studentEmail = readText(data, "studentEmail");
    entry.studentName = readText(data, "studentName");
    entry.leadId = readText(data, "leadId");
    entry.nextStep = readText(data, "nextStep");
    return entry;
}

cloud::Map CommunicationLogEntry::toMap() const {
    return cloud::Map{
        {"channel", channel},
        {"direction", direction},
        {"summary", summary},
        {"staffEmail", staffEmail},
        {"staffName", staffName},
        {"occurredAt", timestampValue(occurredAt)},
        {"studentEmail", studentEmail},
        {"studentName", studentName},
        {"leadId", leadId},
        {"nextStep", nextStep},
    };
}

} // namespace records
