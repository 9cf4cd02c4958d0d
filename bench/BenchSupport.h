#pragma once

// What the store benchmarks share: the staff account, a real access-checked data folder, and a way to
// run a task that may throw.

#include "cloud/EmbeddedBackend.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Sqlite.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace bench {

inline const QString staffEmail = QStringLiteral("bench@velmora.example");
inline const QString password = QStringLiteral("correct horse battery");

// A data folder in a temporary directory with one staff account; nobody is signed in.
class BenchDataFolder {
public:
    BenchDataFolder() {
        settings_ = cloud::Settings::defaults();
        settings_.set("data_dir", dir_.filePath("data"));
        backend_ = cloud::EmbeddedBackend::open(settings_);
        cloud::EmbeddedOwner(*backend_).createAccount(staffEmail, password, true, QStringLiteral("Bench"));
    }

    // Writes the batch as the backend's owner would, past the access rules.
    void commit(const cloud::WriteBatch& batch) { cloud::EmbeddedOwner(*backend_).write(batch); }

    cloud::EmbeddedBackend& backend() { return *backend_; }
    const cloud::Settings& settings() const { return settings_; }

private:
    QTemporaryDir dir_;
    cloud::Settings settings_;
    std::unique_ptr<cloud::EmbeddedBackend> backend_;
};

// Spends nothing of the write budgets: a benchmark repeats one student's operation far more often in a
// minute than the budget allows.
inline void resetWriteBudgets(cloud::EmbeddedBackend& backend) {
    backend.worker().runBlocking([](cloud::SqliteConnection& db) { db.exec("DELETE FROM write_budget"); });
}

// Runs a task to its end; what it throws comes back as text (QCoro::waitFor alone never returns then).
inline QCoro::Task<void> settle(QCoro::Task<void> task, QString& error) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
}

// The task awaited for its effects only.
template <class T> QCoro::Task<void> discardResult(QCoro::Task<T> task) {
    co_await std::move(task);
}

// Runs the task; a failure skips the benchmark with its text. Answers whether it succeeded.
inline bool run(benchmark::State& state, QCoro::Task<void> task) {
    QString error;
    QCoro::waitFor(settle(std::move(task), error));
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    return error.isEmpty();
}

// The middle of the samples (the upper one of an even count); 0 for none.
inline double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Lets queued refreshes and deferred deletions of a screen run.
inline void settleEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace bench
