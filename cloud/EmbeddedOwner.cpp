#include "EmbeddedOwner.h"

#include "Accounts.h"
#include "SqliteRows.h"

namespace cloud {

template <class F> auto EmbeddedOwner::onRows(F work) {
    DocumentStore& documents = backend_.database().store();
    return backend_.worker().runBlocking([&](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        return work(rows);
    });
}

AccountRecord EmbeddedOwner::createAccount(const QString& email, const QString& password, bool staff,
                                           const QString& displayName) {
    return onRows(
        [&](SqliteRows& rows) { return Accounts::create(rows, email, password, staff, displayName); });
}

std::optional<AccountRecord> EmbeddedOwner::findAccount(const QString& email) {
    return onRows([&](SqliteRows& rows) { return rows.findAccount(email); });
}

std::vector<std::pair<AccountRecord, std::size_t>> EmbeddedOwner::accounts() {
    return onRows([](SqliteRows& rows) { return Accounts::withFactorCounts(rows); });
}

void EmbeddedOwner::setPassword(const QString& email, const QString& password) {
    onRows([&](SqliteRows& rows) { Accounts::setPassword(rows, email, password); });
}

void EmbeddedOwner::setVerified(const QString& email) {
    onRows([&](SqliteRows& rows) { Accounts::setVerified(rows, email); });
}

void EmbeddedOwner::removeAccount(const QString& email) {
    onRows([&](SqliteRows& rows) { Accounts::remove(rows, email); });
}

void EmbeddedOwner::write(const WriteBatch& batch) {
    onRows([&](SqliteRows& rows) {
        rows.atomically([&] {
            for (const Write& write : batch.writes())
                rows.apply(write);
        });
    });
}

void EmbeddedOwner::removeCollection(const Path& collection) {
    onRows([&](SqliteRows& rows) { rows.removeCollection(collectionPath(collection)); });
}

DocumentSnapshot EmbeddedOwner::read(const Path& document) {
    return onRows([&](SqliteRows& rows) { return rows.get(documentPath(document)); });
}

std::vector<DocumentSnapshot> EmbeddedOwner::query(const Query& query) {
    return onRows([&](SqliteRows& rows) { return rows.query(query); });
}

qint64 EmbeddedOwner::count(const Path& collection) {
    return onRows([&](SqliteRows& rows) { return rows.count(collection); });
}

qint64 EmbeddedOwner::countContaining(const ListCount& count) {
    return onRows([&](SqliteRows& rows) { return rows.countContaining(count); });
}

void EmbeddedOwner::failNthWrite(int n, const QString& collection) {
    backend_.database().store().failNthWrite(n, collection);
}

} // namespace cloud
