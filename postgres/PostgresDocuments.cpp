/*
 * Keeps documents as rows of a PostgreSQL table, where data holds the encoded document that is
 * given back and fields a jsonb form that statements compare and sort by. Writes of documents pass
 * through rowOf(), which checks and encodes, and put(), which stores both columns in one
 * statement. A query becomes SQL text with numbered parameters, and what SQL does not compare is
 * checked on the decoded documents. Merges, increments and charges read before they write, so they
 * run in a transaction, joining the caller's when one is open.
 */
#include "PostgresRows.h"

#include "PostgresConnection.h"
#include "QueryFields.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"


#include <algorithm>

namespace postgres {

using cloud::CloudError;
using cloud::DocumentSnapshot;
using cloud::Map;
using cloud::Path;
using cloud::Query;
using cloud::Value;
using Rank = FieldKey::Rank;

namespace {

// The decoder's error is replaced by one that names the document, since the trouble lies in what
// is stored and not in the caller's request.
Map decoded(const Path& document, const QByteArray& stored) {
    try {
        return cloud::decodeDocument(stored);
    } catch (const CloudError&) {
        throw CloudError("data-loss",
                         QStringLiteral("The stored document %1 is damaged and cannot be read.").arg(document.text()));
    }
}

// The enumerator's number is what the first element of a stored form is compared with, so
// renumbering Rank would stop queries from matching the rows already stored.
std::string rankText(Rank rank) {
    return std::to_string(int(rank));
}

// The parts of a top-level field in `fields` that queries compare (see QueryFields.h). Field names reach
// the statement text only from a Query, which admits letters, digits and "_" alone.
struct FieldExpressions {
    // The stored form is a jsonb array with the rank at 0 and the key at 1; for a field age this
    // is (fields -> 'age'). It is declared first because the other members are built from it, and
    // members are initialized in order of declaration.
    std::string form;
    // Cast to an integer because ranks compared as text would put 10 before 9.
    std::string rank;
    // The key as a number: null unless the rank has numeric keys, so that no text key is ever cast.
    std::string number;
    // The C collation compares bytes, so the order does not depend on the database's locale.
    std::string key;

    explicit FieldExpressions(const QString& field)
        : form("(fields -> '" + field.toStdString() + "')")
        , rank("(" + form + " ->> 0)::integer")
        , number("CASE WHEN " + form + " ->> 0 IN ('1', '2', '3') THEN (" + form + " ->> 1)::numeric END")
        , key("(" + form + " ->> 1) COLLATE \"C\"") {}
};

// Binds the values of a statement as its text is built.
class Parameters {
public:
    explicit Parameters(std::vector<Parameter> first) : list_(std::move(first)) {}

