#pragma once

#include "Owner.h"

#include <functional>

namespace cloud {

// The owner's calls written once over an engine's rows (Engine.h): each call is one call of the engine,
// and its writes are one step. An engine's owner only says how its rows are reached.
class EngineOwner : public Owner {
public:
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
    std::vector<UnreferencedFile> unreferencedFiles(bool remove) override;

protected:
    // Runs the work with the rows of one call of the engine and waits for it; what the work throws
    // reaches the caller.
    virtual void onRows(const std::function<void(DocumentRows&, AccountRows&, FileRows&)>& work) = 0;

private:
    template <class F> auto onDocuments(F work);
    template <class F> auto onAccounts(F work);
};

} // namespace cloud
