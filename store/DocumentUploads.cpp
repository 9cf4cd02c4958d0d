/*
 * Stores a student's document and keeps the student's record in step with the stored files. An
 * upload is checked, written to storage under a name not in use, entered in memory and then saved;
 * if the save fails, memory is put back and the new file is removed. The file it replaces goes
 * only after the save, so the saved record does not lose its file too early. Notification, log,
 * audit and analytics follow. The remaining functions look up names and download addresses and
 * remove files, treating storage failures as something the caller need not handle.
 */
#include "DocumentUploadAssessment.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Used both as the notification's kind and as the analytics category.
const QString documentsKind = QStringLiteral("Documents");

// Another label of the student than the given one already records the name (its file would be
// overwritten).
bool nameTakenByAnotherLabel(const records::StudentRecord& student, const QString& label,
                             const QString& fileName) {
    // Two labels can record the same file. If "Passport" and "ID" both name scan.pdf, replacing
    // the one under "ID" must leave the file in place for "Passport".
    for (const auto& [otherLabel, stored] : student.uploadedDocuments)
        if (otherLabel != label && stored == fileName)
            return true;
    return false;
}

} // namespace

// Changes memory only. The upload is recorded under the label exactly as given, while checklist
// items match without regard to case or outer blanks, so " passport" marks an item "Passport" as
// received. Every application case gets the new lastUpdated, also one without a matching item.
void VelmoraStore::uploadDocument(const QString& documentLabel, const QString& fileName,
                                  const QString& studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    student->uploadedDocuments.set(documentLabel, fileName);
    const QString wanted = documentLabel.trimmed().toLower();
    const QDateTime now = cloud::Clock::dateTime();
    for (records::StudentApplicationCase& applicationCase : student->applicationCases) {
        records::StudentApplicationCase marked = applicationCase;
        for (records::ApplicationChecklistItem& item : marked.documentChecklist)
            if (item.label.trimmed().toLower() == wanted)
                item.status = QStringLiteral("Received");
        marked.lastUpdated = now;
        applicationCase = marked;
    }
    notifyListeners();
}

