#pragma once

#include "Auth.h"
#include "Protocol.h"

#include <QUrl>

#include <memory>

namespace cloud {

class RemoteConnection;

// The accounts as the server keeps them, and this client's sign-in there. The sign-in's token is kept
// in the data folder with the address of the server that issued it, and is presented to that server
// alone.
class RemoteAuth : public Auth {
public:
    // Takes the sign-in that the connection's opening resumed, when there is one.
    RemoteAuth(RemoteConnection& connection, QString tokenFile, const std::optional<SessionAccount>& resumed,
               QByteArray token);
    ~RemoteAuth() override;
    RemoteAuth(const RemoteAuth&) = delete;
    RemoteAuth& operator=(const RemoteAuth&) = delete;

    // The token the file holds for the server at the address; none for any other server's.
    static std::optional<QByteArray> persistedToken(const QString& tokenFile, const QUrl& server);

    const std::optional<AuthUser>& currentUser() const override { return user_; }

    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<std::optional<AuthUser>> reload() override;
    QCoro::Task<void> updateDisplayName(QString displayName) override;
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    QCoro::Task<IdTokenResult> idTokenResult(bool forceRefresh = false) override;

    QCoro::Task<std::vector<MultiFactorInfo>> enrolledFactors() override;
    QCoro::Task<TotpSecret> generateTotpSecret() override;
    QCoro::Task<MultiFactorInfo> enrollTotp(TotpSecret secret, QString code,
                                            QString displayName = {}) override;
    QCoro::Task<void> unenroll(QString factorUid) override;

private:
    friend class RemoteResolver;
    void adopt(const Session& session);
    void forget();
    // The server found the sign-in ended (on a call, or when a reconnection's opening resumed none).
    void endedElsewhere();
    void reopened(const OpeningAnswer& answer);

    RemoteConnection& connection_;
    const QString tokenFile_;
    std::optional<AuthUser> user_;
    QByteArray token_;
    std::shared_ptr<RemoteAuth*> self_;
};

} // namespace cloud
