#include "PostgresEngineTest.h"

#include "cloud/Clock.h"

using namespace cloud;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

class Transactions : public PostgresEngineTest {
protected:
    void set(PostgresRows& rows, const QString& id) {
        rows.apply({Write::Kind::Set, Path{"things", id}, Map{{"v", id}}});
    }
    QStringList stored() {
        QStringList ids;
        for (const auto& document : transact([](PostgresRows& rows) { return rows.query(Query(Path{"things"})); }))
            ids << document.id();
        return ids;
    }
};

struct Refusal {};

} // namespace

TEST_F(Transactions, AThrowingTransactionWritesNothing) {
    EXPECT_THROW(transact([&](PostgresRows& rows) {
                     set(rows, "a");
                     throw Refusal{};
                 }),
                 Refusal);
    EXPECT_EQ(stored(), QStringList{});
    transact([&](PostgresRows& rows) { set(rows, "b"); });
    EXPECT_EQ(stored(), QStringList{"b"});
}

TEST_F(Transactions, OutsideAStepEachWriteCommitsOnItsOwn) {
    EXPECT_THROW(engine.call([&](PostgresRows& rows) {
        set(rows, "a");
        rows.recordAttempt("ann@example.com", 5, 60LL * 1000 * 1000);
        rows.atomically([&] { set(rows, "b"); });
        rows.atomically([&] {
            set(rows, "c");
            throw Refusal{};
        });
    }),
                 Refusal);
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));
    EXPECT_EQ(countRows("SELECT count(*) FROM sign_in_failures"), 1);
}

TEST_F(Transactions, AStepDoneAtomicallyIsUndoneAloneWhenItThrows) {
    transact([&](PostgresRows& rows) {
        set(rows, "before");
        EXPECT_THROW(rows.atomically([&] {
            set(rows, "inner");
            rows.atomically([&] { set(rows, "innermost"); });
            throw Refusal{};
        }),
                     Refusal);
        rows.atomically([&] {
            set(rows, "kept");
            EXPECT_THROW(rows.atomically([&] {
                set(rows, "undone");
                throw Refusal{};
            }),
                         Refusal);
        });
        // A statement the server refuses spoils no more than its step.
        EXPECT_EQ(failureCodeOf([&] { rows.atomically([&] { rows.insertSession("token", "no such account", ""); }); }),
                  "internal");
        set(rows, "after");
    });
    EXPECT_EQ(stored(), (QStringList{"after", "before", "kept"}));
}

TEST_F(Transactions, TheTimeIsTheServersTransactionTimeReadOnce) {
    ASSERT_FALSE(Clock::isInstalledByTest());
    const Timestamp first = transact([](PostgresRows& rows) {
        const Timestamp now = rows.now();
        EXPECT_EQ(rows.now(), now);
        rows.apply({Write::Kind::Set, Path{"things", "a"}, Map{{"at", ServerTimestamp{}}}});
        EXPECT_EQ(rows.get(Path{"things", "a"}).data["at"], Value(now));
        return now;
    });
    const qint64 server = countRows("SELECT (extract(epoch FROM statement_timestamp()) * 1000000)::bigint");
    EXPECT_LE(first.micros, server);
    EXPECT_GE(transact([](PostgresRows& rows) { return rows.now(); }), first);

    FixedClock clock{1'000'000};
    ScopedClock installed{clock};
    EXPECT_EQ(transact([](PostgresRows& rows) { return rows.now(); }), Timestamp{1'000'000});
}

TEST_F(Transactions, ARefusedServerIsUnavailableAndNoMessageShowsThePassword) {
    PostgresEngine nowhere("host=127.0.0.1 port=1 user=velmora password=secret-word dbname=none connect_timeout=10");
    for (int i = 0; i < 2; ++i) {
        const QString failure = failureOf([&] { nowhere.transact([](PostgresRows& rows) { rows.now(); }); });
        EXPECT_TRUE(failure.startsWith("unavailable: ")) << failure.toStdString();
        EXPECT_TRUE(failure.contains("password=********")) << failure.toStdString();
        EXPECT_FALSE(failure.contains("secret-word")) << failure.toStdString();
    }
}

