/*
 * Turns database calls into requests on the shared connection and decodes their answers. Most
 * methods check their arguments here first, so that a bad path or too deep a document fails
 * without a round trip, and then await the connection's call. A transaction is different: its
 * function is synchronous, so transact() runs it on a separate thread, where each step blocks
 * until answered, while begin, commit and rollback are awaited on the connection's side.
 */
#include "RemoteDatabase.h"

#include "Await.h"
#include "RemoteConnection.h"

#include <coroutine>

namespace cloud {

namespace {

// The steps of a transaction whose function runs here, each sent and awaited in turn.
class RemoteTransaction : public DocumentTransaction {
public:
    // Lives only while the transaction's function runs, on the transaction thread; the function
    // must not keep the reference it is given.
    explicit RemoteTransaction(RemoteConnection& connection)
        : connection_(connection) {}

    // documentPath() runs before the step is sent. Anything it throws, like an error answer,
    // leaves through the transaction's function and leads to a rollback unless that function
    // catches it.
    DocumentSnapshot get(const Path& document) override {
        return decodeResult<DocumentSnapshot>(step(Operation::TransactionGet, documentPath(document)));
    }
    std::vector<DocumentSnapshot> query(const Query& query) override {
        return decodeResult<std::vector<DocumentSnapshot>>(step(Operation::TransactionQuery, query));
    }
    qint64 countContaining(const ListCount& count) override {
        return decodeResult<qint64>(step(Operation::TransactionCountContaining, count));
    }
    void set(const Path& document, Map data) override { write(Operation::TransactionSet, document, data); }
    void create(const Path& document, Map data) override {
        write(Operation::TransactionCreate, document, data);
    }
    void merge(const Path& document, Map data) override {
        write(Operation::TransactionMerge, document, data);
    }
    void remove(const Path& document) override {
        decodeResult<void>(step(Operation::TransactionRemove, documentPath(document)));
    }
    // Returns the answer's Value as it came, without decoding it into another type.
    Value increment(const Path& document, const Increment& change) override {
        checkDocumentDepth(change.merged);
        return step(Operation::TransactionIncrement, DocumentIncrement{documentPath(document), change});
    }

private:
    // Blocks the transaction thread until the answer is in; an error answer is thrown from here as
    // a CloudError.
    Value step(Operation operation, Arguments arguments) {
        return connection_.callBlocking(operation, std::move(arguments));
    }
    // Takes the map by reference to move it into the request, so the caller's copy is used up. The
    // depth check has to come before that move.
    void write(Operation operation, const Path& document, Map& data) {
        checkDocumentDepth(data);
        decodeResult<void>(step(operation, PathAndData{documentPath(document), std::move(data)}));
    }

    RemoteConnection& connection_;
};

// What a read batch's answer holds, handed to its conversion one query at a time.
class AnsweredQueries : public QueryResults {
public:
    explicit AnsweredQueries(std::vector<std::vector<DocumentSnapshot>> found)
        : found_(std::move(found)) {}

    // Hands out each query's documents once, in the order of the answer, by moving them. After two
    // queries, a third call throws "internal" rather than reading past the end.
    std::vector<DocumentSnapshot> next() override {
        if (next_ >= found_.size())
            throw CloudError("internal", QStringLiteral("The read batch has no more queries."));
        return std::move(found_[next_++]);
    }

private:
    std::vector<std::vector<DocumentSnapshot>> found_;
    std::size_t next_ = 0;
};

constexpr CallKind documents = CallKind::Documents;

// Runs the work on the pool and resumes the caller from the event loop of the context's thread.
class OffThread {
public:
    // Pool and context are held by reference and must outlive the wait. The object itself has to
    // be a named local of the awaiting coroutine, because the pool's task writes the result into
    // it.
    OffThread(QThreadPool& pool, QObject& context, std::function<std::exception_ptr()> work)
        : pool_(pool)
        , context_(context)
        , work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller) {
        pool_.start([this, caller] {
            // The work returns its exception instead of throwing it, as one escaping on a pool
            // thread would end the process. The result is stored before the resumption is posted,
            // so the caller reads a finished value.
            failed_ = work_();
            QMetaObject::invokeMethod(
                &context_, [caller] { caller.resume(); }, Qt::QueuedConnection);
        });
    }
    std::exception_ptr await_resume() { return failed_; }

private:
    QThreadPool& pool_;
    QObject& context_;
    std::function<std::exception_ptr()> work_;
    std::exception_ptr failed_;
};

} // namespace

RemoteDatabase::RemoteDatabase(RemoteConnection& connection)
    : connection_(connection) {
    // One thread means that the functions of two transactions never run at the same time.
    transactions_.setMaxThreadCount(1);
}

// A running function still uses the connection, so it has to finish first. One that is blocked on
// a step ends only when that step is settled, so the connection is shut down before this runs.
RemoteDatabase::~RemoteDatabase() {
    transactions_.waitForDone();
}

// Lambdas and arguments are named before they reach a co_await expression: GCC 12 destroys aggregate
// temporaries (closures included) of a co_await expression twice.

