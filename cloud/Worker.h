#pragma once

#include "Sqlite.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace cloud {

// Run on the worker before a call's work; throws to refuse the call (a sign-in that has ended).
using SessionCheck = std::function<void(SqliteConnection&)>;
// Gives, on the calling thread, the check for a call made now.
using SessionCheckSource = std::function<SessionCheck()>;

// The job preceded by the check, when there is one. Name the result before it reaches a co_await
// expression (see Worker::run).
template <class F> auto checkedJob(SessionCheck check, F job) {
    return [check = std::move(check), job = std::move(job)](SqliteConnection& db) mutable {
        if (check)
            check(db);
        return job(db);
    };
}

// The backend's one worker thread. It owns the SQLite connection; jobs run one at a time in the order
// they were posted, so writes keep their order and the UI thread never waits on the disk. An awaited
// job always resumes its caller from the event loop of the thread that created the worker, never
// synchronously inside the call.
class Worker {
public:
    // Opens the database on the worker thread; throws what opening threw.
    explicit Worker(const QString& databaseFile);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    template <class F>
    auto run(F job) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>>;

    // Blocks the calling thread until the job has run (command-line tools, benchmarks, rules that read a
    // stored document). Called from a job on the worker itself, it runs the job at once.
    template <class F>
    auto runBlocking(F job) -> std::invoke_result_t<F&, SqliteConnection&>;

    void post(std::function<void(SqliteConnection&)> job);

    // Resumes the awaiting coroutine on the next turn of the event loop, so that even a call that
    // fails before reaching the worker never completes inside its caller.
    auto nextTurn() {
        struct Later {
            QObject* context;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> caller) const {
                QMetaObject::invokeMethod(context, [caller] { caller.resume(); }, Qt::QueuedConnection);
            }
            void await_resume() const noexcept {}
        };
        return Later{context_.get()};
    }
    QObject* resumeContext() const { return context_.get(); }

private:
    struct Unit {};

    template <class T>
    class Awaitable {
    public:
        Awaitable(Worker& worker, std::function<T(SqliteConnection&)> job) : worker_(worker), job_(std::move(job)) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) {
            QPointer<QObject> context = worker_.resumeContext();
            worker_.post([this, caller, context](SqliteConnection& connection) {
                try {
                    result_.emplace(job_(connection));
                } catch (...) {
                    error_ = std::current_exception();
                }
                if (context)
                    QMetaObject::invokeMethod(context, [caller] { caller.resume(); }, Qt::QueuedConnection);
            });
        }
        T await_resume() {
            if (error_)
                std::rethrow_exception(error_);
            return std::move(*result_);
        }

    private:
        Worker& worker_;
        std::function<T(SqliteConnection&)> job_;
        std::optional<T> result_;
        std::exception_ptr error_;
    };

    void loop(const QString& databaseFile, std::promise<void>& opened);

    std::unique_ptr<QObject> context_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void(SqliteConnection&)>> jobs_;
    bool stopping_ = false;
    SqliteConnection* connection_ = nullptr; // the worker thread's, while it runs
    std::thread thread_;
};

// The awaitables are named locals: GCC 12 destroys temporaries inside a co_await expression twice.
template <class F>
auto Worker::run(F job) -> QCoro::Task<std::invoke_result_t<F&, SqliteConnection&>> {
    using T = std::invoke_result_t<F&, SqliteConnection&>;
    if constexpr (std::is_void_v<T>) {
        std::function<Unit(SqliteConnection&)> unitJob = [job = std::move(job)](SqliteConnection& c) mutable {
            job(c);
            return Unit{};
        };
        Awaitable<Unit> done(*this, std::move(unitJob));
        co_await done;
    } else {
        Awaitable<T> done(*this, std::move(job));
        co_return co_await done;
    }
}

template <class F>
auto Worker::runBlocking(F job) -> std::invoke_result_t<F&, SqliteConnection&> {
    using T = std::invoke_result_t<F&, SqliteConnection&>;
    if (std::this_thread::get_id() == thread_.get_id())
        return job(*connection_);
    std::promise<std::conditional_t<std::is_void_v<T>, Unit, T>> done;
    post([&](SqliteConnection& c) {
        try {
            if constexpr (std::is_void_v<T>) {
                job(c);
                done.set_value(Unit{});
            } else {
                done.set_value(job(c));
            }
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    if constexpr (std::is_void_v<T>)
        done.get_future().get();
    else
        return done.get_future().get();
}

} // namespace cloud
