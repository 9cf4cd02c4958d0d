/*
 * Keeps accounts, sessions, sign-in failures, password reset requests and second factors in
 * PostgreSQL through statements with bound parameters. Several rules stand in a statement's own
 * WHERE or ON CONFLICT clause, and the number of affected rows then tells the caller the outcome.
 * Steps that belong together run inside together(), and their results leave the lambda through
 * captured variables. Stored times are microseconds.
 */
#include "PostgresRows.h"

#include "PostgresConnection.h"

#include "cloud/CloudError.h"
#include "cloud/Passwords.h"

namespace postgres {

using cloud::AccountRecord;

namespace {

// accountAt reads these by position, 0 to 4, and passwordOf finds its added column at 5.
// findSession spells out the same order with a table alias, so a change here must be made in all
// three.
const std::string accountColumns = "uid, email, display_name, verified, staff";

AccountRecord accountAt(const Result& rows, int row) {
    return AccountRecord{rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), rows.boolean(row, 3),
                         rows.boolean(row, 4)};
}

} // namespace

std::optional<AccountRecord> PostgresRows::findAccount(const QString& email) {
    // At most one row can match: the ON CONFLICT (email) of insertAccount requires email to be
    // unique.
    const Result rows = db_.exec("SELECT " + accountColumns + " FROM accounts WHERE email = $1", {email});
    if (rows.rows() == 0)
        return std::nullopt;
    return accountAt(rows, 0);
}

std::optional<std::pair<AccountRecord, QByteArray>> PostgresRows::passwordOf(const QString& email) {
    const Result rows =
        db_.exec("SELECT " + accountColumns + ", password_hash FROM accounts WHERE email = $1", {email});
    if (rows.rows() == 0)
        return std::nullopt;
    // The hash travels beside the record, not in it, so the other account reads never fetch it.
    return std::pair{accountAt(rows, 0), rows.bytes(0, 5)};
}

AccountRecord PostgresRows::insertAccount(const QString& email, const QByteArray& passwordHash, bool staff,
                                                 const QString& displayName) {
    // The record says unverified while the insert leaves that column to its default, so the two
    // must agree.
    AccountRecord account{cloud::Passwords::randomHex(14), email, displayName, false, staff};
    // A conflict leaves the transaction usable, as a failed statement would not.
    const Result inserted = db_.exec(
        "INSERT INTO accounts (uid, email, password_hash, display_name, staff, created_at)"
        " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (email) DO NOTHING",
        {account.uid, email, Parameter::bytes(passwordHash), account.displayName, staff, now().micros});
    // The unique key decides, not an earlier lookup, so of two concurrent registrations of one
    // email just one gets a row and the other ends here.
    if (inserted.affectedRows() == 0)
        throw cloud::CloudError("email-already-in-use",
                                QStringLiteral("This email is already registered. Try logging in instead."));
    return account;
}

bool PostgresRows::replacePassword(const QString& email, const QByteArray& passwordHash) {
    bool found = false;
    together([&] {
        // RETURNING supplies the uid that sessions are stored under, since the caller gives just
        // the email. The account's sessions end with its old password.
        const Result changed = db_.exec("UPDATE accounts SET password_hash = $2 WHERE email = $1 RETURNING uid",
                                        {email, Parameter::bytes(passwordHash)});
        // Leaves the lambda alone; found is already set, and an unknown email touches nothing
        // more.
        if (!(found = changed.rows() > 0))
            return;
        db_.exec("DELETE FROM sessions WHERE account_uid = $1", {changed.text(0, 0)});
        clearFailures(email);
    });
    return found;
}

// True also for an account that was verified before: PostgreSQL counts the rows the condition
// matches, changed or not.
bool PostgresRows::markVerified(const QString& email) {
    return db_.exec("UPDATE accounts SET verified = true WHERE email = $1", {email}).affectedRows() > 0;
}

void PostgresRows::setDisplayName(const QString& uid, const QString& displayName) {
    db_.exec("UPDATE accounts SET display_name = $2 WHERE uid = $1", {uid, displayName});
}

bool PostgresRows::deleteAccount(const QString& email) {
    bool found = false;
    together([&] {
        // Its factors and sign-ins go with it (ON DELETE CASCADE).
        found = db_.exec("DELETE FROM accounts WHERE email = $1", {email}).affectedRows() > 0;
        // Failures are stored by email, not by account uid, so they need a delete of their own. It
        // runs even when no account matched.
        clearFailures(email);
    });
    return found;
}

