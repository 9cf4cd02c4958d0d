/*
 * Answers course and university searches from word postings, so that a query need not scan every
 * search text. Building numbers all courses in one run across the universities, cuts the texts
 * into words and notes which documents hold each word. A Search turns each distinct query token
 * into bit sets over those numbers; matching combines the sets, and scoring adds up points and
 * passes candidates through BestFour. A registry behind one mutex finds a live index by the
 * address of its list's elements. It holds weak references only, so callers own the index, and a
 * Search, which keeps a plain reference, must not outlive it.
 */
#include "CatalogSearchIndex.h"

#include "CatalogSearch.h"

#include <QPromise>
#include <QSet>
#include <QStringMatcher>
#include <QThreadPool>

#include <algorithm>
#include <bit>
#include <mutex>
#include <unordered_map>

using records::Course;
using records::University;

namespace {

// Only ASCII letters and digits count, and only lower case, so texts must be lower-cased first. An
// accented letter ends a word just as a space does.
bool isWordCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

using Bits = std::vector<quint64>;

// Rounds up to whole 64-bit words: 65 documents take (65 + 63) / 64 = 2 words, and none take 0.
Bits noBits(size_t count) {
    return Bits((count + 63) / 64, 0);
}

// There is no bounds check, so i must lie below the count the set was made for. Bit 70 is bit 6 of
// word 1.
bool test(const Bits& bits, quint32 i) {
    return (bits[i / 64] >> (i % 64)) & 1;
}

// Calls f with every set bit in [begin, end), in order.
template <class F> void forEachBit(const Bits& bits, quint32 begin, quint32 end, F f) {
    for (quint32 word = begin / 64; word * 64 < end; ++word) {
        quint64 w = bits[word];
        // Drops the bits below begin in the first word: for begin 70 the shift by 6 clears bits 64
        // to 69.
        if (word == begin / 64)
            w &= ~quint64(0) << (begin % 64);
        while (w) {
            const quint32 i = word * 64 + quint32(std::countr_zero(w));
            // Bits come in rising order, so the first one at or past end finishes the whole walk.
            if (i >= end)
                return;
            f(i);
            // Clears the lowest set bit, the one just handed to f: binary 1100 becomes 1000.
            w &= w - 1;
        }
    }
}

// The indexes alive, by the identity of their list's elements.
struct Registry {
    std::mutex mutex;
    // The raw pointer lets a destructor recognise its own entry, since by then the weak reference
    // has expired and can no longer tell whose it was.
    std::unordered_map<const void*,
                       std::pair<const CatalogSearchIndex*, std::weak_ptr<const CatalogSearchIndex>>>
        entries;
};

Registry& registry() {
    static Registry r;
    return r;
}

struct Scored {
    int score;
    const Course* course;
    quint32 position;
};

// The best four as similarCoursesForQuery orders them (score, then name, then list position), kept while
// the candidates come in list order: most are turned away on their score alone.
class BestFour {
public:
    // Once four are held, a candidate that does not beat the last is dropped before the excluded
    // check, so the name lookup runs only for real contenders. The list briefly grows to five,
    // then loses its worst.
    template <class Excluded> void offer(const Scored& candidate, Excluded excluded) {
        if (best_.size() == 4 && !before(candidate, best_.back()))
            return;
        if (excluded(*candidate.course))
            return;
        best_.insert(std::upper_bound(best_.begin(), best_.end(), candidate, before), candidate);
        if (best_.size() > 4)
            best_.pop_back();
    }

    std::vector<Course> courses() const {
        std::vector<Course> courses;
        courses.reserve(best_.size());
        for (const Scored& scored : best_)
            courses.push_back(*scored.course);
        return courses;
    }

private:
    static bool before(const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.course->name != b.course->name)
            return a.course->name < b.course->name;
        // No two candidates share a position, so the order is total and the result does not depend
        // on the order in which candidates are offered.
        return a.position < b.position;
    }

    std::vector<Scored> best_;
};

} // namespace

