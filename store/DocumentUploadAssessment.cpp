/*
 * Decides from a file's name, size and contents whether a student may upload it, and what kind of
 * document it seems to be. Both public assessment functions pass through one chain of checks,
 * where the first that applies sets the verdict and the texts. Kinds and row visuals come from two
 * separate keyword lists, each tested from top to bottom, so the order of their tests is part of
 * the result. Nothing here keeps state.
 */
#include "DocumentUploadAssessment.h"

#include <initializer_list>

namespace {

// Case-sensitive and not limited to whole words: "academic" also matches "academics". Callers pass
// lower-cased text, so keywords must be written in lower case.
bool containsAny(const QString& text, std::initializer_list<const char*> keywords) {
    for (const char* keyword : keywords)
        if (text.contains(QLatin1String(keyword)))
            return true;
    return false;
}

// Size and bytes are separate because the size may be known before the file is read. A missing
// value only skips the check that needs it. The order decides which reason the user sees: an
// executable above the limit is reported as too large, not as blocked.
DocumentUploadAssessment assess(const QString& fileName, std::optional<qint64> byteCount,
                                const QByteArray* bytes) {
    const QString extension = cloud::fileExtension(fileName);
    // Found before the checks, so a refused file also gets a kind and review fields.
    const DetectedDocumentKind kind = detectDocumentKind(fileName);

    DocumentUploadAssessment assessment;
    assessment.detectedKind = kind.kind;
    assessment.reviewFields = kind.reviewFields;
    // A file of exactly the limit passes; one byte more is refused.
    if (byteCount && *byteCount > maxStudentUploadBytes) {
        assessment.summary =
            kind.kind + QStringLiteral(" detected. Files must stay under 12 MB for secure upload review.");
        assessment.errorMessage =
            QStringLiteral("This file is too large for the secure student upload flow. Files can be up to "
                           "12 MB.");
    } else if (cloud::isBlockedFileKind(extension)) {
        assessment.summary =
            kind.kind +
            QStringLiteral(" detected, but executable or archive formats are blocked for security.");
        assessment.errorMessage = QStringLiteral(
            "This file type is blocked. Please upload a PDF, image, or Word document instead.");
    } else if (cloud::isAcceptedFileKind(extension) && bytes &&
               cloud::contradictsFileKind(extension, *bytes)) {
        assessment.summary =
            kind.kind + QStringLiteral(" detected, but the file's contents do not match its name.");
        assessment.errorMessage = QStringLiteral("This file's contents are not the .") + extension +
                                  QStringLiteral(" document its name says. Please upload the original file.");
    } else if (cloud::isAcceptedFileKind(extension)) {
        // The one place that accepts. Every other branch leaves the default false and sets an
        // error message, which callers show to the user.
        assessment.accepted = true;
        assessment.summary =
            kind.kind +
            QStringLiteral(" detected. Velmora will route it to the right review checklist automatically.");
    } else {
        assessment.summary =
            kind.kind +
            QStringLiteral(" detected, but this file format is not in the approved secure upload list.");
        assessment.errorMessage = QStringLiteral("Supported formats are PDF, PNG, JPG, JPEG, DOC, and DOCX.");
    }
    return assessment;
}

} // namespace

QString studentUploadFileFilter() {
    // With the kinds pdf and png this would give "PDF, image or Word document (*.pdf *.png);;All
    // files (*)"; Qt separates filters by two semicolons.
    QStringList patterns;
    for (const QString& extension : cloud::acceptedFileKinds())
        patterns.append(QStringLiteral("*.") + extension);
    return QStringLiteral("PDF, image or Word document (") + patterns.join(u' ') +
           QStringLiteral(");;All files (*)");
}

