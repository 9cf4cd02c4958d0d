#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// An internal staff note on a student (sub-collection "staffNotes"); the id is the document
// identifier and is not written into the map.
struct StaffNoteEntry {
    QString id;
    QString authorEmail;
    QString authorName = QStringLiteral("Velmora Staff");
    QString note;
    QDateTime createdAt;

    static StaffNoteEntry fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const StaffNoteEntry&) const = default;
};

} // namespace records
