#pragma once

#include "cloud/AccessRules.h"
#include "cloud/Auth.h"
#include "cloud/Engine.h"
#include "cloud/Protocol.h"
#include "cloud/SecretBox.h"
#include "cloud/Settings.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <variant>

namespace postgres {
class PostgresEngine;
class PostgresRows;
} // namespace postgres

namespace server {

// What every connection of one server shares: its settings, the key that seals the authenticator
// secrets, and the bound on password hashes at once.
class ServerContext {
public:
    // An upload is assembled in memory up to cloud::maximumFileBytes: this many at once across the server.
    static constexpr int maximumUploadsAtOnce = 8;

    ServerContext(cloud::Settings settings, cloud::SecretBox box);

    const cloud::Settings& settings() const { return settings_; }
    const cloud::SecretBox& box() const { return box_; }
    // Each hash takes 64 MiB and a core: at most one per core at once, the others wait their turn.
    std::counting_semaphore<>& hashing() { return hashing_; }
    std::counting_semaphore<>& uploads() { return uploads_; }

    // Scheme, host and port of the download addresses; set before the first connection is served.
    const QString& downloadBase() const { return downloadBase_; }
    void setDownloadBase(QString base) { downloadBase_ = std::move(base); }

private:
    cloud::Settings settings_;
    cloud::SecretBox box_;
    std::counting_semaphore<> hashing_;
    std::counting_semaphore<> uploads_{maximumUploadsAtOnce};
    QString downloadBase_;
};

// The address a stored file is fetched from at the download route: the base, "/files/", the path with
// each segment percent-encoded, and the file's download token.
QUrl downloadAddress(const QString& base, const cloud::StoredFile& file);

// The end of a connection, with a WebSocket close code and a one-line reason that names what was wrong,
// never what the frame held.
struct Close {
    quint16 code = 1002;
    QString reason;
};
using Outcome = std::variant<QByteArray, Close>;

// One client connection's session, apart from its socket: it takes the client's frames in order and
// gives the encoded answers. Who asks is only ever the connection's own sign-in, checked in the database
// at every call, and the server's settings. One thread at a time.
class ConnectionSession {
public:
    // Password sign-ins, registrations and second-factor codes one connection may try.
    static constexpr int maximumSignInAttempts = 20;
    // A second-factor challenge lives this long.
    static constexpr qint64 challengeLifeMicros = 5LL * 60 * 1000 * 1000;

    using Send = std::function<void(Outcome)>;
    // The connection's next frame while a transaction holds the engine; none once the connection is gone
    // or stayed idle too long.
    using NextFrame = std::function<std::optional<QByteArray>()>;

    explicit ConnectionSession(ServerContext& context)
        : context_(context) {}

    // Handles one frame and sends what it gives; false once the connection is to end (a Close was sent).
    bool handle(const QByteArray& frame, postgres::PostgresEngine& engine, const NextFrame& next,
                const Send& send);

    bool isSignedIn() const { return user_.has_value(); }

private:
    struct Challenge {
        QString id;
        cloud::AccountRecord account;
        qint64 expiresAtMicros = 0;
    };

    void open(const QByteArray& frame, postgres::PostgresEngine& engine, const Send& send);
    // The request, or a Close sent for a frame that is not one.
    std::optional<cloud::Request> request(const QByteArray& frame, const Send& send);
    cloud::Value run(const cloud::Request& request, postgres::PostgresEngine& engine, const NextFrame& next,
                     const Send& send);
    cloud::Value runAccountCall(const cloud::Request& request, postgres::PostgresRows& rows);
    // BeginPut, PutChunk and EndPut; none for the other calls.
    std::optional<cloud::Value> runUpload(const cloud::Request& request, postgres::PostgresEngine& engine);
    cloud::Value runFileCall(const cloud::Request& request, postgres::PostgresRows& rows);
    // Serves the steps of one transaction until its commit, its rollback or the connection's end.
    void transaction(postgres::PostgresEngine& engine, const NextFrame& next, const Send& send);

    // Throws "user-token-expired", forgetting the sign-in, when it ended elsewhere.
    void checkSession(postgres::PostgresRows& rows);
    const cloud::AuthUser& currentUser() const;
    cloud::Principal principal() const;
    void countSignInAttempt();
    cloud::Session startSession(postgres::PostgresRows& rows, const cloud::AccountRecord& account,
                                const QString& secondFactorUid);
    void forget();

    // A file on its way up: its bytes are held here until its end stores them in one step, so nothing of
    // it is stored when the connection ends first.
    struct Upload {
        QString path;
        qint64 size = 0;
        QByteArray bytes;
        // One of the server's upload places, given back with the upload.
        struct Place {
            std::counting_semaphore<>* uploads;
            ~Place() { uploads->release(); }
        };
        std::unique_ptr<Place> place;
    };

    ServerContext& context_;
    std::optional<Upload> upload_;
    bool opened_ = false;
    bool ended_ = false;
    std::optional<quint64> lastRequestId_;
    std::optional<cloud::AuthUser> user_;
    QString tokenHash_;
    QString secondFactorUid_;
    std::optional<Challenge> challenge_;
    // The authenticator secret generated for this sign-in: the only one it may enrol.
    QString totpSecret_;
    int signInAttempts_ = 0;
};

} // namespace server
