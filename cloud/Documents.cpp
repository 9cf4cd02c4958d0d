/*
 * Stores documents as JSON text in one SQLite table and turns queries into SQL over that JSON. The
 * writes of a batch are applied in order inside one transaction and with one commit time, and each
 * stored document passes through put, which checks its depth and size. A query is built from
 * checked field names and bound values, then finished in C++ for what its SQL does not decide: the
 * cursor, and the equality of lists and maps. The C++ sort keys must therefore order values as the
 * ORDER BY text does. createSchema must have made the table before documents are read or written.
 */
#include "Documents.h"

#include "Clock.h"
#include "CloudError.h"
#include "Sqlite.h"

#include <QDebug>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cloud {

namespace {

// Accepts ASCII letters, digits and the underscore, with no digit in front: "a1" passes, "1a" and
// an empty name do not. QChar::isLetter would also admit the letters of other alphabets.
bool isFieldName(const QString& field) {
    auto letter = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    };
    if (field.isEmpty() || !letter(field.front().unicode()))
        return false;
    return std::all_of(field.begin(), field.end(),
                       [&](QChar c) { return letter(c.unicode()) || (c >= u'0' && c <= u'9'); });
}

// The JSON path of a checked top-level field, as an SQL literal. Field names pass checkFieldName, so
// nothing from outside can change the statement; values are always bound.
std::string fieldPath(const QString& field, const char* tail = "") {
    // The field email with the tail for timestamps gives '$."email"."$timestamp"'.
    return "'$.\"" + field.toStdString() + "\"" + tail + "'";
}

// Gives SQL NULL when the field is missing, but the text 'null' when it holds a JSON null. The
// filters and orders of a query rely on that difference.
std::string typeOf(const QString& field) {
    return "json_type(data, " + fieldPath(field) + ")";
}

std::string extract(const QString& field, const char* tail = "") {
    return "json_extract(data, " + fieldPath(field, tail) + ")";
}

// Kind ranks of the order: null, bool, number, timestamp, text, then lists and maps.
std::string rankOf(const QString& field) {
    // A timestamp is stored as an object with the key "$timestamp", so the inner CASE tells its
    // rank 3 from the 9 of other maps. A missing field would end at 9 too, which is why a query
    // leaves out documents that lack an order field.
    return "CASE " + typeOf(field) +
           " WHEN 'null' THEN 0 WHEN 'true' THEN 1 WHEN 'false' THEN 1 WHEN 'integer' THEN 2"
           " WHEN 'real' THEN 2 WHEN 'text' THEN 4 WHEN 'array' THEN 8 ELSE CASE WHEN " +
           extract(field, ".\"$timestamp\"") + " IS NOT NULL THEN 3 ELSE 9 END END";
}

std::string sortValueOf(const QString& field) {
    // Timestamps yield their number of microseconds, other maps and lists their JSON text, and
    // true and false 1 and 0. The rank is compared first, so true and the number 1 never meet
    // here.
    return "CASE " + typeOf(field) + " WHEN 'object' THEN coalesce(" + extract(field, ".\"$timestamp\"") +
           ", " + extract(field) + ") ELSE " + extract(field) + " END";
}

// These numbers must stay equal to those in the SQL CASE above, because the cursor check compares
// ranks from both. Integers and finite doubles share rank 2, so 1, 1.5 and 2 sort by value.
int rankOf(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Bool:
        return 1;
    case Value::Kind::Integer:
        return 2;
    case Value::Kind::Double:
        // NaN and the infinities are stored as tagged maps, and order among the maps.
        return std::isfinite(*value.get<double>()) ? 2 : 9;
    case Value::Kind::Timestamp:
        return 3;
    case Value::Kind::Text:
        return 4;
    case Value::Kind::List:
        return 8;
    case Value::Kind::Map:
    case Value::Kind::ServerTimestamp:
        return 9;
    }
    return 9;
}

// A value as the ordering sees it: its rank and what SQLite compares within the rank.
struct SortKey {
    int rank = 0;
    std::variant<std::monostate, qint64, double, QByteArray> value;
};

