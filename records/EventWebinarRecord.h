#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// An event or webinar students can book; one document of "events".
struct EventWebinarRecord {
    QString id;
    QString title;
    QString summary;
    QString category = QStringLiteral("Webinar");
    QDateTime startsAt;
    QString location;
    // Places.
    qint64 capacity = 100;
    QDateTime createdAt;
    QString hostLabel = QStringLiteral("Velmora");
    bool isPublished = true;
    QString meetingUrl;
    QString notes;

    static EventWebinarRecord fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const EventWebinarRecord&) const = default;
};

} // namespace records
