#include "Database.h"

namespace cloud {

using Operation = AccessRequest::Operation;

Database::Database(Worker& worker)
    : worker_(worker) {
    worker_.runBlocking([](SqliteConnection& db) { DocumentStore::createSchema(db); });
}

void Database::check(Operation operation, const Path& path, const Map* data, const Query* query) const {
    if (check_)
        check_(AccessRequest{operation, path, data, query});
}

QCoro::Task<void> Database::admit(std::function<void()> checks) {
    std::exception_ptr refused;
    try {
        checks();
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        co_await worker_.nextTurn();
        std::rethrow_exception(refused);
    }
}

// Lambdas are named before they reach a co_await expression: GCC 12 destroys aggregate temporaries
// (closures included) of a co_await expression twice.

QCoro::Task<DocumentSnapshot> Database::get(Path document) {
    auto checks = [&] { check(Operation::Get, documentPath(document)); };
    co_await admit(checks);
    auto job = onWorker([this, document](SqliteConnection& db) { return store_.get(db, document); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::set(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.set(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::merge(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.merge(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<QString> Database::add(Path collection, Map data) {
    auto checks = [&] {
        checkDocumentDepth(data);
        check(Operation::Create, collectionPath(collection), &data);
    };
    co_await admit(checks);
    std::vector<AccessRequest> writes{AccessRequest{Operation::Create, collection}};
    auto add = [this, collection, data = std::move(data)](SqliteConnection& db) {
        return store_.add(db, collection, data);
    };
    auto job = onWorkerWriting(std::move(writes), std::move(add));
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::remove(Path document) {
    WriteBatch batch;
    auto checks = [&] { batch.remove(document); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::removeCollection(Path collection) {
    auto checks = [&] { check(Operation::DeleteCollection, collectionPath(collection)); };
    co_await admit(checks);
    std::vector<AccessRequest> writes{AccessRequest{Operation::DeleteCollection, collection}};
    auto remove = [this, collection](SqliteConnection& db) { store_.removeCollection(db, collection); };
    auto job = onWorkerWriting(std::move(writes), std::move(remove));
    co_await worker_.run(std::move(job));
}

QCoro::Task<std::vector<DocumentSnapshot>> Database::query(Query query) {
    auto checks = [&] { check(Operation::Query, query.collection(), nullptr, &query); };
    co_await admit(checks);
    auto job =
        onWorker([this, query = std::move(query)](SqliteConnection& db) { return store_.query(db, query); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::commit(WriteBatch batch) {
    std::vector<AccessRequest> requests;
    auto checks = [&] {
        for (const Write& write : batch.writes()) {
            const Operation operation = write.kind == Write::Kind::Set     ? Operation::Set
                                        : write.kind == Write::Kind::Merge ? Operation::Merge
                                                                           : Operation::Delete;
            check(operation, write.path, write.kind == Write::Kind::Delete ? nullptr : &write.data);
            requests.push_back(AccessRequest{operation, write.path});
        }
    };
    co_await admit(checks);
    auto write = [this, writes = batch.writes()](SqliteConnection& db) { store_.commit(db, writes); };
    auto job = onWorkerWriting(std::move(requests), std::move(write));
    co_await worker_.run(std::move(job));
}

QCoro::Task<qint64> Database::countContaining(ListCount count) {
    auto checks = [&] {
        count.collection = collectionPath(count.collection);
        if (check_)
            check_(AccessRequest{Operation::Count, count.collection, nullptr, nullptr, &count});
    };
    co_await admit(checks);
    auto job = onWorker(
        [this, count = std::move(count)](SqliteConnection& db) { return store_.countContaining(db, count); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<Value> Database::increment(Path document, Increment change) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(change.merged);
        if (check_)
            check_(AccessRequest{Operation::Increment, document, nullptr, nullptr, nullptr, &change});
    };
    co_await admit(checks);
    std::vector<AccessRequest> writes{AccessRequest{Operation::Increment, document}};
    auto raise = [this, document, change = std::move(change)](SqliteConnection& db) {
        return store_.increment(db, document, change);
    };
    auto job = onWorkerWriting(std::move(writes), std::move(raise));
    co_return co_await worker_.run(std::move(job));
}

} // namespace cloud
