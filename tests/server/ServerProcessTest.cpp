#include "ServerProcess.h"
#include "ServerClient.h"

#include "PostgresPrivateCluster.h"
#include "PostgresTestDatabase.h"
#include "QtPrinters.h"
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "cloud/SecretBox.h"
#include "cloud/Totp.h"
#include "postgres/PostgresEngine.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloud;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

const QString password = QStringLiteral("correct horse 7");
const QString ana = QStringLiteral("ana@example.com");
const QString staffMember = QStringLiteral("sam@velmora.example");

// Servers of the test's own as separate processes, on one database of its own that the test also reaches
// directly: as the owner (accounts made past registration) and over a plain connection for the tables.
class ServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        tables.open();
        owner.call([&](PostgresRows& rows) {
            Accounts::create(rows, ana, password, false, QString());
            Accounts::create(rows, staffMember, password, true, QString());
        });
    }

    std::unique_ptr<ServerProcess> start(const QString& name, int databaseConnections = 3) {
        return std::make_unique<ServerProcess>(database.connectionString(), dataDir.path(), name,
                                               databaseConnections);
    }

    // A client that opened its connection to the server.
    static std::unique_ptr<ServerClient> client(const ServerProcess& server) {
        auto made = std::make_unique<ServerClient>(server.port());
        made->open();
        return made;
    }

    qint64 count(const std::string& sql, const std::vector<postgres::Parameter>& parameters = {}) {
        return tables.exec(sql, parameters).integer(0, 0);
    }

    // The server's connections to the database that are still there, whatever it did.
    qint64 backendsOf(const ServerProcess& server) {
        return count("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1",
                     {server.applicationName()});
    }

    // A sign-in of the account made as the owner, without a password hash.
    QByteArray tokenOf(const QString& email) {
        return owner.call([&](PostgresRows& rows) {
            return Accounts::startSession(rows, rows.findAccount(email)->uid, QString());
        });
    }

    PostgresTestDatabase database;
    TempDataDir dataDir;
    PostgresEngine owner{database.connectionString()};
    postgres::PostgresConnection tables{database.connectionString()};
};

// Sends each request on its client without waiting, then reads every answer: the failure codes, "" for
// a success, in the order of the clients.
QStringList answerAll(std::vector<std::unique_ptr<ServerClient>>& clients, int perClient,
                      const std::function<Request(ServerClient&, int)>& requestOf) {
    for (auto& each : clients)
        for (int i = 0; i < perClient; ++i)
            each->sendRaw(encodeRequest(requestOf(*each, i)));
    QStringList failures;
    for (auto& each : clients)
        for (int i = 0; i < perClient; ++i) {
            const QByteArray answer = each->next();
            if (answer.isEmpty()) {
                ADD_FAILURE() << "closed instead of answering: " << each->closeReason().toStdString();
                failures << QStringLiteral("closed");
                continue;
            }
            const Answer decoded = decodeAnswer(answer);
            const auto* error = std::get_if<CloudError>(&decoded.outcome);
            failures << (error ? error->code() : QString());
        }
    return failures;
}

// Clients spread over the servers in turn.
std::vector<std::unique_ptr<ServerClient>> clientsOn(const std::vector<ServerProcess*>& servers, int count) {
    std::vector<std::unique_ptr<ServerClient>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<ServerClient>(servers[size_t(i) % servers.size()]->port()));
        clients.back()->open();
    }
    return clients;
}

TEST_F(ServerProcessTest, WrongPasswordsOverTwoServersAreCheckedFiveTimesInAllUntilTheWindowPasses) {
    auto first = start("first");
    auto second = start("second");
    // 50 guesses at once, five on each of ten connections: below the attempts one connection may make.
    auto clients = clientsOn({first.get(), second.get()}, 10);
    const QStringList failures = answerAll(clients, 5, [](ServerClient& c, int) {
        return Request{c.nextId(), Operation::SignIn, Credentials{ana, QStringLiteral("wrong password")}, {}};
    });
    EXPECT_EQ(failures.count("invalid-credential"), Accounts::maximumFailures)
        << failures.join(' ').toStdString();
    EXPECT_EQ(failures.count("too-many-requests"), 50 - Accounts::maximumFailures)
        << failures.join(' ').toStdString();

    // The right password is refused as well, on either server.
    for (ServerProcess* server : {first.get(), second.get()})
        EXPECT_EQ(client(*server)->failureOf(Operation::SignIn, Credentials{ana, password}),
                  "too-many-requests");

    // The window passes: the failures recorded are as old as it is long.
    tables.exec("UPDATE sign_in_failures SET at = at - $1", {Accounts::failureWindowMicros});
    EXPECT_EQ(client(*second)->signIn(ana, password).account.user.email, ana);
    EXPECT_EQ(count("SELECT count(*) FROM sign_in_failures"), 0);
    EXPECT_EQ(first->stop(), 0) << first->output().toStdString();
    EXPECT_EQ(second->stop(), 0) << second->output().toStdString();
}

