#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// Who did what to which target; one document of "auditTrail".
struct AuditTrailEntry {
    QString id;
    QString actorEmail;
    QString actorLabel;
    QString action;
    QString targetType;
    QString targetLabel;
    QString detail;
    QDateTime createdAt;

    static AuditTrailEntry fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const AuditTrailEntry&) const = default;
};

} // namespace records