// Earlier tests win when a name fits several: "cas_bank_statement.pdf" is a CAS letter, because
// "cas" is tested before "bank". "Bank_Statement.pdf" passes the first four tests and becomes
// financial evidence.
DetectedDocumentKind detectDocumentKind(const QString& fileName) {
    const QString name = fileName.trimmed().toLower();
    if (name.contains(QLatin1String("passport")))
        return {QStringLiteral("Passport document"),
                {QStringLiteral("Passport holder name"), QStringLiteral("Passport number"),
                 QStringLiteral("Expiry date")}};
    if (containsAny(name, {"transcript", "academic", "marksheet"}))
        return {QStringLiteral("Academic transcript"),
                {QStringLiteral("Institution"), QStringLiteral("Award or qualification"),
                 QStringLiteral("Overall grade")}};
    if (name.contains(QLatin1String("cas")))
        return {QStringLiteral("CAS letter"),
                {QStringLiteral("CAS number"), QStringLiteral("Sponsor name"),
                 QStringLiteral("Course start date")}};
    if (containsAny(name, {"english", "ielts", "pte"}))
        return {
            QStringLiteral("English language evidence"),
            {QStringLiteral("Test provider"), QStringLiteral("Overall score"), QStringLiteral("Test date")}};
    if (containsAny(name, {"finance", "bank", "statement"}))
        return {QStringLiteral("Financial evidence"),
                {QStringLiteral("Bank name"), QStringLiteral("Statement date"),
                 QStringLiteral("Available balance")}};
    // The fallback carries general fields, so staff have something to check for an unrecognised
    // name too.
    return {QStringLiteral("Application document"),
            {QStringLiteral("Document type"), QStringLiteral("Owner or issuer"),
             QStringLiteral("Date visible on file")}};
}

DocumentUploadAssessment assessDocumentUpload(const QString& fileName,
                                              const std::optional<QByteArray>& bytes) {
    // The size comes from the bytes themselves. The pointer is only read during the call, so no
    // copy of the file is made.
    return assess(fileName, bytes ? std::optional<qint64>(bytes->size()) : std::nullopt,
                  bytes ? &*bytes : nullptr);
}

DocumentUploadAssessment assessDocumentUploadOfSize(const QString& fileName,
                                                    std::optional<qint64> byteCount) {
    // Contents are not compared with the name here, so an accepted file can still be refused once
    // assessDocumentUpload sees its bytes.
    return assess(fileName, byteCount, nullptr);
}

// Works on labels as well as file names: "Academic transcript" gets history_edu, and "Application
// document" matches nothing and gets the plain file icon. "Bank statement" gets the article icon,
// since "statement" is tested before "bank".
DocumentVisualSpec documentVisualForName(const QString& name) {
    const QString text = name.trimmed().toLower();
    if (text.contains(QLatin1String("passport")))
        return {QStringLiteral("badge"), 0xFFE7EEF8, 0xFF355C9A};
    if (containsAny(text, {"transcript", "academic"}))
        return {QStringLiteral("history_edu"), 0xFFECE8F5, 0xFF69539C};
    if (containsAny(text, {"english", "ielts", "pte", "language"}))
        return {QStringLiteral("translate"), 0xFFE5F3F1, 0xFF0C6D66};
    if (containsAny(text, {"statement of purpose", "personal statement", "statement"}))
        return {QStringLiteral("article"), 0xFFF7EBDD, 0xFFB06B2E};
    if (text.contains(QLatin1String("reference")))
        return {QStringLiteral("markunread_mailbox"), 0xFFEFF1E1, 0xFF697D2F};
    if (containsAny(text, {"cv", "resume"}))
        return {QStringLiteral("assignment_ind"), 0xFFF7E6E4, 0xFFA05A4B};
    if (containsAny(text, {"financial", "bank", "fund"}))
        return {QStringLiteral("account_balance_wallet"), 0xFFEAF1DF, 0xFF647C2C};
    if (text.contains(QLatin1String("cas")))
        return {QStringLiteral("verified_user"), 0xFFE7F2EF, 0xFF0C4A4E};
    return {QStringLiteral("insert_drive_file"), 0xFFEDEFE9, 0xFF5C6C65};
}
