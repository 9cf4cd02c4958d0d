#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One live update of a student.
struct StudentUpdateEntry {
    QString id;
    QString title;
    QString detail;
    QDateTime timestamp;
    bool isRead = false;

    // A stored entry without "id" gets liveUpdateId of its timestamp and title.
    static StudentUpdateEntry fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // The same entry marked read.
    StudentUpdateEntry copyWith(bool read = true) const;

    bool operator==(const StudentUpdateEntry&) const = default;
};

// "live-update-" + microseconds + "-" + a hash of the title that is the same in every run.
QString liveUpdateId(qint64 micros, const QString& title);
// A non-negative hash of the title's UTF-8 bytes (32-bit FNV-1a), stable across runs.
quint32 liveUpdateTitleHash(const QString& title);

} // namespace records
