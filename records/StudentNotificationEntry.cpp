/*
 * Converts a notification to and from its cloud map, where an entry without a kind becomes
 * "General" and one without a read flag counts as unread.
 */
#include "StudentNotificationEntry.h"

#include "MapReader.h"

namespace records {

StudentNotificationEntry StudentNotificationEntry::fromMap(const cloud::Map& data) {
    StudentNotificationEntry entry;
    entry.id = readText(data, "id");
    entry.title = readText(data, "title");
    entry.detail = readText(data, "detail");
    entry.createdAt = readDate(data, "createdAt");
    entry.kind = readText(data, "kind", QStringLiteral("General"));
    entry.isRead = readBool(data, "isRead", false);
    return entry;
}

cloud::Map StudentNotificationEntry::toMap() const {
    return cloud::Map{
        {"id", id},     {"title", title},   {"detail", detail}, {"createdAt", timestampValue(createdAt)},
        {"kind", kind}, {"isRead", isRead},
    };
}

// Copies the whole entry and changes the flag alone, so passing false gives an unread copy; the
// original stays as it is.
StudentNotificationEntry StudentNotificationEntry::copyWith(bool read) const {
    StudentNotificationEntry copy = *this;
    copy.isRead = read;
    return copy;
}

} // namespace records
