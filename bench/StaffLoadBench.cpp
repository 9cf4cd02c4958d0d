// The staff session's student load: 1,000 students, each with 10 documents in each of its five
// sub-collections, on a real, access-checked data folder with a staff member signed in.
// Targets: under one second per load, and within 1.5 times the same queries run raw on the worker.
// BM_LoadAgainstRawQueries times both in every iteration, one after the other, so that the ratio holds
// on a busy machine too.

#include "StaffDataFolder.h"

#include "store/VelmoraStore.h"

#include <QElapsedTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using staffbench::documentsPerSubcollection;
using staffbench::studentCount;

// The shared folder with the staff member signed in.
class StaffData {
public:
    StaffData() {
        QCoro::waitFor(
            folder_.backend().auth().signInWithEmailAndPassword(bench::staffEmail, bench::password));
        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
    }

    VelmoraStore& store() { return *store_; }
    cloud::EmbeddedBackend& backend() { return folder_.backend(); }

private:
    staffbench::StaffDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

// One folder for every benchmark of this program.
StaffData& staffData() {
    static StaffData data;
    return data;
}

void BM_LoadStudentsFromCloud(benchmark::State& state) {
    StaffData& data = staffData();
    VelmoraStore& store = data.store();
    for (auto _ : state)
        QCoro::waitFor(store.loadStudentsFromCloud());
    if (store.students().size() != studentCount ||
        store.staffNotesByStudent().value(store.students().first()->email).size() !=
            documentsPerSubcollection)
        state.SkipWithError("the load did not read every student with its sub-collections");
    state.counters["students"] = double(store.students().size());
}
BENCHMARK(BM_LoadStudentsFromCloud)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same 5,001 queries in one blocking job, without access checks or records.
size_t rawQueries(StaffData& data) {
    cloud::DocumentStore& documents = data.backend().database().store();
    const char* subs[] = {"chats", "directMessages", "staffDocuments", "staffNotes", "communicationLog"};
    const char* orders[] = {"createdAt", "createdAt", "uploadedAt", "createdAt", "occurredAt"};
    return data.backend().worker().runBlocking([&](cloud::SqliteConnection& db) {
        size_t count = 0;
        for (const cloud::DocumentSnapshot& student :
             documents.query(db, cloud::Query(cloud::Path{"students"}))) {
            ++count;
            for (int i = 0; i < 5; ++i) {
                cloud::Query query(cloud::Path{"students", student.id(), subs[i]});
                query.orderBy(orders[i]);
                count += documents.query(db, query).size();
            }
        }
        return count;
    });
}

void BM_RawQueriesOnWorker(benchmark::State& state) {
    StaffData& data = staffData();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawQueries(data));
}
BENCHMARK(BM_RawQueriesOnWorker)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both of the above in each iteration: the load is the timed figure, the raw queries a counter.
void BM_LoadAgainstRawQueries(benchmark::State& state) {
    StaffData& data = staffData();
    VelmoraStore& store = data.store();
    std::vector<double> raw;
    std::vector<double> loads;
    QElapsedTimer timer;
    auto timeRaw = [&] {
        timer.start();
        benchmark::DoNotOptimize(rawQueries(data));
        raw.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    auto timeLoad = [&] {
        timer.start();
        QCoro::waitFor(store.loadStudentsFromCloud());
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
    };
    bool rawFirst = true;
    for (auto _ : state) {
        // Taking turns at going first, so that neither gains from what the other left in the caches.
        if (rawFirst) {
            timeRaw();
            timeLoad();
        } else {
            timeLoad();
            timeRaw();
        }
        rawFirst = !rawFirst;
        state.SetIterationTime(loads.back() / 1e3);
    }
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["raw_ms"] = median(raw);
    state.counters["load_ms"] = median(loads);
    state.counters["load_over_raw"] = median(loads) / median(raw);
}
BENCHMARK(BM_LoadAgainstRawQueries)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
