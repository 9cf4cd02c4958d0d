/*
 * Holds an incident's fields and declares its conversion from and to a stored map.
 */
#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// An operational incident; one document of "incidents".
struct IncidentRecord {
    QString id;
    QString title;
    // Also the fallback for documents without a type, as fromMap passes this value on.
    QString type = QStringLiteral("Other");
    QString status = QStringLiteral("Open");
    QString targetArea;
    QString detail;
    // A display name.
    QString reportedBy;
    QString assignedToEmail;
    QString assignedToName;
    QDateTime createdAt;
    QDateTime lastUpdated;

    static IncidentRecord fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    // Compares every field, so copies that differ only in lastUpdated are unequal.
    bool operator==(const IncidentRecord&) const = default;
};

} // namespace records
