/*
 * Converts a support case to and from its cloud document and makes the changed copy that records
 * an outcome. The document's identifier travels beside the map: the reader takes it as an argument
 * and the writer leaves it out.
 */
#include "SupportCase.h"

#include "MapReader.h"

namespace records {

SupportCase SupportCase::fromMap(const QString& id, const cloud::Map& data) {
    SupportCase supportCase;
    supportCase.id = id;
    supportCase.studentEmail = readText(data, "studentEmail");
    supportCase.studentName = readText(data, "studentName");
    // The member's own initial value serves as the fallback here and for the status, so the
    // defaults stay in one place, the struct.
    supportCase.category = readText(data, "category", supportCase.category);
    supportCase.summary = readText(data, "summary");
    supportCase.assignedStaffName = readText(data, "assignedStaffName");
    supportCase.assignedStaffEmail = readText(data, "assignedStaffEmail");
    supportCase.status = readText(data, "status", supportCase.status);
    supportCase.createdAt = readDate(data, "createdAt");
    supportCase.resolutionNote = readText(data, "resolutionNote");
    // Both optional dates stay empty when the map holds none, which lets toMap leave them out
    // again.
    supportCase.targetResponseAt = readOptionalDate(data, "targetResponseAt");
    supportCase.updatedAt = readOptionalDate(data, "updatedAt");
    return supportCase;
}

cloud::Map SupportCase::toMap() const {
    cloud::Map map{
        {"studentEmail", studentEmail},
        {"studentName", studentName},
        {"category", category},
        {"summary", summary},
        {"assignedStaffName", assignedStaffName},
        {"assignedStaffEmail", assignedStaffEmail},
        {"status", status},
        {"createdAt", timestampValue(createdAt)},
        {"resolutionNote", resolutionNote},
    };
    // The optional dates are left out, not written as null, while they are empty.
    if (targetResponseAt)
        map.set(QStringLiteral("targetResponseAt"), timestampValue(*targetResponseAt));
    if (updatedAt)
        map.set(QStringLiteral("updatedAt"), timestampValue(*updatedAt));
    return map;
}

// An empty newUpdatedAt clears the date rather than keeping the old one, so a caller who wants to
// keep it must pass it again.
SupportCase SupportCase::copyWith(const QString& newResolutionNote, const QString& newStatus,
                                  const std::optional<QDateTime>& newUpdatedAt) const {
    SupportCase copy = *this;
    copy.resolutionNote = newResolutionNote;
    copy.status = newStatus;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

} // namespace records
