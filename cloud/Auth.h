#pragma once

#include "AuthStore.h"
#include "CloudError.h"
#include "SecretBox.h"
#include "Settings.h"
#include "Value.h"
#include "Worker.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cloud {

class DocumentStore;

// The signed-in account as the application sees it.
struct AuthUser {
    QString uid;
    QString email;
    QString displayName;
    bool emailVerified = false;
    bool staff = false; // provisioned as staff by velmora-admin
};

// An enrolled second factor.
struct MultiFactorInfo {
    QString uid;
    QString displayName;       // empty when it has none
    QString factorId;          // "totp"
    double enrollmentTime = 0; // seconds since the epoch
};

// A fresh authenticator secret, not yet enrolled.
struct TotpSecret {
    QString secretKey; // base32
    // The authenticator set-up address (otpauth://totp/...).
    QString generateQrCodeUrl(const QString& accountName, const QString& issuer) const;
};

struct IdTokenResult {
    // "email", "email_verified", "staff" and "firebase" (a map with "sign_in_provider" and, after a
    // sign-in with a second factor, "sign_in_second_factor" and "second_factor_identifier").
    Map claims;
};

class Auth;

// Finishes a sign-in that stopped at the second factor. A wrong code fails and the resolver can be
// tried again; failures count towards the address's sign-in throttling.
class MultiFactorResolver {
public:
    const std::vector<MultiFactorInfo>& hints() const { return hints_; }
    QCoro::Task<AuthUser> resolveSignIn(QString factorUid, QString code);

private:
    friend class Auth;
    MultiFactorResolver(std::shared_ptr<Auth*> auth, AccountRecord account,
                        std::vector<MultiFactorInfo> hints)
        : auth_(std::move(auth))
        , account_(std::move(account))
        , hints_(std::move(hints)) {}

    std::shared_ptr<Auth*> auth_;
    AccountRecord account_;
    std::vector<MultiFactorInfo> hints_;
};

// A sign-in whose password was right but whose account needs its second factor.
class MultiFactorError : public CloudError {
public:
    explicit MultiFactorError(std::shared_ptr<MultiFactorResolver> resolver)
        : CloudError(QStringLiteral("multi-factor-auth-required"),
                     QStringLiteral("Enter the code from your authenticator app to finish signing in."))
        , resolver_(std::move(resolver)) {}

    MultiFactorResolver& resolver() const { return *resolver_; }

private:
    std::shared_ptr<MultiFactorResolver> resolver_;
};

// E-mail and password accounts of the data folder, the persisted sign-in and the authenticator second
// factor. Every operation runs on the backend's worker and resumes on the event loop; failures are
// CloudError with the account codes ("invalid-email", "invalid-credential", "weak-password", ...).
class Auth {
public:
    // Restores the sign-in persisted in the data folder, when it is still valid, as a sign-in of this
    // window's own: each window (process) on a folder has its own sign-in, which its sign-out or next
    // sign-in ends without ending another window's. The persisted sign-in is the latest one made on the
    // folder; a window's sign-out forgets it unless another window has signed in since.
    Auth(Worker& worker, DocumentStore& documents, const Settings& settings, const QString& dataDir);
    ~Auth();
    Auth(const Auth&) = delete;
    Auth& operator=(const Auth&) = delete;

    const std::optional<AuthUser>& currentUser() const { return user_; }

    // The check every document, file and account call of the current sign-in runs on the worker before
    // its work, taken when the call is made: one lookup that throws "user-token-expired" once the
    // sign-in has ended elsewhere (signed out in another process, password changed, account removed).
    // The local sign-in then ends too, and the handler below is told. Nobody signed in: no check.
    SessionCheck sessionCheck() const;
    // Called on the event loop after the local sign-in ended because it was found ended elsewhere.
    void setSignInEndedHandler(std::function<void()> handler) { signInEnded_ = std::move(handler); }

    // Registration from the application: never a staff-domain address nor the main administrator's
    // ("operation-not-allowed"). The new account is signed in.
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password);
    // Throws MultiFactorError when the account has a second factor.
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<void> signOut();
    // Reads the account again (verified flag, name, staff flag); signs out locally, as the session check
    // does, when the sign-in was ended elsewhere (sign-out in another process, password change, account
    // removal).
    QCoro::Task<std::optional<AuthUser>> reload();
    QCoro::Task<void> updateDisplayName(QString displayName);
    // Queues a reset request for a known address, at most one a minute; unknown addresses and repeated
    // requests are answered the same way.
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<IdTokenResult> idTokenResult(bool forceRefresh = false);

    QCoro::Task<std::vector<MultiFactorInfo>> enrolledFactors();
    QCoro::Task<TotpSecret> generateTotpSecret();
    QCoro::Task<MultiFactorInfo> enrollTotp(TotpSecret secret, QString code, QString displayName = {});
    QCoro::Task<void> unenroll(QString factorUid);

    // Where the persisted sign-in's token is kept.
    const QString& tokenFile() const { return tokenFile_; }

private:
    friend class MultiFactorResolver;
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
    std::function<void()> signInEnded_;
    std::shared_ptr<Auth*> self_;
};

} // namespace cloud
