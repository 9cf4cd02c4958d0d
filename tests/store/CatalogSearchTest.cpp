/*
 * Pins down the catalogue search functions by example: the text a record is searched by, the split
 * of a query into tokens, matching, scoring and ranking of courses, the choice of destinations and
 * areas, and the links and notes built for a university. The parts build on each other, as the
 * ranking tests expect the points fixed by the scoring test, and the area lookup accepts only
 * areas that the active list offers. Most tests walk a table of cases and print the query or case
 * name on failure. Expected texts are exact, down to repeated spaces.
 */
#include "store/CatalogSearch.h"

#include "cloud/Settings.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using records::Course;
using records::University;

namespace {

// Fields left out stay empty, so they add no words to the search text and no points to a score.
Course course(QString name, QString level = {}, QStringList tags = {}, QString campus = {}) {
    Course made;
    made.name = std::move(name);
    made.level = std::move(level);
    made.tags = std::move(tags);
    made.campus = std::move(campus);
    return made;
}

University university(QString city, QString destination = QStringLiteral("England"), bool published = true,
                      QString group = QStringLiteral("United Kingdom")) {
    University made;
    made.id = city;
    // The name and id are read from the city before it is moved from on the next line. Country
    // stays empty, and tests that need one set it themselves.
    made.name = QStringLiteral("University of ") + city;
    made.city = std::move(city);
    made.destination = std::move(destination);
    made.countryGroup = std::move(group);
    made.isPublished = published;
    return made;
}

// Order is kept, so comparing the names also checks the ranking.
QStringList namesOf(const std::vector<Course>& courses) {
    QStringList names;
    for (const Course& c : courses)
        names << c.name;
    return names;
}

QStringList labelsOf(const QList<UniversityAreaOption>& areas) {
    QStringList labels;
    for (const UniversityAreaOption& area : areas)
        labels << area.label;
    return labels;
}

} // namespace

// --- Search texts and tokens ---

TEST(CourseSearchTokens, SplitsOnEverythingOutsideLowerCaseLettersAndDigits) {
    struct Case {
        const char* query;
        QStringList tokens;
    };
    const Case cases[] = {
        {"Data-Science, MSc", {"data", "science", "msc"}},
        {"  BSc (Hons) 2025  ", {"bsc", "hons", "2025"}},
        {"!!! --- ...", {}},
        {"", {}},
        // Letters outside a-z separate tokens too.
        {"Café Études", {"caf", "tudes"}},
    };
    // Two separators in a row, such as the comma and space in "Data-Science, MSc", must not
    // produce an empty token, and a query of punctuation alone gives an empty list.
    for (const Case& c : cases)
        EXPECT_EQ(courseSearchTokens(QString::fromUtf8(c.query)), c.tokens) << c.query;
}

TEST(SearchHaystack, UniversityTextJoinsItsDescriptiveFieldsButNotItsCourses) {
    University u;
    u.name = "Leeds Beckett";
    u.city = "Leeds";
    u.country = "England";
    u.destination = "England";
    u.countryGroup = "United Kingdom";
    u.description = "City campus";
    u.accommodation = "Halls";
    u.jobs = "Retail";
    u.visaSupport = "CAS";
    // The image address and the course are filled in just so that the exact comparison below fails
    // if either slips into the text.
    u.imageUrl = "https://img.example/leeds.png";
    u.courses = {course("Nursing BSc")};
    // Fields are lower-cased and joined by single spaces in a fixed order. Equal values are not
    // merged, which is why "england" appears twice, once for the country and once for the
    // destination.
    EXPECT_EQ(universitySearchHaystack(u),
              "leeds beckett leeds england england united kingdom city campus halls retail cas");
}

