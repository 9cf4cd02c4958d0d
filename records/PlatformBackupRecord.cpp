#include "PlatformBackupRecord.h"

#include "MapReader.h"

namespace records {

PlatformBackupRecord PlatformBackupRecord::fromMap(const cloud::Map& data) {
    PlatformBackupRecord backup;
    backup.filePath = readText(data, "filePath");
    backup.status = readText(data, "status", backup.status);
    backup.generatedAt = readDate(data, "generatedAt");
    // Any number: the writing tool may store the size as a real number.
    backup.sizeBytes = readInteger(data, "sizeBytes", backup.sizeBytes);
    // The summary is not kept, but it must be a map.
    readTextMap(data, "summary");
    return backup;
}

} // namespace records
