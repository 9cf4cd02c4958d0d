/*
 * Checks that an index over a catalogue gives the same answers as a plain scan of the same data.
 * The sample catalogue is built twice: one list stays unindexed and goes through the free search
 * functions, the other is handed to the index, and both sets of answers are compared over a fixed
 * set of queries, levels and areas. A second test covers the tie between an index and its list:
 * looking an index up by list works while the index is alive and the list is unchanged.
 */
#include "store/CatalogSearchIndex.h"

#include "store/CatalogResults.h"
#include "store/CatalogSearch.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using records::Course;
using records::University;

namespace {

// The fee is the same for each course, so the query "gbp 18" matches all of them through their fee
// text.
Course course(QString name, QString level, QStringList tags, QString campus = {}, QString summary = {}) {
    Course made;
    made.name = std::move(name);
    made.level = std::move(level);
    made.tags = std::move(tags);
    made.campus = std::move(campus);
    made.summary = std::move(summary);
    made.fee = QStringLiteral("GBP 18,500");
    return made;
}

University university(QString name, QString city, std::vector<Course> courses,
                      QString destination = QStringLiteral("England"), bool published = true) {
    University made;
    // The id has to be derived before the name is moved from on the next line. "Alpha University"
    // gives "alpha-university".
    made.id = name.toLower().replace(u' ', u'-');
    made.name = std::move(name);
    made.city = std::move(city);
    made.country = QStringLiteral("United Kingdom");
    made.destination = std::move(destination);
    made.courses = std::move(courses);
    made.isPublished = published;
    return made;
}

const QString pg = QStringLiteral("Postgraduate");
const QString ug = QStringLiteral("Undergraduate");

// Names repeated across universities, tags repeated within a course, words joined by punctuation and
// letters outside a-z, so that every rule of the scan has a case here.
QList<University> catalogue() {
    // "data" occurs inside "Datapoint" in the description below, while the one course, BA Fine
    // Art, lacks it. University text and course text therefore answer that query differently.
    University gamma = university("Gamma Institute", "Egham", {course("BA Fine Art", ug, {"Art", "Art"})});
    gamma.description = QStringLiteral("Home of the Datapoint studios, Café-Society and the 2:1 rule.");
    University zeta =
        university("Zeta College", "Toronto", {course("MSc Data Science", pg, {"Data"})}, "Ontario");
    zeta.countryGroup = QStringLiteral("Canada");
    return {
        university("Alpha University", "London",
                   {course("MSc Data Science", pg, {"Data", "Masters"}, "City Campus",
                           "Machine-learning & statistics."),
                    course("BSc Law", ug, {"Law"}, "City Campus"),
                    course("MA History", pg, {"History", "Masters"}, "", "Archives; Straße des 17. Juni"),
                    course("BSc Nursing", ug, {"Health", "Placement"}, "Hospital Campus")}),
        university("Beta College", "Leeds",
                   {course("BSc Data Analytics", ug, {"Data", "Placement"}),
                    course("MSc Data Engineering", pg, {"Data", "Engineering", "Masters"}, "City Campus"),
                    course("MSc Data Science", pg, {"Data"}, "North Campus")}),
        gamma,
        university("Delta University", "Glasgow", {}, "Scotland"),
        university("Epsilon School", "London", {course("MSc Data Science", pg, {"Data"})}, "England", false),
        university("aardvark University", "London",
                   {course("MSc Data Mining", pg, {"Data", ""}), course("MSc Data Mining", pg, {"Data"}),
                    course("LLM International Law", pg, {"Law", "Masters"}, "City Campus")}),
        university("Eta University", "Salford",
                   {course("BEng Civil Engineering", ug, {"Engineering", "Placement"}),
                    course("MEng Software Engineering", pg, {"Engineering", "Data"}, "City Campus",
                           "Café placements with industry")}),
        zeta,
    };
}

// Keeps catalogue order, which the fixed positions used in the first test rely on: Alpha's courses
// take 0 to 3 and Beta's 4 to 6. Courses of the unpublished university are included.
std::vector<Course> everyCourse(const QList<University>& universities) {
    std::vector<Course> courses;
    for (const University& u : universities)
        courses.insert(courses.end(), u.courses.cbegin(), u.courses.cend());
    return courses;
}

QStringList namesOf(const std::vector<Course>& courses) {
    QStringList names;
    for (const Course& c : courses)
        names << c.name;
    return names;
}

// Everything a listed university shows, as text.
QStringList listed(const std::vector<ExploreResult>& results) {
    // Rows of text let results from two separate lists be compared by content instead of by the
    // University object they point to. Row order counts as well, so a different ranking fails the
    // comparison.
    QStringList rows;
    for (const ExploreResult& r : results)
        rows << QStringLiteral("%1 direct=%2 shown=%3 count=%4: %5")
                    .arg(r.university->name)
                    .arg(r.isDirectCourseMatch)
                    .arg(r.showMatchedCourses)
                    .arg(r.matchedCourseCount)
                    .arg(namesOf(r.visibleCourses).join(u'|'));
    return rows;
}

// "&" and "é" yield no tokens, so they can match only as a phrase. "machine learning" is not a
// phrase of "Machine-learning" but both its tokens occur there. "msc msc" repeats a token, and
// "data zzz" pairs a common token with one found nowhere.
const QStringList queries{
    "",
    "data",
    "data science msc",
    "Data-Science, MSc",
    "sci",
    "a",
    "&",
    "é",
    "café",
    "2:1",
    "gbp 18",
    "london",
    "zzz",
    "msc msc",
    "data engineering",
    "law masters",
    "straße",
    "machine learning",
    "17. j",
    "city campus",
    "engineering placement data",
    "  Law  ",
    "data zzz",
};

TEST(CatalogSearchIndex, GivesTheScansMatchesSimilarCoursesAndExploreResults) {
    const QList<University> scanned = catalogue();
    // If the scanned list already had an index, the comparisons below could end up testing the
    // index against itself.
    ASSERT_EQ(CatalogSearchIndex::of(scanned), nullptr);
    // A second call builds separate data. Handing over the scanned list itself could let the
    // lookup recognise that list too, since an unchanged copy counts as the indexed list.
    const std::shared_ptr<const CatalogSearchIndex> index = CatalogSearchIndex::make(catalogue());
    const QList<University>& indexed = index->catalogue();
    ASSERT_EQ(CatalogSearchIndex::of(indexed), index);

    const std::vector<Course> courses = everyCourse(scanned);
    for (const QString& query : queries) {
        SCOPED_TRACE(query.toStdString());
        const CatalogSearchIndex::Search search(*index, query);
        for (qsizetype u = 0; u < scanned.size(); ++u) {
            // A null level means all levels. The cast gives both entries one type, without which
            // the braced list would not compile.
            for (const QString* level : {static_cast<const QString*>(nullptr), &pg}) {
                std::vector<qsizetype> matching;
                std::vector<Course> considered;
                for (size_t c = 0; c < scanned[u].courses.size(); ++c) {
                    const Course& each = scanned[u].courses[c];
                    if (level && each.level != *level)
                        continue;
                    considered.push_back(each);
                    // Positions refer to the university's full course list, even when a level is
                    // set. With "17. j" and Postgraduate, Alpha gives position 2 for MA History,
                    // although it is the second of the two courses considered.
                    if (courseMatchesSearch(each, query))
                        matching.push_back(qsizetype(c));
                }
                EXPECT_EQ(search.matchingCourses(u, level), matching) << scanned[u].name.toStdString();
                EXPECT_EQ(namesOf(search.similarCourses(u, level)),
                          namesOf(similarCoursesForQuery(considered, query)))
                    << scanned[u].name.toStdString();
            }
        }
        EXPECT_EQ(namesOf(index->similarCourses(query)), namesOf(similarCoursesForQuery(courses, query)));
        // Positions 0 and 6 are both named MSc Data Science but differ in campus and tags, so they
        // exclude the same names while scoring differently. Position 3 is an undergraduate course.
        // The second excluded course, BSc Law, is only left out by name.
        for (size_t reference : {size_t(0), size_t(3), size_t(6)}) {
            const std::vector<Course> exclude{courses[reference], courses[1]};
            EXPECT_EQ(namesOf(index->similarCourses(query, exclude)),
                      namesOf(similarCoursesForQuery(courses, query, exclude)))
                << courses[reference].name.toStdString();
        }

        for (const QString& level : {QStringLiteral("All"), pg}) {
            for (const QString& area : {QStringLiteral("All"), QStringLiteral("Greater London")}) {
                ExploreFilters filters;
                // "  Law  " arrives here as "Law"; its untrimmed form is covered by the direct
                // calls above.
                filters.search = query.trimmed();
                filters.level = level;
                filters.area = area;
                const ExploreResults fromScan = resolveExploreResults(scanned, filters);
                // Must be given the index's own list: a freshly built catalogue has no index, and
                // the comparison would then prove nothing about it.
                const ExploreResults fromIndex = resolveExploreResults(indexed, filters);
                EXPECT_EQ(listed(fromIndex.primary), listed(fromScan.primary))
                    << (level + u' ' + area).toStdString();
                EXPECT_EQ(listed(fromIndex.nearby), listed(fromScan.nearby))
                    << (level + u' ' + area).toStdString();
            }
        }
    }
}

TEST(CatalogSearchIndex, IsFoundOnlyForItsOwnListWhileAlive) {
    std::shared_ptr<const CatalogSearchIndex> index = CatalogSearchIndex::make(catalogue());
    QList<University> copy = index->catalogue();
    EXPECT_EQ(CatalogSearchIndex::of(copy), index);
    // A changed copy is a list of its own; an equal list built apart was never indexed.
    copy[0].name = QStringLiteral("Renamed");
    EXPECT_EQ(CatalogSearchIndex::of(copy), nullptr);
    EXPECT_EQ(CatalogSearchIndex::of(catalogue()), nullptr);
    // Holding a copy keeps the list data alive past the reset, so the failed lookup comes from the
    // end of the index and not of the list. It also shows that the lookup itself does not keep an
    // index alive.
    const QList<University> kept = index->catalogue();
    index.reset();
    EXPECT_EQ(CatalogSearchIndex::of(kept), nullptr);
    EXPECT_EQ(CatalogSearchIndex::make({})->catalogue().size(), 0);
}

} // namespace
