#include "Database.h"

#include "Clock.h"
#include "CloudError.h"

namespace cloud {

using Operation = AccessRequest::Operation;

namespace {

Operation operationOf(Write::Kind kind) {
    switch (kind) {
    case Write::Kind::Merge:
        return Operation::Merge;
    case Write::Kind::Delete:
        return Operation::Delete;
    case Write::Kind::Set:
    case Write::Kind::Create:
        break;
    }
    return Operation::Set;
}

} // namespace

DocumentTransaction::DocumentTransaction(SqliteConnection& db, DocumentStore& store, const AccessCheck& check,
                                         const WriteCharge& charge, bool inTransaction)
    : db_(db)
    , store_(store)
    , check_(check)
    , charge_(charge)
    , inTransaction_(inTransaction)
    , commitTime_(Clock::timestamp()) {}

void DocumentTransaction::check(AccessRequest request) const {
    request.createdInTransaction = inTransaction_ ? &created_ : nullptr;
    if (check_)
        check_(request);
}

void DocumentTransaction::charge(const std::vector<AccessRequest>& writes) const {
    if (charge_)
        charge_(db_, writes);
}

DocumentSnapshot DocumentTransaction::get(const Path& document) {
    const Path checked = documentPath(document);
    check(AccessRequest{Operation::Get, checked});
    return store_.get(db_, checked);
}

std::vector<DocumentSnapshot> DocumentTransaction::query(const Query& query) {
    check(AccessRequest{Operation::Query, query.collection(), nullptr, &query});
    return store_.query(db_, query);
}

qint64 DocumentTransaction::countContaining(const ListCount& count) {
    ListCount checked = count;
    checked.collection = collectionPath(count.collection);
    check(AccessRequest{Operation::Count, checked.collection, nullptr, nullptr, &checked});
    return store_.countContaining(db_, checked);
}

// Each write is checked against the documents as the writes before it left them.
void DocumentTransaction::write(const WriteBatch& batch) {
    Transaction transaction(db_);
    std::vector<AccessRequest> requests;
    requests.reserve(batch.writes().size());
    for (const Write& write : batch.writes())
        requests.push_back(AccessRequest{operationOf(write.kind), write.path});
    charge(requests);
    QSet<QString> created;
    for (const Write& write : batch.writes()) {
        check(AccessRequest{operationOf(write.kind), write.path,
                            write.kind == Write::Kind::Delete ? nullptr : &write.data});
        store_.apply(db_, write, commitTime_);
        if (write.kind == Write::Kind::Create)
            created.insert(write.path.text());
    }
    transaction.commit();
    created_.unite(created);
}

void DocumentTransaction::set(const Path& document, Map data) {
    WriteBatch batch;
    batch.set(document, std::move(data));
    write(batch);
}

void DocumentTransaction::create(const Path& document, Map data) {
    WriteBatch batch;
    batch.create(document, std::move(data));
    write(batch);
}

void DocumentTransaction::merge(const Path& document, Map data) {
    WriteBatch batch;
    batch.merge(document, std::move(data));
    write(batch);
}

void DocumentTransaction::remove(const Path& document) {
    WriteBatch batch;
    batch.remove(document);
    write(batch);
}

Value DocumentTransaction::increment(const Path& document, const Increment& change) {
    const Path checked = documentPath(document);
    checkDocumentDepth(change.merged);
    Transaction transaction(db_);
    charge({AccessRequest{Operation::Increment, checked}});
    check(AccessRequest{Operation::Increment, checked, nullptr, nullptr, nullptr, &change});
    Value raised = store_.increment(db_, checked, change);
    transaction.commit();
    return raised;
}

Database::Database(Worker& worker)
    : worker_(worker) {
    worker_.runBlocking([](SqliteConnection& db) { DocumentStore::createSchema(db); });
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
    auto checks = [&] { document = documentPath(document); };
    co_await admit(checks);
    auto job = onWorker([document](DocumentTransaction& tx) { return tx.get(document); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::set(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.set(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::create(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.create(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<QString> Database::createUnderNewId(Path document, Map data) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(data);
    };
    co_await admit(checks);
    auto job = onWorker([document, data = std::move(data)](DocumentTransaction& tx) {
        // Identifiers with 50 random bits meet again only by a rare chance: a few draws are plenty.
        Path path = document;
        for (int attempt = 1;; ++attempt) {
            try {
                tx.create(path, data);
                return path.last();
            } catch (const CloudError& error) {
                if (error.code() != "already-exists" || attempt == 5)
                    throw;
            }
            path = path.parent().child(Ids::redrawn(path.last()));
        }
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::merge(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.merge(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<QString> Database::add(Path collection, Map data) {
    auto checks = [&] {
        collection = collectionPath(collection);
        checkDocumentDepth(data);
    };
    co_await admit(checks);
    auto job = onWorker([this, collection, data = std::move(data)](DocumentTransaction& tx) {
        Transaction transaction(tx.db_);
        tx.charge({AccessRequest{Operation::Create, collection}});
        tx.check(AccessRequest{Operation::Create, collection, &data});
        QString id = store_.add(tx.db_, collection, data);
        transaction.commit();
        return id;
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::remove(Path document) {
    WriteBatch batch;
    auto checks = [&] { batch.remove(document); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::removeCollection(Path collection) {
    auto checks = [&] { collection = collectionPath(collection); };
    co_await admit(checks);
    auto job = onWorker([this, collection](DocumentTransaction& tx) {
        Transaction transaction(tx.db_);
        tx.charge({AccessRequest{Operation::DeleteCollection, collection}});
        tx.check(AccessRequest{Operation::DeleteCollection, collection});
        store_.removeCollection(tx.db_, collection);
        transaction.commit();
    });
    co_await worker_.run(std::move(job));
}

QCoro::Task<std::vector<DocumentSnapshot>> Database::query(Query query) {
    auto job = onWorker([query = std::move(query)](DocumentTransaction& tx) { return tx.query(query); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Database::commit(WriteBatch batch) {
    auto job = onWorker([batch = std::move(batch)](DocumentTransaction& tx) { tx.write(batch); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<qint64> Database::countContaining(ListCount count) {
    auto checks = [&] { count.collection = collectionPath(count.collection); };
    co_await admit(checks);
    auto job =
        onWorker([count = std::move(count)](DocumentTransaction& tx) { return tx.countContaining(count); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<Value> Database::increment(Path document, Increment change) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(change.merged);
    };
    co_await admit(checks);
    auto job = onWorker([document, change = std::move(change)](DocumentTransaction& tx) {
        return tx.increment(document, change);
    });
    co_return co_await worker_.run(std::move(job));
}

} // namespace cloud
