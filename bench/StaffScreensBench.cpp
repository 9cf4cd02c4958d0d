// The staff workspace offscreen at 1280x720, over the staff consultancy with 50 advisors, 2,000
// consultations, 400 community posts and 60 runtime errors, loaded by a staff sign-in from a real,
// access-checked data folder.
// Target: from one store change to the refreshed shell (the coalesced refresh: the bell's count and the
// selected page's refresh, then the page painted) under 16 ms median, with the overview, the consults
// tab, the support inbox and the operations console's "Performance" selected.
// Reported: the same for a notification that changes nothing shown.
// Target: the console's communication log, the newest 40 of 10,000 entries across students, under 16 ms
// median.

#include "StaffConsultancy.h"

#include "staff/OperationsRows.h"
#include "staff/StaffShell.h"
#include "store/VelmoraScope.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace staffconsultancy;

constexpr int advisorsInAll = 50;
constexpr int consultationCount = 2000;
constexpr int postCount = 400;
constexpr int appErrorCount = 60;

Consultancy& consultancy() {
    static Consultancy data(Extras{advisorsInAll, consultationCount, postCount, appErrorCount});
    return data;
}

using bench::median;
using bench::settleEvents;

bool isLoaded(benchmark::State& state, VelmoraStore& store) {
    if (store.students().size() == studentCount && store.supportCases().size() == supportCaseCount &&
        store.consultations().size() == consultationCount && store.staffAdvisors().size() >= advisorsInAll)
        return true;
    state.SkipWithError("the staff sign-in did not load the whole consultancy");
    return false;
}

enum class Change { oneStudent, nothingShown };

void refreshShell(benchmark::State& state, int destination, Change change) {
    VelmoraStore& store = consultancy().store();
    if (!isLoaded(state, store))
        return;
    if (!bench::run(state, store.ensureCommunityLoaded()))
        return;
    ui::applyTheme(*qApp);
    VelmoraScope scope(store);
    QWidget window;
    auto* stack = new ui::PageStack(&window);
    window.resize(1280, 720);
    stack->setGeometry(0, 0, 1280, 720);
    auto* shell = new StaffShell(bench::staffEmail);
    stack->push(shell);
    window.show();
    settleEvents();
    shell->openDestination(destination);
    settleEvents();

    const QString student = studentEmail(7);
    std::vector<double> samples;
    int round = 0;
    for (auto _ : state) {
        // One student's upload, as the documents tab records it in memory; it notifies.
        QElapsedTimer timer;
        timer.start();
        if (change == Change::oneStudent)
            store.uploadDocument(QStringLiteral("Passport"), QStringLiteral("passport-%1.pdf").arg(++round), student);
        else
            store.notifyListeners();
        // The coalesced refresh runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        shell->body()->viewport()->repaint();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e3);
    }
    state.counters["median_ms"] = median(samples);
    stack->pop();
    settleEvents();
}

void BM_OverviewAfterOneChange(benchmark::State& state) {
    refreshShell(state, 0, Change::oneStudent);
}
void BM_ConsultsAfterOneChange(benchmark::State& state) {
    refreshShell(state, 2, Change::oneStudent);
}
void BM_SupportInboxAfterOneChange(benchmark::State& state) {
    refreshShell(state, 3, Change::oneStudent);
}
void BM_OverviewAfterUnseenChange(benchmark::State& state) {
    refreshShell(state, 0, Change::nothingShown);
}
void BM_ConsultsAfterUnseenChange(benchmark::State& state) {
    refreshShell(state, 2, Change::nothingShown);
}
void BM_SupportInboxAfterUnseenChange(benchmark::State& state) {
    refreshShell(state, 3, Change::nothingShown);
}
void BM_OperationsAfterOneChange(benchmark::State& state) {
    refreshShell(state, 4, Change::oneStudent);
}
void BM_OperationsAfterUnseenChange(benchmark::State& state) {
    refreshShell(state, 4, Change::nothingShown);
}

// 10,000 entries over 500 students, their times interleaved across students.
void BM_NewestContactLog(benchmark::State& state) {
    QHash<QString, QList<records::CommunicationLogEntry>> log;
    for (int i = 0; i < 10'000; ++i) {
        records::CommunicationLogEntry entry;
        entry.id = QStringLiteral("comm-%1").arg(i);
        entry.studentEmail = studentEmail(i % 500);
        entry.summary = QStringLiteral("Followed up on the application.");
        entry.occurredAt = minutesAgo((i * 7919) % 10'000);
        log[entry.studentEmail].append(entry);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(newestContactLog(log, 40));
}

BENCHMARK(BM_OverviewAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ConsultsAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_SupportInboxAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_OverviewAfterUnseenChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ConsultsAfterUnseenChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_SupportInboxAfterUnseenChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_OperationsAfterOneChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_OperationsAfterUnseenChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_NewestContactLog)->Unit(benchmark::kMillisecond);

} // namespace
