#pragma once

#include "EmbeddedBackend.h"
#include "Owner.h"

namespace cloud {

// The owner of a data folder, working through the worker of one of its backends, in order with that
// backend's calls.
class EmbeddedOwner : public Owner {
public:
    explicit EmbeddedOwner(EmbeddedBackend& backend)
        : backend_(backend) {}

    AccountRecord createAccount(const QString& email, const QString& password, bool staff,
                                const QString& displayName) override;
    std::optional<AccountRecord> findAccount(const QString& email) override;
    std::vector<std::pair<AccountRecord, std::size_t>> accounts() override;
    void setPassword(const QString& email, const QString& password) override;
    void setVerified(const QString& email) override;
    void removeAccount(const QString& email) override;

    void write(const WriteBatch& batch) override;
    void removeCollection(const Path& collection) override;
    DocumentSnapshot read(const Path& document) override;
    std::vector<DocumentSnapshot> query(const Query& query) override;
    qint64 count(const Path& collection) override;
    qint64 countContaining(const ListCount& count) override;

    void failNthWrite(int n, const QString& collection = {}) override;

private:
    // Runs the work on the backend's worker, with the folder's rows, and waits for it.
    template <class F> auto onRows(F work);

    EmbeddedBackend& backend_;
};

} // namespace cloud
