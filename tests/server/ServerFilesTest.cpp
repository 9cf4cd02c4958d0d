/*
 * Tests file storage from both ends: uploads and removals as protocol calls over a ServerClient,
 * downloads as raw HTTP requests to the server's second port. A file goes up as BeginPut with its
 * size, PutChunk as often as needed, then EndPut; DownloadUrl gives an address whose token is what
 * the HTTP side checks. Because exchange sends bytes exactly as given, malformed requests can be
 * tried too. Beside the clients, the fixture's owner reaches the database directly, to prepare
 * files under a chosen uploader and to see what was really stored. The suite at the end repeats
 * the download with TLS.
 */
#include "ServerFixture.h"

#include "QtPrinters.h"

#include "cloud/CheckedFiles.h"
#include "cloud/FileKinds.h"
#include "postgres/PostgresConnection.h"
#include "server/ConnectionSession.h"

#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace cloud;
using namespace server_test;
using postgres::PostgresRows;

namespace {

const QString anaCv = QStringLiteral("students/ana@example.com/documents/cv.pdf");

// size counts the whole file: pdfOf(100) is the 9 bytes of the header line and 91 of fill. It must
// be at least 9, as the header is never cut. Different fill characters let a test tell two files
// of the same kind apart.
QByteArray pdfOf(qsizetype size, char fill = 'a') {
    QByteArray bytes = "%PDF-1.7\n";
    bytes += QByteArray(size - bytes.size(), fill);
    return bytes;
}

// One HTTP exchange over a socket of its own, as bytes: what a browser or a hostile client may send.
struct HttpReply {
    int status = 0;                       // 0: the server closed without an answer
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

enum class Transport { Plain, Tls };

// Sends the request and turns the event loop until the answer is whole or the connection ends.
// Status 0 stands for a failed TLS handshake as well as for an answer whose header never ended.
// The result of the wait is not looked at: when the limit runs out, what has arrived so far is
// returned.
HttpReply exchange(quint16 port, const QByteArray& request, Transport transport = Transport::Plain) {
    QSslSocket socket;
    if (transport == Transport::Tls) {
        // The test's own certificate: what is checked is that the port speaks TLS, not who it is.
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // Waits for either outcome of the handshake, since a failed one would otherwise use up the
        // whole time limit. The check after the wait then tells which it was.
        if (!turnUntil([&] {
                return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState;
            }) ||
            !socket.isEncrypted())
            return {};
    } else {
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(turnUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    socket.write(request);
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    HttpReply reply;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    turnUntil([&] {
        // Reads before judging, so bytes that arrive together with the close still count.
        received += socket.readAll();
        // The header is parsed once: after the blank line is found headerEnd stays at 0 or above
        // and this branch is not entered again.
        if (headerEnd < 0 && (headerEnd = received.indexOf("\r\n\r\n")) >= 0) {
            // Splitting at the line feed leaves a carriage return at the end of each line;
            // trimmed() takes it off the header values below.
            const QList<QByteArray> lines = received.left(headerEnd).split('\n');
            // "HTTP/1.1 200 OK" split at spaces has 200 as its second part. value() gives an empty
            // array for a missing part, so a malformed line becomes status 0 instead of an access
            // out of range.
            reply.status = lines.value(0).split(' ').value(1).toInt();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            // Without a content-length the body counts as empty, and the exchange is over at the
            // end of the header.
            length = reply.headers.value("content-length", "0").toLongLong();
        }
        // The 4 is the blank line's own bytes: a header ending at 150 with a length of 20 is
        // complete at 174 bytes. The length matters because a server may keep the connection open
        // after its answer.
        return closed || socket.state() != QAbstractSocket::ConnectedState ||
               (headerEnd >= 0 && received.size() >= headerEnd + 4 + length);
    });
    // Cut to the announced length, so bytes beyond it do not show up in the body.
    if (headerEnd >= 0)
        reply.body = received.mid(headerEnd + 4, length);
    else
        reply.status = 0;
    return reply;
}

// extra must be whole header lines, each with its own line ending, because the last two bytes
// added here are what closes the header. A request with a body has it appended by the caller, who
// also states its length in extra.
QByteArray getOf(const QByteArray& target, const QByteArray& extra = {}, const QByteArray& method = "GET") {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// The path and query of an address, as a request's target.
QByteArray targetOf(const QUrl& address) {
    return address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
}

// put, sendChunk and addressOf go through a client and so through the server's rules; storedFile
// and putAsOwner go to the database and ask no client's permission. Tests prepare and check with
// the second pair, so that a refusal under test cannot spoil its own setup.
class ServerFilesTest : public ServerTest {
protected:
    // Sends the file up in chunks of the given size; the code of the first refusal, "" when stored.
    QString put(ServerClient& client, const QString& path, const QByteArray& bytes,
                qsizetype chunk = maximumChunkBytes) {
        if (QString code = client.failureOf(Operation::BeginPut, UploadStart{path, bytes.size()});
            !code.isEmpty())
            return code;
        // Ten bytes in chunks of 4 go up as 4, 4 and 2. An empty file sends no chunk at all: the
        // end follows directly on a begin that announced 0.
        for (qsizetype offset = 0; offset < bytes.size(); offset += chunk)
            if (QString code = sendChunk(client, bytes.mid(offset, chunk)); !code.isEmpty())
                return code;
        return client.failureOf(Operation::EndPut);
    }

    QString sendChunk(ServerClient& client, const QByteArray& bytes) {
        // Sent by hand because ServerClient::call leaves the request's bytes field empty, and that
        // is where a chunk travels. Taking the identifier from nextId keeps the order that call
        // relies on, so the two can be mixed on one connection.
        const quint64 id = client.nextId();
        client.sendRaw(encodeRequest(Request{id, Operation::PutChunk, {}, bytes}));
        const Answer answer = decodeAnswer(client.next());
        EXPECT_EQ(answer.id, id);
        if (const auto* error = std::get_if<CloudError>(&answer.outcome))
            return error->code();
        return {};
    }

    QUrl addressOf(ServerClient& client, const QString& path) {
        return client.result<QUrl>(Operation::DownloadUrl, path);
    }

    // Plain HTTP only; the TLS suite calls exchange itself.
    HttpReply fetch(const QUrl& address, const QByteArray& extra = {}) {
        return exchange(server->downloadPort(), getOf(targetOf(address), extra));
    }

    std::optional<StoredFile> storedFile(const QString& path) {
        return owner.call([&](PostgresRows& rows) { return rows.file(path); });
    }

    void putAsOwner(const QString& path, const QByteArray& bytes, const QString& uploader) {
        owner.call([&](PostgresRows& rows) { CheckedFiles(rows, uploader, {}).put(path, bytes); });
    }
};

// Follows one path through its life: stored by the student, replaced by staff, removed by staff,
// then stored and removed again by the student. The steps build on each other, since who may
// remove the file depends on who stored it last.
TEST_F(ServerFilesTest, AFileGoesUpInChunksAndComesDownWholeAtItsAddressUntilReplacedOrRemoved) {
    auto anaClient = client(ana);
    auto staff = client(staffMember);
    // Two chunks, the second short.
    const QByteArray cv = pdfOf(maximumChunkBytes + 1000);
    ASSERT_EQ(put(*anaClient, anaCv, cv), "");
    ASSERT_TRUE(storedFile(anaCv).has_value());
    EXPECT_EQ(storedFile(anaCv)->uploader, ana);

    const QUrl address = addressOf(*anaClient, anaCv);
    EXPECT_EQ(address.toString(QUrl::RemoveQuery),
              QStringLiteral("http://127.0.0.1:%1/files/students/ana%40example.com/documents/cv.pdf")
                  .arg(server->downloadPort()));
    // The token belongs to the stored file and not to whoever asked, which is why staff get the
    // same address below and why replacing the file makes the old address useless.
    EXPECT_EQ(QUrlQuery(address).queryItemValue("token"), storedFile(anaCv)->downloadToken);
    const HttpReply first = fetch(address);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, cv);
    EXPECT_EQ(first.headers.value("content-type"), "application/pdf");
    EXPECT_EQ(first.headers.value("content-disposition"), "attachment; filename*=UTF-8''cv.pdf");
    EXPECT_EQ(first.headers.value("x-content-type-options"), "nosniff");
    // Staff reach the file at the same address.
    EXPECT_EQ(addressOf(*staff, anaCv), address);

    // A student never stores over a file; staff may, and the old address then leads nowhere.
    EXPECT_EQ(put(*anaClient, anaCv, pdfOf(100)), "permission-denied");
    // The refused put must leave the content and the token as they were, so the first address
    // still works.
    EXPECT_EQ(fetch(address).body, cv);
    // Other length and other fill than the first file, so the two cannot be mistaken for each
    // other.
    const QByteArray replaced = pdfOf(2000, 'b');
    ASSERT_EQ(put(*staff, anaCv, replaced), "");
    EXPECT_EQ(storedFile(anaCv)->uploader, staffMember);
    const HttpReply old = fetch(address);
    EXPECT_EQ(old.status, 404);
    const QUrl renewed = addressOf(*anaClient, anaCv);
    // The path has not changed, so the difference lies in the token.
    EXPECT_NE(renewed, address);
    EXPECT_EQ(fetch(renewed).body, replaced);

    // What staff stored, the student cannot remove; staff can, once.
    EXPECT_EQ(anaClient->failureOf(Operation::RemoveFile, anaCv), "permission-denied");
    EXPECT_EQ(staff->failureOf(Operation::RemoveFile, anaCv), "");
    EXPECT_FALSE(storedFile(anaCv).has_value());
    EXPECT_EQ(fetch(renewed).status, 404);
    EXPECT_EQ(staff->failureOf(Operation::RemoveFile, anaCv), "not-found");
    EXPECT_EQ(anaClient->failureOf(Operation::DownloadUrl, anaCv), "not-found");

    // A student removes what they stored themselves; an empty file is a file.
    ASSERT_EQ(put(*staff, "catalog/universities/u1/empty.txt", QByteArray()), "");
    const HttpReply empty = fetch(addressOf(*anaClient, "catalog/universities/u1/empty.txt"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, QByteArray());
    // The path is free again after the removal, so the student may store there. The small chunks
    // show that a sender need not fill them up to maximumChunkBytes.
    ASSERT_EQ(put(*anaClient, anaCv, cv, 4096), "");
    EXPECT_EQ(anaClient->failureOf(Operation::RemoveFile, anaCv), "");
    EXPECT_FALSE(storedFile(anaCv).has_value());
}

TEST_F(ServerFilesTest, TheRulesDecideEachFileCallForTheConnectionsOwnSignIn) {
    const QString boCv = QStringLiteral("students/bo@example.com/documents/cv.pdf");
    const QString boShared = QStringLiteral("students/bo@example.com/staff_documents/offer.pdf");
    const QString listing = QStringLiteral("catalog/accommodations/l1/front.png");
    // Prepared by the owner because the cases turn on the uploader, and no client in this test may
    // store the listing's picture.
    putAsOwner(boCv, pdfOf(100), bo);
    putAsOwner(boShared, pdfOf(100), staffMember);
    putAsOwner(listing, "png", QStringLiteral("admin@velmora.example"));
    auto anaClient = client(ana);
    auto boClient = client(bo);
    auto staff = client(staffMember);
    // Connected but never signed in.
    auto nobody = client();

    struct Case {
        const char* name;
        ServerClient* who;
        Operation operation;
        QString path;
        const char* code;
    };
    // The calls that succeed here are all reads and every removal is refused, so the three
    // prepared files last through the whole list.
    const std::vector<Case> cases = {
        {"a student reads another's file", anaClient.get(), Operation::DownloadUrl, boCv,
         "permission-denied"},
        {"a student removes another's file", anaClient.get(), Operation::RemoveFile, boCv,
         "permission-denied"},
        {"a student removes another's folder", anaClient.get(), Operation::RemoveFolder,
         "students/bo@example.com", "permission-denied"},
        {"a student removes their own folder", boClient.get(), Operation::RemoveFolder,
         "students/bo@example.com/documents", "permission-denied"},
        {"a student removes what staff shared", boClient.get(), Operation::RemoveFile, boShared,
         "permission-denied"},
        {"a student reads what staff shared", boClient.get(), Operation::DownloadUrl, boShared, ""},
        {"nobody reads a catalogue picture", nobody.get(), Operation::DownloadUrl, listing,
         "permission-denied"},
        {"a student reads a catalogue picture", anaClient.get(), Operation::DownloadUrl, listing, ""},
        {"staff change a listing's picture", staff.get(), Operation::RemoveFile, listing,
         "permission-denied"},
        {"staff read a student's file", staff.get(), Operation::DownloadUrl, boCv, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.who->failureOf(c.operation, c.path), c.code);
    }

    struct PutCase {
        const char* name;
        ServerClient* who;
        QString path;
        QByteArray bytes;
        const char* code;
    };
    // Order matters for catalog/universities/u1/a.png: the refused attempt must come before the
    // staff's, or the check after it would find the staff's file. The first bytes of the program
    // are split into two literals because a \x escape takes in every hex digit that follows, and
    // the E of "ELF" is one.
    const std::vector<PutCase> puts = {
        {"a student into another's folder", anaClient.get(), "students/bo@example.com/documents/a.pdf",
         pdfOf(100), "permission-denied"},
        {"a student, a program named as a PDF", anaClient.get(), "students/ana@example.com/documents/a.pdf",
         "\x7f"
         "ELF" +
             QByteArray(100, 'x'),
         "permission-denied"},
        {"a student, beyond the student's size", anaClient.get(),
         "students/ana@example.com/documents/big.pdf", pdfOf(maxStudentUploadBytes + 1), "permission-denied"},
        {"nobody, refused at the begin", nobody.get(), "catalog/universities/u1/a.png", "png",
         "permission-denied"},
        {"staff, a listing's picture", staff.get(), "catalog/accommodations/l2/a.png", "png",
         "permission-denied"},
        {"staff, a university's picture", staff.get(), "catalog/universities/u1/a.png", "png", ""},
        {"staff, into a student's folder", staff.get(), "students/ana@example.com/staff_documents/b.pdf",
         pdfOf(100), ""},
        {"a student, their own message's picture", anaClient.get(),
         "students/ana@example.com/direct_messages/1-a.png", "\x89PNG\r\n\x1a\n", ""},
    };
    for (const PutCase& c : puts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(put(*c.who, c.path, c.bytes), c.code);
        // The expected code also tells what must be stored: an empty code means the file is there,
        // any other that it is not.
        EXPECT_EQ(storedFile(c.path).has_value(), QByteArray(c.code).isEmpty());
    }
    // Nothing refused changed what was there.
    EXPECT_EQ(storedFile(boCv)->uploader, bo);
    EXPECT_TRUE(storedFile(listing).has_value());
}

TEST_F(ServerFilesTest, AFolderIsRemovedWithEverythingBelowIt) {
    putAsOwner("students/ana@example.com/documents/a.pdf", pdfOf(10), ana);
    putAsOwner("students/ana@example.com/direct_messages/1-b.png", "png", ana);
    // Begins with the same characters as the folder removed below but is no part of it, which a
    // comparison of bare prefixes without the closing slash would miss.
    putAsOwner("students/ana@example.com.old/documents/a.pdf", pdfOf(10), ana);
    putAsOwner("students/bo@example.com/documents/a.pdf", pdfOf(10), bo);
    auto staff = client(staffMember);

    // The path of a file is not taken for a folder: the call is refused and the file stays.
    EXPECT_EQ(staff->failureOf(Operation::RemoveFolder, QString("students/ana@example.com/documents/a.pdf")),
              "invalid-argument");
    EXPECT_TRUE(storedFile("students/ana@example.com/documents/a.pdf").has_value());
    EXPECT_EQ(staff->failureOf(Operation::RemoveFolder, QString("students/ana@example.com")), "");
    EXPECT_FALSE(storedFile("students/ana@example.com/documents/a.pdf").has_value());
    EXPECT_FALSE(storedFile("students/ana@example.com/direct_messages/1-b.png").has_value());
    // A folder whose name begins alike is another folder.
    EXPECT_TRUE(storedFile("students/ana@example.com.old/documents/a.pdf").has_value());
    EXPECT_TRUE(storedFile("students/bo@example.com/documents/a.pdf").has_value());
    // A folder that holds nothing is removed already.
    EXPECT_EQ(staff->failureOf(Operation::RemoveFolder, QString("students/ana@example.com")), "");
}

TEST_F(ServerFilesTest, AnUploadOutOfStepIsRefusedAndTheConnectionStays) {
    const QString path = QStringLiteral("catalog/universities/u1/logo.png");
    // The cases count against these ten announced bytes.
    const UploadStart tenBytes{path, 10};
    struct Step {
        Operation operation;
        QByteArray bytes;  // for PutChunk
        UploadStart start; // for BeginPut
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* lastCode; // of the last step; every step before it is accepted
    };
    // With ten bytes announced, 6 + 5 = 11 is one too many and 9 at the end is one short. The file
    // beyond the limit is refused on its announced size, before any of it is sent. The last path
    // holds U+202E, the right-to-left override, which makes "gnp.exe" display as "exe.png".
    const std::vector<Case> cases = {
        {"a chunk without a begin", {{Operation::PutChunk, "abc", {}}}, "invalid-argument"},
        {"an end without a begin", {{Operation::EndPut, {}, {}}}, "invalid-argument"},
        {"a chunk beyond the announced size",
         {{Operation::BeginPut, {}, tenBytes},
          {Operation::PutChunk, "123456", {}},
          {Operation::PutChunk, "12345", {}}},
         "invalid-argument"},
        {"an end short of the announced size",
         {{Operation::BeginPut, {}, tenBytes},
          {Operation::PutChunk, "123456789", {}},
          {Operation::EndPut, {}, {}}},
         "invalid-argument"},
        {"a second begin",
         {{Operation::BeginPut, {}, tenBytes}, {Operation::BeginPut, {}, tenBytes}},
         "invalid-argument"},
        {"a file beyond the layer's size",
         {{Operation::BeginPut, {}, {path, maximumFileBytes + 1}}},
         "invalid-argument"},
        {"a path the core refuses",
         {{Operation::BeginPut, {}, {"catalog/\u202egnp.exe", 10}}},
         "invalid-argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection for each case, so an upload left open by one cannot put the next out of
        // step.
        auto staff = client(staffMember);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            QString code;
            if (step.operation == Operation::PutChunk)
                code = sendChunk(*staff, step.bytes);
            else if (step.operation == Operation::BeginPut)
                code = staff->failureOf(Operation::BeginPut, step.start);
            else
                code = staff->failureOf(step.operation);
            EXPECT_EQ(code, i + 1 == c.steps.size() ? c.lastCode : "") << "step " << i;
        }
        EXPECT_FALSE(storedFile(path).has_value());
        // An ordinary call on the same connection shows that the refusal neither closed it nor
        // left an answer over.
        EXPECT_EQ(staff->failureOf(Operation::Get, anaDocument), "");
    }
    // The refused chunk changed nothing: the upload goes on to its end.
    auto staff = client(staffMember);
    ASSERT_EQ(staff->failureOf(Operation::BeginPut, tenBytes), "");
    EXPECT_EQ(sendChunk(*staff, "123456"), "");
    EXPECT_EQ(sendChunk(*staff, "12345"), "invalid-argument");
    // The refused five bytes do not count, in whole or in part: 6 + 4 makes the ten announced. The
    // content read back below has none of the refused digits between its two halves.
    EXPECT_EQ(sendChunk(*staff, "7890"), "");
    EXPECT_EQ(staff->failureOf(Operation::EndPut), "");
    EXPECT_EQ(owner.call([&](PostgresRows& rows) { return rows.readFile(path); }), "1234567890");
}

TEST_F(ServerFilesTest, AConnectionClosedMidUploadLeavesNothingAndGivesItsPlaceBack) {
    const QString path = QStringLiteral("catalog/universities/u1/logo.png");
    // Every place taken by an upload on its way.
    std::vector<std::unique_ptr<ServerClient>> uploading;
    // Each connection stops at 5 of 10 bytes, so its upload stays open and keeps its place. They
    // all aim at one path, which a begin does not reserve.
    for (int i = 0; i < server::ServerContext::maximumUploadsAtOnce; ++i) {
        uploading.push_back(client(staffMember));
        ASSERT_EQ(uploading.back()->failureOf(Operation::BeginPut, UploadStart{path, 10}), "");
        ASSERT_EQ(sendChunk(*uploading.back(), "12345"), "");
    }
    // Refused for want of a place, but the connection stays usable: the same client gets its
    // upload through further down.
    auto late = client(staffMember);
    EXPECT_EQ(late->failureOf(Operation::BeginPut, UploadStart{path, 10}), "resource-exhausted");

    // The connections end before their uploads do: nothing of them is stored, and their places come back.
    for (auto& each : uploading) {
        each->socket().close();
        ASSERT_TRUE(each->waitClosed());
    }
    // The closing seen above is the client's side only, and the server may notice later, so the
    // begin is tried until a place is free. The attempt that succeeds opens the upload that the
    // lines below complete, and turnUntil stops at it without asking again.
    EXPECT_TRUE(turnUntil([&] {
        return late->failureOf(Operation::BeginPut, UploadStart{path, 10}).isEmpty();
    }));
    // The late upload is open but not ended, so a file found here could come only from one of
    // those cut off.
    EXPECT_FALSE(storedFile(path).has_value());
    EXPECT_EQ(sendChunk(*late, "abcdefghij"), "");
    EXPECT_EQ(late->failureOf(Operation::EndPut), "");
    EXPECT_EQ(owner.call([&](PostgresRows& rows) { return rows.readFile(path); }), "abcdefghij");
}

TEST_F(ServerFilesTest, TheDownloadRouteServesTheRightTokenAloneAndSurvivesBadInput) {
    putAsOwner(anaCv, pdfOf(5000), ana);
    // A second file, so that there is a token which is valid, but for another path.
    putAsOwner("students/bo@example.com/documents/cv.pdf", pdfOf(10), bo);
    auto anaClient = client(ana);
    const QUrl address = addressOf(*anaClient, anaCv);
    const QByteArray token = QUrlQuery(address).queryItemValue("token").toLatin1();
    const QByteArray otherToken =
        storedFile("students/bo@example.com/documents/cv.pdf")->downloadToken.toLatin1();
    // Differs from the right token in its first character alone: an 'a' becomes 'b', anything else
    // becomes 'a', so it can never turn out equal.
    QByteArray wrongToken = token;
    wrongToken[0] = wrongToken[0] == 'a' ? 'b' : 'a';
    const QByteArray path = "/files/students/ana%40example.com/documents/cv.pdf";
    // Kept as the model that the other 404 answers must match in body and headers.
    const HttpReply notFound = exchange(server->downloadPort(), getOf(path + "?token=" + wrongToken));
    ASSERT_EQ(notFound.status, 404);

    struct Case {
        const char* name;
        QByteArray request;
        int status; // 0: the server ends the connection without an answer
    };
    // The dot-dot and encoded-slash cases carry the right token and would lead to the real file if
    // the server resolved ".." or decoded %2E and %2F before matching the path; they must get 404
    // all the same. The bodies of POST and PUT match their stated length of 3, so it is the method
    // that is refused and not a malformed request. The two long headers are told apart by status:
    // 20,000 bytes give 431, 200,000 give 400.
    const std::vector<Case> cases = {
        {"a wrong token", getOf(path + "?token=" + wrongToken), 404},
        {"no token", getOf(path), 404},
        {"an empty token", getOf(path + "?token="), 404},
        {"another file's token", getOf(path + "?token=" + otherToken), 404},
        {"a missing file", getOf("/files/students/ana%40example.com/documents/none.pdf?token=" + token), 404},
        {"a dot-dot segment",
         getOf("/files/students/ana%40example.com/documents/../documents/cv.pdf?token=" + token), 404},
        {"an encoded dot-dot segment",
         getOf("/files/students/ana%40example.com/%2E%2E/ana%40example.com/documents/cv.pdf?token=" + token),
         404},
        {"encoded slashes", getOf("/files/students%2Fana%40example.com%2Fdocuments%2Fcv.pdf?token=" + token),
         404},
        {"outside the route", getOf("/students/ana%40example.com/documents/cv.pdf?token=" + token), 404},
        {"a POST", getOf(path + "?token=" + token, "Content-Length: 3\r\n", "POST") + "abc", 405},
        {"a PUT", getOf(path + "?token=" + token, "Content-Length: 3\r\n", "PUT") + "abc", 405},
        {"a DELETE", getOf(path + "?token=" + token, {}, "DELETE"), 405},
        {"a HEAD", getOf(path + "?token=" + token, {}, "HEAD"), 405},
        {"an oversized header", getOf(path + "?token=" + token, "X-Big: " + QByteArray(20'000, 'x') + "\r\n"),
         431},
        {"a header beyond what the parser holds",
         getOf(path + "?token=" + token, "X-Big: " + QByteArray(200'000, 'x') + "\r\n"), 400},
        {"no host", "GET " + path + "?token=" + token + " HTTP/1.1\r\n\r\n", 400},
        {"not HTTP", "\x16\x03\x01\x02\x01\x01\xfc\x03\x03\r\n\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpReply reply = exchange(server->downloadPort(), c.request);
        // More lenient than the other cases: for bytes that are not HTTP, closing without an
        // answer and any 4xx both pass.
        if (c.status == 0) {
            EXPECT_TRUE(reply.status == 0 || (reply.status >= 400 && reply.status < 500)) << reply.status;
        } else {
            EXPECT_EQ(reply.status, c.status);
        }
        // Whatever the status, the file itself must not come along with a refusal.
        EXPECT_NE(reply.body, pdfOf(5000));
        if (c.status == 404) {
            // Which of them it was, the answer does not tell.
            EXPECT_EQ(reply.body, notFound.body);
            EXPECT_EQ(reply.headers, notFound.headers);
        }
        if (c.status == 405) {
            // A 405 has to name the methods that are allowed, and here that is one.
            EXPECT_EQ(reply.headers.value("allow"), "GET");
        }
        // The route still serves the right address.
        const HttpReply control = fetch(address);
        EXPECT_EQ(control.status, 200);
        EXPECT_EQ(control.body, pdfOf(5000));
    }

    // Only whole files: a range is answered with all of it.
    const HttpReply ranged = fetch(address, "Range: bytes=0-9\r\n");
    // 200 and not 206, the status of a partial answer, so a client that asked for ten bytes can
    // tell that it received the whole file.
    EXPECT_EQ(ranged.status, 200);
    EXPECT_EQ(ranged.body, pdfOf(5000));
    EXPECT_EQ(ranged.headers.value("accept-ranges"), "none");
}

TEST_F(ServerFilesTest, AFileIsServedByItsKindAndNeverRenderedUnlessAPlainPicture) {
    struct Case {
        QString name;
        QByteArray type;
        QByteArray disposition;
    };
    // Each row is uploaded with the same HTML content, so the name alone decides the type, without
    // regard to case as b.JPG shows. An SVG is a picture too but can carry script, hence the
    // download instead of inline display. In the last name ë is the two bytes C3 AB in UTF-8, and
    // the quote, semicolon and spaces are encoded because they have a meaning of their own in the
    // header.
    const std::vector<Case> cases = {
        {"a.png", "image/png", "inline; filename*=UTF-8''a.png"},
        {"b.JPG", "image/jpeg", "inline; filename*=UTF-8''b.JPG"},
        {"c.jpeg", "image/jpeg", "inline; filename*=UTF-8''c.jpeg"},
        {"d.gif", "image/gif", "inline; filename*=UTF-8''d.gif"},
        {"e.webp", "image/webp", "inline; filename*=UTF-8''e.webp"},
        {"f.svg", "application/octet-stream", "attachment; filename*=UTF-8''f.svg"},
        {"g.html", "application/octet-stream", "attachment; filename*=UTF-8''g.html"},
        {"h.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         "attachment; filename*=UTF-8''h.docx"},
        {"i.doc", "application/msword", "attachment; filename*=UTF-8''i.doc"},
        {"noextension", "application/octet-stream", "attachment; filename*=UTF-8''noextension"},
        {QString::fromUtf8("Zoë's cv; final.pdf"), "application/pdf",
         "attachment; filename*=UTF-8''Zo%C3%AB%27s%20cv%3B%20final.pdf"},
    };
    auto staff = client(staffMember);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The space in the folder name makes the address need encoding too, not just the file name
        // in the header.
        const QString path = QStringLiteral("catalog/universities/u 1/") + c.name;
        ASSERT_EQ(put(*staff, path, "<html><script>alert(1)</script></html>"), "");
        const HttpReply reply = fetch(addressOf(*staff, path));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.headers.value("content-type"), c.type);
        EXPECT_EQ(reply.headers.value("content-disposition"), c.disposition);
        // Tells the browser to keep to the declared type; without it, HTML stored as a.png might
        // be recognised by its content and run.
        EXPECT_EQ(reply.headers.value("x-content-type-options"), "nosniff");
        EXPECT_EQ(reply.body, "<html><script>alert(1)</script></html>");
    }
}

TEST_F(ServerFilesTest, AStudentsUnreferencedFilesAreThoseNoRecordNamesOnceOldEnough) {
    const QString folder = QStringLiteral("students/ana@example.com/");
    // Three of these get a record below: named.pdf, 1-sent.png and offer.pdf. orphan.pdf and
    // 2-lost.png are the ones to be reported. left.pdf has no record either but lies in a folder
    // outside those looked through, and is not reported.
    putAsOwner(folder + "documents/named.pdf", pdfOf(10), ana);
    putAsOwner(folder + "documents/orphan.pdf", pdfOf(10), ana);
    putAsOwner(folder + "direct_messages/1-sent.png", "png", ana);
    putAsOwner(folder + "direct_messages/2-lost.png", "png", ana);
    putAsOwner(folder + "staff_documents/offer.pdf", pdfOf(10), staffMember);
    putAsOwner(folder + "other/left.pdf", pdfOf(10), ana);
    putAsOwner("students/bo@example.com/documents/orphan.pdf", pdfOf(10), bo);
    // The records hold bare file names, so the folder follows from the kind of record:
    // uploadedDocuments for documents, directMessages for direct_messages, staffDocuments for
    // staff_documents.
    owner.call([&](PostgresRows& rows) {
        rows.apply(Write{Write::Kind::Set, anaDocument,
                         Map{{"email", ana}, {"uploadedDocuments", Map{{"CV", "named.pdf"}}}}});
        rows.apply(Write{Write::Kind::Set, anaDocument.child("directMessages").child("1"),
                         Map{{"attachmentFileName", "1-sent.png"}}});
        rows.apply(Write{Write::Kind::Set, anaDocument.child("staffDocuments").child("s1"),
                         Map{{"fileName", "offer.pdf"}}});
    });
    // Stored two minutes ago, but for one upload that may still be on its way to its record.
    postgres::PostgresConnection tables(database.connectionString());
    tables.open();
    // stored_at counts microseconds: 120 seconds times 1,000,000. The update reaches every file
    // stored so far, so fresh.pdf must be stored after it to keep its present time.
    tables.command("UPDATE files SET stored_at = stored_at - 120000000");
    putAsOwner(folder + "documents/fresh.pdf", pdfOf(10), ana);

    auto anaClient = client(ana);
    const auto own = anaClient->result<std::vector<UnreferencedFile>>(Operation::UnreferencedFilesOf, ana);
    ASSERT_EQ(own.size(), 2u);
    // Files from documents are listed ahead of those from direct_messages, although the second
    // folder sorts first by name.
    EXPECT_EQ(own[0].path, folder + "documents/orphan.pdf");
    EXPECT_EQ(own[0].storedBy, ana);
    EXPECT_EQ(own[1].path, folder + "direct_messages/2-lost.png");
    auto staff = client(staffMember);
    const auto asked = staff->result<std::vector<UnreferencedFile>>(Operation::UnreferencedFilesOf, ana);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].path, own[1].path);
    // Naming no student asks about all of them: the two files above and the other student's
    // orphan.pdf make three. A student may not ask this, as the refusal below shows.
    EXPECT_EQ(staff->result<std::vector<UnreferencedFile>>(Operation::UnreferencedFilesOf, QString()).size(),
              3u);

    EXPECT_EQ(anaClient->failureOf(Operation::UnreferencedFilesOf, bo), "permission-denied");
    EXPECT_EQ(anaClient->failureOf(Operation::UnreferencedFilesOf, QString()), "permission-denied");
    EXPECT_EQ(client()->failureOf(Operation::UnreferencedFilesOf, ana), "permission-denied");
}

// A server with TLS serves its downloads with TLS too, at https addresses.
class ServerFilesTlsTest : public ServerFilesTest {
protected:
    void configure(Settings& settings) override {
        const TlsFiles files = selfSignedCertificate(tlsFiles);
        settings.set("server/tls_certificate", files.certificate);
        settings.set("server/tls_key", files.key);
    }

    // A member and not a local of configure, because the directory deletes its files when it is
    // destroyed and the settings hold only their paths.
    QTemporaryDir tlsFiles;
};

TEST_F(ServerFilesTlsTest, DownloadsGoOverTlsAlone) {
    putAsOwner(anaCv, pdfOf(3000), ana);
    const StoredFile stored = *storedFile(anaCv);
    EXPECT_EQ(server->downloadBase(), QStringLiteral("https://127.0.0.1:%1").arg(server->downloadPort()));
    const QUrl address = server::downloadAddress(server->downloadBase(), stored);
    const HttpReply overTls = exchange(server->downloadPort(), getOf(targetOf(address)), Transport::Tls);
    EXPECT_EQ(overTls.status, 200);
    EXPECT_EQ(overTls.body, pdfOf(3000));
    // The same request without TLS is no handshake to the server, so no HTTP answer comes back and
    // exchange reports 0.
    EXPECT_EQ(exchange(server->downloadPort(), getOf(targetOf(address))).status, 0);
}

} // namespace
