/*
 * Accepts WebSocket connections on the event loop's thread and passes their frames to worker
 * threads, whose answers come back to that thread as queued calls. A frame goes from receive()
 * into its connection's queue, a pool job feeds it to the session, and deliver() writes the
 * outcome to the socket. The two threads meet in Shared, under its mutex, while Connection stays
 * with the server's thread. end() starts a close; forget() frees the connection once the socket
 * reports the disconnect. The constructor prepares the servers and the pool, and listen() must
 * follow before clients can connect.
 */
#include "Server.h"

#include "DownloadRoute.h"

#include "cloud/CloudError.h"
#include "postgres/PostgresConnection.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sys/stat.h>

namespace server {

using cloud::CloudError;

namespace {

// The WebSocket close code for a peer that breaks a rule of the server, here its limits on time,
// connections and requests.
constexpr quint16 policyViolation = 1008;

CloudError badSetting(const QString& sentence) {
    return CloudError("invalid-argument", sentence);
}

// QSslKey must be told the algorithm in advance, so each one is tried until the PEM text parses. A
// null key means none fitted, which the caller has to check.
QSslKey readKey(const QByteArray& pem) {
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Opaque}) {
        QSslKey key(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            return key;
    }
    return {};
}

// TLS 1.2 or later with the configured certificate chain and key; the key file must be its owner's alone.
QSslConfiguration tlsConfiguration(const ServerOptions& options) {
    struct stat info {};
    const QByteArray keyPath = QFile::encodeName(options.tlsKey);
    if (::stat(keyPath.constData(), &info) != 0)
        throw badSetting(QStringLiteral("The TLS key file %1 cannot be read.").arg(options.tlsKey));
    // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600 &
    // 077 leaves 0. The message masks with 07777 to drop the file type bits and prints in base 8,
    // so it reads "mode 640".
    if ((info.st_mode & 077) != 0)
        throw badSetting(QStringLiteral("The TLS key file %1 is open to other users (mode %2); make it 0600.")
                             .arg(options.tlsKey, QString::number(info.st_mode & 07777, 8)));
    QFile keyFile(options.tlsKey);
    QFile certificateFile(options.tlsCertificate);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        throw badSetting(QStringLiteral("The TLS certificate or key file cannot be read."));
    const QSslKey key = readKey(keyFile.readAll());
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
    if (key.isNull() || chain.isEmpty())
        throw badSetting(QStringLiteral("The TLS certificate or key file holds no PEM certificate or key."));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// The key that seals the authenticator secrets, in the data folder, made private to this user.
cloud::SecretBox sealingKey(const cloud::Settings& settings) {
    // A blank folder is refused before mkpath. An existing folder passes mkpath too, so its
    // permissions are narrowed to the owner at each start, before the key in it is used.
    const QString folder = settings.dataDir();
    if (folder.trimmed().isEmpty() || !QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw CloudError("unavailable",
                         QStringLiteral("The data folder for the sealing key cannot be made."));
    return cloud::SecretBox::ofFolder(folder);
}

} // namespace

void logLine(const QString& line) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The line goes in as an argument, not as the format, so a percent sign in a URL or a client's
    // text is printed as it is.
    std::fprintf(stderr, "%s velmora-server: %s\n", stamp.toUtf8().constData(), line.toUtf8().constData());
}

ServerOptions ServerOptions::of(const cloud::Settings& settings) {
    ServerOptions options;
    options.database = settings.value("server/database");
    if (options.database.trimmed().isEmpty())
        throw badSetting(QStringLiteral("No database is set (server/database, a libpq connection string)."));
    const QString listen = settings.value("server/listen").trimmed();
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" is mapped by
    // hand. Anything else that is not numeric, an empty value included, gives a null address and
    // is refused below.
    options.listen =
        listen == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(listen);
    if (options.listen.isNull())
        throw badSetting(QStringLiteral("server/listen is no IP address: %1").arg(listen));
    bool ok = false;
    const uint port = settings.value("server/port").toUInt(&ok);
    // The range is checked before the cast to 16 bits, which would turn 70000 into 4464. A
    // negative number or other text already clears ok.
    if (!ok || port > 65535)
        throw badSetting(QStringLiteral("server/port is no port number."));
    options.port = quint16(port);
    const uint downloadPort = settings.value("server/download_port").toUInt(&ok);
    if (!ok || downloadPort > 65535)
        throw badSetting(QStringLiteral("server/download_port is no port number."));
    options.downloadPort = quint16(downloadPort);
    const QString publicUrl = settings.value("server/public_url").trimmed();
    // A blank value leaves publicUrl empty, which tells listen() to build the base from the bound
    // address. Otherwise it must be a plain http or https base, since the download addresses carry
    // their own query.
    if (!publicUrl.isEmpty()) {
        options.publicUrl = QUrl(publicUrl, QUrl::StrictMode);
        const QString scheme = options.publicUrl.scheme();
        if (!options.publicUrl.isValid() || options.publicUrl.host().isEmpty() ||
            (scheme != "http" && scheme != "https") || options.publicUrl.hasQuery() ||
            options.publicUrl.hasFragment() || !options.publicUrl.userInfo().isEmpty())
            throw badSetting(QStringLiteral("server/public_url is no http or https address of a host."));
    }
    options.tlsCertificate = settings.value("server/tls_certificate").trimmed();
    options.tlsKey = settings.value("server/tls_key").trimmed();
    // True when exactly one of the two is set. After this check the key path alone tells whether
    // TLS is on, and the rest of the code tests just that.
    if (options.tlsCertificate.isEmpty() != options.tlsKey.isEmpty())
        throw badSetting(QStringLiteral("TLS needs both server/tls_certificate and server/tls_key."));
    if (!options.listen.isLoopback() && options.tlsKey.isEmpty())
        throw badSetting(QStringLiteral("Listening on %1, beyond this machine, needs TLS: set "
                                        "server/tls_certificate and server/tls_key.")
                             .arg(options.listen.toString()));
    options.databaseConnections = settings.value("server/database_connections").toInt(&ok);
    if (!ok || options.databaseConnections < 1 || options.databaseConnections > 256)
        throw badSetting(QStringLiteral("server/database_connections must be a number from 1 to 256."));
    return options;
}

// What the socket's thread and the worker that serves the connection share.
struct Server::Shared {
    explicit Shared(ServerContext& context)
        : session(context) {}

