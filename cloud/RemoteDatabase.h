#pragma once

#include "Database.h"

#include <QThreadPool>

namespace cloud {

class RemoteConnection;

// The documents as the server keeps them: every call is one request on the connection, decided there
// by the rules for the connection's sign-in. A transaction's function runs on a thread of its own, each
// of its reads and writes one request.
class RemoteDatabase : public Database {
public:
    explicit RemoteDatabase(RemoteConnection& connection);
    // Waits for a transaction's function that is still running.
    ~RemoteDatabase() override;

    QCoro::Task<DocumentSnapshot> get(Path document) override;
    QCoro::Task<QString> createUnderNewId(Path document, Map data) override;
    QCoro::Task<QString> add(Path collection, Map data) override;
    QCoro::Task<void> removeCollection(Path collection) override;
    QCoro::Task<std::vector<DocumentSnapshot>> query(Query query) override;
    QCoro::Task<void> commit(WriteBatch batch) override;
    QCoro::Task<qint64> countContaining(ListCount count) override;
    QCoro::Task<Value> increment(Path document, Increment change) override;

protected:
    QCoro::Task<void> transact(std::function<void(DocumentTransaction&)> function) override;
    // The conversion runs on the connection's decoding thread, as the answer is decoded.
    QCoro::Task<void> readAll(std::vector<Query> queries,
                              std::function<void(QueryResults&)> convert) override;

private:
    RemoteConnection& connection_;
    // The connection holds one transaction at a time: one thread runs their functions.
    QThreadPool transactions_;
};

} // namespace cloud
