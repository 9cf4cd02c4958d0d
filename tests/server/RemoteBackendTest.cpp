/*
 * Drives RemoteBackend clients against the fixture's server over WebSocket, and over TLS in a
 * second suite, and checks what a caller sees: results, error codes and the state of the sign-in.
 * A test opens clients on temporary data folders, runs their tasks to the end with await, and
 * reads a refusal as its CloudError code through failureOf. The folder carries the persisted
 * sign-in, so opening it a second time plays a restart of the application. Through the shared
 * server and the owner's database access a test can stop the server or change an account behind a
 * client's back. The last test needs no server and checks the reasons given when opening fails.
 */
#include "../cloud/SameExactly.h"
#include "ServerFixture.h"

#include "QtPrinters.h"
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "cloud/Await.h"
#include "cloud/RemoteBackend.h"
#include "cloud/Totp.h"
#include "postgres/PostgresEngine.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace cloud;
using namespace server_test;
using postgres::PostgresRows;

namespace {

Map studentData(const QString& email, const QString& name) {
    return Map{{"email", email}, {"name", name}};
}

// Runs the task to its end and turns a CloudError into its code, a success into an empty string;
// other exceptions pass through and fail the test. The template below would match a Task<void>
// too, but overload resolution prefers this plain function.
QString failureOf(QCoro::Task<void>&& task) {
    try {
        await(std::move(task));
        return {};
    } catch (const CloudError& error) {
        return error.code();
    }
}

// The result is dropped: a call that was wrongly let through shows as an empty string where the
// test expects a code.
template <class T> QString failureOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
        return {};
    } catch (const CloudError& error) {
        return error.code();
    }
}

// Clients of the remote backend, each with a data folder of its own, on the test's server.
class RemoteBackendTest : public ServerTest {
protected:
    // Virtual so that the TLS suite can change the scheme alone. The port is read from the running
    // server, so this must not be called between server.reset() and the next startServer().
    virtual QString address() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server->port()); }

    // Starts from the folder's own settings and replaces the URL alone, so data_dir still points
    // into the folder, where the client keeps its sign-in token.
    Settings clientSettings(TempDataDir& folder) const {
        Settings settings = folder.settings();
        settings.set("backend/url", address());
        return settings;
    }

    std::unique_ptr<RemoteBackend> open(TempDataDir& folder) { return RemoteBackend::open(clientSettings(folder)); }

    // A client signed in with the password.
    std::unique_ptr<RemoteBackend> signedIn(TempDataDir& folder, const QString& email) {
        auto backend = open(folder);
        await(backend->auth().signInWithEmailAndPassword(email, password));
        return backend;
    }

    // One folder for each account, because the token file has a fixed name: two clients in one
    // folder would write to the same file.
    TempDataDir anaFolder;
    TempDataDir boFolder;
    TempDataDir staffFolder;
};