    // Guards frames, running and gone. Shared is held by shared_ptr because a job may still be
    // using it after forget() has deleted the Connection.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<QByteArray> frames;
    // A worker is serving the frames.
    bool running = false;
    // The socket is gone, or the session ended the connection.
    bool gone = false;
    // Used without the mutex: running lets one job at a time reach it, and the lock taken between
    // two jobs makes the first one's changes visible to the second.
    ConnectionSession session;
};

// The socket's side of one connection, on the server's thread.
struct Server::Connection {
    QWebSocket* socket = nullptr;
    std::shared_ptr<Shared> shared;
    QString address;
    // Set by the first answer delivered, not by the first frame received; the opening timer looks
    // at it.
    bool opened = false;
    bool closing = false;
    // Raised by receive() and lowered by deliver(), both on the server's thread, so it needs no
    // lock.
    int inFlight = 0;
    QElapsedTimer heard;
    QTimer* pings = nullptr;
};

// The options are read first, so a bad setting throws before the data folder is touched. The TLS
// files are read before the pool exists, so a failure there leaves no threads to stop.
Server::Server(const cloud::Settings& settings, QObject* parent)
    : QObject(parent)
    , options_(ServerOptions::of(settings))
    , context_(std::make_unique<ServerContext>(settings, sealingKey(settings))) {
    const bool tls = !options_.tlsKey.isEmpty();
    server_ =
        new QWebSocketServer(QStringLiteral("velmora-server"),
                             tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode, this);
    const QSslConfiguration configuration = tls ? tlsConfiguration(options_) : QSslConfiguration();
    if (tls)
        server_->setSslConfiguration(configuration);
    server_->setHandshakeTimeout(std::chrono::milliseconds(openingTimeoutMillis));
    connect(server_, &QWebSocketServer::newConnection, this, &Server::accept);
    pool_ = std::make_unique<WorkerPool>(options_.database, options_.databaseConnections);
    downloads_ = new DownloadRoute(*pool_, this);
    if (tls)
        downloads_->sslSetup(configuration);
}

Server::~Server() {
    // Workers waiting for a transaction's next step give up, so the pool can end.
    for (auto& [id, connection] : connections_) {
        // Without this the pool's destructor could wait up to transactionIdleMillis for a worker
        // blocked in an open transaction.
        std::lock_guard lock(connection->shared->mutex);
        connection->shared->gone = true;
        connection->shared->arrived.notify_all();
    }
    // Joins the workers while this object is still whole, since their jobs hold a plain pointer to
    // it.
    pool_.reset();
    for (auto& [id, connection] : connections_)
        delete connection;
}

void Server::listen() {
    if (!server_->listen(options_.listen, options_.port))
        throw CloudError("unavailable", QStringLiteral("Cannot listen on %1 port %2: %3")
                                            .arg(options_.listen.toString())
                                            .arg(options_.port)
                                            .arg(server_->errorString()));
    // The download server reports the port it got, with 0 for failure.
    if (downloads_->listen(options_.listen, options_.downloadPort) == 0)
        throw CloudError("unavailable", QStringLiteral("Cannot listen on %1 port %2 for downloads.")
                                            .arg(options_.listen.toString())
                                            .arg(options_.downloadPort));
    QUrl base = options_.publicUrl;
    if (base.isEmpty()) {
        base.setScheme(options_.tlsKey.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"));
        base.setHost(options_.listen.toString());
        base.setPort(downloadPort());
    }
    context_->setDownloadBase(base.toString(QUrl::FullyEncoded));
}

quint16 Server::downloadPort() const {
    // Gives 0 as long as the download server is not listening.
    return downloads_->serverPorts().value(0);
}

QString Server::downloadBase() const {
    return context_->downloadBase();
}

quint16 Server::port() const {
    return server_->serverPort();
}

QString Server::describe() const {
    // Each arg() fills the lowest marker left, so the values follow the numbers and not the order
    // of the text: the download base comes last, for %6.
    return QStringLiteral("listening on %1 port %2 (%3), downloads at %6, database %4, %5 database "
                          "connections")
        .arg(options_.listen.toString())
        .arg(port())
        .arg(options_.tlsKey.isEmpty() ? QStringLiteral("no TLS") : QStringLiteral("TLS"))
        .arg(postgres::maskedConnectionString(options_.database))
        .arg(options_.databaseConnections)
        .arg(downloadBase());
}

void Server::accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        // Ids are not reused. The callbacks hold the id instead of a pointer, so one that comes
        // after the connection has gone finds nothing in the map.
        const quint64 id = nextId_++;
        auto* connection = new Connection;
        connection->socket = socket;
        connection->shared = std::make_shared<Shared>(*context_);
        connection->address = socket->peerAddress().toString();
        connection->heard.start();
        connections_[id] = connection;
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(cloud::maximumMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(cloud::maximumMessageBytes);
        logLine(QStringLiteral("connection %1 opened from %2").arg(id).arg(connection->address));

        connect(socket, &QWebSocket::disconnected, this, [this, id] { forget(id); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, id](const QByteArray& frame) { receive(id, frame); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, id](const QString&) {
            logRefusal(QStringLiteral("connection %1 sent a text frame").arg(id));
            end(id, 1003, QStringLiteral("Text frames are not accepted."));
        });
        connect(socket, &QWebSocket::pong, this, [this, id](quint64, const QByteArray&) {
            if (auto found = connections_.find(id); found != connections_.end())
                found->second->heard.restart();
        });

        // Counted before the test, so that forget() can lower the count for refused connections as
        // well: the 33rd from one address makes it 33, is ended, and its disconnect brings it back
        // to 32.
        if (++perAddress_[connection->address] > maximumConnectionsPerAddress) {
            end(id, policyViolation, QStringLiteral("Too many connections from this address."));
            continue;
        }
        // The socket is the timer's context, so the call is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(openingTimeoutMillis, socket, [this, id] {
            if (auto found = connections_.find(id); found != connections_.end() && !found->second->opened)
                end(id, policyViolation, QStringLiteral("No opening arrived in time."));
        });
        connection->pings = new QTimer(socket);
        connect(connection->pings, &QTimer::timeout, this, [this, id] {
            auto found = connections_.find(id);
            if (found == connections_.end())
                return;
            // Looked at once per ping interval, so a dead peer goes at the first tick past 30
            // seconds, about 40 at the latest.
            if (found->second->heard.elapsed() > silenceLimitMillis) {
                logLine(QStringLiteral("connection %1 went silent").arg(id));
                // close() would wait for a closing handshake this peer may not answer. The abort
                // can run forget() at once, which frees the connection, so nothing may use found
                // afterwards.
                found->second->socket->abort();
                return;
            }
            found->second->socket->ping();
        });
        connection->pings->start(pingIntervalMillis);
    }
}