std::vector<AccountRecord> PostgresRows::accounts() {
    const Result rows = db_.exec("SELECT " + accountColumns + " FROM accounts ORDER BY email");
    std::vector<AccountRecord> all;
    all.reserve(size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        all.push_back(accountAt(rows, row));
    return all;
}

void PostgresRows::insertSession(const QString& tokenHash, const QString& accountUid,
                                        const QString& secondFactorUid) {
    db_.exec("INSERT INTO sessions (token_hash, account_uid, second_factor_uid, created_at) VALUES ($1, $2, $3, $4)",
             {tokenHash, accountUid, secondFactorUid, now().micros});
}

std::optional<cloud::SessionRecord> PostgresRows::findSession(const QString& tokenHash) {
    // The inner join lets a token count only while its account exists, and reads the account
    // afresh, so a change to verified or staff shows at the next lookup.
    const Result rows = db_.exec("SELECT a.uid, a.email, a.display_name, a.verified, a.staff, s.second_factor_uid"
                                 " FROM sessions s JOIN accounts a ON a.uid = s.account_uid WHERE s.token_hash = $1",
                                 {tokenHash});
    if (rows.rows() == 0)
        return std::nullopt;
    return cloud::SessionRecord{accountAt(rows, 0), rows.text(0, 5)};
}

void PostgresRows::removeSession(const QString& tokenHash) {
    db_.exec("DELETE FROM sessions WHERE token_hash = $1", {tokenHash});
}

bool PostgresRows::sessionExists(const QString& tokenHash) {
    return db_.exec("SELECT 1 FROM sessions WHERE token_hash = $1", {tokenHash}).rows() > 0;
}

// Stores the attempt as a failure at once and answers the row's id, by which forgetAttempt can
// take it back. With maximumFailures 5, four rows in the window admit a fifth attempt; five give
// no id and add no row.
std::optional<qint64> PostgresRows::recordAttempt(const QString& email, int maximumFailures, qint64 windowMicros) {
    std::optional<qint64> attempt;
    together([&] {
        // Taken before the count: otherwise two attempts for one email could both count four
        // failures and both be admitted.
        lockFor(LockKind::SignInAttempts, email);
        const qint64 at = now().micros;
        // A failure exactly windowMicros old lies on this edge: the delete's <= takes it and the
        // count's > leaves it out, so the two agree.
        const qint64 windowStart = at - windowMicros;
        // Failures that left the window are of no address any more; those another transaction holds are
        // left to it, the count below looks at the window alone.
        db_.exec("DELETE FROM sign_in_failures WHERE id IN"
                 " (SELECT id FROM sign_in_failures WHERE at <= $1 FOR UPDATE SKIP LOCKED)",
                 {windowStart});
        const Result recorded =
            db_.exec("SELECT count(*) FROM sign_in_failures WHERE email = $1 AND at > $2", {email, windowStart});
        if (recorded.integer(0, 0) >= maximumFailures)
            return;
        attempt =
            db_.exec("INSERT INTO sign_in_failures (email, at) VALUES ($1, $2) RETURNING id", {email, at}).integer(0, 0);
    });
    return attempt;
}

// An id whose row was already pruned or cleared matches nothing and is no error.
void PostgresRows::forgetAttempt(qint64 attempt) {
    db_.exec("DELETE FROM sign_in_failures WHERE id = $1", {attempt});
}

void PostgresRows::clearFailures(const QString& email) {
    db_.exec("DELETE FROM sign_in_failures WHERE email = $1", {email});
}

bool PostgresRows::recordResetRequest(const QString& email, qint64 intervalMicros) {
    // One row per email holds the last accepted request. With an interval of 60 and a row at 100,
    // a request at 159 is refused (100 > 99) and one at 160 accepted, moving the row to 160. A
    // refused request leaves the row alone, so asking again does not lengthen the wait.
    const qint64 at = now().micros;
    // Of two at once, the second waits for the first's row and then finds it inside the interval.
    return db_
               .exec("INSERT INTO password_reset_requests (email, at) VALUES ($1, $2)"
                     " ON CONFLICT (email) DO UPDATE SET at = excluded.at"
                     " WHERE password_reset_requests.at <= $3",
                     {email, at, at - intervalMicros})
               .affectedRows() == 1;
}

std::vector<cloud::FactorRecord> PostgresRows::factors(const QString& accountUid) {
    // The uid settles the order of factors enrolled in the same microsecond.
    const Result rows = db_.exec("SELECT uid, display_name, factor_id, enrolled_at FROM second_factors"
                                 " WHERE account_uid = $1 ORDER BY enrolled_at, uid",
                                 {accountUid});
    std::vector<cloud::FactorRecord> all;
    all.reserve(size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        all.push_back({rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), rows.integer(row, 3)});
    return all;
}

// Both parts go into one row: factors() reads back the descriptive part, factor() the sealed
// secret and last step.
void PostgresRows::insertFactor(const QString& accountUid, const cloud::FactorRecord& factor,
                                       const cloud::StoredFactor& stored) {
    db_.exec("INSERT INTO second_factors (uid, account_uid, display_name, factor_id, sealed_secret, last_step,"
             " enrolled_at) VALUES ($1, $2, $3, $4, $5, $6, $7)",
             {factor.uid, accountUid, factor.displayName, factor.factorId, stored.sealedSecret, stored.lastStep,
              factor.enrolledAtMicros});
}

// The account uid in the condition keeps one account from removing another's factor by naming its
// uid; factor() looks up under the same condition.
bool PostgresRows::removeFactor(const QString& accountUid, const QString& factorUid) {
    return db_.exec("DELETE FROM second_factors WHERE uid = $1 AND account_uid = $2", {factorUid, accountUid})
               .affectedRows() > 0;
}

std::optional<cloud::StoredFactor> PostgresRows::factor(const QString& accountUid, const QString& factorUid) {
    const Result rows = db_.exec("SELECT sealed_secret, last_step FROM second_factors WHERE uid = $1 AND account_uid = $2",
                                 {factorUid, accountUid});
    if (rows.rows() == 0)
        return std::nullopt;
    return cloud::StoredFactor{rows.text(0, 0), rows.integer(0, 1)};
}

// Tests and advances the step in one statement, so a step is accepted once. With last_step 100,
// step 101 succeeds; a second 101, or a late 100, changes no row and answers false. Of two
// concurrent calls with the same step, the later waits for the row and then fails the condition.
bool PostgresRows::useStep(const QString& factorUid, qint64 step) {
    return db_.exec("UPDATE second_factors SET last_step = $2 WHERE uid = $1 AND last_step < $2", {factorUid, step})
               .affectedRows() == 1;
}

} // namespace postgres
