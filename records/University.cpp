/*
 * Reads and writes catalogue universities and their courses, and holds the course list that copies
 * share. A university's text goes through a tolerant reader, then its country group is normalised,
 * and the destination is worked out from that group when the document names none. Courses are read
 * on their own and put into a CourseList, which clones its vector only when a shared list is about
 * to change.
 */
#include "University.h"

#include "MapReader.h"

#include <QRegularExpression>

#include <utility>

namespace records {

namespace {

// Any value's text form, trimmed; the fallback when that is empty, missing or null.
QString readStringField(const cloud::Map& data, QAnyStringView key, const QString& fallback = {}) {
    const cloud::Value* value = present(data, key);
    if (!value)
        return fallback;
    const QString text = textForm(*value).trimmed();
    return text.isEmpty() ? fallback : text;
}

// The published flag accepts booleans, numbers and words; anything it does not understand publishes.
bool readBoolField(const cloud::Map& data) {
    // The kinds are tried in turn: a number publishes unless it is 0, and a text such as " Draft "
    // is trimmed and lower-cased before it is compared, so it hides the university.
    const cloud::Value& value = data["isPublished"];
    if (auto flag = value.get<bool>())
        return *flag;
    if (auto number = value.number())
        return *number != 0;
    if (auto text = value.get<QString>()) {
        const QString word = text->trimmed().toLower();
        static const QStringList falseWords{"false", "no", "0", "draft"};
        return !falseWords.contains(word);
    }
    return true;
}

// The group is taken only from the group text, never inferred from the country or destination.
QString normalizedCountryGroup(const QString& group, const QString& /*country*/,
                               const QString& /*destination*/) {
    // The trimmed, lower-cased key serves the comparison only: " UK " becomes "United Kingdom",
    // while an unknown group is returned in its own spelling.
    const QString key = group.trimmed().toLower();
    if (key == u"united kingdom" || key == u"uk" || key == u"great britain" || key == u"britain")
        return QStringLiteral("United Kingdom");
    if (key == u"ireland" || key == u"republic of ireland")
        return QStringLiteral("Ireland");
    if (key == u"canada")
        return QStringLiteral("Canada");
    if (key == u"australia")
        return QStringLiteral("Australia");
    return group;
}

// Expects the group already normalised, since it compares with "United Kingdom" exactly. A
// destination that is given wins; outside that group a missing one stays empty.
QString normalizedDestination(const QString& destination, const QString& country, const QString& group) {
    if (!destination.trimmed().isEmpty())
        return destination;
    if (group != u"United Kingdom")
        return {};
    // The country is searched for a nation's name, so "Wales, UK" gives "Wales". A country that
    // names none of the three, such as an empty one, gives "England".
    const QString place = country.trimmed().toLower();
    if (place.contains(u"scotland"))
        return QStringLiteral("Scotland");
    if (place.contains(u"wales"))
        return QStringLiteral("Wales");
    if (place.contains(u"northern ireland"))
        return QStringLiteral("Northern Ireland");
    return QStringLiteral("England");
}

} // namespace

Course Course::fromMap(const cloud::Map& data) {
    Course course;
    course.name = readText(data, "name");
    course.level = readText(data, "level");
    course.duration = readText(data, "duration");
    course.fee = readText(data, "fee");
    course.summary = readText(data, "summary");
    course.tags = readTextList(data, "tags");
    // Imports name the course page in several ways; the first key holding a value wins, even an empty one.
    for (const char* key : {"sourceUrl", "source_url", "courseUrl", "course_url", "url"}) {
        if (present(data, key)) {
            course.sourceUrl = readText(data, key);
            break;
        }
    }
    course.intake = readText(data, "intake");
    course.campus = readText(data, "campus");
    course.academicRequirements = readText(data, "academicRequirements");
    course.englishRequirements = readText(data, "englishRequirements");
    course.documentsRequired = readTextList(data, "documentsRequired");
    return course;
}

cloud::Map Course::toMap() const {
    return {
        {"name", name},
        {"level", level},
        {"duration", duration},
        {"fee", fee},
        {"summary", summary},
        {"tags", textList(tags)},
        {"sourceUrl", sourceUrl},
        {"intake", intake},
        {"campus", campus},
        {"academicRequirements", academicRequirements},
        {"englishRequirements", englishRequirements},
        {"documentsRequired", textList(documentsRequired)},
    };
}

// "MSc Data Science (Hons)" becomes "msc-data-science-hons-": the closing bracket leaves a dash at
// the end. Accented letters count as separators too. Changing this rule would change the keys
// under which courses and choices are already stored.
QString Course::slug() const {
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    return name.toLower().replace(separators, QStringLiteral("-"));
}

University University::fromMap(const QString& id, const cloud::Map& data) {
    University university;
    university.id = id;
    university.country = readStringField(data, "country");
    const QString destination = readStringField(data, "destination");
    // The order matters: the destination is derived from the normalised group. A document with
    // neither group nor destination nor country ends up as "United Kingdom" and "England".
    university.countryGroup =
        normalizedCountryGroup(readStringField(data, "countryGroup", QStringLiteral("United Kingdom")),
                               university.country, destination);
    university.destination = normalizedDestination(destination, university.country, university.countryGroup);
    university.name = readStringField(data, "name");
    university.city = readStringField(data, "city");
    university.description = readStringField(data, "description");
    university.accommodation = readStringField(data, "accommodation");
    university.jobs = readStringField(data, "jobs");
    university.visaSupport = readStringField(data, "visaSupport");
    university.imageUrl = readStringField(data, "imageUrl");
    university.isPublished = readBoolField(data);
    return university;
}

// The identifier and the courses are left out, so saving a university does not write its courses.
cloud::Map University::toMap() const {
    return {
        {"countryGroup", countryGroup},
        {"name", name},
        {"city", city},
        {"country", country},
        {"destination", destination},
        {"description", description},
        {"accommodation", accommodation},
        {"jobs", jobs},
        {"visaSupport", visaSupport},
        {"imageUrl", imageUrl},
        {"isPublished", isPublished},
    };
}

// An empty vector is held as a null pointer, so empty lists made this way or by default share the
// same state and compare equal at once.
CourseList::CourseList(std::vector<Course> courses)
    : items_(courses.empty() ? nullptr : std::make_shared<std::vector<Course>>(std::move(courses))) {}

CourseList::CourseList(std::initializer_list<Course> courses)
    : CourseList(std::vector<Course>(courses)) {}

// The static empty vector gives a list without storage something to refer to that outlives the
// call.
const std::vector<Course>& CourseList::items() const {
    static const std::vector<Course> none;
    return items_ ? *items_ : none;
}

// Each change to an element goes through here first. Writing straight to items_ would alter the
// copies that share the list. References taken from items() earlier may point to the old list
// afterwards.
std::vector<Course>& CourseList::changeable() {
    // Shared with a copy: that copy keeps the list as it was.
    if (!items_)
        items_ = std::make_shared<std::vector<Course>>();
    else if (items_.use_count() > 1)
        items_ = std::make_shared<std::vector<Course>>(*items_);
    return *items_;
}

void CourseList::push_back(Course course) {
    changeable().push_back(std::move(course));
}

// An index beyond the end throws std::out_of_range, as at() does; the list is not extended.
void CourseList::set(size_type i, Course course) {
    changeable().at(i) = std::move(course);
}

} // namespace records
