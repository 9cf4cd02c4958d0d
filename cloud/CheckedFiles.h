#pragma once

#include "AccessRequest.h"
#include "CloudError.h"
#include "Engine.h"

#include <functional>

namespace cloud {

// Decides one file call inside its step, with the file stored at the path then; throws CloudError
// "permission-denied" to refuse it.
using FileCheck = std::function<void(const FileRequest&)>;

// The checked form of a storage path ("students/<email>/documents/cv.pdf"): every segment passes the
// document path checks, and none is a name that looks like another when shown. Throws
// "invalid-argument" otherwise.
QString storagePath(const QString& path);

// The largest file the layer stores, whichever engine holds it: a server assembles an upload in memory,
// and the window's image loader takes no more either.
inline constexpr qint64 maximumFileBytes = 32 * 1024 * 1024;

// The refusals an engine shares with the core.
CloudError noStoredFile();
// A file beyond maximumFileBytes: "invalid-argument".
CloudError fileTooLarge();
CloudError storagePathNamesAFile();

// The stored files of one call as the backend serves them, whichever engine holds them: every call
// checks its path, then reads the file stored there, decides the call by the caller's check and does its
// work in one step, so the file the check saw is the one the call meets. A refused call changes nothing.
// Without a check (the owner's calls), nothing is refused by it.
class CheckedFiles {
public:
    // The uploader is recorded as who stored each file the caller puts.
    CheckedFiles(FileRows& rows, QString uploader, FileCheck check);

    void put(const QString& path, const QByteArray& bytes);
    QByteArray read(const QString& path);
    // The stored file, for its download address; "not-found" when there is none.
    StoredFile download(const QString& path);
    void remove(const QString& path);
    // Removes every file below the folder; a folder that holds nothing is no error, a file is.
    void removeFolder(const QString& path);

private:
    // The stored file at the checked path, after the caller's check of the request on it.
    std::optional<StoredFile> admit(FileRequest::Operation operation, const QString& path,
                                    const QByteArray* bytes = nullptr);

    FileRows& rows_;
    const QString uploader_;
    const FileCheck check_;
};

} // namespace cloud
