#pragma once

#include "Documents.h"
#include "Engine.h"
#include "UnreferencedFiles.h"

#include <optional>
#include <utility>
#include <vector>

namespace cloud {

// What the backend's owner does past the access rules and without a sign-in: velmora-admin's account
// commands, and the set-up and inspection of tests. Every call blocks until it is done.
class Owner {
public:
    virtual ~Owner() = default;

    // Throws "email-already-in-use" when the address has an account. The address must be checked.
    virtual AccountRecord createAccount(const QString& email, const QString& password, bool staff,
                                        const QString& displayName) = 0;
    // The account of the (normalized) address, when it has one.
    virtual std::optional<AccountRecord> findAccount(const QString& email) = 0;
    // Every account, with how many second factors each has enrolled.
    virtual std::vector<std::pair<AccountRecord, std::size_t>> accounts() = 0;
    // Replaces the password and ends every sign-in of the account. Throws "user-not-found".
    virtual void setPassword(const QString& email, const QString& password) = 0;
    // Throws "user-not-found".
    virtual void setVerified(const QString& email) = 0;
    // Removes the account with its factors and sign-ins. Throws "user-not-found".
    virtual void removeAccount(const QString& email) = 0;

    // The writes in one transaction; server-time placeholders become the commit time.
    virtual void write(const WriteBatch& batch) = 0;
    // Deletes every document of a (sub-)collection; the collections under those documents stay.
    virtual void removeCollection(const Path& collection) = 0;
    virtual DocumentSnapshot read(const Path& document) = 0;
    virtual std::vector<DocumentSnapshot> query(const Query& query) = 0;
    // The documents of the collection itself, without those of the collections under them.
    virtual qint64 count(const Path& collection) = 0;
    virtual qint64 countContaining(const ListCount& count) = 0;

    // The stored files of the students' folders that no document names (UnreferencedFiles.h), removed
    // too when `remove` is set.
    virtual std::vector<UnreferencedFile> unreferencedFiles(bool remove) = 0;

    // Test switch: the Nth document write from now on fails with "aborted" (0 turns it off). Given a
    // collection, only the writes inside it count.
    virtual void failNthWrite(int n, const QString& collection = {}) = 0;
};

} // namespace cloud
