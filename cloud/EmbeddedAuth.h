#pragma once

#include "Auth.h"
#include "Engine.h"
#include "SecretBox.h"
#include "Settings.h"
#include "Worker.h"

#include <memory>

namespace cloud {

class DocumentStore;

// The accounts of the data folder and its persisted sign-in. Every operation runs on the backend's
// worker.
class EmbeddedAuth : public Auth {
public:
    // Restores the sign-in persisted in the data folder, when it is still valid, as a sign-in of this
    // window's own: each window (process) on a folder has its own sign-in, which its sign-out or next
    // sign-in ends without ending another window's. The persisted sign-in is the latest one made on the
    // folder; a window's sign-out forgets it unless another window has signed in since.
    EmbeddedAuth(Worker& worker, DocumentStore& documents, const Settings& settings, const QString& dataDir);
    ~EmbeddedAuth() override;
    EmbeddedAuth(const EmbeddedAuth&) = delete;
    EmbeddedAuth& operator=(const EmbeddedAuth&) = delete;

    const std::optional<AuthUser>& currentUser() const override { return user_; }

    // The check every document, file and account call of the current sign-in runs on the worker before
    // its work, taken when the call is made: one lookup that throws "user-token-expired" once the
    // sign-in has ended elsewhere (signed out in another process, password changed, account removed).
    // The local sign-in then ends too, and the handler below is told. Nobody signed in: no check.
    SessionCheck sessionCheck() const;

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

    // Where the persisted sign-in's token is kept.
    const QString& tokenFile() const { return tokenFile_; }

private:
    friend class EmbeddedResolver;
    void adopt(const SessionRecord& session, QByteArray token, QByteArray persistedToken);
    void forget();
    // The sign-in of the token was found ended elsewhere: ends it here when it is still the current one.
    void endedElsewhere(const QByteArray& token);

    Worker& worker_;
    DocumentStore& documents_;
    Settings settings_;
    QString tokenFile_;
    SecretBox factorSecrets_;
    std::optional<AuthUser> user_;
    // This window's own sign-in.
    QByteArray token_;
    QString tokenHash_;
    // The folder's persisted sign-in this window made or started from.
    QByteArray persistedToken_;
    QString secondFactorUid_;
    std::shared_ptr<EmbeddedAuth*> self_;
};

} // namespace cloud
