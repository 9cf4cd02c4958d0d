#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace cloud {

// A prepared statement of a SqliteConnection, reset when it goes out of scope so it can be reused.
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}

    Statement& bind(int index, qint64 value);
    Statement& bind(int index, double value);
    Statement& bind(int index, const QString& value);
    Statement& bind(int index, const QByteArray& utf8);
    Statement& bindNull(int index);

    // Steps once: true while a row is ready, false when done. Throws CloudError on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    qint64 integer(int column) const;
    double real(int column) const;
    QByteArray bytes(int column) const;
    QString text(int column) const;
    bool isNull(int column) const;
    bool isReal(int column) const;

private:
    sqlite3_stmt* stmt_;
    sqlite3* db_;
};

// One SQLite connection, used by one thread only (the backend's worker).
class SqliteConnection {
public:
    // Opens or creates the file with mode 0600, in WAL mode with a busy timeout.
    // Throws CloudError "unavailable" when the file cannot be opened or is not a database.
    explicit SqliteConnection(const QString& file);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void exec(const char* sql);
    // A statement prepared once per text and kept for the connection's life.
    Statement prepare(const std::string& sql);
    sqlite3* handle() const { return db_; }

    // Throws the CloudError that matches an SQLite result code.
    [[noreturn]] static void fail(sqlite3* db, int rc);

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without commit() (an exception on the way). Inside
// another transaction it is a savepoint of it, so steps that each need a transaction can be composed
// into one.
class Transaction {
public:
    explicit Transaction(SqliteConnection& connection);
    ~Transaction();
    void commit();

private:
    SqliteConnection& connection_;
    bool nested_ = false;
    bool open_ = true;
};

} // namespace cloud