TEST_F(Transactions, ALostConnectionIsUnavailableAndTheNextTransactionConnectsAgain) {
    transact([&](PostgresRows& rows) { set(rows, "a"); });
    tables().command("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                     " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    EXPECT_EQ(failureCodeOf([&] { transact([&](PostgresRows& rows) { set(rows, "b"); }); }), "unavailable");
    transact([&](PostgresRows& rows) { set(rows, "c"); });
    EXPECT_EQ(stored(), (QStringList{"a", "c"}));
}

TEST_F(Transactions, AfterARefusedConnectionTheNextAttemptWaitsADelayThatDoublesUpToABound) {
    transact([&](PostgresRows& rows) { set(rows, "a"); });
    const std::string name = tables().exec("SELECT current_database()").text(0, 0).toStdString();
    // A database's connections are allowed or not from another one.
    postgres::PostgresConnection cluster(PostgresTestCluster::connectionString() + " dbname=postgres");
    cluster.open();
    FixedClock clock{1'000'000'000};
    ScopedClock installed{clock};
    const auto write = [&] {
        return failureCodeOf([&] { transact([&](PostgresRows& rows) { set(rows, "b"); }); });
    };
    // Failed attempts in a row, and the delay after the last one.
    const std::vector<std::pair<int, qint64>> cases = {{1, 50}, {3, 200}, {8, 2'000}};
    for (const auto& [failures, delay] : cases) {
        SCOPED_TRACE(failures);
        cluster.command("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
        tables().command("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                         " WHERE datname = current_database() AND pid <> pg_backend_pid()");
        // The lost connection is found by the next call, then every attempt to connect again is refused.
        EXPECT_EQ(write(), "unavailable");
        qint64 wait = 0;
        for (int i = 0; i < failures; ++i) {
            clock.advance(wait * 1000);
            EXPECT_EQ(write(), "unavailable");
            wait = wait == 0 ? 50 : std::min<qint64>(2 * wait, 2'000);
        }
        // Within the delay no attempt is made, though the server would take one now.
        cluster.command("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
        clock.advance((delay - 1) * 1000);
        EXPECT_EQ(write(), "unavailable");
        clock.advance(1000);
        EXPECT_EQ(write(), "");
    }
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));
}

TEST_F(Transactions, RefusedStatementsNameTheirStateAndNotTheirValues) {
    const QString badNumber = failureOf([&] { tables().exec("SELECT $1::integer", {"secret-value"}); });
    EXPECT_EQ(badNumber, "internal: The database refused a statement (SQLSTATE 22P02).");
    transact([](PostgresRows& rows) {
        const AccountRecord ann = rows.insertAccount("ann@example.com", "hash", false, "");
        rows.insertSession("secret-token-hash", ann.uid, "");
    });
    const QString twice = failureOf(
        [&] { transact([](PostgresRows& rows) { rows.insertSession("secret-token-hash", "x", ""); }); });
    EXPECT_TRUE(twice.startsWith("internal: The database refused a statement (SQLSTATE 23")) << twice.toStdString();
    EXPECT_FALSE(twice.contains("secret-token-hash")) << twice.toStdString();
}

TEST(ConnectionStrings, PasswordsAreMaskedInEveryForm) {
    const std::vector<std::tuple<const char*, QString, QString>> cases = {
        {"keywords", "host=db.example port=5432 user=app password=secret-word dbname=velmora",
         "password=********"},
        {"quoted", "host=db password='secret word' user=app", "password=********"},
        {"address", "postgresql://app:secret-word@db.example:5432/velmora", "password=********"},
        {"unreadable", "host='secret-word", "(a connection string that cannot be read)"},
        {"no password", "host=db user=app", "user=app"},
    };
    for (const auto& [name, connection, shown] : cases) {
        const QString masked = postgres::maskedConnectionString(connection);
        EXPECT_TRUE(masked.contains(shown)) << name << ": " << masked.toStdString();
        EXPECT_FALSE(masked.contains("secret")) << name << ": " << masked.toStdString();
    }
}
