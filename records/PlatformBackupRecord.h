#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One system backup file. Written by a backend process outside the application, so it is only read
// and keeps no identifier.
struct PlatformBackupRecord {
    // Storage path of the backup file, parts separated by "/".
    QString filePath;
    QString status = QStringLiteral("Unknown");
    QDateTime generatedAt;
    qint64 sizeBytes = 0;

    static PlatformBackupRecord fromMap(const cloud::Map& data);
    bool operator==(const PlatformBackupRecord&) const = default;
};

} // namespace records
