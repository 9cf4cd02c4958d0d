#pragma once

#include "records/University.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Searching and filtering the catalogue for the student screens. Pure functions over catalogue records:
// none of them touches the store or the backend.

// The setting that holds the web-search address the official-source searches append their query to.
inline constexpr const char* webSearchUrlSetting = "catalog/web_search_url";

// --- Search texts and course matching ---

// The query trimmed and lower-cased, split on every run of characters outside a-z and 0-9; no empty parts.
QStringList courseSearchTokens(const QString& query);
// The lower-cased search text of a university (its courses are not part of it), computed once per record.
QString universitySearchHaystack(const records::University& university);
// The lower-cased search text of a course (its source address is not part of it), computed once per record.
QString courseSearchHaystack(const records::Course& course);
// Builds the search texts of the universities and their courses on a pool thread, so that searches find
// them ready; answers when they are built.
QFuture<void> prepareSearchTexts(QList<records::University> universities);
// The whole trimmed query occurs in the course's search text, or else every one of its tokens does.
bool courseMatchesSearch(const records::Course& course, const QString& query);
// Points for the query's phrase and tokens, and with a reference course for shared level, campus and tags.
int courseSimilarityScore(const records::Course& course, const QString& query,
                          const std::optional<records::Course>& reference = std::nullopt);
// The best four courses that score above 0 and whose names are not excluded; the first excluded course is
// the reference. Equal scores go by name.
std::vector<records::Course> similarCoursesForQuery(const std::vector<records::Course>& courses,
                                                    const QString& query,
                                                    const std::vector<records::Course>& exclude = {});

// --- Destinations and study areas ---

// A named study area of the area filter: where it is and which cities count as in or near it.
struct UniversityAreaOption {
    QString label;
    QString countryGroup;
    QString destination;
    QStringList mainCities;
    QStringList nearbyCities;

    bool operator==(const UniversityAreaOption&) const = default;
};

// Places normalised once, for matching many cities against them as locationMatchesAny does.
class LocationMatcher {
public:
    explicit LocationMatcher(const QStringList& places);
    bool matches(const QString& city) const;
    // For a city normalised already (trimmed, lower-cased, "&" as "and", other punctuation as spaces).
    bool matchesNormalized(const QString& city) const;

private:
    QStringList places_;
};

// The city is one of the places, or one holds the other (so "Newcastle" and "Newcastle upon Tyne" meet),
// compared trimmed, lower-cased, "&" read as "and" and other punctuation as spaces.
bool locationMatchesAny(const QString& city, const QStringList& places);
// The 28 built-in areas, in filter order.
const QList<UniversityAreaOption>& universityAreaOptions();
// "All" first, then the destinations of the country group; "All" alone for a group without any.
QStringList destinationsForCountry(const QString& countryGroup);
// The built-in areas of the country group and destination ("All" for any) that at least one published
// university of the list lies in or near.
QList<UniversityAreaOption> activeUniversityAreaOptions(const QString& countryGroup,
                                                        const QString& destination,
                                                        const QList<records::University>& universities);
// The active area with that label; none for "All" or an area that is not active.
std::optional<UniversityAreaOption>
resolveUniversityAreaOption(const QString& countryGroup, const QString& destination, const QString& areaLabel,
                            const QList<records::University>& universities);

// --- Official sources ---

// The address's host, lower-cased; empty when the address is blank, unparsable or has no scheme.
QString sourceDomain(const QString& url);
// The address's host is one of the built-in guide, ranking and admissions-service hosts.
bool isThirdPartyCourseSourceUrl(const QString& url);
// The course names a source address that is not a guide, ranking or admissions-service page.
bool hasVerifiedOfficialCourseSource(const records::Course& course);
// Web searches for the official pages, used when no official address is known.
QString buildOfficialCourseSearchUrl(const records::University& university, const records::Course& course);
QString buildOfficialUniversitySearchUrl(const records::University& university);
// The standard note a student sees on a university.
QString buildStudentFacingUniversityNote(const records::University& university);
