#pragma once

#include "AccessRules.h"
#include "Auth.h"
#include "Database.h"
#include "Messaging.h"
#include "Settings.h"
#include "Storage.h"
#include "UnreferencedFiles.h"
#include "Worker.h"

#include <memory>

namespace cloud {

// Our embedded backend: one data folder holding the SQLite database ("velmora.db": documents and
// accounts), the stored files ("storage/") and the persisted sign-in. Several processes may open the
// same folder.
class Backend {
public:
    // Whether every document and file call is checked against the signed-in account.
    enum class Access { Checked, Unchecked };

    // Opens (creating when needed) the settings' data folder. Throws CloudError with code
    // "unavailable" when the settings force offline mode or the folder or database cannot be used.
    // The application's backend: every call is decided by the access rules for the current user.
    static std::unique_ptr<Backend> open(const Settings& settings);
    // Without access checks: for velmora-admin and tests of the document layer only.
    static std::unique_ptr<Backend> openUnchecked(const Settings& settings);

    Database& database() { return database_; }
    Storage& storage() { return storage_; }
    Auth& auth() { return auth_; }
    Messaging& messaging() { return messaging_; }
    Worker& worker() { return worker_; }
    const Settings& settings() const { return settings_; }
    const QString& dataDir() const { return dataDir_; }
    bool checked() const { return access_ == Access::Checked; }
    // The files of the student's folders that no document names (UnreferencedFiles.h); a student's
    // session asks only about its own.
    QCoro::Task<std::vector<UnreferencedFile>> unreferencedFilesOf(QString studentAddress);

    // Who the access rules see now.
    Principal principal() const { return Principal::of(auth_.currentUser(), settings_); }

private:
    Backend(const Settings& settings, const QString& dataDir, Access access);
    static std::unique_ptr<Backend> open(const Settings& settings, Access access);

    Settings settings_;
    QString dataDir_;
    Access access_;
    Worker worker_;
    Database database_;
    Storage storage_;
    Auth auth_;
    Messaging messaging_;
    AccessRules rules_;
};

} // namespace cloud
