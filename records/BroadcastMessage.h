#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// An announcement to students. Written by tools outside the application, so it is only read and
// keeps no identifier.
struct BroadcastMessage {
    QString title;
    QString detail;
    QDateTime createdAt;
    // The application stage, country of origin and intake the message targets.
    QString stageFilter = QStringLiteral("All");
    QString countryFilter = QStringLiteral("All");
    QString intakeFilter = QStringLiteral("All");
    bool pinned = false;

    static BroadcastMessage fromMap(const cloud::Map& data);
    bool operator==(const BroadcastMessage&) const = default;
};

} // namespace records
