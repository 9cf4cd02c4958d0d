/*
 * Talks to a PostgreSQL server through libpq: it opens one connection, prepares and runs
 * statements with binary parameters and results, and turns failures into CloudErrors. Callers run
 * open() first, since exec() and command() do not connect by themselves and fail while there is no
 * connection. Both hand a failed result to fail(), which frees it and does not return, so the code
 * after that call deals with successful results alone. The map of prepared statements belongs to
 * the current connection and is emptied before another one is made.
 */
#include "PostgresConnection.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <QStringList>
#include <QtEndian>

#include <libpq-fe.h>

namespace postgres {

namespace {

// The type identifiers of the built-in types the statements send and read (pg_type.dat).
constexpr Oid boolType = 16;
constexpr Oid byteaType = 17;
constexpr Oid int8Type = 20;
constexpr Oid int2Type = 21;
constexpr Oid int4Type = 23;
constexpr Oid textType = 25;

// libpq's format code for binary, used for the parameters sent and for the columns received.
constexpr int binaryFormat = 1;

// libpq's messages end in a newline and may run over several lines, while the errors here are
// single sentences.
QString firstLine(const char* message) {
    return QString::fromUtf8(message).section(u'\n', 0, 0).trimmed();
}

// The first two characters of an SQLSTATE are its class, so 08001 and 08006 both match by prefix.
// Class 57 is listed code by code, because it also holds 57014, a cancelled query, which says
// nothing about the server being gone.
bool isUnavailable(const QString& state) {
    // Connection failures, the server shutting down or starting, and a server without free connections.
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03") || state == QLatin1String("53300");
}

// 40001 is a serialization failure and 40P01 a deadlock. Either one ends the whole transaction, so
// repeating the last statement alone would not do.
bool isConflict(const QString& state) {
    return state == QLatin1String("40001") || state == QLatin1String("40P01");
}

QString quotedValue(const QString& value) {
    if (!value.isEmpty() && !value.contains(u' ') && !value.contains(u'\'') && !value.contains(u'\\'))
        return value;
    QString escaped = value;
    // Backslashes are doubled first: in the other order, the backslash just put before a quote
    // would be doubled too. The value it's comes out as 'it\'s'.
    escaped.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return u'\'' + escaped + u'\'';
}

} // namespace

Parameter::Parameter(const QString& text) : Parameter(textType, text.toUtf8()) {}

Parameter::Parameter(const char* text) : Parameter(textType, QByteArray(text)) {}

// A binary int8 is eight bytes, highest first: 1 is sent as seven zero bytes and a 01. An int goes
// the same way, so for an integer column the server narrows the value when it assigns it.
Parameter::Parameter(qint64 integer) : type_(int8Type), value_(sizeof(qint64), Qt::Uninitialized) {
    qToBigEndian(integer, value_.data());
}

Parameter::Parameter(bool boolean) : Parameter(boolType, QByteArray(1, boolean ? '\1' : '\0')) {}

Parameter Parameter::bytes(QByteArray bytes) {
    return Parameter(byteaType, std::move(bytes));
}

Result::Result(pg_result* result) : result_(result) {}

// A Result that was moved from holds null, which PQclear accepts.
Result::~Result() {
    PQclear(result_);
}

Result::Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}

int Result::rows() const {
    return PQntuples(result_);
}

// PQcmdTuples gives the count as text, and an empty text for commands that have none, which
// becomes 0 here.
qint64 Result::affectedRows() const {
    return QByteArray(PQcmdTuples(result_)).toLongLong();
}

bool Result::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}

