#include "SqliteRows.h"

#include "Clock.h"
#include "Sqlite.h"

namespace cloud {

SqliteRows::SqliteRows(SqliteConnection& db, DocumentStore& documents)
    : db_(db)
    , documents_(documents)
    , now_(Clock::timestamp()) {}

void SqliteRows::createSchema(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS write_budget ("
            " email TEXT NOT NULL, at INTEGER NOT NULL,"
            " messages INTEGER NOT NULL, posts INTEGER NOT NULL, writes INTEGER NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS write_budget_email ON write_budget (email, at)");
}

void SqliteRows::atomically(const std::function<void()>& step) {
    Transaction transaction(db_);
    step();
    transaction.commit();
}

DocumentSnapshot SqliteRows::get(const Path& document, ReadLock) {
    return documents_.get(db_, document);
}

std::vector<DocumentSnapshot> SqliteRows::query(const Query& query) {
    return documents_.query(db_, query);
}

qint64 SqliteRows::count(const Path& collection) {
    return documents_.count(db_, collection);
}

qint64 SqliteRows::countContaining(const ListCount& count) {
    return documents_.countContaining(db_, count);
}

void SqliteRows::apply(const Write& write) {
    documents_.apply(db_, write, now_);
}

QString SqliteRows::add(const Path& collection, const Map& data) {
    return documents_.add(db_, collection, data, now_);
}

void SqliteRows::removeCollection(const Path& collection) {
    documents_.removeCollection(db_, collection);
}

Value SqliteRows::increment(const Path& document, const Increment& change) {
    return documents_.increment(db_, document, change, now_);
}

bool SqliteRows::charge(const QString& account, const WriteCounts& call, const WriteCounts& limits,
                        qint64 windowMicros) {
    // Inside the write lock: no other process counts the same charges at once.
    Transaction transaction(db_);
    db_.prepare("DELETE FROM write_budget WHERE email = ?1 AND at <= ?2")
        .bind(1, account)
        .bind(2, now_.micros - windowMicros)
        .run();
    {
        auto spent = db_.prepare("SELECT total(messages), total(posts), total(writes) FROM write_budget"
                                 " WHERE email = ?1");
        spent.bind(1, account).step();
        if (spent.integer(0) + call.messages > limits.messages ||
            spent.integer(1) + call.posts > limits.posts || spent.integer(2) + call.writes > limits.writes)
            return false;
    }
    db_.prepare("INSERT INTO write_budget (email, at, messages, posts, writes) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, account)
        .bind(2, now_.micros)
        .bind(3, qint64(call.messages))
        .bind(4, qint64(call.posts))
        .bind(5, qint64(call.writes))
        .run();
    transaction.commit();
    return true;
}

} // namespace cloud
