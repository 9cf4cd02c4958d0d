/*
 * Converts a staff task between its struct and its stored map, filling gaps on reading with the
 * header's defaults or with times taken from the clock.
 */
#include "StaffTaskEntry.h"

#include "MapReader.h"

#include "cloud/Clock.h"

namespace records {

namespace {
// 2 days of 24 hours of 3,600 seconds each.
constexpr qint64 twoDaysInSeconds = 172'800;
}

// While no deadline is stored, each read computes a new one from the current time, so it keeps
// moving until the result of toMap is saved.
StaffTaskEntry StaffTaskEntry::fromMap(const QString& id, const cloud::Map& data) {
    StaffTaskEntry task;
    task.id = id;
    task.title = readText(data, "title");
    task.detail = readText(data, "detail");
    task.assignedToEmail = readText(data, "assignedToEmail");
    task.assignedToName = readText(data, "assignedToName");
    // A task without a deadline is due two days after it is read.
    task.deadline =
        readOptionalDate(data, "deadline").value_or(cloud::Clock::dateTime().addSecs(twoDaysInSeconds));
    // The task still holds its initial values here, so a missing status stays "Open" and a missing
    // priority "Medium".
    task.status = readText(data, "status", task.status);
    task.priority = readText(data, "priority", task.priority);
    task.createdByEmail = readText(data, "createdByEmail");
    task.createdByName = readText(data, "createdByName");
    task.createdAt = readDate(data, "createdAt");
    // When both dates are missing, createdAt and lastUpdated come from separate clock calls and
    // may differ slightly.
    task.lastUpdated = readDate(data, "lastUpdated");
    task.studentEmail = readText(data, "studentEmail");
    task.studentName = readText(data, "studentName");
    task.leadId = readText(data, "leadId");
    task.automated = readBool(data, "automated", task.automated);
    return task;
}

// The id is not part of the map and has to be kept by the caller. Dates that fromMap filled in are
// written like stored ones and are fixed from then on.
cloud::Map StaffTaskEntry::toMap() const {
    return {
        {"title", title},
        {"detail", detail},
        {"assignedToEmail", assignedToEmail},
        {"assignedToName", assignedToName},
        {"deadline", timestampValue(deadline)},
        {"status", status},
        {"priority", priority},
        {"createdByEmail", createdByEmail},
        {"createdByName", createdByName},
        {"createdAt", timestampValue(createdAt)},
        {"lastUpdated", timestampValue(lastUpdated)},
        {"studentEmail", studentEmail},
        {"studentName", studentName},
        {"leadId", leadId},
        {"automated", automated},
    };
}

} // namespace records
