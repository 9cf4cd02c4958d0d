#pragma once

#include "records/University.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A word index of one catalogue list, so a search touches only the courses and universities that hold
// its tokens. The words are the runs of a-z and 0-9 of the search texts; a query token is made of those
// characters only, so it occurs in a search text exactly when it occurs in one of the text's words. The
// index therefore gives what matching every search text gives (courseMatchesSearch,
// similarCoursesForQuery), in the same order.
class CatalogSearchIndex {
public:
    // Builds the index of the list; of() finds it for that list from then on.
    static std::shared_ptr<const CatalogSearchIndex> make(QList<records::University> catalogue);
    // The same on a pool thread.
    static QFuture<std::shared_ptr<const CatalogSearchIndex>> build(QList<records::University> catalogue);
    // The index made for this very list (the same list object or a copy of it, not an equal list), while
    // it is alive. The index holds a copy of its list, so the list is never changed in place under it.
    static std::shared_ptr<const CatalogSearchIndex> of(const QList<records::University>& catalogue);

    ~CatalogSearchIndex();
    CatalogSearchIndex(const CatalogSearchIndex&) = delete;
    CatalogSearchIndex& operator=(const CatalogSearchIndex&) = delete;

    const QList<records::University>& catalogue() const { return catalogue_; }

    // similarCoursesForQuery over every course of the catalogue, in list order.
    std::vector<records::Course> similarCourses(const QString& query,
                                                const std::vector<records::Course>& exclude = {}) const;

    class Search;

private:
    // Which documents (courses or universities) hold each word.
    struct Words {
        std::vector<QStringView> words;
        std::vector<std::vector<quint32>> postings;

        // The words of the texts, each text a document numbered by its position.
        static Words of(const std::vector<QString>& texts);
        // The documents holding the token, as a bit per document.
        std::vector<quint64> containing(QStringView token, size_t documents) const;
    };

    explicit CatalogSearchIndex(QList<records::University> catalogue);

    const QList<records::University> catalogue_;
    // Every course in list order, and where each university's courses start (one more entry at the end).
    std::vector<const records::Course*> courses_;
    std::vector<quint32> firstCourse_;
    std::vector<QString> courseTexts_;
    std::vector<QString> universityTexts_;
    Words courseWords_;
    Words universityWords_;
    // The courses of each level, campus and tag (each course once per tag).
    QHash<QString, std::vector<quint32>> byLevel_;
    QHash<QString, std::vector<quint32>> byCampus_;
    QHash<QString, std::vector<quint32>> byTag_;
};

// One query over an index: the courses and universities holding each of its tokens, worked out once for
// all the universities a search lists.
class CatalogSearchIndex::Search {
public:
    Search(const CatalogSearchIndex& index, const QString& query);

    // The positions in the university's course list of the courses that match (courseMatchesSearch),
    // only those at the level when one is given.
    std::vector<qsizetype> matchingCourses(qsizetype university, const QString* level) const;
    // similarCoursesForQuery of the university's courses (at the level when one is given).
    std::vector<records::Course> similarCourses(qsizetype university, const QString* level) const;
    // The university's own text holds the query, or each of its tokens (a query without tokens counts
    // as held).
    bool universityMatches(qsizetype university) const;

private:
    friend class CatalogSearchIndex;

    // The query's points for the course: 12 for the phrase, 3 for each token it holds.
    int score(quint32 course) const;
    bool holdsPhrase(quint32 course) const;

    const CatalogSearchIndex& index_;
    QString phrase_;
    QStringList tokens_;
    // Per distinct token: how often the query has it and which courses hold it.
    std::vector<int> repeats_;
    std::vector<std::vector<quint64>> courseHolding_;
    // Courses holding every token and any token; universities holding every token.
    std::vector<quint64> allTokens_;
    std::vector<quint64> anyToken_;
    std::vector<quint64> universityAllTokens_;
};