void Server::receive(quint64 id, const QByteArray& frame) {
    auto found = connections_.find(id);
    if (found == connections_.end() || found->second->closing)
        return;
    Connection& connection = *found->second;
    connection.heard.restart();
    // With 64 requests unanswered the 65th frame ends the connection. The second test stops a
    // client that keeps asking without reading its answers.
    if (connection.inFlight >= maximumRequestsInFlight ||
        connection.socket->bytesToWrite() > maximumUnsentBytes) {
        logRefusal(QStringLiteral("connection %1 has too many requests in flight").arg(id));
        end(id, policyViolation, QStringLiteral("Too many requests in flight: read the answers first."));
        return;
    }
    ++connection.inFlight;
    const std::shared_ptr<Shared> shared = connection.shared;
    {
        std::lock_guard lock(shared->mutex);
        shared->frames.push_back(frame);
        shared->arrived.notify_all();
        // A running job will take the frame itself, in its loop or as the next step of a
        // transaction. The flag is tested and set under the lock the job holds to clear it, so no
        // frame is left behind without a job.
        if (shared->running)
            return;
        shared->running = true;
    }
    pool_->post([this, id, shared](postgres::PostgresEngine& engine) {
        // Called on the worker, while the socket belongs to the server's thread, so the outcome is
        // queued there. Queued calls to one object keep their order, and so do the answers.
        const ConnectionSession::Send send = [this, id](Outcome outcome) {
            QMetaObject::invokeMethod(
                this, [this, id, outcome = std::move(outcome)] { deliver(id, outcome); },
                Qt::QueuedConnection);
        };
        // Lets the session wait for a further frame while it keeps this worker and its engine. An
        // empty result means the connection is gone or nothing came within transactionIdleMillis;
        // each call starts the time anew.
        const ConnectionSession::NextFrame next = [shared]() -> std::optional<QByteArray> {
            std::unique_lock lock(shared->mutex);
            shared->arrived.wait_for(lock, std::chrono::milliseconds(transactionIdleMillis),
                                     [&] { return shared->gone || !shared->frames.empty(); });
            if (shared->gone || shared->frames.empty())
                return std::nullopt;
            QByteArray frame = std::move(shared->frames.front());
            shared->frames.pop_front();
            return frame;
        };
        for (;;) {
            QByteArray frame;
            {
                std::lock_guard lock(shared->mutex);
                // The job ends when the queue is empty, freeing the worker for other connections;
                // the next frame posts a new job.
                if (shared->gone || shared->frames.empty()) {
                    shared->running = false;
                    return;
                }
                frame = std::move(shared->frames.front());
                shared->frames.pop_front();
            }
            // False ends the session. Waiting frames are dropped, and the next turn of the loop
            // sees gone and leaves.
            if (!shared->session.handle(frame, engine, next, send)) {
                std::lock_guard lock(shared->mutex);
                shared->gone = true;
                shared->frames.clear();
            }
        }
    });
}