// Takes the draft by value so that its label and bytes outlive the awaits; label below refers into
// it.
QCoro::Task<void> VelmoraStore::uploadDocumentAndSync(DocumentUploadDraft upload) {
    const QString email = normalizedEmail(upload.studentEmail);
    const QString& label = upload.documentLabel;
    // Comes before any change, so a refused file leaves neither storage nor memory touched.
    const DocumentUploadAssessment assessment = assessDocumentUpload(upload.fileName, upload.bytes);
    if (!assessment.accepted)
        throw std::runtime_error(assessment.errorMessage.toStdString());
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    QString fileName = upload.fileName;
    const QString* previous = student->uploadedDocuments.find(label);
    // Copied, because the pointer leads into the record and uploadDocument replaces that entry
    // later.
    const QString replaced = previous ? *previous : QString();

    if (hasBackend()) {
        // Runs before the new file is stored: no record names that file until the save, so a sweep
        // in between could remove it.
        co_await removeUnreferencedFiles(email);
        // A stored file is never written over: a name the student's records use already, or one a file
        // holds that no record names yet, goes under a name of its own.
        const auto& uploads = student->uploadedDocuments;
        // This label's own entry counts too. Uploading passport.pdf again under the same label
        // stores it under a new name, and the old file stays whole until the record points to the
        // new one.
        if (std::any_of(uploads.begin(), uploads.end(),
                        [&](const auto& entry) { return entry.second == fileName; }))
            fileName = uniqueStoredFileName(fileName);
        // The lambda is itself a coroutine that reads its captures by reference, so it must be
        // awaited while these locals live, as both calls below do.
        auto put = [&](const QString& name) -> QCoro::Task<void> {
            // A name that is no single path segment is refused here, before anything is written.
            const QString path =
                cloud::Path{QStringLiteral("students"), email, QStringLiteral("documents"), name}.text();
            co_await backend_->storage().put(path, upload.bytes);
        };
        std::exception_ptr failure;
        try {
            co_await put(fileName);
        } catch (...) {
            // Kept for later, since co_await is not allowed inside a catch handler.
            failure = std::current_exception();
        }
        // A file no record names yet (one about to be, or a leftover) may hold the name.
        std::optional<QUrl> held;
        if (failure)
            held = co_await storedFileUrl(QStringLiteral("documents"), fileName, email);
        if (held) {
            // An address means the name is occupied, which explains the failed write, so it is
            // tried once more under a unique name. Without an address the first failure stands;
            // storedFileUrl also gives none when storage cannot be reached, so an outage causes no
            // second attempt.
            failure = nullptr;
            fileName = uniqueStoredFileName(fileName);
            try {
                co_await put(fileName);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Memory has not been changed yet, so there is nothing to take back. The report carries
        // the name tried last.
        if (failure) {
            records::TextMap context;
            context.set(QStringLiteral("studentEmail"), email);
            context.set(QStringLiteral("documentName"), label);
            context.set(QStringLiteral("fileName"), fileName);
            co_await captureAppError(failure, QStringLiteral("uploadDocumentAndSync"),
                                     QStringLiteral("Student document upload failed"), std::move(context));
            throw std::runtime_error(uploadUnavailableSentence);
        }
    }

    // What the upload changes in memory, to take back when its record cannot be written.
    const auto uploadsBefore = student->uploadedDocuments;
    // All three copies must be taken before uploadDocument and addStudentLiveUpdate run; the cases
    // hold the checklist statuses and dates that the upload changes.
    const auto casesBefore = student->applicationCases;
    const auto updatesBefore = student->liveUpdates;
    // Memory changes before the save because the save is handed the student's record, which must
    // already name the new file.
    uploadDocument(label, fileName, email);
    const bool online = hasBackend();
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = online ? QStringLiteral("Document uploaded") : QStringLiteral("Document added"),
        .detail =
            label +
            (online
                 ? QStringLiteral(" has been uploaded successfully and is now visible to your consultant. ")
                 : QStringLiteral(" was attached to your file list and is ready for staff review. ")) +
            assessment.summary,
    };
    if (online) {
        // Added in memory only, as the save just below passes on the whole student.
        addStudentLiveUpdate(update);
        std::exception_ptr unsaved;
        try {
            co_await saveStudentToCloud(*student);
        } catch (...) {
            unsaved = std::current_exception();
        }
        if (unsaved) {
            // No record names the file: it goes, and so does what memory says about it.
            student->uploadedDocuments = uploadsBefore;
            student->applicationCases = casesBefore;
            student->liveUpdates = updatesBefore;
            // Listeners have already been shown the upload, so they must be told again that it is
            // gone.
            notifyListeners();
            co_await removeStoredFile(QStringLiteral("documents"), fileName, email);
            // The original exception goes to the caller, and none of the notices below are made.
            // It is reached even if the file could not be removed, because removeStoredFile does
            // not throw on a failed removal.
            std::rethrow_exception(unsaved);
        }
        // The file this label named before, unless another label still names it.
        if (!replaced.isEmpty() && replaced != fileName &&
            !nameTakenByAnotherLabel(*student, label, replaced))
            co_await removeStoredFile(QStringLiteral("documents"), replaced, email);
    } else {
        co_await addStudentLiveUpdateAndSync(update);
    }
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = documentsKind,
        .title = online ? QStringLiteral("Document uploaded") : QStringLiteral("Document ready for review"),
        .detail = label +
                  (online ? QStringLiteral(" is now in your portal and can be checked against your active "
                                           "application checklist.")
                          : QStringLiteral(" is now attached to your case and visible to the Velmora team.")),
    };
    // The document is recorded by now. An exception from here on reaches the caller but does not
    // undo the upload.
    co_await addStudentNotificationAndSync(notification);
    const StaffSide staff = actingStaffSide(email, student->name);
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = student->name,
        .channel = QStringLiteral("Portal"),
        .direction = QStringLiteral("Inbound"),
        .staffEmail = staff.email,
        .staffName = staff.name,
        .summary = online ? QStringLiteral("Student uploaded ") + label + u'.'
                          : QStringLiteral("Student added ") + label + QStringLiteral(" for case review."),
        .nextStep = QString(),
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Uploaded student document"),
        .detail = student->name +
                  (online ? QStringLiteral(" uploaded ") + label + QStringLiteral(" to the live case folder.")
                          : QStringLiteral(" added ") + label + QStringLiteral(" to the portal.")),
        .targetLabel = label,
        .targetType = QStringLiteral("Document"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    // Analytics are kept for uploads that reached the backend.
    if (!online)
        co_return;
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(documentsKind, label, QStringLiteral("student_document_upload"),
                                        std::move(context));
}

// An unknown label gives an empty optional. The label must match exactly, unlike the checklist
// comparison in uploadDocument.
std::optional<QString> VelmoraStore::uploadedDocumentName(const QString& documentLabel,
                                                          const QString& studentEmail) const {
    const QString* name = studentOrDefault(studentEmail)->uploadedDocuments.find(documentLabel);
    return name ? std::optional<QString>(*name) : std::nullopt;
}

bool VelmoraStore::hasUploadedDocument(const QString& documentLabel, const QString& studentEmail) const {
    return studentOrDefault(studentEmail)->uploadedDocuments.contains(documentLabel);
}

// Gives an empty optional when there is no backend, the name is blank, the path is refused or the
// lookup fails, so callers need no try of their own. uploadDocumentAndSync also uses it to find
// out whether a name is already taken.
QCoro::Task<std::optional<QUrl>> VelmoraStore::storedFileUrl(QString folder, QString fileName,
                                                             QString studentEmail) {
    if (!hasBackend() || fileName.trimmed().isEmpty())
        co_return std::nullopt;
    std::optional<QUrl> address;
    try {
        const QString path =
            cloud::Path{QStringLiteral("students"), normalizedEmail(studentEmail), folder, fileName}.text();
        address = co_await backend_->storage().downloadUrl(path);
    } catch (...) {
        // No address: the screens offer the file as not ready yet.
    }
    co_return address;
}

QCoro::Task<std::optional<QUrl>> VelmoraStore::studentDocumentDownloadUrl(QString fileName,
                                                                          QString studentEmail) {
    co_return co_await storedFileUrl(QStringLiteral("documents"), fileName, studentEmail);
}

// Files shared by staff lie in a folder of their own, so a name from this list is not found
// through studentDocumentDownloadUrl.
QCoro::Task<std::optional<QUrl>> VelmoraStore::staffSharedDocumentDownloadUrl(QString fileName,
                                                                              QString studentEmail) {
    co_return co_await storedFileUrl(QStringLiteral("staff_documents"), fileName, studentEmail);
}

// Needs a backend, as backend_ is used without a test; the callers shown check for one first. The
// address goes into the path as given, so it must already be normalized.
QCoro::Task<void> VelmoraStore::removeStoredFile(QString folder, QString fileName, QString studentEmail) {
    try {
        const QString path = cloud::Path{QStringLiteral("students"), studentEmail, folder, fileName}.text();
        co_await backend_->storage().remove(path);
    } catch (...) {
        // Left for the next sweep of the student's folders.
    }
}

// Clears files that the backend reports as named by no record. Call it only with a backend and
// before storing a new file, which would otherwise count as unreferenced until its record is
// saved.
QCoro::Task<void> VelmoraStore::removeUnreferencedFiles(QString studentEmail) {
    std::vector<cloud::UnreferencedFile> files;
    try {
        files = co_await backend_->unreferencedFilesOf(studentEmail);
    } catch (...) {
        // A sweep never stops the upload it comes before.
        co_return;
    }
    // A student's session removes only what it stored itself; staff remove any.
    const bool staff = signedInAsStaff();
    const QString self = normalizedEmail(currentEmail_.value_or(QString()));
    for (const cloud::UnreferencedFile& file : files) {
        // Files stored by someone else are passed over and stay until that person or staff run a
        // sweep.
        if (!staff && file.storedBy != self)
            continue;
        // The try stands inside the loop so that one file that cannot be removed does not keep the
        // others from being tried.
        try {
            co_await backend_->storage().remove(file.path);
        } catch (...) {
        }
    }
}
