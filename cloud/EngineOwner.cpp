/*
 * Carries out the folder owner's account, document and file work directly on an engine's rows,
 * without consulting access rules, sign-in checks or write budgets. Each method wraps its work in
 * a lambda, and onRows, which the engine's subclass supplies, calls it with the rows. The lambdas
 * capture arguments and results by reference, so onRows must finish the work before it returns.
 */
#include "EngineOwner.h"

#include "Accounts.h"
#include "CheckedFiles.h"

#include <QDateTime>

#include <type_traits>

namespace cloud {

// Since onRows takes a function that returns nothing, a result is carried out through an optional,
// which also spares Result a default constructor. If the work throws and onRows passes that on,
// the dereference is never reached. An implementation that returned without calling the work would
// leave the optional empty. The template stands ahead of its callers because its auto return type
// must be deduced before use.
template <class F> auto EngineOwner::onDocuments(F work) {
    using Result = std::invoke_result_t<F&, DocumentRows&>;
    if constexpr (std::is_void_v<Result>) {
        onRows([&](DocumentRows& documents, AccountRows&, FileRows&) { work(documents); });
    } else {
        std::optional<Result> result;
        onRows([&](DocumentRows& documents, AccountRows&, FileRows&) { result.emplace(work(documents)); });
        return std::move(*result);
    }
}

template <class F> auto EngineOwner::onAccounts(F work) {
    using Result = std::invoke_result_t<F&, AccountRows&>;
    if constexpr (std::is_void_v<Result>) {
        onRows([&](DocumentRows&, AccountRows& accounts, FileRows&) { work(accounts); });
    } else {
        std::optional<Result> result;
        onRows([&](DocumentRows&, AccountRows& accounts, FileRows&) { result.emplace(work(accounts)); });
        return std::move(*result);
    }
}

AccountRecord EngineOwner::createAccount(const QString& email, const QString& password, bool staff,
                                         const QString& displayName) {
    return onAccounts(
        [&](AccountRows& rows) { return Accounts::create(rows, email, password, staff, displayName); });
}

std::optional<AccountRecord> EngineOwner::findAccount(const QString& email) {
    // Goes straight to the rows, which expect an address that is already normalized.
    return onAccounts([&](AccountRows& rows) { return rows.findAccount(email); });
}

std::vector<std::pair<AccountRecord, std::size_t>> EngineOwner::accounts() {
    return onAccounts([](AccountRows& rows) { return Accounts::withFactorCounts(rows); });
}

void EngineOwner::setPassword(const QString& email, const QString& password) {
    onAccounts([&](AccountRows& rows) { Accounts::setPassword(rows, email, password); });
}

void EngineOwner::setVerified(const QString& email) {
    onAccounts([&](AccountRows& rows) { Accounts::setVerified(rows, email); });
}

void EngineOwner::removeAccount(const QString& email) {
    onAccounts([&](AccountRows& rows) { Accounts::remove(rows, email); });
}

void EngineOwner::write(const WriteBatch& batch) {
    onDocuments([&](DocumentRows& rows) {
        // Outside a step each write commits on its own. Inside this one, if the third of three
        // writes fails with "already-exists", the first two are undone as well.
        rows.atomically([&] {
            for (const Write& write : batch.writes())
                rows.apply(write);
        });
    });
}

void EngineOwner::removeCollection(const Path& collection) {
    onDocuments([&](DocumentRows& rows) { rows.removeCollection(collectionPath(collection)); });
}

DocumentSnapshot EngineOwner::read(const Path& document) {
    return onDocuments([&](DocumentRows& rows) { return rows.get(documentPath(document)); });
}

std::vector<DocumentSnapshot> EngineOwner::query(const Query& query) {
    return onDocuments([&](DocumentRows& rows) { return rows.query(query); });
}

qint64 EngineOwner::count(const Path& collection) {
    return onDocuments([&](DocumentRows& rows) { return rows.count(collection); });
}

qint64 EngineOwner::countContaining(const ListCount& count) {
    return onDocuments([&](DocumentRows& rows) { return rows.countContaining(count); });
}

std::vector<UnreferencedFile> EngineOwner::unreferencedFiles(bool remove) {
    std::vector<UnreferencedFile> found;
    onRows([&](DocumentRows& documents, AccountRows&, FileRows& files) {
        // The files' ages are judged on this machine's clock, as their times were written.
        found = cloud::unreferencedFiles(documents, files, QString(),
                                         Timestamp{QDateTime::currentMSecsSinceEpoch() * 1000});
        // Search and removal share one onRows call, so they work on the same rows. The returned
        // list still names the files removed here, and a removal that throws ends the loop with
        // the later files untouched.
        if (remove)
            for (const UnreferencedFile& file : found)
                CheckedFiles(files, QString(), {}).remove(file.path);
    });
    return found;
}

} // namespace cloud
