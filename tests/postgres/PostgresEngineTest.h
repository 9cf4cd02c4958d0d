#pragma once

#include "PostgresTestDatabase.h"
#include "QtPrinters.h"

#include "cloud/CloudError.h"
#include "postgres/PostgresEngine.h"

#include <functional>

// A test with a database of its own and an engine on it, and a connection of its own beside the engine's
// for looking at (or damaging) the tables directly.
class PostgresEngineTest : public ::testing::Test {
protected:
    template <class Work>
    auto transact(Work&& work) {
        return engine.transact(std::forward<Work>(work));
    }
    postgres::PostgresConnection& tables() {
        tables_.open();
        return tables_;
    }
    qint64 countRows(const std::string& sql) { return tables().exec(sql).integer(0, 0); }

    PostgresTestDatabase database;
    postgres::PostgresEngine engine{database.connectionString()};

private:
    postgres::PostgresConnection tables_{database.connectionString()};
};

// How the call failed, as "code: message"; "" when it did not.
inline QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const cloud::CloudError& error) {
        return error.code() + QStringLiteral(": ") + error.message();
    }
    return {};
}

// The code of the failure alone.
inline QString failureCodeOf(const std::function<void()>& call) {
    return failureOf(call).section(QStringLiteral(": "), 0, 0);
}
