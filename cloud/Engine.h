#pragma once

#include "Documents.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace cloud {

// How a read made to decide a write holds what it read: locked, so that no other connection changes the
// document before the write commits.
enum class ReadLock { None, ForUpdate };

// What one call may write in the current minute, and has written: a call's writes are charged to the
// account before they are made (WriteBudget).
struct WriteCounts {
    int messages = 0;
    int posts = 0;
    int writes = 0;
};

// The document rows of an engine as one call meets them. An engine decides nothing: the service core
// checks paths, rules and budgets before a call reaches it. Paths arrive checked. Outside a step each
// write commits on its own, so a failure the core records (a refused sign-in attempt) stays recorded
// when the call then fails.
class DocumentRows {
public:
    virtual ~DocumentRows() = default;

    // The time of the call, read once: the commit time of its writes, and the "now" of its throttle and
    // budget windows.
    virtual Timestamp now() = 0;
    // Runs the step so that its writes take effect together: a write transaction of its own, or a
    // savepoint of the one already open. When the step throws, its writes are undone and the exception
    // passes on.
    virtual void atomically(const std::function<void()>& step) = 0;

    virtual DocumentSnapshot get(const Path& document, ReadLock lock = ReadLock::None) = 0;
    virtual std::vector<DocumentSnapshot> query(const Query& query) = 0;
    virtual qint64 count(const Path& collection) = 0;
    virtual qint64 countContaining(const ListCount& count) = 0;
    // One write; server-time placeholders become now(). Create fails with "already-exists" on a stored
    // document; a result deeper than maximumDocumentDepth or larger than maximumDocumentBytes in its
    // stored form fails with "invalid-argument".
    virtual void apply(const Write& write) = 0;
    // Stores the data under a new 20-character identifier, drawn again while taken, and returns it.
    virtual QString add(const Path& collection, const Map& data) = 0;
    virtual void removeCollection(const Path& collection) = 0;
    // Returns the raised number; "not-found" when the document does not exist (DocumentStore::increment).
    virtual Value increment(const Path& document, const Increment& change) = 0;

    // Charges the call to the account when the account's charges of the last `windowMicros` and the call
    // stay within the limits, and returns whether it did. Charges of different calls of one account are
    // counted one after the other, never both against the same total.
    virtual bool charge(const QString& account, const WriteCounts& call, const WriteCounts& limits,
                        qint64 windowMicros) = 0;
};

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

// A second factor as stored: its secret sealed by the core (SecretBox), never in the clear.
struct StoredFactor {
    QString sealedSecret;
    qint64 lastStep = 0;
};

// The account rows of an engine as one call meets them (steps as in DocumentRows). Addresses arrive
// normalized and checked, passwords as hashes the core made, tokens as their hashes.
class AccountRows {
public:
    virtual ~AccountRows() = default;

    // As DocumentRows::now and DocumentRows::atomically; an engine's rows of both kinds have one of each.
    virtual Timestamp now() = 0;
    virtual void atomically(const std::function<void()>& step) = 0;

    virtual std::optional<AccountRecord> findAccount(const QString& email) = 0;
    // The account with its stored password hash.
    virtual std::optional<std::pair<AccountRecord, QByteArray>> passwordOf(const QString& email) = 0;
    // Throws "email-already-in-use" when the address has an account.
    virtual AccountRecord insertAccount(const QString& email, const QByteArray& passwordHash, bool staff,
                                        const QString& displayName) = 0;
    // Replaces the hash, ends every sign-in of the account and forgets its failures; false for an
    // unknown address.
    virtual bool replacePassword(const QString& email, const QByteArray& passwordHash) = 0;
    virtual bool markVerified(const QString& email) = 0;
    virtual void setDisplayName(const QString& uid, const QString& displayName) = 0;
    // Removes the account with its factors, sign-ins and failures; false for an unknown address.
    virtual bool deleteAccount(const QString& email) = 0;
    // Ordered by address.
    virtual std::vector<AccountRecord> accounts() = 0;

    virtual void insertSession(const QString& tokenHash, const QString& accountUid,
                               const QString& secondFactorUid) = 0;
    virtual std::optional<SessionRecord> findSession(const QString& tokenHash) = 0;
    virtual void removeSession(const QString& tokenHash) = 0;
    // One indexed lookup: the check every call of a sign-in makes.
    virtual bool sessionExists(const QString& tokenHash) = 0;

    // Records an attempt of the address as a failure, unless the address already has `maximumFailures`
    // within the window ending now(); returns the attempt, or none at the limit. Attempts of one address
    // in different calls are counted one after the other.
    virtual std::optional<qint64> recordAttempt(const QString& email, int maximumFailures,
                                                qint64 windowMicros) = 0;
    virtual void forgetAttempt(qint64 attempt) = 0;
    virtual void clearFailures(const QString& email) = 0;
    // Records a reset request of the address at now() and returns true, unless it has one within the
    // interval ending now(): one conditional write, so two at once cannot both pass.
    virtual bool recordResetRequest(const QString& email, qint64 intervalMicros) = 0;

    // Ordered by enrolment time, then identifier.
    virtual std::vector<FactorRecord> factors(const QString& accountUid) = 0;
    virtual void insertFactor(const QString& accountUid, const FactorRecord& factor,
                              const StoredFactor& stored) = 0;
    virtual bool removeFactor(const QString& accountUid, const QString& factorUid) = 0;
    virtual std::optional<StoredFactor> factor(const QString& accountUid, const QString& factorUid) = 0;
    // Accepts the step when it is later than the factor's last accepted one, in one conditional write;
    // false otherwise, so one code is accepted once however many try it at once.
    virtual bool useStep(const QString& factorUid, qint64 step) = 0;
};

// A stored file as the engine keeps it.
struct StoredFile {
    QString path;
    qint64 size = 0;
    // Who stored it; "" when unknown.
    QString uploader;
    // Random, at least 128 bits, hex: made new whenever the file is stored, gone with the file.
    QString downloadToken;
    qint64 storedAtMicros = 0;
};

// The stored files of an engine as one call meets them (steps as in DocumentRows). Paths arrive checked.
class FileRows {
public:
    virtual ~FileRows() = default;

    virtual Timestamp now() = 0;
    virtual void atomically(const std::function<void()>& step) = 0;

    virtual std::optional<StoredFile> file(const QString& path) = 0;
    // Stores the file whole, replacing one at the path, under a new download token.
    virtual StoredFile putFile(const QString& path, const QString& uploader, const QByteArray& bytes) = 0;
    virtual QByteArray readFile(const QString& path) = 0;
    virtual bool removeFile(const QString& path) = 0;
    // Removes every file below the folder: paths that begin with the folder and "/", compared literally.
    virtual void removeFolder(const QString& folder) = 0;
    virtual std::vector<StoredFile> filesBelow(const QString& folder) = 0;
};

} // namespace cloud
