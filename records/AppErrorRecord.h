#pragma once

#include "records/MapReader.h"

#include <QDateTime>
#include <QString>

namespace records {

// One captured runtime error; one document of "appErrors".
struct AppErrorRecord {
    QString id;
    QString title = QStringLiteral("App error");
    // Where the error was caught.
    QString source = QStringLiteral("unknown");
    QString severity = QStringLiteral("Error");
    QString detail;
    QString stackTrace;
    QString actorEmail;
    QString roleLabel = QStringLiteral("unknown");
    QDateTime occurredAt;
    TextMap context;

    static AppErrorRecord fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const AppErrorRecord&) const = default;
};

} // namespace records
