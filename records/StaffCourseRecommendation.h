#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A course staff recommend to a student; it has no identifier of its own.
struct StaffCourseRecommendation {
    QString universityId;
    QString universityName;
    QString courseSlug;
    QString courseName;
    QString recommendedByEmail;
    QString recommendedByName = QStringLiteral("Velmora staff");
    QString note;
    QDateTime createdAt;

    static StaffCourseRecommendation fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const StaffCourseRecommendation&) const = default;
};

} // namespace records
