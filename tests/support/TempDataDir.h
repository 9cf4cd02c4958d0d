#pragma once

#include "cloud/Backend.h"
#include "cloud/Settings.h"

#include "QtPrinters.h"

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

// A fresh data folder for one test, with settings that point at it.
class TempDataDir {
public:
    TempDataDir() {
        EXPECT_TRUE(dir_.isValid());
        settings_ = cloud::Settings::defaults();
        settings_.set("data_dir", dir_.filePath("data"));
    }

    cloud::Settings& settings() { return settings_; }
    QString path() const { return dir_.filePath("data"); }
    // Without access checks, for tests of the document and file layer.
    std::unique_ptr<cloud::Backend> open() const { return cloud::Backend::openUnchecked(settings_); }
    // As the application opens it: every call checked against the signed-in account.
    std::unique_ptr<cloud::Backend> openChecked() const { return cloud::Backend::open(settings_); }

private:
    QTemporaryDir dir_;
    cloud::Settings settings_;
};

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

// Runs a task to its end on the event loop and returns its result or throws its exception.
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
