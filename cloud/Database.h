#pragma once

#include "Documents.h"
#include "Worker.h"

#include <QSet>

#include <functional>
#include <type_traits>

namespace cloud {

// What a caller asks of the documents, as the access rules see it.
struct AccessRequest {
    enum class Operation { Get, Query, Create, Set, Merge, Delete, DeleteCollection, Count, Increment };
    Operation operation;
    // The document, or the collection for Query, Create, DeleteCollection and Count. A creation under an
    // identifier of the caller's is the whole write of that document (Set) that the store refuses when
    // the document exists.
    Path path;
    const Map* data = nullptr;            // what a write writes
    const Query* query = nullptr;         // the query, for Query
    const ListCount* count = nullptr;     // the count, for Count
    const Increment* increment = nullptr; // the change, for Increment
    // In a step of Database::runTransaction, the documents (Path::text) its earlier steps created; null
    // outside a transaction.
    const QSet<QString>* createdInTransaction = nullptr;
};

// Decides a request; throws CloudError "permission-denied" to refuse it. It runs on the worker, inside
// the transaction of the call it decides, so the stored documents it reads are the ones the call meets.
using AccessCheck = std::function<void(const AccessRequest&)>;
// Gives, on the calling thread, the check for a call made now (bound to who is signed in then).
using AccessCheckSource = std::function<AccessCheck()>;
// Run on the worker inside a call's write transaction, before its writes; throws to refuse them. The
// requests name no data.
using WriteCharge = std::function<void(SqliteConnection&, const std::vector<AccessRequest>&)>;
// Gives, on the calling thread, the charge for a call made now (who makes it).
using WriteChargeSource = std::function<WriteCharge()>;

// The documents as the function of Database::runTransaction sees them, on the worker. Every read and
// write is checked by the access rules and runs at once inside the one write transaction of the whole
// function: what it read stays as read until the function returns, and later reads see earlier writes.
class DocumentTransaction {
public:
    DocumentSnapshot get(const Path& document);
    std::vector<DocumentSnapshot> query(const Query& query);
    qint64 countContaining(const ListCount& count);
    void set(const Path& document, Map data);
    // Fails with "already-exists" when the document exists.
    void create(const Path& document, Map data);
    void merge(const Path& document, Map data);
    void remove(const Path& document);
    // Returns the raised number; "not-found" when the document does not exist.
    Value increment(const Path& document, const Increment& change);

private:
    friend class Database;
    DocumentTransaction(SqliteConnection& db, DocumentStore& store, const AccessCheck& check,
                        const WriteCharge& charge, bool inTransaction);
    void check(AccessRequest request) const;
    // Charges a step's writes before they are made, inside their transaction.
    void charge(const std::vector<AccessRequest>& writes) const;
    void write(const WriteBatch& batch);

    SqliteConnection& db_;
    DocumentStore& store_;
    const AccessCheck& check_;
    const WriteCharge& charge_;
    const bool inTransaction_;
    const Timestamp commitTime_;
    QSet<QString> created_;
};

// The document database. Every call runs on the backend's worker in submission order, is checked there
// against the sign-in it was made under, and resumes its caller from the event loop.
class Database {
public:
    explicit Database(Worker& worker);

    QCoro::Task<DocumentSnapshot> get(Path document);
    // Replaces the whole document.
    QCoro::Task<void> set(Path document, Map data);
    // Writes a new document; fails with "already-exists" when one is stored at the path.
    QCoro::Task<void> create(Path document, Map data);
    // Writes a new document under an identifier made by Ids: when another client took it, under that
    // identifier with its random part drawn again. Returns the identifier written.
    QCoro::Task<QString> createUnderNewId(Path document, Map data);
    // Writes the given top-level keys (each replacing that key's whole value) and keeps the others.
    QCoro::Task<void> merge(Path document, Map data);
    // Adds a document with a generated identifier and returns the identifier.
    QCoro::Task<QString> add(Path collection, Map data);
    QCoro::Task<void> remove(Path document);
    // Deletes every document of a (sub-)collection.
    QCoro::Task<void> removeCollection(Path collection);
    QCoro::Task<std::vector<DocumentSnapshot>> query(Query query);
    QCoro::Task<void> commit(WriteBatch batch);
    // Answers a number only; the documents stay unread by the caller.
    QCoro::Task<qint64> countContaining(ListCount count);
    // The change in one transaction on the worker; returns the raised number.
    QCoro::Task<Value> increment(Path document, Increment change);

    // Runs the function on the worker inside one write transaction: its reads and writes are checked
    // one by one, and they all take effect or, when it throws, none does (the caller gets what it
    // threw). Returns what the function returns. The function is copied to the worker, so it must hold
    // what it needs by value.
    template <class F>
    auto runTransaction(F function) -> QCoro::Task<std::invoke_result_t<F&, DocumentTransaction&>>;

    void setAccessCheck(AccessCheckSource source) { access_ = std::move(source); }
    // Where each call takes the check of the sign-in it is made under (Auth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }
    // Where each write call takes its charge (WriteBudget).
    void setWriteCharge(WriteChargeSource source) { charge_ = std::move(source); }
    DocumentStore& store() { return store_; }
    Worker& worker() { return worker_; }

private:
    // Runs the path checks; their failure is handed back on the next turn of the event loop.
    QCoro::Task<void> admit(std::function<void()> checks);
    // The job as the worker runs it for a call made now: after the check of the caller's sign-in, with
    // the documents as that sign-in may use them. Name the result before it reaches a co_await.
    template <class F> auto onWorker(F job, bool inTransaction = false) {
        auto documents = [this, inTransaction, access = access_ ? access_() : AccessCheck(),
                          charge = charge_ ? charge_() : WriteCharge(),
                          job = std::move(job)](SqliteConnection& db) mutable {
            DocumentTransaction tx(db, store_, access, charge, inTransaction);
            return job(tx);
        };
        return checkedJob(session_ ? session_() : SessionCheck(), std::move(documents));
    }
    Worker& worker_;
    DocumentStore store_;
    AccessCheckSource access_;
    SessionCheckSource session_;
    WriteChargeSource charge_;
};

// The write transaction around the function; the awaitable is a named local (see Worker::run).
template <class F>
auto Database::runTransaction(F function) -> QCoro::Task<std::invoke_result_t<F&, DocumentTransaction&>> {
    using T = std::invoke_result_t<F&, DocumentTransaction&>;
    auto inOneTransaction = [function = std::move(function)](DocumentTransaction& tx) mutable {
        Transaction transaction(tx.db_);
        if constexpr (std::is_void_v<T>) {
            function(tx);
            transaction.commit();
        } else {
            T result = function(tx);
            transaction.commit();
            return result;
        }
    };
    auto job = onWorker(std::move(inOneTransaction), true);
    if constexpr (std::is_void_v<T>)
        co_await worker_.run(std::move(job));
    else
        co_return co_await worker_.run(std::move(job));
}

} // namespace cloud
