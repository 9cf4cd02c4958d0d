// Course pack import of 500 universities with 20 courses each (10,000 courses) on a real, access-checked
// data folder with a staff member signed in, including the catalogue reload at its end. The mapping runs
// on this thread; the one write batch and the reload's reads run on the backend's worker, so the window
// keeps turning while they run (the "event loop turns" counter shows it).

#include "BenchSupport.h"

#include "store/VelmoraStore.h"

#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

constexpr int universityCount = 500;
constexpr int coursesPerUniversity = 20;

class PackData {
public:
    PackData() {
        cloud::WriteBatch batch;
        for (int u = 0; u < universityCount; ++u) {
            batch.set(cloud::Path{"universities", QStringLiteral("uni-%1").arg(u)},
                      cloud::Map{{"name", QStringLiteral("University %1").arg(u)}, {"isPublished", true}});
        }
        folder_.commit(batch);
        QCoro::waitFor(
            folder_.backend().auth().signInWithEmailAndPassword(bench::staffEmail, bench::password));
        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
        QCoro::waitFor(store_->loadCatalogFromCloud());

        nlohmann::ordered_json universities = nlohmann::ordered_json::array();
        for (int u = 0; u < universityCount; ++u) {
            nlohmann::ordered_json courses = nlohmann::ordered_json::array();
            for (int c = 0; c < coursesPerUniversity; ++c) {
                courses.push_back(
                    {{"Course Name", "Course " + std::to_string(c)},
                     {"Level", "Undergraduate"},
                     {"Duration", "3 years"},
                     {"Tuition Fee", 9250 + c},
                     {"Description", "A course of study with lectures, seminars and projects."},
                     {"Tags", "science; data | computing"},
                     {"Source URL", "https://university.example/courses/" + std::to_string(c)}});
            }
            universities.push_back({{"university_id", "uni-" + std::to_string(u)}, {"courses", courses}});
        }
        pack_ = {{"universities", universities}};
    }

    VelmoraStore& store() { return *store_; }
    const nlohmann::ordered_json& pack() const { return pack_; }

private:
    bench::BenchDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
    nlohmann::ordered_json pack_;
};

void BM_ImportCoursePack(benchmark::State& state) {
    static PackData data;
    VelmoraStore::CoursePackImportCounts counts;
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(5);
    for (auto _ : state)
        counts = QCoro::waitFor(data.store().importUniversityCoursePackToCloud(data.pack()));
    ticker.stop();
    if (counts.coursesImported != universityCount * coursesPerUniversity ||
        data.store().universities().size() != universityCount)
        state.SkipWithError("the import did not bring in every course");
    state.counters["courses"] = counts.coursesImported;
    state.counters["event loop turns"] = turns;
}
BENCHMARK(BM_ImportCoursePack)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
