#pragma once

#include "AccessRequest.h"
#include "Database.h"
#include "Worker.h"

#include <functional>
#include <type_traits>

namespace cloud {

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

// A transaction of the data folder's database, on the worker: each read and write is checked, and a
// write outside Database::runTransaction commits at once.
class EmbeddedTransaction : public DocumentTransaction {
public:
    DocumentSnapshot get(const Path& document) override;
    std::vector<DocumentSnapshot> query(const Query& query) override;
    qint64 countContaining(const ListCount& count) override;
    void set(const Path& document, Map data) override;
    void create(const Path& document, Map data) override;
    void merge(const Path& document, Map data) override;
    void remove(const Path& document) override;
    Value increment(const Path& document, const Increment& change) override;

private:
    friend class EmbeddedDatabase;
    EmbeddedTransaction(SqliteConnection& db, DocumentStore& store, const AccessCheck& check,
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

// The documents of the data folder. Every call runs on the backend's worker in submission order and is
// checked there against the sign-in it was made under.
class EmbeddedDatabase : public Database {
public:
    explicit EmbeddedDatabase(Worker& worker);

    QCoro::Task<DocumentSnapshot> get(Path document) override;
    QCoro::Task<void> set(Path document, Map data) override;
    QCoro::Task<void> create(Path document, Map data) override;
    QCoro::Task<QString> createUnderNewId(Path document, Map data) override;
    QCoro::Task<void> merge(Path document, Map data) override;
    QCoro::Task<QString> add(Path collection, Map data) override;
    QCoro::Task<void> remove(Path document) override;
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
    // Runs the path checks; their failure is handed back on the next turn of the event loop.
    QCoro::Task<void> admit(std::function<void()> checks);
    // The job as the worker runs it for a call made now: after the check of the caller's sign-in, with
    // the documents as that sign-in may use them. Name the result before it reaches a co_await.
    template <class F> auto onWorker(F job, bool inTransaction = false) {
        auto documents = [this, inTransaction, access = access_ ? access_() : AccessCheck(),
                          charge = charge_ ? charge_() : WriteCharge(),
                          job = std::move(job)](SqliteConnection& db) mutable {
            EmbeddedTransaction tx(db, store_, access, charge, inTransaction);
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
