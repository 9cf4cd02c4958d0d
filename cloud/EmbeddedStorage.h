#pragma once

#include "AccessRequest.h"
#include "CheckedFiles.h"
#include "FolderFiles.h"
#include "Storage.h"
#include "Worker.h"

namespace cloud {

// File storage below the data folder's storage/ folder (FolderFiles). The resolved file of a storage
// path must lie inside storage/, so no name can reach another place on disk, and no call follows a
// symbolic link inside storage/ (a link on the way is refused with "permission-denied"). Folders are
// made private to the user. Every call runs on the backend's worker, in order with the document writes,
// and is checked there by the core (CheckedFiles). The database remembers who stored each file, for the
// rules that let a student delete only their own files.
class EmbeddedStorage : public Storage {
public:
    EmbeddedStorage(Worker& worker, QString root);

    QCoro::Task<void> put(QString path, QByteArray bytes) override;
    // A file:// address of the stored file.
    QCoro::Task<QUrl> downloadUrl(QString path) override;
    QCoro::Task<void> remove(QString path) override;
    // Links below the folder are removed, never followed; a folder reached through a link is refused.
    QCoro::Task<void> removeFolder(QString path) override;
    std::optional<QString> localRoot() const override { return root_; }

    // Deletes the file at once, on the worker and without access checks (velmora-admin).
    void removeUnchecked(SqliteConnection& db, const QString& path) const;

    // The absolute file a storage path names; throws "invalid-argument" for a path that is not allowed.
    QString resolve(const QString& path) const;
    const QString& root() const { return root_; }

    // Decides one call on the worker, in order with the other calls, as it reaches the worker (with the
    // file stored at the path then); throws "permission-denied" to refuse it.
    using RequestCheck = FileCheck;
    // Who a call is made by (recorded as the file's uploader) and its check, taken on the calling thread
    // when the call is made.
    struct Caller {
        QString email;
        RequestCheck check;
    };
    using AccessCheck = std::function<Caller()>;
    void setAccessCheck(AccessCheck check) { check_ = std::move(check); }
    // Where each call takes the check of the sign-in it is made under (EmbeddedAuth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }

private:
    QCoro::Task<QString> admit(const QString& path);
    // The job as the worker runs it for a call made now: after the check of the caller's sign-in, with
    // the files as that caller may use them. Name the result before it reaches a co_await.
    template <class F> auto onWorker(F job) const {
        auto files = [root = root_, caller = check_ ? check_() : Caller{},
                      job = std::move(job)](SqliteConnection& db) mutable {
            FolderFiles rows(db, root);
            CheckedFiles checked(rows, caller.email, caller.check);
            return job(checked);
        };
        return checkedJob(session_ ? session_() : SessionCheck(), std::move(files));
    }

    Worker& worker_;
    QString root_;
    AccessCheck check_;
    SessionCheckSource session_;
};

} // namespace cloud
