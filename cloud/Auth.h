#pragma once

#include "CloudError.h"
#include "Value.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cloud {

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

// Finishes a sign-in that stopped at the second factor. A wrong code fails and the resolver can be
// tried again; failures count towards the address's sign-in throttling.
class MultiFactorResolver {
public:
    virtual ~MultiFactorResolver() = default;
    const std::vector<MultiFactorInfo>& hints() const { return hints_; }
    virtual QCoro::Task<AuthUser> resolveSignIn(QString factorUid, QString code) = 0;

protected:
    explicit MultiFactorResolver(std::vector<MultiFactorInfo> hints)
        : hints_(std::move(hints)) {}

private:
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

// E-mail and password accounts, the sign-in of this window and the authenticator second factor. Every
// operation resumes its caller from the event loop; failures are CloudError with the account codes
// ("invalid-email", "invalid-credential", "weak-password", ...).
class Auth {
public:
    virtual ~Auth() = default;

    virtual const std::optional<AuthUser>& currentUser() const = 0;
    // Called on the event loop after the local sign-in ended because it was found ended elsewhere
    // (signed out in another window, password changed, account removed).
    void setSignInEndedHandler(std::function<void()> handler) { signInEnded_ = std::move(handler); }

    // Registration from the application: never a staff-domain address nor the main administrator's
    // ("operation-not-allowed"). The new account is signed in.
    virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) = 0;
    // Throws MultiFactorError when the account has a second factor.
    virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<void> signOut() = 0;
    // Reads the account again (verified flag, name, staff flag); signs out locally when the sign-in was
    // ended elsewhere.
    virtual QCoro::Task<std::optional<AuthUser>> reload() = 0;
    virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
    // Queues a reset request for a known address, at most one a minute; unknown addresses and repeated
    // requests are answered the same way.
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
    virtual QCoro::Task<IdTokenResult> idTokenResult(bool forceRefresh = false) = 0;

    virtual QCoro::Task<std::vector<MultiFactorInfo>> enrolledFactors() = 0;
    virtual QCoro::Task<TotpSecret> generateTotpSecret() = 0;
    virtual QCoro::Task<MultiFactorInfo> enrollTotp(TotpSecret secret, QString code,
                                                    QString displayName = {}) = 0;
    virtual QCoro::Task<void> unenroll(QString factorUid) = 0;

protected:
    // Tells the handler that the local sign-in ended because it was found ended elsewhere.
    void signInEndedElsewhere() const {
        if (signInEnded_)
            signInEnded_();
    }

private:
    std::function<void()> signInEnded_;
};

} // namespace cloud
