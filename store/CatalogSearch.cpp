/*
 * Matches search queries against catalogue records, and also holds the study-area table and the
 * builders of source links and notes. A course search runs from the raw query through prepared,
 * which lower-cases and splits it, to the record's cached haystack, where the phrase and then the
 * tokens are looked up as plain substrings. The two haystack caches are shared by all threads
 * under a mutex, while the last prepared query is kept per thread. prepareSearchTexts can fill the
 * caches ahead of a search. City matching is separate: names are normalised and compared by
 * containment to decide which study areas are active.
 */
#include "CatalogSearch.h"

#include "cloud/Settings.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringMatcher>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

using records::Course;
using records::University;

namespace {

// Only ASCII lower-case letters and digits count, so callers lower-case first. An accented letter
// acts as a separator: "café" yields "caf".
bool isSearchCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// The search texts of records, keyed by the identity of the record's text buffers. Each entry keeps a
// copy of its record, so those buffers stay allocated and are never changed in place (Qt copies a shared
// text before changing it): a key therefore never comes back with other contents. A changed record has
// new buffers and gets an entry of its own. Records of an earlier catalogue are no longer asked for, so
// the cache starts afresh once it holds more entries than a large catalogue needs.
template <class Record, size_t Texts> class HaystackCache {
public:
    using Key = std::array<quintptr, 2 * Texts>;
    using KeyOf = Key (*)(const Record&);
    using Build = QString (*)(const Record&);

    HaystackCache(KeyOf keyOf, Build build, size_t capacity)
        : keyOf_(keyOf)
        , build_(build)
        , capacity_(capacity) {}

    // Can be called from several threads. The text is returned by value, so a later clear of the
    // cache does not affect a caller still holding it.
    QString get(const Record& record) {
        const Key key = keyOf_(record);
        {
            std::lock_guard lock(mutex_);
            if (auto found = entries_.find(key); found != entries_.end())
                return found->second.haystack;
        }
        // Built outside the lock, so a search is never held up by the texts built beside it; when two
        // threads build the same text, the first one kept wins.
        Entry entry{record, build_(record)};
        std::lock_guard lock(mutex_);
        if (auto found = entries_.find(key); found != entries_.end())
            return found->second.haystack;
        // Clearing happens only when a new entry is about to be added, so the map does not exceed
        // the capacity. The pinned records go together with their keys, so an address that is
        // reused afterwards finds no old entry.
        if (entries_.size() >= capacity_)
            entries_.clear();
        // Taken before the entry is moved into the map, which would leave its text unspecified.
        const QString haystack = entry.haystack;
        entries_.emplace(key, std::move(entry));
        return haystack;
    }

private:
    struct Entry {
        Record pinned;
        QString haystack;
    };
    struct Hash {
        size_t operator()(const Key& key) const { return qHashRange(key.begin(), key.end()); }
    };

    KeyOf keyOf_;
    Build build_;
    size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<Key, Entry, Hash> entries_;
};

template <class Text> void putIdentity(quintptr*& out, const Text& text) {
    *out++ = quintptr(text.constData());
    *out++ = quintptr(text.size());
}

// These must equal the number of putIdentity calls in universityKey and courseKey: nine texts for
// a university, nine texts and two lists for a course. Too few calls leave part of the key unset,
// too many write past its end.
constexpr size_t universityTexts = 9;
constexpr size_t courseTexts = 11;

// Has to cover each text that buildUniversityHaystack joins. A text missing here could change
// without changing the key, and the old haystack would be returned.
HaystackCache<University, universityTexts>::Key universityKey(const University& u) {
    HaystackCache<University, universityTexts>::Key key;
    quintptr* out = key.data();
    for (const QString* text : {&u.name, &u.city, &u.country, &u.destination, &u.countryGroup, &u.description,
                                &u.accommodation, &u.jobs, &u.visaSupport})
        putIdentity(out, *text);
    return key;
}

// The texts are joined by one space, so a phrase can run across two fields: city "Leeds" and
// country "United Kingdom" are found by "leeds united".
QString buildUniversityHaystack(const University& u) {
    const QStringList parts{u.name,        u.city,          u.country, u.destination, u.countryGroup,
                            u.description, u.accommodation, u.jobs,    u.visaSupport};
    return parts.join(u' ').toLower();
}

HaystackCache<Course, courseTexts>::Key courseKey(const Course& c) {
    HaystackCache<Course, courseTexts>::Key key;
    quintptr* out = key.data();
    for (const QString* text : {&c.name, &c.summary, &c.level, &c.duration, &c.fee, &c.intake, &c.campus,
                                &c.academicRequirements, &c.englishRequirements})
        putIdentity(out, *text);
    // A list counts by its own buffer and length. The pinned copy shares that buffer, so changing
    // an entry of the list gives the changed record a new one.
    putIdentity(out, c.tags);
    putIdentity(out, c.documentsRequired);
    return key;
}

QString buildCourseHaystack(const Course& c) {
    QStringList parts{c.name,
                      c.summary,
                      c.level,
                      c.duration,
                      c.fee,
                      c.intake,
                      c.campus,
                      c.academicRequirements,
                      c.englishRequirements};
    parts << c.tags << c.documentsRequired;
    return parts.join(u' ').toLower();
}

// Large enough for a few thousand universities with their courses.
HaystackCache<University, universityTexts>& universitySearchHaystackCache() {
    // Built on first use, which C++ makes thread-safe for a local static. The last argument is the
    // number of universities held before the cache starts afresh.
    static HaystackCache<University, universityTexts> cache(universityKey, buildUniversityHaystack, 20'000);
    return cache;
}

HaystackCache<Course, courseTexts>& courseSearchHaystackCache() {
    static HaystackCache<Course, courseTexts> cache(courseKey, buildCourseHaystack, 200'000);
    return cache;
}

// Trimmed, lower-cased, "&" read as "and", every run of other characters than a-z and 0-9 one space.
QString normalizedLocationToken(const QString& text) {
    const QString lowered = text.trimmed().toLower().replace(u'&', QStringLiteral(" and "));
    QString normalized;
    normalized.reserve(lowered.size());
    // A gap is only noted and becomes a space when the next kept character arrives, so none is
    // written at either end. "St. Andrews " becomes "st andrews", and "Highlands & Islands"
    // becomes "highlands and islands".
    bool gap = false;
    for (QChar c : lowered) {
        if (isSearchCharacter(c)) {
            if (gap && !normalized.isEmpty())
                normalized.append(u' ');
            normalized.append(c);
            gap = false;
        } else {
            gap = true;
        }
    }
    return normalized;
}

// University-guide, ranking and admissions-service sites (bare and "www." hosts) and the study site of a
// cultural organisation: their pages describe a course but are not the university's own.
const QSet<QString>& thirdPartyCourseSourceHosts() {
    // Hosts are compared whole, so another subdomain of a listed site does not count unless it is
    // listed itself.
    static const QSet<QString> hosts{
        QStringLiteral("ucas.com"),
        QStringLiteral("www.ucas.com"),
        QStringLiteral("topuniversities.com"),
        QStringLiteral("www.topuniversities.com"),
        QStringLiteral("timeshighereducation.com"),
        QStringLiteral("www.timeshighereducation.com"),
        QStringLiteral("thecompleteuniversityguide.co.uk"),
        QStringLiteral("www.thecompleteuniversityguide.co.uk"),
        QStringLiteral("study-uk.britishcouncil.org"),
        QStringLiteral("britishcouncil.org"),
        QStringLiteral("www.britishcouncil.org"),
    };
    return hosts;
}

// Form encoding of a query component: spaces as "+", everything outside A-Z a-z 0-9 - . _ ~ as UTF-8 %XX.
QString queryComponent(const QString& text) {
    // Spaces are exempted from the encoding and then turned into "+". A plus in the text is
    // already "%2B" by then, so the two cannot be confused: "a+b c" gives "a%2Bb+c".
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

QString webSearchUrl(const QString& query) {
    // The query is appended as it stands, so the setting's text has to end where the query's value
    // begins.
    return cloud::Settings::current().value(QString::fromLatin1(webSearchUrlSetting)) + queryComponent(query);
}

// The non-blank of city and country, trimmed, joined by the separator.
QString placeOf(const University& university, const QString& separator) {
    QStringList parts;
    for (const QString* text : {&university.city, &university.country})
        if (!text->trimmed().isEmpty())
            parts << text->trimmed();
    return parts.join(separator);
}

// The trimmed, lower-cased query and its tokens, with their matchers built once. A page matches every
// course against one query, so the last query of each thread is kept.
struct PreparedQuery {
    QString query;
    QString phrase;
    QStringList tokens;
    QStringMatcher phraseMatcher;
    std::vector<QStringMatcher> tokenMatchers;

    // An empty phrase counts as not found, although every text contains the empty one.
    bool containsPhrase(const QString& haystack) const {
        return !phrase.isEmpty() && phraseMatcher.indexIn(haystack) >= 0;
    }
};

// The reference is to the thread's single slot: a call with another query on the same thread
// overwrites it, so it must not be kept across such a call.
const PreparedQuery& prepared(const QString& query) {
    thread_local PreparedQuery last;
    thread_local bool ready = false;
    if (!ready || last.query != query) {
        last.phrase = query.trimmed().toLower();
        last.tokens = courseSearchTokens(last.phrase);
        last.phraseMatcher.setPattern(last.phrase);
        last.tokenMatchers.clear();
        for (const QString& token : std::as_const(last.tokens))
            last.tokenMatchers.emplace_back(token);
        last.query = query;
        ready = true;
    }
    return last;
}

} // namespace

QStringList courseSearchTokens(const QString& query) {
    const QString q = query.trimmed().toLower();
    QStringList tokens;
    qsizetype start = -1;
    // Runs one step past the end, where inside is false, so a token that reaches the end is closed
    // too. "MSc (AI) 2024" gives "msc", "ai" and "2024"; repeated tokens are kept.
    for (qsizetype i = 0; i <= q.size(); ++i) {
        const bool inside = i < q.size() && isSearchCharacter(q[i]);
        if (inside && start < 0) {
            start = i;
        } else if (!inside && start >= 0) {
            tokens << q.mid(start, i - start);
            start = -1;
        }
    }
    return tokens;
}

QString universitySearchHaystack(const University& university) {
    return universitySearchHaystackCache().get(university);
}

QString courseSearchHaystack(const Course& course) {
    return courseSearchHaystackCache().get(course);
}

// The list is taken by value but shares its text buffers with the caller's records, so the cache
// keys made here are those a later search computes from the same records. The promise sits in a
// shared pointer because QPromise cannot be copied, and the task can then be.
QFuture<void> prepareSearchTexts(QList<University> universities) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> built = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, universities = std::move(universities)] {
        for (const University& university : universities) {
            // The returned texts are dropped; the call is made for the cache entry it leaves
            // behind.
            universitySearchHaystack(university);
            for (const Course& course : university.courses)
                courseSearchHaystack(course);
        }
        promise->finish();
    });
    return built;
}

