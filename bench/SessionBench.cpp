// Session start-up costs. Target: a staff sign-in, from the password check until every staff data set
// is loaded, under one second on the staff data folder (1,000 students, each with 10 documents in each
// of its five sub-collections). Also: building the store offline, and bootstrap on an empty backend.

#include "StaffDataFolder.h"

#include "store/VelmoraStore.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

staffbench::StaffDataFolder& staffFolder() {
    static staffbench::StaffDataFolder folder;
    return folder;
}

void BM_StaffSignInUntilStaffDataLoaded(benchmark::State& state) {
    staffbench::StaffDataFolder& folder = staffFolder();
    VelmoraStore store(true, &folder.backend());
    for (auto _ : state) {
        if (!bench::run(state, store.signInStaff(bench::staffEmail, bench::password)))
            break;
        state.PauseTiming();
        const bool loaded = store.students().size() == staffbench::studentCount &&
                            store.staffNotesByStudent().value(store.students().first()->email).size() ==
                                staffbench::documentsPerSubcollection;
        const bool signedOut = loaded && bench::run(state, store.signOut());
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
        QCoro::waitFor(auth.signInWithEmailAndPassword(bench::staffEmail, bench::password));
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
    // Its one staff account is never signed in, so the backend is empty for the session.
    static bench::BenchDataFolder folder;
    for (auto _ : state) {
        VelmoraStore store(true, &folder.backend());
        if (!bench::run(state, store.bootstrap()))
            break;
        if (!store.sessionReady()) {
            state.SkipWithError("bootstrap did not resolve the sign-in state");
            break;
        }
    }
}
BENCHMARK(BM_BootstrapWithAnEmptyBackend)->Unit(benchmark::kMillisecond);

} // namespace
