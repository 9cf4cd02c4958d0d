// Session start-up costs. Target: a staff sign-in, from the password check until every staff data set
// is loaded, under one second on the staff data folder (1,000 students, each with 10 documents in each
// of its five sub-collections). Also: building the store offline, and bootstrap on an empty backend.

#include "StaffDataFolder.h"

#include "store/VelmoraStore.h"

#include "store/EntryPoint.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

// Runs a task to its end; what it throws comes back as text (QCoro::waitFor alone never returns then).
QCoro::Task<void> settle(QCoro::Task<void> task, QString& error) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
}

bool run(benchmark::State& state, QCoro::Task<void> task) {
    QString error;
    QCoro::waitFor(settle(std::move(task), error));
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    return error.isEmpty();
}

staffbench::StaffDataFolder& staffFolder() {
    static staffbench::StaffDataFolder folder;
    return folder;
}

void BM_StaffSignInUntilStaffDataLoaded(benchmark::State& state) {
    staffbench::StaffDataFolder& folder = staffFolder();
    VelmoraStore store(true, &folder.backend());
    for (auto _ : state) {
        if (!run(state, store.signInStaff(staffbench::staffEmail, staffbench::password)))
            break;
        state.PauseTiming();
        const bool loaded = store.students().size() == staffbench::studentCount &&
                            store.staffNotesByStudent().value(store.students().first()->email).size() ==
                                staffbench::documentsPerSubcollection;
        const bool signedOut = loaded && run(state, store.signOut());
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the sign-in did not load every student with its sub-collections");
            break;
        }
        if (!signedOut)
            break;
    }
    state.counters["students"] = double(store.students().size());
}
BENCHMARK(BM_StaffSignInUntilStaffDataLoaded)->Unit(benchmark::kMillisecond)->Iterations(5);

// The part of the sign-in above that is the password check alone (Argon2id on the worker).
void BM_PasswordCheckOnly(benchmark::State& state) {
    cloud::Auth& auth = staffFolder().backend().auth();
    for (auto _ : state) {
        QCoro::waitFor(auth.signInWithEmailAndPassword(staffbench::staffEmail, staffbench::password));
        state.PauseTiming();
        QCoro::waitFor(auth.signOut());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasswordCheckOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StoreConstructionOffline(benchmark::State& state) {
    for (auto _ : state) {
        VelmoraStore store(false, nullptr);
        benchmark::DoNotOptimize(store.universities().size());
    }
}
BENCHMARK(BM_StoreConstructionOffline)->Unit(benchmark::kMicrosecond);

void BM_BootstrapWithAnEmptyBackend(benchmark::State& state) {
    static QTemporaryDir dir;
    static cloud::Settings settings = [] {
        cloud::Settings s = cloud::Settings::defaults();
        s.set("data_dir", dir.filePath("data"));
        return s;
    }();
    static std::unique_ptr<cloud::Backend> backend = cloud::Backend::open(settings);
    for (auto _ : state) {
        VelmoraStore store(true, backend.get());
        if (!run(state, store.bootstrap()))
            break;
        if (!store.sessionReady()) {
            state.SkipWithError("bootstrap did not resolve the sign-in state");
            break;
        }
    }
}
BENCHMARK(BM_BootstrapWithAnEmptyBackend)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
