#pragma once

#include "Engine.h"

namespace cloud {

class SqliteConnection;

// The data folder's database as the rows of one call, on the worker that owns the connection. A step is
// a write transaction (BEGIN IMMEDIATE, which holds the database's write lock, so a read made to decide
// a write needs no lock of its own) or a savepoint of the one already open; reads outside a step see
// the latest commit.
class SqliteRows : public DocumentRows {
public:
    SqliteRows(SqliteConnection& db, DocumentStore& documents);

    // The tables of these rows beside the documents: the write charges.
    static void createSchema(SqliteConnection& db);

    Timestamp now() override { return now_; }
    void atomically(const std::function<void()>& step) override;

    DocumentSnapshot get(const Path& document, ReadLock lock = ReadLock::None) override;
    std::vector<DocumentSnapshot> query(const Query& query) override;
    qint64 count(const Path& collection) override;
    qint64 countContaining(const ListCount& count) override;
    void apply(const Write& write) override;
    QString add(const Path& collection, const Map& data) override;
    void removeCollection(const Path& collection) override;
    Value increment(const Path& document, const Increment& change) override;
    bool charge(const QString& account, const WriteCounts& call, const WriteCounts& limits,
                qint64 windowMicros) override;

private:
    SqliteConnection& db_;
    DocumentStore& documents_;
    const Timestamp now_;
};

} // namespace cloud
