/*
 * Serves file calls in two stages: path and size are judged first, then whatever depends on stored
 * state runs inside one rows_.atomically step. Calls on a single file go through admit, which
 * looks the file up and shows the caller's check what it found. A folder removal has no single
 * file to look up, so it calls the check directly. Refusals inside the step leave as exceptions,
 * which keeps the lines after them from running.
 */
#include "CheckedFiles.h"

#include "CloudError.h"
#include "Path.h"

namespace cloud {

namespace {

// A name that looks like another when shown: a format character (a right-to-left override, a zero-width
// space) anywhere, or white space at either end.
bool isDeceptiveName(const QString& segment) {
    // The segment must not be empty, since front() and back() are undefined on an empty string.
    if (segment.front().isSpace() || segment.back().isSpace())
        return true;
    for (QChar c : segment)
        if (c.category() == QChar::Other_Format)
            return true;
    return false;
}

} // namespace

QString storagePath(const QString& path) {
    const Path checked(path.split('/'));
    for (const QString& segment : checked.segments())
        if (isDeceptiveName(segment))
            throw CloudError("invalid-argument",
                             QStringLiteral("A stored file's name may not hide or reverse characters, "
                                            "nor begin or end with a space."));
    return checked.text();
}

CloudError noStoredFile() {
    return CloudError("not-found", QStringLiteral("No file is stored at that path."));
}

CloudError fileTooLarge() {
    return CloudError(
        "invalid-argument",
        QStringLiteral("A stored file may hold at most %1 MiB.").arg(maximumFileBytes / (1024 * 1024)));
}

CloudError storagePathNamesAFile() {
    return CloudError("invalid-argument", QStringLiteral("The storage path names a file."));
}

CheckedFiles::CheckedFiles(FileRows& rows, QString uploader, FileCheck check)
    : rows_(rows)
    , uploader_(std::move(uploader))
    , check_(std::move(check)) {}

std::optional<StoredFile> CheckedFiles::admit(FileRequest::Operation operation, const QString& path,
                                              const QByteArray* bytes) {
    std::optional<StoredFile> stored = rows_.file(path);
    // An absent uploader tells the check that nothing is stored at the path yet.
    if (check_)
        check_(FileRequest{operation, path, bytes,
                           stored ? std::optional<QString>(stored->uploader) : std::nullopt});
    return stored;
}

void CheckedFiles::put(const QString& path, const QByteArray& bytes) {
    const QString checked = storagePath(path);
    // Judged before the step opens, so an oversized file costs no lookup; exactly 33554432 bytes
    // still passes.
    if (bytes.size() > maximumFileBytes)
        throw fileTooLarge();
    rows_.atomically([&] {
        admit(FileRequest::Operation::Put, checked, &bytes);
        rows_.putFile(checked, uploader_, bytes);
    });
}

QByteArray CheckedFiles::read(const QString& path) {
    const QString checked = storagePath(path);
    QByteArray bytes;
    rows_.atomically([&] {
        // The check has already run when absence is reported, so a refused caller gets the
        // refusal, not "not-found".
        if (!admit(FileRequest::Operation::Read, checked))
            throw noStoredFile();
        bytes = rows_.readFile(checked);
    });
    return bytes;
}

StoredFile CheckedFiles::download(const QString& path) {
    const QString checked = storagePath(path);
    StoredFile file;
    rows_.atomically([&] {
        std::optional<StoredFile> stored = admit(FileRequest::Operation::Read, checked);
        if (!stored)
            throw noStoredFile();
        file = std::move(*stored);
    });
    return file;
}

void CheckedFiles::remove(const QString& path) {
    const QString checked = storagePath(path);
    rows_.atomically([&] {
        // removeFile runs only after admit has found a file, and its false is reported as absence
        // too.
        if (!admit(FileRequest::Operation::Delete, checked) || !rows_.removeFile(checked))
            throw noStoredFile();
    });
}

void CheckedFiles::removeFolder(const QString& path) {
    const QString checked = storagePath(path);
    rows_.atomically([&] {
        if (check_)
            check_(FileRequest{FileRequest::Operation::DeleteFolder, checked, nullptr, std::nullopt});
        // Asked after the check, so a refused caller does not learn whether the path names a file.
        if (rows_.file(checked))
            throw storagePathNamesAFile();
        rows_.removeFolder(checked);
    });
}

} // namespace cloud
