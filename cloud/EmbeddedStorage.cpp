#include "EmbeddedStorage.h"

#include "CloudError.h"
#include "Path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

CloudError notStored() {
    return CloudError("unavailable", QStringLiteral("The file could not be stored."));
}

// A name that looks like another when shown: a format character (a right-to-left override, a zero-width
// space) anywhere, or white space at either end.
bool isDeceptiveName(const QString& segment) {
    if (segment.front().isSpace() || segment.back().isSpace())
        return true;
    for (QChar c : segment)
        if (c.category() == QChar::Other_Format)
            return true;
    return false;
}

void ensureUploaderTable(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS stored_files (path TEXT PRIMARY KEY, stored_by TEXT NOT NULL)");
}

void recordUploader(SqliteConnection& db, const QString& path, const QString& email) {
    db.prepare("INSERT INTO stored_files (path, stored_by) VALUES (?1, ?2) "
               "ON CONFLICT (path) DO UPDATE SET stored_by = excluded.stored_by")
        .bind(1, path)
        .bind(2, email)
        .run();
}

QString uploaderRecorded(SqliteConnection& db, const QString& path) {
    Statement read = db.prepare("SELECT stored_by FROM stored_files WHERE path = ?1");
    read.bind(1, path);
    return read.step() ? read.text(0) : QString();
}

// The entry of an existing file, for the calls that need one: missing folders on the way mean no file.
Entry existingEntry(const QString& root, const QString& file) {
    try {
        return checkedEntry(root, file, false);
    } catch (const CloudError& error) {
        if (error.code() != "not-found")
            throw;
        return Entry::Missing;
    }
}

// The request of a call on the file, with who stored it when it is there.
FileRequest requestFor(SqliteConnection& db, FileRequest::Operation operation, const QString& root,
                       const QString& file, Entry entry) {
    const QString path = file.mid(root.size() + 1);
    return FileRequest{operation, path, nullptr,
                       entry == Entry::File ? std::optional<QString>(uploaderRecorded(db, path))
                                            : std::nullopt};
}

} // namespace

EmbeddedStorage::EmbeddedStorage(Worker& worker, QString root)
    : worker_(worker)
    , root_(QDir::cleanPath(std::move(root))) {
    worker_.post(ensureUploaderTable);
}

QString EmbeddedStorage::resolve(const QString& path) const {
    const Path checked(path.split('/'));
    for (const QString& segment : checked.segments())
        if (isDeceptiveName(segment))
            throw CloudError("invalid-argument",
                             QStringLiteral("A stored file's name may not hide or reverse characters, "
                                            "nor begin or end with a space."));
    const QString file = QDir::cleanPath(root_ + '/' + checked.text());
    if (!file.startsWith(root_ + '/'))
        throw CloudError("invalid-argument", QStringLiteral("A storage path leaves the storage folder."));
    return file;
}

QString EmbeddedStorage::uploaderOf(SqliteConnection& db, const QString& path) {
    return uploaderRecorded(db, path);
}

QCoro::Task<QString> EmbeddedStorage::admit(const QString& path) {
    std::exception_ptr refused;
    QString file;
    try {
        file = resolve(path);
    } catch (...) {
        refused = std::current_exception();
    }
    if (refused) {
        co_await worker_.nextTurn();
        std::rethrow_exception(refused);
    }
    co_return file;
}

QCoro::Task<void> EmbeddedStorage::put(QString path, QByteArray bytes) {
    const QString file = co_await admit(path);
    const Caller caller = check_ ? check_() : Caller{};
    auto job = onWorker([root = root_, file, caller, bytes = std::move(bytes)](SqliteConnection& db) {
        const QString path = file.mid(root.size() + 1);
        auto check = [&](bool stored) {
            if (caller.check)
                caller.check(
                    FileRequest{FileRequest::Operation::Put, path, &bytes,
                                stored ? std::optional<QString>(uploaderRecorded(db, path)) : std::nullopt});
        };
        // Checked before any folder is made.
        const bool storedBefore = existingEntry(root, file) == Entry::File;
        check(storedBefore);
        const Entry entry = checkedEntry(root, file, true);
        if (entry != Entry::Missing && entry != Entry::File)
            throw notStored();
        bool replace = entry == Entry::File;
        if (replace && !storedBefore)
            check(true);
        // Written beside the file, private from the start, then put in its place: linked when the place
        // was free, so a file another process stored there meanwhile is never replaced unchecked.
        QTemporaryFile out(QFileInfo(file).path() + QStringLiteral("/.upload-XXXXXX"));
        if (!out.open() || out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0)
            throw notStored();
        const QByteArray from = out.fileName().toUtf8();
        const QByteArray to = file.toUtf8();
        if (!replace && ::link(from.constData(), to.constData()) != 0) {
            if (errno != EEXIST)
                throw notStored();
            check(true);
            replace = true;
        }
        recordUploader(db, path, caller.email);
        if (replace) {
            if (::rename(from.constData(), to.constData()) != 0)
                throw notStored();
            out.setAutoRemove(false);
        }
    });
    co_await worker_.run(std::move(job));
}

QCoro::Task<QUrl> EmbeddedStorage::downloadUrl(QString path) {
    const QString file = co_await admit(path);
    const Caller caller = check_ ? check_() : Caller{};
    auto job = onWorker([root = root_, file, caller](SqliteConnection& db) {
        const Entry entry = existingEntry(root, file);
        if (caller.check)
            caller.check(requestFor(db, FileRequest::Operation::Read, root, file, entry));
        if (entry != Entry::File)
            throw noFile();
        return QUrl::fromLocalFile(file);
    });
    co_return co_await worker_.run(std::move(job));
}

namespace {

void removeFile(SqliteConnection& db, const QString& root, const QString& file,
                const EmbeddedStorage::RequestCheck& check) {
    const Entry entry = existingEntry(root, file);
    const FileRequest request = requestFor(db, FileRequest::Operation::Delete, root, file, entry);
    if (check)
        check(request);
    if (entry != Entry::File)
        throw noFile();
    if (::unlink(file.toUtf8().constData()) != 0)
        throw CloudError("unavailable", QStringLiteral("The file could not be deleted."));
    db.prepare("DELETE FROM stored_files WHERE path = ?1").bind(1, request.path).run();
}

} // namespace

QCoro::Task<void> EmbeddedStorage::remove(QString path) {
    const QString file = co_await admit(path);
    const Caller caller = check_ ? check_() : Caller{};
    auto job = onWorker([root = root_, file, check = caller.check](SqliteConnection& db) {
        removeFile(db, root, file, check);
    });
    co_await worker_.run(std::move(job));
}

void EmbeddedStorage::removeUnchecked(SqliteConnection& db, const QString& path) const {
    removeFile(db, root_, resolve(path), {});
}

QCoro::Task<void> EmbeddedStorage::removeFolder(QString path) {
    const QString folder = co_await admit(path);
    const Caller caller = check_ ? check_() : Caller{};
    auto job = onWorker([root = root_, folder, caller](SqliteConnection& db) {
        if (caller.check)
            caller.check(FileRequest{FileRequest::Operation::DeleteFolder, folder.mid(root.size() + 1),
                                     nullptr, std::nullopt});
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
        const QString below = folder.mid(root.size() + 1) + u'/';
        db.prepare("DELETE FROM stored_files WHERE substr(path, 1, ?1) = ?2")
            .bind(1, qint64(below.size()))
            .bind(2, below)
            .run();
    });
    co_await worker_.run(std::move(job));
}

} // namespace cloud
