/*
 * Runs the application's start-up function and looks at the store it builds, once against a live
 * server and once with nobody listening. In the first case a RemoteBackend signs in and goes away,
 * the start-up resumes that sign-in from the same client folder, and a password change then has to
 * bring the store back to signed out. In the second the store must come up without a backend and
 * say why.
 */
#include "PostgresTestDatabase.h"
#include "QtPrinters.h"
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "cloud/Await.h"
#include "cloud/RemoteBackend.h"
#include "postgres/PostgresEngine.h"
#include "server/Server.h"
#include "store/EntryPoint.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloud;
using postgres::PostgresRows;

namespace {

const QString password = QStringLiteral("correct horse 7");
const QString ana = QStringLiteral("ana@example.com");

// The application's start-up against a server of the test's own.
class RemoteStoreTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, so the client's URL can be written only after
    // listen() has fixed it.
    void SetUp() override {
        Settings settings = serverFolder.settings();
        settings.set("server/database", database.connectionString());
        settings.set("server/port", "0");
        settings.set("server/download_port", "0");
        server = std::make_unique<server::Server>(settings);
        server->listen();
        owner.call([&](PostgresRows& rows) { Accounts::create(rows, ana, password, false, QString()); });
        clientFolder.settings().set("backend/url", QStringLiteral("ws://127.0.0.1:%1").arg(server->port()));
    }
    // The hooks are global: what a start-up installed must not outlast its test.
    void TearDown() override { ErrorHooks::install(nullptr); }

    ScopedSettings keep{Settings::current()};
    // Declared ahead of owner and server: members are destroyed in reverse, so the database
    // outlives both of its users.
    PostgresTestDatabase database;
    TempDataDir serverFolder;
    TempDataDir clientFolder;
    postgres::PostgresEngine owner{database.connectionString()};
    std::unique_ptr<server::Server> server;
};

TEST_F(RemoteStoreTest, AStartWithTheServersPersistedSignInOpensSignedInAndRevocationReturnsToTheGateway) {
    {
        auto backend = RemoteBackend::open(clientFolder.settings());
        await(backend->auth().signInWithEmailAndPassword(ana, password));
    }

    VelmoraStartup startup = startVelmora(clientFolder.settings());
    ASSERT_TRUE(startup.backend);
    EXPECT_FALSE(startup.store->backendFailure());
    EXPECT_TRUE(startup.store->cloudEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup.store->sessionReady(); }));
    EXPECT_EQ(startup.store->currentEmail(), std::optional<QString>(ana));

    owner.call([&](PostgresRows& rows) { Accounts::setPassword(rows, ana, "another horse 8"); });
    // The store's own calls may meet the ended sign-in first: either way the next call finds it ended.
    try {
        await(startup.backend->auth().idTokenResult(true));
        ADD_FAILURE() << "the ended sign-in still answered";
    } catch (const CloudError& error) {
        EXPECT_TRUE(error.code() == "user-token-expired" || error.code() == "no-current-user")
            << error.code().toStdString();
    }
    // The store follows the ended sign-in through the event loop, hence the wait instead of a
    // plain check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !startup.store->currentEmail(); }));
    EXPECT_FALSE(startup.backend->auth().currentUser());
}

TEST(RemoteStoreStart, AServerOutOfReachStartsOfflineNamingTheServerAndTheReason) {
    ScopedSettings keep{Settings::current()};
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Read before close(), because a QTcpServer that is not listening reports port 0.
    const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    TempDataDir folder;
    folder.settings().set("backend/url", url);

    VelmoraStartup startup = startVelmora(folder.settings());
    EXPECT_FALSE(startup.backend);
    EXPECT_FALSE(startup.store->cloudEnabled());
    ASSERT_TRUE(startup.store->backendFailure());
    EXPECT_EQ(startup.store->backendFailure()->server, url);
    EXPECT_TRUE(startup.store->backendFailure()->folder.isEmpty());
    EXPECT_FALSE(startup.store->backendFailure()->reason.isEmpty());
    ErrorHooks::install(nullptr);
}

} // namespace
