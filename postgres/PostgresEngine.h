#pragma once

#include "PostgresConnection.h"
#include "PostgresRows.h"

#include <optional>
#include <type_traits>

namespace postgres {

// The backend's rows in a PostgreSQL database, over one connection: one thread at a time, one call at
// a time. See PostgresRows for what a call's reads see and how its writes keep their decisions.
class PostgresEngine {
public:
    // The version of the tables this code makes and reads, recorded in the database.
    static constexpr int schemaVersion = 1;

    // Connects when first used (see PostgresConnection).
    explicit PostgresEngine(QString connectionString) : connection_(std::move(connectionString)) {}

    // Makes the tables and the declared indexes, or brings those of an older version up to this one, in
    // one transaction. Throws "failed-precondition" for a database that a newer version made.
    void createSchema();
    // Throws "failed-precondition" unless the database holds the tables of this version: none at all, an
    // older version's (which createSchema brings up to date) and a newer one's are each named.
    void checkSchema();

    // Runs the work with the rows of one call and returns what it returns. Outside a step
    // (PostgresRows::atomically) each write commits on its own.
    template <class Work>
    auto call(Work&& work) -> std::invoke_result_t<Work&, PostgresRows&>;
    // Runs the work as one step: inside BEGIN ... COMMIT, rolled back when it throws.
    template <class Work>
    auto transact(Work&& work) -> std::invoke_result_t<Work&, PostgresRows&>;

    // Test switch: the Nth document write from now on fails with "aborted" (0 turns it off). Given a
    // collection, only the writes inside it count.
    void failNthWrite(int n, const QString& collection = {}) { failures_.failNth(n, collection); }

private:
    // Connects when needed; refuses a call inside another.
    void open();

    PostgresConnection connection_;
    WriteFailures failures_;
};

template <class Work>
auto PostgresEngine::call(Work&& work) -> std::invoke_result_t<Work&, PostgresRows&> {
    open();
    PostgresRows rows(connection_, failures_);
    return work(rows);
}

template <class Work>
auto PostgresEngine::transact(Work&& work) -> std::invoke_result_t<Work&, PostgresRows&> {
    using Result = std::invoke_result_t<Work&, PostgresRows&>;
    return call([&](PostgresRows& rows) -> Result {
        if constexpr (std::is_void_v<Result>) {
            rows.atomically([&] { work(rows); });
        } else {
            std::optional<Result> result;
            rows.atomically([&] { result.emplace(work(rows)); });
            return std::move(*result);
        }
    });
}

} // namespace postgres
