#pragma once

#include "Documents.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace cloud {

// The documents as the function of Database::runTransaction sees them, off the calling thread. Every
// read and write is checked by the access rules and runs at once inside the one write transaction of the
// whole function: what it read stays as read until the function returns, and later reads see earlier
// writes.
class DocumentTransaction {
public:
    virtual ~DocumentTransaction() = default;

    virtual DocumentSnapshot get(const Path& document) = 0;
    virtual std::vector<DocumentSnapshot> query(const Query& query) = 0;
    virtual qint64 countContaining(const ListCount& count) = 0;
    virtual void set(const Path& document, Map data) = 0;
    // Fails with "already-exists" when the document exists.
    virtual void create(const Path& document, Map data) = 0;
    virtual void merge(const Path& document, Map data) = 0;
    virtual void remove(const Path& document) = 0;
    // Returns the raised number; "not-found" when the document does not exist.
    virtual Value increment(const Path& document, const Increment& change) = 0;
};

// What the queries of a read batch found, taken by its conversion one query at a time, in the order of
// the queries.
class QueryResults {
public:
    virtual ~QueryResults() = default;
    // The documents of the next query; throws what reading it threw ("permission-denied" when the rules
    // refuse it). The conversion takes them in turn, so each query's documents can become records and be
    // freed before the next query is read.
    virtual std::vector<DocumentSnapshot> next() = 0;
};

// The document database. Every call is checked against the sign-in it was made under, runs in the order
// the calls were made, and resumes its caller from the event loop, never inside the call, even when it
// fails its first checks.
class Database {
public:
    virtual ~Database() = default;

    virtual QCoro::Task<DocumentSnapshot> get(Path document) = 0;
    // The writes of one document are batches of one (commit), checked as a batch checks its writes.
    // Replaces the whole document.
    QCoro::Task<void> set(Path document, Map data);
    // Writes a new document; fails with "already-exists" when one is stored at the path.
    QCoro::Task<void> create(Path document, Map data);
    // Writes a new document under an identifier made by Ids: when another client took it, under that
    // identifier with its random part drawn again. Returns the identifier written.
    virtual QCoro::Task<QString> createUnderNewId(Path document, Map data) = 0;
    // Writes the given top-level keys (each replacing that key's whole value) and keeps the others.
    QCoro::Task<void> merge(Path document, Map data);
    // Adds a document with a generated identifier and returns the identifier.
    virtual QCoro::Task<QString> add(Path collection, Map data) = 0;
    QCoro::Task<void> remove(Path document);
    // Deletes every document of a (sub-)collection.
    virtual QCoro::Task<void> removeCollection(Path collection) = 0;
    virtual QCoro::Task<std::vector<DocumentSnapshot>> query(Query query) = 0;
    virtual QCoro::Task<void> commit(WriteBatch batch) = 0;
    // Answers a number only; the documents stay unread by the caller.
    virtual QCoro::Task<qint64> countContaining(ListCount count) = 0;
    // The change in one transaction; returns the raised number.
    virtual QCoro::Task<Value> increment(Path document, Increment change) = 0;

    // Runs the function inside one write transaction: its reads and writes are checked one by one, and
    // they all take effect or, when it throws, none does (the caller gets what it threw). Returns what the
    // function returns. The function runs off the calling thread, so it must hold what it needs by value.
    template <class F>
    auto runTransaction(F function) -> QCoro::Task<std::invoke_result_t<F&, DocumentTransaction&>>;

    // Reads the queries, each checked as a query call is, in one hand-over, and gives what they found to
    // the conversion off the calling thread, so that many documents become records without holding up
    // the window. Returns what the conversion returns; when one query is refused or fails, the call
    // fails. The conversion must hold what it needs by value, and takes every query's documents in turn.
    template <class F>
    auto readBatch(std::vector<Query> queries, F convert)
        -> QCoro::Task<std::invoke_result_t<F&, QueryResults&>>;

protected:
    virtual QCoro::Task<void> transact(std::function<void(DocumentTransaction&)> function) = 0;
    virtual QCoro::Task<void> readAll(std::vector<Query> queries,
                                      std::function<void(QueryResults&)> convert) = 0;
};

// The functions are named before they reach a co_await expression: GCC 12 destroys aggregate
// temporaries (closures included) of a co_await expression twice.

template <class F>
auto Database::runTransaction(F function) -> QCoro::Task<std::invoke_result_t<F&, DocumentTransaction&>> {
    using T = std::invoke_result_t<F&, DocumentTransaction&>;
    if constexpr (std::is_void_v<T>) {
        std::function<void(DocumentTransaction&)> erased = std::move(function);
        co_await transact(std::move(erased));
    } else {
        auto result = std::make_shared<std::optional<T>>();
        std::function<void(DocumentTransaction&)> erased =
            [result, function = std::move(function)](DocumentTransaction& tx) mutable {
                result->emplace(function(tx));
            };
        co_await transact(std::move(erased));
        co_return std::move(**result);
    }
}

template <class F>
auto Database::readBatch(std::vector<Query> queries, F convert)
    -> QCoro::Task<std::invoke_result_t<F&, QueryResults&>> {
    using T = std::invoke_result_t<F&, QueryResults&>;
    auto result = std::make_shared<std::optional<T>>();
    std::function<void(QueryResults&)> erased = [result,
                                                 convert = std::move(convert)](QueryResults& found) mutable {
        result->emplace(convert(found));
    };
    co_await readAll(std::move(queries), std::move(erased));
    co_return std::move(**result);
}

} // namespace cloud
