// The document layer against raw SQLite on the same machine, in the same run.
#include "cloud/Documents.h"
#include "cloud/EmbeddedBackend.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Json.h"
#include "cloud/Sqlite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>

using namespace cloud;

namespace {

constexpr int documentCount = 100'000;
// Owner addresses repeat every 5,000 documents, so each one is on exactly 20: student7 is on c7,
// c5007 and so on up to c95007. The equality queries rely on this count.
constexpr int ownersWithTwenty = documentCount / 20;

// The value depends only on i. createdAt grows by 1,000 with each document, so no two tie when an
// owner's 20 are sorted by it.
Map sampleDocument(int i) {
    return Map{{"studentEmail", QString("student%1@example.com").arg(i % ownersWithTwenty)},
               {"topic", "Application strategy"},
               {"timeSlot", "Monday, 10:00 AM · Advisor One"},
               {"note", "Looking at engineering courses in the north of England."},
               {"status", "Scheduled"},
               {"createdAt", Timestamp{1'765'000'000'000'000 + qint64(i) * 1000}},
               {"attendees", qint64(i % 7)}};
}

// One data folder with 100,000 documents in "consultations", shared by every benchmark, opened twice:
// without checks for the layer's own figures, and as the application opens it, signed in as staff.
struct Fixture {
    // Declared first so that it is destroyed last: both backends are gone before the folder is
    // removed.
    QTemporaryDir dir;
    Settings settings = Settings::defaults();
    std::unique_ptr<EmbeddedBackend> backend;
    std::unique_ptr<EmbeddedBackend> application;
    QString databaseFile;

    Fixture() {
        settings.set("data_dir", dir.filePath("data"));
        backend = EmbeddedBackend::openUnchecked(settings);
        databaseFile = dir.filePath("data/velmora.db");
        EmbeddedOwner owner(*backend);
        // Ten batches of 10,000 writes each. The inner loop always runs its full 10,000, so
        // documentCount must stay a multiple of that or ids past the end would be written.
        for (int start = 0; start < documentCount; start += 10'000) {
            WriteBatch batch;
            for (int i = start; i < start + 10'000; ++i)
                batch.set(Path{"consultations", QString("c%1").arg(i)}, sampleDocument(i));
            owner.write(batch);
        }
        // The account has to exist before the sign-in below. It is created through the owner of
        // the unchecked backend, in the same data folder that the second backend then opens.
        owner.createAccount("advisor@velmora.example", "bench password", true, QString());
        application = EmbeddedBackend::open(settings);
        // Blocks in a local event loop until the sign-in finishes. The session stays with this
        // backend, and BM_AwaitedGet reads under it.
        QCoro::waitFor(
            application->auth().signInWithEmailAndPassword("advisor@velmora.example", "bench password"));
    }
};

// Built on the first call and kept until the program exits, so the documents are written once
// however many benchmarks run.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Takes a copy, so sorting leaves the caller's samples in their order. An even count gives the
// upper of the two middle values: 5,000 samples give index 2,500. No samples give 0.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

void BM_RawSelect(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM documents WHERE collection = ?1 AND id = ?2", -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state) {
        const std::string id = "c" + std::to_string((i++ * 7919) % documentCount);
        sqlite3_bind_text(stmt, 1, "consultations", -1, SQLITE_STATIC);
        // SQLite copies the id because of SQLITE_TRANSIENT. The collection name is a literal that
        // outlives the statement, so SQLITE_STATIC can skip the copy.
        sqlite3_bind_text(stmt, 2, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        std::string bytes(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        benchmark::DoNotOptimize(bytes);
        // The column's memory is no longer valid after the reset, which is why the bytes are
        // copied out first. Without the reset the next round's binds would be refused.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSelect);

// The layer's own work for a get, on one connection: path, statement, decoding into values.
void BM_LayerGet(benchmark::State& state) {
    // Opened ahead of the loop, so the cost of connecting stays out of the figure.
    SqliteConnection db(fixture().databaseFile);
    DocumentStore store;
    int i = 0;
    for (auto _ : state) {
        auto snapshot = store.get(db, Path{"consultations", QString("c%1").arg((i++ * 7919) % documentCount)});
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_LayerGet);

// The whole awaited call from the UI thread as the application makes it: access rules, the check of the
// sign-in, and the hand-over to the worker and back included.
void BM_AwaitedGet(benchmark::State& state) {
    Database& database = fixture().application->database();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        // A timer per call, because the library reports a mean and a few slow hand-overs would
        // shift it. The median in the counter is hardly moved by them.
        QElapsedTimer timer;
        timer.start();
        auto snapshot = QCoro::waitFor(database.get(Path{"consultations", QString("c%1").arg((i++ * 7919) % documentCount)}));
        samples.push_back(timer.nsecsElapsed() / 1000.0);
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["median_us"] = median(samples);
}
// 7919 shares no factor with 100,000, so these 5,000 rounds ask for 5,000 different documents, in
// scattered order: c0, c7919, c15838.
BENCHMARK(BM_AwaitedGet)->Iterations(5000);

void BM_RawUpsert(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(fixture().databaseFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // Both backends of the fixture have the same database open. A held lock is waited for up to
    // five seconds instead of failing the statement at once.
    sqlite3_busy_timeout(db, 5000);
    // This setting belongs to the connection and is not stored in the database, so it is made
    // here, before any transaction begins.
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)", -1, &stmt,
                       nullptr);
    // Encoded once, so the loop times SQLite alone. The array outlives every step, which lets the
    // bind below use SQLITE_STATIC.
    const QByteArray bytes = encodeDocument(sampleDocument(1));
    int i = 0;
    for (auto _ : state) {
        const std::string id = "c" + std::to_string((i++ * 7919) % documentCount);
        // Takes the write lock at the start. One transaction per row makes this comparable with
        // BM_LayerMerge, which also commits one document at a time.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(stmt, 1, "raw", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
BENCHMARK(BM_RawUpsert);

// A merge of one document in its own transaction: read, merge the top-level keys, encode, write.
void BM_LayerMerge(benchmark::State& state) {
    SqliteConnection db(fixture().databaseFile);
    DocumentStore store;
    int i = 0;
    for (auto _ : state) {
        WriteBatch batch;
        // Neither key is one the equality queries filter or sort by, so they still find their 20
        // documents after this has run.
        batch.merge(Path{"consultations", QString("c%1").arg((i++ * 7919) % documentCount)},
                    Map{{"status", "Completed"}, {"attendees", qint64(i)}});
        store.commit(db, batch.writes());
    }
}
BENCHMARK(BM_LayerMerge);

// An equality query that returns 20 of 100,000 documents, ordered by a timestamp.
void BM_LayerEqualityQuery(benchmark::State& state) {
    SqliteConnection db(fixture().databaseFile);
    DocumentStore store;
    int i = 0;
    for (auto _ : state) {
        // The second round, with i at 1, asks for student31 and gets c95031 first and c31 last, as
        // the newest timestamp leads.
        auto docs =
            store.query(db, Query(Path{"consultations"})
                                .where("studentEmail",
                                       QString("student%1@example.com").arg((i++ * 31) % ownersWithTwenty))
                                .orderBy("createdAt", Direction::Descending));
        // A wrong result is reported as an error, so a query that is fast because it misses
        // documents cannot pass as a good time.
        if (docs.size() != 20)
            state.SkipWithError("expected 20 documents");
        benchmark::DoNotOptimize(docs);
    }
}
BENCHMARK(BM_LayerEqualityQuery)->Unit(benchmark::kMillisecond);

void BM_AwaitedEqualityQuery(benchmark::State& state) {
    // The backend without checks, unlike BM_AwaitedGet, so access rules are not part of this
    // figure.
    Database& database = fixture().backend->database();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto docs = QCoro::waitFor(database.query(
            Query(Path{"consultations"})
                .where("studentEmail", QString("student%1@example.com").arg((i++ * 31) % ownersWithTwenty))
                .orderBy("createdAt", Direction::Descending)));
        samples.push_back(timer.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(docs);
    }
    state.counters["median_ms"] = median(samples);
}
BENCHMARK(BM_AwaitedEqualityQuery)->Iterations(500)->Unit(benchmark::kMillisecond);

// A batch of 1,000 writes commits as one transaction.
void BM_LayerBatchOf1000(benchmark::State& state) {
    SqliteConnection db(fixture().databaseFile);
    DocumentStore store;
    // Filled once and committed again each round: the first commit creates b0 to b999, later ones
    // overwrite them. Building the batch is not timed.
    WriteBatch batch;
    for (int i = 0; i < 1000; ++i)
        batch.set(Path{"batch", QString("b%1").arg(i)}, sampleDocument(i));
    for (auto _ : state)
        store.commit(db, batch.writes());
}
BENCHMARK(BM_LayerBatchOf1000)->Unit(benchmark::kMillisecond);

// Outside JSON with one object of 160,000 keys (a hostile feed page or course file), read into values:
// keys are added in linear time.
void BM_ParseObjectOf160000Keys(benchmark::State& state) {
    std::string text = "{";
    // Gives {"k0":0,"k1":1, and so on. The test on i leaves out the comma before the first key,
    // and no key occurs twice.
    for (int i = 0; i < 160'000; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    text += "}";
    const QByteArray bytes = QByteArray::fromStdString(text);
    for (auto _ : state) {
        Value value = fromJson(parseJson(bytes));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ParseObjectOf160000Keys)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Must exist before the fixture, whose sign-in waits in an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built here so that filling the database does not fall into the first benchmark that asks for
    // it.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
