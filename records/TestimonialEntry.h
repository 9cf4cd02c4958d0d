#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A success story; one document of "testimonials".
struct TestimonialEntry {
    QString id;
    // How the student is named.
    QString studentLabel = QStringLiteral("Velmora Student");
    QString outcomeTitle;
    QString story;
    QString universityName;
    QString courseName;
    QString country;
    QString intake;
    QDateTime createdAt;
    bool featured = false;
    bool isPublished = true;

    static TestimonialEntry fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const TestimonialEntry&) const = default;
};

} // namespace records
