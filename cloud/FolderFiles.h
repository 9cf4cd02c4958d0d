#pragma once

#include "Engine.h"

namespace cloud {

class SqliteConnection;

// The stored files of the data folder as the rows of one call, on the worker that owns the connection:
// each file lies at its storage path below the storage folder, and the database's stored_files table
// records who stored it. No call follows a symbolic link below the storage folder (a link on the way is
// refused with "permission-denied"), and the folders it makes are private to the user. A step is a write
// transaction of the database, so that the file calls of every process on the data folder run one after
// the other, and what a call read of a file is still there when it writes. The files have no download
// token: their address is the file itself.
class FolderFiles : public FileRows {
public:
    FolderFiles(SqliteConnection& db, QString root);

    // The table of who stored each file.
    static void createSchema(SqliteConnection& db);

    // The absolute file of a checked storage path.
    QString fileOf(const QString& path) const { return root_ + u'/' + path; }

    Timestamp now() override { return now_; }
    void atomically(const std::function<void()>& step) override;

    std::optional<StoredFile> file(const QString& path) override;
    // Written beside the file, private from the start, synced, then put in its place.
    StoredFile putFile(const QString& path, const QString& uploader, const QByteArray& bytes) override;
    QByteArray readFile(const QString& path) override;
    bool removeFile(const QString& path) override;
    // Links below the folder are removed, never followed; a folder reached through a link is refused.
    void removeFolder(const QString& folder) override;
    std::vector<StoredFile> filesBelow(const QString& folder) override;

private:
    SqliteConnection& db_;
    const QString root_;
    const Timestamp now_;
};

} // namespace cloud
