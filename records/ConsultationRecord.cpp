/*
 * Fills a booked consultation from its document, with the id passed in separately.
 */
#include "ConsultationRecord.h"

#include "MapReader.h"

namespace records {

ConsultationRecord ConsultationRecord::fromMap(const QString& id, const cloud::Map& data) {
    ConsultationRecord record;
    record.id = id;
    record.studentEmail = readText(data, "studentEmail");
    record.studentName = readText(data, "studentName");
    record.topic = readText(data, "topic");
    record.timeSlot = readText(data, "timeSlot");
    record.notes = readText(data, "notes");
    // The fallback is the member's initial value, so a booking without a status reads as
    // "Scheduled".
    record.status = readText(data, "status", record.status);
    return record;
}

} // namespace records
