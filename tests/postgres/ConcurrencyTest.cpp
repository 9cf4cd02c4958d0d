/*
 * Races transactions from several threads and counts how many were let through, for sign-in
 * attempts, factor steps, charges, reset requests, creates and file puts, and checks that
 * increments and merges all survive. The fixture starts the threads together behind a latch, and
 * the work in each decides something through its rows and then keeps its transaction open for a
 * moment. Outcomes are gathered in atomics, since the worker threads write them, and are compared
 * with exact numbers only after the threads have been joined.
 */
#include "PostgresEngineTest.h"

#include "cloud/CheckedFiles.h"

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

using namespace cloud;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

// Transactions that decide a write are held open a moment after deciding, so that two that decided
// without waiting for each other would overlap.
void holdOpen() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class Concurrency : public PostgresEngineTest {
protected:
    // Runs the work on that many threads at once, each with an engine (a connection) of its own.
    void together(int threads, const std::function<void(PostgresEngine&, int)>& work) {
        // Expects one arrival per thread, so no work starts until each thread has either connected
        // or given up.
        std::latch connected(threads);
        // One slot per thread, so the threads can write their failures without a lock; the slots
        // are read only after the joins.
        std::vector<std::string> failures(static_cast<std::size_t>(threads));
        std::vector<std::thread> running;
        for (int i = 0; i < threads; ++i)
            running.emplace_back([&, i] {
                bool arrived = false;
                try {
                    PostgresEngine own(database.connectionString());
                    // Completing a transaction before the latch keeps the cost or failure of first
                    // use out of the race.
                    own.transact([](PostgresRows& rows) { rows.now(); });
                    arrived = true;
                    connected.arrive_and_wait();
                    work(own, i);
                } catch (const std::exception& error) {
                    // A thread that failed before arriving must still be counted, or the others
                    // would wait at the latch forever. One that failed in its work was counted
                    // already, and a second count would take the latch below zero.
                    if (!arrived)
                        connected.count_down();
                    failures[size_t(i)] = error.what();
                }
            });
        for (std::thread& thread : running)
            thread.join();
        for (const std::string& failure : failures)
            EXPECT_EQ(failure, "");
    }
};

} // namespace

TEST_F(Concurrency, AttemptsAtOnceRecordNoMoreThanTheLimit) {
    std::atomic<int> recorded = 0;
    together(5, [&](PostgresEngine& own, int) {
        for (int i = 0; i < 10; ++i)
            own.transact([&](PostgresRows& rows) {
                if (rows.recordAttempt("ann@example.com", 5, 15LL * 60 * 1000 * 1000))
                    ++recorded;
                holdOpen();
            });
    });
    EXPECT_EQ(recorded, 5);
    // Fifty tries were made, 5 threads by 10, and the 45 refused ones must have left no row.
    EXPECT_EQ(countRows("SELECT count(*) FROM sign_in_failures"), 5);
}

TEST_F(Concurrency, AStepUsedAtOnceIsAcceptedOnce) {
    transact([](PostgresRows& rows) {
        const AccountRecord ann = rows.insertAccount("ann@example.com", "hash", false, "");
        rows.insertFactor(ann.uid, FactorRecord{"factor", "Phone", "totp", 1}, StoredFactor{"sealed", 6});
    });
    std::atomic<int> accepted = 0;
    // All ten threads offer the same step, 7, for the factor stored with 6.
    together(10, [&](PostgresEngine& own, int) {
        own.transact([&](PostgresRows& rows) {
            if (rows.useStep("factor", 7))
                ++accepted;
            holdOpen();
        });
    });
    EXPECT_EQ(accepted, 1);
}