TEST(SearchHaystack, CourseTextJoinsItsFieldsTagsAndDocumentsButNotItsSource) {
    Course c;
    c.name = "MSc Data Science";
    c.summary = "Machine learning";
    c.level = "Postgraduate";
    c.duration = "1 year";
    c.fee = "GBP 22,800";
    c.intake = "September";
    c.campus = "City";
    c.academicRequirements = "2:1";
    c.englishRequirements = "IELTS 6.5";
    c.tags = {"AI", "Stats"};
    c.documentsRequired = {"CV"};
    c.sourceUrl = "https://www.example.ac.uk/course";
    // Punctuation survives in the text, as in "22,800" and "2:1", so a phrase holding it can still
    // match. Tags come after the single fields and documents after the tags.
    EXPECT_EQ(courseSearchHaystack(c), "msc data science machine learning postgraduate 1 year gbp 22,800 "
                                       "september city 2:1 ielts 6.5 ai stats cv");
}

TEST(SearchHaystack, AChangedRecordNeverGetsTheTextOfTheRecordItCameFrom) {
    Course original = course("Law LLB", "Undergraduate", {"Law"});
    const QString before = courseSearchHaystack(original);

    // A copy changed field by field, including changes made in place on a buffer the copy owns.
    Course changed = original;
    changed.tags.append("Policy");
    // Empty single fields still add their separator: the empty summary leaves two spaces before
    // "undergraduate", and the six empty fields between level and tags leave seven. An empty
    // document list adds nothing at the end.
    EXPECT_EQ(courseSearchHaystack(changed), "law llb  undergraduate       law policy");
    // Writing through the index detaches the name from the original, which shares its buffer up to
    // this point. The check against the earlier text further down relies on that.
    changed.name[0] = u'S';
    EXPECT_TRUE(courseSearchHaystack(changed).startsWith("saw llb"));
    // Shortens "Undergraduate" to "Under" in place; the name change made above must still show in
    // the next text.
    changed.level.truncate(5);
    EXPECT_EQ(courseSearchHaystack(changed), "saw llb  under       law policy");
    EXPECT_EQ(courseSearchHaystack(original), before);

    // A record whose only owner changes it in place (no copies around) is also seen afresh.
    Course alone;
    alone.name = QString("Art").repeated(2);
    EXPECT_TRUE(courseSearchHaystack(alone).startsWith("artart"));
    // The length stays six and, while nothing else shares the string, its buffer stays the same
    // too. Only the contents tell the two states apart, so address and size would not be enough to
    // recognise a record.
    alone.name[0] = u'P';
    EXPECT_TRUE(courseSearchHaystack(alone).startsWith("prtart"));

    University u = university("Leeds");
    EXPECT_TRUE(universitySearchHaystack(u).startsWith("university of leeds leeds "));
    // The name was put together when the record was made, so it still says Leeds while the city
    // part of the text changes to York.
    u.city = "York";
    EXPECT_TRUE(universitySearchHaystack(u).startsWith("university of leeds york "));
}

// --- Matching and ranking ---

TEST(CourseMatchesSearch, MatchesThePhraseOrElseEveryToken) {
    // The summary and the tag put query words into different fields: "science, statistics" takes
    // one token from the name and the other from the summary.
    Course c = course("MSc Data Science", "Postgraduate", {"C++"});
    c.summary = "Statistics, machine learning";
    struct Case {
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {"data science", true},
        {"  DATA Science ", true},
        // Every token occurs although the phrase does not.
        {"data science msc", true},
        {"science, statistics", true},
        {"data physics", false},
        {"", false},
        {"   ", false},
        // Only punctuation: no tokens, so only the phrase itself can match.
        {"++", true},
        {"!!", false},
    };
    // A single missing token is enough to fail, as with "data physics". Blank queries must be
    // turned away explicitly, because an empty phrase is contained in any text and an empty token
    // list has nothing to miss.
    for (const Case& k : cases)
        EXPECT_EQ(courseMatchesSearch(c, k.query), k.matches) << k.query;
}

