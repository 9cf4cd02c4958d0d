// Costs of the student's main road and of the values the staff dashboards redraw.
// Target: allAutomatedReminders and pendingDocumentCount together over 1,000 loaded students with three
// application cases each, under 16 ms median (the dashboards call them on every redraw).
// Reported: bookableConsultationSlots with 50 advisors of 10 slots each; one booking and one application
// request for three universities by a signed-in student against a real, access-checked data folder.

#include "BenchSupport.h"

#include "store/VelmoraStore.h"

#include "records/ConsultationAvailabilityConfig.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

constexpr int studentCount = 1000;
constexpr int casesPerStudent = 3;
constexpr int advisorCount = 50;
constexpr int slotsPerAdvisor = 10;
constexpr int universityCount = 3;

// The one student account of the folder: RoadFolder creates it, and the booking and
// application-request benchmarks both sign in with it, so they write to the same student's
// records.
const QString studentEmail = QStringLiteral("road@student.example");

// A case with open work of every kind, so each check of the reminders has something to find.
StudentApplicationCase benchCase(int student, int index) {
    StudentApplicationCase c;
    c.id = QStringLiteral("u-%1-course").arg(index);
    c.universityId = QStringLiteral("u-%1").arg(index);
    c.universityName = QStringLiteral("University %1").arg(index);
    c.courseName = QStringLiteral("Computer Science");
    // The remainder runs from 0 to 39, so deadlines fall from five days ago to 34 days ahead:
    // student 39 gets 34 days for case 0, and wraps to five days overdue for case 1.
    c.deadline = QDateTime::currentDateTime().addDays((student + index) % 40 - 5);
    c.offerStatus = index == 0 ? QStringLiteral("Offer received") : QStringLiteral("Offer accepted");
    c.stage = index == 2 ? QStringLiteral("Ready to travel") : QStringLiteral("Planning");
    for (const char* label : {"Passport copy", "Academic transcripts", "English language evidence",
                              "Personal statement", "CV", "Portfolio"})
        c.documentChecklist.append(ApplicationChecklistItem{
            QString::fromLatin1(label),
            student % 3 == 0 ? QStringLiteral("Received") : QStringLiteral("Pending"), QString()});
    return c;
}

void BM_RemindersAndPendingDocumentsOverAThousandStudents(benchmark::State& state) {
    // No backend is passed, so the students are built straight in memory and no folder or sign-in
    // takes part in the timing.
    VelmoraStore store(false, nullptr);
    for (int s = 0; s < studentCount; ++s) {
        // The store must hand back a record even for an address it has not met yet; filling the
        // record through the shared pointer fills the store's own student.
        const auto student = store.studentByEmail(QStringLiteral("student%1@student.example").arg(s));
        for (int c = 0; c < casesPerStudent; ++c)
            student->applicationCases.append(benchCase(s, c));
        if (s % 2 == 0)
            student->applicationStage = QStringLiteral("Ready to travel");
        // Uploads vary from none to seven per student: student 8 gets none, student 15 gets seven.
        // The labels differ because the map keeps one file per label.
        for (int d = 0; d < s % 8; ++d)
            student->uploadedDocuments.set(QStringLiteral("Label %1").arg(d), QStringLiteral("file.pdf"));
    }
    qsizetype reminders = 0;
    for (auto _ : state) {
        // Both calls sit in one iteration because the 16 ms target is for their sum.
        reminders = store.allAutomatedReminders().size();
        benchmark::DoNotOptimize(store.pendingDocumentCount());
    }
    state.counters["reminders"] = double(reminders);
}
BENCHMARK(BM_RemindersAndPendingDocumentsOverAThousandStudents)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A data folder with a student account (signed in by the store) and a catalogue of three universities.
class RoadFolder {
public:
    // Staff documents and the catalogue go in as one commit, then the accounts are created
    // directly on the backend, so each benchmark can start with an ordinary sign-in.
    RoadFolder() {
        cloud::WriteBatch batch;
        // The staff member of the benchmark is the fiftieth advisor once signed in.
        for (int a = 1; a < advisorCount; ++a)
            batch.set(cloud::Path{"staff", QStringLiteral("advisor%1@velmora.example").arg(a)},
                      cloud::Map{{"name", QStringLiteral("Advisor %1").arg(a)}, {"isOnline", a % 3 == 0}});
        for (int u = 0; u < universityCount; ++u) {
            const QString id = QStringLiteral("u-%1").arg(u);
            // The access rules let a student read only published universities, and courses only
            // under a published one, so without this flag the catalogue would stay closed to the
            // student.
            batch.set(cloud::Path{"universities", id},
                      cloud::Map{{"name", QStringLiteral("University %1").arg(u)}, {"isPublished", true}});
            // Each university needs at least one course, since the application-request benchmark
            // takes the front of its course list.
            batch.set(cloud::Path{"universities", id, "courses", "computer-science"},
                      cloud::Map{{"name", "Computer Science"},
                                 {"documentsRequired", cloud::List{"Portfolio", "CV"}}});
        }
        folder.commit(batch);
        cloud::EmbeddedOwner owner(folder.backend());
        owner.createAccount(studentEmail, bench::password, false, QStringLiteral("Road"));
        // Who keeps every advisor's calendar.
        owner.createAccount(folder.settings().mainAdminEmail(), bench::password, true,
                            QStringLiteral("Admin"));
    }
    bench::BenchDataFolder folder;
};

