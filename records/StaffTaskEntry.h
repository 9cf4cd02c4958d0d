#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A task for a staff member, possibly made by an automation; one document of "staffTasks".
struct StaffTaskEntry {
    QString id;
    QString title;
    QString detail;
    QString assignedToEmail;
    QString assignedToName;
    QDateTime deadline;
    QString status = QStringLiteral("Open");
    QString priority = QStringLiteral("Medium");
    QString createdByEmail;
    QString createdByName;
    QDateTime createdAt;
    QDateTime lastUpdated;
    QString studentEmail;
    QString studentName;
    QString leadId;
    // Made by an automation, not by a person.
    bool automated = false;

    static StaffTaskEntry fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const StaffTaskEntry&) const = default;
};

} // namespace records
