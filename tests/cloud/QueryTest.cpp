/*
 * Checks how the embedded database answers queries: which documents an equality filter matches, in
 * what order results come back, how paging resumes from a cursor, and which SQLite indexes exist
 * on the documents table. The fixture opens a backend in a temporary folder and writes a small set
 * of documents whose values differ mainly in kind. Table-driven cases then compare ordered
 * identifier lists. The index tests also reach past the database to run raw SQL through the
 * backend's worker, and two of them close and reopen the same folder, because the index list is
 * put right on opening.
 */
#include "TempDataDir.h"

#include "cloud/CloudError.h"

using namespace cloud;

namespace {

class QueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // d1 and d2 differ in kind where they look alike: n is 1 against 1.0, flag is true against
        // 1. d4 holds n as text and has no flag; d5 has a null status and neither n nor at. The
        // expected lists below depend on these gaps, so a change here shifts many cases.
        WriteBatch batch;
        batch.set(docs.child("d1"), Map{{"status", "open"}, {"n", 1}, {"flag", true}, {"at", Timestamp{300}}});
        batch.set(docs.child("d2"), Map{{"status", "open"}, {"n", 1.0}, {"flag", 1}, {"at", Timestamp{100}}});
        batch.set(docs.child("d3"), Map{{"status", "closed"}, {"n", 2}, {"flag", false}, {"at", Timestamp{200}}});
        batch.set(docs.child("d4"), Map{{"status", "open"}, {"n", "1"}, {"at", Timestamp{200}}});
        batch.set(docs.child("d5"), Map{{"status", Value()}, {"tags", List{"a", "b"}}});
        // Sits in another collection with a matching status, so a query that ignored its
        // collection would return d6 as well.
        batch.set(Path{"other", "d6"}, Map{{"status", "open"}});
        await(db.commit(batch));
    }

    // Keeps the order in which the query returned the documents, so comparing two lists checks
    // sorting as well as membership.
    QStringList ids(const Query& query) {
        QStringList result;
        for (const auto& doc : await(db.query(query)))
            result << doc.id();
        return result;
    }

    // Declaration order matters: the backend is opened from folder and db refers into the backend.
    // Destruction runs in reverse, so the backend goes before the folder it was opened from.
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.open();
    Database& db = backend->database();
    const Path docs{"things"};
};

} // namespace

TEST_F(QueryTest, EqualityFiltersAreTypeStrict) {
    const std::vector<std::tuple<const char*, Query, QStringList>> cases = {
        {"text", Query(docs).where("status", "open"), {"d1", "d2", "d4"}},
        {"integer meets double", Query(docs).where("n", 1), {"d1", "d2"}},
        {"double meets integer", Query(docs).where("n", 1.0), {"d1", "d2"}},
        {"text is not a number", Query(docs).where("n", "1"), {"d4"}},
        {"true is not 1", Query(docs).where("flag", true), {"d1"}},
        {"1 is not true", Query(docs).where("flag", 1), {"d2"}},
        {"false", Query(docs).where("flag", false), {"d3"}},
        {"null matches only null", Query(docs).where("status", Value()), {"d5"}},
        {"missing never matches", Query(docs).where("tags", List{"a"}), {}},
        {"list", Query(docs).where("tags", List{"a", "b"}), {"d5"}},
        {"timestamp", Query(docs).where("at", Timestamp{200}), {"d3", "d4"}},
        {"two filters", Query(docs).where("status", "open").where("n", 1), {"d1", "d2"}},
        {"no filter, by identifier", Query(docs), {"d1", "d2", "d3", "d4", "d5"}},
    };
    for (const auto& [name, query, expected] : cases)
        EXPECT_EQ(ids(query), expected) << name;
}

TEST_F(QueryTest, OrderingLeavesOutDocumentsWithoutTheKeyAndBreaksTiesByIdentifier) {
    // Identifier ties follow the direction of the sort: d3 and d4 share timestamp 200 and come out
    // as d4, d3 when descending. With two keys, closed sorts before open, giving d3, then the open
    // ones by falling time: d1 (300), d4 (200), d2 (100). d5 drops out as it has no at.
    const std::vector<std::tuple<const char*, Query, QStringList>> cases = {
        {"timestamp ascending", Query(docs).orderBy("at"), {"d2", "d3", "d4", "d1"}},
        {"timestamp descending", Query(docs).orderBy("at", Direction::Descending), {"d1", "d4", "d3", "d2"}},
        // Numbers before text; 1 and 1.0 tie and fall back to the identifier.
        {"mixed kinds", Query(docs).orderBy("n"), {"d1", "d2", "d3", "d4"}},
        {"two keys", Query(docs).orderBy("status").orderBy("at", Direction::Descending), {"d3", "d1", "d4", "d2"}},
        {"filter and order", Query(docs).where("status", "open").orderBy("at"), {"d2", "d4", "d1"}},
        {"limit", Query(docs).orderBy("at").limit(2), {"d2", "d3"}},
        {"limit zero", Query(docs).limit(0), {}},
    };
    for (const auto& [name, query, expected] : cases)
        EXPECT_EQ(ids(query), expected) << name;
}

TEST_F(QueryTest, PagesWithStartAfterCoverEverythingOnce) {
    WriteBatch batch;
    // Ranks 0 to 3 occur four times and 4 to 6 three times, so pages of ten split equal ranks.
    // Ascending, page one takes all of ranks 0 and 1, then p02 and p09; page two must resume at
    // p16, which rank alone could not tell. Zero padding keeps identifiers in numeric order as
    // text.
    for (int i = 0; i < 25; ++i)
        batch.set(Path{"pages", QString("p%1").arg(i, 2, 10, QChar('0'))}, Map{{"rank", i % 7}});
    await(db.commit(batch));

    for (Direction direction : {Direction::Ascending, Direction::Descending}) {
        QStringList all;
        std::optional<DocumentSnapshot> last;
        // Three pages are enough (10, 10, 5); the bound ends the loop if a cursor fails to
        // advance.
        for (int page = 0; page < 10; ++page) {
            Query query = Query(Path{"pages"}).orderBy("rank", direction).limit(10);
            if (last)
                query.startAfter(*last);
            const auto docs = await(db.query(query));
            for (const auto& doc : docs)
                all << doc.id();
            // A short page is the last one. Leaving here also keeps back() from being called on an
            // empty result.
            if (docs.size() < 10)
                break;
            last = docs.back();
        }
        QStringList expected;
        for (const auto& doc : await(db.query(Query(Path{"pages"}).orderBy("rank", direction))))
            expected << doc.id();
        // Both lists come from queries and could lack the same documents, so the total is checked
        // against the number written.
        EXPECT_EQ(all.size(), 25);
        EXPECT_EQ(all, expected);
    }
}

TEST_F(QueryTest, StartAfterUsesTheCursorsValuesEvenWhenTheDocumentChanged) {
    const auto first = await(db.query(Query(docs).orderBy("at").limit(1)));
    ASSERT_EQ(first.size(), 1u);
    // The cursor is d2, with timestamp 100. Once it is deleted, its position can come only from
    // the snapshot, not from a fresh read.
    await(db.remove(docs.child("d2")));
    EXPECT_EQ(ids(Query(docs).orderBy("at").startAfter(first.front())), (QStringList{"d3", "d4", "d1"}));

    // A snapshot without the sort key gives no position to continue from, so this must fail rather
    // than start from the beginning.
    DocumentSnapshot withoutKey{docs.child("d5"), true, Map{}};
    EXPECT_THROW(await(db.query(Query(docs).orderBy("at").startAfter(withoutKey))), CloudError);
}

