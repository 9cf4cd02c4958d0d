#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace cloud {

// What a student may store: files up to this size, of the accepted kinds below, whose bytes do not
// plainly say they are something else. The store's upload assessment and the backend's file rules both
// judge by these.
inline constexpr qint64 maxStudentUploadBytes = 12 * 1024 * 1024;

// The trimmed, lower-cased text after the name's last dot; empty without one.
QString fileExtension(const QString& fileName);
// The accepted extensions, lower case: pdf, png, jpg, jpeg, doc and docx.
const QStringList& acceptedFileKinds();
bool isAcceptedFileKind(const QString& extension);
// Programs and archives, refused with their own sentence.
bool isBlockedFileKind(const QString& extension);
// Whether the first bytes carry the signature of another kind than the extension names: a program, an
// archive, or another accepted kind (a Word document may be either of Word's two containers). Bytes
// without a known signature contradict nothing.
bool contradictsFileKind(const QString& extension, const QByteArray& bytes);
// A file a student's session may store: within the size, of an accepted kind, not contradicted.
bool isStorableStudentFile(const QString& fileName, const QByteArray& bytes);

// How a download serves a stored file, from its name's extension: the accepted kinds and the catalogue's
// pictures by their own media types, anything else as bytes. Only the pictures a browser shows without
// running anything (png, jpeg, gif, webp) are shown in place; the rest are saved, never rendered.
struct DownloadKind {
    QByteArray mediaType;
    bool inlineImage = false;
};
DownloadKind downloadKindOf(const QString& fileName);

} // namespace cloud