// A phrase found in the course text is worth 12 points and each query token found there 3. Against
// a reference course, an equal level adds 3, an equal campus 1 and each distinct shared tag 3.
TEST(CourseSimilarityScore, CountsPhraseTokensAndWhatTheReferenceShares) {
    const Course c = course("MSc Data Science", "Postgraduate", {"AI", "Stats", "AI"}, "City");
    struct Case {
        const char* name;
        const char* query;
        // Without a reference, only the query can earn points.
        std::optional<Course> reference;
        int score;
    };
    const Case cases[] = {
        {"phrase and two tokens", "data science", std::nullopt, 12 + 3 + 3},
        {"tokens only, repeated token counts twice", "science data science", std::nullopt, 3 + 3 + 3},
        {"one of two tokens", "data physics", std::nullopt, 3},
        {"nothing", "physics", std::nullopt, 0},
        {"same level", "physics", course("X", "Postgraduate"), 3},
        {"same campus", "physics", course("X", "Other", {}, "City"), 1},
        {"distinct shared tags", "physics", course("X", "Other", {"AI", "AI", "Stats", "ai"}), 3 + 3},
        {"level compared exactly", "physics", course("X", "postgraduate"), 0},
        {"everything", "data science", course("X", "Postgraduate", {"Stats"}, "City"), 18 + 3 + 1 + 3},
    };
    // In "everything", the query "data science" earns 12 + 3 + 3 = 18, the level 3, the campus 1
    // and the shared tag Stats 3, in total 25. In "distinct shared tags", AI counts once although
    // both sides repeat it, and "ai" differs by case, leaving 3 + 3.
    for (const Case& k : cases)
        EXPECT_EQ(courseSimilarityScore(c, k.query, k.reference), k.score) << k.name;

    // An empty campus is never shared.
    EXPECT_EQ(courseSimilarityScore(course("A", "L"), "zzz", course("B", "M")), 0);
}

// Five of the seven courses hold "data" and score 15 each, one more than the result has room for.
// Data Science MSc comes last by name and is cut, so the limit applies after sorting.
TEST(SimilarCoursesForQuery, RanksByScoreThenNameAndKeepsFour) {
    const std::vector<Course> courses{
        course("Zoology BSc"),
        course("Data Science MSc"),
        course("Applied Data BSc"),
        course("Data Analytics MSc"),
        course("Big Data MSc"),
        course("History BA"),
        course("Computer Data Systems BSc"),
    };
    // "data" scores 12 + 3 for every course holding it; ties go by name.
    EXPECT_EQ(
        namesOf(similarCoursesForQuery(courses, "data")),
        (QStringList{"Applied Data BSc", "Big Data MSc", "Computer Data Systems BSc", "Data Analytics MSc"}));
    // Data Science MSc now leads with 12 + 3 + 3 = 18. The other four hold only "data" and score 3
    // each, so names decide again and Data Analytics MSc drops out.
    EXPECT_EQ(
        namesOf(similarCoursesForQuery(courses, "data science")),
        (QStringList{"Data Science MSc", "Applied Data BSc", "Big Data MSc", "Computer Data Systems BSc"}));
    // Courses that score nothing are left out instead of filling the free places.
    EXPECT_TRUE(similarCoursesForQuery(courses, "medicine").empty());
}

TEST(SimilarCoursesForQuery, ExcludesByNameAndScoresAgainstTheFirstExcludedCourse) {
    const Course reference = course("Data Science MSc", "Postgraduate", {"Data"});
    const std::vector<Course> courses{
        course("Data Science MSc", "Postgraduate", {"Data"}), // excluded by name
        course("History MA", "Postgraduate"),                 // level only: 3
        course("Data Engineering MSc", "Postgraduate", {"Data"}),
        course("Art BA", "Undergraduate"), // nothing shared and no query score: dropped
    };
    // Data Engineering MSc scores 12 + 3 for the query, 3 for the level and 3 for the tag, 21 in
    // all. History MA gets in with the 3 points of its level alone.
    EXPECT_EQ(namesOf(similarCoursesForQuery(courses, "engineering", {reference})),
              (QStringList{"Data Engineering MSc", "History MA"}));
    // With nothing excluded there is no reference, so History MA loses its level points and falls
    // to zero. Data Science MSc is no longer excluded but does not hold the query either.
    EXPECT_EQ(namesOf(similarCoursesForQuery(courses, "engineering")), (QStringList{"Data Engineering MSc"}));
}

// --- Destinations and areas ---

