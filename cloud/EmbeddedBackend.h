#pragma once

#include "AccessRules.h"
#include "Backend.h"
#include "EmbeddedAuth.h"
#include "EmbeddedDatabase.h"
#include "EmbeddedStorage.h"
#include "Worker.h"

#include <memory>

namespace cloud {

// Our embedded backend: one data folder holding the SQLite database ("velmora.db": documents and
// accounts), the stored files ("storage/") and the persisted sign-in. Several processes may open the
// same folder.
class EmbeddedBackend : public Backend {
public:
    // Whether every document and file call is checked against the signed-in account.
    enum class Access { Checked, Unchecked };

    // Opens (creating when needed) the settings' data folder. Throws CloudError with code
    // "unavailable" when the settings force offline mode or the folder or database cannot be used.
    // The application's backend: every call is decided by the access rules for the current user.
    static std::unique_ptr<EmbeddedBackend> open(const Settings& settings);
    // Without access checks: for velmora-admin and tests of the document layer only.
    static std::unique_ptr<EmbeddedBackend> openUnchecked(const Settings& settings);

    EmbeddedDatabase& database() override { return database_; }
    EmbeddedStorage& storage() override { return storage_; }
    EmbeddedAuth& auth() override { return auth_; }
    Worker& worker() { return worker_; }
    const Settings& settings() const override { return settings_; }
    const QString& dataDir() const { return dataDir_; }
    bool checked() const { return access_ == Access::Checked; }
    QCoro::Task<std::vector<UnreferencedFile>> unreferencedFilesOf(QString studentAddress) override;

    // Who the access rules see now.
    Principal principal() const { return Principal::of(auth_.currentUser(), settings_); }

private:
    EmbeddedBackend(const Settings& settings, const QString& dataDir, Access access);
    static std::unique_ptr<EmbeddedBackend> open(const Settings& settings, Access access);

    Settings settings_;
    QString dataDir_;
    Access access_;
    Worker worker_;
    EmbeddedDatabase database_;
    EmbeddedStorage storage_;
    EmbeddedAuth auth_;
    AccessRules fileRules_;
};

} // namespace cloud
