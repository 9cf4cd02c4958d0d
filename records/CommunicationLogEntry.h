#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One entry of a student's contact log (sub-collection "communicationLog"); the id is the
// document identifier and is not written into the map.
struct CommunicationLogEntry {
    QString id;
    QString channel = QStringLiteral("Portal");
    QString direction = QStringLiteral("Internal");
    QString summary;
    QString staffEmail;
    QString staffName;
    QDateTime occurredAt;
    QString studentEmail;
    QString studentName;
    QString leadId;
    QString nextStep;

    static CommunicationLogEntry fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const CommunicationLogEntry&) const = default;
};

} // namespace records
