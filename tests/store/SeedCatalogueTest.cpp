/*
 * Checks the built-in catalogue of universities, courses, accommodation and jobs that serves as
 * seed data. The tests fix the order and number of the records, require listings and jobs to refer
 * to a university in the same city, and look for flaws in the texts. Others send records through
 * the document encoding and back, and make sure that changing a copy leaves the shared lists
 * alone. A change to the seed data usually needs the matching expectation here changed with it.
 */
#include "store/SeedCatalogue.h"

#include "cloud/Value.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include <functional>

using namespace records;

namespace {

// Returns a pointer into the shared list, which stays valid because the repository hands out the
// same list on each call. An unknown id gives nullptr, so callers assert on the result before
// using it.
const University* seedUniversity(const QString& id) {
    for (const University& university : universityRepository())
        if (university.id == id)
            return &university;
    return nullptr;
}

// The map as the backend hands it back after a write.
cloud::Map stored(const cloud::Map& map) {
    return cloud::decodeDocument(cloud::encodeDocument(map));
}

// Every text a seed record shows, so one check covers them all.
void eachText(const std::function<void(const QString& where, const QString& text)>& visit) {
    for (const University& u : universityRepository()) {
        // The braced list holds copies that live until the loop ends, so visit() must not keep a
        // reference to the text.
        for (const QString& text :
             {u.name, u.city, u.destination, u.description, u.accommodation, u.jobs, u.visaSupport})
            visit(u.id, text);
        for (const Course& c : u.courses) {
            for (const QString& text : {c.name, c.level, c.duration, c.fee, c.summary})
                visit(u.id + "/" + c.name, text);
            for (const QString& tag : c.tags)
                visit(u.id + "/" + c.name, tag);
        }
    }
    for (const AccommodationListing& a : accommodationRepository()) {
        for (const QString& text :
             {a.title, a.city, a.type, a.price, a.summary, a.walkingDistance, a.roomType, a.bookingSupport})
            visit(a.id, text);
        for (const QString& feature : a.features)
            visit(a.id, feature);
    }
    for (const JobListing& j : jobsRepository()) {
        for (const QString& text :
             {j.title, j.employer, j.city, j.pay, j.summary, j.category, j.schedule, j.distance})
            visit(j.id, text);
        for (const QString& highlight : j.highlights)
            visit(j.id, highlight);
    }
}

} // namespace

TEST(SeedCatalogue, UniversitiesInCatalogueOrderWithTheirNations) {
    const std::vector<std::pair<QString, QString>> expected = {
        {"uom", "England"},        {"coventry", "England"},     {"birmingham", "England"},
        {"edinburgh", "Scotland"}, {"glasgow", "Scotland"},     {"cardiff", "Wales"},
        {"swansea", "Wales"},      {"qub", "Northern Ireland"},
    };
    const QList<University>& universities = universityRepository();
    // Stops here on a different length, because the loop below indexes the list by the expected
    // positions.
    ASSERT_EQ(universities.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(universities[i].id, expected[i].first) << "position " << i;
        EXPECT_EQ(universities[i].destination, expected[i].second) << expected[i].first.toStdString();
    }
}

// All entries must have the same shape: published, in the UK group, with three courses and no
// image address, while the descriptive texts are filled in.
TEST(SeedCatalogue, EveryUniversityIsAPublishedUkEntryWithThreeCourses) {
    for (const University& university : universityRepository()) {
        SCOPED_TRACE(university.id.toStdString());
        EXPECT_EQ(university.countryGroup, "United Kingdom");
        EXPECT_EQ(university.country, "UK");
        EXPECT_TRUE(university.imageUrl.isEmpty());
        EXPECT_TRUE(university.isPublished);
        for (const QString& text : {university.name, university.city, university.description,
                                    university.accommodation, university.jobs, university.visaSupport})
            EXPECT_FALSE(text.isEmpty());
        EXPECT_EQ(university.courses.size(), 3u);
    }
}

