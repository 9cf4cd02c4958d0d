#pragma once

#include "Auth.h"
#include "Engine.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace cloud {

class SecretBox;
class Settings;

// The account logic, written once over the engine's account rows: the data folder's window runs it on
// its worker, a server for each connection. Who is signed in is passed in, never taken from the process.
namespace Accounts {

// Sign-in throttling: this many failures of one address within the window refuse further attempts
// until the oldest of them leaves the window.
inline constexpr int maximumFailures = 5;
inline constexpr qint64 failureWindowMicros = 15LL * 60 * 1000 * 1000;
// At most one password reset request of an address in this interval.
inline constexpr qint64 resetIntervalMicros = 60LL * 1000 * 1000;

// Trimmed and lower-cased.
QString normalizedEmail(const QString& email);
// Throws "invalid-email" unless the (normalized) address has the form name@host.domain and holds no
// control or formatting character (such as a right-to-left override).
void checkEmail(const QString& email);
// What is stored of a sign-in token: its SHA-256, hex.
QString tokenHash(const QByteArray& token);

// The refusals of account calls that the sides serving them give too: "no-current-user",
// "user-token-expired" for a sign-in ended elsewhere, and "too-many-requests".
CloudError noCurrentUser();
CloudError tokenExpired();
CloudError tooManyRequests();

// The owner's calls. The address must be normalized and checked.
// Throws "email-already-in-use" when the address has an account.
AccountRecord create(AccountRows& rows, const QString& email, const QString& password, bool staff,
                     const QString& displayName);
// Replaces the password and ends every sign-in of the account. Throws "user-not-found".
void setPassword(AccountRows& rows, const QString& email, const QString& password);
// Throws "user-not-found".
void setVerified(AccountRows& rows, const QString& email);
// Removes the account with its factors and sign-ins. Throws "user-not-found".
void remove(AccountRows& rows, const QString& email);
// Every account, with how many second factors each has enrolled.
std::vector<std::pair<AccountRecord, std::size_t>> withFactorCounts(AccountRows& rows);

// Registration from the application: never a staff-domain address nor the main administrator's
// ("operation-not-allowed"), as the settings name them.
AccountRecord registerStudent(AccountRows& rows, const QString& email, const QString& password,
                              const Settings& settings);

// A password sign-in whose password was right. With factors, the account still needs its second factor
// and no sign-in was made.
struct PasswordSignIn {
    AccountRecord account;
    std::vector<FactorRecord> factors;
};
// Throws "invalid-credential" for a wrong password or an unknown address (at the same cost), and
// "too-many-requests" once the address reached the throttle. The attempt counts as a failure until the
// password proves right.
PasswordSignIn signIn(AccountRows& rows, const QString& email, const QString& password);
// Checks the second factor's code of an account whose password was right: counted as an attempt, a code
// accepted once. Throws "too-many-requests", "mfa-info-not-found" or "invalid-verification-code".
void confirmSecondFactor(AccountRows& rows, const SecretBox& box, const AccountRecord& account,
                         const QString& factorUid, const QString& code);
// A new sign-in of the account; returns its token, of which only the hash is stored.
QByteArray startSession(AccountRows& rows, const QString& accountUid, const QString& secondFactorUid);

// Queues a reset request for a known address, at most one an interval; unknown addresses and repeated
// requests are answered the same way, with nothing.
void requestPasswordReset(AccountRows& accounts, DocumentRows& documents, const QString& email);

std::vector<FactorRecord> factors(AccountRows& rows, const QString& accountUid);

// The records as the application and the wire see them.
AuthUser userOf(const AccountRecord& account);
MultiFactorInfo factorInfo(const FactorRecord& factor);
// The claims of a sign-in of the account, with the second factor it passed ("" for none).
IdTokenResult idToken(const AuthUser& user, const QString& secondFactorUid);
// Enrols the authenticator secret once a current code of it is given; throws "invalid-verification-code".
FactorRecord enrollTotp(AccountRows& rows, const SecretBox& box, const QString& accountUid,
                        const QString& secret, const QString& code, const QString& displayName);
// Throws "mfa-info-not-found" when the account has no such factor.
void unenroll(AccountRows& rows, const QString& accountUid, const QString& factorUid);

} // namespace Accounts

} // namespace cloud
