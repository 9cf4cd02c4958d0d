/*
 * Answers GET requests under /files/ with the stored file whose path and download token both
 * match. A request passes cheap checks on the server's thread, and only then is the database read
 * posted to the worker pool, whose result is queued back to that thread to be written to the
 * socket. A shared count of downloads limits how many file contents are held at once: a place is
 * taken before the read is posted and given back when the bytes have left or the socket is gone.
 */
#include "DownloadRoute.h"

#include "WorkerPool.h"

#include "cloud/CheckedFiles.h"
#include "cloud/CloudError.h"
#include "cloud/FileKinds.h"
#include "cloud/Passwords.h"
#include "postgres/PostgresEngine.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>
#include <optional>

namespace server {

using Status = QHttpServerResponder::StatusCode;

namespace {

// Said alike for a wrong token, no token, a refused path and a missing file: none tells which.
const QByteArray notFoundBody = QByteArrayLiteral("No file is stored at this address.\n");

// An empty allow leaves the Allow header out; it is given only with the 405 answer. no-store keeps
// a passing refusal from being served again out of a cache.
void respondWithText(QHttpServerResponder& responder, Status status, const QByteArray& text,
                     const QByteArray& allow = {}) {
    if (allow.isEmpty())
        responder.write(text,
                        {{"Content-Type", "text/plain; charset=utf-8"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Cache-Control", "no-store"}},
                        status);
    else
        responder.write(text,
                        {{"Content-Type", "text/plain; charset=utf-8"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Cache-Control", "no-store"},
                         {"Allow", allow}},
                        status);
}

// The storage path an address names, or none: outside /files/, a segment that decodes to one holding
// "/", or a path the storage core refuses.
std::optional<QString> storagePathOf(const QUrl& url) {
    static const QString prefix = QStringLiteral("/files/");
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (!encoded.startsWith(prefix))
        return std::nullopt;
    QStringList segments;
    // Splitting comes before decoding, so an encoded slash can't pass for a separator.
    // "/files/a%20b/c.txt" gives "a b/c.txt", while "/files/a%2Fb" has one segment that decodes to
    // "a/b" and is refused.
    for (const QString& segment : encoded.mid(prefix.size()).split(u'/')) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded.contains(u'/'))
            return std::nullopt;
        segments.append(decoded);
    }
    try {
        return cloud::storagePath(segments.join(u'/'));
    } catch (const cloud::CloudError&) {
        // A refused path becomes none rather than an exception, so the caller gives it the same
        // 404 as a missing file.
        return std::nullopt;
    }
}

struct Download {
    QString name;
    QByteArray bytes;
};

// The file at the path when its download token is the one given; read in one step, so the bytes are
// those of the file whose token matched.
std::optional<Download> read(postgres::PostgresEngine& engine, const QString& path, const QByteArray& token) {
    return engine.call([&](postgres::PostgresRows& rows) {
        std::optional<Download> found;
        rows.atomically([&] {
            // Both ways out of this step leave found empty, so the caller can't tell a missing
            // file from a wrong token either. The contents are read only after the token has
            // matched.
            const std::optional<cloud::StoredFile> stored = rows.file(path);
            if (!stored || !cloud::Passwords::sameSecret(stored->downloadToken.toLatin1(), token))
                return;
            found = Download{path.section(u'/', -1), rows.readFile(path)};
        });
        return found;
    });
}

void respondWithFile(QHttpServerResponder& responder, const Download& file) {
    const cloud::DownloadKind kind = cloud::downloadKindOf(file.name);
    // Percent-encoding keeps quotes, line breaks and non-ASCII letters in the name out of the raw
    // header: "a b.png", if shown inline, gives inline; filename*=UTF-8''a%20b.png.
    const QByteArray disposition =
        (kind.inlineImage ? QByteArrayLiteral("inline") : QByteArrayLiteral("attachment")) +
        "; filename*=UTF-8''" + QUrl::toPercentEncoding(file.name);
    // The address itself carries the token, so no-referrer keeps it from being passed on to other
    // sites. The sandbox policy stops a stored file from running scripts when a browser opens it.
    responder.write(file.bytes,
                    {{"Content-Type", kind.mediaType},
                     {"Content-Disposition", disposition},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy", "default-src 'none'; sandbox"},
                     {"Cache-Control", "private, no-store"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Accept-Ranges", "none"}},
                    Status::Ok);
}

} // namespace

DownloadRoute::DownloadRoute(WorkerPool& pool, QObject* parent)
    : QAbstractHttpServer(parent)
    , pool_(pool) {
#if defined(QT_WEBSOCKETS_LIB)
    // The WebSocket port serves the protocol: an upgrade here is closed at once, never kept.
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections())
            nextPendingWebSocketConnection()->close(QWebSocketProtocol::CloseCodePolicyViolated);
    });
#endif
}

// Returns true on every path, because the request has either been answered or its answer is left
// to the queued step below.
bool DownloadRoute::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Shared, since the responder must outlive this call until the worker's result comes back.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    qsizetype headerBytes = request.url().toEncoded().size();
    // Each header counts its name, its value and 4 more bytes: "Host" with "a.example" adds 4 + 9
    // + 4 = 17.
    for (const auto& [name, value] : request.headers())
        headerBytes += name.size() + value.size() + 4;
    if (headerBytes > maximumHeaderBytes) {
        respondWithText(*responder, Status::RequestHeaderFieldsTooLarge, "The request is too large.\n");
        return true;
    }
    // The parser drops every header of a request whose headers it could not hold.
    if (request.value("Host").isEmpty()) {
        respondWithText(*responder, Status::BadRequest, "The request names no host.\n");
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        respondWithText(*responder, Status::MethodNotAllowed, "Files are fetched with GET alone.\n", "GET");
        return true;
    }
    const std::optional<QString> path = storagePathOf(request.url());
    const QByteArray token = QUrlQuery(request.url()).queryItemValue("token", QUrl::FullyDecoded).toUtf8();
    // An empty token ends here, so it is never compared with a stored one.
    if (!path || token.isEmpty()) {
        respondWithText(*responder, Status::NotFound, notFoundBody);
        return true;
    }
    if (downloads_ >= maximumDownloadsAtOnce) {
        respondWithText(*responder, Status::ServiceUnavailable,
                        "Too many files are on their way right now. Try again shortly.\n");
        return true;
    }
    // From here on, every way out must lower the count exactly once, or a place is lost for good.
    ++downloads_;
    const QPointer<QTcpSocket> guarded(socket);
    pool_.post([this, responder, guarded, path = *path, token](postgres::PostgresEngine& engine) {
        std::optional<Download> found;
        bool failed = false;
        // A failed read must still reach the queued step, which gives the place back. It is kept
        // apart from an empty result so that it answers 503, not 404.
        try {
            found = read(engine, path, token);
        } catch (const std::exception&) {
            failed = true;
        }
        // The socket and responder belong to this object's thread, so the worker only hands its
        // result over. Queuing also keeps changes to the count on that thread.
        QMetaObject::invokeMethod(
            this,
            [this, responder, guarded, found = std::move(found), failed] {
                // The socket was destroyed during the read: nobody is left to answer, only the
                // place to give back.
                if (!guarded) {
                    --downloads_;
                    return;
                }
                if (failed)
                    respondWithText(*responder, Status::ServiceUnavailable,
                                    "The file cannot be read right now. Try again shortly.\n");
                else if (!found)
                    respondWithText(*responder, Status::NotFound, notFoundBody);
                else
                    respondWithFile(*responder, *found);
                // Held until its socket has taken it all, or is gone.
                if (guarded->bytesToWrite() == 0) {
                    --downloads_;
                    return;
                }
                // Both a finished write and the watcher's destruction call release, and a finished
                // write leads to the second through deleteLater. The shared flag makes the later
                // call do nothing.
                auto done = std::make_shared<bool>(false);
                const auto release = [this, done] {
                    if (!*done) {
                        *done = true;
                        --downloads_;
                    }
                };
                QTcpSocket* socket = guarded.data();
                // As a child of the socket, the watcher is destroyed with it, so a client that
                // leaves halfway still frees its place.
                auto* written = new QObject(socket);
                connect(socket, &QTcpSocket::bytesWritten, written, [socket, written, release] {
                    if (socket->bytesToWrite() == 0) {
                        release();
                        written->deleteLater();
                    }
                });
                connect(written, &QObject::destroyed, this, release);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void DownloadRoute::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    respondWithText(responder, Status::NotFound, notFoundBody);
}

} // namespace server
