// The staff session's student load: 1,000 students, each with 10 documents in each of its five
// sub-collections, on a real, access-checked data folder with a staff member signed in.
// Target: under one second per load.

#include "cloud/AuthStore.h"
#include "cloud/Backend.h"
#include "store/VelmoraStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

constexpr int studentCount = 1000;
constexpr int documentsPerSubcollection = 10;
const QString staffEmail = QStringLiteral("bench@velmora.example");
const QString password = QStringLiteral("correct horse battery");

cloud::Timestamp at(int seconds) {
    return cloud::Timestamp{1'750'000'000'000'000 + qint64(seconds) * 1'000'000};
}

cloud::Map studentData(const QString& email, int i) {
    cloud::List updates;
    for (int u = 0; u < 3; ++u)
        updates.emplace_back(cloud::Map{{"id", QStringLiteral("live-update-%1").arg(u)},
                                        {"title", "Application updated"},
                                        {"detail", "Your application moved to the next stage."},
                                        {"timestamp", at(i + u)},
                                        {"isRead", false}});
    return cloud::Map{
        {"name", QStringLiteral("Student %1").arg(i)},
        {"email", email},
        {"phone", "+44 7000 000000"},
        {"countryOfOrigin", "Kenya"},
        {"currentCity", "Nairobi"},
        {"studyInterest", "Computer Science"},
        {"intake", "September"},
        {"acceptedPolicies", true},
        {"applicationStage", "Applying"},
        {"notificationPreferences", cloud::Map{{"emailEnabled", true}, {"pushEnabled", false}}},
        {"role", "student"},
        {"shortlistedUniversityIds", cloud::List{"u-1", "u-2", "u-3"}},
        {"selectedCourseByUniversity", cloud::Map{{"u-1", "computer-science-bsc"}}},
        {"uploadedDocuments", cloud::Map{{"Passport", "passport.pdf"}}},
        {"liveUpdates", updates},
        {"arrivalChecklist", cloud::Map{{"Book travel to the UK", true}}},
        {"updatedAt", at(i)},
    };
}

cloud::Map subcollectionData(const char* sub, int n) {
    const cloud::Timestamp time = at(n);
    const QString text =
        QStringLiteral("Message %1 about the application and the documents still needed.").arg(n);
    if (qstrcmp(sub, "chats") == 0)
        return cloud::Map{{"sender", "student"}, {"text", text}, {"createdAt", time}};
    if (qstrcmp(sub, "directMessages") == 0)
        return cloud::Map{{"senderEmail", "student@student.example"},
                          {"senderName", "Student"},
                          {"text", text},
                          {"createdAt", time},
                          {"fromStaff", n % 2 == 0}};
    if (qstrcmp(sub, "staffDocuments") == 0)
        return cloud::Map{{"title", "Offer letter"},
                          {"fileName", QStringLiteral("offer-%1.pdf").arg(n)},
                          {"uploadedBy", staffEmail},
                          {"uploadedAt", time}};
    if (qstrcmp(sub, "staffNotes") == 0)
        return cloud::Map{
            {"authorEmail", staffEmail}, {"authorName", "Bench"}, {"note", text}, {"createdAt", time}};
    return cloud::Map{{"channel", "Email"},
                      {"direction", "Outbound"},
                      {"summary", text},
                      {"staffEmail", staffEmail},
                      {"occurredAt", time}};
}

class StaffData {
public:
    StaffData() {
        settings_ = cloud::Settings::defaults();
        settings_.set("data_dir", dir_.filePath("data"));
        backend_ = cloud::Backend::open(settings_);
        backend_->worker().runBlocking([&](cloud::SqliteConnection& db) {
            cloud::AuthStore::createAccount(db, staffEmail, password, true, "Bench");
        });
        cloud::WriteBatch batch;
        const char* subs[] = {"chats", "directMessages", "staffDocuments", "staffNotes", "communicationLog"};
        for (int i = 0; i < studentCount; ++i) {
            const QString email = QStringLiteral("student%1@student.example").arg(i, 4, 10, QLatin1Char('0'));
            batch.set(cloud::Path{"students", email}, studentData(email, i));
            for (const char* sub : subs)
                for (int n = 0; n < documentsPerSubcollection; ++n)
                    batch.set(cloud::Path{"students", email, sub, QStringLiteral("doc-%1").arg(n)},
                              subcollectionData(sub, n));
        }
        auto& documents = backend_->database().store();
        backend_->worker().runBlocking(
            [&](cloud::SqliteConnection& db) { documents.commit(db, batch.writes()); });
        QCoro::waitFor(backend_->auth().signInWithEmailAndPassword(staffEmail, password));
        store_ = std::make_unique<VelmoraStore>(true, backend_.get());
    }

    VelmoraStore& store() { return *store_; }
    cloud::Backend& backend() { return *backend_; }

private:
    QTemporaryDir dir_;
    cloud::Settings settings_;
    std::unique_ptr<cloud::Backend> backend_;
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

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
