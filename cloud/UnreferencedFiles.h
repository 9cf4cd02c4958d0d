#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace cloud {

class DocumentRows;
class FileRows;

// A stored file in a student's folders that no document names.
struct UnreferencedFile {
    QString path;     // the storage path
    QString storedBy; // "" when the backend does not know
};

// Files stored this recently are never counted: their upload may still be on its way to its record.
inline constexpr qint64 unreferencedFileGraceSeconds = 60;

// The files in students/<address>/ that no document names, decided from the documents alone: the
// student document names its uploads in "uploadedDocuments" (its values, in documents/), each
// students/<address>/directMessages document its attachment in "attachmentFileName"
// (direct_messages/), and each students/<address>/staffDocuments document its file in "fileName"
// (staff_documents/). Only the files directly in those folders count; others are left alone. One
// student's folders when an address is given, else every student's, in the order of the addresses;
// `now` decides the files' age.
std::vector<UnreferencedFile> unreferencedFiles(DocumentRows& documents, FileRows& files,
                                                const QString& studentAddress, const QDateTime& now);

} // namespace cloud