// Builds the key of a cursor value in the form the SQL columns give: booleans as 1 or 0,
// timestamps as microseconds, text as UTF-8 bytes. Null leaves the value empty, since its rank
// says it all.
SortKey sortKeyOf(const Value& value) {
    SortKey key{rankOf(value), {}};
    switch (value.kind()) {
    case Value::Kind::Bool:
        key.value = qint64(*value.get<bool>());
        break;
    case Value::Kind::Integer:
        key.value = *value.get<qint64>();
        break;
    case Value::Kind::Timestamp:
        key.value = value.get<Timestamp>()->micros;
        break;
    case Value::Kind::Text:
        key.value = value.get<QString>()->toUtf8();
        break;
    case Value::Kind::Double:
        if (key.rank == 2) {
            key.value = *value.get<double>();
            break;
        }
        // A double of rank 9 is compared by its JSON text like the maps it sorts among.
        [[fallthrough]];
    case Value::Kind::List:
    case Value::Kind::Map:
        key.value = QByteArray::fromStdString(toJson(value).dump());
        break;
    default:
        break;
    }
    return key;
}

// Reads the key from a result row, where the sort value stands right after its rank. The rank
// decides how the column is read, so the two columns must stay next to each other in the SELECT
// list.
SortKey sortKeyOf(const Statement& row, int rankColumn) {
    SortKey key{int(row.integer(rankColumn)), {}};
    const int column = rankColumn + 1;
    if (row.isNull(column))
        return key;
    if (key.rank == 4 || key.rank >= 8)
        key.value = row.bytes(column);
    else if (row.isReal(column))
        key.value = row.real(column);
    else
        key.value = row.integer(column);
    return key;
}

// Orders as SQLite's default BINARY collation does: byte by byte, with a shorter text before a
// longer one that starts with it, so "ab" comes before "abc".
int compareBytes(const QByteArray& a, const QByteArray& b) {
    const int common = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    if (common != 0)
        return common;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <class T> int threeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// An integer against a finite double by their exact values, as SQLite compares them: converting the
// integer to a double would make 2^53 + 1 equal to 2^53.
int compareExactly(qint64 integer, double real) {
    constexpr double twoTo63 = 9223372036854775808.0;
    // Both range checks must come before the cast below, since converting a double outside the
    // 64-bit range is undefined. -2^63 itself still fits, hence the strict comparison on that
    // side.
    if (real >= twoTo63)
        return -1;
    if (real < -twoTo63)
        return 1;
    const double whole = std::trunc(real);
    // The whole parts decide first, then the fraction. For 2 and 2.5 the whole parts tie and 2.0
    // against 2.5 gives -1; for -2 and -2.5 the result is 1.
    if (const int c = threeWay(integer, qint64(whole)); c != 0)
        return c;
    return threeWay(whole, real);
}

int compare(const SortKey& a, const SortKey& b) {
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    const auto ia = std::get_if<qint64>(&a.value), ib = std::get_if<qint64>(&b.value);
    const auto da = std::get_if<double>(&a.value), db = std::get_if<double>(&b.value);
    if (ia && ib)
        return threeWay(*ia, *ib);
    if (da && db)
        return threeWay(*da, *db);
    if (ia && db)
        return compareExactly(*ia, *db);
    if (da && ib)
        return -compareExactly(*ib, *da);
    auto ba = std::get_if<QByteArray>(&a.value), bb = std::get_if<QByteArray>(&b.value);
    if (ba && bb)
        return compareBytes(*ba, *bb);
    // Two nulls end here, as their keys hold no value. They tie, and the next order or the
    // identifier decides.
    return 0;
}

QString collectionKey(const Path& document) {
    return document.parent().text();
}

// True when the value holds maps or lists nested deeper than levelsLeft.
bool nestsDeeper(const Value& value, int levelsLeft) {
    const List* list = value.get<List>();
    const Map* map = value.get<Map>();
    if (!list && !map)
        return false;
    // The list or map at hand takes a level itself, so with none left it is already too deep. With
    // a limit of 2, {a: [[1]]} passes and {a: [[[1]]]} is refused; the top map of the document is
    // not counted.
    if (levelsLeft == 0)
        return true;
    if (list)
        return std::any_of(list->begin(), list->end(),
                           [&](const Value& item) { return nestsDeeper(item, levelsLeft - 1); });
    return std::any_of(map->begin(), map->end(),
                       [&](const Map::Entry& entry) { return nestsDeeper(entry.second, levelsLeft - 1); });
}

// Works in place and goes through resolveServerTimestamps for maps, so markers deep inside lists
// and maps are replaced too, all with the same time.
void resolveInValue(Value& value, Timestamp time) {
    if (value.get<ServerTimestamp>())
        value = time;
    else if (auto map = value.get<Map>())
        resolveServerTimestamps(*map, time);
    else if (auto list = value.get<List>())
        for (Value& item : *list)
            resolveInValue(item, time);
}

} // namespace