TEST(DestinationsForCountry, ListsTheDestinationsOfEachGroup) {
    EXPECT_EQ(destinationsForCountry("United Kingdom"),
              (QStringList{"All", "England", "Scotland", "Wales", "Northern Ireland"}));
    EXPECT_EQ(destinationsForCountry("Canada"),
              (QStringList{"All", "Ontario", "British Columbia", "Alberta"}));
    EXPECT_EQ(destinationsForCountry("Australia"),
              (QStringList{"All", "New South Wales", "Victoria", "Queensland"}));
    EXPECT_EQ(destinationsForCountry("Ireland"), (QStringList{"All", "Dublin", "Cork", "Galway"}));
    // Group names are compared with their letter case. An unknown group still gets "All", so the
    // list is not empty.
    EXPECT_EQ(destinationsForCountry("united kingdom"), QStringList{"All"});
    EXPECT_EQ(destinationsForCountry("France"), QStringList{"All"});
}

// The first, fifteenth and last rows are compared in full. An area inserted, removed or moved
// shifts these positions or changes the size, and so shows up here.
TEST(UniversityAreaOptions, BuiltInTableHasTwentyEightAreasInOrder) {
    const QList<UniversityAreaOption>& areas = universityAreaOptions();
    ASSERT_EQ(areas.size(), 28);
    EXPECT_EQ(areas.first(), (UniversityAreaOption{"Greater London",
                                                   "United Kingdom",
                                                   "England",
                                                   {"London"},
                                                   {"Egham", "Uxbridge", "Roehampton", "Kingston upon Thames",
                                                    "Twickenham", "Guildford", "Hatfield", "Chelmsford",
                                                    "Canterbury", "Reading", "Luton"}}));
    EXPECT_EQ(areas[14], (UniversityAreaOption{"Highlands & Islands",
                                               "United Kingdom",
                                               "Scotland",
                                               {"Inverness", "Perth", "Fort William", "Stornoway"},
                                               {"Aberdeen", "Dundee"}}));
    EXPECT_EQ(areas.last(),
              (UniversityAreaOption{"Galway", "Ireland", "Galway", {"Galway"}, {"Limerick", "Sligo"}}));
    // A group is noted whenever it differs from the one before. If its areas were split into two
    // runs, it would appear twice and the comparison would fail.
    QStringList groups;
    for (const UniversityAreaOption& area : areas)
        if (groups.isEmpty() || groups.last() != area.countryGroup)
            groups << area.countryGroup;
    EXPECT_EQ(groups, (QStringList{"United Kingdom", "Canada", "Australia", "Ireland"}));
}

// A row is offered when a published university of the right country group and destination lies in
// one of its main or nearby cities. One university can bring in several rows: Manchester offers
// its own and, as a nearby city, those of Liverpool and Sheffield.
TEST(ActiveUniversityAreaOptions, OffersTheAreasPublishedUniversitiesLieInOrNear) {
    struct Case {
        const char* name;
        QList<University> universities;
        const char* destination;
        QStringList areas;
    };
    const Case cases[] = {
        {"main city and nearby city of two other areas",
         {university("Manchester")},
         "England",
         {"Manchester", "Liverpool", "Sheffield"}},
        // "manchester" holds "chester", a city near Bangor; with "All" the Welsh row is offered too.
        {"one place holding another",
         {university("Manchester")},
         "All",
         {"Manchester", "Liverpool", "Sheffield", "Bangor"}},
        {"second main city only", {university("Salford")}, "All", {"Manchester"}},
        {"long form of a main city", {university("Newcastle upon Tyne")}, "All", {"Newcastle"}},
        {"short form of a main city", {university("Newcastle")}, "England", {"Newcastle"}},
        {"punctuation and letter case do not matter",
         {university(" st. ANDREWS ", "Scotland")},
         "Scotland",
         {"Edinburgh"}},
        {"hyphenated nearby city", {university("Kingston-upon-Thames")}, "England", {"Greater London"}},
        {"unpublished universities offer nothing", {university("Manchester", "England", false)}, "All", {}},
        {"other destination filtered out", {university("Manchester")}, "Scotland", {}},
        {"Scotland offers no England row",
         {university("Glasgow", "Scotland"), university("London")},
         "Scotland",
         {"Edinburgh", "Glasgow"}},
        {"university of another destination does not count",
         {university("Glasgow", "Wales")},
         "Scotland",
         {}},
        {"blank city matches nothing", {university("  ")}, "All", {}},
    };
    // Labels come out in the order of the area table, not in that of the universities. The blank
    // city needs its own case because an empty text is contained in any other and would otherwise
    // match each row.
    for (const Case& c : cases)
        EXPECT_EQ(labelsOf(activeUniversityAreaOptions("United Kingdom", c.destination, c.universities)),
                  c.areas)
            << c.name;

    // A university counts only for its own country group.
    const QList<University> sydney{university("Newcastle", "New South Wales", true, "Australia")};
    EXPECT_EQ(labelsOf(activeUniversityAreaOptions("Australia", "All", sydney)),
              QStringList{"Greater Sydney"});
    EXPECT_TRUE(activeUniversityAreaOptions("United Kingdom", "All", sydney).isEmpty());
}

