#pragma once

#include "Worker.h"

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace cloud {

// File storage below the data folder's storage/ folder. A storage path is text with "/" between
// segments ("students/<email>/documents/cv.pdf"); every segment passes the same checks as document
// paths, and the resolved file must lie inside storage/, so no name can reach another place on disk.
// No call follows a symbolic link inside storage/ (a link on the way is refused with "permission-denied").
// Folders are made private to the user. Files are written and deleted on the backend's worker, in order
// with the document writes. The database remembers who stored each file, for the rules that let a
// student delete only their own files.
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

    // Deletes the file at once, on the worker and without access checks (velmora-admin).
    void removeUnchecked(SqliteConnection& db, const QString& path) const;

    // The absolute file a storage path names; throws "invalid-argument" for a path that is not allowed.
    QString resolve(const QString& path) const;
    const QString& root() const { return root_; }

    enum class Operation { Put, Read, Delete, DeleteFolder };
    // A call as it reaches the worker: for a put its bytes, and the file stored at the path then.
    struct Request {
        Operation operation = Operation::Read;
        QString path;
        const QByteArray* bytes = nullptr;
        // Set when a file is stored at the path: who stored it ("" when the backend does not know).
        std::optional<QString> storedBy;
    };
    // Decides one call on the worker, in order with the other calls; throws "permission-denied" to
    // refuse it.
    using RequestCheck = std::function<void(const Request&)>;
    // Who a call is made by (recorded as the file's uploader) and its check, taken on the calling thread
    // when the call is made.
    struct Caller {
        QString email;
        RequestCheck check;
    };
    using AccessCheck = std::function<Caller()>;
    void setAccessCheck(AccessCheck check) { check_ = std::move(check); }
    // Where each call takes the check of the sign-in it is made under (Auth::sessionCheck).
    void setSessionCheck(SessionCheckSource source) { session_ = std::move(source); }

    // Who stored the file at the storage path, read on the worker; "" when the backend does not know
    // (a file stored before it kept track, or by velmora-admin).
    static QString uploaderOf(SqliteConnection& db, const QString& path);

private:
    QCoro::Task<QString> admit(const QString& path);
    template <class F> auto onWorker(F job) const {
        return checkedJob(session_ ? session_() : SessionCheck(), std::move(job));
    }

    Worker& worker_;
    QString root_;
    AccessCheck check_;
    SessionCheckSource session_;
};

} // namespace cloud
