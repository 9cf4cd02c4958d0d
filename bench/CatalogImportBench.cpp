// Course imports on a real, access-checked data folder with a staff member signed in.
// - The course pack of 500 universities with 20 courses each (10,000 courses), including the catalogue
//   reload at its end. The mapping runs on this thread; the one write batch and the reload's reads run on
//   the backend's worker, so the window keeps turning while they run (the "event loop turns" counter).
// - One university's course file of 10,000 courses, JSON and CSV, from its bytes to its courses.
// - A 50 MB course file of each kind through the card's import, offscreen: the reading on the pool, the
//   write and the catalogue reload. The window stays responsive throughout: "event loop turns" counts a
//   5 ms timer, "longest pause ms" is the longest time between two of its ticks.

#include "BenchSupport.h"

#include "staff/CourseFileImport.h"
#include "store/CatalogImport.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Messages.h"
#include "ui/Services.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int universityCount = 500;
constexpr int coursesPerUniversity = 20;
constexpr int fileCourseCount = 10'000;

// One course row as an export of another tool might spell it.
nlohmann::ordered_json courseObject(int c, const std::string& summary) {
    return {{"Course Name", "Course " + std::to_string(c)},
            {"Level", "Undergraduate"},
            {"Duration", "3 years"},
            {"Tuition Fee", 9250 + c},
            {"Description", summary},
            {"Tags", "science; data | computing"},
            {"Source URL", "https://university.example/courses/" + std::to_string(c)}};
}

const std::string shortSummary = "A course of study with lectures, seminars and projects.";

QByteArray courseListJson(int courses, const std::string& summary) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int c = 0; c < courses; ++c)
        list.push_back(courseObject(c, summary));
    return QByteArray::fromStdString(list.dump(2));
}

QByteArray courseListCsv(int courses, const std::string& summary) {
    QByteArray csv = "Course Name,Level,Duration,Tuition Fee,Description,Tags,Source URL\r\n";
    for (int c = 0; c < courses; ++c)
        csv += "Course " + QByteArray::number(c) + ",Undergraduate,3 years,\"GBP " +
               QByteArray::number(9250 + c) + "\",\"" + QByteArray::fromStdString(summary) +
               "\",\"science; data | computing\"," + "https://university.example/courses/" +
               QByteArray::number(c) + "\r\n";
    return csv;
}

// Courses enough to pass 50 MB with summaries of 10 KB.
constexpr int largeFileCourseCount = 50 * 1024 * 1024 / 10'000 + 1;

QByteArray fiftyMegabytes(CourseFileFormat format) {
    const std::string summary = std::string(10'000, 'x');
    return format == CourseFileFormat::json ? courseListJson(largeFileCourseCount, summary)
                                            : courseListCsv(largeFileCourseCount, summary);
}

class CatalogueData {
public:
    CatalogueData() {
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
            for (int c = 0; c < coursesPerUniversity; ++c)
                courses.push_back(courseObject(c, shortSummary));
            universities.push_back({{"university_id", "uni-" + std::to_string(u)}, {"courses", courses}});
        }
        pack_ = {{"universities", universities}};
    }

    VelmoraStore& store() { return *store_; }
    cloud::EmbeddedBackend& backend() { return folder_.backend(); }
    const nlohmann::ordered_json& pack() const { return pack_; }

private:
    bench::BenchDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
    nlohmann::ordered_json pack_;
};

CatalogueData& catalogue() {
    static CatalogueData data;
    return data;
}

// Ticks every 5 ms while it lives, keeping the count and the longest time between two ticks.
class TurnCounter {
public:
    TurnCounter() {
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            ++turns_;
            longestPause_ = std::max(longestPause_, sinceTick_.restart());
        });
        sinceTick_.start();
        ticker_.start(5);
    }
    void report(benchmark::State& state) const {
        state.counters["event loop turns"] = turns_;
        state.counters["longest pause ms"] = double(longestPause_);
    }

private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    int turns_ = 0;
    qint64 longestPause_ = 0;
};

void BM_ImportCoursePack(benchmark::State& state) {
    CatalogueData& data = catalogue();
    VelmoraStore::CoursePackImportCounts counts;
    TurnCounter turns;
    for (auto _ : state) {
        // 10,000 writes each time: more than a minute's write budget allows over a few runs.
        bench::resetWriteBudgets(data.backend());
        counts = QCoro::waitFor(data.store().importUniversityCoursePackToCloud(data.pack()));
    }
    if (counts.coursesImported != universityCount * coursesPerUniversity ||
        data.store().universities().size() != universityCount)
        state.SkipWithError("the import did not bring in every course");
    state.counters["courses"] = counts.coursesImported;
    turns.report(state);
}
BENCHMARK(BM_ImportCoursePack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadCourseFile(benchmark::State& state) {
    const auto format = CourseFileFormat(state.range(0));
    const bool json = format == CourseFileFormat::json;
    const QByteArray bytes =
        json ? courseListJson(fileCourseCount, shortSummary) : courseListCsv(fileCourseCount, shortSummary);
    std::size_t courses = 0;
    for (auto _ : state) {
        const CourseFileRead read = json ? readCourseListJson(decodeImportJson(bytes)) : readCourseCsv(bytes);
        courses = read.courses.size();
    }
    if (courses != fileCourseCount)
        state.SkipWithError("the file did not give every course");
    state.SetLabel(json ? "JSON" : "CSV");
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["courses"] = double(courses);
}
BENCHMARK(BM_ReadCourseFile)
    ->Arg(int(CourseFileFormat::json))
    ->Arg(int(CourseFileFormat::csv))
    ->Unit(benchmark::kMillisecond);

void BM_ImportFiftyMegabyteCourseFile(benchmark::State& state) {
    const auto format = CourseFileFormat(state.range(0));
    CatalogueData& data = catalogue();
    VelmoraStore& store = data.store();
    // Thousands of writes each time, as above.
    bench::resetWriteBudgets(data.backend());
    const QByteArray bytes = fiftyMegabytes(format);
    ui::ScopedServices picker{[&bytes] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [&bytes](QWidget*, const QString&, const QString&) -> std::optional<ui::PickedFile> {
            return ui::PickedFile{
                QStringLiteral("courses"), bytes.size(),
                [&bytes](qint64 limit) -> std::optional<QByteArray> { return bytes.left(limit + 1); }};
        };
        return fake;
    }()};
    VelmoraScope scope(store);
    QWidget card;
    const records::University university = *store.universityById(QStringLiteral("uni-0"));
    const QString expected =
        QStringLiteral("Imported %1 courses into University 0.").arg(largeFileCourseCount);
    TurnCounter turns;
    for (auto _ : state) {
        if (!bench::run(state, importCourseFile(&card, university, format)))
            return;
    }
    const QStringList& shown = ui::MessageHost::of(&card)->history();
    if (shown.isEmpty() || shown.last() != expected)
        state.SkipWithError(("the import ended in: " + shown.value(shown.size() - 1)).toStdString().c_str());
    state.SetLabel(format == CourseFileFormat::json ? "JSON" : "CSV");
    state.counters["MB"] = double(bytes.size()) / (1024 * 1024);
    turns.report(state);
}
BENCHMARK(BM_ImportFiftyMegabyteCourseFile)
    ->Arg(int(CourseFileFormat::json))
    ->Arg(int(CourseFileFormat::csv))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace
