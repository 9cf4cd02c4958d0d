/*
 * Converts a staff note between its struct and its stored map.
 */
#include "StaffNoteEntry.h"

#include "MapReader.h"

namespace records {

// The caller supplies the id; a missing author name gets a general label, while a missing author
// email stays empty.
StaffNoteEntry StaffNoteEntry::fromMap(const QString& id, const cloud::Map& data) {
    StaffNoteEntry entry;
    entry.id = id;
    entry.authorEmail = readText(data, "authorEmail");
    entry.authorName = readText(data, "authorName", QStringLiteral("Velmora Staff"));
    entry.note = readText(data, "note");
    entry.createdAt = readDate(data, "createdAt");
    return entry;
}

// The keys must match those fromMap reads.
cloud::Map StaffNoteEntry::toMap() const {
    return cloud::Map{
        {"authorEmail", authorEmail},
        {"authorName", authorName},
        {"note", note},
        {"createdAt", timestampValue(createdAt)},
    };
}

} // namespace records