// Numbers each distinct word by first appearance, with postings[n] belonging to words[n]. The
// words are views into the given texts, so those strings must stay alive and unchanged as long as
// the result is used.
CatalogSearchIndex::Words CatalogSearchIndex::Words::of(const std::vector<QString>& texts) {
    Words collected;
    std::unordered_map<QStringView, quint32, decltype([](QStringView v) { return qHash(v); })> ids;
    for (quint32 document = 0; document < texts.size(); ++document) {
        const QString& text = texts[document];
        qsizetype start = -1;
        // Runs one step past the end so that a word closing the text is recorded too: in "law
        // 101", i = 3 closes "law" and i = 7 closes "101".
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool inside = i < text.size() && isWordCharacter(text[i]);
            if (inside && start < 0) {
                start = i;
            } else if (!inside && start >= 0) {
                const QStringView word = QStringView(text).mid(start, i - start);
                start = -1;
                auto [found, added] = ids.try_emplace(word, quint32(collected.words.size()));
                if (added) {
                    collected.words.push_back(word);
                    collected.postings.emplace_back();
                }
                std::vector<quint32>& documents = collected.postings[found->second];
                // Documents are visited in rising order, so looking at the last entry is enough to
                // keep each posting list sorted and free of duplicates.
                if (documents.empty() || documents.back() != document)
                    documents.push_back(document);
            }
        }
    }
    return collected;
}

// Tests the token against each distinct word once, as a substring: "eng" finds "engineering". A
// document reached through several words simply has its bit set again. The count must cover every
// document number in the postings.
std::vector<quint64> CatalogSearchIndex::Words::containing(QStringView token, size_t documents) const {
    Bits bits = noBits(documents);
    const QStringMatcher matcher(token.toString());
    for (size_t w = 0; w < words.size(); ++w) {
        if (words[w].size() < token.size() || matcher.indexIn(words[w]) < 0)
            continue;
        for (quint32 document : postings[w])
            bits[document / 64] |= quint64(1) << (document % 64);
    }
    return bits;
}

CatalogSearchIndex::CatalogSearchIndex(QList<University> catalogue)
    : catalogue_(std::move(catalogue)) {
    firstCourse_.reserve(size_t(catalogue_.size()) + 1);
    universityTexts_.reserve(size_t(catalogue_.size()));
    for (const University& university : catalogue_) {
        // Universities with 2, 0 and 3 courses give 0, 2, 2, 5: university u owns the numbers from
        // entry u up to entry u + 1, and the closing entry makes that hold for the last one.
        firstCourse_.push_back(quint32(courses_.size()));
        universityTexts_.push_back(universitySearchHaystack(university));
        for (const Course& course : university.courses)
            courses_.push_back(&course);
    }
    firstCourse_.push_back(quint32(courses_.size()));
    courseTexts_.reserve(courses_.size());
    for (const Course* course : courses_)
        courseTexts_.push_back(courseSearchHaystack(*course));
    // Both word lists point into the texts, which stay as they are from here on.
    universityWords_ = Words::of(universityTexts_);
    courseWords_ = Words::of(courseTexts_);
    for (quint32 c = 0; c < courses_.size(); ++c) {
        const Course& course = *courses_[c];
        // An empty level is indexed like any other, while an empty campus is left out, so courses
        // without a campus do not count as sharing one.
        byLevel_[course.level].push_back(c);
        if (!course.campus.isEmpty())
            byCampus_[course.campus].push_back(c);
        for (const QString& tag : course.tags) {
            std::vector<quint32>& tagged = byTag_[tag];
            if (tagged.empty() || tagged.back() != c)
                tagged.push_back(c);
        }
    }
}

// A later index of the same list may have taken over the entry, so only an entry still naming this
// index is removed. The list itself is released after this body, so its address cannot be reused
// while the entry stands.
CatalogSearchIndex::~CatalogSearchIndex() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.entries.find(catalogue_.constData());
        found != r.entries.end() && found->second.first == this)
        r.entries.erase(found);
}

std::shared_ptr<const CatalogSearchIndex> CatalogSearchIndex::make(QList<University> catalogue) {
    std::shared_ptr<const CatalogSearchIndex> index(new CatalogSearchIndex(std::move(catalogue)));
    // An empty list has no elements to be known by, so its index is returned but not registered.
    if (!index->catalogue_.isEmpty()) {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.entries[index->catalogue_.constData()] = {index.get(), index};
    }
    return index;
}

