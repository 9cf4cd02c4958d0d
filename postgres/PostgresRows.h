#pragma once

#include "cloud/Engine.h"

#include <atomic>
#include <optional>

namespace postgres {

class PostgresConnection;

// The first key of a transaction's advisory locks, naming what the second (a hash of a name) locks.
enum class LockKind { Schema = 0, SignInAttempts = 1, WriteCharges = 2, Files = 3 };

// The test switch of PostgresEngine::failNthWrite: the document writes of the engine's calls
// count down to the one that fails.
class WriteFailures {
public:
    void failNth(int n, const QString& collection) {
        collection_ = collection;
        countdown_ = n;
    }
    // Throws "aborted" when this write is the one to fail.
    void count(const cloud::Path& written);

private:
    // Set before the countdown, read only after it: the countdown's ordering covers it.
    QString collection_;
    std::atomic<int> countdown_{0};
};

// The rows of one call of a PostgresEngine. Outside a step each statement commits on its own; a step
// (atomically) is a transaction (read committed) or a savepoint of the one already open. Reads see what
// other transactions committed before each statement; a read that decides a write locks what it read,
// and the counted limits take a lock of their own per account or address, so that the writes that
// follow from a decision commit with it.
class PostgresRows final : public cloud::DocumentRows, public cloud::AccountRows, public cloud::FileRows {
public:
    PostgresRows(PostgresConnection& db, WriteFailures& failures) : db_(db), failures_(failures) {}

    // The rows of a file are at most this large, so no statement carries all of a large file at once.
    static constexpr qsizetype chunkBytes = 1024 * 1024;

    cloud::Timestamp now() override;
    void atomically(const std::function<void()>& step) override;

    cloud::DocumentSnapshot get(const cloud::Path& document, cloud::ReadLock lock = cloud::ReadLock::None) override;
    std::vector<cloud::DocumentSnapshot> query(const cloud::Query& query) override;
    qint64 count(const cloud::Path& collection) override;
    qint64 countContaining(const cloud::ListCount& count) override;
    void apply(const cloud::Write& write) override;
    QString add(const cloud::Path& collection, const cloud::Map& data) override;
    void removeCollection(const cloud::Path& collection) override;
    cloud::Value increment(const cloud::Path& document, const cloud::Increment& change) override;
    bool charge(const QString& account, const cloud::WriteCounts& call, const cloud::WriteCounts& limits,
                qint64 windowMicros) override;

    std::optional<cloud::AccountRecord> findAccount(const QString& email) override;
    std::optional<std::pair<cloud::AccountRecord, QByteArray>> passwordOf(const QString& email) override;
    cloud::AccountRecord insertAccount(const QString& email, const QByteArray& passwordHash, bool staff,
                                       const QString& displayName) override;
    bool replacePassword(const QString& email, const QByteArray& passwordHash) override;
    bool markVerified(const QString& email) override;
    void setDisplayName(const QString& uid, const QString& displayName) override;
    bool deleteAccount(const QString& email) override;
    std::vector<cloud::AccountRecord> accounts() override;
    void insertSession(const QString& tokenHash, const QString& accountUid,
                       const QString& secondFactorUid) override;
    std::optional<cloud::SessionRecord> findSession(const QString& tokenHash) override;
    void removeSession(const QString& tokenHash) override;
    bool sessionExists(const QString& tokenHash) override;
    std::optional<qint64> recordAttempt(const QString& email, int maximumFailures, qint64 windowMicros) override;
    void forgetAttempt(qint64 attempt) override;
    void clearFailures(const QString& email) override;
    bool recordResetRequest(const QString& email, qint64 intervalMicros) override;
    std::vector<cloud::FactorRecord> factors(const QString& accountUid) override;
    void insertFactor(const QString& accountUid, const cloud::FactorRecord& factor,
                      const cloud::StoredFactor& stored) override;
    bool removeFactor(const QString& accountUid, const QString& factorUid) override;
    std::optional<cloud::StoredFactor> factor(const QString& accountUid, const QString& factorUid) override;
    bool useStep(const QString& factorUid, qint64 step) override;

    std::optional<cloud::StoredFile> file(const QString& path) override;
    cloud::StoredFile putFile(const QString& path, const QString& uploader, const QByteArray& bytes) override;
    QByteArray readFile(const QString& path) override;
    bool removeFile(const QString& path) override;
    void removeFolder(const QString& folder) override;
    std::vector<cloud::StoredFile> filesBelow(const QString& folder) override;

private:
    // A document as the table keeps it: the stored form, and its fields for queries.
    struct Row {
        QByteArray data;
        QByteArray fields;
    };
    // Counts the write and checks its result: nesting depth and the size of the stored form.
    Row rowOf(const cloud::Path& document, const cloud::Map& data);
    enum class Put { Replacing, OnlyNew };
    // With OnlyNew, writes nothing and returns false when a document is stored at the path.
    bool put(const cloud::Path& document, const Row& row, Put mode);
    // Runs statements that must commit together (a read and the write it decides, a lock and what it
    // guards): inside the open transaction, or in one of their own. Unlike a step, no savepoint: a
    // failure among them fails the transaction they are in.
    void together(const std::function<void()>& statements);
    // Serialises the transactions that take the same lock: each holds it until it ends.
    void lockFor(LockKind kind, const QString& name);

    PostgresConnection& db_;
    WriteFailures& failures_;
    std::optional<cloud::Timestamp> now_;
};

} // namespace postgres