TEST_F(RemoteBackendTest, TheServersSettingsApplyAndTheSignInIsResumedOnlyByItsOwnServer) {
    Settings mine = clientSettings(anaFolder);
    mine.set("staff/email_domain", "@elsewhere.example");
    {
        // The block ends this client before the folder is opened again, so the next one can know
        // the sign-in from the token file alone.
        auto backend = RemoteBackend::open(mine);
        EXPECT_FALSE(backend->auth().currentUser());
        EXPECT_EQ(backend->settings().staffEmailDomain(), "@velmora.example");
        EXPECT_EQ(backend->settings().value("data_dir"), mine.value("data_dir"))
            << "the rest stays the client's";
        const AuthUser user = await(backend->auth().signInWithEmailAndPassword(ana, password));
        EXPECT_EQ(user.email, ana);
        await(backend->database().set(anaDocument, studentData(ana, "Ana")));
    }
    const QString tokenFile = QDir(anaFolder.path()).filePath("server-signed-in.token");
    ASSERT_TRUE(QFile::exists(tokenFile));
    // The mask leaves 0 only when neither read bit is set: mode 0600 passes, 0644 does not.
    EXPECT_EQ(QFile(tokenFile).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    {
        auto again = open(anaFolder);
        // An ASSERT, because the next line reads through currentUser(), which is empty when the
        // sign-in was not resumed.
        ASSERT_TRUE(again->auth().currentUser());
        EXPECT_EQ(again->auth().currentUser()->email, ana);
        EXPECT_EQ(await(again->database().get(anaDocument)).data["name"], Value("Ana"));
    }

    // The same server under another address is another server as far as the token goes: never sent.
    Settings renamed = clientSettings(anaFolder);
    renamed.set("backend/url", QStringLiteral("ws://localhost:%1").arg(server->port()));
    auto other = RemoteBackend::open(renamed);
    EXPECT_FALSE(other->auth().currentUser());
}

TEST_F(RemoteBackendTest, EveryCallIsDecidedOnTheServerForTheClientsOwnSignIn) {
    auto anaClient = signedIn(anaFolder, ana);
    auto boClient = signedIn(boFolder, bo);
    auto staff = signedIn(staffFolder, staffMember);

    await(anaClient->database().set(anaDocument, studentData(ana, "Ana")));
    await(boClient->database().set(boDocument, studentData(bo, "Bo")));
    // Reading and writing across accounts are both refused. That staff then still read "Ana" shows
    // that the refused merge left no trace.
    EXPECT_EQ(failureOf(boClient->database().get(anaDocument)), "permission-denied");
    EXPECT_EQ(failureOf(boClient->database().merge(anaDocument, Map{{"name", "Mallory"}})),
              "permission-denied");
    EXPECT_EQ(await(staff->database().get(anaDocument)).data["name"], Value("Ana"));
    EXPECT_EQ(await(staff->database().get(boDocument)).data["name"], Value("Bo"));

    // Kinds come back as they went.
    const Map kinds{
        {"whole", qint64(1)}, {"real", 1.0}, {"none", Value()}, {"list", List{Value("a"), qint64(2)}}};
    await(staff->database().merge(anaDocument, kinds));
    const DocumentSnapshot back = await(anaClient->database().get(anaDocument));
    for (const auto& [key, value] : kinds)
        EXPECT_TRUE(sameExactly(back.data[key], value)) << key.toStdString();

    // Owning the document is not enough for an increment. The staff's result below also shows that
    // this one did not count: 1 + 2 = 3, where a refused but applied step would have made it 5.
    EXPECT_EQ(failureOf(anaClient->database().increment(anaDocument, Increment{"whole", 2, {}})),
              "permission-denied");
    const Value raised = await(staff->database().increment(anaDocument, Increment{"whole", 2, {}}));
    EXPECT_TRUE(sameExactly(raised, Value(qint64(3))));

    // A refused path fails on the next turn of the event loop, never inside the call.
    bool returned = false;
    // One segment names a collection, not a document, which is why the path is refused.
    auto refused = anaClient->database().get(Path{"students"});
    // Getting here is the proof: an exception thrown inside get would have left the test before
    // this line.
    returned = true;
    EXPECT_TRUE(returned);
    EXPECT_EQ(failureOf(std::move(refused)), "invalid-argument");
}

TEST_F(RemoteBackendTest, ATransactionTakesEffectWholeOrNotAtAllAndCallsMadeMeanwhileWait) {
    auto staff = signedIn(staffFolder, staffMember);
    await(staff->database().set(anaDocument, studentData(ana, "Ana")));

    // The merge comes before the throw, so there is a write to undo. The callback's own CloudError
    // comes out of the task with its code unchanged.
    auto failing = staff->database().runTransaction([](DocumentTransaction& tx) {
        tx.merge(anaDocument, Map{{"name", "Half"}});
        throw CloudError("aborted", QStringLiteral("changed my mind"));
    });
    EXPECT_EQ(failureOf(std::move(failing)), "aborted");
    EXPECT_EQ(await(staff->database().get(anaDocument)).data["name"], Value("Ana"));

    // The transaction sees its own writes: the first get gives "Ana", the merge makes it "Ana
    // Lima", and the second get returns that before anything is committed.
    auto renamed = staff->database().runTransaction([](DocumentTransaction& tx) {
        const DocumentSnapshot read = tx.get(anaDocument);
        tx.merge(anaDocument, Map{{"name", *read.data["name"].get<QString>() + " Lima"}});
        tx.set(boDocument, studentData(bo, "Bo"));
        return *tx.get(anaDocument).data["name"].get<QString>();
    });
    // Made while the transaction is open: it goes out after the commit.
    auto meanwhile = staff->database().get(anaDocument);
    EXPECT_EQ(await(std::move(renamed)), "Ana Lima");
    // "Ana" here would mean that the read had overtaken the open transaction.
    EXPECT_EQ(await(std::move(meanwhile)).data["name"], Value("Ana Lima"));
    EXPECT_TRUE(await(staff->database().get(boDocument)).exists);

    // The read batch's conversion takes each query's documents in turn.
    auto names = staff->database().readBatch({Query{Path{"students"}}, Query{Path{"nowhere"}}},
                                             [](QueryResults& found) {
                                                 QStringList seen;
                                                 // One next() for each query, in the order they were
                                                 // given. The second query finds nothing but still
                                                 // has its place, so the list holds the two students
                                                 // alone.
                                                 for (int query = 0; query < 2; ++query)
                                                     for (const DocumentSnapshot& document : found.next())
                                                         seen << document.id();
                                                 return seen;
                                             });
    EXPECT_EQ(await(std::move(names)), QStringList({ana, bo}));
}

// The first client enrols the factor and signs out, the second signs in through the challenge. The
// key is kept outside the block because both need codes made from it.
TEST_F(RemoteBackendTest, ASecondFactorIsResolvedWithTheServersChallenge) {
    QByteArray key;
    {
        auto client = signedIn(anaFolder, ana);
        const TotpSecret secret = await(client->auth().generateTotpSecret());
        key = Totp::decodeSecret(secret.secretKey);
        await(
            client->auth().enrollTotp(secret, Totp::code(key, QDateTime::currentSecsSinceEpoch()), "Phone"));
        EXPECT_EQ(await(client->auth().enrolledFactors()).size(), 1u);
        // Letting the client go out of scope would keep the sign-in for the next start; the
        // explicit signOut is what ends it.
        await(client->auth().signOut());
        EXPECT_FALSE(client->auth().currentUser());
    }
    auto client = open(anaFolder);
    EXPECT_FALSE(client->auth().currentUser()) << "signed out stays signed out at the next start";
    try {
        await(client->auth().signInWithEmailAndPassword(ana, password));
        FAIL() << "the second factor was not asked for";
    } catch (const MultiFactorError& needed) {
        ASSERT_EQ(needed.resolver().hints().size(), 1u);
        const QString factor = needed.resolver().hints().front().uid;
        // A wrong code must not use up the challenge: the same resolver completes the sign-in
        // below.
        EXPECT_NE(failureOf(needed.resolver().resolveSignIn(factor, "000000")), "");
        EXPECT_FALSE(client->auth().currentUser());
        // The enrolment took this step's code: the next step's is new.
        const QString next = Totp::code(key, QDateTime::currentSecsSinceEpoch() + Totp::stepSeconds);
        const AuthUser user = await(needed.resolver().resolveSignIn(factor, next));
        EXPECT_EQ(user.email, ana);
    }
    ASSERT_TRUE(client->auth().currentUser());
    const IdTokenResult token = await(client->auth().idTokenResult());
    EXPECT_EQ((*token.claims["firebase"].get<Map>())["sign_in_second_factor"], Value("totp"));
}

TEST_F(RemoteBackendTest, ASignInEndedElsewhereEndsHereAtTheNextCall) {
    auto client = signedIn(anaFolder, ana);
    int ended = 0;
    client->auth().setSignInEndedHandler([&] { ++ended; });
    await(client->database().set(anaDocument, studentData(ana, "Ana")));

    // Set in the database directly, not through this client, which learns of it from the refusal
    // of its next call.
    owner.call([&](PostgresRows& rows) { Accounts::setPassword(rows, ana, "another horse 8"); });

    // This code belongs to the call that meets the ended sign-in. That call also runs the handler
    // once, clears the user and removes the token file, so a restart cannot resume it.
    EXPECT_EQ(failureOf(client->database().get(anaDocument)), "user-token-expired");
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(client->auth().currentUser());
    EXPECT_FALSE(QFile::exists(QDir(anaFolder.path()).filePath("server-signed-in.token")));
    // Signed out now: the rules decide for nobody.
    EXPECT_EQ(failureOf(client->database().get(anaDocument)), "permission-denied");
}

TEST_F(RemoteBackendTest, ALostServerFailsTheCallsAndTheClientComesBackSignedIn) {
    auto client = signedIn(anaFolder, ana);
    await(client->database().set(anaDocument, studentData(ana, "Ana")));
    // Kept because the client's URL is fixed when it is opened: the new server must listen on the
    // same port to be found again.
    const quint16 port = server->port();

    server.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->connection().isOpen(); }));
    // One outage, two codes: database calls report "unavailable", sign-in calls
    // "network-request-failed". Callers must know both.
    EXPECT_EQ(failureOf(client->database().get(anaDocument)), "unavailable");
    EXPECT_EQ(failureOf(client->auth().reload()), "network-request-failed");
    EXPECT_TRUE(client->auth().currentUser()) << "losing the server is not signing out";

    startServer(port);
    // qWaitFor repeats the condition while it turns the event loop, so a call that fails before
    // the connection is back is simply followed by another.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (!client->connection().isOpen())
            (void)failureOf(client->database().get(anaDocument)); // a call asks for the reconnection
        return client->connection().isOpen();
    }));
    ASSERT_TRUE(client->auth().currentUser());
    EXPECT_EQ(await(client->database().get(anaDocument)).data["name"], Value("Ana"));
}

