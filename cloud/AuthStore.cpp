/*
 * Keeps accounts, sign-in sessions, second factors, failed attempts and reset times in SQLite
 * tables, through a connection that the caller passes to each operation. createSchema has to run
 * before the other calls. Sessions and factors hang on an account's uid, while failures and reset
 * times are kept by email and so need no account. Operations that read before they write do both
 * in one Transaction and commit at the end; an early return or a throw leaves without committing.
 * Emails are matched exactly as given, so callers normalize them first.
 */
#include "AuthStore.h"

#include "Clock.h"
#include "CloudError.h"
#include "Passwords.h"
#include "SecretBox.h"
#include "Sqlite.h"

#include <QRegularExpression>

#include <sodium.h>
#include <sqlite3.h>

namespace cloud {

namespace {

// One minute, in the microseconds that the nowMicros arguments use.
constexpr qint64 resetIntervalMicros = 60LL * 1000 * 1000;

// Relies on the column order of accountColumns: uid, email, display name, verified, staff at 0 to
// 4. A query that selects more has to put the extra columns from 5 on.
AccountRecord readAccount(Statement& row) {
    return AccountRecord{row.text(0), row.text(1), row.text(2), row.integer(3) != 0, row.integer(4) != 0};
}

// Shared by the queries that feed readAccount; change the order here and there together, and in
// findSession, which spells the columns out.
const char* accountColumns = "uid, email, display_name, verified, staff";

CloudError userNotFound() {
    return CloudError("user-not-found", QStringLiteral("No account was found for this email."));
}

} // namespace

// Can run on each start, since existing tables are left as they are. For the same reason, a column
// added to a statement here does not reach a database that already has the table.
void AuthStore::createSchema(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS auth_accounts ("
            " uid TEXT PRIMARY KEY,"
            " email TEXT NOT NULL UNIQUE,"
            " password_hash TEXT NOT NULL,"
            " display_name TEXT NOT NULL DEFAULT '',"
            " verified INTEGER NOT NULL DEFAULT 0,"
            " staff INTEGER NOT NULL DEFAULT 0,"
            " created_at INTEGER NOT NULL)");
    // The cascade removes sessions with their account, but SQLite applies it only while foreign
    // key enforcement is on for the connection. second_factor_uid is plain text without a
    // reference, so removing a factor leaves the session row in place.
    db.exec("CREATE TABLE IF NOT EXISTS auth_sessions ("
            " token_hash TEXT PRIMARY KEY,"
            " account_uid TEXT NOT NULL REFERENCES auth_accounts(uid) ON DELETE CASCADE,"
            " second_factor_uid TEXT NOT NULL DEFAULT '',"
            " created_at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS auth_factors ("
            " uid TEXT PRIMARY KEY,"
            " account_uid TEXT NOT NULL REFERENCES auth_accounts(uid) ON DELETE CASCADE,"
            " display_name TEXT NOT NULL DEFAULT '',"
            " factor_id TEXT NOT NULL,"
            " secret TEXT NOT NULL,"
            " last_step INTEGER NOT NULL,"
            " enrolled_at INTEGER NOT NULL)");
    // One row per attempt, with no key of its own: the same email and time may occur twice, and
    // the implicit rowid tells the rows apart for forgetAttempt.
    db.exec("CREATE TABLE IF NOT EXISTS auth_failures (email TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS auth_failures_email ON auth_failures (email, at)");
    // The email as primary key keeps one row per address, which the upsert in mayRequestReset
    // depends on.
    db.exec("CREATE TABLE IF NOT EXISTS auth_reset_requests (email TEXT PRIMARY KEY, at INTEGER NOT NULL)");
}

QString AuthStore::normalizedEmail(const QString& email) {
    return email.trimmed().toLower();
}

void AuthStore::checkEmail(const QString& email) {
    static const QRegularExpression form(QStringLiteral("^[^\\s@/\\\\]+@[^\\s@/\\\\]+\\.[^\\s@/\\\\.]+$"));
    bool control = false;
    for (QChar c : email)
        control = control || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    if (email.size() > 254 || control || !form.match(email).hasMatch())
        throw CloudError("invalid-email", QStringLiteral("The email address format is invalid."));
}

std::optional<AccountRecord> AuthStore::findAccount(SqliteConnection& db, const QString& email) {
    auto select =
        db.prepare(std::string("SELECT ") + accountColumns + " FROM auth_accounts WHERE email = ?1");
    select.bind(1, email);
    if (!select.step())
        return std::nullopt;
    return readAccount(select);
}

AccountRecord AuthStore::createAccount(SqliteConnection& db, const QString& email, const QString& password,
                                       bool staff, const QString& displayName) {
    // Hashed before the transaction opens, so that the work of hashing does not lengthen it.
    const QByteArray hash = Passwords::hash(password);
    Transaction transaction(db);
    // Looked up inside the transaction that inserts, to give a clear refusal for a taken address;
    // the UNIQUE constraint on email stands behind it.
    if (findAccount(db, email))
        throw CloudError("email-already-in-use",
                         QStringLiteral("This email is already registered. Try logging in instead."));
    // The new account starts unverified, matching the literal 0 in the INSERT below.
    AccountRecord account{Passwords::randomHex(14), email, displayName.trimmed(), false, staff};
    db.prepare(
          "INSERT INTO auth_accounts (uid, email, password_hash, display_name, verified, staff, created_at)"
          " VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6)")
        .bind(1, account.uid)
        .bind(2, email)
        .bind(3, hash)
        .bind(4, account.displayName)
        .bind(5, qint64(staff ? 1 : 0))
        .bind(6, Clock::micros())
        .run();
    transaction.commit();
    return account;
}

// Gives none for an unknown address and for a wrong password alike, and spends a check's worth of
// work on the unknown one so that the time taken does not tell them apart. An overlong password is
// refused before the row is read, whether or not the account exists.
std::optional<AccountRecord> AuthStore::verifyPassword(SqliteConnection& db, const QString& email,
                                                       const QString& password) {
    auto select = db.prepare(std::string("SELECT ") + accountColumns +
                             ", password_hash FROM auth_accounts WHERE email = ?1");
    select.bind(1, email);
    if (Passwords::tooLong(password))
        return std::nullopt;
    if (!select.step()) {
        Passwords::spendAsMuchAsACheck(password);
        return std::nullopt;
    }
    AccountRecord account = readAccount(select);
    // Column 5 is the password hash, straight after the five columns that readAccount takes.
    if (!Passwords::matches(select.bytes(5), password))
        return std::nullopt;
    return account;
}

void AuthStore::setPassword(SqliteConnection& db, const QString& email, const QString& password) {
    const QByteArray hash = Passwords::hash(password);
    Transaction transaction(db);
    const auto account = findAccount(db, email);
    if (!account)
        throw userNotFound();
    db.prepare("UPDATE auth_accounts SET password_hash = ?1 WHERE uid = ?2")
        .bind(1, hash)
        .bind(2, account->uid)
        .run();
    // Ends each sign-in made under the old password, in the same transaction as the change.
    // Clearing the failures next lets the owner sign in with the new password at once, even if the
    // address was throttled.
    db.prepare("DELETE FROM auth_sessions WHERE account_uid = ?1").bind(1, account->uid).run();
    db.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
    transaction.commit();
}

void AuthStore::setVerified(SqliteConnection& db, const QString& email) {
    Transaction transaction(db);
    if (!findAccount(db, email))
        throw userNotFound();
    db.prepare("UPDATE auth_accounts SET verified = 1 WHERE email = ?1").bind(1, email).run();
    transaction.commit();
}

// Stores the name as given, so trimming is left to the caller. A uid without an account changes
// nothing and raises no error here.
void AuthStore::setDisplayName(SqliteConnection& db, const QString& uid, const QString& displayName) {
    db.prepare("UPDATE auth_accounts SET display_name = ?1 WHERE uid = ?2")
        .bind(1, displayName)
        .bind(2, uid)
        .run();
}

void AuthStore::removeAccount(SqliteConnection& db, const QString& email) {
    Transaction transaction(db);
    const auto account = findAccount(db, email);
    if (!account)
        throw userNotFound();
    // Sessions and factors are left to the cascade of their foreign keys. Failures are kept by
    // email, with no reference to the account, so the next statement deletes them itself.
    db.prepare("DELETE FROM auth_accounts WHERE uid = ?1").bind(1, account->uid).run();
    db.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
    transaction.commit();
}

std::vector<AccountRecord> AuthStore::accounts(SqliteConnection& db) {
    auto select = db.prepare(std::string("SELECT ") + accountColumns + " FROM auth_accounts ORDER BY email");
    std::vector<AccountRecord> all;
    while (select.step())
        all.push_back(readAccount(select));
    return all;
}

// The plain token exists only in the return value; the table gets its hash, by which findSession
// and removeSession look it up.
QByteArray AuthStore::createSession(SqliteConnection& db, const QString& uid,
                                    const QString& secondFactorUid) {
    const QByteArray token = Passwords::randomHex(32).toLatin1();
    db.prepare("INSERT INTO auth_sessions (token_hash, account_uid, second_factor_uid, created_at)"
               " VALUES (?1, ?2, ?3, ?4)")
        .bind(1, tokenHash(token))
        .bind(2, uid)
        .bind(3, secondFactorUid)
        .bind(4, Clock::micros())
        .run();
    return token;
}

// The join reads the account afresh each time, so a changed name or verified flag shows on the
// next look-up. Gives none when the token has no session.
std::optional<SessionRecord> AuthStore::findSession(SqliteConnection& db, const QByteArray& token) {
    auto select = db.prepare("SELECT a.uid, a.email, a.display_name, a.verified, a.staff, s.second_factor_uid"
                             " FROM auth_sessions s JOIN auth_accounts a ON a.uid = s.account_uid"
                             " WHERE s.token_hash = ?1");
    select.bind(1, tokenHash(token));
    if (!select.step())
        return std::nullopt;
    // Columns 0 to 4 are the account in readAccount's order, and 5 is the second factor, an empty
    // text when none was used.
    return SessionRecord{readAccount(select), select.text(5)};
}

void AuthStore::removeSession(SqliteConnection& db, const QByteArray& token) {
    db.prepare("DELETE FROM auth_sessions WHERE token_hash = ?1").bind(1, tokenHash(token)).run();
}

// Takes the hash itself, not the token as findSession does; passing a plain token would find
// nothing. The parameter hides the function of the same name here.
bool AuthStore::sessionExists(SqliteConnection& db, const QString& tokenHash) {
    auto select = db.prepare("SELECT 1 FROM auth_sessions WHERE token_hash = ?1");
    select.bind(1, tokenHash);
    return select.step();
}

QString AuthStore::tokenHash(const QByteArray& token) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.constData()),
                       quint64(token.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

// Drops expired rows of all addresses, counts what is left for this one and, below the limit,
// records the new attempt and returns its rowid for forgetAttempt. At the limit it returns none
// without adding a row, so refused tries do not prolong the wait. Counting and inserting share a
// transaction, so that two attempts at once cannot both take the last place.
std::optional<qint64> AuthStore::recordAttempt(SqliteConnection& db, const QString& email, qint64 nowMicros) {
    Transaction transaction(db);
    // A row exactly as old as the window already counts as expired.
    db.prepare("DELETE FROM auth_failures WHERE at <= ?1").bind(1, nowMicros - failureWindowMicros).run();
    {
        // The inner block ends the SELECT before the insert and the commit follow.
        auto count = db.prepare("SELECT COUNT(*) FROM auth_failures WHERE email = ?1");
        count.bind(1, email);
        count.step();
        if (count.integer(0) >= maximumFailures)
            return std::nullopt;
    }
    auto insert = db.prepare("INSERT INTO auth_failures (email, at) VALUES (?1, ?2) RETURNING rowid");
    // RETURNING makes the insert yield a row, so the rowid is read after the first step; run()
    // then carries the statement on before the commit.
    insert.bind(1, email).bind(2, nowMicros).step();
    const qint64 attempt = insert.integer(0);
    insert.run();
    transaction.commit();
    return attempt;
}

// Removes a single attempt and leaves the other failures of the address; a row that has already
// expired and gone is no error.
void AuthStore::forgetAttempt(SqliteConnection& db, qint64 attempt) {
    db.prepare("DELETE FROM auth_failures WHERE rowid = ?1").bind(1, attempt).run();
}

// Not a mere question: a true answer also stores the time and so starts a new interval. A refusal
// leaves the old time alone, so repeated requests do not push the next one further away.
bool AuthStore::mayRequestReset(SqliteConnection& db, const QString& email, qint64 nowMicros) {
    Transaction transaction(db);
    {
        auto last = db.prepare("SELECT at FROM auth_reset_requests WHERE email = ?1");
        last.bind(1, email);
        // With a last request at 100000000, a call at 159999999 compares it with 99999999 and is
        // refused; at 160000000 the two are equal and the request goes through.
        if (last.step() && last.integer(0) > nowMicros - resetIntervalMicros)
            return false;
    }
    db.prepare("INSERT INTO auth_reset_requests (email, at) VALUES (?1, ?2)"
               " ON CONFLICT (email) DO UPDATE SET at = excluded.at")
        .bind(1, email)
        .bind(2, nowMicros)
        .run();
    transaction.commit();
    return true;
}

void AuthStore::clearFailures(SqliteConnection& db, const QString& email) {
    db.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
}

// Leaves the secret out of the selection, so a listing does not need the SecretBox. The uid
// settles the order of factors enrolled at the same microsecond.
std::vector<FactorRecord> AuthStore::factors(SqliteConnection& db, const QString& accountUid) {
    auto select = db.prepare("SELECT uid, display_name, factor_id, enrolled_at FROM auth_factors"
                             " WHERE account_uid = ?1 ORDER BY enrolled_at, uid");
    select.bind(1, accountUid);
    std::vector<FactorRecord> all;
    while (select.step())
        all.push_back(FactorRecord{select.text(0), select.text(1), select.text(2), select.integer(3)});
    return all;
}

// Checks no code: the caller has already matched one and passes its step, which becomes last_step,
// so that the enrolment code counts as used. The secret is sealed exactly as given.
FactorRecord AuthStore::addFactor(SqliteConnection& db, const SecretBox& box, const QString& accountUid,
                                  const QString& secret, const QString& displayName, qint64 step,
                                  qint64 nowMicros) {
    FactorRecord factor{Passwords::randomHex(12), displayName.trimmed(), QStringLiteral("totp"), nowMicros};
    db.prepare("INSERT INTO auth_factors (uid, account_uid, display_name, factor_id, secret, last_step, "
               "enrolled_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, factor.uid)
        .bind(2, accountUid)
        .bind(3, factor.displayName)
        .bind(4, factor.factorId)
        .bind(5, box.seal(secret))
        .bind(6, step)
        .bind(7, nowMicros)
        .run();
    return factor;
}

// Both uids must match, so an account cannot remove another one's factor; a mismatch returns
// false.
bool AuthStore::removeFactor(SqliteConnection& db, const QString& accountUid, const QString& factorUid) {
    db.prepare("DELETE FROM auth_factors WHERE uid = ?1 AND account_uid = ?2")
        .bind(1, factorUid)
        .bind(2, accountUid)
        .run();
    // Counts the rows of the latest completed write on this connection, so no other statement may
    // come between the DELETE and this call.
    return sqlite3_changes(db.handle()) > 0;
}

// Returns the opened secret with the last used step, which the caller needs to turn down a code
// that was already accepted.
std::optional<AuthStore::FactorSecret> AuthStore::factorSecret(SqliteConnection& db, const SecretBox& box,
                                                               const QString& accountUid,
                                                               const QString& factorUid) {
    auto select =
        db.prepare("SELECT secret, last_step FROM auth_factors WHERE uid = ?1 AND account_uid = ?2");
    select.bind(1, factorUid).bind(2, accountUid);
    if (!select.step())
        return std::nullopt;
    return FactorSecret{box.open(select.text(0)), select.integer(1)};
}

// Seals the secrets still stored in the clear and skips those already sealed, so a second run does
// not seal them twice. All the updates share one commit.
void AuthStore::sealFactorSecrets(SqliteConnection& db, const SecretBox& box) {
    Transaction transaction(db);
    // Collected first, so that the SELECT is finished before the loop updates the same table.
    std::vector<std::pair<QString, QString>> clear;
    {
        auto select = db.prepare("SELECT uid, secret FROM auth_factors");
        while (select.step())
            if (!SecretBox::isSealed(select.text(1)))
                clear.emplace_back(select.text(0), select.text(1));
    }
    for (const auto& [uid, secret] : clear)
        db.prepare("UPDATE auth_factors SET secret = ?1 WHERE uid = ?2")
            .bind(1, box.seal(secret))
            .bind(2, uid)
            .run();
    transaction.commit();
}

// Overwrites the stored step without comparing, so the caller has to check beforehand that the new
// one is later than the step factorSecret returned.
void AuthStore::markStepUsed(SqliteConnection& db, const QString& factorUid, qint64 step) {
    db.prepare("UPDATE auth_factors SET last_step = ?1 WHERE uid = ?2")
        .bind(1, step)
        .bind(2, factorUid)
        .run();
}

} // namespace cloud
