#pragma once

#include "CheckedTransaction.h"
#include "Database.h"
#include "SqliteRows.h"
#include "Worker.h"

#include <functional>
#include <type_traits>

namespace cloud {

// Gives, on the calling thread, the check for a call made now (bound to who is signed in then).
using AccessCheckSource = std::function<AccessCheck()>;
// Gives, on the calling thread, the charge for a call made now (who makes it).
using WriteChargeSource = std::function<WriteCharge()>;

// The documents of the data folder. Every call runs on the backend's worker in submission order and is
// checked there against the sign-in it was made under.
class EmbeddedDatabase : public Database {
public:
    explicit EmbeddedDatabase(Worker& worker);

    QCoro::Task<DocumentSnapshot> get(Path document) override;
    QCoro::Task<QString> createUnderNewId(Path document, Map data) override;
    QCoro::Task<QString> add(Path collection, Map data) override;
    QCoro::Task<void> removeCollection(Path collection) override;
    QCoro::Task<std::vector<DocumentSnapshot>> query(Query query) override;
    QCoro::Task<void> commit(WriteBatch batch) override;
    QCoro::Task<qint64> countContaining(ListCount count) override;
    QCoro::Task<Value> increment(Path document, Increment change) override;

    void setAccessCheck(AccessCheckSource source) { access_ = std::move(source); }
    // Where each call takes the check of the sign-in it is made under (EmbeddedAuth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }
    // Where each write call takes its charge (WriteBudget).
    void setWriteCharge(WriteChargeSource source) { charge_ = std::move(source); }
    DocumentStore& store() { return store_; }
    Worker& worker() { return worker_; }

protected:
    QCoro::Task<void> transact(std::function<void(DocumentTransaction&)> function) override;
    // The conversion runs on the worker, in the job that read the queries.
    QCoro::Task<void> readAll(std::vector<Query> queries,
                              std::function<void(QueryResults&)> convert) override;

private:
    // The job as the worker runs it for a call made now: after the check of the caller's sign-in, with
    // the documents as that sign-in may use them. Name the result before it reaches a co_await.
    template <class F> auto onWorker(F job) {
        auto documents = [this, access = access_ ? access_() : AccessCheck(),
                          charge = charge_ ? charge_() : WriteCharge(),
                          job = std::move(job)](SqliteConnection& db) mutable {
            SqliteRows rows(db, store_);
            CheckedTransaction tx(rows, access, charge);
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

} // namespace cloud