// The phrase is tried first, then each token anywhere in the text and in any order. Tokens are
// substrings, not whole words, so "art" is found in "smart". A blank query matches no course.
bool courseMatchesSearch(const Course& course, const QString& query) {
    const PreparedQuery& prepared = ::prepared(query);
    if (prepared.phrase.isEmpty())
        return false;
    const QString haystack = courseSearchHaystack(course);
    if (prepared.containsPhrase(haystack))
        return true;
    // The check for no tokens matters because all_of over an empty list is true: without it "++"
    // would match every course.
    const std::vector<QStringMatcher>& tokens = prepared.tokenMatchers;
    return !tokens.empty() && std::all_of(tokens.cbegin(), tokens.cend(),
                                          [&](const QStringMatcher& t) { return t.indexIn(haystack) >= 0; });
}

// Phrase and token points come from the query, the rest from likeness to the reference. For "data
// science" a course holding the phrase scores 12 + 3 * 2 = 18, and one holding only "data" scores
// 3. With a reference, the same level adds 3, the same campus 1 and each shared tag 3.
int courseSimilarityScore(const Course& course, const QString& query,
                          const std::optional<Course>& reference) {
    const QString haystack = courseSearchHaystack(course);
    const PreparedQuery& prepared = ::prepared(query);
    int score = 0;
    if (prepared.containsPhrase(haystack)) {
        // Every token is a part of the phrase, so each is found too.
        score = 12 + 3 * int(prepared.tokens.size());
    } else {
        for (const QStringMatcher& token : prepared.tokenMatchers)
            if (token.indexIn(haystack) >= 0)
                score += 3;
    }
    if (!reference)
        return score;
    if (course.level == reference->level)
        score += 3;
    // An empty campus is skipped, so two courses that name none do not count as alike.
    if (!course.campus.isEmpty() && course.campus == reference->campus)
        score += 1;
    // Tag lists are short: each distinct tag is looked for in place, without building sets.
    const QStringList& tags = course.tags;
    // The search covers only the tags before i, so just the first of equal tags counts: "ai",
    // "ai", "law" against a reference tagged "ai" adds 3, not 6.
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (std::find(tags.cbegin(), tags.cbegin() + i, tags[i]) == tags.cbegin() + i &&
            reference->tags.contains(tags[i]))
            score += 3;
    return score;
}