// The length comes from libpq and not from a terminating zero, so bytea values that contain zero
// bytes arrive whole. NULL comes out as empty too: only isNull() tells the two apart.
QByteArray Result::bytes(int row, int column) const {
    return QByteArray(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

QString Result::text(int row, int column) const {
    return QString::fromUtf8(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

// The column's type decides how many bytes are read, since an int2 holds two and an int8 eight.
// Numeric is refused, so statements cast to bigint where needed, and the value must not be NULL,
// hence their coalesce.
qint64 Result::integer(int row, int column) const {
    const char* value = PQgetvalue(result_, row, column);
    switch (PQftype(result_, column)) {
    case int8Type:
        return qFromBigEndian<qint64>(value);
    case int4Type:
        return qFromBigEndian<qint32>(value);
    case int2Type:
        return qFromBigEndian<qint16>(value);
    default:
        throw cloud::CloudError("internal", QStringLiteral("A database column is not an integer."));
    }
}

bool Result::boolean(int row, int column) const {
    return *PQgetvalue(result_, row, column) != 0;
}

PostgresConnection::PostgresConnection(QString connectionString)
    : connectionString_(std::move(connectionString)) {}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

void PostgresConnection::open() {
    // PQstatus tells what libpq last saw and sends nothing, so a lost server is noticed only once
    // a statement has failed.
    if (connection_ && PQstatus(connection_) == CONNECTION_OK)
        return;
    // The pointer is cleared at once, because the delay check below may throw and would leave a
    // freed connection behind.
    PQfinish(connection_);
    connection_ = nullptr;
    // Prepared statements live in the server's session, so the old names mean nothing to the next
    // connection.
    prepared_.clear();
    const auto unreachable = [this] {
        return cloud::CloudError("unavailable",
                                 QStringLiteral("The database server cannot be reached (%1): %2")
                                     .arg(maskedConnectionString(connectionString_), failure_));
    };
    // After a failure at 1000 with a delay of 50, calls from 1000 to 1049 throw without an
    // attempt, and one at 1050 connects. So does one at 900, after the clock was set back.
    const qint64 now = cloud::Clock::millis();
    // A clock set back does not hold the next attempt off for longer than the delay.
    if (retryMillis_ > 0 && now < retryAtMillis_ && now >= retryAtMillis_ - retryMillis_)
        throw unreachable();
    const QByteArray conninfo = connectionString_.toUtf8();
    // Text travels as UTF-8 whatever the environment says; the string's own settings come first.
    const char* keywords[] = {"dbname", "client_encoding", nullptr};
    const char* values[] = {conninfo.constData(), "UTF8", nullptr};
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(connection_) != CONNECTION_OK) {
        // The message belongs to the connection object, which exists even after a failed attempt,
        // so it is copied before PQfinish frees both.
        failure_ = firstLine(PQerrorMessage(connection_));
        PQfinish(connection_);
        connection_ = nullptr;
        // The delays run 50, 100, 200, 400, 800, 1600 and then stay at 2000 milliseconds.
        retryMillis_ = retryMillis_ == 0 ? firstRetryMillis : std::min(2 * retryMillis_, maximumRetryMillis);
        // The clock is read again because the attempt itself may have taken long, and the delay
        // counts from its end.
        retryAtMillis_ = cloud::Clock::millis() + retryMillis_;
        throw unreachable();
    }
    retryMillis_ = 0;
    // Notices (such as "already exists, skipping") are no failures and need no reader.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
}

// Takes over the result, which may be null: without a connection, or when libpq could not make
// one. Both fields are then empty, and the state of the connection decides the error.
void PostgresConnection::fail(pg_result* result) {
    const QString state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    const QString constraint = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME));
    PQclear(result);
    // The connection is checked before the SQLSTATE, so that a statement cut off by a lost server,
    // which may carry no state, counts as "unavailable" and not as "internal".
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK || isUnavailable(state))
        throw cloud::CloudError("unavailable",
                                QStringLiteral("The connection to the database server was lost (%1): %2")
                                    .arg(maskedConnectionString(connectionString_),
                                         connection_ ? firstLine(PQerrorMessage(connection_))
                                                     : QStringLiteral("not connected")));
    if (isConflict(state))
        throw cloud::CloudError(
            "aborted",
            QStringLiteral("The database gave up the transaction for a conflict with another one (SQLSTATE %1).")
                .arg(state));
    // The server's own sentence may quote the values of the statement: only the state and the name of
    // the constraint, if any, are passed on.
    throw cloud::CloudError("internal", constraint.isEmpty()
                                            ? QStringLiteral("The database refused a statement (SQLSTATE %1).")
                                                  .arg(state)
                                            : QStringLiteral("The database refused a statement (SQLSTATE %1, "
                                                             "constraint %2).")
                                                  .arg(state, constraint));
}

