#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace postgres {
class PostgresEngine;
}

namespace server {

// Threads that each hold one engine (one database connection) and run the jobs handed to them in turn.
// A lost database is no reason to stop: the engine connects again at its next call.
class WorkerPool {
public:
    using Job = std::function<void(postgres::PostgresEngine&)>;

    WorkerPool(const QString& connectionString, int size);
    // Lets the running jobs end and drops the waiting ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(Job job);

private:
    void work(postgres::PostgresEngine& engine);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<postgres::PostgresEngine>> engines_;
    std::vector<std::thread> threads_;
};

} // namespace server
