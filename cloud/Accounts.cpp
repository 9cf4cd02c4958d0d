/*
 * Runs registration, password sign-in, second-factor checks, session tokens and reset requests
 * over the AccountRows its callers pass in, where the state lives. A sign-in starts in signIn,
 * which records an attempt, checks the password and returns the enrolled factors. When there are
 * some, confirmSecondFactor has to accept a code before the caller makes a session with
 * startSession; without factors the caller can go straight on. Both steps draw on the same count
 * of recorded attempts for the address.
 */
#include "Accounts.h"

#include "CloudError.h"
#include "Passwords.h"
#include "SecretBox.h"
#include "Settings.h"
#include "Totp.h"

#include <QRegularExpression>

#include <sodium.h>

namespace cloud::Accounts {

namespace {

CloudError userNotFound() {
    return CloudError("user-not-found", QStringLiteral("No account was found for this email."));
}

// Serves the unknown address, the wrong password and the empty password alike, so the answer does
// not tell which of them it was.
CloudError invalidCredential() {
    return CloudError("invalid-credential", QStringLiteral("The email or password is incorrect."));
}

CloudError invalidCode() {
    return CloudError(
        "invalid-verification-code",
        QStringLiteral("The authenticator code is not valid. Enter the current code and try again."));
}

CloudError factorNotFound() {
    return CloudError("mfa-info-not-found",
                      QStringLiteral("That second factor is not enrolled on this account."));
}

// The account when the password is right; none otherwise (unknown address included, at the same cost;
// a password longer than any that can be set is wrong without being hashed).
std::optional<AccountRecord> withPassword(AccountRows& rows, const QString& email, const QString& password) {
    if (Passwords::tooLong(password))
        return std::nullopt;
    const auto stored = rows.passwordOf(email);
    if (!stored) {
        Passwords::spendAsMuchAsACheck(password);
        return std::nullopt;
    }
    if (!Passwords::matches(stored->second, password))
        return std::nullopt;
    return stored->first;
}

} // namespace

CloudError noCurrentUser() {
    return CloudError("no-current-user", QStringLiteral("No user is signed in."));
}

CloudError tokenExpired() {
    return CloudError("user-token-expired", QStringLiteral("The sign-in has ended. Please sign in again."));
}

CloudError tooManyRequests() {
    return CloudError("too-many-requests",
                      QStringLiteral("Too many attempts. Please wait a moment and try again."));
}

QString normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

void checkEmail(const QString& email) {
    static const QRegularExpression form(QStringLiteral("^[^\\s@/\\\\]+@[^\\s@/\\\\]+\\.[^\\s@/\\\\.]+$"));
    bool control = false;
    for (QChar c : email)
        control = control || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    if (email.size() > 254 || control || !form.match(email).hasMatch())
        throw CloudError("invalid-email", QStringLiteral("The email address format is invalid."));
}

// The digest is 32 bytes, so the result is 64 lower-case hex digits. Sessions are stored under
// this text, so a change to its form would leave existing tokens unmatched.
QString tokenHash(const QByteArray& token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.constData()),
                       quint64(token.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

// Applies no address or password rules itself; registerStudent runs them before it calls this.
AccountRecord create(AccountRows& rows, const QString& email, const QString& password, bool staff,
                     const QString& displayName) {
    return rows.insertAccount(email, Passwords::hash(password), staff, displayName.trimmed());
}

void setPassword(AccountRows& rows, const QString& email, const QString& password) {
    if (!rows.replacePassword(email, Passwords::hash(password)))
        throw userNotFound();
}

void setVerified(AccountRows& rows, const QString& email) {
    if (!rows.markVerified(email))
        throw userNotFound();
}

void remove(AccountRows& rows, const QString& email) {
    if (!rows.deleteAccount(email))
        throw userNotFound();
}

// Asks for the factors once per account, so the number of row calls grows with the number of
// accounts.
std::vector<std::pair<AccountRecord, std::size_t>> withFactorCounts(AccountRows& rows) {
    std::vector<std::pair<AccountRecord, std::size_t>> all;
    for (const AccountRecord& account : rows.accounts())
        all.emplace_back(account, rows.factors(account.uid).size());
    return all;
}

AccountRecord registerStudent(AccountRows& rows, const QString& email, const QString& password,
                              const Settings& settings) {
    const QString address = normalizedEmail(email);
    checkEmail(address);
    const QString staffDomain = settings.staffEmailDomain().trimmed().toLower();
    // The empty test is needed because every string ends with the empty string; without it, an
    // unset staff domain would refuse every registration.
    if ((!staffDomain.isEmpty() && address.endsWith(staffDomain)) || address == settings.mainAdminEmail())
        throw CloudError("operation-not-allowed",
                         QStringLiteral("Staff accounts are created by an administrator, not registered."));
    Passwords::check(password);
    return create(rows, address, password, false, QString());
}

PasswordSignIn signIn(AccountRows& rows, const QString& email, const QString& password) {
    const QString address = normalizedEmail(email);
    checkEmail(address);
    // Recorded before the password is looked at, so that an attempt counts even if the check fails
    // or the call is cut short.
    const auto attempt = rows.recordAttempt(address, maximumFailures, failureWindowMicros);
    if (!attempt)
        throw tooManyRequests();
    // An empty password is refused without reading the account, whatever the address, and its
    // attempt stays recorded.
    const auto account = password.isEmpty() ? std::nullopt : withPassword(rows, address, password);
    if (!account)
        throw invalidCredential();
    // With factors, just this attempt is withdrawn and earlier failures stay. After four failures,
    // a right password goes from five recorded attempts back to four, which leaves room for one
    // try at the code; a wrong code then makes five and the next attempt is refused.
    PasswordSignIn outcome{*account, rows.factors(account->uid)};
    // Right, but not finished: the second factor's code is an attempt of its own.
    if (outcome.factors.empty())
        rows.clearFailures(address);
    else
        rows.forgetAttempt(*attempt);
    return outcome;
}

void confirmSecondFactor(AccountRows& rows, const SecretBox& box, const AccountRecord& account,
                         const QString& factorUid, const QString& code) {
    // A refused code stays recorded as a failure of the address.
    if (!rows.recordAttempt(account.email, maximumFailures, failureWindowMicros))
        throw tooManyRequests();
    const auto stored = rows.factor(account.uid, factorUid);
    if (!stored)
        throw factorNotFound();
    const QString secret = box.open(stored->sealedSecret);
    // Whole seconds go to the step search: 90500000 microseconds become 90.
    const qint64 now = rows.now().micros;
    const auto step = Totp::matchingStep(Totp::decodeSecret(secret), code.trimmed(), now / 1000000);
    // A code is accepted once: a step at or before the last accepted one is a replay, and of several
    // taking the same step at once only one gets it.
    if (!step || !rows.useStep(factorUid, *step))
        throw invalidCode();
    // Reached after an accepted code alone; clears this call's own attempt together with the
    // earlier failures of the address.
    rows.clearFailures(account.email);
}

// The caller gets the only plain copy of the token; it cannot be recovered from the stored hash.
// Nothing here asks whether a second factor was passed, so confirmSecondFactor has to come first
// for an account that has one.
QByteArray startSession(AccountRows& rows, const QString& accountUid, const QString& secondFactorUid) {
    const QByteArray token = Passwords::randomHex(32).toLatin1();
    rows.insertSession(tokenHash(token), accountUid, secondFactorUid);
    return token;
}

void requestPasswordReset(AccountRows& accounts, DocumentRows& documents, const QString& email) {
    const QString address = normalizedEmail(email);
    checkEmail(address);
    if (!accounts.findAccount(address))
        return;
    // The interval is tested and marked inside the same atomic block that adds the document. The
    // inner return leaves just the lambda, so a repeated request ends normally without queuing
    // anything.
    documents.atomically([&] {
        if (!accounts.recordResetRequest(address, resetIntervalMicros))
            return;
        const Map request{{"email", address}, {"status", "queued"}, {"createdAt", ServerTimestamp{}}};
        documents.add(Path{"passwordResetRequests"}, request);
    });
}

std::vector<FactorRecord> factors(AccountRows& rows, const QString& accountUid) {
    return rows.factors(accountUid);
}

AuthUser userOf(const AccountRecord& account) {
    return AuthUser{account.uid, account.email, account.displayName, account.verified, account.staff};
}

// Microseconds become fractional seconds: 1500000 gives 1.5.
MultiFactorInfo factorInfo(const FactorRecord& factor) {
    return MultiFactorInfo{factor.uid, factor.displayName, factor.factorId,
                           double(factor.enrolledAtMicros) / 1e6};
}

// Without a second factor the two claims about it are left out, not set to empty text.
IdTokenResult idToken(const AuthUser& user, const QString& secondFactorUid) {
    Map firebase{{"sign_in_provider", "password"}};
    if (!secondFactorUid.isEmpty()) {
        firebase.set("sign_in_second_factor", "totp");
        firebase.set("second_factor_identifier", secondFactorUid);
    }
    IdTokenResult result;
    result.claims = Map{{"email", user.email},
                        {"email_verified", user.emailVerified},
                        {"staff", user.staff},
                        {"firebase", firebase}};
    return result;
}

// The code proves that the authenticator holds the secret before anything is stored. Its step is
// saved with the factor as already used, so the enrolment code cannot serve again for a sign-in.
FactorRecord enrollTotp(AccountRows& rows, const SecretBox& box, const QString& accountUid,
                        const QString& secret, const QString& code, const QString& displayName) {
    const qint64 now = rows.now().micros;
    const auto step = Totp::matchingStep(Totp::decodeSecret(secret), code.trimmed(), now / 1000000);
    if (!step)
        throw invalidCode();
    const FactorRecord factor{Passwords::randomHex(12), displayName.trimmed(), QStringLiteral("totp"), now};
    // Spaces are dropped and letters raised before sealing, so "abcd efgh" is stored as "ABCDEFGH"
    // under the seal.
    rows.insertFactor(accountUid, factor,
                      StoredFactor{box.seal(QString(secret).toUpper().remove(' ')), *step});
    return factor;
}

void unenroll(AccountRows& rows, const QString& accountUid, const QString& factorUid) {
    if (!rows.removeFactor(accountUid, factorUid))
        throw factorNotFound();
}

} // namespace cloud::Accounts