// Loads an address with a network client of its own, without the backend's sign-in, so the address
// alone must be enough. Any error, a 404 included, gives an empty array, the same as an empty file
// would.
QByteArray fetched(const QUrl& address) {
    QNetworkAccessManager network;
    // Declared after network and so destroyed before it. The manager is the reply's parent and
    // would otherwise delete it first, leaving this pointer to delete it again.
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(address)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

TEST_F(RemoteBackendTest, FilesGoUpInChunksAndComeDownFromTheServersAddress) {
    auto anaClient = signedIn(anaFolder, ana);
    auto boClient = signedIn(boFolder, bo);
    EXPECT_FALSE(anaClient->storage().localRoot());

    // Larger than two chunks, so that the begin, the chunks and the end go out together.
    QByteArray cv = "%PDF-1.7\n";
    // Grows by 16 bytes at a time, so the file ends 100 to 115 bytes past two full chunks and
    // needs a third.
    while (cv.size() < 2 * maximumChunkBytes + 100)
        cv += "0123456789abcdef";
    const QString path = "students/" + ana + "/documents/cv.pdf";
    await(anaClient->storage().put(path, cv));
    const QUrl address = await(anaClient->storage().downloadUrl(path));
    EXPECT_EQ(address.scheme(), "http");
    EXPECT_EQ(fetched(address), cv);

    EXPECT_EQ(failureOf(boClient->storage().downloadUrl(path)), "permission-denied");
    // With a file this long, chunks are already on their way when the begin is refused, and their
    // answers must not be taken for those of a later call.
    EXPECT_EQ(failureOf(boClient->storage().put("students/" + ana + "/documents/x.pdf", cv)),
              "permission-denied");
    // The refused put left the connection in step: the next call is answered as usual.
    await(boClient->database().set(boDocument, studentData(bo, "Bo")));

    await(anaClient->storage().remove(path));
    EXPECT_EQ(failureOf(anaClient->storage().downloadUrl(path)), "not-found");
    EXPECT_TRUE(fetched(address).isEmpty()) << "a removed file's address is gone";
}

// Over TLS, the client trusts a certificate of the consultancy's own through backend/ca_file alone, and
// the download addresses with it.
class RemoteBackendTlsTest : public RemoteBackendTest {
protected:
    // tls is kept as a member because the test later hands the same certificate to the client as
    // its CA file.
    void configure(Settings& settings) override {
        tls = selfSignedCertificate(tlsFolder);
        settings.set("server/tls_certificate", tls.certificate);
        settings.set("server/tls_key", tls.key);
    }
    QString address() const override { return QStringLiteral("wss://127.0.0.1:%1").arg(server->port()); }

    QTemporaryDir tlsFolder;
    TlsFiles tls;
};

TEST_F(RemoteBackendTlsTest, TheServersCertificateIsTrustedThroughTheCaFile) {
    try {
        (void)open(anaFolder);
        // ADD_FAILURE, unlike FAIL, does not return, so the trusted half below still runs.
        ADD_FAILURE() << "opened without trusting the certificate";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), "unavailable");
        // The code is the same as for a server that cannot be reached; only the message tells that
        // TLS was the cause.
        EXPECT_TRUE(error.message().startsWith("TLS")) << error.message().toStdString();
    }

    Settings trusted = clientSettings(anaFolder);
    trusted.set("backend/ca_file", tls.certificate);
    auto client = RemoteBackend::open(trusted);
    await(client->auth().signInWithEmailAndPassword(ana, password));
    const QString path = "students/" + ana + "/documents/cv.pdf";
    await(client->storage().put(path, "%PDF-1.7\n1234"));
    const QUrl download = await(client->storage().downloadUrl(path));
    EXPECT_EQ(download.scheme(), "https");
    EXPECT_EQ(fetched(download), "%PDF-1.7\n1234");
}