TEST_F(ServerProcessTest, OneAuthenticatorCodeGivenByTenClientsOnTwoServersAtOnceMakesOneSession) {
    const QString secret = Totp::generateSecret();
    const QByteArray key = Totp::decodeSecret(secret);
    // The servers seal and open the secrets with the key of the data folder they share.
    ASSERT_TRUE(QDir().mkpath(dataDir.path()));
    const SecretBox box = SecretBox::ofFolder(dataDir.path());
    qint64 now = 0;
    const QString uid = owner.call([&](PostgresRows& rows) {
        // Enrolled with the code of the database's time: the steps after it are free.
        now = rows.now().micros / 1'000'000;
        return Accounts::enrollTotp(rows, box, rows.findAccount(ana)->uid, secret, Totp::code(key, now), "Phone")
            .uid;
    });
    auto first = start("first");
    auto second = start("second");
    auto clients = clientsOn({first.get(), second.get()}, 10);
    // One after the other: a right password holds an attempt of the throttle while it is checked.
    std::vector<QString> challenges;
    for (auto& each : clients) {
        const auto outcome = each->result<SignInOutcome>(Operation::SignIn, Credentials{ana, password});
        const auto* challenge = std::get_if<SecondFactorChallenge>(&outcome);
        ASSERT_NE(challenge, nullptr);
        challenges.push_back(challenge->challenge);
    }
    ASSERT_EQ(count("SELECT count(*) FROM sessions"), 0);

    const QString code = Totp::code(key, now + Totp::stepSeconds);
    size_t index = 0;
    const QStringList failures = answerAll(clients, 1, [&](ServerClient& c, int) {
        return Request{
            c.nextId(), Operation::ResolveSignIn, SecondFactorSignIn{challenges[index++], uid, code}, {}};
    });
    EXPECT_EQ(failures.count(""), 1) << failures.join(' ').toStdString();
    for (const QString& failure : failures)
        EXPECT_TRUE(failure.isEmpty() || failure == "invalid-verification-code" ||
                    failure == "too-many-requests")
            << failure.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM sessions WHERE second_factor_uid = $1", {uid}), 1);
    EXPECT_EQ(count("SELECT count(*) FROM sessions"), 1);
}

TEST_F(ServerProcessTest, ResetRequestsFromClientsOnTwoServersAtOnceAreRecordedOnce) {
    auto first = start("first");
    auto second = start("second");
    auto clients = clientsOn({first.get(), second.get()}, 10);
    const QStringList failures = answerAll(clients, 1, [](ServerClient& c, int) {
        return Request{c.nextId(), Operation::SendPasswordReset, QString(" Ana@Example.com"), {}};
    });
    // Every client is answered alike.
    EXPECT_EQ(failures.count(""), 10) << failures.join(' ').toStdString();
    const auto queued =
        owner.call([](PostgresRows& rows) { return rows.query(Query(Path{"passwordResetRequests"})); });
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].data["email"], Value(ana));
    EXPECT_EQ(count("SELECT count(*) FROM password_reset_requests"), 1);
}

// The batch of the kill tests: every document of it holds the batch's number.
constexpr int batchSize = 10;

Path batchDocument(int i) {
    return Path{"staffTasks", QStringLiteral("b%1").arg(i)};
}

Request batchRequest(ServerClient& client, qint64 number) {
    WriteBatch batch;
    for (int i = 0; i < batchSize; ++i)
        batch.set(batchDocument(i), Map{{"batch", number}, {"i", i}});
    return Request{client.nextId(), Operation::Commit, batch, {}};
}

