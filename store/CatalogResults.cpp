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
    const QString haystack = universitySearchHaystack(university);
    if (haystack.contains(q))
        return true;
    const QStringList tokens = courseSearchTokens(q);
    return std::all_of(tokens.cbegin(), tokens.cend(),
                       [&](const QString& t) { return haystack.contains(t); });
}

std::vector<Course> firstOf(const std::vector<Course>& courses, size_t count) {
    return {courses.cbegin(), courses.cbegin() + qsizetype(std::min(count, courses.size()))};
}

// A search answered by the catalogue's index: the university's position in the indexed list.
struct IndexedSearch {
    const CatalogSearchIndex::Search& search;
    qsizetype position;
};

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
    if (!similar.empty()) {
        result.showMatchedCourses = true;
        result.matchedCourseCount = int(similar.size());
        result.visibleCourses = firstOf(similar, 4);
        return result;
    }
    if (!(indexed ? indexed->search.universityMatches(indexed->position)
                  : universityTextMatches(university, q)))
        return std::nullopt;
    result.visibleCourses = firstOf(considered, 3);
    return result;
}

} // namespace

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
    return a.university->name < b.university->name;
}

ExploreResults resolveExploreResults(const QList<University>& catalogue, const ExploreFilters& filters) {
    ExploreResults results;
    results.catalogue = catalogue;
    results.activeAreas = activeUniversityAreaOptions(filters.countryGroup, filters.destination, catalogue);
    const bool areaActive =
        std::any_of(results.activeAreas.cbegin(), results.activeAreas.cend(),
                    [&](const UniversityAreaOption& a) { return a.label == filters.area; });
    results.effectiveArea = areaActive ? filters.area : all;
    for (const UniversityAreaOption& area : results.activeAreas)
        if (area.label == results.effectiveArea)
            results.area = area;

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
    qsizetype position = 0;
    for (const University& university : std::as_const(results.catalogue)) {
        if (university.countryGroup == filters.countryGroup)
            ++results.countryCount;
        std::optional<ExploreResult> result = universityResult(
            university, filters, search ? std::optional(IndexedSearch{*search, position}) : std::nullopt);
        ++position;
        if (!result)
            continue;
        if (!results.area)
            results.primary.push_back(std::move(*result));
        else if (main->matches(university.city))
            results.primary.push_back(std::move(*result));
        else if (nearby->matches(university.city))
            results.nearby.push_back(std::move(*result));
    }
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
        results_ = resolveExploreResults(catalogue, filters);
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
