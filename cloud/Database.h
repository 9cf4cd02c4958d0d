#pragma once

#include "Documents.h"
#include "Worker.h"

#include <functional>

namespace cloud {

// What a caller asks of the documents, as the access rules see it.
struct AccessRequest {
    enum class Operation { Get, Query, Create, Set, Merge, Delete, DeleteCollection, Count, Increment };
    Operation operation;
    Path path; // the document, or the collection for Query, Create, DeleteCollection and Count
    const Map* data = nullptr;            // what a write writes
    const Query* query = nullptr;         // the query, for Query
    const ListCount* count = nullptr;     // the count, for Count
    const Increment* increment = nullptr; // the change, for Increment
};

// Decides a request; throws CloudError "permission-denied" to refuse it.
using AccessCheck = std::function<void(const AccessRequest&)>;
// Run on the worker inside a call's write transaction, before its writes; throws to refuse them.
using WriteCharge = std::function<void(SqliteConnection&, const std::vector<AccessRequest>&)>;
// Gives, on the calling thread, the charge for a call made now (who makes it).
using WriteChargeSource = std::function<WriteCharge()>;

// The document database. Every call is checked, then runs on the backend's worker in submission order
// and resumes its caller from the event loop.
class Database {
public:
    explicit Database(Worker& worker);

    QCoro::Task<DocumentSnapshot> get(Path document);
    // Replaces the whole document.
    QCoro::Task<void> set(Path document, Map data);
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

    void setAccessCheck(AccessCheck check) { check_ = std::move(check); }
    // Where each call takes the check of the sign-in it is made under (Auth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }
    // Where each write call takes its charge (WriteBudget).
    void setWriteCharge(WriteChargeSource source) { charge_ = std::move(source); }
    DocumentStore& store() { return store_; }
    Worker& worker() { return worker_; }

private:
    void check(AccessRequest::Operation operation, const Path& path, const Map* data = nullptr,
               const Query* query = nullptr) const;
    // Runs the path and access checks; their failure is handed back on the next turn of the event loop.
    QCoro::Task<void> admit(std::function<void()> checks);
    // The job as the worker runs it for a call made now: after the check of the caller's sign-in.
    template <class F> auto onWorker(F job) const {
        return checkedJob(session_ ? session_() : SessionCheck(), std::move(job));
    }
    // A write call's job: its charge and its writes in one transaction. The requests name no data.
    template <class F> auto onWorkerWriting(std::vector<AccessRequest> writes, F job) const {
        return onWorker([charge = charge_ ? charge_() : WriteCharge(), writes = std::move(writes),
                         job = std::move(job)](SqliteConnection& db) mutable {
            Transaction transaction(db);
            if (charge)
                charge(db, writes);
            if constexpr (std::is_void_v<decltype(job(db))>) {
                job(db);
                transaction.commit();
            } else {
                auto result = job(db);
                transaction.commit();
                return result;
            }
        });
    }

    Worker& worker_;
    DocumentStore store_;
    AccessCheck check_;
    SessionCheckSource session_;
    WriteChargeSource charge_;
};

} // namespace cloud