// Returns at most four courses, best score first, leaving out those that score 0. Exclusion goes
// by name, so a course of the same name as an excluded one is dropped even if it differs
// otherwise. The first excluded course is the reference, so the order of exclude affects the
// scores.
std::vector<Course> similarCoursesForQuery(const std::vector<Course>& courses, const QString& query,
                                           const std::vector<Course>& exclude) {
    QSet<QString> excludedNames;
    for (const Course& course : exclude)
        excludedNames.insert(course.name);
    const std::optional<Course> reference = exclude.empty() ? std::nullopt : std::optional(exclude.front());

    struct Scored {
        int score;
        const Course* course;
    };
    std::vector<Scored> scored;
    for (const Course& course : courses) {
        if (excludedNames.contains(course.name))
            continue;
        const int score = courseSimilarityScore(course, query, reference);
        if (score > 0)
            scored.push_back({score, &course});
    }
    // Only the best four are wanted; equal names keep their list order, as a stable sort would.
    const auto before = [](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.course->name != b.course->name)
            return a.course->name < b.course->name;
        // partial_sort is not stable, so the address settles ties. All pointers lead into the one
        // courses vector, where a lower address means an earlier position.
        return a.course < b.course;
    };
    const size_t kept = std::min<size_t>(4, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + qsizetype(kept), scored.end(), before);
    std::vector<Course> best;
    for (size_t i = 0; i < kept; ++i)
        best.push_back(*scored[i].course);
    return best;
}