// Built on the first call and then shared by the three benchmarks below and all their repetitions.
// What one run writes is still there for the next; each caller asks for it before its timed loop,
// so the building is not measured.
RoadFolder& roadFolder() {
    static RoadFolder folder;
    return folder;
}

void BM_BookableSlotsOfFiftyAdvisors(benchmark::State& state) {
    bench::BenchDataFolder& folder = roadFolder().folder;
    VelmoraStore store(true, &folder.backend());
    // Only the main administrator may write other members' calendars; the access rules refuse an
    // ordinary staff member a change to any calendar but their own.
    if (!bench::run(state, store.signInStaff(folder.settings().mainAdminEmail(), bench::password)))
        return;
    QList<records::ConsultationSlotDefinition> slots;
    for (int s = 0; s < slotsPerAdvisor; ++s)
        slots.append({QStringLiteral("slot-%1").arg(s), QStringLiteral("Day %1, 10:00 AM").arg(s), true});
    for (const records::StaffAdvisor& advisor : store.staffAdvisors()) {
        // The draft takes a copy of the slots, so moving it into the call leaves the list whole
        // for the next advisor. Fifty advisors with ten slots each make 500 calendar slots.
        VelmoraStore::StaffCalendarDraft calendar{advisor.email, advisor.name, slots, QString()};
        if (!bench::run(state, store.updateConsultationAvailabilityForStaffAndSync(std::move(calendar))))
            return;
    }
    qsizetype bookable = 0;
    for (auto _ : state)
        bookable = store.bookableConsultationSlots().size();
    state.counters["slots"] = double(bookable);
    // The sign-in belongs to the backend the benchmarks share, so it is ended before another one
    // signs in.
    bench::run(state, store.signOut());
}
BENCHMARK(BM_BookableSlotsOfFiftyAdvisors)->Unit(benchmark::kMicrosecond);

void BM_OneBooking(benchmark::State& state) {
    bench::BenchDataFolder& folder = roadFolder().folder;
    VelmoraStore store(true, &folder.backend());
    if (!bench::run(state, store.signInStudent(studentEmail, bench::password)))
        return;
    // An empty list gives an empty string here instead of an assertion. The slot has to come from
    // the offer, because the access rules check a new booking against it; they do not check
    // whether it is already taken, so every iteration can book the same one.
    const QString slot = store.availableConsultationSlots().value(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Restored outside the timing, so the writes of earlier iterations do not count against
        // this booking.
        bench::resetWriteBudgets(folder.backend());
        state.ResumeTiming();
        VelmoraStore::ConsultationBookingDraft booking{studentEmail, QStringLiteral("Road"),
                                                       QStringLiteral("Visa planning"), slot,
                                                       QStringLiteral("About my CAS")};
        // Leaves the loop rather than the function, so the sign-out below still runs after a
        // failure.
        if (!bench::run(state, store.addConsultationAndSync(std::move(booking))))
            break;
    }
    bench::run(state, store.signOut());
}
// The bookings stay in the shared folder, so the fixed count bounds its growth: 50 iterations in 5
// repetitions add 250.
BENCHMARK(BM_OneBooking)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_OneApplicationRequestForThreeUniversities(benchmark::State& state) {
    bench::BenchDataFolder& folder = roadFolder().folder;
    VelmoraStore store(true, &folder.backend());
    if (!bench::run(state, store.signInStudent(studentEmail, bench::password)) ||
        !bench::run(state, store.ensureCatalogLoaded()))
        return;
    QStringList ids;
    for (const records::University& university : store.universities()) {
        ids.append(university.id);
        if (!bench::run(state, store.saveCourseSelectionAndSync(university.courses.front(), studentEmail,
                                                                university)))
            return;
    }
    // An empty catalogue would pass through the loop above without an error, and the benchmark
    // would then time a request for no universities.
    if (ids.size() != universityCount) {
        state.SkipWithError("the catalogue did not load");
        return;
    }
    // This is the store's own record, not a copy: the resets below change what the next request
    // sees.
    const auto student = store.studentByEmail(studentEmail);
    for (auto _ : state) {
        state.PauseTiming();
        bench::resetWriteBudgets(folder.backend());
        // Each request starts from the same student: nothing requested yet, no cases.
        student->applicationRequestUniversityIds.clear();
        // Only the record in memory is emptied. The stored document keeps the cases of the
        // previous request, and the access rules refuse a student's write of the case list that
        // drops a stored case.
        student->applicationCases.clear();
        student->applicationStage = QStringLiteral("Discovery");
        state.ResumeTiming();
        if (!bench::run(state,
                        bench::discardResult(store.submitApplicationRequestsAndSync(studentEmail, ids))))
            break;
    }
    // Counts the cases of the last request alone, since each iteration clears them first.
    state.counters["cases"] = double(student->applicationCases.size());
    bench::run(state, store.signOut());
}
BENCHMARK(BM_OneApplicationRequestForThreeUniversities)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
