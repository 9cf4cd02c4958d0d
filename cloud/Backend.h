#pragma once

#include "Auth.h"
#include "Database.h"
#include "Messaging.h"
#include "Settings.h"
#include "Storage.h"
#include "UnreferencedFiles.h"

#include <memory>

namespace cloud {

// What the application's backend gives: documents, files and accounts, every call decided by the access
// rules for the signed-in account, and push messaging. The embedded backend keeps it all in one data
// folder (EmbeddedBackend.h); the remote backend is a client of velmora-server (RemoteBackend.h).
class Backend {
public:
    virtual ~Backend() = default;

    // Opens the backend the settings name: the server of backend/url when it is set (RemoteBackend.h),
    // else the settings' data folder, created when needed. Throws CloudError with code "unavailable"
    // when the settings force offline mode or the backend cannot be used.
    static std::unique_ptr<Backend> open(const Settings& settings);

    virtual Database& database() = 0;
    virtual Storage& storage() = 0;
    virtual Auth& auth() = 0;
    Messaging& messaging() { return messaging_; }
    // The settings this backend runs under.
    virtual const Settings& settings() const = 0;
    // The files of the student's folders that no document names (UnreferencedFiles.h); a student's
    // session asks only about its own.
    virtual QCoro::Task<std::vector<UnreferencedFile>> unreferencedFilesOf(QString studentAddress) = 0;

private:
    Messaging messaging_;
};

} // namespace cloud
