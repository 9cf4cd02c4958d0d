/*
 * Carries out row operations on one SQLite connection: document calls go on to the DocumentStore,
 * while accounts, sessions, second factors, sign-in attempts and write budgets are handled here in
 * SQL. createSchema() must have made the tables first. One time, taken at construction, serves for
 * the windows measured and the stamps set here. Checks that decide a write sit in the same
 * transaction or statement as that write, so processes sharing the file cannot slip between them.
 */
#include "SqliteRows.h"

#include "Clock.h"
#include "CloudError.h"
#include "Passwords.h"
#include "SecretBox.h"
#include "Sqlite.h"

#include <sqlite3.h>

namespace cloud {

SqliteRows::SqliteRows(SqliteConnection& db, DocumentStore& documents)
    : db_(db)
    , documents_(documents)
    , now_(Clock::timestamp()) {}

// IF NOT EXISTS lets this run on a database that has the tables, but leaves those as they are: a
// column added here alone never reaches them. The at and created_at columns hold microseconds. The
// cascades work because SqliteConnection turns foreign keys on.
void SqliteRows::createSchema(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS auth_accounts ("
            " uid TEXT PRIMARY KEY,"
            " email TEXT NOT NULL UNIQUE,"
            " password_hash TEXT NOT NULL,"
            " display_name TEXT NOT NULL DEFAULT '',"
            " verified INTEGER NOT NULL DEFAULT 0,"
            " staff INTEGER NOT NULL DEFAULT 0,"
            " created_at INTEGER NOT NULL)");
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
    // Kept by email without a reference to auth_accounts, so attempts on an address that has no
    // account count too. There is no key column: the implicit rowid names an attempt.
    db.exec("CREATE TABLE IF NOT EXISTS auth_failures (email TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS auth_failures_email ON auth_failures (email, at)");
    db.exec("CREATE TABLE IF NOT EXISTS auth_reset_requests (email TEXT PRIMARY KEY, at INTEGER NOT NULL)");
    db.exec("CREATE TABLE IF NOT EXISTS write_budget ("
            " email TEXT NOT NULL, at INTEGER NOT NULL,"
            " messages INTEGER NOT NULL, posts INTEGER NOT NULL, writes INTEGER NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS write_budget_email ON write_budget (email, at)");
}

// An exception from step skips commit(), and the Transaction's destructor rolls back. Called
// inside another transaction this is a savepoint, so the outer one still decides whether the work
// stays.
void SqliteRows::atomically(const std::function<void()>& step) {
    Transaction transaction(db_);
    step();
    transaction.commit();
}

DocumentSnapshot SqliteRows::get(const Path& document, ReadLock) {
    return documents_.get(db_, document);
}

std::vector<DocumentSnapshot> SqliteRows::query(const Query& query) {
    return documents_.query(db_, query);
}

qint64 SqliteRows::count(const Path& collection) {
    return documents_.count(db_, collection);
}

qint64 SqliteRows::countContaining(const ListCount& count) {
    return documents_.countContaining(db_, count);
}

void SqliteRows::apply(const Write& write) {
    documents_.apply(db_, write, now_);
}

QString SqliteRows::add(const Path& collection, const Map& data) {
    return documents_.add(db_, collection, data, now_);
}

void SqliteRows::removeCollection(const Path& collection) {
    documents_.removeCollection(db_, collection);
}

Value SqliteRows::increment(const Path& document, const Increment& change) {
    return documents_.increment(db_, document, change, now_);
}

// Charges a call to the account's budget if the whole of it fits the limits over the past
// windowMicros; a refused call costs nothing. With a limit of 10 messages and 8 spent, a call of 2
// reaches 10 and passes, while a call of 3 makes 11 and is refused.
bool SqliteRows::charge(const QString& account, const WriteCounts& call, const WriteCounts& limits,
                        qint64 windowMicros) {
    // Inside the write lock: no other process counts the same charges at once.
    Transaction transaction(db_);
    db_.prepare("DELETE FROM write_budget WHERE email = ?1 AND at <= ?2")
        .bind(1, account)
        .bind(2, now_.micros - windowMicros)
        .run();
    {
        // An aggregate without GROUP BY returns one row even for no input, so step() needs no
        // test; total() makes that row 0 where SUM() would give NULL.
        auto spent = db_.prepare("SELECT total(messages), total(posts), total(writes) FROM write_budget"
                                 " WHERE email = ?1");
        spent.bind(1, account).step();
        // Returning here also rolls back the DELETE above; the next call drops the expired rows
        // again. The block ends the SELECT before the INSERT and the commit.
        if (spent.integer(0) + call.messages > limits.messages ||
            spent.integer(1) + call.posts > limits.posts || spent.integer(2) + call.writes > limits.writes)
            return false;
    }
    db_.prepare("INSERT INTO write_budget (email, at, messages, posts, writes) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, account)
        .bind(2, now_.micros)
        .bind(3, qint64(call.messages))
        .bind(4, qint64(call.posts))
        .bind(5, qint64(call.writes))
        .run();
    transaction.commit();
    return true;
}

// The account tables.

namespace {

// Reads columns 0 to 4 in the order of accountColumns, which findSession() spells out again with
// table prefixes. A column added to one belongs in all three, and the extra columns read at index
// 5 then move.
AccountRecord readAccount(Statement& row) {
    return AccountRecord{row.text(0), row.text(1), row.text(2), row.integer(3) != 0, row.integer(4) != 0};
}

const char* accountColumns = "uid, email, display_name, verified, staff";

} // namespace

std::optional<AccountRecord> SqliteRows::findAccount(const QString& email) {
    auto select =
        db_.prepare(std::string("SELECT ") + accountColumns + " FROM auth_accounts WHERE email = ?1");
    select.bind(1, email);
    if (!select.step())
        return std::nullopt;
    return readAccount(select);
}

std::optional<std::pair<AccountRecord, QByteArray>> SqliteRows::passwordOf(const QString& email) {
    auto select = db_.prepare(std::string("SELECT ") + accountColumns +
                              ", password_hash FROM auth_accounts WHERE email = ?1");
    select.bind(1, email);
    if (!select.step())
        return std::nullopt;
    return std::make_pair(readAccount(select), select.bytes(5));
}

AccountRecord SqliteRows::insertAccount(const QString& email, const QByteArray& passwordHash, bool staff,
                                        const QString& displayName) {
    AccountRecord account{Passwords::randomHex(14), email, displayName, false, staff};
    atomically([&] {
        // Without this check the UNIQUE column would still refuse a duplicate, but as a general
        // "aborted".
        if (findAccount(email))
            throw CloudError("email-already-in-use",
                             QStringLiteral("This email is already registered. Try logging in instead."));
        db_.prepare("INSERT INTO auth_accounts (uid, email, password_hash, display_name, verified, staff, "
                    "created_at)"
                    " VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6)")
            .bind(1, account.uid)
            .bind(2, email)
            .bind(3, passwordHash)
            .bind(4, account.displayName)
            .bind(5, qint64(staff ? 1 : 0))
            .bind(6, now_.micros)
            .run();
    });
    return account;
}

// The new hash, the end of the account's sessions and the clearing of its failed attempts take
// effect together; a failure on the way leaves the old password and the sessions in place. An
// unknown email changes nothing and gives false.
bool SqliteRows::replacePassword(const QString& email, const QByteArray& passwordHash) {
    bool found = false;
    atomically([&] {
        const auto account = findAccount(email);
        if (!(found = account.has_value()))
            return;
        db_.prepare("UPDATE auth_accounts SET password_hash = ?1 WHERE uid = ?2")
            .bind(1, passwordHash)
            .bind(2, account->uid)
            .run();
        db_.prepare("DELETE FROM auth_sessions WHERE account_uid = ?1").bind(1, account->uid).run();
        db_.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
    });
    return found;
}

// SQLite counts matched rows even if the value stays the same, so an already verified account
// gives true again; false means the email is unknown.
bool SqliteRows::markVerified(const QString& email) {
    db_.prepare("UPDATE auth_accounts SET verified = 1 WHERE email = ?1").bind(1, email).run();
    return sqlite3_changes(db_.handle()) > 0;
}

void SqliteRows::setDisplayName(const QString& uid, const QString& displayName) {
    db_.prepare("UPDATE auth_accounts SET display_name = ?1 WHERE uid = ?2")
        .bind(1, displayName)
        .bind(2, uid)
        .run();
}

// Sessions and factors go with the account through ON DELETE CASCADE; failed attempts are kept by
// email and need their own DELETE.
bool SqliteRows::deleteAccount(const QString& email) {
    bool found = false;
    atomically([&] {
        db_.prepare("DELETE FROM auth_accounts WHERE email = ?1").bind(1, email).run();
        // Read before the next DELETE, which would overwrite the count. Cascaded rows are not part
        // of it.
        found = sqlite3_changes(db_.handle()) > 0;
        db_.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
    });
    return found;
}

std::vector<AccountRecord> SqliteRows::accounts() {
    auto select = db_.prepare(std::string("SELECT ") + accountColumns + " FROM auth_accounts ORDER BY email");
    std::vector<AccountRecord> all;
    while (select.step())
        all.push_back(readAccount(select));
    return all;
}

void SqliteRows::insertSession(const QString& tokenHash, const QString& accountUid,
                               const QString& secondFactorUid) {
    db_.prepare("INSERT INTO auth_sessions (token_hash, account_uid, second_factor_uid, created_at)"
                " VALUES (?1, ?2, ?3, ?4)")
        .bind(1, tokenHash)
        .bind(2, accountUid)
        .bind(3, secondFactorUid)
        .bind(4, now_.micros)
        .run();
}

// The join reads the account as it is now, so a changed name or verification shows in sessions
// opened earlier.
std::optional<SessionRecord> SqliteRows::findSession(const QString& tokenHash) {
    auto select =
        db_.prepare("SELECT a.uid, a.email, a.display_name, a.verified, a.staff, s.second_factor_uid"
                    " FROM auth_sessions s JOIN auth_accounts a ON a.uid = s.account_uid"
                    " WHERE s.token_hash = ?1");
    select.bind(1, tokenHash);
    if (!select.step())
        return std::nullopt;
    return SessionRecord{readAccount(select), select.text(5)};
}

void SqliteRows::removeSession(const QString& tokenHash) {
    db_.prepare("DELETE FROM auth_sessions WHERE token_hash = ?1").bind(1, tokenHash).run();
}

bool SqliteRows::sessionExists(const QString& tokenHash) {
    auto select = db_.prepare("SELECT 1 FROM auth_sessions WHERE token_hash = ?1");
    select.bind(1, tokenHash);
    return select.step();
}

// Books the attempt as a failure at once and returns its rowid, with which forgetAttempt() can
// take it back; nullopt means the limit is reached. With maximumFailures 5, the fifth attempt
// finds 4 rows and is stored, the sixth finds 5 and is refused until older rows leave the window.
std::optional<qint64> SqliteRows::recordAttempt(const QString& email, int maximumFailures,
                                                qint64 windowMicros) {
    std::optional<qint64> attempt;
    // Inside the write lock: parallel attempts from several processes cannot pass the limit together.
    atomically([&] {
        // Clears the expired rows of all emails, not just this one. A refusal keeps this deletion,
        // since its return leaves only the lambda and atomically() still commits.
        db_.prepare("DELETE FROM auth_failures WHERE at <= ?1").bind(1, now_.micros - windowMicros).run();
        {
            auto count = db_.prepare("SELECT COUNT(*) FROM auth_failures WHERE email = ?1");
            count.bind(1, email);
            count.step();
            if (count.integer(0) >= maximumFailures)
                return;
        }
        auto insert = db_.prepare("INSERT INTO auth_failures (email, at) VALUES (?1, ?2) RETURNING rowid");
        insert.bind(1, email).bind(2, now_.micros).step();
        // Read while the RETURNING row is current; run() then steps the INSERT to its end, so that
        // it is complete before the commit.
        attempt = insert.integer(0);
        insert.run();
    });
    return attempt;
}

// Takes back one attempt alone; others for the same email still count, unlike after
// clearFailures().
void SqliteRows::forgetAttempt(qint64 attempt) {
    db_.prepare("DELETE FROM auth_failures WHERE rowid = ?1").bind(1, attempt).run();
}

void SqliteRows::clearFailures(const QString& email) {
    db_.prepare("DELETE FROM auth_failures WHERE email = ?1").bind(1, email).run();
}

// One statement both tests and records: a first request inserts a row, a later one updates it only
// when the interval has passed, else no row changes and the result is false. With an interval of
// 60 s and a request at 100 s, one at 150 s fails (100 <= 90) and one at 160 s passes (100 <=
// 100).
bool SqliteRows::recordResetRequest(const QString& email, qint64 intervalMicros) {
    db_.prepare("INSERT INTO auth_reset_requests (email, at) VALUES (?1, ?2)"
                " ON CONFLICT (email) DO UPDATE SET at = excluded.at WHERE auth_reset_requests.at <= ?3")
        .bind(1, email)
        .bind(2, now_.micros)
        .bind(3, now_.micros - intervalMicros)
        .run();
    return sqlite3_changes(db_.handle()) > 0;
}

std::vector<FactorRecord> SqliteRows::factors(const QString& accountUid) {
    auto select = db_.prepare("SELECT uid, display_name, factor_id, enrolled_at FROM auth_factors"
                              " WHERE account_uid = ?1 ORDER BY enrolled_at, uid");
    select.bind(1, accountUid);
    std::vector<FactorRecord> all;
    while (select.step())
        all.push_back(FactorRecord{select.text(0), select.text(1), select.text(2), select.integer(3)});
    return all;
}

void SqliteRows::insertFactor(const QString& accountUid, const FactorRecord& factor,
                              const StoredFactor& stored) {
    db_.prepare("INSERT INTO auth_factors (uid, account_uid, display_name, factor_id, secret, last_step, "
                "enrolled_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, factor.uid)
        .bind(2, accountUid)
        .bind(3, factor.displayName)
        .bind(4, factor.factorId)
        .bind(5, stored.sealedSecret)
        .bind(6, stored.lastStep)
        .bind(7, factor.enrolledAtMicros)
        .run();
}

// The account must match as well as the factor, so the uid of another account's factor removes
// nothing and gives false.
bool SqliteRows::removeFactor(const QString& accountUid, const QString& factorUid) {
    db_.prepare("DELETE FROM auth_factors WHERE uid = ?1 AND account_uid = ?2")
        .bind(1, factorUid)
        .bind(2, accountUid)
        .run();
    return sqlite3_changes(db_.handle()) > 0;
}

std::optional<StoredFactor> SqliteRows::factor(const QString& accountUid, const QString& factorUid) {
    auto select =
        db_.prepare("SELECT secret, last_step FROM auth_factors WHERE uid = ?1 AND account_uid = ?2");
    select.bind(1, factorUid).bind(2, accountUid);
    if (!select.step())
        return std::nullopt;
    return StoredFactor{select.text(0), select.integer(1)};
}

// Accepts a step only if it is later than the last one used, in a single statement, so two
// parallel uses of one step cannot both succeed. After step 100, another 100 or a 99 gives false
// and 101 gives true.
bool SqliteRows::useStep(const QString& factorUid, qint64 step) {
    db_.prepare("UPDATE auth_factors SET last_step = ?1 WHERE uid = ?2 AND last_step < ?1")
        .bind(1, step)
        .bind(2, factorUid)
        .run();
    return sqlite3_changes(db_.handle()) > 0;
}

// Seals the secrets still stored as clear text; those already sealed are skipped, so it can run
// again without sealing twice. An exception on the way rolls back all of it.
void SqliteRows::sealFactorSecrets(SqliteConnection& db, const SecretBox& box) {
    Transaction transaction(db);
    // Collected first and updated after the SELECT has ended, so the table is not changed under
    // the running query.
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

} // namespace cloud
