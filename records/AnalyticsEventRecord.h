#pragma once

#include "records/MapReader.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace records {

// One usage event; one document of "appAnalytics".
struct AnalyticsEventRecord {
    QString id;
    // The event's snake-case code, e.g. "consultation_booked".
    QString type = QStringLiteral("unknown");
    QString category = QStringLiteral("General");
    QString label;
    QString actorEmail;
    QString roleLabel = QStringLiteral("unknown");
    QDateTime occurredAt;
    std::optional<qint64> durationMs;
    TextMap context;

    static AnalyticsEventRecord fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const AnalyticsEventRecord&) const = default;
};

} // namespace records
