#pragma once

#include "cloud/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace records {

// A course of a university; one document of universities/{id}/courses, named by its slug.
struct Course {
    QString name;
    QString level;
    QString duration;
    // Free text, e.g. "GBP 22,800".
    QString fee;
    QString summary;
    QStringList tags;
    // The official course page.
    QString sourceUrl;
    QString intake;
    QString campus;
    QString academicRequirements;
    QString englishRequirements;
    QStringList documentsRequired;

    static Course fromMap(const cloud::Map& data);
    cloud::Map toMap() const;
    // The course's document identifier and the key of a student's course choice: the name lower-cased,
    // every run of characters other than a-z and 0-9 replaced by one "-", ends kept as they are.
    QString slug() const;
    bool operator==(const Course&) const = default;
};

// A catalogue university; one document of "universities". Its courses live in the sub-collection
// "courses" and are attached after the university is read.
struct University {
    QString id;
    QString countryGroup = QStringLiteral("United Kingdom");
    QString name;
    QString city;
    QString country;
    // Nation or region inside the group, e.g. "England", "Scotland".
    QString destination;
    QString description;
    QString accommodation;
    QString jobs;
    QString visaSupport;
    std::vector<Course> courses;
    QString imageUrl;
    bool isPublished = true;

    // Lenient: never fails on a value's kind (catalogue documents come from imports and hand edits).
    static University fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const University&) const = default;
};

} // namespace records
