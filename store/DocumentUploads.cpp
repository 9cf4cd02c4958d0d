#include "DocumentUploadAssessment.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <stdexcept>

namespace {

const QString documentsKind = QStringLiteral("Documents");

// Another label of the student already records the name (its file would be overwritten).
bool nameTakenByAnotherLabel(const records::StudentRecord& student, const QString& label,
                             const QString& fileName) {
    for (const auto& [otherLabel, stored] : student.uploadedDocuments)
        if (otherLabel != label && stored == fileName)
            return true;
    return false;
}

} // namespace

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

QCoro::Task<void> VelmoraStore::uploadDocumentAndSync(DocumentUploadDraft upload) {
    const QString email = normalizedEmail(upload.studentEmail);
    const QString& label = upload.documentLabel;
    const DocumentUploadAssessment assessment = assessDocumentUpload(upload.fileName, upload.bytes);
    if (!assessment.accepted)
        throw std::runtime_error(assessment.errorMessage.toStdString());
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    QString fileName = upload.fileName;

    if (hasBackend()) {
        // Two labels uploaded under one name keep their own files.
        if (nameTakenByAnotherLabel(*student, label, fileName))
            fileName = uniqueStoredFileName(fileName);
        std::exception_ptr failure;
        try {
            // A name that is no single path segment is refused here, before anything is written.
            const QString path =
                cloud::Path{QStringLiteral("students"), email, QStringLiteral("documents"), fileName}.text();
            co_await backend_->storage().put(path, upload.bytes);
        } catch (...) {
            failure = std::current_exception();
        }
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
        addStudentLiveUpdate(update);
        co_await saveStudentToCloud(*student);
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
    if (!online)
        co_return;
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(documentsKind, label, QStringLiteral("student_document_upload"),
                                        std::move(context));
}

std::optional<QString> VelmoraStore::uploadedDocumentName(const QString& documentLabel,
                                                          const QString& studentEmail) const {
    const QString* name = studentOrDefault(studentEmail)->uploadedDocuments.find(documentLabel);
    return name ? std::optional<QString>(*name) : std::nullopt;
}

bool VelmoraStore::hasUploadedDocument(const QString& documentLabel, const QString& studentEmail) const {
    return studentOrDefault(studentEmail)->uploadedDocuments.contains(documentLabel);
}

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

QCoro::Task<std::optional<QUrl>> VelmoraStore::staffSharedDocumentDownloadUrl(QString fileName,
                                                                              QString studentEmail) {
    co_return co_await storedFileUrl(QStringLiteral("staff_documents"), fileName, studentEmail);
}
