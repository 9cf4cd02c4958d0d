#pragma once

#include "Worker.h"

#include <QByteArray>
#include <QUrl>

namespace cloud {

// File storage below the data folder's storage/ folder. A storage path is text with "/" between
// segments ("students/<email>/documents/cv.pdf"); every segment passes the same checks as document
// paths, and the resolved file must lie inside storage/, so no name can reach another place on disk.
// No call follows a symbolic link inside storage/ (a link on the way is refused with "permission-denied").
// Folders are made private to the user. Files are written and deleted on the backend's worker, in order
// with the document writes.
class Storage {
public:
    Storage(Worker& worker, QString root);

    QCoro::Task<void> put(QString path, QByteArray bytes);
    // A file:// address of the stored file; "not-found" when there is none.
    QCoro::Task<QUrl> downloadUrl(QString path);
    QCoro::Task<void> remove(QString path);
    // Deletes the folder at the path with everything below it; a folder that is not there is no error.
    // Links below it are removed, never followed; a folder reached through a link is refused.
    QCoro::Task<void> removeFolder(QString path);

    // The absolute file a storage path names; throws "invalid-argument" for a path that is not allowed.
    QString resolve(const QString& path) const;
    const QString& root() const { return root_; }

    // Decides a storage call (operation, path); throws "permission-denied" to refuse it.
    enum class Operation { Put, Read, Delete, DeleteFolder };
    using AccessCheck = std::function<void(Operation, const QString& path)>;
    void setAccessCheck(AccessCheck check) { check_ = std::move(check); }
    // Where each call takes the check of the sign-in it is made under (Auth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }

private:
    QCoro::Task<QString> admit(Operation operation, const QString& path);
    template <class F> auto onWorker(F job) const {
        return checkedJob(session_ ? session_() : SessionCheck(), std::move(job));
    }

    Worker& worker_;
    QString root_;
    AccessCheck check_;
    SessionCheckSource session_;
};

} // namespace cloud
