#pragma once

#include "Database.h"
#include "Settings.h"
#include "Storage.h"
#include "Worker.h"

#include <memory>

namespace cloud {

// Our embedded backend: one data folder holding the SQLite database ("velmora.db") and the stored
// files ("storage/"). Several processes may open the same folder.
class Backend {
public:
    // Opens (creating when needed) the settings' data folder. Throws CloudError with code
    // "unavailable" when the settings force offline mode or the folder or database cannot be used.
    static std::unique_ptr<Backend> open(const Settings& settings);

    Database& database() { return database_; }
    Storage& storage() { return storage_; }
    Worker& worker() { return worker_; }
    const Settings& settings() const { return settings_; }
    const QString& dataDir() const { return dataDir_; }

private:
    Backend(const Settings& settings, const QString& dataDir);

    Settings settings_;
    QString dataDir_;
    Worker worker_;
    Database database_;
    Storage storage_;
};

} // namespace cloud
