/*
 * Turns the catalogue and a screen's filters into the lists that screen shows, and keeps the last
 * answer of each kind. On the explore side, universityResult gates a university on the filters,
 * then tries direct course matches, similar courses and finally the university's own texts;
 * resolveExploreResults adds the study area and the order. The caches compare a key of catalogue
 * revision and inputs, so the revision has to change whenever the catalogue does. When only the
 * revision differs, the explore cache passes its old results back in and unchanged universities
 * are carried over. A reference returned by a cache holds until the next resolve on it.
 */
#include "CatalogResults.h"

#include "CatalogSearchIndex.h"

#include <algorithm>

using records::Course;
using records::University;

namespace {

const QString all = QStringLiteral("All");

// The university's own texts hold the whole query, or every one of its tokens (a query without tokens
// counts as held).
bool universityTextMatches(const University& university, const QString& q) {
    // The haystack is lower-cased, so q must be too. A query such as "!!" has no tokens, and
    // all_of over an empty list is true, so it holds for each university that gets this far.
    const QString haystack = universitySearchHaystack(university);
    if (haystack.contains(q))
        return true;
    const QStringList tokens = courseSearchTokens(q);
    return std::all_of(tokens.cbegin(), tokens.cend(),
                       [&](const QString& t) { return haystack.contains(t); });
}

records::CourseList firstOf(const std::vector<Course>& courses, size_t count) {
    return std::vector<Course>(courses.cbegin(), courses.cbegin() + qsizetype(std::min(count, courses.size())));
}

// A search answered by the catalogue's index: the university's position in the indexed list.
struct IndexedSearch {
    const CatalogSearchIndex::Search& search;
    qsizetype position;
};

// Goes from the strongest evidence to the weakest and returns at the first that holds, so the
// flags and the count tell compareSearchMatches which step listed the university. With indexed
// set, the index answers what is otherwise asked of each course in turn.
std::optional<ExploreResult> universityResult(const University& university, const ExploreFilters& filters,
                                              const std::optional<IndexedSearch>& indexed) {
    if (!university.isPublished || university.countryGroup != filters.countryGroup ||
        (filters.destination != all && university.destination != filters.destination))
        return std::nullopt;

    // The courses themselves when every level counts: no copy of them.
    std::vector<Course> atLevel;
    if (filters.level != all)
        std::copy_if(university.courses.cbegin(), university.courses.cend(), std::back_inserter(atLevel),
                     [&](const Course& course) { return course.level == filters.level; });
    const std::vector<Course>& considered = filters.level == all ? university.courses.items() : atLevel;

    ExploreResult result;
    result.university = &university;
    const QString q = filters.search.toLower();
    if (q.isEmpty()) {
        result.visibleCourses = firstOf(considered, 3);
        return result;
    }

    const QString* level = filters.level == all ? nullptr : &filters.level;
    std::vector<Course> matched;
    if (indexed) {
        // The positions count in the university's whole course list, not in considered, which may
        // be narrower.
        for (qsizetype position : indexed->search.matchingCourses(indexed->position, level))
            matched.push_back(university.courses[size_t(position)]);
    } else {
        for (const Course& course : considered)
            if (courseMatchesSearch(course, q))
                matched.push_back(course);
    }
    if (!matched.empty()) {
        result.isDirectCourseMatch = true;
        result.showMatchedCourses = true;
        result.matchedCourseCount = int(matched.size());
        result.visibleCourses = firstOf(matched, 4);
        return result;
    }
    // No course holds the query or all its tokens, so only a query of two tokens or more can score: the
    // similar courses of any other are none, without scoring every course again.
    const std::vector<Course> similar = courseSearchTokens(q).size() < 2 ? std::vector<Course>()
                                        : indexed ? indexed->search.similarCourses(indexed->position, level)
                                                  : similarCoursesForQuery(considered, q);
    // For "data law", a course that holds only "data" can bring the university here.
    // isDirectCourseMatch stays false, which ranks it below each direct match.
    if (!similar.empty()) {
        result.showMatchedCourses = true;
        result.matchedCourseCount = int(similar.size());
        result.visibleCourses = firstOf(similar, 4);
        return result;
    }
    if (!(indexed ? indexed->search.universityMatches(indexed->position)
                  : universityTextMatches(university, q)))
        return std::nullopt;
    // Listed for its own texts alone: both flags stay false and the count 0, the lowest rank. The
    // level does not keep a university out, so the visible courses can be empty.
    result.visibleCourses = firstOf(considered, 3);
    return result;
}

} // namespace

// Resolves one university by itself, going through its courses without an index. The study area is
// not looked at, and the result's pointer is good only while the caller keeps the university.
std::optional<ExploreResult> buildUniversityResult(const University& university,
                                                   const ExploreFilters& filters) {
    return universityResult(university, filters, std::nullopt);
}

