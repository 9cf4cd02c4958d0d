#pragma once

#include "cloud/Value.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <initializer_list>
#include <memory>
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

// The courses of a university, read like a std::vector. Copies share one list until one of them is
// changed, so a copy of a catalogue of thousands of universities copies no course. Changes go through
// push_back, clear, assignment or set: reading never copies.
class CourseList {
public:
    using value_type = Course;
    using size_type = std::size_t;
    using const_iterator = std::vector<Course>::const_iterator;

    CourseList() = default;
    CourseList(std::vector<Course> courses);
    CourseList(std::initializer_list<Course> courses);

    const std::vector<Course>& items() const;
    operator const std::vector<Course>&() const { return items(); }

    size_type size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const_iterator begin() const { return items().cbegin(); }
    const_iterator end() const { return items().cend(); }
    const_iterator cbegin() const { return items().cbegin(); }
    const_iterator cend() const { return items().cend(); }
    const Course& operator[](size_type i) const { return items()[i]; }
    const Course& front() const { return items().front(); }
    const Course& back() const { return items().back(); }

    void push_back(Course course);
    void clear() { items_.reset(); }
    // Replaces the course at i.
    void set(size_type i, Course course);

    // Whether both hold the very same list, which neither has changed since one was copied from the
    // other.
    bool sharesWith(const CourseList& other) const { return items_ == other.items_; }
    friend bool operator==(const CourseList& a, const CourseList& b) {
        return a.sharesWith(b) || a.items() == b.items();
    }

private:
    std::vector<Course>& changeable();

    std::shared_ptr<std::vector<Course>> items_;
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
    CourseList courses;
    QString imageUrl;
    bool isPublished = true;

    // Lenient: never fails on a value's kind (catalogue documents come from imports and hand edits).
    static University fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const University&) const = default;
};

} // namespace records
