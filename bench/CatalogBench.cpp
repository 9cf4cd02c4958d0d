// Catalogue costs on catalogues of 125, 500 and 2,000 universities with 20 courses each (2,500, 10,000 and
// 40,000 courses); the argument of each benchmark is the number of universities.
// Targets, each under 16 ms median at every size: one search of the whole catalogue through the index of
// its list (the courses and universities holding the query's tokens); the explore page's fresh
// resolution of its results (a cached one under 0.1 ms); the first search after a load from the embedded
// backend, whose index the load builds before its last publish; the similar courses of one course over
// every course. The load grows linearly with the catalogue.
// Reported: a full catalogue load from the embedded backend (universities, then the courses in batches),
// and a first search over records no load has prepared or indexed (every search text built and matched).

#include "BenchCatalogue.h"
#include "BenchSupport.h"

#include "store/CatalogResults.h"
#include "store/CatalogSearch.h"
#include "store/CatalogSearchIndex.h"
#include "store/VelmoraStore.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using records::Course;
using records::University;

namespace {

// The catalogue of that many universities, built once per size.
const QList<University>& benchCatalogue(int universityCount) {
    static std::map<int, QList<University>> catalogues;
    QList<University>& list = catalogues[universityCount];
    if (list.isEmpty())
        list = bench::catalogue(universityCount);
    return list;
}

// The three sizes, as numbers of universities.
void catalogueSizes(benchmark::internal::Benchmark* b) {
    b->Arg(125)->Arg(500)->Arg(2'000);
}

// The index of the catalogue of that size, as the store builds it for each revision of its list.
const CatalogSearchIndex& benchIndex(int universityCount) {
    static std::map<int, std::shared_ptr<const CatalogSearchIndex>> indexes;
    std::shared_ptr<const CatalogSearchIndex>& index = indexes[universityCount];
    if (!index)
        index = CatalogSearchIndex::make(benchCatalogue(universityCount));
    return *index;
}

// What the explore page computes per search: the universities whose text or any course matches, with
// the matching courses; through the list's index when it has one.
qsizetype searchCatalogue(const QList<University>& catalogue, const QString& query) {
    qsizetype matches = 0;
    if (const std::shared_ptr<const CatalogSearchIndex> index = CatalogSearchIndex::of(catalogue)) {
        const CatalogSearchIndex::Search search(*index, query);
        for (qsizetype i = 0; i < catalogue.size(); ++i) {
            const qsizetype courses = qsizetype(search.matchingCourses(i, nullptr).size());
            if (courses > 0 || search.universityMatches(i))
                matches += 1 + courses;
        }
        return matches;
    }
    const QString q = query.trimmed().toLower();
    for (const University& university : catalogue) {
        qsizetype courses = 0;
        for (const Course& course : university.courses)
            courses += courseMatchesSearch(course, query) ? 1 : 0;
        if (courses > 0 || universitySearchHaystack(university).contains(q))
            matches += 1 + courses;
    }
    return matches;
}

void BM_CatalogueSearch(benchmark::State& state) {
    const QList<University>& catalogue = benchIndex(int(state.range(0))).catalogue();
    const QStringList queries{"data science msc", "law", "engineering placement", "glasgow", "zzz"};
    qsizetype matches = 0;
    int n = 0;
    for (auto _ : state) {
        matches = searchCatalogue(catalogue, queries[n++ % queries.size()]);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["courses"] = double(state.range(0) * bench::coursesPerUniversity);
}
BENCHMARK(BM_CatalogueSearch)
    ->Apply(catalogueSizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same search on records the caches have not seen (a fresh catalogue after a reload): the worst case.
void BM_CatalogueSearchFirstPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QList<University> fresh;
        for (const University& u : benchCatalogue(int(state.range(0)))) {
            University copy = u;
            copy.name = QString(u.name.constData(), u.name.size()); // new buffers: new cache entries
            std::vector<Course> courses = copy.courses;
            for (Course& c : courses)
                c.name = QString(c.name.constData(), c.name.size());
            copy.courses = std::move(courses);
            fresh.append(std::move(copy));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(searchCatalogue(fresh, "data science msc"));
    }
}
BENCHMARK(BM_CatalogueSearchFirstPass)->Apply(catalogueSizes)->Unit(benchmark::kMillisecond)->Iterations(5);

// The similar courses of one course over every course of the catalogue, through its index.
void BM_SimilarCourses(benchmark::State& state) {
    const CatalogSearchIndex& index = benchIndex(int(state.range(0)));
    const std::vector<Course> exclude{index.catalogue().front().courses.front()};
    for (auto _ : state)
        benchmark::DoNotOptimize(index.similarCourses("data science", exclude));
}
BENCHMARK(BM_SimilarCourses)->Apply(catalogueSizes)->Unit(benchmark::kMillisecond);

// The explore page's resolution: filters, ranking and the split by study area, for a run of searches.
void BM_ExploreResolution(benchmark::State& state) {
    const QList<University>& catalogue = benchIndex(int(state.range(0))).catalogue();
    const QStringList queries{"", "data science msc", "law", "engineering placement", "glasgow", "zzz"};
    ExploreFilters filters;
    int n = 0;
    for (auto _ : state) {
        filters.search = queries[n++ % queries.size()];
        filters.area = n % 2 ? QStringLiteral("Greater London") : QStringLiteral("All");
        const ExploreResults results = resolveExploreResults(catalogue, filters);
        benchmark::DoNotOptimize(results.primary.size());
    }
}
BENCHMARK(BM_ExploreResolution)
    ->Apply(catalogueSizes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same resolution asked again with the same catalogue revision and filters, as every refresh does.
void BM_ExploreResolutionCached(benchmark::State& state) {
    const QList<University>& catalogue = benchCatalogue(int(state.range(0)));
    ExploreResultsCache cache;
    ExploreFilters filters;
    filters.search = QStringLiteral("data science");
    cache.resolve(catalogue, 1, filters);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.resolve(catalogue, 1, filters).primary.size());
}
BENCHMARK(BM_ExploreResolutionCached)
    ->Apply(catalogueSizes)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The folder of that many universities, written once per size.
bench::CatalogueDataFolder& catalogueFolder(int universityCount) {
    static std::map<int, std::unique_ptr<bench::CatalogueDataFolder>> folders;
    std::unique_ptr<bench::CatalogueDataFolder>& folder = folders[universityCount];
    if (!folder)
        folder = std::make_unique<bench::CatalogueDataFolder>(universityCount);
    return *folder;
}

void BM_CatalogueLoadFromEmbeddedBackend(benchmark::State& state) {
    const int universityCount = int(state.range(0));
    VelmoraStore store(true, &catalogueFolder(universityCount).backend());
    if (!bench::run(state, store.signInStaff(bench::staffEmail, bench::password)))
        return;
    for (auto _ : state) {
        QCoro::waitFor(store.loadCatalogFromCloud());
        state.PauseTiming();
        size_t courses = 0;
        for (const University& u : store.universities())
            courses += u.courses.size();
        const bool complete = store.catalogLoaded() && store.universities().size() == universityCount &&
                              courses == size_t(universityCount * bench::coursesPerUniversity);
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the load did not bring every university with its courses");
            break;
        }
    }
    state.counters["universities"] = double(store.universities().size());
}
BENCHMARK(BM_CatalogueLoadFromEmbeddedBackend)
    ->Apply(catalogueSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The first search of a catalogue just loaded: the load built its search texts, so it costs what a later
// search costs.
void BM_CatalogueFirstSearchAfterLoad(benchmark::State& state) {
    VelmoraStore store(true, &catalogueFolder(int(state.range(0))).backend());
    if (!bench::run(state, store.signInStaff(bench::staffEmail, bench::password)))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        QCoro::waitFor(store.loadCatalogFromCloud());
        const QList<University> loaded = store.universities();
        state.ResumeTiming();
        benchmark::DoNotOptimize(searchCatalogue(loaded, "data science msc"));
    }
}
BENCHMARK(BM_CatalogueFirstSearchAfterLoad)
    ->Apply(catalogueSizes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace
