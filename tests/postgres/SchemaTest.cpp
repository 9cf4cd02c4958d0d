/*
 * Runs createSchema on databases in four states: complete, without tables, with the wrong indexes,
 * and marked with a newer version. The tests alter the tables over the direct connection, call the
 * engine, then compare what is there with the version and the fields the program declares. One
 * stored document shows that rows survive or can be written again.
 */
#include "PostgresEngineTest.h"

#include "cloud/Documents.h"

using namespace cloud;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

class Schema : public PostgresEngineTest {
protected:
    QStringList documentIndexes() {
        const postgres::Result rows = tables().exec(
            "SELECT indexname::text FROM pg_indexes WHERE tablename = 'documents' AND indexname <> 'documents_pkey'"
            " ORDER BY indexname");
        QStringList names;
        for (int row = 0; row < rows.rows(); ++row)
            names << rows.text(row, 0);
        return names;
    }
    static QStringList declaredIndexes() {
        QStringList names;
        for (const QString& field : DocumentStore::indexedFields())
            names << "documents_by_" + field;
        // The lists are compared in order, so this side is sorted as the query sorts the other.
        names.sort();
        return names;
    }
    void setThing() {
        transact([](PostgresRows& rows) { rows.apply({Write::Kind::Set, Path{"things", "kept"}, Map{{"v", 1}}}); });
    }
    Map thing() {
        return transact([](PostgresRows& rows) { return rows.get(Path{"things", "kept"}).data; });
    }
};

} // namespace

TEST_F(Schema, MakingTheSchemaAgainKeepsTheRowsAndTheDeclaredIndexes) {
    setThing();
    // The tables exist already, as setThing has just used them, so both calls are repeats.
    engine.createSchema();
    engine.createSchema();
    EXPECT_EQ(thing(), (Map{{"v", 1}}));
    EXPECT_EQ(countRows("SELECT version FROM schema_version"), PostgresEngine::schemaVersion);
    // A repeat must not add a second version row.
    EXPECT_EQ(countRows("SELECT count(*) FROM schema_version"), 1);
    EXPECT_EQ(documentIndexes(), declaredIndexes());
}

TEST_F(Schema, AnEmptyDatabaseGetsEveryTable) {
    // CASCADE takes the tables along with the schema; public is then made again, empty, for
    // createSchema to fill.
    tables().command("DROP SCHEMA public CASCADE");
    tables().command("CREATE SCHEMA public");
    // The engine that fails here on the absent tables must still work for the calls after it.
    EXPECT_EQ(failureCodeOf([&] { thing(); }), "internal");
    engine.createSchema();
    setThing();
    EXPECT_EQ(thing(), (Map{{"v", 1}}));
    EXPECT_EQ(documentIndexes(), declaredIndexes());
}

TEST_F(Schema, IndexesOutsideTheDeclaredListAreDropped) {
    // One index too many and one too few: createSchema has to drop the first and make the second
    // again. PostgreSQL folds the unquoted name to documents_by_madeup.
    tables().command("CREATE INDEX documents_by_madeUp ON documents (collection, (fields -> 'madeUp'))");
    tables().command("DROP INDEX documents_by_email");
    engine.createSchema();
    EXPECT_EQ(documentIndexes(), declaredIndexes());
}

TEST_F(Schema, ADatabaseOfANewerVersionIsRefused) {
    setThing();
    tables().exec("UPDATE schema_version SET version = $1", {PostgresEngine::schemaVersion + 1});
    EXPECT_EQ(failureOf([&] { engine.createSchema(); }),
              QStringLiteral("failed-precondition: The database holds tables of version %1, newer than the version "
                             "%2 this program knows: it needs a newer program.")
                  .arg(PostgresEngine::schemaVersion + 1)
                  .arg(PostgresEngine::schemaVersion));
    // The refusal changes nothing: the newer version number stays, and the row can still be read.
    EXPECT_EQ(countRows("SELECT version FROM schema_version"), PostgresEngine::schemaVersion + 1);
    EXPECT_EQ(thing(), (Map{{"v", 1}}));
}
