#pragma once

#include "records/AccommodationListing.h"
#include "records/University.h"
#include "store/CatalogSearch.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The results the screens show of the catalogue: the explore page's filtered and ranked universities, a
// university's course search and the staff catalogue section's matches. Pure functions of the catalogue and
// the screen's inputs, with caches keyed on the store's catalogue revision and those inputs.

// --- Explore ---

// The explore page's filters and its applied search text.
struct ExploreFilters {
    QString countryGroup = QStringLiteral("United Kingdom");
    QString destination = QStringLiteral("All");
    // The label of a study area, or "All".
    QString area = QStringLiteral("All");
    QString level = QStringLiteral("All");
    // Trimmed, case kept.
    QString search = {};

    bool operator==(const ExploreFilters&) const = default;
};

// One listed university.
struct ExploreResult {
    // Points into the catalogue the results hold (ExploreResults::catalogue).
    const records::University* university = nullptr;
    bool isDirectCourseMatch = false;
    // The matched courses of a direct match, the similar ones when those are shown, else 0.
    int matchedCourseCount = 0;
    bool showMatchedCourses = false;
    // At most four.
    records::CourseList visibleCourses;
};

struct ExploreResults {
    // The study areas the filters offer for this catalogue, in table order.
    QList<UniversityAreaOption> activeAreas;
    // The chosen area when it is active, else "All".
    QString effectiveArea;
    std::optional<UniversityAreaOption> area;
    // Without an area every listed university is primary; with one, those in its main cities.
    std::vector<ExploreResult> primary;
    std::vector<ExploreResult> nearby;
    // Universities of the chosen country group, published or not, whatever the other filters.
    int countryCount = 0;
    // The catalogue the results were resolved from, held so that their university pointers stay valid.
    QList<records::University> catalogue;
};

// The university's result under the filters; none when it is not listed. The level narrows only the
// courses that are searched and shown.
std::optional<ExploreResult> buildUniversityResult(const records::University& university,
                                                   const ExploreFilters& filters);
// Direct course matches first, then similar-course matches, then the rest; more matched courses first;
// then by name in code-unit order.
bool compareSearchMatches(const ExploreResult& a, const ExploreResult& b);
// With previous, the results of the same filters over an earlier list, a university whose record is
// unchanged at its position keeps its earlier result instead of being resolved again: a catalogue that
// is loading changes only the universities of its latest batch. The results are the same either way.
ExploreResults resolveExploreResults(const QList<records::University>& catalogue,
                                     const ExploreFilters& filters, const ExploreResults* previous = nullptr);

// The last results, resolved again only when the catalogue revision or the filters changed.
class ExploreResultsCache {
public:
    const ExploreResults& resolve(const QList<records::University>& catalogue, quint64 catalogRevision,
                                  const ExploreFilters& filters);

private:
    struct Key {
        quint64 revision = 0;
        ExploreFilters filters;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    std::optional<ExploreResults> results_;
};

// --- A university's courses ---

struct UniversityCourseResults {
    // Every course in stored order for an empty query; else the matching ones.
    std::vector<records::Course> matched;
    // For a query: up to four courses like it that are not among the matched ones.
    std::vector<records::Course> similar;
};

UniversityCourseResults resolveCourseResults(const records::University& university, const QString& query);

// The last course results, resolved again only when the catalogue revision, the university or the
// query changed.
class UniversityCourseResultsCache {
public:
    const UniversityCourseResults& resolve(const records::University& university, quint64 catalogRevision,
                                           const QString& query);

private:
    struct Key {
        quint64 revision = 0;
        QString universityId;
        QString query;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    UniversityCourseResults results_;
};

// --- Catalogue administration ---

// The staff section's filters: the applied query (trimmed and lower-cased), the published state and the
// kind of entry listed ("Universities" or "Accommodation").
struct CatalogAdminFilters {
    QString query;
    QString status = QStringLiteral("All");
    QString kind = QStringLiteral("Universities");

    bool operator==(const CatalogAdminFilters&) const = default;
};

// The entries of both kinds that pass the query and the status, as positions in the lists held here,
// in stored order.
struct CatalogAdminMatches {
    QList<records::University> universities;
    QList<records::AccommodationListing> listings;
    std::vector<qsizetype> matchedUniversities;
    std::vector<qsizetype> matchedListings;
};

// A university matches on its name or city, a listing on its title or city, each lower-cased and holding
// the query; "Published" and "Draft" keep the entries of that state.
CatalogAdminMatches resolveCatalogAdminMatches(const QList<records::University>& universities,
                                               const QList<records::AccommodationListing>& listings,
                                               const CatalogAdminFilters& filters);

// The last matches, resolved again only when the catalogue revision or the filters changed.
class CatalogAdminMatchesCache {
public:
    const CatalogAdminMatches& resolve(const QList<records::University>& universities,
                                       const QList<records::AccommodationListing>& listings,
                                       quint64 catalogRevision, const CatalogAdminFilters& filters);

private:
    struct Key {
        quint64 revision = 0;
        CatalogAdminFilters filters;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key_;
    CatalogAdminMatches matches_;
};
