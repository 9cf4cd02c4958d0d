// The staff overview's figures and one student's export and deletion, on a consultancy of 1,000 students
// (3 application cases, 20 direct messages, 10 notes and 20 contact-log entries each), 20 advisors,
// 2,000 support cases, 1,000 leads and 1,000 tasks, loaded by a staff sign-in from a real, access-checked
// data folder.
// Target: every dashboard value the overview reads in one redraw, together under 16 ms median.
// Reported: the export of one student, and the deletion of one student against the data folder.

#include "BenchSupport.h"

#include "store/DataExports.h"
#include "store/VelmoraStore.h"

#include "cloud/Clock.h"
#include "records/CommunicationLogEntry.h"
#include "records/LeadRecord.h"
#include "records/StaffNoteEntry.h"
#include "records/StaffTaskEntry.h"
#include "records/StudentApplicationCase.h"
#include "records/SupportCase.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>

using cloud::Map;
using cloud::Path;

namespace {

constexpr int studentCount = 1000;
constexpr int advisorCount = 20;
constexpr int supportCaseCount = 2000;
constexpr int leadCount = 1000;
constexpr int taskCount = 1000;
// Students whose files the deletion benchmark stores first, one deleted per iteration.
constexpr int deletedStudents = 20;

const qint64 nowMillis = QDateTime::currentMSecsSinceEpoch();

QDateTime minutesAgo(qint64 minutes) {
    return QDateTime::fromMSecsSinceEpoch(nowMillis - minutes * 60'000);
}

QString studentEmail(int i) {
    return QStringLiteral("student%1@student.example").arg(i, 4, 10, QLatin1Char('0'));
}

QString advisorEmail(int i) {
    return QStringLiteral("advisor%1@velmora.example").arg(i % advisorCount);
}

const char* const stages[] = {"Planning", "Submitted", "Enrolled", "Ready to travel"};
const char* const offers[] = {"Not started", "Offer received", "Offer accepted"};
const char* const statuses[] = {"Open", "In progress", "Resolved", "Closed"};
const char* const sources[] = {"Website", "Referral", "Fair", "Partner", "Social"};
const char* const leadStatuses[] = {"New", "Contacted", "Converted", "Lost"};

Map studentData(int i) {
    cloud::List cases;
    for (int c = 0; c < 3; ++c) {
        records::StudentApplicationCase applicationCase;
        applicationCase.id = QStringLiteral("u-%1-course").arg(c);
        applicationCase.universityId = QStringLiteral("u-%1").arg(c);
        applicationCase.universityName = QStringLiteral("University %1").arg(c);
        applicationCase.courseName = QStringLiteral("Computer Science");
        applicationCase.stage = QString::fromLatin1(stages[(i + c) % 4]);
        applicationCase.offerStatus = QString::fromLatin1(offers[(i + c) % 3]);
        applicationCase.casStatus =
            (i + c) % 5 == 0 ? QStringLiteral("Issued") : QStringLiteral("Not started");
        applicationCase.visaStatus =
            (i + c) % 7 == 0 ? QStringLiteral("Approved") : QStringLiteral("Not started");
        applicationCase.deadline = minutesAgo(-60 * 24 * (i % 40));
        applicationCase.documentChecklist = {
            {QStringLiteral("Passport copy"), QStringLiteral("Received"), {}},
            {QStringLiteral("Personal statement"), QStringLiteral("Pending"), {}}};
        cases.emplace_back(applicationCase.toMap());
    }
    const QString email = studentEmail(i);
    return Map{
        {"name", QStringLiteral("Student %1").arg(i)},
        {"email", email},
        {"phone", "+44 7000 000000"},
        {"countryOfOrigin", "Kenya"},
        {"studyInterest", "Computer Science"},
        {"intake", "September"},
        {"acceptedPolicies", true},
        {"applicationStage", QString::fromLatin1(stages[i % 4])},
        {"accommodationStatus", i % 3 == 0 ? "In progress" : "Not started"},
        {"assignedCounselor", advisorEmail(i)},
        {"role", "student"},
        {"shortlistedUniversityIds", i % 4 == 0 ? cloud::List{} : cloud::List{"u-1", "u-2"}},
        {"uploadedDocuments", i % 5 == 0 ? Map{} : Map{{"Passport", "passport.pdf"}}},
        {"applicationCases", std::move(cases)},
    };
}

// Builds the folder once, with files for the students the deletion benchmark removes, and signs the
// staff member in: the store holds what a staff session loads.
class Consultancy {
public:
    Consultancy() {
        cloud::WriteBatch batch;
        for (int a = 0; a < advisorCount; ++a)
            batch.set(Path{"staff", advisorEmail(a)},
                      Map{{"name", QStringLiteral("Advisor %1").arg(a)}, {"email", advisorEmail(a)}});
        for (int i = 0; i < studentCount; ++i) {
            const QString email = studentEmail(i);
            const QString advisor = advisorEmail(i);
            batch.set(Path{"students", email}, studentData(i));
            for (int m = 0; m < 20; ++m)
                batch.set(Path{"students", email, "directMessages", QStringLiteral("dm-%1").arg(m)},
                          Map{{"senderEmail", m % 2 ? advisor : email},
                              {"senderName", "x"},
                              {"text", "About the documents still needed."},
                              {"createdAt", cloud::toTimestamp(minutesAgo(600 - 10 * m))},
                              {"fromStaff", m % 2 == 1}});
            for (int n = 0; n < 10; ++n) {
                records::StaffNoteEntry note{
                    {}, advisor, "Advisor", "Called the student.", minutesAgo(500 - 7 * n)};
                batch.set(Path{"students", email, "staffNotes", QStringLiteral("note-%1").arg(n)},
                          note.toMap());
            }
            for (int l = 0; l < 20; ++l) {
                records::CommunicationLogEntry entry;
                entry.channel = l % 4 == 0 ? QStringLiteral("Portal chat") : QStringLiteral("Email");
                entry.direction = l % 4 == 0 ? QStringLiteral("Inbound") : QStringLiteral("Outbound");
                entry.summary = QStringLiteral("Followed up on the application.");
                entry.staffEmail = advisor;
                entry.studentEmail = email;
                entry.occurredAt = minutesAgo(700 - 13 * l);
                batch.set(Path{"students", email, "communicationLog", QStringLiteral("comm-%1").arg(l)},
                          entry.toMap());
            }
        }
        for (int c = 0; c < supportCaseCount; ++c) {
            records::SupportCase supportCase;
            supportCase.studentEmail = studentEmail(c % studentCount);
            supportCase.studentName = QStringLiteral("Student");
            supportCase.category =
                c % 10 == 0 ? QStringLiteral("Privacy & data rights") : QStringLiteral("Admissions");
            supportCase.assignedStaffEmail = advisorEmail(c % studentCount);
            supportCase.status = QString::fromLatin1(statuses[c % 4]);
            supportCase.createdAt = minutesAgo(720 + c % 90);
            supportCase.targetResponseAt = minutesAgo(600 - c % 1200);
            batch.set(Path{"supportCases", QStringLiteral("case-%1").arg(c)}, supportCase.toMap());
        }
        for (int l = 0; l < leadCount; ++l) {
            records::LeadRecord lead;
            lead.name = QStringLiteral("Lead %1").arg(l);
            lead.email = QStringLiteral("lead%1@example.com").arg(l);
            lead.source = QString::fromLatin1(sources[l % 5]);
            lead.status = QString::fromLatin1(leadStatuses[l % 4]);
            lead.counselorOwnerEmail = advisorEmail(l);
            lead.followUpDate = minutesAgo(l % 2 ? 60 : -60);
            lead.createdAt = minutesAgo(10'000 + l);
            batch.set(Path{"leads", QStringLiteral("lead-%1").arg(l)}, lead.toMap());
        }
        for (int t = 0; t < taskCount; ++t) {
            records::StaffTaskEntry task;
            task.title = QStringLiteral("Chase documents");
            task.assignedToEmail = advisorEmail(t);
            task.status = t % 3 == 0 ? QStringLiteral("Completed") : QStringLiteral("Open");
            task.deadline = minutesAgo(t % 2 ? 120 : -120);
            task.studentEmail = studentEmail(t);
            task.createdAt = minutesAgo(5000 + t);
            batch.set(Path{"staffTasks", QStringLiteral("task-%1").arg(t)}, task.toMap());
        }
        folder_.commit(batch);

        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
        QCoro::waitFor(store_->signInStaff(bench::staffEmail, bench::password));
        for (int i = 0; i < deletedStudents; ++i)
            for (const char* file : {"documents/passport.pdf", "documents/earlier-upload.pdf"})
                QCoro::waitFor(folder_.backend().storage().put(
                    QStringLiteral("students/%1/%2").arg(studentEmail(i), QString::fromLatin1(file)),
                    QByteArray(20'000, 'x')));
    }

    VelmoraStore& store() { return *store_; }

private:
    bench::BenchDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

Consultancy& consultancy() {
    static Consultancy data;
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
