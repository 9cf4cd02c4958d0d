#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace postgres {

// A statement parameter, sent in binary with its type, so that bytes and text reach the server exactly
// as they are (no escaping, no text form of a number to parse).
class Parameter {
public:
    Parameter(const QString& text);
    Parameter(const char* text);
    Parameter(qint64 integer);
    Parameter(int integer) : Parameter(qint64(integer)) {}
    Parameter(bool boolean);
    static Parameter bytes(QByteArray bytes);

    unsigned type() const { return type_; }
    const QByteArray& value() const { return value_; }

private:
    Parameter(unsigned type, QByteArray value) : type_(type), value_(std::move(value)) {}

    unsigned type_;
    QByteArray value_;
};

// The rows of one statement, read in binary: text and bytea columns as their bytes, integers and booleans
// as numbers. Statements select no other types.
class Result {
public:
    explicit Result(pg_result* result);
    ~Result();
    Result(Result&&) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const;
    // The rows a statement without RETURNING wrote.
    qint64 affectedRows() const;
    bool isNull(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;
    bool boolean(int row, int column) const;

private:
    pg_result* result_;
};

// One connection to a PostgreSQL server, used by one thread at a time. It connects when first used, and
// again after the server was lost; after a failed attempt it tries again only once a delay has passed
// (firstRetryMillis, doubled at each failure up to maximumRetryMillis), so that many calls on a server
// that is down do not each knock on it. Failures are CloudErrors: "unavailable" when the server cannot be
// reached or dropped the connection, "aborted" when the server gave up the transaction for a conflict
// with another one (a deadlock or a serialization failure), "internal" otherwise, in sentences that name
// the failure by its SQLSTATE, never the values of the statement.
class PostgresConnection {
public:
    static constexpr qint64 firstRetryMillis = 50;
    static constexpr qint64 maximumRetryMillis = 2'000;

    explicit PostgresConnection(QString connectionString);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // A statement prepared once per text and kept for the connection's life.
    Result exec(const std::string& sql, const std::vector<Parameter>& parameters = {});
    // Statements without parameters, sent as they are (transaction control, schema).
    void command(const std::string& sql);
    // Runs the work inside BEGIN ... COMMIT (read committed), rolled back when it throws.
    void transaction(const std::function<void()>& work);
    // Whether a transaction is open, failed or not.
    bool isInTransaction() const;
    // Connects when not connected, or connected to a server that was lost since; within the delay after
    // a failed attempt, throws "unavailable" at once.
    void open();

private:
    [[noreturn]] void fail(pg_result* result);
    // Ends the open transaction without a word when the server is still there.
    void rollbackQuietly() noexcept;

    QString connectionString_;
    pg_conn* connection_ = nullptr;
    std::unordered_map<std::string, std::string> prepared_;
    // The time of cloud::Clock before which no new attempt is made, the delay that led to it, and why the
    // last attempt failed.
    qint64 retryAtMillis_ = 0;
    qint64 retryMillis_ = 0;
    QString failure_;
};

// The connection string with its password, if any, replaced by asterisks: the form that may be shown.
QString maskedConnectionString(const QString& connectionString);

} // namespace postgres