    // Returns the placeholder for the text, so that numbers and positions in the list stay in
    // step: with one value already held, the next add() returns $2.
    std::string add(Parameter parameter) {
        list_.push_back(std::move(parameter));
        return "$" + std::to_string(list_.size());
    }
    const std::vector<Parameter>& list() const { return list_; }

private:
    std::vector<Parameter> list_;
};

CloudError alreadyExists() {
    return CloudError("already-exists", QStringLiteral("A document already exists at that path."));
}

} // namespace

// A countdown of 3 lets two matching writes pass and fails the third, which leaves it at 0, where
// nothing is counted any more. An empty collection_ matches every path.
void WriteFailures::count(const Path& written) {
    const int left = countdown_.load();
    if (left <= 0)
        return;
    // The slash keeps a collection posts from matching posts2/x.
    if (!collection_.isEmpty() && written.text() != collection_ && !written.text().startsWith(collection_ + u'/'))
        return;
    countdown_ = left - 1;
    if (left == 1)
        throw CloudError("aborted", QStringLiteral("The write was interrupted."));
}

// The time is taken once and kept, so the timestamps written through this object are equal. It is
// counted in microseconds, and the cast to bigint is needed because Result::integer() refuses
// numeric.
cloud::Timestamp PostgresRows::now() {
    if (!now_)
        now_ = cloud::Clock::isInstalledByTest()
                   ? cloud::Clock::timestamp()
                   : cloud::Timestamp{
                         db_.exec("SELECT (extract(epoch FROM transaction_timestamp()) * 1000000)::bigint")
                             .integer(0, 0)};
    return *now_;
}

// Within an open transaction a savepoint takes the place of BEGIN: a failed step is undone alone.
// Without it, one failed statement would make the server refuse the rest of the caller's
// transaction.
void PostgresRows::atomically(const std::function<void()>& step) {
    if (!db_.isInTransaction()) {
        db_.transaction(step);
        return;
    }
    // The fixed name may be nested, as the server acts on the newest savepoint of that name.
    db_.command("SAVEPOINT atomically");
    try {
        step();
    } catch (...) {
        try {
            db_.command("ROLLBACK TO SAVEPOINT atomically");
            // Rolling back to a savepoint keeps it defined, so it is released as well, or an outer
            // savepoint of the same name would stay hidden behind it.
            db_.command("RELEASE SAVEPOINT atomically");
        } catch (const CloudError&) {
            // The connection is gone, and the transaction with it: the step's failure is the one to report.
        }
        throw;
    }
    db_.command("RELEASE SAVEPOINT atomically");
}

// Unlike atomically(), this sets no savepoint: when the statements throw inside the caller's
// transaction, undoing them is left to the caller.
void PostgresRows::together(const std::function<void()>& statements) {
    if (db_.isInTransaction())
        statements();
    else
        db_.transaction(statements);
}

// The lock is held until the transaction ends, so it protects later statements only inside one.
// Two names with the same hash merely wait for each other, and the kind keeps equal names of
// different uses apart.
void PostgresRows::lockFor(LockKind kind, const QString& name) {
    db_.exec("SELECT 1 FROM pg_advisory_xact_lock(" + std::to_string(int(kind)) + ", hashtext($1))", {name});
}

// A missing document is no error: it comes back with exists false and empty data, which Merge
// relies on. The row lock of ForUpdate lasts until the transaction ends, which is why its callers
// here read inside together().
DocumentSnapshot PostgresRows::get(const Path& document, cloud::ReadLock lock) {
    const Result row = db_.exec(lock == cloud::ReadLock::ForUpdate
                                    ? "SELECT data FROM documents WHERE collection = $1 AND id = $2 FOR UPDATE"
                                    : "SELECT data FROM documents WHERE collection = $1 AND id = $2",
                                {document.parent().text(), document.last()});
    DocumentSnapshot snapshot{document, false, {}};
    if (row.rows() > 0) {
        snapshot.exists = true;
        snapshot.data = decoded(document, row.bytes(0, 0));
    }
    return snapshot;
}

std::vector<DocumentSnapshot> PostgresRows::query(const Query& query) {
    Parameters parameters({query.collection().text()});
    std::string sql = "SELECT id, data FROM documents WHERE collection = $1";

    std::vector<const Query::Filter*> checkedAfterRead;
    for (const auto& filter : query.filters()) {
        const FieldExpressions field(filter.field);
        const Value& value = filter.equals;
        const FieldKey key = fieldKeyOf(value);
        if (!canEqualStored(value)) {
            // No stored value can equal this one, so no row matches, but the cursor below is still
            // checked and may still throw.
            sql += " AND false";
        } else if (key.rank == Rank::List || key.rank == Rank::Map) {
            // SQL only narrows the rows to values of the same kind; the exact comparison follows
            // once the documents are decoded.
            sql += " AND " + field.form + " ->> 0 = '" + rankText(key.rank) + "'";
            checkedAfterRead.push_back(&filter);
        } else {
            const std::string form = parameters.add(QString::fromUtf8(comparableForm(value))) + "::jsonb";
            // Equal forms have equal hashes, so this removes no match. It lets the server use the
            // index that declareIndexes() makes on the same expression, and the two must stay
            // alike. The comparison below still decides, since different forms may share a hash.
            if (cloud::DocumentStore::indexedFields().contains(filter.field))
                sql += " AND jsonb_hash_extended(" + field.form + ", 0) = jsonb_hash_extended(" + form + ", 0)";
            sql += " AND " + field.form + " = " + form;
        }
    }
    // A document without an order field has no place in the order and is left out.
    for (const auto& order : query.orders())
        sql += " AND fields ? '" + order.field.toStdString() + "'";

    // Identifiers break ties in the direction of the last order, ascending without one. The cursor
    // and ORDER BY must agree on this, or pages would skip or repeat documents.
    const bool descendingTies =
        !query.orders().empty() && query.orders().back().direction == cloud::Direction::Descending;
    if (const auto& cursor = query.cursor()) {
        // After the cursor: beyond it in the first order, or tied there and after it in the rest, down to
        // the identifier.
        std::string after = std::string("id ") + (descendingTies ? "< " : "> ") + parameters.add(cursor->id());
        // Built from the last order to the first, each round wrapping the condition so far. For
        // one ascending order on n and a cursor with n = 5 and id b, it reads: a higher rank, or
        // the same rank and n > 5, or the same rank, n = 5 and id > b.
        for (auto order = query.orders().rbegin(); order != query.orders().rend(); ++order) {
            const Value* value = cursor->data.find(order->field);
            if (!value)
                throw CloudError("invalid-argument", QStringLiteral("The start document lacks an order field."));
            const FieldExpressions field(order->field);
            const FieldKey key = fieldKeyOf(*value);
            const bool descending = order->direction == cloud::Direction::Descending;
            const std::string beyond = descending ? " < " : " > ";
            const std::string rank = rankText(key.rank);
            // These two hold as they stand for null, which has no key: nothing lies beyond it
            // within its rank, and all nulls tie.
            std::string beyondWithin = "false";
            std::string tied = field.rank + " = " + rank;
            if (key.rank != Rank::Null) {
                // Number keys are bound as text and cast to numeric, so that 10 comes after 9.
                const std::string compared = key.isNumeric() ? field.number : field.key;
                const std::string bound =
                    key.isNumeric() ? parameters.add(key.key) + "::numeric" : parameters.add(key.key);
                // Text holding U+0000 lies just after the stored keys it begins with, and equals none.
                const bool cut = key.rank == Rank::Text && !canEqualStored(*value);
                // When cut, the bound itself lies before the cursor: descending order still has to
                // return it, hence <=, while ascending order has already passed it.
                beyondWithin =
                    field.rank + " = " + rank + " AND " + compared + (cut && descending ? " <= " : beyond) + bound;
                tied = cut ? "false" : tied + " AND " + compared + " = " + bound;
            }
            after = "(" + field.rank + beyond + rank + " OR (" + beyondWithin + ") OR (" + tied + " AND " + after + "))";
        }
        sql += " AND " + after;
    }

    sql += " ORDER BY ";
    for (const auto& order : query.orders()) {
        // Outside the numeric ranks the number is null, so rows of one such rank tie on it and the
        // text key decides.
        const FieldExpressions field(order.field);
        const char* direction = order.direction == cloud::Direction::Descending ? " DESC, " : " ASC, ";
        sql += field.rank + direction + field.number + direction + field.key + direction;
    }
    sql += descendingTies ? "id DESC" : "id ASC";
    // A LIMIT would also count rows that the checks after reading drop: of 10 rows read, perhaps 3
    // would remain. In that case the loop below stops at the limit instead.
    if (query.limitCount() && checkedAfterRead.empty())
        sql += " LIMIT " + parameters.add(qint64(*query.limitCount()));

    const Result rows = db_.exec(sql, parameters.list());
    std::vector<DocumentSnapshot> results;
    for (int row = 0; row < rows.rows(); ++row) {
        if (query.limitCount() && results.size() >= size_t(*query.limitCount()))
            break;
        const Path document = query.collection().child(rows.text(row, 0));
        Map data = decoded(document, rows.bytes(row, 1));
        const bool matches = std::all_of(checkedAfterRead.begin(), checkedAfterRead.end(),
                                         [&](const Query::Filter* f) { return data[f->field] == f->equals; });
        if (matches)
            results.push_back({document, true, std::move(data)});
    }
    return results;
}

qint64 PostgresRows::count(const Path& collection) {
    return db_.exec("SELECT count(*) FROM documents WHERE collection = $1", {cloud::collectionPath(collection).text()})
        .integer(0, 0);
}

// Counts documents, not occurrences: a list that holds the value twice counts once, through EXISTS
// in the statement or a single find after reading.
qint64 PostgresRows::countContaining(const cloud::ListCount& count) {
    // Field names follow the rule of query fields, which Query enforces.
    Query(count.collection).orderBy(count.field);
    const Value& value = count.value;
    const FieldKey key = fieldKeyOf(value);
    const Path collection = cloud::collectionPath(count.collection);
    if (value.get<cloud::ServerTimestamp>())
        throw CloudError("invalid-argument", QStringLiteral("A count cannot compare with the server time."));
    if (!canEqualStored(value))
        return 0;
    if (key.rank != Rank::List && key.rank != Rank::Map)
        return db_
            .exec("SELECT count(*) FROM documents WHERE collection = $1 AND fields -> $2 ->> 0 = '8'"
                  " AND EXISTS (SELECT 1 FROM jsonb_array_elements(fields -> $2 -> 2) AS item"
                  " WHERE item = $3::jsonb)",
                  {collection.text(), count.field, QString::fromUtf8(comparableForm(value))})
            .integer(0, 0);
    // Lists and maps are compared as values after reading, in the lists that hold one of their kind.
    const Result rows = db_.exec("SELECT id, data FROM documents WHERE collection = $1 AND fields -> $2 ->> 0 = '8'"
                                 " AND EXISTS (SELECT 1 FROM jsonb_array_elements(fields -> $2 -> 2) AS item"
                                 " WHERE item ->> 0 = $3)",
                                 {collection.text(), count.field, QString::fromStdString(rankText(key.rank))});
    qint64 found = 0;
    for (int row = 0; row < rows.rows(); ++row) {
        const Map data = decoded(collection.child(rows.text(row, 0)), rows.bytes(row, 1));
        const cloud::List* list = data[count.field].get<cloud::List>();
        if (list && std::find(list->begin(), list->end(), value) != list->end())
            ++found;
    }
    return found;
}

// Server timestamps must be resolved before this. The write is counted first, so one refused for
// its depth or size has used up a count as well. The limit applies to the encoded data, not to the
// form for queries.
PostgresRows::Row PostgresRows::rowOf(const Path& document, const Map& data) {
    failures_.count(document);
    cloud::checkDocumentDepth(data);
    Row row{cloud::encodeDocument(data), queryFields(data)};
    if (row.data.size() > cloud::maximumDocumentBytes)
        throw CloudError("invalid-argument", QStringLiteral("A document may hold at most 1 MiB."));
    return row;
}

bool PostgresRows::put(const Path& document, const Row& row, Put mode) {
    const std::vector<Parameter> values{document.parent().text(), document.last(), Parameter::bytes(row.data),
                                        QString::fromUtf8(row.fields)};
    // A taken path gives 0 affected rows and so false. A plain INSERT would fail instead, and that
    // would abort the transaction around it.
    if (mode == Put::OnlyNew)
        return db_.exec("INSERT INTO documents (collection, id, data, fields) VALUES ($1, $2, $3, $4::jsonb)"
                        " ON CONFLICT (collection, id) DO NOTHING",
                        values)
                   .affectedRows() == 1;
    db_.exec("INSERT INTO documents (collection, id, data, fields) VALUES ($1, $2, $3, $4::jsonb)"
             " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data, fields = excluded.fields",
             values);
    return true;
}

void PostgresRows::apply(const cloud::Write& write) {
    using Kind = cloud::Write::Kind;
    switch (write.kind) {
    case Kind::Create: {
        // A refused create is no write: it is not counted.
        if (db_.exec("SELECT 1 FROM documents WHERE collection = $1 AND id = $2",
                     {write.path.parent().text(), write.path.last()})
                .rows() > 0)
            throw alreadyExists();
        Map data = write.data;
        cloud::resolveServerTimestamps(data, now());
        // Another transaction may have committed the document since.
        if (!put(write.path, rowOf(write.path, data), Put::OnlyNew))
            throw alreadyExists();
        break;
    }
    case Kind::Set: {
        Map data = write.data;
        cloud::resolveServerTimestamps(data, now());
        put(write.path, rowOf(write.path, data), Put::Replacing);
        break;
    }
    case Kind::Merge:
        together([&] {
            // A document that does not exist gives an empty map, so a merge creates it. The lock
            // keeps others from changing a stored one between this read and the write.
            Map merged = get(write.path, cloud::ReadLock::ForUpdate).data;
            // Only top-level fields are merged: a map in the write replaces the stored map of that
            // name whole.
            for (const auto& [key, value] : write.data)
                merged.set(key, value);
            cloud::resolveServerTimestamps(merged, now());
            put(write.path, rowOf(write.path, merged), Put::Replacing);
        });
        break;
    case Kind::Delete:
        // Deleting a missing document succeeds and is counted all the same.
        failures_.count(write.path);
        db_.exec("DELETE FROM documents WHERE collection = $1 AND id = $2", {write.path.parent().text(), write.path.last()});
        break;
    }
}

QString PostgresRows::add(const Path& collection, const Map& data) {
    const Path checked = cloud::collectionPath(collection);
    Map resolved = data;
    cloud::resolveServerTimestamps(resolved, now());
    QString id = cloud::generatedId();
    // The row does not depend on the identifier, so it is made once. A taken identifier costs
    // another round but no second count.
    const Row row = rowOf(checked.child(id), resolved);
    while (!put(checked.child(id), row, Put::OnlyNew))
        id = cloud::generatedId();
    return id;
}

void PostgresRows::removeCollection(const Path& collection) {
    const Path checked = cloud::collectionPath(collection);
    // The whole collection counts as one write. Only rows with exactly this path go; documents of
    // collections nested below it have longer paths and stay.
    failures_.count(checked);
    db_.exec("DELETE FROM documents WHERE collection = $1", {checked.text()});
}

Value PostgresRows::increment(const Path& document, const cloud::Increment& change) {
    const Path checked = cloud::documentPath(document);
    Value raised;
    together([&] {
        DocumentSnapshot current = get(checked, cloud::ReadLock::ForUpdate);
        // Unlike a merge, an increment does not create the document; the throw ends the
        // transaction before anything is written.
        if (!current.exists)
            throw CloudError("not-found", QStringLiteral("No document exists at that path."));
        Map data = std::move(current.data);
        raised = cloud::applyIncrement(data, change, now());
        put(checked, rowOf(checked, data), Put::Replacing);
    });
    return raised;
}

bool PostgresRows::charge(const QString& account, const cloud::WriteCounts& call,
                          const cloud::WriteCounts& limits, qint64 windowMicros) {
    bool charged = false;
    together([&] {
        // Without the lock, two calls for one account could both read the sums before either adds
        // its row, and pass the limit together.
        lockFor(LockKind::WriteCharges, account);
        const qint64 at = now().micros;
        // A charge exactly as old as the window no longer counts: at time 100 with a window of 60,
        // rows up to 40 go and one at 41 stays.
        db_.exec("DELETE FROM write_charges WHERE account = $1 AND at <= $2", {account, at - windowMicros});
        // The sum of no rows is NULL, which coalesce turns into 0.
        const Result spent = db_.exec("SELECT coalesce(sum(messages), 0), coalesce(sum(posts), 0),"
                                      " coalesce(sum(writes), 0) FROM write_charges WHERE account = $1",
                                      {account});
        // A limit may be reached but not passed: with 7 spent of 10, a call of 3 is charged and
        // one of 4 refused. The return only leaves the lambda, so the old charges stay deleted.
        if (spent.integer(0, 0) + call.messages > limits.messages ||
            spent.integer(0, 1) + call.posts > limits.posts || spent.integer(0, 2) + call.writes > limits.writes)
            return;
        db_.exec("INSERT INTO write_charges (account, at, messages, posts, writes) VALUES ($1, $2, $3, $4, $5)",
                 {account, at, call.messages, call.posts, call.writes});
        charged = true;
    });
    return charged;
}

} // namespace postgres