bool compareSearchMatches(const ExploreResult& a, const ExploreResult& b) {
    const auto rank = [](const ExploreResult& r) {
        return r.isDirectCourseMatch ? 2 : r.showMatchedCourses ? 1 : 0;
    };
    if (rank(a) != rank(b))
        return rank(a) > rank(b);
    if (a.matchedCourseCount != b.matchedCourseCount)
        return a.matchedCourseCount > b.matchedCourseCount;
    // Equal names count as a tie here; the stable sorts then leave them in catalogue order.
    return a.university->name < b.university->name;
}

namespace {

// What decides the study areas a university brings and whether it is listed in one.
bool samePlace(const University& a, const University& b) {
    // These are the fields activeUniversityAreaOptions reads of a university, so when they agree
    // at every position the earlier areas can be reused. If that function comes to read another
    // field, it belongs here too.
    return a.isPublished == b.isPublished && a.countryGroup == b.countryGroup &&
           a.destination == b.destination && a.city == b.city;
}

// The same place in the order and the same list.
bool sameStanding(const ExploreResult& a, const ExploreResult& b) {
    // Compares exactly what compareSearchMatches orders by. The two must stay in step, or an order
    // could be kept that a fresh sort would not give.
    return a.isDirectCourseMatch == b.isDirectCourseMatch && a.showMatchedCourses == b.showMatchedCourses &&
           a.matchedCourseCount == b.matchedCourseCount && a.university->name == b.university->name;
}

} // namespace

// Does not check that previous was resolved with the same filters; the caller has to see to it, as
// ExploreResultsCache does. The study area is settled first, because it decides whether earlier
// results can be used at all.
ExploreResults resolveExploreResults(const QList<University>& catalogue, const ExploreFilters& filters,
                                     const ExploreResults* previous) {
    ExploreResults results;
    // The university pointers are taken from this member and not from the argument, so the results
    // own what they point to. Moving a QList keeps its buffer, so they stay valid when results is
    // returned.
    results.catalogue = catalogue;
    const qsizetype count = catalogue.size();
    // Records are compared position by position, so a list of another length is of no use. This
    // has to precede std::equal, which reads previous up to the new list's length.
    if (previous && previous->catalogue.size() != count)
        previous = nullptr;
    const bool samePlaces =
        previous && std::equal(catalogue.cbegin(), catalogue.cend(), previous->catalogue.cbegin(), samePlace);
    results.activeAreas = samePlaces
                              ? previous->activeAreas
                              : activeUniversityAreaOptions(filters.countryGroup, filters.destination, catalogue);
    // With destination "Scotland" and area "Leeds", an English area, nothing matches: the
    // effective area becomes "All" and results.area stays empty.
    const bool areaActive =
        std::any_of(results.activeAreas.cbegin(), results.activeAreas.cend(),
                    [&](const UniversityAreaOption& a) { return a.label == filters.area; });
    results.effectiveArea = areaActive ? filters.area : all;
    for (const UniversityAreaOption& area : results.activeAreas)
        if (area.label == results.effectiveArea)
            results.area = area;
    // The same filters can give another area as the catalogue grows: "Leeds" is inactive until a
    // published university in a fitting city arrives. Results split under the old area cannot be
    // carried over.
    if (previous && previous->area != results.area)
        previous = nullptr;

    // The earlier results by position, each with whether it was a nearby one.
    struct Listing {
        std::optional<ExploreResult> result;
        bool nearby = false;
    };
    std::vector<Listing> earlier;
    const auto earlierPosition = [&](const ExploreResult& r) {
        return size_t(r.university - previous->catalogue.constData());
    };
    if (previous) {
        earlier.resize(size_t(count));
        for (const bool nearby : {false, true})
            for (const ExploreResult& r : nearby ? previous->nearby : previous->primary)
                earlier[earlierPosition(r)] = {r, nearby};
    }

    const std::optional<LocationMatcher> main =
        results.area ? std::optional(LocationMatcher(results.area->mainCities)) : std::nullopt;
    const std::optional<LocationMatcher> nearby =
        results.area ? std::optional(LocationMatcher(results.area->nearbyCities)) : std::nullopt;
    // A search of a list with an index touches only the courses holding its tokens.
    const std::shared_ptr<const CatalogSearchIndex> index =
        filters.search.isEmpty() ? nullptr : CatalogSearchIndex::of(catalogue);
    const std::optional<CatalogSearchIndex::Search> search =
        index ? std::optional<CatalogSearchIndex::Search>(std::in_place, *index, filters.search.toLower())
              : std::nullopt;
    // Pointers into the list the results hold, which nothing changes.
    std::vector<Listing> listings(static_cast<size_t>(count));
    // Whether every university keeps its place in the order and its list, so the earlier order holds.
    bool sameOrder = previous != nullptr;
    for (qsizetype at = 0; at < count; ++at) {
        const University& university = results.catalogue[at];
        if (university.countryGroup == filters.countryGroup)
            ++results.countryCount;
        Listing& listing = listings[size_t(at)];
        if (previous && previous->catalogue[at] == university) {
            listing = std::move(earlier[size_t(at)]);
            // The carried-over result still points into the previous list, which the cache is
            // about to replace. An unchanged record keeps its standing, so sameOrder needs no
            // check here.
            if (listing.result)
                listing.result->university = &university;
            continue;
        }
        listing.result = universityResult(university, filters,
                                          search ? std::optional(IndexedSearch{*search, at}) : std::nullopt);
        if (listing.result && results.area) {
            if (main->matches(university.city))
                listing.nearby = false;
            else if (nearby->matches(university.city))
                listing.nearby = true;
            else
                listing.result.reset();
        }
        if (sameOrder) {
            const Listing& was = earlier[size_t(at)];
            sameOrder = listing.result.has_value() == was.result.has_value() &&
                        (!listing.result ||
                         (listing.nearby == was.nearby && sameStanding(*listing.result, *was.result)));
        }
    }
    // Each position is listed, or not, as before, so every dereference below finds a result and
    // the earlier lists supply the order without a sort.
    if (sameOrder) {
        for (const ExploreResult& r : previous->primary)
            results.primary.push_back(std::move(*listings[earlierPosition(r)].result));
        for (const ExploreResult& r : previous->nearby)
            results.nearby.push_back(std::move(*listings[earlierPosition(r)].result));
        return results;
    }
    for (Listing& listing : listings)
        if (listing.result)
            (listing.nearby ? results.nearby : results.primary).push_back(std::move(*listing.result));
    std::stable_sort(results.primary.begin(), results.primary.end(), compareSearchMatches);
    std::stable_sort(results.nearby.begin(), results.nearby.end(), compareSearchMatches);
    return results;
}

