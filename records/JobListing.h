#pragma once

#include "cloud/Value.h"

#include <QString>
#include <QStringList>

namespace records {

// A part-time job near a university; one document of "jobs". The catalogue seeding composes its
// documents, so it has no map form.
struct JobListing {
    QString id;
    QString universityId;
    QString title;
    QString employer;
    QString city;
    QString pay;
    QString summary;
    QString category;
    QString schedule;
    QString distance;
    QStringList highlights;
    QString imageUrl;
    bool isPublished = true;

    static JobListing fromMap(const QString& id, const cloud::Map& data);
    bool operator==(const JobListing&) const = default;
};

} // namespace records