TEST_F(Concurrency, ChargesAtOnceNeverPassTheLimit) {
    // Each charge adds one to the third count only, so of these limits just the 10 can be reached:
    // of 24 charges, 8 threads by 3, ten pass.
    const WriteCounts limits{2, 3, 10};
    std::atomic<int> charged = 0;
    together(8, [&](PostgresEngine& own, int) {
        for (int i = 0; i < 3; ++i)
            own.transact([&](PostgresRows& rows) {
                if (rows.charge("ann@example.com", WriteCounts{0, 0, 1}, limits, 60LL * 1000 * 1000))
                    ++charged;
                holdOpen();
            });
    });
    EXPECT_EQ(charged, 10);
    EXPECT_EQ(countRows("SELECT sum(writes) FROM write_charges"), 10);
}

TEST_F(Concurrency, ResetRequestsAtOncePassOnce) {
    std::atomic<int> passed = 0;
    together(10, [&](PostgresEngine& own, int) {
        own.transact([&](PostgresRows& rows) {
            if (rows.recordResetRequest("ann@example.com", 60LL * 1000 * 1000))
                ++passed;
            holdOpen();
        });
    });
    EXPECT_EQ(passed, 1);
}

TEST_F(Concurrency, IncrementsAndMergesAtOnceLoseNothing) {
    const Path counter{"counters", "visits"};
    transact([&](PostgresRows& rows) { rows.apply({Write::Kind::Set, counter, Map{{"n", 0}}}); });
    together(2, [&](PostgresEngine& own, int thread) {
        for (int i = 0; i < 20; ++i)
            own.transact([&](PostgresRows& rows) {
                rows.increment(counter, Increment{"n", 1});
                // The key carries the thread and the turn, so no two merges share one and a lost
                // merge shows as a missing key: 2 by 20 keys and n make 41.
                rows.apply({Write::Kind::Merge, counter, Map{{QStringLiteral("k%1_%2").arg(thread).arg(i), i}}});
                holdOpen();
            });
    });
    const Map data = transact([&](PostgresRows& rows) { return rows.get(counter).data; });
    EXPECT_EQ(data["n"], Value(40));
    EXPECT_EQ(data.size(), 41);
}

TEST_F(Concurrency, ACreateAtOnceSucceedsOnce) {
    std::atomic<int> created = 0;
    std::atomic<int> refused = 0;
    together(10, [&](PostgresEngine& own, int thread) {
        // Wraps the whole transaction, so a refusal that came only at the commit would be seen
        // too.
        const QString failure = failureCodeOf([&] {
            own.transact([&](PostgresRows& rows) {
                rows.apply({Write::Kind::Create, Path{"things", "one"}, Map{{"by", thread}}});
                holdOpen();
            });
        });
        if (failure.isEmpty())
            ++created;
        else if (failure == "already-exists")
            ++refused;
    });
    EXPECT_EQ(created, 1);
    // Only the expected code is counted, so a thread that failed for another reason leaves this
    // below nine.
    EXPECT_EQ(refused, 9);
}

TEST_F(Concurrency, AFileThatMayNotBeReplacedIsStoredOnceWhenPutAtOnce) {
    const QString path = QStringLiteral("students/ann@example.com/direct_messages/1-cv.pdf");
    // As the rules judge a student's put: never over a stored file.
    const FileCheck check = [](const FileRequest& request) {
        if (request.storedBy)
            throw permissionDenied();
        holdOpen();
    };
    std::atomic<int> stored = 0;
    std::atomic<int> refused = 0;
    std::atomic<int> winner = -1;
    together(10, [&](PostgresEngine& own, int thread) {
        const QString failure = failureCodeOf([&] {
            own.call([&](PostgresRows& rows) {
                CheckedFiles(rows, "ann@example.com", check).put(path, QByteArray::number(thread));
            });
        });
        if (failure.isEmpty()) {
            ++stored;
            winner = thread;
        } else if (failure == "permission-denied") {
            ++refused;
        }
    });
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(refused, 9);
    // The content must be the winner's own number, which shows that no refused put replaced it.
    EXPECT_EQ(transact([&](PostgresRows& rows) { return rows.readFile(path); }), QByteArray::number(winner));
}