TEST_F(ServerProcessTest, AServerKilledWhileABatchWaitsHalfWrittenStoresNoneOfIt) {
    const QByteArray token = tokenOf(staffMember);
    owner.call([](PostgresRows& rows) {
        rows.apply({Write::Kind::Set, batchDocument(batchSize - 1), Map{{"batch", 0}}});
    });
    auto server = start("killed");
    ServerClient staff(server->port());
    ASSERT_TRUE(staff.open(token).account.has_value());

    // The test's own transaction holds the batch's last document.
    postgres::PostgresConnection locker(database.connectionString());
    locker.open();
    locker.command("BEGIN");
    ASSERT_EQ(locker
                  .exec("SELECT 1 FROM documents WHERE collection = $1 AND id = $2 FOR UPDATE",
                        {QStringLiteral("staffTasks"), QStringLiteral("b%1").arg(batchSize - 1)})
                  .rows(),
              1);
    staff.sendRaw(encodeRequest(batchRequest(staff, 1)));
    // The server's transaction wrote (it has an identifier) and waits for the lock.
    ASSERT_TRUE(turnUntil([&] {
        return count("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1"
                     " AND wait_event_type = 'Lock' AND backend_xid IS NOT NULL",
                     {server->applicationName()}) == 1;
    }));
    server->kill();
    locker.command("ROLLBACK");
    // Its database connection ends once it finds its client gone.
    ASSERT_TRUE(turnUntil([&] { return backendsOf(*server) == 0; }));

    const auto stored = owner.call([](PostgresRows& rows) { return rows.query(Query(Path{"staffTasks"})); });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].path, batchDocument(batchSize - 1));
    EXPECT_EQ(stored[0].data, (Map{{"batch", 0}}));
}

TEST_F(ServerProcessTest, ServersKilledAtRandomMomentsOfBatchesLeaveEachBatchWholeOrAbsent) {
    const QByteArray token = tokenOf(staffMember);
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    qint64 sent = 0;
    qint64 acknowledged = 0;
    int killedInFlight = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        auto server = start(QStringLiteral("round%1").arg(round), 2);
        std::optional<QByteArray> answer;
        ServerClient staff(server->port());
        ASSERT_TRUE(staff.open(token).account.has_value());
        QObject::connect(&staff.socket(), &QWebSocket::binaryMessageReceived,
                         [&](const QByteArray& message) { answer = message; });

        // Batches one after the other until the moment comes, then the kill, whatever is under way.
        const QDeadlineTimer killAt(int(random.bounded(250)));
        bool inFlight = false;
        while (!killAt.hasExpired()) {
            if (!inFlight) {
                staff.sendRaw(encodeRequest(batchRequest(staff, ++sent)));
                inFlight = true;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (answer) {
                const Answer decoded = decodeAnswer(*answer);
                ASSERT_TRUE(std::holds_alternative<Value>(decoded.outcome))
                    << std::get<CloudError>(decoded.outcome).message().toStdString();
                answer.reset();
                inFlight = false;
                acknowledged = sent;
            }
        }
        server->kill();
        killedInFlight += inFlight ? 1 : 0;
        ASSERT_TRUE(turnUntil([&] { return backendsOf(*server) == 0; }));

        const auto stored =
            owner.call([](PostgresRows& rows) { return rows.query(Query(Path{"staffTasks"})); });
        if (stored.empty()) {
            EXPECT_EQ(acknowledged, 0) << "an answered batch is gone";
            continue;
        }
        ASSERT_EQ(stored.size(), size_t(batchSize)) << "a batch was stored in part";
        const qint64* number = stored[0].data["batch"].get<qint64>();
        ASSERT_NE(number, nullptr);
        for (const DocumentSnapshot& document : stored)
            EXPECT_EQ(document.data["batch"], Value(*number)) << "documents of two batches";
        EXPECT_GE(*number, acknowledged);
        EXPECT_LE(*number, sent);
    }
    // The kills did fall inside batches.
    EXPECT_GT(killedInFlight, 0);
}