// Must run before a name reaches fieldPath, which puts it into the SQL text without escaping. A
// bad name is refused, not repaired.
void checkFieldName(const QString& field) {
    if (!isFieldName(field))
        throw CloudError("invalid-argument",
                         QStringLiteral("A field name may hold only letters, digits and \"_\"."));
}

// Runs as soon as a write joins a batch, so a document nested too deep fails there, before a
// transaction is opened for it.
void checkDocumentDepth(const Map& data) {
    for (const auto& [key, value] : data)
        if (nestsDeeper(value, maximumDocumentDepth))
            throw CloudError("invalid-argument",
                             QStringLiteral("A document may nest maps and lists at most %1 levels deep.")
                                 .arg(maximumDocumentDepth));
}

void resolveServerTimestamps(Map& map, Timestamp time) {
    for (auto& [key, value] : map)
        resolveInValue(value, time);
}

QString generatedId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    // bounded(62) gives 0 to 61, which covers the 62 letters and digits and leaves out the closing
    // zero of the array. Uniqueness is not promised here: DocumentStore::add looks for a document
    // with the same identifier.
    for (int i = 0; i < 20; ++i)
        id += QChar(alphabet[QRandomGenerator::system()->bounded(62)]);
    return id;
}

// Changes the data in place and returns the new number; storing it is left to the caller. With a
// step of 3, an integer 5 becomes 8 and a double 1.5 becomes 4.5, while a field holding something
// else, such as text, becomes 3.
Value applyIncrement(Map& data, const Increment& change, Timestamp commitTime) {
    const Value& held = data[change.field];
    Value raised = change.by;
    if (const qint64* whole = held.get<qint64>()) {
        qint64 sum = 0;
        // Adding 1 to 9223372036854775807 throws instead of wrapping round. Nothing has been set
        // yet, so the data stays as it was.
        if (__builtin_add_overflow(*whole, change.by, &sum))
            throw CloudError("invalid-argument", QStringLiteral("The number would leave 64 bits."));
        raised = sum;
    } else if (const double* real = held.get<double>()) {
        raised = *real + double(change.by);
    }
    data.set(change.field, raised);
    // These fields go in before the markers are resolved, so a server time among them gets the
    // commit time as well.
    for (const auto& [key, value] : change.merged)
        data.set(key, value);
    resolveServerTimestamps(data, commitTime);
    return raised;
}

Query::Query(Path collection)
    : collection_(collectionPath(collection)) {}

Query& Query::where(const QString& field, Value equals) {
    checkFieldName(field);
    // Refused here, so the SQL builder in DocumentStore::query has no condition to add for this
    // kind.
    if (equals.get<ServerTimestamp>())
        throw CloudError("invalid-argument", QStringLiteral("A query cannot compare with the server time."));
    filters_.push_back({field, std::move(equals)});
    return *this;
}

// The first order added weighs most. The last one also sets the direction in which documents with
// equal values are sorted by identifier.
Query& Query::orderBy(const QString& field, Direction direction) {
    checkFieldName(field);
    orders_.push_back({field, direction});
    return *this;
}

Query& Query::limit(int count) {
    // Zero is allowed and yields no documents, which differs from leaving the limit unset.
    if (count < 0)
        throw CloudError("invalid-argument", QStringLiteral("A query limit cannot be negative."));
    limit_ = count;
    return *this;
}

