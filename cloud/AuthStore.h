#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace cloud {

class SecretBox;
class SqliteConnection;

struct AccountRecord {
    QString uid;
    QString email;
    QString displayName;
    bool verified = false;
    bool staff = false;
};

struct FactorRecord {
    QString uid;
    QString displayName;
    QString factorId; // "totp"
    qint64 enrolledAtMicros = 0;
};

struct SessionRecord {
    AccountRecord account;
    QString secondFactorUid; // empty when the sign-in passed no second factor
};

// The account tables beside the documents, in the same database. Everything here runs on the backend's
// worker thread against its connection; the application reaches it through Auth, velmora-admin directly.
// Passwords are kept only as Argon2id hashes, sign-in tokens only as SHA-256 hashes.
class AuthStore {
public:
    // Sign-in throttling: this many failures of one address within the window refuse further attempts
    // until the oldest of them leaves the window.
    static constexpr int maximumFailures = 5;
    static constexpr qint64 failureWindowMicros = 15LL * 60 * 1000 * 1000;

    static void createSchema(SqliteConnection& db);

    // Trimmed and lower-cased.
    static QString normalizedEmail(const QString& email);
    // Throws "invalid-email" unless the (normalized) address has the form name@host.domain and holds no
    // control or formatting character (such as a right-to-left override).
    static void checkEmail(const QString& email);

    static std::optional<AccountRecord> findAccount(SqliteConnection& db, const QString& email);
    // Throws "email-already-in-use" when the address has an account. The address must be checked.
    static AccountRecord createAccount(SqliteConnection& db, const QString& email, const QString& password,
                                       bool staff, const QString& displayName);
    // The account when the password is right; none otherwise (unknown address included, at the same cost;
    // a password longer than any that can be set is wrong without being hashed).
    static std::optional<AccountRecord> verifyPassword(SqliteConnection& db, const QString& email,
                                                       const QString& password);
    // Replaces the password and ends every sign-in of the account. Throws "user-not-found".
    static void setPassword(SqliteConnection& db, const QString& email, const QString& password);
    static void setVerified(SqliteConnection& db, const QString& email);
    static void setDisplayName(SqliteConnection& db, const QString& uid, const QString& displayName);
    // Removes the account with its factors and sign-ins. Throws "user-not-found".
    static void removeAccount(SqliteConnection& db, const QString& email);
    static std::vector<AccountRecord> accounts(SqliteConnection& db);

    // Sign-ins: the token is returned to be kept by the caller; only its hash is stored.
    static QByteArray createSession(SqliteConnection& db, const QString& uid, const QString& secondFactorUid);
    static std::optional<SessionRecord> findSession(SqliteConnection& db, const QByteArray& token);
    static void removeSession(SqliteConnection& db, const QByteArray& token);
    // Whether the sign-in is still valid (its account exists and it was not ended): one lookup by the
    // token's hash, for the check every call makes.
    static bool sessionExists(SqliteConnection& db, const QString& tokenHash);
    static QString tokenHash(const QByteArray& token);

    // Throttling of one address. An attempt is checked against the limit and recorded as a failure in
    // one write transaction, before its password or code is looked at, so parallel attempts from several
    // processes cannot pass the limit together. Returns the attempt, or none when the limit is reached.
    static std::optional<qint64> recordAttempt(SqliteConnection& db, const QString& email, qint64 nowMicros);
    // An attempt that turned out right without finishing the sign-in (a second factor is still needed).
    static void forgetAttempt(SqliteConnection& db, qint64 attempt);
    static void clearFailures(SqliteConnection& db, const QString& email);

    // Password-reset requests: true, and the time recorded, when the address had none in the last minute.
    static bool mayRequestReset(SqliteConnection& db, const QString& email, qint64 nowMicros);

    // Second factors. Their secrets are stored sealed with the folder's key.
    static std::vector<FactorRecord> factors(SqliteConnection& db, const QString& accountUid);
    static FactorRecord addFactor(SqliteConnection& db, const SecretBox& box, const QString& accountUid,
                                  const QString& secret, const QString& displayName, qint64 step,
                                  qint64 nowMicros);
    static bool removeFactor(SqliteConnection& db, const QString& accountUid, const QString& factorUid);
    // The factor's secret and the last time step a code of it was accepted.
    struct FactorSecret {
        QString secret;
        qint64 lastStep = 0;
    };
    static std::optional<FactorSecret> factorSecret(SqliteConnection& db, const SecretBox& box,
                                                    const QString& accountUid, const QString& factorUid);
    // Seals the secrets stored in the clear before secrets were sealed.
    static void sealFactorSecrets(SqliteConnection& db, const SecretBox& box);
    static void markStepUsed(SqliteConnection& db, const QString& factorUid, qint64 step);
};

} // namespace cloud
