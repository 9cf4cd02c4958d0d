/*
 * Maps a sales lead to and from its stored document and supplies a follow-up date when none is
 * stored, so a lead that has been read can be sorted or checked by due date.
 */
#include "LeadRecord.h"

#include "MapReader.h"

#include "cloud/Clock.h"

namespace records {

namespace {
// 2 days x 24 hours x 3600 seconds.
constexpr qint64 twoDaysInSeconds = 172'800;
}

LeadRecord LeadRecord::fromMap(const QString& id, const cloud::Map& data) {
    LeadRecord lead;
    lead.id = id;
    lead.name = readText(data, "name");
    lead.email = readText(data, "email");
    lead.phone = readText(data, "phone");
    // Source and status fall back to the struct's initial values, "Website" and "New".
    lead.source = readText(data, "source", lead.source);
    lead.status = readText(data, "status", lead.status);
    // A lead without a follow-up date is due two days after it is read.
    lead.followUpDate =
        readOptionalDate(data, "followUpDate").value_or(cloud::Clock::dateTime().addSecs(twoDaysInSeconds));
    lead.counselorOwnerEmail = readText(data, "counselorOwnerEmail");
    lead.counselorOwnerName = readText(data, "counselorOwnerName");
    lead.studyInterest = readText(data, "studyInterest");
    lead.notes = readText(data, "notes");
    lead.createdAt = readDate(data, "createdAt");
    lead.lastUpdated = readDate(data, "lastUpdated");
    return lead;
}

// A follow-up date filled in by fromMap is written like a stored one. Until that happens, each
// read of the same document counts the two days afresh.
cloud::Map LeadRecord::toMap() const {
    return {
        {"name", name},
        {"email", email},
        {"phone", phone},
        {"source", source},
        {"status", status},
        {"followUpDate", timestampValue(followUpDate)},
        {"counselorOwnerEmail", counselorOwnerEmail},
        {"counselorOwnerName", counselorOwnerName},
        {"studyInterest", studyInterest},
        {"notes", notes},
        {"createdAt", timestampValue(createdAt)},
        {"lastUpdated", timestampValue(lastUpdated)},
    };
}

} // namespace records
