/*
 * Checks the server through real client connections on a local port, against a PostgreSQL database
 * that the fixture provides. A typical test opens connections for several accounts, sends
 * operations, and compares either the decoded result or the failure code, where an empty code
 * means success. What must have reached the database, or stayed out of it, is read with stored(),
 * apart from the connection under test. Some tests go around the client: they send hand-built
 * frames, drive a session without a socket, run the server program, or just construct a server
 * from settings. ASSERT marks steps the rest of a test depends on, EXPECT marks the findings.
 */
#include "ServerFixture.h"

#include "QtPrinters.h"

#include "cloud/Accounts.h"
#include "cloud/Totp.h"
#include "cloud/Wire.h"
#include "postgres/PostgresEngine.h"
#include "server/ConnectionSession.h"
#include "server/Server.h"

#include <QDateTime>
#include <QProcess>

#include <gtest/gtest.h>

using namespace cloud;
using namespace server_test;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

// Callers pass the address that belongs to the document they write, so a refusal in these tests
// comes from who is asking and not from the data.
Map studentData(const QString& email, const QString& name) {
    return Map{{"email", email}, {"name", name}};
}

TEST_F(ServerTest, OpeningAnswersTheSettingsAndResumesASignInByItsToken) {
    ServerClient first(server->port());
    const OpeningAnswer opened = first.open();
    EXPECT_EQ(opened.version, protocolVersion);
    EXPECT_FALSE(opened.account.has_value());
    EXPECT_EQ(opened.settings.staffEmailDomain(), "@velmora.example");
    EXPECT_EQ(opened.settings.mainAdminEmail(), "admin@velmora.example");
    EXPECT_EQ(opened.settings.issuerName(), "Velmora");

    // The spaces and capitals are deliberate: the session must come back with the plain address,
    // so sign-in has to normalise what was typed.
    const Session session = first.signIn(QStringLiteral(" Ana@Example.com "), password);
    EXPECT_EQ(session.account.user.email, ana);
    EXPECT_FALSE(session.token.isEmpty());

    // No password is sent here. The token alone has to bring back the same account, which the
    // equal uid shows.
    ServerClient resumed(server->port());
    const OpeningAnswer again = resumed.open(session.token);
    ASSERT_TRUE(again.account.has_value());
    EXPECT_EQ(again.account->user.email, ana);
    EXPECT_EQ(again.account->user.uid, session.account.user.uid);
    // The resumed connection acts as the account.
    EXPECT_EQ(resumed.failureOf(Operation::Set, PathAndData{anaDocument, studentData(ana, "Ana")}), "");

    ServerClient stranger(server->port());
    // An unknown token does not fail the opening. The connection opens signed out, and the refusal
    // comes with the first call that needs an account.
    EXPECT_FALSE(stranger.open(QByteArray("not-a-token-of-this-server")).account.has_value());
    EXPECT_EQ(stranger.failureOf(Operation::Get, anaDocument), "permission-denied");
}

TEST_F(ServerTest, AVersionTheServerDoesNotSpeakClosesWithAReason) {
    ServerClient client(server->port());
    // Encoded by hand so that the version can be one too high. The rest of the opening is well
    // formed, which leaves the version as the reason for the close.
    client.sendRaw(encodeOpening(Opening{protocolVersion + 1, std::nullopt}));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.closeCode(), 1002);
    EXPECT_TRUE(client.closeReason().contains("protocol version")) << client.closeReason().toStdString();
}