TEST(SeedCatalogue, CoursesCarryOnlyTheirOutlineAndThreeTags) {
    const QSet<QString> levels{"Undergraduate", "Postgraduate", "Foundation"};
    for (const University& university : universityRepository()) {
        for (const Course& course : university.courses) {
            SCOPED_TRACE((university.id + "/" + course.name).toStdString());
            EXPECT_TRUE(levels.contains(course.level)) << course.level.toStdString();
            EXPECT_TRUE(course.fee.startsWith("GBP ")) << course.fee.toStdString();
            EXPECT_FALSE(course.duration.isEmpty());
            EXPECT_FALSE(course.summary.isEmpty());
            EXPECT_EQ(course.tags.size(), 3);
            // The count alone would accept a repeated tag: "A", "A", "B" has three entries, but
            // only two are left in a set.
            EXPECT_EQ(QSet<QString>(course.tags.begin(), course.tags.end()).size(), 3) << "repeated tag";
            // These details are left blank in the seed, so a value in one of them means that the
            // outline has grown and this test has to follow.
            for (const QString& empty : {course.sourceUrl, course.intake, course.campus,
                                         course.academicRequirements, course.englishRequirements})
                EXPECT_TRUE(empty.isEmpty());
            EXPECT_TRUE(course.documentsRequired.isEmpty());
        }
    }
}

TEST(SeedCatalogue, CourseSlugsNameEachCourseOnceWithinItsUniversity) {
    for (const University& university : universityRepository()) {
        // A fresh set for each university: two universities may offer courses with the same slug,
        // but within one it must identify a single course.
        QSet<QString> slugs;
        for (const Course& course : university.courses) {
            EXPECT_FALSE(slugs.contains(course.slug())) << course.slug().toStdString();
            slugs.insert(course.slug());
        }
    }

    struct Case {
        QString university;
        size_t position;
        QString slug;
    };
    // Positions count from 0, so 2 is the university's third course. Reordering the courses breaks
    // these rows even when the slugs themselves are unchanged.
    const std::vector<Case> cases = {
        {"uom", 0, "bsc-computer-science"},
        {"edinburgh", 2, "llm-international-law"},
        {"coventry", 0, "ba-international-hospitality-and-tourism-management"},
        {"qub", 2, "llb-law"},
    };
    for (const Case& c : cases) {
        const University* university = seedUniversity(c.university);
        ASSERT_NE(university, nullptr) << c.university.toStdString();
        // Checked before indexing, since operator[] does not check the range itself.
        ASSERT_LT(c.position, university->courses.size());
        EXPECT_EQ(university->courses[c.position].slug(), c.slug);
    }
}

TEST(SeedCatalogue, AccommodationListingsPointAtSeedUniversitiesInTheirCity) {
    const QList<AccommodationListing>& listings = accommodationRepository();
    QStringList ids;
    for (const AccommodationListing& listing : listings) {
        ids << listing.id;
        SCOPED_TRACE(listing.id.toStdString());
        const University* university = seedUniversity(listing.universityId);
        ASSERT_NE(university, nullptr) << listing.universityId.toStdString();
        // The city is stored in both records and compared as exact text, so renaming it in the
        // university means renaming it in its listings too.
        EXPECT_EQ(listing.city, university->city);
        EXPECT_TRUE(listing.isPublished);
        EXPECT_EQ(listing.features.size(), 4);
        for (const QString& empty : {listing.imageUrl, listing.listingUrl, listing.address, listing.country,
                                     listing.deposit, listing.availability, listing.leaseDuration})
            EXPECT_TRUE(empty.isEmpty());
        for (const QStringList& empty :
             {listing.facts, listing.distances, listing.unitOptions, listing.commonAmenities,
              listing.roomAmenities, listing.billsIncluded})
            EXPECT_TRUE(empty.isEmpty());
    }
    // Compares the whole list, so a missing, additional or reordered listing fails, not only a
    // wrong id.
    EXPECT_EQ(ids, (QStringList{"acc1", "acc2", "acc3", "acc4", "acc5"}));
    EXPECT_EQ(listings[2].title, "Old Town Residence");
    EXPECT_EQ(listings[2].universityId, "edinburgh");
}

