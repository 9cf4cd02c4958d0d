// The staff session's student load: 1,000 students, each with 10 documents in each of its five
// sub-collections, on a real, access-checked data folder with a staff member signed in.
// Target: under one second per load.

#include "StaffDataFolder.h"

#include "store/VelmoraStore.h"

#include <QCoro/QCoroTask>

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
    cloud::Backend& backend() { return folder_.backend(); }

private:
    staffbench::StaffDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

void BM_LoadStudentsFromCloud(benchmark::State& state) {
    static StaffData data;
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
void BM_RawQueriesOnWorker(benchmark::State& state) {
    static StaffData data;
    cloud::DocumentStore& documents = data.backend().database().store();
    const char* subs[] = {"chats", "directMessages", "staffDocuments", "staffNotes", "communicationLog"};
    const char* orders[] = {"createdAt", "createdAt", "uploadedAt", "createdAt", "occurredAt"};
    for (auto _ : state) {
        size_t read = data.backend().worker().runBlocking([&](cloud::SqliteConnection& db) {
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
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_RawQueriesOnWorker)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
