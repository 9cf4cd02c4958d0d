#include "FolderFiles.h"

#include "CheckedFiles.h"
#include "Clock.h"
#include "CloudError.h"
#include "Sqlite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

namespace {

enum class Entry { Missing, Folder, File, Link, Other };

Entry entryAt(const QString& path, struct stat* found = nullptr) {
    struct stat info {};
    if (::lstat(path.toUtf8().constData(), &info) != 0)
        return Entry::Missing;
    if (found)
        *found = info;
    if (S_ISLNK(info.st_mode))
        return Entry::Link;
    if (S_ISDIR(info.st_mode))
        return Entry::Folder;
    return S_ISREG(info.st_mode) ? Entry::File : Entry::Other;
}

CloudError throughLink() {
    return CloudError("permission-denied", QStringLiteral("Stored files are never reached through a link."));
}

CloudError notWritable() {
    return CloudError("unavailable", QStringLiteral("The storage folder cannot be written."));
}

CloudError notStored() {
    return CloudError("unavailable", QStringLiteral("The file could not be stored."));
}

// The file's entry, after checking every folder from the storage root down to it without following a
// link: a link anywhere on the way is refused, so a file can never be read, written or deleted outside
// its place. Missing folders are made private to the user when create is true; otherwise they mean
// there is no file.
Entry checkedEntry(const QString& root, const QString& file, bool create, struct stat* found = nullptr) {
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
                throw noStoredFile();
            if (::mkdir(path.toUtf8().constData(), 0700) != 0 && errno != EEXIST)
                throw notWritable();
            if (entryAt(path) != Entry::Folder)
                throw throughLink();
            continue;
        case Entry::Link:
            throw throughLink();
        case Entry::File:
        case Entry::Other:
            throw create ? notWritable() : noStoredFile();
        }
    }
    const Entry entry = entryAt(file, found);
    if (entry == Entry::Link)
        throw throughLink();
    return entry;
}

// The entry of an existing file, for the calls that need one: missing folders on the way mean no file.
Entry existingEntry(const QString& root, const QString& file, struct stat* found = nullptr) {
    try {
        return checkedEntry(root, file, false, found);
    } catch (const CloudError& error) {
        if (error.code() != "not-found")
            throw;
        return Entry::Missing;
    }
}

qint64 modifiedMicros(const struct stat& info) {
    return qint64(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
}

QString uploaderRecorded(SqliteConnection& db, const QString& path) {
    Statement read = db.prepare("SELECT stored_by FROM stored_files WHERE path = ?1");
    read.bind(1, path);
    return read.step() ? read.text(0) : QString();
}

} // namespace

FolderFiles::FolderFiles(SqliteConnection& db, QString root)
    : db_(db)
    , root_(std::move(root))
    , now_(Clock::timestamp()) {}

void FolderFiles::createSchema(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS stored_files (path TEXT PRIMARY KEY, stored_by TEXT NOT NULL)");
}

void FolderFiles::atomically(const std::function<void()>& step) {
    Transaction transaction(db_);
    step();
    transaction.commit();
}

std::optional<StoredFile> FolderFiles::file(const QString& path) {
    struct stat info {};
    if (existingEntry(root_, fileOf(path), &info) != Entry::File)
        return std::nullopt;
    return StoredFile{path, qint64(info.st_size), uploaderRecorded(db_, path), QString(),
                      modifiedMicros(info)};
}

StoredFile FolderFiles::putFile(const QString& path, const QString& uploader, const QByteArray& bytes) {
    const QString file = fileOf(path);
    const Entry entry = checkedEntry(root_, file, true);
    if (entry != Entry::Missing && entry != Entry::File)
        throw notStored();
    QTemporaryFile out(QFileInfo(file).path() + QStringLiteral("/.upload-XXXXXX"));
    if (!out.open() || out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0)
        throw notStored();
    const QByteArray from = out.fileName().toUtf8();
    const QByteArray to = file.toUtf8();
    db_.prepare("INSERT INTO stored_files (path, stored_by) VALUES (?1, ?2) "
                "ON CONFLICT (path) DO UPDATE SET stored_by = excluded.stored_by")
        .bind(1, path)
        .bind(2, uploader)
        .run();
    // Linked when the place was free: the write lock of the step keeps the calls of every process out,
    // so a file there now came from outside the backend, and is never replaced unchecked.
    if (entry == Entry::Missing) {
        if (::link(from.constData(), to.constData()) != 0)
            throw notStored();
    } else {
        if (::rename(from.constData(), to.constData()) != 0)
            throw notStored();
        out.setAutoRemove(false);
    }
    return StoredFile{path, bytes.size(), uploader, QString(), now_.micros};
}

QByteArray FolderFiles::readFile(const QString& path) {
    const QString file = fileOf(path);
    if (existingEntry(root_, file) != Entry::File)
        throw noStoredFile();
    const int handle = ::open(file.toUtf8().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    QFile in;
    if (handle < 0 || !in.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (handle >= 0)
            ::close(handle);
        throw CloudError("unavailable", QStringLiteral("The file could not be read."));
    }
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw CloudError("unavailable", QStringLiteral("The file could not be read."));
    return bytes;
}

bool FolderFiles::removeFile(const QString& path) {
    const QString file = fileOf(path);
    if (existingEntry(root_, file) != Entry::File)
        return false;
    if (::unlink(file.toUtf8().constData()) != 0)
        throw CloudError("unavailable", QStringLiteral("The file could not be deleted."));
    db_.prepare("DELETE FROM stored_files WHERE path = ?1").bind(1, path).run();
    return true;
}

void FolderFiles::removeFolder(const QString& folder) {
    // The folders on the way are checked as for a file inside it: through a link the delete would empty
    // a place outside the storage. A folder that is not there is deleted already.
    const QString absolute = fileOf(folder);
    const Entry entry = existingEntry(root_, absolute);
    if (entry == Entry::Missing)
        return;
    if (entry != Entry::Folder)
        throw storagePathNamesAFile();
    if (!QDir(absolute).removeRecursively())
        throw CloudError("unavailable", QStringLiteral("The folder could not be deleted."));
    // Compared as UTF-8 bytes: SQLite counts a text's length in characters and Qt in UTF-16 units, which
    // differ for a name beyond the Basic Multilingual Plane.
    const QByteArray below = (folder + u'/').toUtf8();
    db_.prepare("DELETE FROM stored_files WHERE substr(CAST(path AS BLOB), 1, ?1) = CAST(?2 AS BLOB)")
        .bind(1, qint64(below.size()))
        .bind(2, below)
        .run();
}

std::vector<StoredFile> FolderFiles::filesBelow(const QString& folder) {
    const QString absolute = fileOf(folder);
    if (existingEntry(root_, absolute) != Entry::Folder)
        return {};
    std::vector<StoredFile> all;
    // Links are neither listed nor followed into.
    QDirIterator below(absolute, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (below.hasNext()) {
        const QString file = below.next();
        struct stat info {};
        if (entryAt(file, &info) != Entry::File)
            continue;
        const QString path = file.mid(root_.size() + 1);
        all.push_back(StoredFile{path, qint64(info.st_size), uploaderRecorded(db_, path), QString(),
                                 modifiedMicros(info)});
    }
    std::sort(all.begin(), all.end(),
              [](const StoredFile& a, const StoredFile& b) { return a.path.toUtf8() < b.path.toUtf8(); });
    return all;
}

} // namespace cloud
