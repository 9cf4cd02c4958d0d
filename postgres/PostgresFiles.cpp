#include "PostgresRows.h"

#include "PostgresConnection.h"

#include "cloud/CheckedFiles.h"
#include "cloud/CloudError.h"
#include "cloud/Passwords.h"

namespace postgres {

using cloud::StoredFile;

namespace {

const std::string fileColumns = "path, size, uploader, download_token, stored_at";

StoredFile fileAt(const Result& rows, int row) {
    return StoredFile{rows.text(row, 0), rows.integer(row, 1), rows.text(row, 2), rows.text(row, 3),
                      rows.integer(row, 4)};
}

} // namespace

std::optional<StoredFile> PostgresRows::file(const QString& path) {
    // Inside a step, what a call decides from the file holds until the step ends: another call on the
    // path waits for it, even when no row is there to lock.
    if (db_.isInTransaction())
        lockFor(LockKind::Files, path);
    const Result rows = db_.exec("SELECT " + fileColumns + " FROM files WHERE path = $1", {path});
    if (rows.rows() == 0)
        return std::nullopt;
    return fileAt(rows, 0);
}

StoredFile PostgresRows::putFile(const QString& path, const QString& uploader, const QByteArray& bytes) {
    const StoredFile stored{path, bytes.size(), uploader, cloud::Passwords::randomHex(16), now().micros};
    // Visible to others only whole: the row and its chunks commit together.
    together([&] {
        db_.exec("INSERT INTO files (" + fileColumns + ") VALUES ($1, $2, $3, $4, $5)"
                 " ON CONFLICT (path) DO UPDATE SET size = excluded.size, uploader = excluded.uploader,"
                 " download_token = excluded.download_token, stored_at = excluded.stored_at",
                 {path, stored.size, uploader, stored.downloadToken, stored.storedAtMicros});
        db_.exec("DELETE FROM file_chunks WHERE path = $1", {path});
        for (qsizetype offset = 0, number = 0; offset < bytes.size(); offset += chunkBytes, ++number)
            db_.exec("INSERT INTO file_chunks (path, number, bytes) VALUES ($1, $2, $3)",
                     {path, qint64(number),
                      Parameter::bytes(QByteArray::fromRawData(bytes.constData() + offset,
                                                               std::min(chunkBytes, bytes.size() - offset)))});
    });
    return stored;
}

QByteArray PostgresRows::readFile(const QString& path) {
    // An empty file has its row and no chunk.
    const Result rows = db_.exec("SELECT c.bytes FROM files f LEFT JOIN file_chunks c ON c.path = f.path"
                                 " WHERE f.path = $1 ORDER BY c.number",
                                 {path});
    if (rows.rows() == 0)
        throw cloud::noStoredFile();
    QByteArray whole;
    for (int row = 0; row < rows.rows(); ++row)
        if (!rows.isNull(row, 0))
            whole += rows.bytes(row, 0);
    return whole;
}

bool PostgresRows::removeFile(const QString& path) {
    // Its chunks go with it (ON DELETE CASCADE).
    return db_.exec("DELETE FROM files WHERE path = $1", {path}).affectedRows() > 0;
}

void PostgresRows::removeFolder(const QString& folder) {
    // A literal prefix: no character of the folder's name is a pattern.
    db_.exec("DELETE FROM files WHERE starts_with(path, ($1 || '/') COLLATE \"C\")", {folder});
}

std::vector<StoredFile> PostgresRows::filesBelow(const QString& folder) {
    const Result rows = db_.exec("SELECT " + fileColumns + " FROM files WHERE starts_with(path, ($1 || '/') COLLATE \"C\")"
                                 " ORDER BY path",
                                 {folder});
    std::vector<StoredFile> all;
    all.reserve(size_t(rows.rows()));
    for (int row = 0; row < rows.rows(); ++row)
        all.push_back(fileAt(rows, row));
    return all;
}

} // namespace postgres
