/*
 * Converts a student's application case, with its nested document checklist, to and from a stored
 * map and counts the documents already in. The case reads its own fields and hands each checklist
 * entry to ApplicationChecklistItem, which has its own pair of conversions. An entry with a field
 * of the wrong kind therefore fails the whole case.
 */
#include "StudentApplicationCase.h"

#include "MapReader.h"

#include "cloud/Clock.h"

namespace records {

namespace {

// 30 days, or 2,592,000 seconds; the product still fits in an int before it is widened.
constexpr qint64 defaultDeadlineSeconds = 30 * 24 * 60 * 60;

} // namespace

// An item without a status counts as "Pending", so completedDocuments does not include it.
ApplicationChecklistItem ApplicationChecklistItem::fromMap(const cloud::Map& data) {
    ApplicationChecklistItem item;
    item.label = readText(data, "label");
    item.status = readText(data, "status", QStringLiteral("Pending"));
    item.note = readText(data, "note");
    return item;
}

cloud::Map ApplicationChecklistItem::toMap() const {
    return cloud::Map{{"label", label}, {"status", status}, {"note", note}};
}

StudentApplicationCase StudentApplicationCase::fromMap(const cloud::Map& data) {
    StudentApplicationCase applicationCase;
    // The id is an ordinary field of the map, written by toMap, and is not passed in by the
    // caller.
    applicationCase.id = readText(data, "id");
    applicationCase.universityId = readText(data, "universityId");
    applicationCase.universityName = readText(data, "universityName");
    applicationCase.courseSlug = readText(data, "courseSlug");
    applicationCase.courseName = readText(data, "courseName");
    applicationCase.stage = readText(data, "stage", QStringLiteral("Planning"));
    applicationCase.offerStatus = readText(data, "offerStatus", QStringLiteral("Not started"));
    applicationCase.depositStatus = readText(data, "depositStatus", QStringLiteral("Not started"));
    applicationCase.casStatus = readText(data, "casStatus", QStringLiteral("Not started"));
    applicationCase.visaStatus = readText(data, "visaStatus", QStringLiteral("Not started"));
    // A missing deadline is counted from the time of reading, so it moves with every read until
    // the case is saved.
    applicationCase.deadline =
        readOptionalDate(data, "deadline").value_or(cloud::Clock::dateTime().addSecs(defaultDeadlineSeconds));
    applicationCase.lastUpdated = readDate(data, "lastUpdated");
    // Entries that are not maps are skipped, so they are gone once the case is written back. The
    // others keep their order.
    for (const cloud::Map& entry : readMapEntries(data, "documentChecklist"))
        applicationCase.documentChecklist << ApplicationChecklistItem::fromMap(entry);
    applicationCase.statusNote = readText(data, "statusNote");
    return applicationCase;
}

// The checklist is converted first because the map needs it as a finished list of maps; an empty
// checklist is written as an empty list.
cloud::Map StudentApplicationCase::toMap() const {
    cloud::List checklist;
    for (const ApplicationChecklistItem& item : documentChecklist)
        checklist.emplace_back(item.toMap());
    return cloud::Map{
        {"id", id},
        {"universityId", universityId},
        {"universityName", universityName},
        {"courseSlug", courseSlug},
        {"courseName", courseName},
        {"stage", stage},
        {"offerStatus", offerStatus},
        {"depositStatus", depositStatus},
        {"casStatus", casStatus},
        {"visaStatus", visaStatus},
        {"deadline", timestampValue(deadline)},
        {"lastUpdated", timestampValue(lastUpdated)},
        {"documentChecklist", std::move(checklist)},
        {"statusNote", statusNote},
    };
}

// Counts by exact, case-sensitive status: items with "Received", "Pending" and "Accepted" give 2,
// and "received" would not count.
int StudentApplicationCase::completedDocuments() const {
    return int(std::count_if(
        documentChecklist.begin(), documentChecklist.end(), [](const ApplicationChecklistItem& item) {
            return item.status == QLatin1String("Received") || item.status == QLatin1String("Accepted");
        }));
}

} // namespace records