TEST_F(ServerTest, TheRulesDecideForTheConnectionsOwnSignIn) {
    // Four connections stay open side by side, so each answer below must follow the sign-in of the
    // connection that asked and not the latest one made.
    auto anaClient = client(ana);
    auto boClient = client(bo);
    auto staff = client(staffMember);
    auto nobody = client();

    ASSERT_EQ(anaClient->failureOf(Operation::Set, PathAndData{anaDocument, studentData(ana, "Ana")}), "");
    ASSERT_EQ(boClient->failureOf(Operation::Set, PathAndData{boDocument, studentData(bo, "Bo")}), "");

    const auto own = anaClient->result<DocumentSnapshot>(Operation::Get, anaDocument);
    EXPECT_TRUE(own.exists);
    EXPECT_EQ(own.data["name"], Value("Ana"));
    EXPECT_EQ(anaClient->failureOf(Operation::Get, boDocument), "permission-denied");
    EXPECT_EQ(anaClient->failureOf(Operation::Set, PathAndData{boDocument, studentData(bo, "Not Bo")}),
              "permission-denied");
    // The refusal code alone would not prove that nothing was written, so the document itself is
    // looked at.
    EXPECT_EQ(stored(boDocument).data["name"], Value("Bo"));
    // Ana's own document is in this collection, yet the query is refused as a whole instead of
    // being cut down to what she may read.
    EXPECT_EQ(anaClient->failureOf(Operation::Query, Query(Path{"students"})), "permission-denied");
    EXPECT_EQ(nobody->failureOf(Operation::Get, anaDocument), "permission-denied");
    // Nobody reads what everyone may.
    EXPECT_FALSE(
        nobody->result<DocumentSnapshot>(Operation::Get, Path{"publicConfig", "runtimeServices"}).exists);

    EXPECT_TRUE(staff->result<DocumentSnapshot>(Operation::Get, boDocument).exists);
    // The order by name puts Ana before Bo, which makes the checks by index below reliable.
    const auto students = staff->result<std::vector<DocumentSnapshot>>(
        Operation::Query, Query(Path{"students"}).orderBy("name"));
    ASSERT_EQ(students.size(), 2u);
    EXPECT_EQ(students[0].path, anaDocument);
    EXPECT_EQ(students[1].path, boDocument);

    // A batch answers with one list per query, in the order of the queries. The second query
    // matches nothing and still keeps its place as an empty list, so callers can pair results with
    // queries by index.
    const auto batches = staff->result<std::vector<std::vector<DocumentSnapshot>>>(
        Operation::ReadBatch,
        std::vector<Query>{Query(Path{"students"}).where("name", "Bo"), Query(Path{"staff"})});
    ASSERT_EQ(batches.size(), 2u);
    ASSERT_EQ(batches[0].size(), 1u);
    EXPECT_EQ(batches[0][0].path, boDocument);
    EXPECT_TRUE(batches[1].empty());

    // The account calls of a signed-in account, refused without one.
    EXPECT_EQ(nobody->failureOf(Operation::EnrolledFactors), "no-current-user");
    EXPECT_EQ(nobody->failureOf(Operation::UpdateDisplayName, QString("Nobody")), "no-current-user");
    // The outer spaces must be gone after the reload while the inner one stays, and the ë checks
    // that the name survives the wire and the database as UTF-8.
    EXPECT_EQ(anaClient->failureOf(Operation::UpdateDisplayName, QString(" Ana Zoë ")), "");
    const auto reloaded = anaClient->result<std::optional<SessionAccount>>(Operation::Reload);
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(reloaded->user.displayName, QString::fromUtf8("Ana Zoë"));
    const auto claims = staff->result<IdTokenResult>(Operation::IdTokenResult, true).claims;
    EXPECT_EQ(claims["email"], Value(staffMember));
    EXPECT_EQ(claims["staff"], Value(true));

    // File calls are decided for the connection's sign-in too: its own folder holds nothing yet, another's
    // is refused.
    EXPECT_EQ(
        anaClient->failureOf(Operation::DownloadUrl, QString("students/ana@example.com/documents/a.pdf")),
        "not-found");
    // Nothing was uploaded to this folder either. Getting permission-denied where Ana's own folder
    // gives not-found shows that a refusal does not tell whether the file exists.
    EXPECT_EQ(
        anaClient->failureOf(Operation::DownloadUrl, QString("students/bo@example.com/documents/a.pdf")),
        "permission-denied");
}

