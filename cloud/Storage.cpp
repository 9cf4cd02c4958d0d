#include "Storage.h"

#include "CloudError.h"
#include "Path.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

namespace {

enum class Entry { Missing, Folder, File, Link, Other };

Entry entryAt(const QString& path) {
    struct stat info {};
    if (::lstat(path.toUtf8().constData(), &info) != 0)
        return Entry::Missing;
    if (S_ISLNK(info.st_mode))
        return Entry::Link;
    if (S_ISDIR(info.st_mode))
        return Entry::Folder;
    return S_ISREG(info.st_mode) ? Entry::File : Entry::Other;
}

CloudError throughLink() {
    return CloudError("permission-denied", QStringLiteral("Stored files are never reached through a link."));
}

CloudError noFile() {
    return CloudError("not-found", QStringLiteral("No file is stored at that path."));
}

// The file's entry, after checking every folder from the storage root down to it without following a
// link: a link anywhere on the way is refused, so a file can never be read, written or deleted outside
// its place. Missing folders are made private to the user when create is true; otherwise they mean
// there is no file.
Entry checkedEntry(const QString& root, const QString& file, bool create) {
    QStringList folders = file.mid(root.size() + 1).split('/');
    folders.removeLast();
    QString path = root;
    for (qsizetype i = -1; i < folders.size(); ++i) {
        if (i >= 0)
            path += '/' + folders[i];
        switch (entryAt(path)) {
        case Entry::Folder:
            continue;
        case Entry::Missing:
            if (!create)
                throw noFile();
            if (::mkdir(path.toUtf8().constData(), 0700) != 0 && errno != EEXIST)
                throw CloudError("unavailable", QStringLiteral("The storage folder cannot be written."));
            if (entryAt(path) != Entry::Folder)
                throw throughLink();
            continue;
        case Entry::Link:
            throw throughLink();
        case Entry::File:
        case Entry::Other:
            throw create ? CloudError("unavailable", QStringLiteral("The storage folder cannot be written."))
                         : noFile();
        }
    }
    const Entry entry = entryAt(file);
    if (entry == Entry::Link)
        throw throughLink();
    return entry;
}

} // namespace

Storage::Storage(Worker& worker, QString root) : worker_(worker), root_(QDir::cleanPath(std::move(root))) {}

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
    auto job = onWorker([root = root_, file, bytes = std::move(bytes)](SqliteConnection&) {
        const Entry entry = checkedEntry(root, file, true);
        if (entry != Entry::Missing && entry != Entry::File)
            throw CloudError("unavailable", QStringLiteral("The file could not be stored."));
        // Written beside the file and renamed over it, private from the start.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            out.write(bytes) != bytes.size() || !out.commit())
            throw CloudError("unavailable", QStringLiteral("The file could not be stored."));
    });
    co_await worker_.run(std::move(job));
}

QCoro::Task<QUrl> Storage::downloadUrl(QString path) {
    const QString file = co_await admit(Operation::Read, path);
    auto job = onWorker([root = root_, file](SqliteConnection&) {
        if (checkedEntry(root, file, false) != Entry::File)
            throw noFile();
        return QUrl::fromLocalFile(file);
    });
    co_return co_await worker_.run(std::move(job));
}

QCoro::Task<void> Storage::remove(QString path) {
    const QString file = co_await admit(Operation::Delete, path);
    auto job = onWorker([root = root_, file](SqliteConnection&) {
        if (checkedEntry(root, file, false) != Entry::File)
            throw noFile();
        if (::unlink(file.toUtf8().constData()) != 0)
            throw CloudError("unavailable", QStringLiteral("The file could not be deleted."));
    });
    co_await worker_.run(std::move(job));
}

QCoro::Task<void> Storage::removeFolder(QString path) {
    const QString folder = co_await admit(Operation::DeleteFolder, path);
    auto job = onWorker([root = root_, folder](SqliteConnection&) {
        // The folders on the way are checked as for a file inside it: through a link the delete would
        // empty a place outside the storage. A folder that is not there is deleted already.
        Entry entry = Entry::Missing;
        try {
            entry = checkedEntry(root, folder, false);
        } catch (const CloudError& error) {
            if (error.code() != "not-found")
                throw;
            return;
        }
        if (entry == Entry::Missing)
            return;
        if (entry != Entry::Folder)
            throw CloudError("invalid-argument", QStringLiteral("The storage path names a file."));
        if (!QDir(folder).removeRecursively())
            throw CloudError("unavailable", QStringLiteral("The folder could not be deleted."));
    });
    co_await worker_.run(std::move(job));
}

} // namespace cloud
