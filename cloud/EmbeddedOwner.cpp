#include "EmbeddedOwner.h"

#include "Sqlite.h"

namespace cloud {

AccountRecord EmbeddedOwner::createAccount(const QString& email, const QString& password, bool staff,
                                           const QString& displayName) {
    return backend_.worker().runBlocking([&](SqliteConnection& db) {
        return AuthStore::createAccount(db, email, password, staff, displayName);
    });
}

std::optional<AccountRecord> EmbeddedOwner::findAccount(const QString& email) {
    return backend_.worker().runBlocking([&](SqliteConnection& db) { return AuthStore::findAccount(db, email); });
}

std::vector<std::pair<AccountRecord, std::size_t>> EmbeddedOwner::accounts() {
    return backend_.worker().runBlocking([](SqliteConnection& db) {
        std::vector<std::pair<AccountRecord, std::size_t>> all;
        for (const AccountRecord& account : AuthStore::accounts(db))
            all.emplace_back(account, AuthStore::factors(db, account.uid).size());
        return all;
    });
}

void EmbeddedOwner::setPassword(const QString& email, const QString& password) {
    backend_.worker().runBlocking([&](SqliteConnection& db) { AuthStore::setPassword(db, email, password); });
}

void EmbeddedOwner::setVerified(const QString& email) {
    backend_.worker().runBlocking([&](SqliteConnection& db) { AuthStore::setVerified(db, email); });
}

void EmbeddedOwner::removeAccount(const QString& email) {
    backend_.worker().runBlocking([&](SqliteConnection& db) { AuthStore::removeAccount(db, email); });
}

void EmbeddedOwner::write(const WriteBatch& batch) {
    DocumentStore& documents = backend_.database().store();
    backend_.worker().runBlocking([&](SqliteConnection& db) { documents.commit(db, batch.writes()); });
}

void EmbeddedOwner::removeCollection(const Path& collection) {
    DocumentStore& documents = backend_.database().store();
    backend_.worker().runBlocking([&](SqliteConnection& db) { documents.removeCollection(db, collection); });
}

DocumentSnapshot EmbeddedOwner::read(const Path& document) {
    DocumentStore& documents = backend_.database().store();
    return backend_.worker().runBlocking([&](SqliteConnection& db) { return documents.get(db, document); });
}

std::vector<DocumentSnapshot> EmbeddedOwner::query(const Query& query) {
    DocumentStore& documents = backend_.database().store();
    return backend_.worker().runBlocking([&](SqliteConnection& db) { return documents.query(db, query); });
}

qint64 EmbeddedOwner::count(const Path& collection) {
    DocumentStore& documents = backend_.database().store();
    return backend_.worker().runBlocking(
        [&](SqliteConnection& db) { return documents.count(db, collection); });
}

qint64 EmbeddedOwner::countContaining(const ListCount& count) {
    DocumentStore& documents = backend_.database().store();
    return backend_.worker().runBlocking(
        [&](SqliteConnection& db) { return documents.countContaining(db, count); });
}

void EmbeddedOwner::failNthWrite(int n, const QString& collection) {
    backend_.database().store().failNthWrite(n, collection);
}

} // namespace cloud
