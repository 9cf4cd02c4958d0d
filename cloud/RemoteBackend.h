#pragma once

#include "Backend.h"
#include "RemoteAuth.h"
#include "RemoteConnection.h"
#include "RemoteDatabase.h"
#include "RemoteStorage.h"

#include <memory>

namespace cloud {

// The backend served by velmora-server, over one connection: the same calls as the embedded backend,
// each decided on the server for this client's sign-in. The data folder keeps only the sign-in's token.
class RemoteBackend : public Backend {
public:
    // Opens the connection to the server of backend/url within backend/connect_timeout seconds and
    // resumes the persisted sign-in. Throws CloudError "unavailable" with a sentence saying why when the
    // settings cannot be used or the server cannot be reached in time.
    static std::unique_ptr<RemoteBackend> open(const Settings& settings);
    ~RemoteBackend() override;

    RemoteDatabase& database() override { return database_; }
    RemoteStorage& storage() override { return storage_; }
    RemoteAuth& auth() override { return *auth_; }
    // The client's settings with the server's values of the keys it sends (serverSettingKeys).
    const Settings& settings() const override { return settings_; }
    QCoro::Task<std::vector<UnreferencedFile>> unreferencedFilesOf(QString studentAddress) override;

    RemoteConnection& connection() { return *connection_; }

private:
    RemoteBackend(Settings settings, std::unique_ptr<RemoteConnection> connection);

    Settings settings_;
    std::unique_ptr<RemoteConnection> connection_;
    RemoteDatabase database_;
    RemoteStorage storage_;
    std::unique_ptr<RemoteAuth> auth_;
};

} // namespace cloud
