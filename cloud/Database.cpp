#include "Database.h"

#include "Await.h"

namespace cloud {

// The batches are named before they reach a co_await expression: GCC 12 destroys aggregate temporaries
// of a co_await expression twice.

QCoro::Task<void> Database::set(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.set(document, std::move(data)); };
    co_await checkFirst(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::create(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.create(document, std::move(data)); };
    co_await checkFirst(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::merge(Path document, Map data) {
    WriteBatch batch;
    auto checks = [&] { batch.merge(document, std::move(data)); };
    co_await checkFirst(checks);
    co_await commit(std::move(batch));
}

QCoro::Task<void> Database::remove(Path document) {
    WriteBatch batch;
    auto checks = [&] { batch.remove(document); };
    co_await checkFirst(checks);
    co_await commit(std::move(batch));
}

} // namespace cloud
