// The staff overview's figures and one student's export and deletion, on a consultancy of 1,000 students
// (3 application cases, 20 direct messages, 10 notes and 20 contact-log entries each), 20 advisors,
// 2,000 support cases, 1,000 leads and 1,000 tasks, loaded by a staff sign-in from a real, access-checked
// data folder.
// Target: every dashboard value the overview reads in one redraw, together under 16 ms median.
// Reported: the export of one student, and the deletion of one student against the data folder.

#include "StaffConsultancy.h"

#include "store/DataExports.h"
#include "store/VelmoraStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace staffconsultancy;

// Students whose files the deletion benchmark stores first, one deleted per iteration.
constexpr int deletedStudents = 20;

// With files for the students the deletion benchmark removes.
Consultancy& consultancy() {
    static Consultancy data;
    static const bool filesStored = [] {
        for (int i = 0; i < deletedStudents; ++i)
            for (const char* file : {"documents/passport.pdf", "documents/earlier-upload.pdf"})
                QCoro::waitFor(data.folder().backend().storage().put(
                    QStringLiteral("students/%1/%2").arg(studentEmail(i), QString::fromLatin1(file)),
                    QByteArray(20'000, 'x')));
        return true;
    }();
    Q_UNUSED(filesStored);
    return data;
}

bool holdsStudent(const VelmoraStore& store, const QString& email) {
    return std::any_of(store.students().begin(), store.students().end(),
                       [&](const auto& student) { return student->email == email; });
}

bool isLoaded(benchmark::State& state, const VelmoraStore& store) {
    if (store.students().size() == studentCount && store.supportCases().size() == supportCaseCount &&
        store.leads().size() == leadCount && store.staffTasks().size() == taskCount &&
        store.staffAdvisors().size() >= advisorCount)
        return true;
    state.SkipWithError("the staff sign-in did not load the whole consultancy");
    return false;
}

// What the overview reads in one redraw: the counters, the live metrics, the funnel, the drop-off,
// the lead sources and the counsellor rows.
void BM_DashboardRedraw(benchmark::State& state) {
    const VelmoraStore& store = consultancy().store();
    if (!isLoaded(state, store))
        return;
    for (auto _ : state) {
        int counters = store.visaReadyCount() + store.offersReceivedCount() +
                       store.applicationsInProgressCount() + store.accommodationSupportCount() +
                       store.openSupportCasesCount() + store.totalApplicationCaseCount() +
                       store.submittedApplicationCaseCount() + store.offerStageApplicationCaseCount() +
                       store.casIssuedApplicationCaseCount() + store.openTaskCount() +
                       store.overdueTaskCount() + store.activeLeadCount() + store.openIncidentCount() +
                       store.openPrivacyRequestCount() + store.overduePrivacyRequestCount();
        benchmark::DoNotOptimize(counters);
        benchmark::DoNotOptimize(store.liveStaffMetrics());
        benchmark::DoNotOptimize(store.salesFunnelSnapshot());
        benchmark::DoNotOptimize(store.studentDropOffSnapshot());
        benchmark::DoNotOptimize(store.sourceTrackingSnapshot());
        benchmark::DoNotOptimize(store.counselorPerformanceSnapshots());
    }
}
BENCHMARK(BM_DashboardRedraw)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StudentDataExport(benchmark::State& state) {
    const VelmoraStore& store = consultancy().store();
    if (!isLoaded(state, store))
        return;
    const records::StudentRecord& student = *store.students().last();
    qsizetype length = 0;
    for (auto _ : state)
        length = buildStudentDataExportSummary(student, store).size();
    state.counters["characters"] = double(length);
}
BENCHMARK(BM_StudentDataExport)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One student per iteration: documents, sub-collections, records naming them and the storage folder.
void BM_StudentDeletion(benchmark::State& state) {
    VelmoraStore& store = consultancy().store();
    if (!isLoaded(state, store))
        return;
    int next = 0;
    for (auto _ : state)
        if (!bench::run(state, store.deleteStudentRecordAndSync(studentEmail(next++))))
            break;
    if (holdsStudent(store, studentEmail(0)))
        state.SkipWithError("the deleted student is still loaded");
}
BENCHMARK(BM_StudentDeletion)->Unit(benchmark::kMillisecond)->Iterations(deletedStudents);

} // namespace
