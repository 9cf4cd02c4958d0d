/*
 * Admits the path of each storage call, then runs the file operation as a job on the worker. The
 * path is resolved before the job is built, so one that leaves the root never reaches the worker's
 * queue.
 */
#include "EmbeddedStorage.h"

#include "CloudError.h"

#include <QDir>

namespace cloud {

EmbeddedStorage::EmbeddedStorage(Worker& worker, QString root)
    : worker_(worker)
    , root_(QDir::cleanPath(std::move(root))) {
    // Not waited for: the worker runs jobs in submission order, so the schema still comes before
    // the first file call.
    worker_.post(FolderFiles::createSchema);
}

QString EmbeddedStorage::resolve(const QString& path) const {
    const QString file = QDir::cleanPath(root_ + '/' + storagePath(path));
    // The trailing slash matters: with root /data/storage, "../storage2/x" would clean to
    // /data/storage2/x, which begins with the root's name but lies outside it.
    if (!file.startsWith(root_ + '/'))
        throw CloudError("invalid-argument", QStringLiteral("A storage path leaves the storage folder."));
    return file;
}

QCoro::Task<QString> EmbeddedStorage::admit(const QString& path) {
    std::exception_ptr refused;
    QString file;
    try {
        file = resolve(path);
    } catch (...) {
        refused = std::current_exception();
    }
    // A handler cannot contain co_await, so the exception is kept and rethrown here, after the
    // wait.
    if (refused) {
        co_await worker_.nextTurn();
        std::rethrow_exception(refused);
    }
    co_return file;
}

// Lambdas are named before they reach a co_await expression: GCC 12 destroys aggregate temporaries
// (closures included) of a co_await expression twice.

QCoro::Task<void> EmbeddedStorage::put(QString path, QByteArray bytes) {
    co_await admit(path);
    auto job = onWorker([path, bytes = std::move(bytes)](CheckedFiles& files) { files.put(path, bytes); });
    co_await worker_.run(std::move(job));
}

QCoro::Task<QUrl> EmbeddedStorage::downloadUrl(QString path) {
    const QString file = co_await admit(path);
    auto job = onWorker([path, file](CheckedFiles& files) {
        // Runs first, so that a refusal thrown here keeps the address from the caller.
        files.download(path);
        return QUrl::fromLocalFile(file);
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> EmbeddedStorage::remove(QString path) {
    co_await admit(path);
    auto job = onWorker([path](CheckedFiles& files) { files.remove(path); });
    co_await worker_.run(std::move(job));
}

void EmbeddedStorage::removeUnchecked(SqliteConnection& db, const QString& path) const {
    // Called only for its exception; the result is not needed.
    resolve(path);
    FolderFiles rows(db, root_);
    CheckedFiles(rows, QString(), {}).remove(path);
}

QCoro::Task<void> EmbeddedStorage::removeFolder(QString path) {
    co_await admit(path);
    auto job = onWorker([path](CheckedFiles& files) { files.removeFolder(path); });
    co_await worker_.run(std::move(job));
}

} // namespace cloud