void Server::deliver(quint64 id, const Outcome& outcome) {
    // The connection may have closed while the worker was busy; its answer is then dropped.
    auto found = connections_.find(id);
    if (found == connections_.end() || found->second->closing)
        return;
    Connection& connection = *found->second;
    if (const Close* close = std::get_if<Close>(&outcome)) {
        logRefusal(QStringLiteral("connection %1 refused: %2").arg(id).arg(close->reason));
        end(id, close->code, close->reason);
        return;
    }
    connection.opened = true;
    // Each answer gives back one of the places that receive() counts.
    --connection.inFlight;
    connection.socket->sendBinaryMessage(std::get<QByteArray>(outcome));
}

void Server::end(quint64 id, quint16 code, const QString& reason) {
    auto found = connections_.find(id);
    if (found == connections_.end() || found->second->closing)
        return;
    Connection& connection = *found->second;
    // From here receive() and deliver() ignore the connection, and a second end() does nothing.
    // The entry stays in the map until the disconnect calls forget().
    connection.closing = true;
    {
        std::lock_guard lock(connection.shared->mutex);
        connection.shared->gone = true;
        connection.shared->frames.clear();
        connection.shared->arrived.notify_all();
    }
    // A close reason takes at most 123 bytes.
    connection.socket->close(QWebSocketProtocol::CloseCode(code), reason.left(120));
}

void Server::forget(quint64 id) {
    auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection* connection = found->second;
    connections_.erase(found);
    {
        std::lock_guard lock(connection->shared->mutex);
        connection->shared->gone = true;
        connection->shared->frames.clear();
        connection->shared->arrived.notify_all();
    }
    // Removing the entry at zero keeps the table from growing with each address ever seen.
    if (--perAddress_[connection->address] <= 0)
        perAddress_.remove(connection->address);
    logLine(
        QStringLiteral("connection %1 closed (code %2)").arg(id).arg(int(connection->socket->closeCode())));
    // This runs inside the socket's own signal, so the socket must outlive the call.
    connection->socket->deleteLater();
    delete connection;
}

// Keeps a flood of refusals out of the log: at most 20 lines per window, over all connections
// together. With 25 refusals, 20 are written and 5 counted; the first refusal after the minute
// reports those 5 and opens a new window.
void Server::logRefusal(const QString& line) {
    constexpr qint64 windowMillis = 60'000;
    constexpr int perWindow = 20;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - refusalWindowStart_ > windowMillis) {
        if (refusalsInWindow_ > perWindow)
            logLine(QStringLiteral("%1 more refusals were not logged").arg(refusalsInWindow_ - perWindow));
        refusalWindowStart_ = now;
        refusalsInWindow_ = 0;
    }
    if (++refusalsInWindow_ <= perWindow)
        logLine(line);
}

} // namespace server
