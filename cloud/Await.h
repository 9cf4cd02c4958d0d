#pragma once

#include <QTimer>

#include <QCoro/QCoroTask>

#include <coroutine>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace cloud {

namespace detail {
template <class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs a task to its end on the event loop and returns its result or throws its exception, for callers
// that have nothing else to do meanwhile (command-line tools, tests).
// (QCoro::waitFor alone never returns when the task throws.)
template <class T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::settle(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor(detail::settle(std::move(task), result, error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Resumes the awaiting coroutine on the next turn of this thread's event loop, so that a call that has
// nothing to wait for still never completes inside its caller.
inline auto nextTurn() {
    struct Later {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> caller) const {
            QTimer::singleShot(0, [caller] { caller.resume(); });
        }
        void await_resume() const noexcept {}
    };
    return Later{};
}

// Runs a call's first checks at once; their failure is handed back on the next turn of the event loop.
inline QCoro::Task<void> checkFirst(std::function<void()> checks) {
    std::exception_ptr refused;
    try {
        checks();
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        co_await nextTurn();
        std::rethrow_exception(refused);
    }
}

} // namespace cloud