const ExploreResults& ExploreResultsCache::resolve(const QList<University>& catalogue,
                                                   quint64 catalogRevision, const ExploreFilters& filters) {
    ExploreFilters keyed = filters;
    keyed.search = filters.search.toLower();
    Key key{catalogRevision, std::move(keyed)};
    if (!results_ || key_ != key) {
        // Only the catalogue changed: what it kept keeps its results.
        const bool sameFilters = results_ && key_->filters == key.filters;
        // previous points into results_ itself. That works because the new results are complete
        // before the assignment replaces the old ones.
        results_ = resolveExploreResults(catalogue, filters, sameFilters ? &*results_ : nullptr);
        key_ = std::move(key);
    }
    return *results_;
}

UniversityCourseResults resolveCourseResults(const University& university, const QString& query) {
    UniversityCourseResults results;
    const QString q = query.toLower();
    if (q.isEmpty()) {
        results.matched = university.courses;
        return results;
    }
    for (const Course& course : university.courses)
        if (courseMatchesSearch(course, q))
            results.matched.push_back(course);
    // The matched courses are left out by name, and the first of them becomes the reference. A
    // course without a single query word can therefore appear: sharing only the reference's level
    // already scores 3.
    results.similar = similarCoursesForQuery(university.courses, q, results.matched);
    return results;
}

const UniversityCourseResults& UniversityCourseResultsCache::resolve(const University& university,
                                                                     quint64 catalogRevision,
                                                                     const QString& query) {
    Key key{catalogRevision, university.id, query.toLower()};
    if (key_ != key) {
        results_ = resolveCourseResults(university, query);
        key_ = std::move(key);
    }
    return results_;
}

namespace {

// A status other than these two, such as "All", lets both states through.
bool statusMatches(const QString& status, bool published) {
    if (status == u"Published")
        return published;
    if (status == u"Draft")
        return !published;
    return true;
}

bool textHolds(const QString& text, const QString& query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

// Records positions instead of copying entries; they fit the lists stored beside them.
// filters.kind plays no part, so both kinds are matched in one pass.
CatalogAdminMatches resolveCatalogAdminMatches(const QList<University>& universities,
                                               const QList<records::AccommodationListing>& listings,
                                               const CatalogAdminFilters& filters) {
    CatalogAdminMatches matches{universities, listings, {}, {}};
    const QString& q = filters.query;
    for (qsizetype i = 0; i < universities.size(); ++i) {
        const University& university = universities[i];
        if (statusMatches(filters.status, university.isPublished) &&
            (q.isEmpty() || textHolds(university.name, q) || textHolds(university.city, q)))
            matches.matchedUniversities.push_back(i);
    }
    for (qsizetype i = 0; i < listings.size(); ++i) {
        const records::AccommodationListing& listing = listings[i];
        if (statusMatches(filters.status, listing.isPublished) &&
            (q.isEmpty() || textHolds(listing.title, q) || textHolds(listing.city, q)))
            matches.matchedListings.push_back(i);
    }
    return matches;
}

const CatalogAdminMatches&
CatalogAdminMatchesCache::resolve(const QList<University>& universities,
                                  const QList<records::AccommodationListing>& listings,
                                  quint64 catalogRevision, const CatalogAdminFilters& filters) {
    Key key{catalogRevision, filters};
    if (key_ != key) {
        matches_ = resolveCatalogAdminMatches(universities, listings, filters);
        key_ = std::move(key);
    }
    return matches_;
}
