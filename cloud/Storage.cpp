#include "Storage.h"

#include "CloudError.h"
#include "Path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cloud {

Storage::Storage(Worker& worker, QString root)
    : worker_(worker)
    , root_(QDir::cleanPath(std::move(root))) {}

QString Storage::resolve(const QString& path) const {
    const Path checked(path.split('/'));
    const QString file = QDir::cleanPath(root_ + '/' + checked.text());
    if (!file.startsWith(root_ + '/'))
        throw CloudError("invalid-argument", QStringLiteral("A storage path leaves the storage folder."));
    return file;
}

QCoro::Task<QString> Storage::admit(Operation operation, const QString& path) {
    std::exception_ptr refused;
    QString file;
    try {
        file = resolve(path);
        if (check_)
            check_(operation, path);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        co_await worker_.nextTurn();
        std::rethrow_exception(refused);
    }
    co_return file;
}

QCoro::Task<void> Storage::put(QString path, QByteArray bytes) {
    const QString file = co_await admit(Operation::Put, path);
    auto job = [file, bytes = std::move(bytes)](SqliteConnection&) {
        if (!QDir().mkpath(QFileInfo(file).absolutePath()))
            throw CloudError("unavailable", QStringLiteral("The storage folder cannot be written."));
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw CloudError("unavailable", QStringLiteral("The file could not be stored."));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    };
    co_await worker_.run(std::move(job));
}

QCoro::Task<QUrl> Storage::downloadUrl(QString path) {
    const QString file = co_await admit(Operation::Read, path);
    auto job = [file](SqliteConnection&) {
        if (!QFileInfo(file).isFile())
            throw CloudError("not-found", QStringLiteral("No file is stored at that path."));
        return QUrl::fromLocalFile(file);
    };
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Storage::remove(QString path) {
    const QString file = co_await admit(Operation::Delete, path);
    auto job = [file](SqliteConnection&) {
        if (!QFileInfo(file).isFile())
            throw CloudError("not-found", QStringLiteral("No file is stored at that path."));
        if (!QFile::remove(file))
            throw CloudError("unavailable", QStringLiteral("The file could not be deleted."));
    };
    co_await worker_.run(std::move(job));
}

QCoro::Task<void> Storage::removeFolder(QString path) {
    const QString folder = co_await admit(Operation::DeleteFolder, path);
    auto job = [root = root_, folder](SqliteConnection&) {
        // Every folder from the storage root down must be a real folder: through a link the delete
        // would empty a place outside the storage.
        QString step = root;
        for (const QString& segment : folder.mid(root.size() + 1).split('/')) {
            step += '/' + segment;
            const QFileInfo entry(step);
            if (entry.isSymLink())
                throw CloudError("permission-denied",
                                 QStringLiteral("Stored files are never reached through a link."));
            if (!entry.exists())
                return;
            if (!entry.isDir())
                throw CloudError("invalid-argument", QStringLiteral("The storage path names a file."));
        }
        if (!QDir(folder).removeRecursively())
            throw CloudError("unavailable", QStringLiteral("The folder could not be deleted."));
    };
    co_await worker_.run(std::move(job));
}

} // namespace cloud
