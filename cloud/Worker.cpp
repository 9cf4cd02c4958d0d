/*
 * Runs queued jobs one after another on a thread that opens the SQLite connection, keeps it on its
 * own stack and closes it when the loop ends.
 */
#include "Worker.h"

#include <future>

namespace cloud {

Worker::Worker(const QString& databaseFile) : context_(std::make_unique<QObject>()) {
    std::promise<void> opened;
    auto ready = opened.get_future();
    thread_ = std::thread([this, databaseFile, &opened] { loop(databaseFile, opened); });
    try {
        ready.get();
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a thread that is still
        // joinable would terminate the program.
        thread_.join();
        throw;
    }
}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void Worker::post(std::function<void(SqliteConnection&)> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Worker::loop(const QString& databaseFile, std::promise<void>& opened) {
    std::optional<SqliteConnection> connection;
    try {
        connection.emplace(databaseFile);
        connection_ = &*connection;
        opened.set_value();
    } catch (...) {
        opened.set_exception(std::current_exception());
        return;
    }
    for (;;) {
        std::function<void(SqliteConnection&)> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Pending jobs still run on the way out, so no posted write is lost.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so a job may post further jobs. An exception leaving a job would
        // terminate the program, so directly posted jobs must catch their own.
        job(*connection);
    }
}

} // namespace cloud
