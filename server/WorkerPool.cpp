/*
 * A locked queue feeds a fixed set of threads: post() wakes one, which takes the oldest job and
 * runs it outside the lock on its own engine.
 */
#include "WorkerPool.h"

#include "postgres/PostgresEngine.h"

namespace server {

WorkerPool::WorkerPool(const QString& connectionString, int size) {
    for (int i = 0; i < std::max(1, size); ++i) {
        engines_.push_back(std::make_unique<postgres::PostgresEngine>(connectionString));
        // The thread keeps the engine's address, which stays valid as the vector of pointers
        // grows.
        threads_.emplace_back([this, engine = engines_.back().get()] { work(*engine); });
    }
}

WorkerPool::~WorkerPool() {
    {
        // Set under the lock, so no worker can miss the wake between its test and its sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void WorkerPool::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::work(postgres::PostgresEngine& engine) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(engine);
    }
}

} // namespace server
