/*
 * Wraps the SQLite C API so that failures to open, prepare or step become CloudErrors and
 * resources end with their scope. A SqliteConnection configures the file and caches compiled
 * statements by their text; prepare() lends one out as a Statement, which is bound, stepped, read
 * and finally reset for the next use. Two Statements of the same text share one compiled
 * statement, so they must not be in use at once. A Transaction brackets such steps and undoes them
 * unless commit() succeeded.
 */
#include "Sqlite.h"

#include "CloudError.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace cloud {

namespace {

// The mask drops the extended part of a code: 2067 (a unique constraint) & 0xff is 19,
// SQLITE_CONSTRAINT.
QString codeFor(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return QStringLiteral("unavailable");
    case SQLITE_CONSTRAINT: return QStringLiteral("aborted");
    default: return QStringLiteral("internal");
    }
}

QString messageFor(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("The database is busy in another process. Please try again.");
    case SQLITE_READONLY:
    case SQLITE_PERM: return QStringLiteral("The data folder cannot be written.");
    case SQLITE_FULL: return QStringLiteral("The disk holding the data folder is full.");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return QStringLiteral("The database file in the data folder is damaged.");
    case SQLITE_CANTOPEN: return QStringLiteral("The database file in the data folder cannot be opened.");
    default: return QStringLiteral("The database failed: %1.").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    }
}

} // namespace

void SqliteConnection::fail(sqlite3*, int rc) {
    throw CloudError(codeFor(rc), messageFor(rc));
}

// A reset keeps the bindings, so they are cleared separately. A moved-from Statement has no stmt_
// and leaves both to its new owner.
Statement::~Statement() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Statement& Statement::bind(int index, qint64 value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& value) {
    return bind(index, value.toUtf8());
}

Statement& Statement::bind(int index, const QByteArray& utf8) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes; the QString overload passes a temporary that
    // is gone before step().
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    SqliteConnection::fail(db_, rc);
}

void Statement::run() {
    while (step()) {
    }
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QByteArray Statement::bytes(int column) const {
    // The blob is fetched before its length, as SQLite may convert the value first. The returned
    // copy outlives the next step(); a NULL column gives an empty array.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

QString Statement::text(int column) const {
    return QString::fromUtf8(bytes(column));
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

bool Statement::isReal(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_FLOAT;
}

SqliteConnection::SqliteConnection(const QString& file) {
    const QByteArray path = file.toUtf8();
    // Create the file ourselves so it (and its -wal and -shm companions) is private to the user.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CloudError("unavailable", QStringLiteral("The database file in the data folder cannot be opened."));
    ::close(fd);

    const int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A throwing constructor never reaches the destructor, so the handle that SQLite can give
        // even for a failed open is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        fail(nullptr, rc);
    }
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, 5000);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        // SQLite normally leaves foreign keys off on a new connection; ON DELETE CASCADE needs
        // this.
        exec("PRAGMA foreign_keys=ON");
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteConnection::~SqliteConnection() {
    // Finalised first, as sqlite3_close() refuses a connection with statements left.
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

void SqliteConnection::exec(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(db_, rc);
}

Statement SqliteConnection::prepare(const std::string& sql) {
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                                          nullptr);
        if (rc != SQLITE_OK)
            fail(db_, rc);
        found = cache_.emplace(sql, stmt).first;
    }
    return Statement(found->second, db_);
}

Transaction::Transaction(SqliteConnection& connection)
    : connection_(connection)
    , nested_(sqlite3_get_autocommit(connection.handle()) == 0) {
    // Taking the write lock at the start keeps what the transaction reads true until it writes; a
    // later upgrade from a read could fail as busy.
    connection_.exec(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!open_)
        return;
    sqlite3* db = connection_.handle();
    if (nested_) {
        // ROLLBACK TO undoes the work but keeps the savepoint open; RELEASE removes it.
        // sqlite3_exec() is called directly because exec() would throw out of a destructor.
        sqlite3_exec(db, "ROLLBACK TO nested", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE nested", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    connection_.exec(nested_ ? "RELEASE nested" : "COMMIT");
    // Reached only when the statement succeeded; after a failed COMMIT the destructor still rolls
    // back.
    open_ = false;
}

} // namespace cloud
