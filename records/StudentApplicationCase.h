#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace records {

// One required document of an application case.
struct ApplicationChecklistItem {
    QString label;
    QString status = QStringLiteral("Pending");
    QString note;

    static ApplicationChecklistItem fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const ApplicationChecklistItem&) const = default;
};

// One application of a student for a university and course.
struct StudentApplicationCase {
    QString id;
    QString universityId;
    QString universityName;
    QString courseSlug;
    QString courseName;
    QString stage = QStringLiteral("Planning");
    QString offerStatus = QStringLiteral("Not started");
    QString depositStatus = QStringLiteral("Not started");
    QString casStatus = QStringLiteral("Not started");
    QString visaStatus = QStringLiteral("Not started");
    QDateTime deadline;
    QDateTime lastUpdated;
    QList<ApplicationChecklistItem> documentChecklist;
    QString statusNote;

    // A missing deadline reads as 30 days after the time of reading; checklist entries that are not
    // maps are skipped.
    static StudentApplicationCase fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // Checklist items whose status is exactly "Received" or "Accepted".
    int completedDocuments() const;

    bool operator==(const StudentApplicationCase&) const = default;
};

} // namespace records