LocationMatcher::LocationMatcher(const QStringList& places) {
    // Names that normalise to nothing are dropped, because an empty place is contained in every
    // city and would match them all.
    for (const QString& place : places)
        if (QString p = normalizedLocationToken(place); !p.isEmpty())
            places_.append(std::move(p));
}

bool LocationMatcher::matches(const QString& city) const {
    return matchesNormalized(normalizedLocationToken(city));
}

// Expects c already normalised; matches does that for raw names. Containment counts both ways:
// "newcastle upon tyne" fits the place "newcastle", and "newcastle" fits "newcastle upon tyne". An
// empty city is refused first, since every place contains the empty text.
bool LocationMatcher::matchesNormalized(const QString& c) const {
    if (c.isEmpty())
        return false;
    return std::any_of(places_.cbegin(), places_.cend(),
                       [&](const QString& p) { return c == p || c.contains(p) || p.contains(c); });
}

// Normalises the whole list on each call; for many cities against one list, keep a
// LocationMatcher.
bool locationMatchesAny(const QString& city, const QStringList& places) {
    return LocationMatcher(places).matches(city);
}

const QList<UniversityAreaOption>& universityAreaOptions() {
    const QString uk = QStringLiteral("United Kingdom");
    // Each row gives label, country group, destination, main cities and nearby cities. A city can
    // be in several rows: "Leeds" is main for Leeds and nearby for Manchester. Names also recur
    // across countries, such as "London" under Greater Toronto, so rows must be filtered by
    // country group before cities are compared.
    static const QList<UniversityAreaOption> areas{
        {"Greater London",
         uk,
         "England",
         {"London"},
         {"Egham", "Uxbridge", "Roehampton", "Kingston upon Thames", "Twickenham", "Guildford", "Hatfield",
          "Chelmsford", "Canterbury", "Reading", "Luton"}},
        {"Manchester",
         uk,
         "England",
         {"Manchester", "Salford"},
         {"Bolton", "Preston", "Lancaster", "Liverpool", "Leeds", "Sheffield", "Huddersfield"}},
        {"Birmingham",
         uk,
         "England",
         {"Birmingham", "Coventry"},
         {"Wolverhampton", "Warwick", "Leicester", "Nottingham"}},
        {"Leeds", uk, "England", {"Leeds"}, {"York", "Bradford", "Huddersfield", "Sheffield"}},
        {"Liverpool", uk, "England", {"Liverpool"}, {"Manchester", "Lancaster", "Chester"}},
        {"Sheffield", uk, "England", {"Sheffield"}, {"Leeds", "Nottingham", "Manchester", "Derby"}},
        {"Bristol", uk, "England", {"Bristol"}, {"Bath", "Exeter", "Southampton"}},
        {"Oxford", uk, "England", {"Oxford"}, {"Reading", "Egham", "Warwick", "Coventry", "London"}},
        {"Cambridge", uk, "England", {"Cambridge"}, {"Chelmsford", "Hatfield", "London", "Norwich"}},
        {"Newcastle",
         uk,
         "England",
         {"Newcastle", "Newcastle upon Tyne"},
         {"Durham", "Sunderland", "Middlesbrough", "York"}},
        {"Southampton",
         uk,
         "England",
         {"Southampton", "Portsmouth"},
         {"Bournemouth", "Reading", "Exeter", "Winchester"}},
        {"Edinburgh", uk, "Scotland", {"Edinburgh"}, {"St Andrews", "Stirling", "Dundee", "Glasgow"}},
        {"Glasgow", uk, "Scotland", {"Glasgow"}, {"Paisley", "Stirling", "Edinburgh"}},
        {"Aberdeen", uk, "Scotland", {"Aberdeen"}, {"Dundee", "Inverness"}},
        {"Highlands & Islands",
         uk,
         "Scotland",
         {"Inverness", "Perth", "Fort William", "Stornoway"},
         {"Aberdeen", "Dundee"}},
        {"Cardiff", uk, "Wales", {"Cardiff", "Newport"}, {"Swansea", "Bristol"}},
        {"Swansea", uk, "Wales", {"Swansea"}, {"Cardiff", "Carmarthen"}},
        {"Bangor", uk, "Wales", {"Bangor"}, {"Wrexham", "Chester"}},
        {"Belfast", uk, "Northern Ireland", {"Belfast"}, {"Coleraine", "Derry", "Newry"}},
        {"Greater Toronto",
         "Canada",
         "Ontario",
         {"Toronto", "Mississauga", "Hamilton", "Scarborough"},
         {"Waterloo", "Kingston", "London"}},
        {"Vancouver",
         "Canada",
         "British Columbia",
         {"Vancouver", "Burnaby", "Surrey", "Victoria"},
         {"Kelowna"}},
        {"Calgary", "Canada", "Alberta", {"Calgary"}, {"Edmonton"}},
        {"Greater Sydney",
         "Australia",
         "New South Wales",
         {"Sydney", "Parramatta"},
         {"Newcastle", "Wollongong", "Canberra"}},
        {"Melbourne", "Australia", "Victoria", {"Melbourne", "Geelong"}, {"Ballarat", "Bendigo"}},
        {"Brisbane", "Australia", "Queensland", {"Brisbane", "Gold Coast"}, {"Sunshine Coast"}},
        {"Dublin", "Ireland", "Dublin", {"Dublin", "Maynooth"}, {"Athlone", "Dundalk"}},
        {"Cork", "Ireland", "Cork", {"Cork"}, {"Limerick"}},
        {"Galway", "Ireland", "Galway", {"Galway"}, {"Limerick", "Sligo"}},
    };
    return areas;
}

