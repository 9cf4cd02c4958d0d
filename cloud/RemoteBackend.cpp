/*
 * Builds a client-side backend whose database, storage and sign-in all work over one connection to
 * a server. open() runs in a fixed order: it checks the address and the timeout, adds the CA file,
 * reads the persisted token and then connects. The server's opening answer supplies the settings
 * that override the client's own and the account that RemoteAuth starts with. A CloudError from
 * those steps leaves as "unavailable" with a tidied sentence. The parts hold the connection by
 * reference, so it is made before them and destroyed after them.
 */
#include "RemoteBackend.h"

#include "DataFolder.h"

#include <QDir>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>

namespace cloud {

namespace {

constexpr int defaultConnectTimeoutSeconds = 5;

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The server's address, or the reason it cannot be used.
QUrl serverAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw CloudError("unavailable", QStringLiteral("backend/url is not a valid address."));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw CloudError(
            "unavailable",
            QStringLiteral("backend/url must name the server alone, without a user, query or fragment."));
    if (url.scheme() == QLatin1String("wss"))
        return url;
    if (url.scheme() != QLatin1String("ws"))
        throw CloudError("unavailable",
                         QStringLiteral("backend/url must begin with wss:// (or ws:// on this machine)."));
    // A plain connection would carry the sign-in's token in the clear.
    if (!isLoopback(url.host()))
        throw CloudError(
            "unavailable",
            QStringLiteral("backend/url: a plain ws:// address is accepted only for this machine; "
                           "use wss:// for %1.")
                .arg(url.host()));
    return url;
}

// An empty setting gives 5000 and "2.5" gives 2500. The cap of 600 seconds keeps the product at
// 600000 or less, well within an int.
int connectTimeoutMillis(const Settings& settings) {
    const QString text = settings.value("backend/connect_timeout").trimmed();
    if (text.isEmpty())
        return defaultConnectTimeoutSeconds * 1000;
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    // Written as !(seconds > 0) rather than seconds <= 0 so that a NaN, for which both comparisons
    // are false, is refused too.
    if (!ok || !(seconds > 0) || seconds > 600)
        throw CloudError(
            "unavailable",
            QStringLiteral("backend/connect_timeout must be a number of seconds above 0 and at most 600."));
    return int(seconds * 1000);
}

// The CA file is added to the process's authorities, so that the images the server's download addresses
// name are trusted too; nothing is replaced.
void trustCaFile(const Settings& settings) {
    const QString file = settings.value("backend/ca_file").trimmed();
    if (file.isEmpty())
        return;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file, QSsl::Pem);
    if (authorities.isEmpty())
        throw CloudError("unavailable",
                         QStringLiteral("backend/ca_file %1 holds no readable PEM certificate.").arg(file));
    // The default configuration is copied, extended and set back, which affects sockets that take
    // their configuration afterwards; those that already exist keep theirs.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// The client's settings with the server's values of what the server decides; one line on standard error
// when the client's own differ.
Settings withServerSettings(Settings settings, const Settings& server, const QUrl& address) {
    QStringList differing;
    for (const QString& key : serverSettingKeys()) {
        // The comparison must come before the overwrite, or no key would ever be reported as
        // differing.
        if (settings.value(key) != server.value(key))
            differing << key;
        settings.set(key, server.value(key));
    }
    if (!differing.isEmpty()) {
        const QString line = QStringLiteral("velmora: the server %1 sets %2 differently from this client's "
                                            "settings; the server's values apply.")
                                 .arg(address.toDisplayString(), differing.join(QStringLiteral(", ")));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
    return settings;
}

} // namespace

std::unique_ptr<RemoteBackend> RemoteBackend::open(const Settings& settings) {
    if (settings.offline())
        throw CloudError("unavailable", QStringLiteral("The backend is switched off in the settings."));
    try {
        const QUrl address = serverAddress(settings.backendUrl());
        const int timeout = connectTimeoutMillis(settings);
        // Must precede the making of the connection, whose socket starts from the default TLS
        // configuration.
        trustCaFile(settings);
        const QString tokenFile =
            QDir(preparedDataFolder(settings.dataDir())).filePath("server-signed-in.token");
        const std::optional<QByteArray> token = RemoteAuth::persistedToken(tokenFile, address);
        auto connection = std::make_unique<RemoteConnection>(address);
        const OpeningAnswer answer = connection->open(token, timeout);
        // The constructor is private, so make_unique cannot reach it. RemoteAuth follows in a
        // second step because it needs the connection at its final owner.
        std::unique_ptr<RemoteBackend> backend(
            new RemoteBackend(withServerSettings(settings, answer.settings, address), std::move(connection)));
        backend->auth_ = std::make_unique<RemoteAuth>(*backend->connection_, tokenFile, answer.account,
                                                      token.value_or(QByteArray()));
        return backend;
    } catch (const CloudError& error) {
        // The caller names the server; the reason is one sentence.
        QString reason = error.message();
        // Turns "no answer within 5000 ms" into "No answer within 5000 ms."; an empty message
        // skips the capital, since it has no first character.
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        if (!reason.endsWith(u'.'))
            reason += u'.';
        throw CloudError("unavailable", reason);
    }
}

// database_ and storage_ are initialised from *connection_, so connection_ has to stay declared
// before them in the class.
RemoteBackend::RemoteBackend(Settings settings, std::unique_ptr<RemoteConnection> connection)
    : settings_(std::move(settings))
    , connection_(std::move(connection))
    , database_(*connection_)
    , storage_(*connection_) {}

// Runs before any member is destroyed, which matters because ~RemoteDatabase blocks until its
// transaction thread has finished.
RemoteBackend::~RemoteBackend() {
    // A transaction's function waiting on its step gets its failure, so the database can end.
    connection_->shutDown();
}

QCoro::Task<std::vector<UnreferencedFile>> RemoteBackend::unreferencedFilesOf(QString studentAddress) {
    co_return co_await connection_->call<std::vector<UnreferencedFile>>(Operation::UnreferencedFilesOf,
                                                                        studentAddress, CallKind::Documents);
}

} // namespace cloud