Result PostgresConnection::exec(const std::string& sql, const std::vector<Parameter>& parameters) {
    if (!connection_)
        fail(nullptr);
    // The key is the statement's text alone. The parameter types are those of the first call, so
    // the same text must come with the same types each time.
    auto found = prepared_.find(sql);
    if (found == prepared_.end()) {
        std::vector<Oid> types;
        types.reserve(parameters.size());
        for (const Parameter& parameter : parameters)
            types.push_back(parameter.type());
        // Names run s0, s1 and so on. They stay unique because the map only grows until open()
        // clears it; a refused statement is not entered, and its name is used again.
        const std::string name = "s" + std::to_string(prepared_.size());
        PGresult* prepared =
            PQprepare(connection_, name.c_str(), sql.c_str(), int(types.size()), types.data());
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
            fail(prepared);
        PQclear(prepared);
        found = prepared_.emplace(sql, name).first;
    }
    // These are pointers into the caller's parameters, not copies. libpq takes a null pointer for
    // SQL NULL, but constData() of an empty array is not null, so an empty text stays an empty
    // text.
    std::vector<const char*> values;
    std::vector<int> lengths;
    const std::vector<int> formats(parameters.size(), binaryFormat);
    values.reserve(parameters.size());
    lengths.reserve(parameters.size());
    for (const Parameter& parameter : parameters) {
        values.push_back(parameter.value().constData());
        lengths.push_back(int(parameter.value().size()));
    }
    PGresult* result = PQexecPrepared(connection_, found->second.c_str(), int(parameters.size()),
                                      values.data(), lengths.data(), formats.data(), binaryFormat);
    // A null result reads as a fatal error here, so it needs no check of its own.
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(result);
    return Result(result);
}

void PostgresConnection::command(const std::string& sql) {
    if (!connection_)
        fail(nullptr);
    PGresult* result = PQexec(connection_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        fail(result);
    PQclear(result);
}

// Must not be nested: a BEGIN inside a transaction only draws a warning, and the inner COMMIT
// would end the outer work. BEGIN stands outside the try because there is nothing to roll back
// when it fails.
void PostgresConnection::transaction(const std::function<void()>& work) {
    command("BEGIN ISOLATION LEVEL READ COMMITTED");
    try {
        work();
        command("COMMIT");
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

// libpq reports PQTRANS_UNKNOWN for a broken connection, whose transaction the server drops, so it
// counts as none.
bool PostgresConnection::isInTransaction() const {
    return connection_ && PQtransactionStatus(connection_) != PQTRANS_IDLE &&
           PQtransactionStatus(connection_) != PQTRANS_UNKNOWN;
}

// PQexec is called directly because command() throws, which would end the program in a noexcept
// function and hide the error being handled.
void PostgresConnection::rollbackQuietly() noexcept {
    if (connection_ && PQstatus(connection_) == CONNECTION_OK && isInTransaction())
        PQclear(PQexec(connection_, "ROLLBACK"));
}

QString maskedConnectionString(const QString& connectionString) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connectionString.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return QStringLiteral("(a connection string that cannot be read)");
    QStringList shown;
    // The list holds each keyword libpq knows, in libpq's order; those the string does not set
    // have a null value. Eight asterisks stand for a password of any length.
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val)
            continue;
        const QString keyword = QString::fromUtf8(option->keyword);
        shown << keyword + u'=' +
                     (keyword == QLatin1String("password") ? QStringLiteral("********")
                                                           : quotedValue(QString::fromUtf8(option->val)));
    }
    PQconninfoFree(options);
    return shown.join(u' ');
}

} // namespace postgres
