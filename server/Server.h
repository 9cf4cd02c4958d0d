#pragma once

#include "ConnectionSession.h"
#include "WorkerPool.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include <map>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace server {

class DownloadRoute;

// The server's own settings (cloud/Settings.h keys of the group "server"):
//   server/database              the libpq connection string of the PostgreSQL database
//   server/listen                the address to listen on (default 127.0.0.1); any other than a loopback
//                                address needs TLS
//   server/port                  the port (default 8765; 0 takes a free one)
//   server/download_port         the port of the files' download addresses, on the same address with the
//                                same TLS (default 8766; 0 takes a free one)
//   server/public_url            the scheme, host and port clients reach the download port at, when they
//                                reach it by another name (default: http://<listen>:<download port>, or
//                                https:// with TLS)
//   server/tls_certificate       PEM certificate chain: with the key, the server speaks TLS 1.2 or later
//   server/tls_key               PEM private key, readable by its owner alone
//   server/database_connections  worker threads, each with its own database connection (default 4)
// The authenticator secrets are sealed with the key in data_dir (SecretBox).
struct ServerOptions {
    QString database;
    QHostAddress listen;
    quint16 port = 0;
    quint16 downloadPort = 0;
    // Empty: the listen address and the download port.
    QUrl publicUrl;
    QString tlsCertificate;
    QString tlsKey;
    int databaseConnections = 4;

    // Throws CloudError "invalid-argument" with a one-line reason for a value that cannot be used.
    static ServerOptions of(const cloud::Settings& settings);
};

// The WebSocket server: one connection per client, each with its session (ConnectionSession). The
// requests of one connection run one at a time, in order, on the worker pool; different connections'
// run in parallel. Lives on the thread of the event loop that runs it.
class Server : public QObject {
public:
    // Frames of one connection waiting or running before it is refused.
    static constexpr int maximumRequestsInFlight = 64;
    // Answers a connection may leave unread before it is refused.
    static constexpr qint64 maximumUnsentBytes = 64LL * 1024 * 1024;
    static constexpr int maximumConnectionsPerAddress = 32;
    static constexpr int openingTimeoutMillis = 10'000;
    static constexpr int pingIntervalMillis = 10'000;
    // A peer silent this long, pings unanswered, is gone.
    static constexpr int silenceLimitMillis = 30'000;
    // An open transaction holds a database connection: one left idle this long is rolled back.
    static constexpr int transactionIdleMillis = 30'000;

    // Throws CloudError with a one-line reason when the settings cannot serve.
    explicit Server(const cloud::Settings& settings, QObject* parent = nullptr);
    ~Server() override;

    // Starts listening, on the download port too; throws CloudError "unavailable" with a one-line reason
    // when it cannot.
    void listen();
    quint16 port() const;
    quint16 downloadPort() const;
    // Scheme, host and port of the download addresses the file calls give.
    QString downloadBase() const;
    QString describe() const;

private:
    struct Connection;
    struct Shared;

    void accept();
    void receive(quint64 id, const QByteArray& frame);
    void deliver(quint64 id, const Outcome& outcome);
    void end(quint64 id, quint16 code, const QString& reason);
    void forget(quint64 id);
    void logRefusal(const QString& line);

    ServerOptions options_;
    std::unique_ptr<ServerContext> context_;
    QWebSocketServer* server_ = nullptr;
    DownloadRoute* downloads_ = nullptr;
    quint64 nextId_ = 1;
    std::map<quint64, Connection*> connections_;
    QHash<QString, int> perAddress_;
    qint64 refusalWindowStart_ = 0;
    int refusalsInWindow_ = 0;
    // Last, so that it goes first: its threads end before what their jobs reach.
    std::unique_ptr<WorkerPool> pool_;
};

// One line to standard error, with the time.
void logLine(const QString& line);

} // namespace server