// Only stores the document. Whether it holds the order fields is checked when the query runs, so
// orders may still be added after this call.
Query& Query::startAfter(const DocumentSnapshot& document) {
    cursor_ = document;
    return *this;
}

WriteBatch& WriteBatch::set(const Path& document, Map data) {
    // The check comes before the push, so a refused write leaves the batch as it was. No database
    // is touched until the batch is committed.
    checkDocumentDepth(data);
    writes_.push_back({Write::Kind::Set, documentPath(document), std::move(data)});
    return *this;
}

WriteBatch& WriteBatch::create(const Path& document, Map data) {
    checkDocumentDepth(data);
    writes_.push_back({Write::Kind::Create, documentPath(document), std::move(data)});
    return *this;
}

WriteBatch& WriteBatch::merge(const Path& document, Map data) {
    checkDocumentDepth(data);
    writes_.push_back({Write::Kind::Merge, documentPath(document), std::move(data)});
    return *this;
}

WriteBatch& WriteBatch::remove(const Path& document) {
    // Carries no data, and whether the document exists is not looked at when the write is applied.
    writes_.push_back({Write::Kind::Delete, documentPath(document), {}});
    return *this;
}

const QStringList& DocumentStore::indexedFields() {
    // The owner fields the application's queries filter on. Orders compare a kind rank before the value,
    // which no expression index serves, so no order field is listed.
    static const QStringList fields{"studentEmail", "referrerEmail", "friendEmail", "authorEmail", "email"};
    return fields;
}

// Can run again on a database that already has the schema: it makes what is absent and drops the
// indexes that carry the prefix but are no longer declared. One transaction covers all the steps.
void DocumentStore::createSchema(SqliteConnection& db) {
    Transaction transaction(db);
    db.exec("CREATE TABLE IF NOT EXISTS documents ("
            " collection TEXT NOT NULL,"
            " id TEXT NOT NULL,"
            " data TEXT NOT NULL,"
            " PRIMARY KEY (collection, id))");
    const QString prefix = QStringLiteral("documents_by_");
    std::vector<QString> undeclared;
    QStringList present;
    {
        // The names are collected first and the inner scope ends the statement, because SQLite
        // refuses to drop an index while a SELECT is still running on the connection. The index
        // SQLite makes for the primary key lacks the prefix and is left alone.
        auto existing =
            db.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'documents'");
        while (existing.step()) {
            const QString name = existing.text(0);
            present << name;
            if (name.startsWith(prefix) && !indexedFields().contains(name.mid(prefix.size())))
                undeclared.push_back(name);
        }
    }
    for (const QString& name : undeclared)
        db.exec(("DROP INDEX \"" + QString(name).replace('"', "\"\"").toStdString() + "\"").c_str());
    // Every document is in the declared indexes, so none that SQLite cannot read as JSON gets in while
    // they exist. One found while an index is missing would stop its rebuild: it is set aside, kept in
    // damaged_documents and named, and the index made again.
    const bool missing = std::any_of(indexedFields().begin(), indexedFields().end(),
                                     [&](const QString& field) { return !present.contains(prefix + field); });
    if (missing)
        setAsideDamagedDocuments(db);
    for (const QString& field : indexedFields()) {
        // SQLite uses an expression index only when the query holds the same expression, so this
        // and the filters both take it from extract(). IF NOT EXISTS goes by name alone: an index
        // already present keeps its old expression when extract() changes.
        const std::string sql = "CREATE INDEX IF NOT EXISTS \"" + (prefix + field).toStdString() +
                                "\" ON documents (collection, " + extract(field) + ")";
        db.exec(sql.c_str());
    }
    transaction.commit();
}

