/*
 * Holds a lead's contact details, owner and dates, and declares its conversion from and to a
 * stored map.
 */
#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A sales lead; one document of "leads".
struct LeadRecord {
    QString id;
    QString name;
    QString email;
    QString phone;
    QString source = QStringLiteral("Website");
    QString status = QStringLiteral("New");
    // Null in a lead built in code; the two-day default is applied only by fromMap.
    QDateTime followUpDate;
    QString counselorOwnerEmail;
    QString counselorOwnerName;
    QString studyInterest;
    QString notes;
    QDateTime createdAt;
    QDateTime lastUpdated;

    static LeadRecord fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const LeadRecord&) const = default;
};

} // namespace records
