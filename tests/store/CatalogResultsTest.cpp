/*
 * Checks how a catalogue and a set of filters become ordered result lists, for browsing
 * universities, for the courses within one university and for the admin lists. Small builders make
 * the universities, courses and listings, and each test resolves them and compares the outcome
 * with literal expectations. Explore results are first flattened into plain values, so order,
 * rank, count and visible courses are compared together. The caches are driven with a revision
 * number and filters, which together decide whether an earlier answer is used again. Expected
 * values depend on the fixed catalogue, so a change to one of its entries can alter the
 * expectations of several tests.
 */
#include "store/CatalogResults.h"

#include "StoreFixture.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

using records::Course;
using records::University;

namespace {

Course course(QString name, QString level) {
    Course made;
    made.name = std::move(name);
    made.level = std::move(level);
    return made;
}

// The defaults give a published university in England, so a call spells out only what differs. The
// country is set to the United Kingdom whatever the destination; an entry for another country
// group has to set countryGroup afterwards.
University university(QString name, QString city, std::vector<Course> courses,
                      QString destination = QStringLiteral("England"), bool published = true) {
    University made;
    // The id is derived while name still holds its text, since the next line moves it away. "Beta
    // College" becomes "beta-college", the id the store test later uses to add a course.
    made.id = name.toLower().replace(u' ', u'-');
    made.name = std::move(name);
    made.city = std::move(city);
    made.country = QStringLiteral("United Kingdom");
    made.destination = std::move(destination);
    made.courses = std::move(courses);
    made.isPublished = published;
    return made;
}

// The same two strings serve as course levels and as level filters, so the spelling agrees on both
// sides.
const QString pg = QStringLiteral("Postgraduate");
const QString ug = QStringLiteral("Undergraduate");

// Each entry covers a different situation: Alpha has more courses than a preview shows, Delta has
// none, Epsilon is unpublished and Zeta belongs to another country group. Tests change entries by
// position, so inserting or reordering here shifts what they act on.
QList<University> catalogue() {
    University gamma = university("Gamma Institute", "Egham", {course("BA Fine Art", ug)});
    // "Datapoint" makes Gamma answer a search for "data" through its own text alone, because its
    // only course does not contain the word.
    gamma.description = QStringLiteral("Home of the Datapoint studios.");
    // Zeta offers the same course name as Alpha, so it would turn up in the data searches if the
    // country group were not applied.
    University zeta = university("Zeta College", "Toronto", {course("MSc Data Science", pg)}, "Ontario");
    zeta.countryGroup = QStringLiteral("Canada");
    return {
        university("Alpha University", "London",
                   {course("MSc Data Science", pg), course("BSc Law", ug), course("MA History", pg),
                    course("BSc Nursing", ug)}),
        university("Beta College", "Leeds",
                   {course("BSc Data Analytics", ug), course("MSc Data Engineering", pg)}),
        gamma,
        university("Delta University", "Glasgow", {}, "Scotland"),
        university("Epsilon School", "London", {course("MSc Data Science", pg)}, "England", false),
        // Lower case sorts after every capital: names compare by code units.
        university("aardvark University", "London", {course("MSc Data Mining", pg)}),
        zeta,
    };
}

// A value copy of the parts of an ExploreResult that the tests compare. The defaulted equality
// lets EXPECT_EQ compare whole lists, order included.
struct Listed {
    QString name;
    // 2 direct course match, 1 similar courses shown, 0 otherwise.
    int rank;
    // Counts similar courses as well as direct matches: Beta has 2 at rank 1 for "Data science
    // MSC". Without a search it is 0 even though courses are visible.
    int matchedCourseCount;
    QStringList visibleCourses;
    bool operator==(const Listed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Listed; otherwise a failed comparison would not print in this readable form.
void PrintTo(const Listed& l, std::ostream* out) {
    *out << l.name.toStdString() << " rank " << l.rank << " count " << l.matchedCourseCount << " ["
         << l.visibleCourses.join(", ").toStdString() << "]";
}

QList<Listed> listed(const std::vector<ExploreResult>& results) {
    QList<Listed> all;
    for (const ExploreResult& r : results) {
        QStringList courses;
        for (const Course& c : r.visibleCourses)
            courses << c.name;
        // The direct match is tested first, so a result with both flags set gets rank 2. Rank 1 is
        // left for results that show courses without a direct match.
        all.append({r.university->name,
                    r.isDirectCourseMatch  ? 2
                    : r.showMatchedCourses ? 1
                                           : 0,
                    r.matchedCourseCount, courses});
    }
    return all;
}

// For tests where only membership and order matter; the names are copied out, so the list stays
// valid after the results are gone.
QStringList namesOf(const std::vector<ExploreResult>& results) {
    QStringList names;
    for (const ExploreResult& r : results)
        names << r.university->name;
    return names;
}

TEST(ExploreResults, SearchesRankAndOrderTheListedUniversities) {
    // Alpha's fourth course, BSc Nursing, is missing here because the preview stops at three,
    // taken in stored order.
    const QStringList firstThree{"MSc Data Science", "BSc Law", "MA History"};
    struct Case {
        const char* what;
        ExploreFilters filters;
        // Order is part of the expectation. For "data", Beta leads with two matches, Alpha and
        // aardvark follow with one each, capital A before lower-case a, and Gamma comes last.
        QList<Listed> primary;
    };
    const Case cases[] = {
        {"no search: every published university of the group by name, with its first three courses",
         {},
         {{"Alpha University", 0, 0, firstThree},
          {"Beta College", 0, 0, {"BSc Data Analytics", "MSc Data Engineering"}},
          {"Delta University", 0, 0, {}},
          {"Gamma Institute", 0, 0, {"BA Fine Art"}},
          {"aardvark University", 0, 0, {"MSc Data Mining"}}}},
        {"course matches first, more matches first, then by name; a university's own text last",
         {.search = "data"},
         {{"Beta College", 2, 2, {"BSc Data Analytics", "MSc Data Engineering"}},
          {"Alpha University", 2, 1, {"MSc Data Science"}},
          {"aardvark University", 2, 1, {"MSc Data Mining"}},
          {"Gamma Institute", 0, 0, {"BA Fine Art"}}}},
        {"tokens match a course in any order; universities without a match show similar courses",
         {.search = "Data science MSC"},
         {{"Alpha University", 2, 1, {"MSc Data Science"}},
          {"Beta College", 1, 2, {"MSc Data Engineering", "BSc Data Analytics"}},
          {"aardvark University", 1, 1, {"MSc Data Mining"}}}},
        {"punctuation only has no tokens: listed as without a search, without previews",
         {.search = "!!!"},
         {{"Alpha University", 0, 0, firstThree},
          {"Beta College", 0, 0, {"BSc Data Analytics", "MSc Data Engineering"}},
          {"Delta University", 0, 0, {}},
          {"Gamma Institute", 0, 0, {"BA Fine Art"}},
          {"aardvark University", 0, 0, {"MSc Data Mining"}}}},
        {"the level narrows the courses, not the universities",
         {.level = pg},
         {{"Alpha University", 0, 0, {"MSc Data Science", "MA History"}},
          {"Beta College", 0, 0, {"MSc Data Engineering"}},
          {"Delta University", 0, 0, {}},
          {"Gamma Institute", 0, 0, {}},
          {"aardvark University", 0, 0, {"MSc Data Mining"}}}},
        {"a search at a level looks only at that level's courses",
         {.level = ug, .search = "data"},
         {{"Beta College", 2, 1, {"BSc Data Analytics"}}, {"Gamma Institute", 0, 0, {"BA Fine Art"}}}},
        {"a destination", {.destination = "Scotland"}, {{"Delta University", 0, 0, {}}}},
        {"a query found nowhere", {.search = "veterinary"}, {}},
        {"a script other than Latin has no tokens either: listed as without a search",
         {.search = QStringLiteral("\u6570\u636E")},
         {{"Alpha University", 0, 0, firstThree},
          {"Beta College", 0, 0, {"BSc Data Analytics", "MSc Data Engineering"}},
          {"Delta University", 0, 0, {}},
          {"Gamma Institute", 0, 0, {"BA Fine Art"}},
          {"aardvark University", 0, 0, {"MSc Data Mining"}}}},
        {"another country group", {.countryGroup = "Canada"}, {{"Zeta College", 0, 0, {"MSc Data Science"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The catalogue passed in is a temporary that ends with this statement. The university
        // pointers read below stay valid because the results hold the list they point into.
        const ExploreResults results = resolveExploreResults(catalogue(), c.filters);
        EXPECT_EQ(listed(results.primary), c.primary);
        // No case sets an area, so nothing may be split off into the nearby list and the effective
        // area has to stay "All".
        EXPECT_TRUE(results.nearby.empty());
        EXPECT_EQ(results.effectiveArea, "All");
    }
}

TEST(ExploreResults, AStudyAreaSplitsPrimaryFromNearbyAndAnInactiveOneCountsAsAll) {
    ExploreFilters filters{.area = "Greater London"};
    ExploreResults results = resolveExploreResults(catalogue(), filters);
    ASSERT_TRUE(results.area);
    EXPECT_EQ(results.effectiveArea, "Greater London");
    // Epsilon is in London too but unpublished, so it appears in neither list, although it still
    // counts towards countryCount below.
    EXPECT_EQ(namesOf(results.primary), (QStringList{"Alpha University", "aardvark University"}));
    EXPECT_EQ(namesOf(results.nearby), QStringList{"Gamma Institute"}) << "Egham lies near London";
    QStringList areas;
    for (const UniversityAreaOption& area : results.activeAreas)
        areas << area.label;
    // In or near a city of some listed university, in table order.
    EXPECT_EQ(areas, (QStringList{"Greater London", "Manchester", "Leeds", "Sheffield", "Oxford", "Cambridge",
                                  "Edinburgh", "Glasgow"}));
    // Six UK universities, the unpublished one too; the Canadian one not.
    EXPECT_EQ(results.countryCount, 6);

    // Scotland has no Greater London: the remembered area is kept in the filters but treated as "All".
    filters.destination = "Scotland";
    // Only the destination has changed; filters.area still says "Greater London". The list
    // therefore has to come from the fallback to "All", which leaves Delta in Glasgow as the one
    // match.
    results = resolveExploreResults(catalogue(), filters);
    EXPECT_FALSE(results.area);
    EXPECT_EQ(results.effectiveArea, "All");
    EXPECT_EQ(namesOf(results.primary), QStringList{"Delta University"});
}

TEST(ExploreResults, TheCacheFollowsTheStoresCatalogueRevisionAndTheFilters) {
    VelmoraStore store(false, nullptr);
    StoreTestAccess::setUniversities(store, catalogue());
    ExploreResultsCache cache;
    ExploreFilters filters{.search = "history"};
    // Captures by reference, so each call sees the current filters and the store's current
    // revision. It returns copied names, which do not depend on what the cache holds after a later
    // call.
    const auto resolve = [&] {
        return namesOf(cache.resolve(store.universities(), store.catalogRevision(), filters).primary);
    };
    EXPECT_EQ(resolve(), QStringList{"Alpha University"});
    const ExploreResults* first = &cache.resolve(store.universities(), store.catalogRevision(), filters);
    filters.search = "HISTORY";
    EXPECT_EQ(&cache.resolve(store.universities(), store.catalogRevision(), filters), first)
        << "the search is keyed lower-cased";

    // A course added in place: the list keeps its length, the revision moves on.
    const quint64 before = store.catalogRevision();
    // The create has to finish before the revision is read again, hence the await. Beta had no
    // history course before, so its appearance in the next result shows that the cached answer was
    // replaced.
    await(store.upsertCourse(course("MA History of Art", pg), "beta-college",
                             VelmoraStore::CatalogUpsert::create));
    EXPECT_GT(store.catalogRevision(), before);
    EXPECT_EQ(resolve(), (QStringList{"Alpha University", "Beta College"}));

    // The revision stays as it was, so only the filters can cause a new answer. Both history
    // courses are postgraduate, which leaves nothing at the undergraduate level.
    filters.level = ug;
    EXPECT_EQ(resolve(), QStringList{}) << "a filter change resolves again";
}

// Resolving again over a changed catalogue with the earlier results at hand gives exactly a fresh
// resolution: kept universities keep their results, changed ones are resolved again, and the order
// follows every change.
TEST(ExploreResults, EarlierResultsGiveWhatAFreshResolutionGives) {
    struct Change {
        const char* what;
        std::function<void(QList<University>&)> apply;
    };
    // The indices are positions in catalogue(): 0 Alpha, 1 Beta, 2 Gamma, 3 Delta, 4 Epsilon, 5
    // aardvark. Moving Alpha to Egham, for example, takes it from the primary to the nearby list
    // under the Greater London filter.
    const Change changes[] = {
        {"nothing", [](QList<University>&) {}},
        {"courses arrive for one university",
         [](QList<University>& c) { c[3].courses = {course("MSc Data Science", pg), course("BSc Law", ug)}; }},
        {"a renamed university moves in the order", [](QList<University>& c) { c[1].name = "Zulu College"; }},
        {"a university is unpublished", [](QList<University>& c) { c[0].isPublished = false; }},
        {"a draft is published", [](QList<University>& c) { c[4].isPublished = true; }},
        {"a university moves to a nearby city", [](QList<University>& c) { c[0].city = "Egham"; }},
        {"a university moves out of the area", [](QList<University>& c) { c[5].city = "Leeds"; }},
        {"the courses of a match go", [](QList<University>& c) { c[1].courses.clear(); }},
        {"a university is added", [](QList<University>& c) { c.append(university("Eta Hall", "London", {})); }},
        {"a university is removed", [](QList<University>& c) { c.removeAt(2); }},
    };
    // Covers plain browsing, searches, an area alone and with a search, a level with a search, and
    // "zzz", where the earlier results have no university to keep.
    const ExploreFilters filterCases[] = {
        {}, {.search = "data"}, {.area = "Greater London"}, {.area = "Greater London", .search = "law"},
        {.level = pg, .search = "history"}, {.search = "zzz"},
    };
    for (const ExploreFilters& filters : filterCases) {
        // Resolved once per filter set from the unchanged catalogue, then offered to every change
        // in turn.
        const ExploreResults earlier = resolveExploreResults(catalogue(), filters);
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.what) + ", search \"" + filters.search.toStdString() + "\", area " +
                         filters.area.toStdString());
            // Starts from a newly built catalogue each time, so changes do not add up and the list
            // is separate from the one the earlier results hold.
            QList<University> changed = catalogue();
            change.apply(changed);
            const ExploreResults reused = resolveExploreResults(changed, filters, &earlier);
            const ExploreResults fresh = resolveExploreResults(changed, filters);
            EXPECT_EQ(listed(reused.primary), listed(fresh.primary));
            EXPECT_EQ(listed(reused.nearby), listed(fresh.nearby));
            EXPECT_EQ(reused.countryCount, fresh.countryCount);
            // A result carried over from the earlier resolution must be pointed at the new list.
            // The check is a half-open range: at or after the first element and before the end.
            for (const ExploreResult& r : reused.primary)
                EXPECT_TRUE(r.university >= reused.catalogue.constData() &&
                            r.university < reused.catalogue.constData() + reused.catalogue.size())
                    << "points into the list the results hold";
        }
    }
}

TEST(UniversityCourseResults, MatchesInStoredOrderAndSuggestsSimilarCoursesOfTheFirstMatch) {
    University u =
        university("Alpha University", "London",
                   {course("MSc Data Science", pg), course("BSc Law", ug), course("MSc Big Data", pg),
                    course("MSc Science Communication", pg), course("BSc Computer Science", ug)});
    struct Case {
        QString query;
        QStringList matched;
        QStringList similar;
    };
    // Similar courses depend on the query as well as on the first match. BSc Computer Science is
    // left out for "data" but comes last for "data science". "law school" matches no course in
    // full yet still suggests BSc Law, while "zzz" suggests nothing.
    const Case cases[] = {
        {"",
         {"MSc Data Science", "BSc Law", "MSc Big Data", "MSc Science Communication", "BSc Computer Science"},
         {}},
        // Beside the matches, courses like the first one: its level scores too.
        {"data", {"MSc Data Science", "MSc Big Data"}, {"MSc Science Communication"}},
        {"science",
         {"MSc Data Science", "MSc Science Communication", "BSc Computer Science"},
         {"MSc Big Data"}},
        {"data science",
         {"MSc Data Science"},
         {"MSc Big Data", "MSc Science Communication", "BSc Computer Science"}},
        {"zzz", {}, {}},
        {"law school", {}, {"BSc Law"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const UniversityCourseResults results = resolveCourseResults(u, c.query);
        QStringList matched, similar;
        for (const Course& m : results.matched)
            matched << m.name;
        for (const Course& s : results.similar)
            similar << s.name;
        EXPECT_EQ(matched, c.matched);
        EXPECT_EQ(similar, c.similar);
    }
}

} // namespace

namespace {

records::AccommodationListing listing(QString title, QString city, bool published = true) {
    records::AccommodationListing made;
    // As with universities, the id is taken from the title before the title is moved into the
    // listing.
    made.id = title.toLower().replace(u' ', u'-');
    made.title = std::move(title);
    made.city = std::move(city);
    made.isPublished = published;
    return made;
}

} // namespace

TEST(CatalogAdminMatches, MatchNameOrCityOrTitleWhateverTheCaseUnderTheStatusInStoredOrder) {
    const QList<University> universities{
        university("Beta University", "Leeds", {}), university("Alpha College", "London", {}),
        university("Leeds Trinity", "Horsforth", {}, "England", false)};
    const QList<records::AccommodationListing> listings{listing("Leeds Studio", "Leeds"),
                                                        listing("Riverside Rooms", "LONDON", false)};
    const struct {
        const char* name;
        // Filled by position: query, then status, then kind. Omitted fields keep their defaults,
        // and the default status lets drafts through, as the "leeds" case shows by including
        // university 2.
        CatalogAdminFilters filters;
        // Matches are positions in the input lists, not ids or copies, so they are meaningful only
        // against the list that was resolved. For "leeds", 0 matches by city and 2 by name.
        std::vector<qsizetype> universities;
        std::vector<qsizetype> listings;
    } cases[] = {
        {"an empty query matches everything", {}, {0, 1, 2}, {0, 1}},
        {"names and cities of any case", {"leeds"}, {0, 2}, {0}},
        {"a city in capitals", {"london"}, {1}, {1}},
        {"a part of a word", {"rive"}, {}, {1}},
        {"no field holds it", {"oxford"}, {}, {}},
        {"published only", {"", "Published"}, {0, 1}, {0}},
        {"drafts only", {"", "Draft"}, {2}, {1}},
        {"query and status together", {"leeds", "Draft"}, {2}, {}},
        {"the kind filters nothing itself", {"", "All", "Accommodation"}, {0, 1, 2}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogAdminMatches matches = resolveCatalogAdminMatches(universities, listings, c.filters);
        EXPECT_EQ(matches.matchedUniversities, c.universities);
        EXPECT_EQ(matches.matchedListings, c.listings);
    }
}

TEST(CatalogAdminMatches, TheCacheResolvesAgainOnlyForANewRevisionOrOtherFilters) {
    QList<University> universities{university("Beta University", "Leeds", {})};
    CatalogAdminMatchesCache cache;
    // The result is a reference handed out by the cache, so its size is checked before the cache
    // is asked again.
    const CatalogAdminMatches* first = &cache.resolve(universities, {}, 1, {"leeds"});
    ASSERT_EQ(first->matchedUniversities.size(), 1u);
    // The same revision and filters answer from the cache, even for a list that changed meanwhile.
    universities.append(university("Leeds Beckett", "Leeds", {}));
    EXPECT_EQ(cache.resolve(universities, {}, 1, {"leeds"}).matchedUniversities.size(), 1u);
    // The new revision alone makes the appended university visible: the list and the query are the
    // same as in the call before, which still gave one match.
    EXPECT_EQ(cache.resolve(universities, {}, 2, {"leeds"}).matchedUniversities.size(), 2u);
    // Here the revision stays at 2 and only the query differs, so an answer keyed on the revision
    // alone would wrongly still hold two matches.
    EXPECT_EQ(cache.resolve(universities, {}, 2, {"beckett"}).matchedUniversities.size(), 1u);
}