TEST_F(ServerTest, ASignInEndedElsewhereFailsTheNextCall) {
    // The session is handed to each case because signing out elsewhere needs its token, while the
    // other two cases act on the account by its address.
    struct Case {
        const char* name;
        std::function<void(const Session&)> end;
    };
    const std::vector<Case> cases = {
        {"sign-out on another connection",
         [&](const Session& session) {
             // Resuming by token joins the same session instead of starting a second one, so
             // signing out here has to reach the first connection too.
             ServerClient other(server->port());
             ASSERT_TRUE(other.open(session.token).account.has_value());
             ASSERT_EQ(other.failureOf(Operation::SignOut), "");
         }},
        {"password set by the owner",
         [&](const Session&) {
             // The password set is the one already in use. It is therefore the act of setting it
             // that ends the sessions, and the next case can still sign in with it.
             owner.call([&](PostgresRows& rows) { Accounts::setPassword(rows, ana, password); });
         }},
        {"account removed",
         [&](const Session&) {
             // The account is made again under the same address at once, so the old session must
             // fail even though ana exists when the next call arrives.
             owner.call([&](PostgresRows& rows) { Accounts::remove(rows, ana); });
             provision(ana, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerClient client(server->port());
        client.open();
        const Session session = client.signIn(ana, password);
        // Shows that the session works before it is ended. The document was not written in this
        // test, and reading a missing document is not a failure.
        ASSERT_EQ(client.failureOf(Operation::Get, anaDocument), "");
        c.end(session);
        // The expiry is reported once, so that the client learns why its sign-in is gone. The call
        // after it is judged like one from a signed-out connection.
        EXPECT_EQ(client.failureOf(Operation::Get, anaDocument), "user-token-expired");
        // Then the connection is signed out, and the token resumes nothing.
        EXPECT_EQ(client.failureOf(Operation::Get, anaDocument), "permission-denied");
        ServerClient later(server->port());
        EXPECT_FALSE(later.open(session.token).account.has_value());
    }
}

TEST_F(ServerTest, ASecondFactorChallengeServesItsOwnConnectionOnce) {
    auto anaClient = client(ana);
    const auto secret = anaClient->result<TotpSecret>(Operation::GenerateTotpSecret);
    // The raw key lets the test compute codes itself, as an authenticator app would.
    const QByteArray key = Totp::decodeSecret(secret.secretKey);
    // Read once, so that both codes used below are derived from the same moment however long the
    // calls take.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Only the secret the server generated for this sign-in is enrolled.
    EXPECT_EQ(anaClient->failureOf(Operation::EnrollTotp, TotpEnrollment{TotpSecret{Totp::generateSecret()},
                                                                         Totp::code(key, now), "Phone"}),
              "invalid-argument");
    const auto factor = anaClient->result<MultiFactorInfo>(
        Operation::EnrollTotp, TotpEnrollment{secret, Totp::code(key, now), "Phone"});
    EXPECT_EQ(factor.displayName, "Phone");

    ServerClient signingIn(server->port());
    signingIn.open();
    const auto outcome = signingIn.result<SignInOutcome>(Operation::SignIn, Credentials{ana, password});
    // The pointer is null if the sign-in finished without asking for the second factor, so it is
    // checked before the hints are read.
    const auto* challenge = std::get_if<SecondFactorChallenge>(&outcome);
    ASSERT_NE(challenge, nullptr);
    ASSERT_EQ(challenge->hints.size(), 1u);
    EXPECT_EQ(challenge->hints[0].uid, factor.uid);

    // The challenge is this connection's: another connection cannot finish it.
    ServerClient thief(server->port());
    thief.open();
    // A code from the step after the one spent on enrolment. With steps of 30 seconds, a now of
    // 100 lies in step 3 and 130 lies in step 4. The server must therefore accept a code one step
    // ahead of its clock.
    const QString nextCode = Totp::code(key, now + Totp::stepSeconds);
    EXPECT_EQ(thief.failureOf(Operation::ResolveSignIn,
                              SecondFactorSignIn{challenge->challenge, factor.uid, nextCode}),
              "session-expired");
    // A wrong code must not use up the challenge, because the same challenge is resolved
    // successfully right after this. The other connection's failed try must not use it up either.
    EXPECT_EQ(signingIn.failureOf(Operation::ResolveSignIn,
                                  SecondFactorSignIn{challenge->challenge, factor.uid, "000000"}),
              "invalid-verification-code");
    // std::get throws if the answer is another challenge instead of a session, which fails the
    // test here.
    const auto session = std::get<Session>(signingIn.result<SignInOutcome>(
        Operation::ResolveSignIn, SecondFactorSignIn{challenge->challenge, factor.uid, nextCode}));
    EXPECT_EQ(session.account.user.email, ana);
    EXPECT_EQ(session.account.secondFactorUid, factor.uid);
    // Used once.
    EXPECT_EQ(signingIn.failureOf(Operation::ResolveSignIn,
                                  SecondFactorSignIn{challenge->challenge, factor.uid, nextCode}),
              "session-expired");
    // The refused second use of the challenge leaves the sign-in of this connection as it was.
    EXPECT_EQ(signingIn.failureOf(Operation::Get, anaDocument), "");
}

TEST_F(ServerTest, AnInteractiveTransactionCommitsAllOrNothing) {
    auto staff = client(staffMember);
    const Path first{"staffTasks", "t1"};
    const Path second{"staffTasks", "t2"};

    // Rolled back: nothing.
    ASSERT_EQ(staff->failureOf(Operation::BeginTransaction), "");
    ASSERT_EQ(staff->failureOf(Operation::TransactionSet, PathAndData{first, Map{{"n", 1}}}), "");
    ASSERT_EQ(staff->failureOf(Operation::RollbackTransaction), "");
    // Checked before the next transaction writes the same path, since a leftover would be hidden
    // by that write.
    EXPECT_FALSE(stored(first).exists);

    // Committed: both, and the steps read their own writes before.
    ASSERT_EQ(staff->failureOf(Operation::BeginTransaction), "");
    ASSERT_EQ(staff->failureOf(Operation::TransactionSet, PathAndData{first, Map{{"n", 1}}}), "");
    EXPECT_FALSE(stored(first).exists) << "seen outside before the commit";
    EXPECT_TRUE(staff->result<DocumentSnapshot>(Operation::TransactionGet, first).exists);
    ASSERT_EQ(staff->failureOf(Operation::TransactionCreate, PathAndData{second, Map{{"n", 2}}}), "");
    // A call outside the steps is refused while the transaction is open, and changes nothing.
    EXPECT_EQ(staff->failureOf(Operation::Get, first), "failed-precondition");
    // The refused call above must leave the transaction usable: the commit still succeeds and both
    // documents arrive.
    ASSERT_EQ(staff->failureOf(Operation::CommitTransaction), "");
    EXPECT_EQ(stored(first).data["n"], Value(1));
    EXPECT_EQ(stored(second).data["n"], Value(2));
    // Steps outside a transaction are refused.
    EXPECT_EQ(staff->failureOf(Operation::TransactionGet, first), "failed-precondition");

    // A student's transaction: a refused step is answered, and its rollback leaves nothing.
    auto anaClient = client(ana);
    ASSERT_EQ(anaClient->failureOf(Operation::BeginTransaction), "");
    ASSERT_EQ(
        anaClient->failureOf(Operation::TransactionSet, PathAndData{anaDocument, studentData(ana, "Ana")}),
        "");
    // Rules are applied to each step when it is sent, not saved up for the commit. The refusal
    // also leaves the transaction open, so the rollback after it succeeds.
    EXPECT_EQ(anaClient->failureOf(Operation::TransactionGet, boDocument), "permission-denied");
    ASSERT_EQ(anaClient->failureOf(Operation::RollbackTransaction), "");
    EXPECT_FALSE(stored(anaDocument).exists);

    // A connection that closes mid-transaction leaves nothing, and frees its database connection: the
    // server's three workers serve the calls after it.
    for (int i = 0; i < 4; ++i) {
        // Four rounds against three workers: if each abandoned transaction kept its database
        // connection, the fourth BeginTransaction would find none left.
        auto leaving = client(staffMember);
        ASSERT_EQ(leaving->failureOf(Operation::BeginTransaction), "");
        ASSERT_EQ(leaving->failureOf(Operation::TransactionSet,
                                     PathAndData{Path{"staffTasks", "t3"}, Map{{"n", i}}}),
                  "");
        // The transaction is left open on purpose, with a write in it, so the server itself has to
        // roll it back when the socket goes.
        leaving->socket().close();
        ASSERT_TRUE(leaving->waitClosed());
    }
    // waitClosed tells what the client sees, and the server may still be cleaning up at that
    // point, so the call is repeated until it succeeds.
    EXPECT_TRUE(turnUntil([&] { return staff->failureOf(Operation::Get, first).isEmpty(); }));
    EXPECT_FALSE(stored(Path{"staffTasks", "t3"}).exists);
}

TEST_F(ServerTest, ASessionTakesFramesWithoutASocket) {
    server::ServerContext context(dataDir.settings(), SecretBox::ofFolder(dataDir.path()));
    server::ConnectionSession session(context);
    // Collects what the session sends, in order. An entry is either an encoded frame or a Close,
    // so std::get on the wrong kind throws.
    std::vector<server::Outcome> sent;
    const auto send = [&](server::Outcome outcome) { sent.push_back(std::move(outcome)); };
    // Yields no bytes when called. The exchanges below each consist of a single frame and its
    // answer.
    const auto none = []() -> std::optional<QByteArray> { return std::nullopt; };

    ASSERT_TRUE(session.handle(encodeOpening(Opening{}), owner, none, send));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(decodeOpeningAnswer(std::get<QByteArray>(sent[0])).account.has_value());

    ASSERT_TRUE(session.handle(encodeRequest(Request{1, Operation::SignIn, Credentials{bo, password}, {}}),
                               owner, none, send));
    EXPECT_TRUE(session.isSignedIn());
    ASSERT_TRUE(session.handle(
        encodeRequest(Request{2, Operation::Set, PathAndData{boDocument, studentData(bo, "Bo")}, {}}), owner,
        none, send));
    // Index 0 holds the opening's answer, 1 the sign-in's and 2 this one. at() throws if an answer
    // is missing, where plain indexing would read past the end.
    const Answer written = decodeAnswer(std::get<QByteArray>(sent.at(2)));
    EXPECT_EQ(written.id, 2u);
    // A refused request would hold a CloudError here instead of a Value.
    EXPECT_TRUE(std::holds_alternative<Value>(written.outcome));
    EXPECT_EQ(stored(boDocument).data["name"], Value("Bo"));

    // A lone 0xff is the CBOR break code, which is no complete item, so the frame cannot be
    // decoded. handle() returns false to say that the session is over, after sending a Close as
    // its last outcome.
    EXPECT_FALSE(session.handle(QByteArray("\xff", 1), owner, none, send));
    ASSERT_TRUE(std::holds_alternative<server::Close>(sent.back()));
    // An ended session takes nothing more.
    EXPECT_FALSE(
        session.handle(encodeRequest(Request{3, Operation::Get, boDocument, {}}), owner, none, send));
}

// A definite list of items already encoded.
QByteArray listOf(std::initializer_list<QByteArray> items) {
    // In CBOR a short array starts with one byte, 0x80 plus the number of items, so three items
    // give 0x83. This form holds up to 23 items; a longer list would need its length in further
    // bytes.
    QByteArray frame(1, char(0x80 + items.size()));
    for (const QByteArray& item : items)
        frame += item;
    return frame;
}

// Takes the operation as text and the arguments as a plain Value, so that a test can send names
// and arguments that the typed Request cannot express.
QByteArray requestOf(quint64 id, const char* operation, const Value& arguments) {
    return listOf({encodeValue(qint64(id)), encodeValue(operation), encodeValue(arguments)});
}

TEST_F(ServerTest, BadInputIsAnsweredOrEndsItsConnectionAndTheServerServesOthers) {
    // Identifier 7 keeps this frame apart from the hand-built ones, which use 1.
    const QByteArray good = encodeRequest(Request{7, Operation::Get, anaDocument, {}});
    struct Case {
        const char* name;
        // Sends the bad input on a connection that opened (unless the case says otherwise).
        std::function<void(ServerClient&)> send;
        // The close code expected, or 0 when the frame is answered with "invalid-argument" and the
        // connection stays.
        int closeCode;
        // False for the case that sends a request as the first frame of its connection.
        bool opens = true;
        // Words the answer's sentence holds, when the case names them.
        const char* sentence = nullptr;
    };
    // The inner lambda keeps its own copy of the frame, because it runs long after the argument
    // given to raw is gone.
    const auto raw = [](QByteArray frame) { return [frame](ServerClient& c) { c.sendRaw(frame); }; };
    // The expected code depends on how far a frame can be read. Without a list that carries a
    // numeric identifier there is no request to answer, and the connection closes with 1002. Once
    // the identifier is readable, a bad operation, path or field name is answered under it and the
    // connection stays. The other codes are WebSocket's own: 1003 for an unsupported kind of
    // frame, 1008 for a broken policy, 1009 for a message too big.
    const std::vector<Case> cases = {
        {"not CBOR", raw(QByteArray("\xff\xfe\x00", 3)), 1002},
        {"truncated", raw(good.left(good.size() - 1)), 1002},
        {"trailing bytes", raw(good + QByteArray(1, '\0')), 1002},
        {"a map, not a list", raw(encodeValue(Map{{"id", 1}})), 1002},
        {"a list of two", raw(listOf({encodeValue(qint64(1)), encodeValue("get")})), 1002},
        {"a text identifier", raw(listOf({encodeValue("1"), encodeValue("get"), encodeValue(Map{})})), 1002},
        {"bytes where none belong",
         raw(listOf(
             {encodeValue(qint64(1)), encodeValue("get"), encodeValue(Map{}), QByteArray("\x41\x00", 2)})),
         0},
        {"unknown operation", raw(requestOf(1, "frobnicate", Map{})), 0},
        {"bad path segment", raw(requestOf(1, "get", Map{{"path", List{"students", ".."}}})), 0, true,
         "segment"},
        {"empty path segment", raw(requestOf(1, "get", Map{{"path", List{"students", ""}}})), 0},
        {"path of a collection for a document", raw(requestOf(1, "get", Map{{"path", List{"students"}}})), 0},
        {"bad field name",
         raw(requestOf(1, "query",
                       Map{{"collection", List{"students"}},
                           {"filters", List{List{"a b", 1}}},
                           {"orders", List{}},
                           {"limit", Value()},
                           {"cursor", Value()}})),
         0, true, "field name"},
        {"field name with a line break",
         raw(requestOf(1, "countContaining",
                       Map{{"collection", List{"students"}}, {"field", "at\n"}, {"value", 1}})),
         0, true, "field name"},
        {"reused request identifier",
         [&](ServerClient& c) {
             c.sendRaw(good);
             // Well formed like the first one, so the repeated identifier 7 is the reason for the
             // close.
             c.sendRaw(good);
         },
         1002},
        {"a request before the opening", raw(good), 1002, false},
        {"a text frame", [](ServerClient& c) { c.socket().sendTextMessage("[1, \"get\", {}]"); }, 1003},
        {"a frame above the message limit", raw(QByteArray(maximumMessageBytes + 1, '\x80')), 1009},
        {"thousands of requests without reading the answers",
         [&](ServerClient& c) {
             // The identifiers rise from 1 without repeating, so the close cannot be the 1002 of a
             // reused identifier. It has to come from the answers piling up unread.
             for (quint64 id = 1; id <= 5000; ++id)
                 c.sendRaw(encodeRequest(Request{id, Operation::Get, anaDocument, {}}));
         },
         1008},
    };

    // Opened before the bad connections and kept through all cases, so that one connection shows
    // the server still working after each of them.
    auto control = client(ana);
    ASSERT_EQ(control->failureOf(Operation::Set, PathAndData{anaDocument, studentData(ana, "Ana")}), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerClient bad(server->port());
        if (c.opens)
            bad.open();
        c.send(bad);
        if (c.closeCode == 0) {
            // An empty frame here means that the connection closed instead of answering, which is
            // why the message prints the close reason.
            const QByteArray answer = bad.next();
            ASSERT_FALSE(answer.isEmpty()) << "closed: " << bad.closeReason().toStdString();
            const Answer decoded = decodeAnswer(answer);
            // The cases answered this way all send identifier 1, and the error has to carry it so
            // that a client can match it to its call.
            EXPECT_EQ(decoded.id, 1u);
            const auto* error = std::get_if<CloudError>(&decoded.outcome);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code(), "invalid-argument");
            if (c.sentence) {
                EXPECT_TRUE(error->message().contains(c.sentence)) << error->message().toStdString();
            }
            // The connection stays and serves the next request.
            bad.sentId(1);
            // This connection has not signed in, so it asks for a document that signed-out callers
            // may read. It does not exist, and a plain false is a proper answer.
            EXPECT_EQ(
                bad.result<DocumentSnapshot>(Operation::Get, Path{"publicConfig", "runtimeServices"}).exists,
                false);
        } else {
            ASSERT_TRUE(bad.waitClosed());
            EXPECT_EQ(bad.closeCode(), c.closeCode) << bad.closeReason().toStdString();
            // Close reasons may end up in logs, so they must not carry what the client sent. The
            // sample request names a path under students, which makes the word a good probe.
            EXPECT_FALSE(bad.closeReason().contains("students")) << "the reason repeats the frame";
        }
        const auto own = control->result<DocumentSnapshot>(Operation::Get, anaDocument);
        EXPECT_EQ(own.data["name"], Value("Ana"));
    }
}

TEST_F(ServerTest, OneAddressHoldsABoundedNumberOfConnections) {
    std::vector<std::unique_ptr<ServerClient>> held;
    // Fills the allowance exactly. These connections must all be accepted, and the next one is the
    // first above the limit.
    for (int i = 0; i < server::Server::maximumConnectionsPerAddress; ++i)
        held.push_back(client());
    // No opening is sent: the connection is closed on arrival, before the client has said
    // anything.
    ServerClient refused(server->port());
    ASSERT_TRUE(refused.waitClosed());
    EXPECT_EQ(refused.closeCode(), 1008);
    // A connection that ends makes room for the next one.
    held.back()->socket().close();
    ASSERT_TRUE(held.back()->waitClosed());
    held.pop_back();
    // The server may notice the closed connection a little later than the client does, so a
    // refusal at first is expected and the attempt is repeated.
    EXPECT_TRUE(turnUntil([&] {
        // Created inside the lambda so that a failed attempt is destroyed before the next one and
        // does not take up the room it is waiting for.
        ServerClient again(server->port());
        try {
            again.open();
        } catch (const std::runtime_error&) {
            // The opening throws when the server closes the connection instead of answering, which
            // here means that there is no room yet.
            return false;
        }
        return again.failureOf(Operation::Get, Path{"publicConfig", "runtimeServices"}).isEmpty();
    }));
}

TEST_F(ServerTest, ALostDatabaseIsAnsweredUnavailableAndFoundAgainAtTheNextCall) {
    auto staff = client(staffMember);
    ASSERT_EQ(staff->failureOf(Operation::Get, anaDocument), "");
    // Every connection of the server's workers ends, as when the database restarts.
    postgres::PostgresConnection tables(database.connectionString());
    tables.open();
    // Limited to the test's own database, and leaves out the connection that runs the statement,
    // which would otherwise cut itself off. The count makes the statement return a single row
    // however many connections end.
    tables.exec("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    // Each of the three workers finds its connection lost at most once, and serves again after it.
    int unavailable = 0;
    int served = 0;
    // Twelve calls are more than the three workers need to notice their loss, whichever worker
    // takes which call.
    for (int i = 0; i < 12; ++i) {
        const QString failure = staff->failureOf(Operation::Get, anaDocument);
        EXPECT_TRUE(failure == "" || failure == "unavailable") << failure.toStdString();
        (failure.isEmpty() ? served : unavailable) += 1;
    }
    // At most one failure for each of three workers leaves at least 12 - 3 = 9 calls served. A
    // worker that kept using its dead connection would break both bounds.
    EXPECT_LE(unavailable, 3);
    EXPECT_GE(served, 9);

    // A server whose database cannot be reached answers, and stays.
    Settings settings = dataDir.settings();
    // Nothing is expected to listen on port 1, so connecting fails quickly, and connect_timeout
    // bounds the wait if it does not.
    settings.set("server/database", "host=127.0.0.1 port=1 dbname=none connect_timeout=5");
    // Port 0 lets the system pick a free port, so this server does not collide with the fixture's.
    // The client asks for the chosen one after listen().
    settings.set("server/port", "0");
    server::Server unreachable(settings);
    unreachable.listen();
    ServerClient client(unreachable.port());
    client.open();
    EXPECT_EQ(client.failureOf(Operation::Get, anaDocument), "unavailable");
    EXPECT_EQ(client.failureOf(Operation::SignIn, Credentials{ana, password}), "unavailable");
    // Without naming where the database is.
    const Answer answer = client.call(Operation::Get, anaDocument);
    ASSERT_TRUE(std::holds_alternative<CloudError>(answer.outcome));
    // The word comes from the connection string set above, so finding it would mean that the
    // database library's own text had reached the client.
    EXPECT_FALSE(std::get<CloudError>(answer.outcome).message().contains("dbname"))
        << std::get<CloudError>(answer.outcome).message().toStdString();
    EXPECT_FALSE(client.isClosed());
}

// The program itself: the exit code and the one line of `velmora-server init` over a fresh database
// and over one a newer version made.
TEST_F(ServerTest, InitMakesTheSchemaAndRefusesANewerOne) {
    // A database of its own, because this test drops tables and falsifies the version, which would
    // disturb the one the fixture's server uses.
    PostgresTestDatabase empty;
    const auto init = [&](const QString& connectionString) {
        QProcess program;
        // Starts out empty instead of copying the test's environment, so settings on the
        // developer's machine do not reach the program.
        QProcessEnvironment environment;
        environment.insert("VELMORA_SERVER_DATABASE", connectionString);
        environment.insert("VELMORA_CONFIG", dataDir.path() + "/none.ini");
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VELMORA_SERVER_PROGRAM), {"init"});
        // EXPECT instead of ASSERT, since ASSERT returns without a value and this lambda has to
        // return one. The wait also fails when the program could not be started.
        EXPECT_TRUE(program.waitForFinished(60'000));
        return std::make_pair(program.exitCode(), QString::fromUtf8(program.readAllStandardError()));
    };
    postgres::PostgresConnection tables(empty.connectionString());
    tables.open();
    // Makes init start from nothing, whatever the database was created with. IF EXISTS passes over
    // tables that are not there, and CASCADE removes what refers to them. A new table in the
    // schema has to be added to this list.
    tables.command("DROP TABLE IF EXISTS schema_version, documents, accounts, sessions, second_factors, "
                   "sign_in_failures, password_reset_requests, write_charges, file_chunks, files CASCADE");

    EXPECT_EQ(init(empty.connectionString()).first, 0);
    EXPECT_EQ(tables.exec("SELECT max(version) FROM schema_version").integer(0, 0),
              PostgresEngine::schemaVersion);
    // Run again, it changes nothing.
    EXPECT_EQ(init(empty.connectionString()).first, 0);

    // Plays the part of a newer program. This works as long as schemaVersion stays below 99.
    tables.command("UPDATE schema_version SET version = 99");
    const auto [code, output] = init(empty.connectionString());
    EXPECT_NE(code, 0);
    // One line break means one line of output, ended properly, with no further text around it.
    EXPECT_EQ(output.count('\n'), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("newer")) << output.toStdString();
}

// Needs no database and no listening port, because the refusals come from the constructor of the
// server. That is why it does not use the fixture.
TEST(ServerOptionsTest, RefusesSettingsThatCannotServeSafely) {
    TempDataDir dataDir;
    QTemporaryDir files;
    const QString key = files.filePath("key.pem");
    {
        // The inner block closes the file, which flushes it, before its permissions change and a
        // server reads it.
        QFile out(key);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not a key");
    }
    // The owner may read and write, and others may read. That last permission is what the case of
    // the open key relies on.
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QString>> values;
        const char* sentence; // words the refusal holds; nullptr when accepted
    };
    // The first case changes nothing and must be accepted, so a refusal in a later case comes from
    // the values that case sets. The key file holds no real key, yet the expected sentence is
    // about its permissions, so those have to be checked before the content. Port 70000 lies above
    // 65535, the highest there is.
    const std::vector<Case> cases = {
        {"loopback without TLS", {}, nullptr},
        {"no database", {{"server/database", ""}}, "No database"},
        {"beyond loopback without TLS", {{"server/listen", "0.0.0.0"}}, "needs TLS"},
        {"a key without a certificate", {{"server/tls_key", key}}, "both"},
        {"a key open to others",
         {{"server/listen", "0.0.0.0"}, {"server/tls_key", key}, {"server/tls_certificate", key}},
         "open to other users"},
        {"no address", {{"server/listen", "nowhere"}}, "no IP address"},
        {"no connections", {{"server/database_connections", "0"}}, "database_connections"},
        {"no download port", {{"server/download_port", "70000"}}, "download_port"},
        {"a public address of another scheme", {{"server/public_url", "ftp://files.example"}}, "public_url"},
        {"a public address without a host", {{"server/public_url", "https://"}}, "public_url"},
        {"a public address with a query",
         {{"server/public_url", "https://files.example/?a=1"}},
         "public_url"},
        {"a public address of its own", {{"server/public_url", "https://files.example:9443"}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings = dataDir.settings();
        // The password is there as a marker: the last check of the loop looks for it in the
        // refusal.
        settings.set("server/database", "host=127.0.0.1 dbname=none password=secret");
        // Applied after the common database line, so a case can replace that one too.
        for (const auto& [name, value] : c.values)
            settings.set(name, value);
        QString refusal;
        try {
            // The server is destroyed right away and does not listen. A failure other than a
            // CloudError is not caught and fails the test.
            server::Server made(settings);
        } catch (const CloudError& error) {
            refusal = error.message();
        }
        // An empty refusal means that the constructor did not throw.
        if (!c.sentence)
            EXPECT_EQ(refusal, "");
        else
            EXPECT_TRUE(refusal.contains(c.sentence)) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains("secret"));
    }
}

} // namespace
