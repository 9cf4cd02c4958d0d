#pragma once

#include <coroutine>
#include <vector>

// A load that any number of callers await (a QCoro::Task can be awaited only once); each waiting
// caller resumes when the load finishes, and a caller that comes later does not wait.
class SharedLoad {
public:
    void finish() {
        finished_ = true;
        const std::vector<std::coroutine_handle<>> waiting = std::move(waiting_);
        for (std::coroutine_handle<> caller : waiting)
            caller.resume();
    }

    auto wait() {
        struct Waiting {
            SharedLoad* load;
            bool await_ready() const noexcept { return load->finished_; }
            void await_suspend(std::coroutine_handle<> caller) { load->waiting_.push_back(caller); }
            void await_resume() const noexcept {}
        };
        return Waiting{this};
    }

private:
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
};
