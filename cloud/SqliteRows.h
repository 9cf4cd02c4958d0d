#pragma once

#include "Engine.h"

namespace cloud {

class SecretBox;
class SqliteConnection;

// The data folder's database as the rows of one call, on the worker that owns the connection. A step is
// a write transaction (BEGIN IMMEDIATE, which holds the database's write lock, so a read made to decide
// a write needs no lock of its own) or a savepoint of the one already open; outside a step each statement
// commits on its own and reads see the latest commit.
class SqliteRows : public DocumentRows, public AccountRows {
public:
    SqliteRows(SqliteConnection& db, DocumentStore& documents);

    // The tables of these rows beside the documents (DocumentStore::createSchema): accounts, sign-ins,
    // factors, throttles, reset requests and write charges.
    static void createSchema(SqliteConnection& db);
    // Seals the factor secrets stored in the clear before secrets were sealed.
    static void sealFactorSecrets(SqliteConnection& db, const SecretBox& box);

    Timestamp now() override { return now_; }
    void atomically(const std::function<void()>& step) override;

    DocumentSnapshot get(const Path& document, ReadLock lock = ReadLock::None) override;
    std::vector<DocumentSnapshot> query(const Query& query) override;
    qint64 count(const Path& collection) override;
    qint64 countContaining(const ListCount& count) override;
    void apply(const Write& write) override;
    QString add(const Path& collection, const Map& data) override;
    void removeCollection(const Path& collection) override;
    Value increment(const Path& document, const Increment& change) override;
    bool charge(const QString& account, const WriteCounts& call, const WriteCounts& limits,
                qint64 windowMicros) override;

    std::optional<AccountRecord> findAccount(const QString& email) override;
    std::optional<std::pair<AccountRecord, QByteArray>> passwordOf(const QString& email) override;
    AccountRecord insertAccount(const QString& email, const QByteArray& passwordHash, bool staff,
                                const QString& displayName) override;
    bool replacePassword(const QString& email, const QByteArray& passwordHash) override;
    bool markVerified(const QString& email) override;
    void setDisplayName(const QString& uid, const QString& displayName) override;
    bool deleteAccount(const QString& email) override;
    std::vector<AccountRecord> accounts() override;
    void insertSession(const QString& tokenHash, const QString& accountUid,
                       const QString& secondFactorUid) override;
    std::optional<SessionRecord> findSession(const QString& tokenHash) override;
    void removeSession(const QString& tokenHash) override;
    bool sessionExists(const QString& tokenHash) override;
    std::optional<qint64> recordAttempt(const QString& email, int maximumFailures,
                                        qint64 windowMicros) override;
    void forgetAttempt(qint64 attempt) override;
    void clearFailures(const QString& email) override;
    bool recordResetRequest(const QString& email, qint64 intervalMicros) override;
    std::vector<FactorRecord> factors(const QString& accountUid) override;
    void insertFactor(const QString& accountUid, const FactorRecord& factor,
                      const StoredFactor& stored) override;
    bool removeFactor(const QString& accountUid, const QString& factorUid) override;
    std::optional<StoredFactor> factor(const QString& accountUid, const QString& factorUid) override;
    bool useStep(const QString& factorUid, qint64 step) override;

private:
    SqliteConnection& db_;
    DocumentStore& documents_;
    const Timestamp now_;
};

} // namespace cloud
