#pragma once

#include "PostgresConnection.h"
#include "PostgresTransaction.h"

#include <type_traits>

namespace postgres {

// The backend's rows in a PostgreSQL database, over one connection: one thread at a time, one
// transaction at a time. Each transaction is read committed; see PostgresTransaction for how its writes
// keep their decisions.
class PostgresEngine {
public:
    // The version of the tables this code makes and reads, recorded in the database.
    static constexpr int schemaVersion = 1;

    // Connects when first used (see PostgresConnection).
    explicit PostgresEngine(QString connectionString) : connection_(std::move(connectionString)) {}

    // Makes the tables and the declared indexes, or brings those of an older version up to this one, in
    // one transaction. Throws "failed-precondition" for a database that a newer version made.
    void createSchema();

    // Runs the work inside BEGIN ... COMMIT and returns what it returns; when it throws, the transaction
    // is rolled back and the exception passes on.
    template <class Work>
    auto transact(Work&& work) -> std::invoke_result_t<Work&, PostgresTransaction&>;

    // Test switch: the Nth document write from now on fails with "aborted" (0 turns it off). Given a
    // collection, only the writes inside it count.
    void failNthWrite(int n, const QString& collection = {}) { failures_.failNth(n, collection); }

private:
    void begin();
    void commit();

    PostgresConnection connection_;
    WriteFailures failures_;
};

template <class Work>
auto PostgresEngine::transact(Work&& work) -> std::invoke_result_t<Work&, PostgresTransaction&> {
    begin();
    try {
        PostgresTransaction transaction(connection_, failures_);
        if constexpr (std::is_void_v<std::invoke_result_t<Work&, PostgresTransaction&>>) {
            work(transaction);
            commit();
        } else {
            auto result = work(transaction);
            commit();
            return result;
        }
    } catch (...) {
        connection_.rollbackQuietly();
        throw;
    }
}

} // namespace postgres