// Apart from "All", these texts are compared exactly with the destinations in the area table and
// in the university records, so a spelling has to change in all of them together.
QStringList destinationsForCountry(const QString& countryGroup) {
    if (countryGroup == u"United Kingdom")
        return {"All", "England", "Scotland", "Wales", "Northern Ireland"};
    if (countryGroup == u"Canada")
        return {"All", "Ontario", "British Columbia", "Alberta"};
    if (countryGroup == u"Australia")
        return {"All", "New South Wales", "Victoria", "Queensland"};
    if (countryGroup == u"Ireland")
        return {"All", "Dublin", "Cork", "Galway"};
    return {"All"};
}

// An area is active when at least one published university under the filters lies in its main or
// nearby cities: one in Bolton alone is enough for "Manchester". The result keeps the table's
// order.
QList<UniversityAreaOption> activeUniversityAreaOptions(const QString& countryGroup,
                                                        const QString& destination,
                                                        const QList<University>& universities) {
    const bool anyDestination = destination == u"All";
    // The cities of the universities that count, each normalised once: a catalogue has many universities
    // in few cities.
    QSet<QString> cities;
    for (const University& u : universities)
        if (u.isPublished && u.countryGroup == countryGroup &&
            (anyDestination || u.destination == destination))
            cities.insert(normalizedLocationToken(u.city));
    QList<UniversityAreaOption> active;
    for (const UniversityAreaOption& area : universityAreaOptions()) {
        if (area.countryGroup != countryGroup || (!anyDestination && area.destination != destination))
            continue;
        const LocationMatcher main(area.mainCities);
        const LocationMatcher nearby(area.nearbyCities);
        if (std::any_of(cities.cbegin(), cities.cend(), [&](const QString& city) {
                return main.matchesNormalized(city) || nearby.matchesNormalized(city);
            }))
            active.append(area);
    }
    return active;
}

