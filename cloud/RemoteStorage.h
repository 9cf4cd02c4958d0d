#pragma once

#include "Storage.h"

namespace cloud {

class RemoteConnection;

// The stored files as the server keeps them. A put goes up in chunks, sent together so that no other
// call comes between them; the download addresses are the server's.
class RemoteStorage : public Storage {
public:
    explicit RemoteStorage(RemoteConnection& connection)
        : connection_(connection) {}

    QCoro::Task<void> put(QString path, QByteArray bytes) override;
    QCoro::Task<QUrl> downloadUrl(QString path) override;
    QCoro::Task<void> remove(QString path) override;
    QCoro::Task<void> removeFolder(QString path) override;
    std::optional<QString> localRoot() const override { return std::nullopt; }

private:
    RemoteConnection& connection_;
};

} // namespace cloud