TEST(ResolveUniversityAreaOption, GivesOnlyAnActiveAreaByItsExactLabel) {
    const QList<University> universities{university("Manchester")};
    const auto liverpool =
        resolveUniversityAreaOption("United Kingdom", "England", "Liverpool", universities);
    // Liverpool is active although the sole university is in Manchester, a city near it. The
    // option returned still carries Liverpool's own main cities.
    ASSERT_TRUE(liverpool.has_value());
    EXPECT_EQ(liverpool->mainCities, QStringList{"Liverpool"});
    EXPECT_FALSE(resolveUniversityAreaOption("United Kingdom", "England", "All", universities));
    // Bristol is refused because no listed university makes it active. "All" is a choice in the
    // filter rather than an area, so it gives no option either.
    EXPECT_FALSE(resolveUniversityAreaOption("United Kingdom", "England", "Bristol", universities));
    EXPECT_FALSE(resolveUniversityAreaOption("United Kingdom", "England", "liverpool", universities));
    EXPECT_FALSE(resolveUniversityAreaOption("United Kingdom", "Scotland", "Liverpool", universities));
}

// --- Official sources ---

TEST(OfficialSources, TellsGuideRankingAndAdmissionsPagesFromOfficialOnes) {
    struct Case {
        const char* url;
        const char* domain;
        bool thirdParty;
    };
    const Case cases[] = {
        {"https://www.ucas.com/explore/courses", "www.ucas.com", true},
        {"  HTTPS://UCAS.COM/course  ", "ucas.com", true},
        {"https://www.TopUniversities.com/x", "www.topuniversities.com", true},
        {"https://timeshighereducation.com/x", "timeshighereducation.com", true},
        {"https://www.thecompleteuniversityguide.co.uk/x", "www.thecompleteuniversityguide.co.uk", true},
        {"https://study-uk.britishcouncil.org/x", "study-uk.britishcouncil.org", true},
        {"http://britishcouncil.org", "britishcouncil.org", true},
        {"https://www.britishcouncil.org/study", "www.britishcouncil.org", true},
        // A subdomain that is not listed counts as official.
        {"https://digital.ucas.com/coursedisplay", "digital.ucas.com", false},
        {"https://www.leeds.ac.uk/courses/msc", "www.leeds.ac.uk", false},
        // No scheme, no host.
        {"www.ucas.com/course", "", false},
        {"", "", false},
        {"   ", "", false},
        {"http://[::1", "", false},
    };
    // The host is read after trimming and comes back in lower case, subdomain included. Matching
    // is against whole host names, so "digital.ucas.com" is not caught by the entry for
    // "ucas.com". Input that cannot be read as an address gives an empty host and is not
    // third-party.
    for (const Case& c : cases) {
        EXPECT_EQ(sourceDomain(c.url), c.domain) << c.url;
        EXPECT_EQ(isThirdPartyCourseSourceUrl(c.url), c.thirdParty) << c.url;
    }

    Course page = course("Law");
    const std::pair<const char*, bool> verified[] = {
        {"https://www.leeds.ac.uk/law", true},
        {"www.ucas.com/law", true},
        {"https://www.ucas.com/law", false},
        {"   ", false},
        {"", false},
    };
    // Blank links are neither third-party nor official, so the two checks are not simple
    // opposites.
    for (const auto& [url, official] : verified) {
        page.sourceUrl = url;
        EXPECT_EQ(hasVerifiedOfficialCourseSource(page), official) << url;
    }
}