// Looks only among the active areas, so a label that is in the table but has no fitting university
// gives none, as "All" does.
std::optional<UniversityAreaOption> resolveUniversityAreaOption(const QString& countryGroup,
                                                                const QString& destination,
                                                                const QString& areaLabel,
                                                                const QList<University>& universities) {
    if (areaLabel == u"All")
        return std::nullopt;
    for (const UniversityAreaOption& area :
         activeUniversityAreaOptions(countryGroup, destination, universities))
        if (area.label == areaLabel)
            return area;
    return std::nullopt;
}

// Gives an empty text for blank input, for a URL that does not parse and for one without a host.
QString sourceDomain(const QString& url) {
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl parsed(trimmed, QUrl::TolerantMode);
    if (!parsed.isValid())
        return {};
    return parsed.host().toLower();
}

bool isThirdPartyCourseSourceUrl(const QString& url) {
    const QString domain = sourceDomain(url);
    return !domain.isEmpty() && thirdPartyCourseSourceHosts().contains(domain);
}

// Looks only at the stored address: it has to be non-blank with a host outside the third-party
// list. The page itself is not consulted.
bool hasVerifiedOfficialCourseSource(const Course& course) {
    const QString source = course.sourceUrl.trimmed();
    return !source.isEmpty() && !isThirdPartyCourseSourceUrl(source);
}

// The course and university names each go in quotation marks, which search engines commonly read
// as an exact phrase; the words after them stay unquoted.
QString buildOfficialCourseSearchUrl(const University& university, const Course& course) {
    return webSearchUrl(u'"' + course.name + QStringLiteral("\" \"") + university.name +
                        QStringLiteral("\" official course"));
}

QString buildOfficialUniversitySearchUrl(const University& university) {
    return webSearchUrl(u'"' + university.name + QStringLiteral("\" ") +
                        placeOf(university, QStringLiteral(" ")) +
                        QStringLiteral(" official university website"));
}

// The place is left out only when both city and country are blank; with one of them, that one
// stands alone without a comma.
QString buildStudentFacingUniversityNote(const University& university) {
    const QString place = placeOf(university, QStringLiteral(", "));
    const QString first =
        place.isEmpty()
            ? university.name + QStringLiteral(" is listed in the Velmora university catalogue.")
            : university.name + QStringLiteral(" is listed in the Velmora university catalogue for ") +
                  place + u'.';
    // A university without courses gets a sentence of its own instead of a count of 0.
    const QString courses =
        university.courses.empty()
            ? QStringLiteral("Course titles are added here as they become available in the live catalogue.")
            : QString::number(university.courses.size()) +
                  QStringLiteral(
                      " course titles are currently listed in the live catalogue for this university.");
    return first + u' ' + courses +
           QStringLiteral(
               " Use the official university website to confirm the latest entry requirements, tuition "
               "fees, deadlines, modules, and course availability before making decisions.");
}
