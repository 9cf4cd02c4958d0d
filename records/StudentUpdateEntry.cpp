/*
 * Converts a live update to and from its cloud map and derives an identifier for entries stored
 * without one.
 */
#include "StudentUpdateEntry.h"

#include "MapReader.h"

#include "cloud/Clock.h"

namespace records {

quint32 liveUpdateTitleHash(const QString& title) {
    quint32 hash = 2166136261u;
    for (char byte : title.toUtf8()) {
        // The cast keeps bytes from 128 up from being sign-extended where char is signed, which
        // would change the hash. The product wraps modulo 2^32, as the unsigned type guarantees.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

// Microseconds 5 with an empty title give "live-update-5-2166136261", the hash's start value.
QString liveUpdateId(qint64 micros, const QString& title) {
    return QStringLiteral("live-update-%1-%2").arg(micros).arg(liveUpdateTitleHash(title));
}

StudentUpdateEntry StudentUpdateEntry::fromMap(const cloud::Map& data) {
    StudentUpdateEntry entry;
    // The derived id uses the stored instant itself, so it is the same on every read.
    qint64 micros = 0;
    if (readOptionalDate(data, "timestamp"))
        micros = data["timestamp"].get<cloud::Timestamp>()->micros;
    else
        micros = cloud::Clock::micros();
    entry.timestamp = cloud::toDateTime(cloud::Timestamp{micros});
    entry.title = readText(data, "title");
    // The title has to be read before this line, since a derived identifier contains its hash.
    entry.id = present(data, "id") ? readText(data, "id") : liveUpdateId(micros, entry.title);
    entry.detail = readText(data, "detail");
    entry.isRead = readBool(data, "isRead", false);
    return entry;
}

cloud::Map StudentUpdateEntry::toMap() const {
    return cloud::Map{
        {"id", id},         {"title", title}, {"detail", detail}, {"timestamp", timestampValue(timestamp)},
        {"isRead", isRead},
    };
}

StudentUpdateEntry StudentUpdateEntry::copyWith(bool read) const {
    StudentUpdateEntry copy = *this;
    copy.isRead = read;
    return copy;
}

} // namespace records
