/*
 * Turns each document call into one job for the worker and waits for its result. Calls that take a
 * path on its own, or with data, first check them and put the checked path in place of the given
 * one. onWorker then binds the job to the session check, access check and write charge of that
 * moment, and worker_.run carries it out. Queries, batches and caller-supplied functions go into
 * their job as they came.
 */
#include "EmbeddedDatabase.h"

#include "Await.h"
#include "CloudError.h"

namespace cloud {

EmbeddedDatabase::EmbeddedDatabase(Worker& worker)
    : worker_(worker) {
    // Waits for the schema, so that a job submitted after construction can rely on it.
    worker_.runBlocking([](SqliteConnection& db) { DocumentStore::createSchema(db); });
}

// Lambdas are named before they reach a co_await expression: GCC 12 destroys aggregate temporaries
// (closures included) of a co_await expression twice.

QCoro::Task<DocumentSnapshot> EmbeddedDatabase::get(Path document) {
    // The lambda refers to the coroutine's own parameter, which lives in its frame across a
    // suspension, and overwrites it with the checked path. The job has to be built after
    // checkFirst, or it would copy the unchecked path.
    auto checks = [&] { document = documentPath(document); };
    co_await checkFirst(checks);
    auto job = onWorker([document](CheckedTransaction& tx) { return tx.get(document); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<QString> EmbeddedDatabase::createUnderNewId(Path document, Map data) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(data);
    };
    co_await checkFirst(checks);
    auto job = onWorker([document, data = std::move(data)](CheckedTransaction& tx) {
        return tx.createUnderNewId(document, data);
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<QString> EmbeddedDatabase::add(Path collection, Map data) {
    auto checks = [&] {
        collection = collectionPath(collection);
        checkDocumentDepth(data);
    };
    co_await checkFirst(checks);
    auto job = onWorker(
        [collection, data = std::move(data)](CheckedTransaction& tx) { return tx.add(collection, data); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::removeCollection(Path collection) {
    auto checks = [&] { collection = collectionPath(collection); };
    co_await checkFirst(checks);
    auto job = onWorker([collection](CheckedTransaction& tx) { tx.removeCollection(collection); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<std::vector<DocumentSnapshot>> EmbeddedDatabase::query(Query query) {
    auto job = onWorker([query = std::move(query)](CheckedTransaction& tx) { return tx.query(query); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::commit(WriteBatch batch) {
    auto job = onWorker([batch = std::move(batch)](CheckedTransaction& tx) { tx.write(batch); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<qint64> EmbeddedDatabase::countContaining(ListCount count) {
    auto checks = [&] { count.collection = collectionPath(count.collection); };
    co_await checkFirst(checks);
    // The move has to follow the checks, which still write to count.collection.
    auto job =
        onWorker([count = std::move(count)](CheckedTransaction& tx) { return tx.countContaining(count); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<Value> EmbeddedDatabase::increment(Path document, Increment change) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(change.merged);
    };
    co_await checkFirst(checks);
    auto job = onWorker([document, change = std::move(change)](CheckedTransaction& tx) {
        return tx.increment(document, change);
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::transact(std::function<void(DocumentTransaction&)> function) {
    // The function runs inside the worker's job, not where transact was called, so whatever it
    // captures by reference must stay valid until the returned task has finished.
    auto job = onWorker([function = std::move(function)](CheckedTransaction& tx) { tx.runAsOne(function); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::readAll(std::vector<Query> queries,
                                            std::function<void(QueryResults&)> convert) {
    // The job itself returns nothing: convert hands the results on through what it captured, and
    // they are complete once the task has finished.
    auto job = onWorker([queries = std::move(queries), convert = std::move(convert)](CheckedTransaction& tx) {
        tx.readBatch(queries, convert);
    });
    co_await worker_.run(std::move(job));
}

} // namespace cloud