// Each start-up failure is an offline run with one reason; none of them reaches a server.
TEST(RemoteBackendStart, SettingsThatCannotServeGiveTheirReason) {
    // Listening and closing again finds a port that was free a moment ago, where a connection is
    // refused at once instead of timing out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 nobodyListens = closed.serverPort();
    closed.close();

    struct Case {
        const char* what;
        QString url;
        QString caFile;
        QString reasonHas;
    };
    const Case cases[] = {
        {"nothing listens", QStringLiteral("ws://127.0.0.1:%1").arg(nobodyListens), {}, "refused"},
        {"not an address", "ws//velmora", {}, "backend/url"},
        {"another scheme", "https://velmora.example", {}, "wss://"},
        {"plain to another host", "ws://velmora.example:8765", {}, "plain ws://"},
        {"missing CA file", "wss://127.0.0.1:1", "/nonexistent/ca.pem", "backend/ca_file"},
    };
    for (const Case& c : cases) {
        TempDataDir folder;
        Settings settings = folder.settings();
        settings.set("backend/url", c.url);
        // Keeps a case that does try to connect from holding up the run.
        settings.set("backend/connect_timeout", "2");
        if (!c.caFile.isEmpty())
            settings.set("backend/ca_file", c.caFile);
        try {
            (void)Backend::open(settings);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const CloudError& error) {
            EXPECT_EQ(error.code(), "unavailable") << c.what;
            EXPECT_TRUE(error.message().contains(c.reasonHas, Qt::CaseInsensitive))
                << c.what << ": " << error.message().toStdString();
            EXPECT_FALSE(error.message().contains('\n')) << c.what;
        }
    }
}

} // namespace
