/*
 * Makes the tables the server needs, brings them up to the current version, and refuses a database
 * whose version does not fit. createSchema() does its work in one transaction, so a failed
 * statement leaves the database as it was, while checkSchema() only reads. Both start with open(),
 * which connects when needed and turns away a call made while a transaction is open. Both take the
 * version from heldSchemaVersion(), and the upgrade runs the steps from there on.
 */
#include "PostgresEngine.h"

#include "cloud/CloudError.h"

namespace postgres {

namespace {

using cloud::CloudError;

// The statements that bring the tables of one version to the next: versionSteps[0] makes version 1
// in an empty database.
const std::vector<std::vector<std::string>> versionSteps = {
    {
        // The stored form (encodeDocument) is the document; `fields` (queryFields) serves the queries.
        "CREATE TABLE documents ("
        " collection text COLLATE \"C\" NOT NULL,"
        " id text COLLATE \"C\" NOT NULL,"
        " data bytea NOT NULL,"
        " fields jsonb NOT NULL,"
        " PRIMARY KEY (collection, id))",

        "CREATE TABLE accounts ("
        " uid text COLLATE \"C\" PRIMARY KEY,"
        " email text COLLATE \"C\" NOT NULL UNIQUE,"
        " password_hash bytea NOT NULL,"
        " display_name text NOT NULL DEFAULT '',"
        " verified boolean NOT NULL DEFAULT false,"
        " staff boolean NOT NULL DEFAULT false,"
        " created_at bigint NOT NULL)",

        "CREATE TABLE sessions ("
        " token_hash text COLLATE \"C\" PRIMARY KEY,"
        " account_uid text COLLATE \"C\" NOT NULL REFERENCES accounts (uid) ON DELETE CASCADE,"
        " second_factor_uid text NOT NULL DEFAULT '',"
        " created_at bigint NOT NULL)",
        "CREATE INDEX sessions_of_account ON sessions (account_uid)",

        "CREATE TABLE second_factors ("
        " uid text COLLATE \"C\" PRIMARY KEY,"
        " account_uid text COLLATE \"C\" NOT NULL REFERENCES accounts (uid) ON DELETE CASCADE,"
        " display_name text NOT NULL DEFAULT '',"
        " factor_id text NOT NULL,"
        " sealed_secret text NOT NULL,"
        " last_step bigint NOT NULL,"
        " enrolled_at bigint NOT NULL)",
        "CREATE INDEX second_factors_of_account ON second_factors (account_uid)",

        "CREATE TABLE sign_in_failures ("
        " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
        " email text COLLATE \"C\" NOT NULL,"
        " at bigint NOT NULL)",
        "CREATE INDEX sign_in_failures_of_email ON sign_in_failures (email, at)",

        "CREATE TABLE password_reset_requests ("
        " email text COLLATE \"C\" PRIMARY KEY,"
        " at bigint NOT NULL)",

        "CREATE TABLE write_charges ("
        " account text COLLATE \"C\" NOT NULL,"
        " at bigint NOT NULL,"
        " messages integer NOT NULL,"
        " posts integer NOT NULL,"
        " writes integer NOT NULL)",
        "CREATE INDEX write_charges_of_account ON write_charges (account, at)",

        "CREATE TABLE files ("
        " path text COLLATE \"C\" PRIMARY KEY,"
        " size bigint NOT NULL,"
        " uploader text NOT NULL DEFAULT '',"
        " download_token text NOT NULL,"
        " stored_at bigint NOT NULL)",
        // Plain rows of at most PostgresRows::chunkBytes each, gone with their file.
        "CREATE TABLE file_chunks ("
        " path text COLLATE \"C\" NOT NULL REFERENCES files (path) ON DELETE CASCADE,"
        " number integer NOT NULL,"
        " bytes bytea NOT NULL,"
        " PRIMARY KEY (path, number))",
    },
};

// Marks the indexes that declareIndexes() manages. The index of the primary key does not begin
// with it and is therefore never dropped.
const QString indexPrefix = QStringLiteral("documents_by_");

// A quote inside the name is doubled: a"b becomes "a""b". The quotes also keep capital letters,
// which the server would otherwise fold to lower case, and the name would no longer match its
// field.
std::string quotedName(const QString& name) {
    return '"' + QString(name).replace(u'"', QLatin1String("\"\"")).toStdString() + '"';
}

// The indexes of DocumentStore::indexedFields(), and no others. An index holds a hash of the field's
// form, not the form itself: a field may hold more than an index entry can.
void declareIndexes(PostgresConnection& db) {
    // starts_with takes the underscores of the prefix literally, where LIKE would read them as
    // wildcards.
    const Result existing = db.exec("SELECT indexname::text FROM pg_indexes"
                                    " WHERE schemaname = current_schema() AND tablename = 'documents'"
                                    " AND starts_with(indexname::text, '" +
                                    indexPrefix.toStdString() + "')");
    for (int row = 0; row < existing.rows(); ++row) {
        const QString name = existing.text(row, 0);
        // What follows the prefix is the field's name, so the index of a field that is no longer
        // listed is dropped.
        if (!cloud::DocumentStore::indexedFields().contains(name.mid(indexPrefix.size())))
            db.command("DROP INDEX " + quotedName(name));
    }
    // IF NOT EXISTS goes by the name alone: an index that is already there stays as it is, even if
    // the expression here is changed. The expression has to match the one PostgresRows::query()
    // writes, or the server cannot use the index for it.
    for (const QString& field : cloud::DocumentStore::indexedFields())
        db.command("CREATE INDEX IF NOT EXISTS " + quotedName(indexPrefix + field) +
                   " ON documents (collection, jsonb_hash_extended(fields -> '" + field.toStdString() + "', 0))");
}

// The version the tables of the database have; 0 when it holds none.
int heldSchemaVersion(PostgresConnection& db) {
    // to_regclass gives NULL for a missing table where a plain SELECT would fail, and a failure
    // would abort the transaction in which createSchema() asks.
    if (!db.exec("SELECT to_regclass('schema_version') IS NOT NULL").boolean(0, 0))
        return 0;
    // An empty table has no highest version and counts as 0, like a missing one.
    return int(db.exec("SELECT coalesce(max(version), 0) FROM schema_version").integer(0, 0));
}

CloudError newerSchema(int version) {
    return CloudError("failed-precondition",
                      QStringLiteral("The database holds tables of version %1, newer than the version %2 "
                                     "this program knows: it needs a newer program.")
                          .arg(version)
                          .arg(PostgresEngine::schemaVersion));
}

} // namespace

void PostgresEngine::open() {
    // Checked before connecting, so that a nested call cannot mix its statements into the open
    // transaction. A broken connection does not count as one, so the call after a lost server may
    // connect again.
    if (connection_.isInTransaction())
        throw CloudError("internal", QStringLiteral("A call of this engine is under way already."));
    connection_.open();
}

void PostgresEngine::createSchema() {
    open();
    connection_.transaction([&] {
        // Two programs making the tables at once would both find them missing.
        connection_.command("SELECT pg_advisory_xact_lock(" + std::to_string(int(LockKind::Schema)) + ", 0)");
        // Read only once the lock is held. A second program waits there until the first has
        // committed, then sees its tables, as read committed gives each statement a fresh view,
        // and has no steps left to run.
        const int version = heldSchemaVersion(connection_);
        if (version > schemaVersion)
            throw newerSchema(version);
        connection_.command("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
        // From version 0 the loop starts with versionSteps[0]; with the current version it runs
        // nothing. Raising schemaVersion without adding a step makes at() throw, which rolls
        // everything back.
        for (int step = version; step < schemaVersion; ++step)
            for (const std::string& statement : versionSteps.at(size_t(step)))
                connection_.command(statement);
        // Runs whether or not the version changed, so a new list of indexed fields needs no new
        // version, only another createSchema().
        declareIndexes(connection_);
        // Deleting before inserting keeps the table at a single row, which holds the current
        // version.
        connection_.command("DELETE FROM schema_version");
        connection_.exec("INSERT INTO schema_version (version) VALUES ($1)", {schemaVersion});
    });
}

void PostgresEngine::checkSchema() {
    open();
    const int version = heldSchemaVersion(connection_);
    // Also reached when schema_version exists but is empty. It comes before the check for older
    // tables, which would otherwise report them as version 0.
    if (version == 0)
        throw CloudError("failed-precondition",
                         QStringLiteral("The database holds no tables of this program: make them with "
                                        "velmora-server init."));
    if (version > schemaVersion)
        throw newerSchema(version);
    if (version < schemaVersion)
        throw CloudError("failed-precondition",
                         QStringLiteral("The database holds tables of version %1, older than the version %2 "
                                        "this program knows: bring them up to date with velmora-server init.")
                             .arg(version)
                             .arg(schemaVersion));
}

} // namespace postgres
