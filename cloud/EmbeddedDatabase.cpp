#include "EmbeddedDatabase.h"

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

EmbeddedTransaction::EmbeddedTransaction(SqliteConnection& db, DocumentStore& store, const AccessCheck& check,
                                         const WriteCharge& charge, bool inTransaction)
    : db_(db)
    , store_(store)
    , check_(check)
    , charge_(charge)
    , inTransaction_(inTransaction)
    , commitTime_(Clock::timestamp()) {}

void EmbeddedTransaction::check(AccessRequest request) const {
    request.createdInTransaction = inTransaction_ ? &created_ : nullptr;
    if (check_)
        check_(request);
}

void EmbeddedTransaction::charge(const std::vector<AccessRequest>& writes) const {
    if (charge_)
        charge_(db_, writes);
}

DocumentSnapshot EmbeddedTransaction::get(const Path& document) {
    const Path checked = documentPath(document);
    check(AccessRequest{Operation::Get, checked});
    return store_.get(db_, checked);
}

std::vector<DocumentSnapshot> EmbeddedTransaction::query(const Query& query) {
    check(AccessRequest{Operation::Query, query.collection(), nullptr, &query});
    return store_.query(db_, query);
}

qint64 EmbeddedTransaction::countContaining(const ListCount& count) {
    ListCount checked = count;
    checked.collection = collectionPath(count.collection);
    check(AccessRequest{Operation::Count, checked.collection, nullptr, nullptr, &checked});
    return store_.countContaining(db_, checked);
}

// Each write is checked against the documents as the writes before it left them.
void EmbeddedTransaction::write(const WriteBatch& batch) {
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

void EmbeddedTransaction::set(const Path& document, Map data) {
    WriteBatch batch;
    batch.set(document, std::move(data));
    write(batch);
}

void EmbeddedTransaction::create(const Path& document, Map data) {
    WriteBatch batch;
    batch.create(document, std::move(data));
    write(batch);
}

void EmbeddedTransaction::merge(const Path& document, Map data) {
    WriteBatch batch;
    batch.merge(document, std::move(data));
    write(batch);
}

void EmbeddedTransaction::remove(const Path& document) {
    WriteBatch batch;
    batch.remove(document);
    write(batch);
}

Value EmbeddedTransaction::increment(const Path& document, const Increment& change) {
    const Path checked = documentPath(document);
    checkDocumentDepth(change.merged);
    Transaction transaction(db_);
    charge({AccessRequest{Operation::Increment, checked}});
    check(AccessRequest{Operation::Increment, checked, nullptr, nullptr, nullptr, &change});
    Value raised = store_.increment(db_, checked, change);
    transaction.commit();
    return raised;
}

EmbeddedDatabase::EmbeddedDatabase(Worker& worker)
    : worker_(worker) {
    worker_.runBlocking([](SqliteConnection& db) { DocumentStore::createSchema(db); });
}

QCoro::Task<void> EmbeddedDatabase::admit(std::function<void()> checks) {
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

QCoro::Task<DocumentSnapshot> EmbeddedDatabase::get(Path document) {
    auto checks = [&] { document = documentPath(document); };
    co_await admit(checks);
    auto job = onWorker([document](EmbeddedTransaction& tx) { return tx.get(document); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::set(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.set(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> EmbeddedDatabase::create(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.create(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<QString> EmbeddedDatabase::createUnderNewId(Path document, Map data) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(data);
    };
    co_await admit(checks);
    auto job = onWorker([document, data = std::move(data)](EmbeddedTransaction& tx) {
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

QCoro::Task<void> EmbeddedDatabase::merge(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.merge(document, std::move(data)); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<QString> EmbeddedDatabase::add(Path collection, Map data) {
    auto checks = [&] {
        collection = collectionPath(collection);
        checkDocumentDepth(data);
    };
    co_await admit(checks);
    auto job = onWorker([this, collection, data = std::move(data)](EmbeddedTransaction& tx) {
        Transaction transaction(tx.db_);
        tx.charge({AccessRequest{Operation::Create, collection}});
        tx.check(AccessRequest{Operation::Create, collection, &data});
        QString id = store_.add(tx.db_, collection, data);
        transaction.commit();
        return id;
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::remove(Path document) {
    WriteBatch batch;
    auto checks = [&] { batch.remove(document); };
    co_await admit(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> EmbeddedDatabase::removeCollection(Path collection) {
    auto checks = [&] { collection = collectionPath(collection); };
    co_await admit(checks);
    auto job = onWorker([this, collection](EmbeddedTransaction& tx) {
        Transaction transaction(tx.db_);
        tx.charge({AccessRequest{Operation::DeleteCollection, collection}});
        tx.check(AccessRequest{Operation::DeleteCollection, collection});
        store_.removeCollection(tx.db_, collection);
        transaction.commit();
    });
    co_await worker_.run(std::move(job));
}

QCoro::Task<std::vector<DocumentSnapshot>> EmbeddedDatabase::query(Query query) {
    auto job = onWorker([query = std::move(query)](EmbeddedTransaction& tx) { return tx.query(query); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::commit(WriteBatch batch) {
    auto job = onWorker([batch = std::move(batch)](EmbeddedTransaction& tx) { tx.write(batch); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<qint64> EmbeddedDatabase::countContaining(ListCount count) {
    auto checks = [&] { count.collection = collectionPath(count.collection); };
    co_await admit(checks);
    auto job =
        onWorker([count = std::move(count)](EmbeddedTransaction& tx) { return tx.countContaining(count); });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<Value> EmbeddedDatabase::increment(Path document, Increment change) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(change.merged);
    };
    co_await admit(checks);
    auto job = onWorker([document, change = std::move(change)](EmbeddedTransaction& tx) {
        return tx.increment(document, change);
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedDatabase::transact(std::function<void(DocumentTransaction&)> function) {
    auto inOneTransaction = [function = std::move(function)](EmbeddedTransaction& tx) {
        Transaction transaction(tx.db_);
        function(tx);
        transaction.commit();
    };
    auto job = onWorker(std::move(inOneTransaction), true);
    co_await worker_.run(std::move(job));
}

namespace {

// Reads each query when the conversion asks for it, inside the job of the batch.
class QueriesRead : public QueryResults {
public:
    QueriesRead(EmbeddedTransaction& tx, const std::vector<Query>& queries)
        : tx_(tx)
        , queries_(queries) {}

    std::vector<DocumentSnapshot> next() override {
        if (next_ == queries_.size())
            throw CloudError("invalid-argument", QStringLiteral("A read batch has no further query."));
        return tx_.query(queries_[next_++]);
    }
    bool done() const { return next_ == queries_.size(); }

private:
    EmbeddedTransaction& tx_;
    const std::vector<Query>& queries_;
    size_t next_ = 0;
};

} // namespace

QCoro::Task<void> EmbeddedDatabase::readAll(std::vector<Query> queries,
                                            std::function<void(QueryResults&)> convert) {
    auto readAndConvert = [queries = std::move(queries),
                           convert = std::move(convert)](EmbeddedTransaction& tx) {
        QueriesRead results(tx, queries);
        convert(results);
        // Queries the conversion left untaken are still checked, as the batch's reads.
        while (!results.done())
            results.next();
    };
    auto job = onWorker(std::move(readAndConvert));
    co_await worker_.run(std::move(job));
}

} // namespace cloud