// The same link as for accommodation: the university must exist and its city must match the job's.
// Each job also carries exactly three highlights and no image address.
TEST(SeedCatalogue, JobsPointAtSeedUniversitiesInTheirCity) {
    QStringList ids;
    for (const JobListing& job : jobsRepository()) {
        ids << job.id;
        SCOPED_TRACE(job.id.toStdString());
        const University* university = seedUniversity(job.universityId);
        ASSERT_NE(university, nullptr) << job.universityId.toStdString();
        EXPECT_EQ(job.city, university->city);
        EXPECT_TRUE(job.isPublished);
        EXPECT_TRUE(job.imageUrl.isEmpty());
        EXPECT_EQ(job.highlights.size(), 3);
    }
    EXPECT_EQ(ids, (QStringList{"job1", "job2", "job3", "job4", "job5"}));
}

// The texts are written across source lines; a lost or doubled space would show on screen.
TEST(SeedCatalogue, TextsHaveNoStrayOrDoubledSpaces) {
    eachText([](const QString& where, const QString& text) {
        EXPECT_FALSE(text.isEmpty()) << where.toStdString();
        // Finds spaces at either end, which the search for double spaces would miss when there is
        // only one.
        EXPECT_EQ(text, text.trimmed()) << where.toStdString();
        EXPECT_FALSE(text.contains("  ")) << where.toStdString() << ": " << text.toStdString();
        // Finds a space lost after a comma or full stop, as in "campus.Close". Digits are let
        // through, so "1,200" and "9.30" pass, but an abbreviation such as "e.g." or a web address
        // in a seed text would fail.
        EXPECT_FALSE(text.contains(QRegularExpression("[,.][A-Za-z]")))
            << where.toStdString() << ": " << text.toStdString();
    });
    const University* coventry = seedUniversity("coventry");
    ASSERT_NE(coventry, nullptr);
    // The accented letter is written as an escape, so the comparison does not depend on how this
    // source file is encoded. It fails if the seed text lost its accent or was decoded wrongly.
    EXPECT_TRUE(coventry->jobs.contains(QStringLiteral(u"caf\u00e9s")));
}

// Seeding writes these records to the backend; reading them back must give the same catalogue.
TEST(SeedCatalogue, RecordsSurviveTheirStoredForm) {
    for (const University& university : universityRepository()) {
        University read = University::fromMap(university.id, stored(university.toMap()));
        // A university's map does not contain its courses, so each one makes its own trip through
        // the encoding. They are added in catalogue order because the comparison below covers the
        // course list as well.
        for (const Course& course : university.courses)
            read.courses.push_back(Course::fromMap(stored(course.toMap())));
        EXPECT_EQ(read, university) << university.id.toStdString();
    }
    // The id is not taken from the map but handed to fromMap() separately, as for universities.
    for (const AccommodationListing& listing : accommodationRepository())
        EXPECT_EQ(AccommodationListing::fromMap(listing.id, stored(listing.toMap())), listing)
            << listing.id.toStdString();
}

TEST(SeedCatalogue, ListsAreBuiltOnceAndCopiesLeaveThemUntouched) {
    // Equal addresses show that each call returns the same list and not a new one, which is what
    // lets other code hold pointers into it.
    EXPECT_EQ(&universityRepository(), &universityRepository());
    EXPECT_EQ(&accommodationRepository(), &accommodationRepository());
    EXPECT_EQ(&jobsRepository(), &jobsRepository());

    // A QList copy shares its data with the original until one of them is changed. The edits below
    // force that separation at several depths: the list, a record within it and a field of that
    // record.
    QList<University> universities = universityRepository();
    QList<AccommodationListing> listings = accommodationRepository();
    QList<JobListing> jobs = jobsRepository();
    universities.removeFirst();
    // After the removal the first entry is the one at position 1 of the original, which is why the
    // courses are checked at index 1 below.
    universities.first().courses.clear();
    listings.clear();
    jobs.first().title = "Changed";

    EXPECT_EQ(universityRepository().size(), 8);
    EXPECT_EQ(universityRepository()[1].courses.size(), 3u);
    EXPECT_EQ(accommodationRepository().size(), 5);
    EXPECT_EQ(jobsRepository().size(), 5);
    EXPECT_EQ(jobsRepository().first().title, "Library Assistant");
}