QFuture<std::shared_ptr<const CatalogSearchIndex>> CatalogSearchIndex::build(QList<University> catalogue) {
    // The task is stored as a copyable callable and QPromise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<QPromise<std::shared_ptr<const CatalogSearchIndex>>>();
    QFuture<std::shared_ptr<const CatalogSearchIndex>> built = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, catalogue = std::move(catalogue)]() mutable {
        promise->addResult(make(std::move(catalogue)));
        promise->finish();
    });
    return built;
}

std::shared_ptr<const CatalogSearchIndex> CatalogSearchIndex::of(const QList<University>& catalogue) {
    if (catalogue.isEmpty())
        return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto found = r.entries.find(catalogue.constData());
    if (found == r.entries.end())
        return nullptr;
    // Gives null when the last owner has let go but the destructor has not yet removed the entry.
    std::shared_ptr<const CatalogSearchIndex> index = found->second.second.lock();
    // The same address with another length is not the same list.
    return index && index->catalogue_.size() == catalogue.size() ? index : nullptr;
}

// Adds points per course across the whole catalogue. For "data science", a course holding the
// phrase gets 3 + 3 + 12 = 18; sharing the reference's level, campus and one tag brings it to 25.
std::vector<Course> CatalogSearchIndex::similarCourses(const QString& query,
                                                       const std::vector<Course>& exclude) const {
    const Search search(*this, query);
    const quint32 count = quint32(courses_.size());
    std::vector<int> scores(count, 0);
    std::vector<quint32> touched;
    const auto add = [&](quint32 c, int points) {
        // Points are always positive, so a zero score means the course has not been seen, and each
        // course enters the list once.
        if (scores[c] == 0)
            touched.push_back(c);
        scores[c] += points;
    };
    for (size_t t = 0; t < search.courseHolding_.size(); ++t)
        forEachBit(search.courseHolding_[t], 0, count, [&](quint32 c) { add(c, 3 * search.repeats_[t]); });
    if (!search.phrase_.isEmpty()) {
        // A query such as "&" has no tokens and so no bit sets to narrow the courses; every text
        // is checked for the phrase.
        if (search.tokens_.isEmpty()) {
            for (quint32 c = 0; c < count; ++c)
                if (search.holdsPhrase(c))
                    add(c, 12);
        } else {
            forEachBit(search.allTokens_, 0, count, [&](quint32 c) {
                if (search.holdsPhrase(c))
                    add(c, 12);
            });
        }
    }
    if (!exclude.empty()) {
        const Course& reference = exclude.front();
        const auto addAll = [&](const QHash<QString, std::vector<quint32>>& by, const QString& key,
                                int points) {
            if (const auto found = by.constFind(key); found != by.cend())
                for (quint32 c : *found)
                    add(c, points);
        };
        addAll(byLevel_, reference.level, 3);
        if (!reference.campus.isEmpty())
            addAll(byCampus_, reference.campus, 1);
        // As a set, a tag the reference lists twice still earns its points once.
        const QSet<QString> tags(reference.tags.cbegin(), reference.tags.cend());
        for (const QString& tag : tags)
            addAll(byTag_, tag, 3);
    }
    // Exclusion goes by name, so every course sharing an excluded name is left out, including the
    // reference, which would otherwise score on its own level.
    QSet<QString> excludedNames;
    for (const Course& course : exclude)
        excludedNames.insert(course.name);
    BestFour best;
    for (quint32 c : touched)
        best.offer({scores[c], courses_[c], c},
                   [&](const Course& course) { return excludedNames.contains(course.name); });
    return best.courses();
}

