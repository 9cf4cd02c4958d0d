#pragma once

#include "Path.h"
#include "Value.h"

#include <atomic>
#include <optional>
#include <vector>

namespace cloud {

class SqliteConnection;

struct DocumentSnapshot {
    Path path;
    bool exists = false;
    Map data;

    const QString& id() const { return path.last(); }
};

enum class Direction { Ascending, Descending };

// Top-level field names as queries, counts and the protocol's increments take them: letters, digits and
// "_", not starting with a digit. Throws "invalid-argument" for any other.
void checkFieldName(const QString& field);

// An equality-filtered, ordered, limited read of one collection. Field names are checked with
// checkFieldName.
class Query {
public:
    struct Filter {
        QString field;
        Value equals;
    };
    struct Order {
        QString field;
        Direction direction;
    };

    explicit Query(Path collection);

    // Keeps documents whose field equals the value: kinds must match, except that numbers compare
    // by value (1 equals 1.0); a missing field never matches.
    Query& where(const QString& field, Value equals);
    // Orders by the field; documents without it are left out. Ties are broken by document identifier.
    Query& orderBy(const QString& field, Direction direction = Direction::Ascending);
    Query& limit(int count);
    // Starts after the given document's position in this order (its values of the order fields).
    Query& startAfter(const DocumentSnapshot& document);

    const Path& collection() const { return collection_; }
    const std::vector<Filter>& filters() const { return filters_; }
    const std::vector<Order>& orders() const { return orders_; }
    std::optional<int> limitCount() const { return limit_; }
    const std::optional<DocumentSnapshot>& cursor() const { return cursor_; }

private:
    Path collection_;
    std::vector<Filter> filters_;
    std::vector<Order> orders_;
    std::optional<int> limit_;
    std::optional<DocumentSnapshot> cursor_;
};

// What one document may hold, as the hosted document database allows: maps and lists nested at most
// this deep (a map or list under a top-level key is level 1, what it holds level 2, ...) ...
inline constexpr int maximumDocumentDepth = 20;
// ... and at most this many bytes in its stored form.
inline constexpr qsizetype maximumDocumentBytes = 1024 * 1024;

// Throws "invalid-argument" when the data nests deeper than maximumDocumentDepth; it looks no deeper
// than that, so a hostile value cannot make it recurse without bound.
void checkDocumentDepth(const Map& data);

// A count of the documents of a collection whose list under `field` holds `value`. Kinds must match as
// in an equality filter (1 equals 1.0, true is not 1); a document whose field is no list never counts.
struct ListCount {
    Path collection;
    QString field;
    Value value;
};

// A change that one transaction reads and writes, so that changes made at the same time from several
// places all count: the number under `field` raised by `by` (a missing value, or one that is no number,
// counts as 0), then the keys of `merged` written as a merge writes them. The document must exist.
struct Increment {
    QString field;
    qint64 by = 1;
    Map merged = {};
};

// A new document identifier for add: 20 letters and digits drawn from the system's random source.
QString generatedId();

// Makes the change on a stored document's data, with server-time placeholders as the commit time, and
// returns the raised number. Throws "invalid-argument" when an integer would leave 64 bits.
Value applyIncrement(Map& data, const Increment& change, Timestamp commitTime);

struct Write {
    // Create writes a new document and fails with "already-exists" when one is stored at the path.
    enum class Kind { Set, Merge, Delete, Create };
    Kind kind;
    Path path;
    Map data;
};

// Writes that commit together or not at all. Data nested too deeply is refused as it is added.
class WriteBatch {
public:
    WriteBatch& set(const Path& document, Map data);
    WriteBatch& create(const Path& document, Map data);
    WriteBatch& merge(const Path& document, Map data);
    WriteBatch& remove(const Path& document);

    const std::vector<Write>& writes() const { return writes_; }
    bool empty() const { return writes_.empty(); }

private:
    std::vector<Write> writes_;
};

// The document tables and their operations. Runs on the worker thread only, against its connection.
class DocumentStore {
public:
    // The documents table and the indexes of indexedFields(), made again when missing; indexes of other
    // fields, which older versions made on demand, are dropped.
    static void createSchema(SqliteConnection& db);
    // The top-level fields whose equality filters an index serves, as a hosted database's index file
    // declares them. A filter on any other field works the same, reading the collection through.
    static const QStringList& indexedFields();

    DocumentSnapshot get(SqliteConnection& db, const Path& document);
    void commit(SqliteConnection& db, const std::vector<Write>& writes);
    // One write inside the caller's transaction; server-time placeholders become commitTime.
    void apply(SqliteConnection& db, const Write& write, Timestamp commitTime);
    QString add(SqliteConnection& db, const Path& collection, const Map& data, Timestamp commitTime);
    void removeCollection(SqliteConnection& db, const Path& collection);
    std::vector<DocumentSnapshot> query(SqliteConnection& db, const Query& query);
    qint64 count(SqliteConnection& db, const Path& collection);
    qint64 countContaining(SqliteConnection& db, const ListCount& count);
    // Returns the raised number. Throws "not-found" when the document does not exist.
    Value increment(SqliteConnection& db, const Path& document, const Increment& change,
                    Timestamp commitTime);

    // Test switch: the Nth document write from now on fails with "aborted" (0 turns it off). Given a
    // collection, only the writes inside it count, so a write in the background elsewhere cannot take it.
    void failNthWrite(int n, const QString& collection = {}) {
        failCollection_ = collection;
        failCountdown_ = n;
    }

private:
    // Moves the documents SQLite cannot read as JSON to damaged_documents, naming each on the debug output.
    static void setAsideDamagedDocuments(SqliteConnection& db);
    void put(SqliteConnection& db, const Path& document, const Map& data);
    void countWrite(const Path& written);

    // Set before the countdown, read by the worker only after it: the countdown's ordering covers it.
    QString failCollection_;
    std::atomic<int> failCountdown_{0};
};

// Replaces every server-time placeholder in the map (at any depth) by the given time.
void resolveServerTimestamps(Map& map, Timestamp time);

} // namespace cloud
