#pragma once

#include "PostgresEngine.h"

#include "cloud/EngineOwner.h"

namespace postgres {

// The owner of a PostgreSQL database: each call is one call of the engine, on the thread that makes it.
class PostgresOwner final : public cloud::EngineOwner {
public:
    explicit PostgresOwner(PostgresEngine& engine)
        : engine_(engine) {}

    void failNthWrite(int n, const QString& collection = {}) override { engine_.failNthWrite(n, collection); }

protected:
    void onRows(const std::function<void(cloud::DocumentRows&, cloud::AccountRows&, cloud::FileRows&)>& work)
        override {
        engine_.call([&](PostgresRows& rows) { work(rows, rows, rows); });
    }

private:
    PostgresEngine& engine_;
};

} // namespace postgres
