#pragma once

#include "Engine.h"

#include <QString>

#include <vector>

namespace cloud {

// A stored file in a student's folders that no document names.
struct UnreferencedFile {
    QString path;     // the storage path
    QString storedBy; // "" when the backend does not know
};

// Files stored this recently are never counted: their upload may still be on its way to its record.
inline constexpr qint64 unreferencedFileGraceSeconds = 60;

// The files directly in students/<address>/documents, direct_messages and staff_documents that no
// document names, decided from the documents alone: the student document names its uploads in
// "uploadedDocuments" (its values, in documents/), each students/<address>/directMessages document its
// attachment in "attachmentFileName" (direct_messages/), and each students/<address>/staffDocuments
// document its file in "fileName" (staff_documents/). Other folders are left alone. One student's
// folders when an address is given, else every student's; `now` decides the files' age. Written over the
// engine's rows, so the data folder and the server answer alike.
std::vector<UnreferencedFile> unreferencedFiles(DocumentRows& documents, FileRows& files,
                                                const QString& studentAddress, Timestamp now);

} // namespace cloud
