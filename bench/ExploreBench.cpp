// The explore page, offscreen at 1280x720 in its scrolling list, over a catalogue of 20 courses per
// university loaded from a real, access-checked data folder.
// Targets: a search applied (after its delay) to the results drawn under 16 ms median at 10,000 and
// 40,000 courses, to no results and back to all; opening the page with the catalogue loaded to settled
// under 100 ms;
// the catalogue load with the page shown within 1.2x the same load with no screen, at 2,500, 10,000
// and 40,000 courses (the two alternate).

#include "BenchCatalogue.h"

#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/StudentExplorePage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Page.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString studentEmail = QStringLiteral("explore@student.example");

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

bench::CatalogueDataFolder& folderOf(int universities) {
    static std::map<int, std::unique_ptr<bench::CatalogueDataFolder>> folders;
    std::unique_ptr<bench::CatalogueDataFolder>& folder = folders[universities];
    if (!folder)
        folder = std::make_unique<bench::CatalogueDataFolder>(universities);
    return *folder;
}

// Queued refreshes, deferred deletions, layout and update requests, until the event loop has nothing left.
void settle() {
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A store signed in as staff (who reads the whole catalogue) over the folder's catalogue, and the
// scrolling list an explore page shows in.
class ExploreWindow {
public:
    ExploreWindow(benchmark::State& state, int universities, bool loaded = true)
        : folder(folderOf(universities)) {
        ui::applyTheme(*qApp);
        ready = bench::run(state, store.signInStaff(bench::staffEmail, bench::password));
        if (ready && loaded)
            ready = bench::run(state, store.loadCatalogFromCloud());
    }

    StudentExplorePage* open() {
        scroll.reset(scrollingStudentPage(nullptr));
        scroll->resize(1280, 720);
        page = new StudentExplorePage(studentEmail, scroll->content());
        scroll->add(page);
        scroll->show();
        drawn();
        return page;
    }
    // The page laid out and what changed in view painted, as the window's own update requests paint it.
    void drawn() { settle(); }
    void close() {
        scroll.reset();
        page = nullptr;
        settle();
    }
    // The search applies as soon as the event loop turns, instead of after its delay.
    void searchWithoutDelay() {
        for (QTimer* timer : page->findChildren<QTimer*>())
            if (timer->interval() == StudentExplorePage::searchDelayMilliseconds)
                timer->setInterval(0);
    }
    void search(const QString& text) {
        page->searchField()->lineEdit()->setText(text);
        drawn();
    }

    bench::CatalogueDataFolder& folder;
    VelmoraStore store{true, &folder.backend()};
    VelmoraScope scope{store};
    std::unique_ptr<ui::ScrollColumn> scroll;
    StudentExplorePage* page = nullptr;
    bool ready = false;
};

// From the search applied to the results drawn, the search going from `from` to `to` each time.
void searchChange(benchmark::State& state, const QString& from, const QString& to) {
    ExploreWindow window(state, int(state.range(0)) / bench::coursesPerUniversity);
    if (!window.ready)
        return;
    window.open();
    window.searchWithoutDelay();
    std::vector<double> samples;
    for (auto _ : state) {
        window.search(from);
        QElapsedTimer timer;
        timer.start();
        window.search(to);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
    state.counters["cards"] = double(window.page->primaryCards().size());
}

void BM_ExploreSearchToNoResults(benchmark::State& state) {
    searchChange(state, QString(), QStringLiteral("zzz"));
}
void BM_ExploreSearchBackToAll(benchmark::State& state) {
    searchChange(state, QStringLiteral("zzz"), QString());
}
// A query that keeps most of the results but changes their previews.
void BM_ExploreSearchCourse(benchmark::State& state) {
    searchChange(state, QString(), QStringLiteral("data science"));
}
BENCHMARK(BM_ExploreSearchToNoResults)
    ->Arg(10'000)
    ->Arg(40'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ExploreSearchBackToAll)
    ->Arg(10'000)
    ->Arg(40'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ExploreSearchCourse)
    ->Arg(10'000)
    ->Arg(40'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// From building the page over a loaded catalogue to the page laid out and painted.
void BM_ExploreOpen(benchmark::State& state) {
    ExploreWindow window(state, int(state.range(0)) / bench::coursesPerUniversity);
    if (!window.ready)
        return;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        window.open();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
        window.close();
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_ExploreOpen)
    ->Arg(10'000)
    ->Arg(40'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

// The first catalogue load of a session, as the student shell starts it, to the last refresh drawn: with
// no screen and with the page shown, one after the other in each round (which goes first alternates), so
// a machine busy with other work slows both alike. The time reported is the shown load's median; the
// counters hold both medians and their ratio.
double timedLoad(benchmark::State& state, int universities, bool shown) {
    ExploreWindow window(state, universities, false);
    if (!window.ready)
        return -1;
    if (shown)
        window.open();
    QElapsedTimer timer;
    timer.start();
    if (!bench::run(state, window.store.ensureCatalogLoaded()))
        return -1;
    if (shown)
        window.drawn();
    const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
    if (window.store.catalogLoading() || !window.store.catalogLoaded()) {
        state.SkipWithError("the load did not end");
        return -1;
    }
    window.close();
    return milliseconds;
}

void BM_CatalogueLoadShownAgainstNone(benchmark::State& state) {
    const int universities = int(state.range(0)) / bench::coursesPerUniversity;
    std::vector<double> none;
    std::vector<double> shown;
    for (auto _ : state) {
        const bool shownFirst = shown.size() % 2 == 1;
        const double first = timedLoad(state, universities, shownFirst);
        const double second = first < 0 ? -1 : timedLoad(state, universities, !shownFirst);
        if (second < 0)
            return;
        shown.push_back(shownFirst ? first : second);
        none.push_back(shownFirst ? second : first);
        state.SetIterationTime(shown.back() / 1e3);
    }
    state.counters["shown_ms"] = median(shown);
    state.counters["none_ms"] = median(none);
    state.counters["ratio"] = median(shown) / median(none);
}
BENCHMARK(BM_CatalogueLoadShownAgainstNone)
    ->Arg(2'500)
    ->Arg(10'000)
    ->Arg(40'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

} // namespace
