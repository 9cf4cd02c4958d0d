#pragma once

#include "cloud/FileKinds.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The kind of document a file name suggests, and the facts staff expect to read on such a document.
struct DetectedDocumentKind {
    QString kind;
    QStringList reviewFields;

    bool operator==(const DetectedDocumentKind&) const = default;
};

// The verdict on one file a student wants to upload.
struct DocumentUploadAssessment {
    bool accepted = false;
    // For the student: the detected kind followed by the verdict.
    QString summary;
    QString detectedKind;
    QStringList reviewFields;
    // Shown when the file is refused; empty when accepted.
    QString errorMessage;

    bool operator==(const DocumentUploadAssessment&) const = default;
};

// The icon and colours of a document row. The icon is named as in the bundled Material Icons font;
// colours are 32-bit ARGB.
struct DocumentVisualSpec {
    QString iconName;
    quint32 backgroundArgb = 0;
    quint32 accentArgb = 0;

    bool operator==(const DocumentVisualSpec&) const = default;
};

// Files above this many bytes are refused (the backend refuses them too).
using cloud::maxStudentUploadBytes;

// Judges a file by its name and, when given, its bytes: the size check comes first, and bytes that
// plainly belong to another kind than the name says are refused (without bytes there is neither).
// Only PDF, PNG, JPG, JPEG, DOC and DOCX files are accepted.
DocumentUploadAssessment assessDocumentUpload(const QString& fileName,
                                              const std::optional<QByteArray>& bytes = std::nullopt);
// The same verdict from the size the file system reports, so a file too large is refused before it is
// read (no size: no size test).
DocumentUploadAssessment assessDocumentUploadOfSize(const QString& fileName, std::optional<qint64> byteCount);

// The file picker's filter for a student's upload: the accepted kinds first, then every file (a refused
// one is then told why).
QString studentUploadFileFilter();

// The first kind whose keyword the trimmed, lower-cased name contains.
DetectedDocumentKind detectDocumentKind(const QString& fileName);

// The first visual whose keyword the trimmed, lower-cased name or title contains. Independent of
// detectDocumentKind: "statement" is a written statement here and "cas" is tested last.
DocumentVisualSpec documentVisualForName(const QString& name);
