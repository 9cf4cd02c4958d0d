#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One notification of a student.
struct StudentNotificationEntry {
    QString id;
    QString title;
    QString detail;
    QDateTime createdAt;
    // e.g. "Consultation", "Documents", "Application", "Support", "Broadcast".
    QString kind = QStringLiteral("General");
    bool isRead = false;

    static StudentNotificationEntry fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // The same notification marked read.
    StudentNotificationEntry copyWith(bool read = true) const;

    bool operator==(const StudentNotificationEntry&) const = default;
};

} // namespace records
