#pragma once

#include "TempDataDir.h"

#include "cloud/AuthStore.h"
#include "store/VelmoraStore.h"

// A store on a real, access-checked data folder, with helpers to provision and sign in accounts.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr const char* password = "correct horse battery";

    TempDataDir folder;
    std::unique_ptr<cloud::Backend> backend = folder.openChecked();
    std::unique_ptr<VelmoraStore> store = std::make_unique<VelmoraStore>(true, backend.get());

    // Creates an account as velmora-admin would (staff addresses need staff = true).
    void provision(const QString& email, bool staff = false, const QString& name = {}) {
        backend->worker().runBlocking([&](cloud::SqliteConnection& db) {
            cloud::AuthStore::createAccount(db, email, password, staff, name);
        });
    }

    // Signs the backend in directly, without the store's session logic.
    void signInBackend(const QString& email) {
        await(backend->auth().signInWithEmailAndPassword(email, password));
    }

    // Writes documents as the backend's owner would, past the access rules.
    void seed(const cloud::Path& document, cloud::Map data) {
        cloud::WriteBatch batch;
        batch.set(document, std::move(data));
        auto& documents = backend->database().store();
        backend->worker().runBlocking(
            [&](cloud::SqliteConnection& db) { documents.commit(db, batch.writes()); });
    }
};