TEST_F(ServerProcessTest, ALostDatabaseIsAnsweredUnavailableWhileItLastsAndTheServerServesAgainAfter) {
    // One worker: once a call is served, the server's only database connection is back.
    auto server = start("outage", 1);
    ServerClient staff(server->port());
    ASSERT_TRUE(staff.open(tokenOf(staffMember)).account.has_value());
    const Path document{"staffTasks", "t1"};
    ASSERT_EQ(staff.failureOf(Operation::Set, PathAndData{document, Map{{"n", 1}}}), "");
    const auto terminate = [&] {
        tables.exec("SELECT count(pg_terminate_backend(pid, 10000)) FROM pg_stat_activity WHERE "
                    "application_name = $1",
                    {server->applicationName()});
    };

    // Its connection ends, as when the database restarts: the worker finds out once, at its next call.
    terminate();
    int unavailable = 0;
    for (int i = 0; i < 8; ++i) {
        const QString failure = staff.failureOf(Operation::Get, document);
        EXPECT_TRUE(failure == "" || failure == "unavailable") << failure.toStdString();
        unavailable += failure == "unavailable" ? 1 : 0;
    }
    EXPECT_EQ(unavailable, 1);

    // The database takes no connection for a while: every call is answered so, and the connection stays.
    const std::string name = tables.exec("SELECT current_database()").text(0, 0).toStdString();
    // A database's connections are allowed or not from another one.
    postgres::PostgresConnection cluster(PostgresTestCluster::connectionString() + " dbname=postgres");
    cluster.open();
    cluster.command("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false");
    terminate();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(staff.failureOf(Operation::Get, document), "unavailable");
    EXPECT_EQ(staff.failureOf(Operation::SignIn, Credentials{ana, password}), "unavailable");
    ServerClient arriving(server->port());
    arriving.open();
    EXPECT_EQ(arriving.failureOf(Operation::Get, Path{"publicConfig", "runtimeServices"}), "unavailable");
    EXPECT_TRUE(server->isRunning()) << server->output().toStdString();

    // Back, it serves again: the staff member is still signed in.
    cluster.command("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true");
    // Calls a little apart, as a client would retry.
    EXPECT_TRUE(turnUntil([&] {
        QTest::qWait(10);
        return staff.failureOf(Operation::Get, document).isEmpty();
    }));
    EXPECT_EQ(staff.result<DocumentSnapshot>(Operation::Get, document).data["n"], Value(1));
    EXPECT_EQ(arriving.signIn(ana, password).account.user.email, ana);
    EXPECT_FALSE(staff.isClosed());
    EXPECT_EQ(server->stop(), 0) << server->output().toStdString();
}

// PostgreSQL itself stops under a connected client, and starts again: on a cluster of the test's own.
TEST(ServerProcessOutageTest, PostgresStoppedUnderAClientIsAnsweredUnavailableAndServesAgainOnceStarted) {
    PostgresPrivateCluster cluster;
    {
        postgres::PostgresConnection maintenance(cluster.connectionString() + " dbname=postgres");
        maintenance.open();
        maintenance.command("CREATE DATABASE served");
    }
    const QString database = cluster.connectionString() + " dbname=served";
    TempDataDir dataDir;
    // Its init makes the schema in the empty database. One worker: once a call is served, the server's
    // only database connection is back.
    ServerProcess server(database, dataDir.path(), "stopped", 1);
    const QByteArray token = PostgresEngine(database).call([](PostgresRows& rows) {
        const AccountRecord account = Accounts::create(rows, staffMember, password, true, QString());
        return Accounts::startSession(rows, account.uid, QString());
    });
    ServerClient staff(server.port());
    ASSERT_TRUE(staff.open(token).account.has_value());
    const Path document{"staffTasks", "t1"};
    ASSERT_EQ(staff.failureOf(Operation::Set, PathAndData{document, Map{{"n", 1}}}), "");

    cluster.pause();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(staff.failureOf(Operation::Get, document), "unavailable");
    EXPECT_TRUE(server.isRunning()) << server.output().toStdString();

    cluster.resume();
    // Calls a little apart, as a client would retry.
    EXPECT_TRUE(turnUntil([&] {
        QTest::qWait(10);
        return staff.failureOf(Operation::Get, document).isEmpty();
    }));
    EXPECT_EQ(staff.result<DocumentSnapshot>(Operation::Get, document).data["n"], Value(1));
    EXPECT_FALSE(staff.isClosed());
    EXPECT_EQ(server.stop(), 0) << server.output().toStdString();
}

} // namespace