// Repeated tokens are looked up once and counted: "law and law" gives repeats 2 and 1. The tokens
// are cut from the phrase, so phrase_ must stay declared before tokens_. Without tokens all bit
// sets stay empty, and callers must check tokens_ before reading them.
CatalogSearchIndex::Search::Search(const CatalogSearchIndex& index, const QString& query)
    : index_(index)
    , phrase_(query.trimmed().toLower())
    , tokens_(courseSearchTokens(phrase_)) {
    const size_t courses = index.courses_.size();
    const size_t universities = index.universityTexts_.size();
    QStringList distinct;
    for (const QString& token : std::as_const(tokens_)) {
        const qsizetype at = distinct.indexOf(token);
        if (at >= 0) {
            ++repeats_[size_t(at)];
            continue;
        }
        distinct << token;
        repeats_.push_back(1);
        courseHolding_.push_back(index.courseWords_.containing(token, courses));
        Bits universitiesHolding = index.universityWords_.containing(token, universities);
        // The first token seeds the sets; starting the "all" sets from zeros would leave them
        // empty after every AND.
        if (distinct.size() == 1) {
            allTokens_ = courseHolding_.back();
            anyToken_ = courseHolding_.back();
            universityAllTokens_ = std::move(universitiesHolding);
        } else {
            for (size_t w = 0; w < allTokens_.size(); ++w) {
                allTokens_[w] &= courseHolding_.back()[w];
                anyToken_[w] |= courseHolding_.back()[w];
            }
            for (size_t w = 0; w < universityAllTokens_.size(); ++w)
                universityAllTokens_[w] &= universitiesHolding[w];
        }
    }
}

// An empty phrase is contained in any text, so callers rule that out first.
bool CatalogSearchIndex::Search::holdsPhrase(quint32 course) const {
    return index_.courseTexts_[course].contains(phrase_);
}

// With no tokens, "all" stays true and the phrase alone decides between 12 and 0. "law law" earns
// 6 for the repeated token, and 12 more only where the text has "law law" itself.
int CatalogSearchIndex::Search::score(quint32 course) const {
    int points = 0;
    bool all = true;
    for (size_t t = 0; t < courseHolding_.size(); ++t) {
        if (test(courseHolding_[t], course))
            points += 3 * repeats_[t];
        else
            all = false;
    }
    // The phrase holds every token, so only a course holding them all can hold it.
    if (!phrase_.isEmpty() && all && holdsPhrase(course))
        points += 12;
    return points;
}

std::vector<qsizetype> CatalogSearchIndex::Search::matchingCourses(qsizetype university,
                                                                   const QString* level) const {
    std::vector<qsizetype> matching;
    // A blank query matches no course here, although universityMatches answers true for it.
    if (phrase_.isEmpty())
        return matching;
    const quint32 begin = index_.firstCourse_[size_t(university)];
    const quint32 end = index_.firstCourse_[size_t(university) + 1];
    const auto take = [&](quint32 c) {
        // Turns the catalogue-wide number into a position in the university's own list: with
        // courses starting at 70, number 72 becomes 2.
        if (!level || index_.courses_[c]->level == *level)
            matching.push_back(qsizetype(c - begin));
    };
    // A query with tokens matches exactly when every token is held (the phrase holds them all); one
    // without tokens has only its phrase to look for.
    if (!tokens_.isEmpty()) {
        forEachBit(allTokens_, begin, end, take);
    } else {
        for (quint32 c = begin; c < end; ++c)
            if (holdsPhrase(c))
                take(c);
    }
    return matching;
}

std::vector<Course> CatalogSearchIndex::Search::similarCourses(qsizetype university,
                                                               const QString* level) const {
    const quint32 begin = index_.firstCourse_[size_t(university)];
    const quint32 end = index_.firstCourse_[size_t(university) + 1];
    BestFour best;
    const auto consider = [&](quint32 c) {
        const Course* course = index_.courses_[c];
        if (level && course->level != *level)
            return;
        if (const int points = score(c); points > 0)
            best.offer({points, course, c}, [](const Course&) { return false; });
    };
    if (!tokens_.isEmpty()) {
        // A course holding none of the tokens would score 0, so walking only the "any" set loses
        // nothing.
        forEachBit(anyToken_, begin, end, consider);
    } else if (!phrase_.isEmpty()) {
        for (quint32 c = begin; c < end; ++c)
            consider(c);
    }
    return best.courses();
}

bool CatalogSearchIndex::Search::universityMatches(qsizetype university) const {
    // The token check must come first, because the bit set is empty for a query without tokens.
    return tokens_.isEmpty() || test(universityAllTokens_, quint32(university));
}