TEST(OfficialSources, SearchAddressesAppendTheFormEncodedQueryToTheSetting) {
    cloud::Settings settings = cloud::Settings::defaults();
    // The encoded query is appended directly to this value, which therefore has to end with the
    // open parameter.
    EXPECT_TRUE(settings.value(webSearchUrlSetting).endsWith("q="));
    settings.set(webSearchUrlSetting, "https://search.example/find?q=");
    // The builders take no settings argument, so this scope is how the test address reaches them.
    // It has to be a named local: a temporary would be gone before the first call.
    const cloud::ScopedSettings scoped(settings);

    University u = university("Leeds");
    u.name = "Université de Leeds & Co";
    u.country = "England";
    const Course c = course("MSc Data/Science 100%");
    // In form encoding a space becomes "+" and a quote "%22". The "é" turns into its two UTF-8
    // bytes, "%C3%A9", and "&" must become "%26" because a bare one would end the parameter in the
    // middle of the name.
    EXPECT_EQ(
        buildOfficialCourseSearchUrl(u, c),
        "https://search.example/find?q=%22MSc+Data%2FScience+100%25%22+%22Universit%C3%A9+de+Leeds+%26+Co%22"
        "+official+course");
    EXPECT_EQ(buildOfficialUniversitySearchUrl(u),
              "https://search.example/find?q=%22Universit%C3%A9+de+Leeds+%26+Co%22+Leeds+England"
              "+official+university+website");

    // Blank city and country leave two spaces before "official".
    u.city = " ";
    u.country.clear();
    EXPECT_EQ(
        buildOfficialUniversitySearchUrl(u),
        "https://search.example/find?q=%22Universit%C3%A9+de+Leeds+%26+Co%22++official+university+website");
    u.country = "Wales";
    // A blank city next to a real country leaves no extra space. City and country are joined
    // without their blank parts first, and only a wholly empty place produces the double space
    // seen above.
    EXPECT_EQ(buildOfficialUniversitySearchUrl(u),
              "https://search.example/"
              "find?q=%22Universit%C3%A9+de+Leeds+%26+Co%22+Wales+official+university+website");
}

TEST(StudentFacingUniversityNote, NamesThePlaceAndTheCourseCount) {
    // Starts with a space because it follows directly on the sentence before it, with or without a
    // course count.
    const QString closing =
        " Use the official university website to confirm the latest entry requirements, tuition "
        "fees, deadlines, modules, and course availability before making decisions.";
    // The place reads "for Leeds, England", with city before country, and the count comes from the
    // number of courses, not from their titles.
    University u = university("Leeds");
    u.country = "England";
    u.courses = {course("A"), course("B")};
    EXPECT_EQ(buildStudentFacingUniversityNote(u),
              "University of Leeds is listed in the Velmora university catalogue for Leeds, England. 2 "
              "course titles "
              "are currently listed in the live catalogue for this university." +
                  closing);

    // A city of spaces counts as missing, just like an empty country, and the whole "for ..." part
    // goes with them. With no courses, a different sentence replaces the count, so the note does
    // not say "0 course titles".
    u.city = "  ";
    u.country = "";
    u.courses.clear();
    EXPECT_EQ(
        buildStudentFacingUniversityNote(u),
        "University of Leeds is listed in the Velmora university catalogue. Course titles are added here as "
        "they become available in the live catalogue." +
            closing);

    // One known part is enough for the place, and it stands without a comma.
    u.country = "Scotland";
    EXPECT_TRUE(buildStudentFacingUniversityNote(u).startsWith(
        "University of Leeds is listed in the Velmora university catalogue for Scotland. Course titles"));
}