QCoro::Task<DocumentSnapshot> RemoteDatabase::get(Path document) {
    // The lambda works on the coroutine's own parameter, so the path that goes out is the one
    // documentPath() returned.
    auto checks = [&] { document = documentPath(document); };
    co_await checkFirst(checks);
    co_return co_await connection_.call<DocumentSnapshot>(Operation::Get, document, documents);
}

QCoro::Task<QString> RemoteDatabase::createUnderNewId(Path document, Map data) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(data);
    };
    co_await checkFirst(checks);
    // data is moved only after the checks have looked at it; the answer is decoded as a string.
    Arguments arguments = PathAndData{document, std::move(data)};
    co_return co_await connection_.call<QString>(Operation::CreateUnderNewId, std::move(arguments),
                                                 documents);
}

QCoro::Task<QString> RemoteDatabase::add(Path collection, Map data) {
    auto checks = [&] {
        // Expects a collection's path, where createUnderNewId() expects a document's.
        collection = collectionPath(collection);
        checkDocumentDepth(data);
    };
    co_await checkFirst(checks);
    Arguments arguments = PathAndData{collection, std::move(data)};
    co_return co_await connection_.call<QString>(Operation::Add, std::move(arguments), documents);
}

QCoro::Task<void> RemoteDatabase::removeCollection(Path collection) {
    auto checks = [&] { collection = collectionPath(collection); };
    co_await checkFirst(checks);
    co_await connection_.call<void>(Operation::RemoveCollection, collection, documents);
}

// No check is made here: a query that cannot be encoded is refused in the connection's pump(), and
// the caller gets that error in the same way as one from the server.
QCoro::Task<std::vector<DocumentSnapshot>> RemoteDatabase::query(Query query) {
    co_return co_await connection_.call<std::vector<DocumentSnapshot>>(Operation::Query, std::move(query),
                                                                       documents);
}

// The whole batch travels as one request, and as with query() nothing is checked beforehand.
QCoro::Task<void> RemoteDatabase::commit(WriteBatch batch) {
    co_await connection_.call<void>(Operation::Commit, std::move(batch), documents);
}

QCoro::Task<qint64> RemoteDatabase::countContaining(ListCount count) {
    auto checks = [&] { count.collection = collectionPath(count.collection); };
    co_await checkFirst(checks);
    co_return co_await connection_.call<qint64>(Operation::CountContaining, std::move(count), documents);
}

QCoro::Task<Value> RemoteDatabase::increment(Path document, Increment change) {
    auto checks = [&] {
        document = documentPath(document);
        checkDocumentDepth(change.merged);
    };
    co_await checkFirst(checks);
    // Passes the Value through unchanged, which takes the overload of call() with its own
    // conversion instead of the one that decodes.
    std::function<Value(Value &&)> raised = [](Value&& result) { return std::move(result); };
    Arguments arguments = DocumentIncrement{document, std::move(change)};
    co_return co_await connection_.call<Value>(Operation::Increment, std::move(arguments), documents,
                                               std::move(raised));
}

QCoro::Task<void> RemoteDatabase::transact(std::function<void(DocumentTransaction&)> function) {
    // A refused begin throws here, so the function never runs and there is nothing to roll back.
    co_await connection_.call<void>(Operation::BeginTransaction, std::monostate{}, documents);
    // The function blocks on each step's answer, so it runs here, off the connection's thread.
    std::function<std::exception_ptr()> run = [this, function = std::move(function)]() -> std::exception_ptr {
        // Whatever the function throws, not just a CloudError, is carried back as a pointer and
        // decides between commit and rollback below.
        try {
            RemoteTransaction steps(connection_);
            function(steps);
            return {};
        } catch (...) {
            return std::current_exception();
        }
    };
    OffThread ran(transactions_, connection_, std::move(run));
    const std::exception_ptr failed = co_await ran;
    if (!failed) {
        // A failed commit is thrown to the caller; the function is not run again.
        co_await connection_.call<void>(Operation::CommitTransaction, std::monostate{}, documents);
        co_return;
    }
    // The rollback has to be sent even though the outcome is settled, because the connection holds
    // back ordinary calls until a commit or rollback has gone out.
    try {
        co_await connection_.call<void>(Operation::RollbackTransaction, std::monostate{}, documents);
    } catch (const CloudError&) {
        // The transaction is over either way: the caller learns why it failed.
    }
    std::rethrow_exception(failed);
}

QCoro::Task<void> RemoteDatabase::readAll(std::vector<Query> queries,
                                          std::function<void(QueryResults&)> convert) {
    // convert runs on the decoding thread, and the results it is given last only for that call, so
    // it must take out what it needs. An exception it throws is caught there and thrown again to
    // the caller of readAll().
    std::function<void(Value &&)> converted = [convert = std::move(convert)](Value&& result) {
        AnsweredQueries found(decodeResult<std::vector<std::vector<DocumentSnapshot>>>(result));
        convert(found);
    };
    co_await connection_.call<void>(Operation::ReadBatch, std::move(queries), documents,
                                    std::move(converted));
}

} // namespace cloud
