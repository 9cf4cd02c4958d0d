/*
 * Lends the owner's work the document, account and file rows of a backend, inside one blocking job
 * on its worker.
 */
#include "EmbeddedOwner.h"

#include "FolderFiles.h"
#include "SqliteRows.h"

namespace cloud {

void EmbeddedOwner::onRows(const std::function<void(DocumentRows&, AccountRows&, FileRows&)>& work) {
    DocumentStore& documents = backend_.database().store();
    const QString storageRoot = backend_.storage().root();
    backend_.worker().runBlocking([&](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        FolderFiles files(db, storageRoot);
        // One SqliteRows serves as both document and account rows, so both share its now() and
        // atomically().
        work(rows, rows, files);
    });
}

void EmbeddedOwner::failNthWrite(int n, const QString& collection) {
    backend_.database().store().failNthWrite(n, collection);
}

} // namespace cloud
