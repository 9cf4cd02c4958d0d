/*
 * Judges a file by two clues, the extension in its name and the signature in its first bytes, and
 * refuses a student's upload when they disagree. contentsOf reduces the bytes to one coarse kind,
 * and contradictsFileKind holds that kind against the extension. isStorableStudentFile joins this
 * test with the size limit and the accepted list, while downloadKindOf goes by the name alone.
 */
#include "FileKinds.h"

#include <initializer_list>

namespace cloud {

namespace {

// The comparison is exact, so the extension must already be lower case, as fileExtension returns
// it: "PDF" would match nothing.
bool isOneOf(const QString& extension, std::initializer_list<const char*> extensions) {
    for (const char* known : extensions)
        if (extension == QLatin1String(known))
            return true;
    return false;
}

enum class Contents { Unknown, Program, Archive, Zip, Pdf, Png, Jpeg, WordBinary };

Contents contentsOf(const QByteArray& bytes) {
    // The size must equal the literal's byte count. fromRawData does not copy, which holds here
    // because literals outlive the call.
    const auto starts = [&](const char* signature, qsizetype size) {
        return bytes.startsWith(QByteArray::fromRawData(signature, size));
    };
    // The literal is split because a hex escape takes in every hex digit after it: written as one,
    // the E would become part of the number.
    if (starts("\x7f"
               "ELF",
               4) ||
        starts("MZ", 2) || starts("#!", 2) || starts("\xfe\xed\xfa\xce", 4) ||
        starts("\xfe\xed\xfa\xcf", 4) || starts("\xce\xfa\xed\xfe", 4) || starts("\xcf\xfa\xed\xfe", 4) ||
        starts("\xca\xfe\xba\xbe", 4))
        return Contents::Program;
    if (starts("Rar!\x1a\x07", 6) || starts("7z\xbc\xaf\x27\x1c", 6) || starts("\x1f\x8b", 2))
        return Contents::Archive;
    // Kept apart from Archive because a docx is itself a zip container, so the extension has to
    // decide.
    if (starts("PK\x03\x04", 4))
        return Contents::Zip;
    if (starts("%PDF-", 5))
        return Contents::Pdf;
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return Contents::Png;
    if (starts("\xff\xd8\xff", 3))
        return Contents::Jpeg;
    if (starts("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8))
        return Contents::WordBinary;
    return Contents::Unknown;
}

} // namespace

QString fileExtension(const QString& fileName) {
    // "Essay.v2.PDF" gives "pdf"; a name ending in a dot gives an empty extension, like a name
    // without one.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).trimmed().toLower();
}

const QStringList& acceptedFileKinds() {
    static const QStringList kinds = {"pdf", "png", "jpg", "jpeg", "doc", "docx"};
    return kinds;
}

bool isAcceptedFileKind(const QString& extension) {
    return acceptedFileKinds().contains(extension);
}

bool isBlockedFileKind(const QString& extension) {
    return isOneOf(extension, {"apk", "app", "bat", "cmd", "com", "dmg", "exe", "jar", "js", "msi", "pkg",
                               "ps1", "rar", "scr", "sh", "zip"});
}

bool contradictsFileKind(const QString& extension, const QByteArray& bytes) {
    switch (contentsOf(bytes)) {
    case Contents::Unknown:
        return false;
    case Contents::Program:
    case Contents::Archive:
        return true;
    // Either container passes for either Word extension, so a zip named "a.doc" is no
    // contradiction, but one named "a.pdf" is.
    case Contents::Zip:
    case Contents::WordBinary:
        return !isOneOf(extension, {"doc", "docx"});
    case Contents::Pdf:
        return extension != QLatin1String("pdf");
    case Contents::Png:
        return extension != QLatin1String("png");
    case Contents::Jpeg:
        return !isOneOf(extension, {"jpg", "jpeg"});
    }
    // Each enumerator returns above; a value outside them would count as a contradiction.
    return true;
}

bool isStorableStudentFile(const QString& fileName, const QByteArray& bytes) {
    const QString extension = fileExtension(fileName);
    return bytes.size() <= maxStudentUploadBytes && isAcceptedFileKind(extension) &&
           !contradictsFileKind(extension, bytes);
}

DownloadKind downloadKindOf(const QString& fileName) {
    const QString extension = fileExtension(fileName);
    if (extension == QLatin1String("png"))
        return {"image/png", true};
    if (isOneOf(extension, {"jpg", "jpeg"}))
        return {"image/jpeg", true};
    if (extension == QLatin1String("gif"))
        return {"image/gif", true};
    if (extension == QLatin1String("webp"))
        return {"image/webp", true};
    if (extension == QLatin1String("pdf"))
        return {"application/pdf", false};
    if (extension == QLatin1String("doc"))
        return {"application/msword", false};
    if (extension == QLatin1String("docx"))
        return {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", false};
    return {"application/octet-stream", false};
}

} // namespace cloud