namespace {

// Counts every index SQLite lists for the table, including the automatic one behind the primary
// key; hence the extra 1 in the comparisons below.
qint64 indexCount(EmbeddedBackend& backend) {
    return backend.worker().runBlocking([](SqliteConnection& connection) {
        auto count = connection.prepare(
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'documents'");
        count.step();
        return count.integer(0);
    });
}

} // namespace

TEST_F(QueryTest, IndexesComeOnlyFromTheDeclaredFieldsWhateverIsQueried) {
    const qint64 before = indexCount(*backend);
    for (int i = 0; i < 200; ++i) {
        // A new field name on each pass, queried with text and with a number, would add up to 200
        // indexes if querying created them.
        const QString field = QStringLiteral("madeUp%1").arg(i);
        EXPECT_TRUE(ids(Query(docs).where(field, "x")).isEmpty());
        EXPECT_TRUE(ids(Query(docs).where(field, i)).isEmpty());
    }
    EXPECT_EQ(indexCount(*backend), before);
    // Filters on undeclared fields still find their documents, and declared ones use their index.
    EXPECT_EQ(ids(Query(docs).where("status", "closed")), QStringList{"d3"});
    await(db.set(docs.child("d7"), Map{{"studentEmail", "ann@example.com"}}));
    EXPECT_EQ(ids(Query(docs).where("studentEmail", "ann@example.com")), QStringList{"d7"});
}

TEST(DocumentIndexes, OpeningDropsIndexesOutsideTheDeclaredList) {
    TempDataDir folder;
    {
        auto backend = folder.open();
        backend->worker().runBlocking([](SqliteConnection& connection) {
            connection.exec("CREATE INDEX \"documents_by_madeUp\" ON documents (collection, "
                            "json_extract(data, '$.\"madeUp\"'))");
        });
        // Two above the declared count: the primary key's index and the one just added by hand.
        EXPECT_EQ(indexCount(*backend), qint64(DocumentStore::indexedFields().size()) + 2);
    }
    auto reopened = folder.open();
    // The declared indexes and the primary key's own.
    EXPECT_EQ(indexCount(*reopened), qint64(DocumentStore::indexedFields().size()) + 1);
}

TEST(DocumentIndexes, ADamagedDocumentIsNamedByQueriesAndSetAsideWhenOpeningRebuildsTheIndexes) {
    TempDataDir folder;
    // Turns the outcome into text, "code: message" or "ok", so one comparison covers both whether
    // the query failed and how.
    const auto failure = [](QCoro::Task<std::vector<DocumentSnapshot>>&& task) {
        try {
            await(std::move(task));
        } catch (const CloudError& e) {
            return e.code() + ": " + e.message();
        }
        return QStringLiteral("ok");
    };
    const QString named = "data-loss: The stored document things/broken is damaged and cannot be read.";
    {
        auto backend = folder.open();
        await(backend->database().set(Path{"things", "kept"}, Map{{"studentEmail", "ann@example.com"}}));
        // Damage gets in only while the indexes are missing.
        backend->worker().runBlocking([](SqliteConnection& connection) {
            for (const QString& field : DocumentStore::indexedFields())
                connection.exec(("DROP INDEX \"documents_by_" + field.toStdString() + "\"").c_str());
            // The text breaks off inside a key, so it is not valid JSON. Raw SQL puts it in the
            // table without going through Database::set.
            connection.exec(
                "INSERT INTO documents (collection, id, data) VALUES ('things', 'broken', '{\"stud')");
        });
        Database& db = backend->database();
        // Filtered, ordered and plain queries all have to name the damaged document, even though
        // the intact one matches too. A query on another collection is unaffected.
        EXPECT_EQ(failure(db.query(Query(Path{"things"}).where("studentEmail", "ann@example.com"))), named);
        EXPECT_EQ(failure(db.query(Query(Path{"things"}).orderBy("studentEmail"))), named);
        EXPECT_EQ(failure(db.query(Query(Path{"things"}))), named);
        EXPECT_EQ(failure(db.query(Query(Path{"others"}))), "ok");
    }
    auto reopened = folder.open();
    EXPECT_EQ(indexCount(*reopened), qint64(DocumentStore::indexedFields().size()) + 1);
    const Query owned = Query(Path{"things"}).where("studentEmail", "ann@example.com");
    // The same filter that failed before reopening now succeeds, as the damaged row no longer
    // stands in the collection.
    const auto found = await(reopened->database().query(owned));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id(), "kept");
    const QString kept = reopened->worker().runBlocking([](SqliteConnection& connection) {
        auto select =
            connection.prepare("SELECT collection || '/' || id || ' ' || data FROM damaged_documents");
        // No row gives an empty string, which fails the comparison below. The expected text shows
        // that the broken data is kept unaltered along with its collection and identifier.
        return select.step() ? select.text(0) : QString();
    });
    EXPECT_EQ(kept, "things/broken {\"stud");
}