// createSchema calls this inside its own transaction, so the copy and the deletion belong
// together. The copy must come first, as the DELETE below picks its rows by the same test.
void DocumentStore::setAsideDamagedDocuments(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS damaged_documents ("
            " collection TEXT NOT NULL, id TEXT NOT NULL, data BLOB, set_aside_at INTEGER NOT NULL)");
    {
        auto damaged = db.prepare("SELECT collection, id FROM documents WHERE NOT json_valid(data)");
        while (damaged.step())
            qWarning().noquote() << "velmora: the stored document" << damaged.text(0) + '/' + damaged.text(1)
                                 << "is damaged; it was set aside in the table damaged_documents.";
    }
    db.prepare("INSERT INTO damaged_documents (collection, id, data, set_aside_at)"
               " SELECT collection, id, data, ?1 FROM documents WHERE NOT json_valid(data)")
        .bind(1, Clock::micros())
        .run();
    db.exec("DELETE FROM documents WHERE NOT json_valid(data)");
}

// A missing document is no error: the snapshot comes back with exists false and empty data, which
// a merge uses as its starting point.
DocumentSnapshot DocumentStore::get(SqliteConnection& db, const Path& document) {
    auto select = db.prepare("SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    select.bind(1, collectionKey(document)).bind(2, document.last());
    DocumentSnapshot snapshot{document, false, {}};
    if (select.step()) {
        snapshot.exists = true;
        snapshot.data = decodeDocument(select.bytes(0));
    }
    return snapshot;
}

void DocumentStore::countWrite(const Path& written) {
    // A countdown of zero or less switches the simulated failure off. Starting from 3, two counted
    // writes pass and the third throws.
    int left = failCountdown_.load();
    if (left <= 0)
        return;
    // An empty failCollection_ counts every write. Otherwise the path must be equal or lie below
    // it; the added slash keeps "users" from matching "users2/x".
    if (!failCollection_.isEmpty() && written.text() != failCollection_ &&
        !written.text().startsWith(failCollection_ + u'/'))
        return;
    failCountdown_ = left - 1;
    // Thrown before the SQL of this write runs, and on the way out the caller's
    // transaction.commit() is skipped.
    if (left == 1)
        throw CloudError("aborted", QStringLiteral("The write was interrupted."));
}

void DocumentStore::put(SqliteConnection& db, const Path& document, const Map& data) {
    countWrite(document);
    // A merge joins what is stored with what is written: the result is what must fit.
    checkDocumentDepth(data);
    const QByteArray encoded = encodeDocument(data);
    // The limit applies to the encoded bytes, not to characters or fields, and a document of
    // exactly the maximum size still passes.
    if (encoded.size() > maximumDocumentBytes)
        throw CloudError("invalid-argument", QStringLiteral("A document may hold at most 1 MiB."));
    // One statement serves new and existing documents: a conflict on the primary key replaces the
    // data.
    auto upsert = db.prepare("INSERT INTO documents (collection, id, data) VALUES (?1, ?2, ?3)"
                             " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data");
    upsert.bind(1, collectionKey(document)).bind(2, document.last()).bind(3, encoded).run();
}

void DocumentStore::apply(SqliteConnection& db, const Write& write, Timestamp commitTime) {
    switch (write.kind) {
    // The lookup sees the earlier writes of the same batch, so two creates of one path in a batch
    // make the second fail. A free path then goes on as a plain set.
    case Write::Kind::Create:
        if (get(db, write.path).exists)
            throw CloudError("already-exists", QStringLiteral("A document already exists at that path."));
        [[fallthrough]];
    case Write::Kind::Set: {
        Map data = write.data;
        resolveServerTimestamps(data, commitTime);
        put(db, write.path, data);
        break;
    }
    case Write::Kind::Merge: {
        // Starts from the stored data, or from an empty map when there is none, so a merge can
        // also create the document. Each written key replaces the whole old value; nested maps are
        // not joined.
        Map merged = get(db, write.path).data;
        for (const auto& [key, value] : write.data)
            merged.set(key, value);
        resolveServerTimestamps(merged, commitTime);
        put(db, write.path, merged);
        break;
    }
    case Write::Kind::Delete: {
        countWrite(write.path);
        auto remove = db.prepare("DELETE FROM documents WHERE collection = ?1 AND id = ?2");
        remove.bind(1, collectionKey(write.path)).bind(2, write.path.last()).run();
        break;
    }
    }
}

void DocumentStore::commit(SqliteConnection& db, const std::vector<Write>& writes) {
    Transaction transaction(db);
    // Read once for the batch, so all server times written by it are equal.
    const Timestamp commitTime = Clock::timestamp();
    for (const Write& write : writes)
        apply(db, write, commitTime);
    transaction.commit();
}

QString DocumentStore::add(SqliteConnection& db, const Path& collection, const Map& data,
                           Timestamp commitTime) {
    const Path checked = collectionPath(collection);
    checkDocumentDepth(data);
    Transaction transaction(db);
    QString id;
    // Lookup and write share the transaction, so no other connection can take the identifier in
    // between.
    do {
        id = generatedId();
    } while (get(db, checked.child(id)).exists);
    Map resolved = data;
    resolveServerTimestamps(resolved, commitTime);
    put(db, checked.child(id), resolved);
    transaction.commit();
    return id;
}

void DocumentStore::removeCollection(SqliteConnection& db, const Path& collection) {
    const Path checked = collectionPath(collection);
    Transaction transaction(db);
    // Counts as one write however many documents go. The DELETE matches the exact collection path,
    // so documents in collections nested below it stay.
    countWrite(checked);
    db.prepare("DELETE FROM documents WHERE collection = ?1").bind(1, checked.text()).run();
    transaction.commit();
}

qint64 DocumentStore::count(SqliteConnection& db, const Path& collection) {
    auto select = db.prepare("SELECT count(*) FROM documents WHERE collection = ?1");
    select.bind(1, collectionPath(collection).text());
    // An aggregate without GROUP BY always yields one row, so an empty collection gives 0.
    select.step();
    return select.integer(0);
}

qint64 DocumentStore::countContaining(SqliteConnection& db, const ListCount& count) {
    checkFieldName(count.field);
    const Value& value = count.value;
    // Counts documents, not items: EXISTS is satisfied by the first equal item, so a list holding
    // the value twice adds 1. The type test keeps json_each on real lists only.
    std::string sql = "SELECT count(*) FROM documents WHERE collection = ?1 AND " + typeOf(count.field) +
                      " = 'array' AND EXISTS (SELECT 1 FROM json_each(data, " + fieldPath(count.field) +
                      ") AS item WHERE ";
    const double* real = value.get<double>();
    switch (value.kind()) {
    case Value::Kind::Null:
        sql += "item.type = 'null')";
        break;
    case Value::Kind::Bool:
        sql += *value.get<bool>() ? "item.type = 'true')" : "item.type = 'false')";
        break;
    case Value::Kind::Integer:
    case Value::Kind::Double:
        if (real && !std::isfinite(*real))
            return 0; // stored as a tagged object, never equal to a number in a list
        // Both number types are accepted, so 2 also finds a stored 2.0. The type test keeps out
        // true, whose value in json_each is 1.
        sql += "item.type IN ('integer', 'real') AND item.value = ?2)";
        break;
    case Value::Kind::Text:
        // json_each gives a nested list as its JSON text, so without the type test the text "[1]"
        // would match an item that is the list [1].
        sql += "item.type = 'text' AND item.value = ?2)";
        break;
    case Value::Kind::ServerTimestamp:
        throw CloudError("invalid-argument", QStringLiteral("A count cannot compare with the server time."));
    case Value::Kind::Timestamp:
    case Value::Kind::List:
    case Value::Kind::Map: {
        // Stored as JSON objects and arrays: compared as values after reading.
        auto select = db.prepare("SELECT data FROM documents WHERE collection = ?1 AND " +
                                 typeOf(count.field) + " = 'array'");
        select.bind(1, collectionPath(count.collection).text());
        qint64 found = 0;
        while (select.step()) {
            const Map data = decodeDocument(select.bytes(0));
            const List* list = data[count.field].get<List>();
            if (list && std::find(list->begin(), list->end(), value) != list->end())
                ++found;
        }
        return found;
    }
    }
    auto select = db.prepare(sql);
    select.bind(1, collectionPath(count.collection).text());
    // Null and booleans are written into the SQL itself and have no second parameter, so nothing
    // is bound for them.
    if (auto i = value.get<qint64>())
        select.bind(2, *i);
    else if (real)
        select.bind(2, *real);
    else if (auto text = value.get<QString>())
        select.bind(2, text->toUtf8());
    select.step();
    return select.integer(0);
}

// Reading, adding and writing happen in one transaction, so two increments cannot both start from
// the same number. The document must exist; it is not created here.
Value DocumentStore::increment(SqliteConnection& db, const Path& document, const Increment& change,
                               Timestamp commitTime) {
    const Path checked = documentPath(document);
    Transaction transaction(db);
    DocumentSnapshot current = get(db, checked);
    if (!current.exists)
        throw CloudError("not-found", QStringLiteral("No document exists at that path."));
    Map data = std::move(current.data);
    Value raised = applyIncrement(data, change, commitTime);
    put(db, checked, data);
    transaction.commit();
    return raised;
}

std::vector<DocumentSnapshot> DocumentStore::query(SqliteConnection& db, const Query& query) {
    std::string sql = "SELECT id, data";
    // Each order adds two columns after id and data, its rank and its value: the first order sits
    // in columns 2 and 3, the second in 4 and 5. The cursor check counts on this layout.
    for (const auto& order : query.orders())
        sql += ", " + rankOf(order.field) + ", " + sortValueOf(order.field);
    sql += " FROM documents WHERE collection = ?";

    struct Binding {
        std::variant<qint64, double, QByteArray> value;
    };
    std::vector<Binding> bindings;
    std::vector<const Query::Filter*> checkedAfterRead;
    for (const auto& filter : query.filters()) {
        const Value& v = filter.equals;
        switch (v.kind()) {
        case Value::Kind::Null:
            sql += " AND " + typeOf(filter.field) + " = 'null'";
            break;
        case Value::Kind::Bool:
            sql += " AND " + typeOf(filter.field) + (*v.get<bool>() ? " = 'true'" : " = 'false'");
            break;
        case Value::Kind::Integer:
        case Value::Kind::Double:
            // The type test is needed because json_extract turns true into 1, which would
            // otherwise equal the number 1. An integer 2 matches a stored 2.0.
            sql += " AND " + extract(filter.field) + " = ? AND " + typeOf(filter.field) + " IN ('integer', 'real')";
            if (auto i = v.get<qint64>())
                bindings.push_back({*i});
            else
                bindings.push_back({*v.get<double>()});
            break;
        case Value::Kind::Text:
            // json_extract returns lists and maps as JSON text, so the type test keeps a text that
            // merely looks like one from matching it.
            sql += " AND " + extract(filter.field) + " = ? AND " + typeOf(filter.field) + " = 'text'";
            bindings.push_back({v.get<QString>()->toUtf8()});
            break;
        case Value::Kind::Timestamp:
            sql += " AND " + typeOf(filter.field) + " = 'object' AND " +
                   extract(filter.field, ".\"$timestamp\"") + " = ?";
            bindings.push_back({v.get<Timestamp>()->micros});
            break;
        case Value::Kind::List:
        case Value::Kind::Map:
            // SQL only narrows by type here. A timestamp is stored as an object too, so a map
            // filter lets it through, and the comparison after decoding tells them apart.
            sql += " AND " + typeOf(filter.field) + (v.get<List>() ? " = 'array'" : " = 'object'");
            checkedAfterRead.push_back(&filter);
            break;
        case Value::Kind::ServerTimestamp:
            break;
        }
    }
    // Documents without an order field are left out, while those holding an explicit null stay and
    // sort at rank 0.
    for (const auto& order : query.orders())
        sql += " AND " + typeOf(order.field) + " IS NOT NULL";

    sql += " ORDER BY ";
    for (const auto& order : query.orders()) {
        const char* direction = order.direction == Direction::Descending ? " DESC" : " ASC";
        sql += rankOf(order.field) + direction + ", " + sortValueOf(order.field) + direction + ", ";
    }
    // The identifier is the last tie-breaker and makes the order total, which a cursor needs to
    // find its place. It follows the direction of the last order, or ascends when there is none.
    const bool descendingTies =
        !query.orders().empty() && query.orders().back().direction == Direction::Descending;
    sql += descendingTies ? "id DESC" : "id ASC";

    // With a cursor or a list or map filter, rows are still dropped after reading, and LIMIT would
    // count those too. With a limit of 10 and a cursor on the tenth document, SQL would return
    // just the ten rows to be skipped.
    const bool limitInSql = query.limitCount() && !query.cursor() && checkedAfterRead.empty();
    if (limitInSql)
        sql += " LIMIT " + std::to_string(*query.limitCount());

    auto select = db.prepare(sql);
    select.bind(1, query.collection().text());
    // Parameter 1 is the collection. The values follow from 2 in the order in which the filters
    // wrote their question marks.
    int index = 2;
    for (const auto& binding : bindings) {
        std::visit([&](const auto& value) { select.bind(index, value); }, binding.value);
        ++index;
    }

    // The cursor's place in the order: its order values, then its identifier.
    std::vector<SortKey> cursorKeys;
    QByteArray cursorId;
    if (const auto& cursor = query.cursor()) {
        for (const auto& order : query.orders()) {
            // The place comes from the data in the snapshot, not from the table, so the start
            // document may have changed or gone since it was read.
            const Value* value = cursor->data.find(order.field);
            if (!value)
                throw CloudError("invalid-argument",
                                 QStringLiteral("The start document lacks an order field."));
            cursorKeys.push_back(sortKeyOf(*value));
        }
        cursorId = cursor->id().toUtf8();
    }
    auto isAfterCursor = [&](const Statement& row) {
        for (size_t i = 0; i < cursorKeys.size(); ++i) {
            // Descending orders flip the sign: with the cursor at 5, a row with 3 compares as -1,
            // becomes 1 and counts as after. When all keys and the identifier are equal, the row
            // is the start document itself and is skipped.
            int c = compare(sortKeyOf(row, 2 + int(i) * 2), cursorKeys[i]);
            if (query.orders()[i].direction == Direction::Descending)
                c = -c;
            if (c != 0)
                return c > 0;
        }
        const int c = compareBytes(row.bytes(0), cursorId);
        return descendingTies ? c < 0 : c > 0;
    };

    // A document SQLite cannot read as JSON fails the query on any row; one the decoder refuses, on its own.
    const QString collection = query.collection().text();
    const auto damaged = [&collection](const QString& id) {
        return CloudError(
            "data-loss",
            QStringLiteral("The stored document %1/%2 is damaged and cannot be read.").arg(collection, id));
    };
    const auto step = [&] {
        try {
            return select.step();
        } catch (const CloudError&) {
            // The SQLite error does not name the row, so a second query looks for the first
            // unreadable document of the collection. When it finds none, the failure had another
            // cause and is passed on unchanged.
            auto find = db.prepare("SELECT id FROM documents WHERE collection = ?1 AND NOT json_valid(data)"
                                   " ORDER BY id LIMIT 1");
            find.bind(1, collection);
            if (find.step())
                throw damaged(find.text(0));
            throw;
        }
    };
    std::vector<DocumentSnapshot> results;
    // Rows arrive sorted, so once one lies after the cursor the rest do too and are no longer
    // compared.
    bool pastCursor = !query.cursor();
    while (step()) {
        // Tested before decoding, so a row beyond the limit cannot fail the query through the
        // decoder.
        if (query.limitCount() && results.size() >= size_t(*query.limitCount()))
            break;
        if (!pastCursor && !(pastCursor = isAfterCursor(select)))
            continue;
        Map data;
        try {
            data = decodeDocument(select.bytes(1));
        } catch (const CloudError&) {
            throw damaged(select.text(0));
        }
        const bool matches = std::all_of(checkedAfterRead.begin(), checkedAfterRead.end(),
                                         [&](const Query::Filter* f) { return data[f->field] == f->equals; });
        if (matches)
            results.push_back({query.collection().child(select.text(0)), true, std::move(data)});
    }
    return results;
}

} // namespace cloud
