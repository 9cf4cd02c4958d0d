/*
 * Sends one chat message between a student and staff. The attachment is checked first and then
 * stored, the message document is added to the database next, and only after that does the message
 * enter the student's record in memory. This order keeps a message from naming a file that was not
 * stored, and a failed database write takes the stored file away again. The communication log,
 * notification, analytics event and audit entry come last, and their failure does not undo the
 * sent message. Without a backend the upload and the database write are skipped. The last function
 * finds or opens the support case behind a shared staff chat.
 */
#include "DocumentUploadAssessment.h"
#include "SupportCases.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <stdexcept>

namespace {

const QString source = QStringLiteral("addDirectMessageAndSync");

QString yesNo(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// The key is written to the document in both cases; without an attachment it holds a
// default-constructed value instead of the text.
cloud::Value textOrNull(bool present, const QString& text) {
    return present ? cloud::Value(text) : cloud::Value();
}

// The time is left to the server here, while addDirectMessage stamps the copy in memory from the
// local clock, so the two can differ slightly. The flag is passed in because a file name of blanks
// only, such as "  ", counts as no attachment although the text is not empty.
cloud::Map messageDocument(const records::DirectMessage& message, bool hasAttachment) {
    return cloud::Map{
        {"senderEmail", message.senderEmail},
        {"senderName", message.senderName},
        {"text", message.text},
        {"fromStaff", message.fromStaff},
        {"attachmentName", textOrNull(hasAttachment, message.attachmentName)},
        {"attachmentFileName", textOrNull(hasAttachment, message.attachmentFileName)},
        {"createdAt", cloud::ServerTimestamp{}},
    };
}

// The path of a chat attachment; throws "invalid-argument" for a name that is no single path segment.
QString attachmentPath(const QString& studentEmail, const QString& storedName) {
    return cloud::Path{QStringLiteral("students"), studentEmail, QStringLiteral("direct_messages"),
                       storedName}
        .text();
}

} // namespace

// Overwrites any createdAt the caller set, so messages are stamped in the order they are appended.
// Listeners are told after the append and therefore see the new message.
void VelmoraStore::addDirectMessage(const QString& studentEmail, records::DirectMessage message) {
    message.createdAt = cloud::Clock::dateTime();
    studentByEmail(studentEmail)->directMessages.append(std::move(message));
    notifyListeners();
}

// The draft is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller moves on during an await. Failures up to and including
// the database write are thrown with a sentence meant for the user.
QCoro::Task<void> VelmoraStore::addDirectMessageAndSync(DirectMessageDraft draft) {
    const QString email = normalizedEmail(draft.studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    const QString fileName = draft.attachmentFileName.value_or(QString());
    const bool hasAttachment = !fileName.trimmed().isEmpty();

    // The sender is whoever is signed in, never what the caller says.
    records::DirectMessage message;
    message.fromStaff = signedInAsStaff();
    // With nobody signed in, the message goes under the student's own address.
    message.senderEmail = normalizedEmail(currentEmail_.value_or(email));
    message.senderName = message.fromStaff
                             ? visibleStaffName(message.senderEmail, QString::fromUtf8(staffNameFallback))
                             : student->name;
    message.text = draft.text;
    message.attachmentName = draft.attachmentName.value_or(QString());
    message.attachmentFileName = fileName;

    // Captures message by reference and reads it when called: before the upload the report carries
    // the chosen file name, afterwards the unique stored one.
    auto attachmentContext = [&] {
        records::TextMap context;
        context.set(QStringLiteral("studentEmail"), email);
        context.set(QStringLiteral("attachmentFileName"), message.attachmentFileName);
        return context;
    };

    // Bytes are demanded only when there is a backend to store them in. Without one, the check
    // below works from the file name alone, with no size or content test.
    if (hasBackend() && hasAttachment && !draft.attachmentBytes) {
        const auto missing =
            std::make_exception_ptr(std::logic_error("Missing file bytes for direct message attachment"));
        records::TextMap context = attachmentContext();
        co_await captureAppError(missing, source, QStringLiteral("Direct message attachment bytes missing"),
                                 std::move(context));
        throw std::runtime_error(
            "The selected attachment could not be read in this browser. Please choose it again and retry.");
    }
    // The other side opens the file, so it passes the same checks as a document upload.
    if (hasAttachment) {
        // Judged by the name the user chose, before it is swapped for the stored one. A refusal is
        // thrown before anything is stored, and the assessment's own message tells the user why.
        const DocumentUploadAssessment assessment = assessDocumentUpload(fileName, draft.attachmentBytes);
        if (!assessment.accepted)
            throw std::runtime_error(assessment.errorMessage.toStdString());
    }

    if (hasBackend()) {
        // Remembers whether a file must be taken away again if the message document cannot be
        // added.
        bool uploaded = false;
        if (hasAttachment) {
            // The sweep has to come before the upload: until the message document exists no record
            // names the new file, so a later sweep could take it for a leftover.
            co_await removeUnreferencedFiles(email);
            // Two attachments both called scan.pdf must not overwrite each other. Only the stored
            // name changes; attachmentName keeps what the sender supplied, and downloads need the
            // stored name.
            message.attachmentFileName = uniqueStoredFileName(fileName);
            // C++ does not allow co_await inside a catch handler, so the exception is kept here
            // and reported after the block. The same pattern returns below.
            std::exception_ptr uploadFailure;
            try {
                // Built inside the try, so a name the path refuses is reported like any other
                // failed upload.
                const QString path = attachmentPath(email, message.attachmentFileName);
                // The bytes are present here, since a missing value has already thrown above.
                co_await backend_->storage().put(path, *draft.attachmentBytes);
                uploaded = true;
            } catch (...) {
                uploadFailure = std::current_exception();
            }
            if (uploadFailure) {
                records::TextMap context = attachmentContext();
                co_await captureAppError(uploadFailure, source,
                                         QStringLiteral("Direct message attachment upload failed"),
                                         std::move(context));
                throw std::runtime_error(
                    "The attachment could not be uploaded right now. Please try again shortly.");
            }
        }
        std::exception_ptr sendFailure;
        try {
            // The database collection is directMessages, while the storage folder is
            // direct_messages; the two spellings are not interchangeable.
            cloud::Path messages{QStringLiteral("students"), email, QStringLiteral("directMessages")};
            cloud::Map document = messageDocument(message, hasAttachment);
            co_await backend_->database().add(std::move(messages), std::move(document));
        } catch (...) {
            sendFailure = std::current_exception();
        }
        if (sendFailure) {
            // No message names the file now, so it is removed before the error is reported.
            // removeStoredFile swallows its own failures, so the report and the throw below still
            // happen.
            if (uploaded)
                co_await removeStoredFile(QStringLiteral("direct_messages"), message.attachmentFileName,
                                          email);
            records::TextMap context;
            context.set(QStringLiteral("studentEmail"), email);
            context.set(QStringLiteral("hasAttachment"), yesNo(hasAttachment));
            context.set(QStringLiteral("attachmentFileName"),
                        hasAttachment ? message.attachmentFileName : QString());
            co_await captureAppError(sendFailure, source, QStringLiteral("Direct message sync failed"),
                                     std::move(context));
            throw std::runtime_error("Your message could not be sent right now. Please try again shortly.");
        }
    }

    // Reached only once the backend has taken the message, or when there is none. A copy is passed
    // because the follow-up below still reads message.
    addDirectMessage(email, message);

    // The field may hold something other than an address: only a value with an @ is used as one,
    // otherwise the log below gets an empty address.
    const QString counsellor =
        student->assignedCounselor.contains(u'@') ? normalizedEmail(student->assignedCounselor) : QString();
    const bool fromStaff = message.fromStaff;
    // The message is already sent, so a failure from here on is reported but not thrown; an error
    // shown now would invite the user to send it twice. The steps run in order, and the first one
    // that throws skips the rest.
    std::exception_ptr followUpFailure;
    try {
        const CommunicationLogDraft log{
            .studentEmail = email,
            .studentName = student->name,
            .channel = QStringLiteral("Portal chat"),
            .direction = fromStaff ? QStringLiteral("Outbound") : QStringLiteral("Inbound"),
            .staffEmail = fromStaff ? message.senderEmail : counsellor,
            .staffName =
                fromStaff ? message.senderName : visibleStaffName(counsellor, QStringLiteral("Velmora Team")),
            .summary = message.text.isEmpty() ? QStringLiteral("Shared an attachment in private chat.")
                                              : message.text,
            .nextStep = fromStaff ? QStringLiteral("Await student reply.")
                                  : QStringLiteral("Advisor to respond if needed."),
        };
        co_await addCommunicationLogAndSync(log);
        // Only a staff message notifies the student, who needs no notice of their own.
        if (fromStaff) {
            const NotificationDraft notification{
                .studentEmail = email,
                .kind = QStringLiteral("Support"),
                .title = QStringLiteral("New reply from Velmora"),
                .detail =
                    message.senderName + (message.text.isEmpty()
                                              ? QStringLiteral(" shared an attachment in your private chat.")
                                              : QStringLiteral(" replied in your private chat.")),
            };
            co_await addStudentNotificationAndSync(notification);
        }
        records::TextMap context;
        context.set(QStringLiteral("studentEmail"), email);
        context.set(QStringLiteral("fromStaff"), yesNo(fromStaff));
        context.set(QStringLiteral("hasAttachment"), yesNo(hasAttachment));
        const QString label =
            fromStaff ? QStringLiteral("Staff direct message") : QStringLiteral("Student direct message");
        co_await trackAnalyticsEventAndSync(QStringLiteral("Support"), label,
                                            QStringLiteral("direct_message_sent"), std::move(context));
        const QString attachmentNote = message.attachmentName.isEmpty()
                                           ? QString()
                                           : QStringLiteral(" with attachment ") + message.attachmentName;
        // The actor is the sender, while the target is the student whichever side wrote.
        const AuditTrailDraft audit{
            .action = QStringLiteral("Logged private chat message"),
            .detail = (fromStaff ? message.senderName : student->name) +
                      QStringLiteral(" added a portal chat message") + attachmentNote + u'.',
            .targetLabel = student->name,
            .targetType = QStringLiteral("Communication"),
            .actorEmail = message.senderEmail,
            .actorLabel = message.senderName,
        };
        co_await appendAuditTrailAndSync(audit);
    } catch (...) {
        followUpFailure = std::current_exception();
    }
    if (followUpFailure) {
        records::TextMap context;
        context.set(QStringLiteral("studentEmail"), email);
        context.set(QStringLiteral("senderEmail"), message.senderEmail);
        co_await captureAppError(followUpFailure, source,
                                 QStringLiteral("Direct message follow-up logging failed"),
                                 std::move(context));
    }
}

// Takes the stored name, not the display name, and looks in the same folder that attachmentPath
// writes to. The result is empty when no address can be had.
QCoro::Task<std::optional<QUrl>> VelmoraStore::directMessageAttachmentDownloadUrl(QString storedFileName,
                                                                                  QString studentEmail) {
    co_return co_await storedFileUrl(QStringLiteral("direct_messages"), storedFileName, studentEmail);
}

// Returns the first shared staff chat that is not closed and creates a case only when there is
// none, so reopening the chat continues the existing one. Closed cases are passed over, not
// reopened.
QCoro::Task<records::SupportCase> VelmoraStore::ensureSharedStaffChatCaseAndSync(QString studentEmail) {
    for (const records::SupportCase& supportCase : supportCasesForStudent(studentEmail))
        if (isSharedStaffChatCase(supportCase) && !isClosedSupportStatus(supportCase.status))
            co_return supportCase;
    SupportCaseDraft draft{
        .studentEmail = studentEmail,
        .category = QStringLiteral("Staff chat"),
        .summary = QStringLiteral("Student opened private chat with Velmora staff from the support hub."),
        .liveUpdateTitle = QStringLiteral("Live staff chat opened"),
        .liveUpdateDetail = QStringLiteral("Velmora opened a live staff chat for your request. Any available "
                                           "advisor can now continue with you in private chat."),
        .notificationTitle = QStringLiteral("Staff chat opened"),
        .notificationDetail =
            QStringLiteral("Your message has been sent to the Velmora team. A staff member can "
                           "now reply in your private chat."),
        .assignedStaffEmailOverride = QString(),
        .assignedStaffNameOverride = QStringLiteral("Velmora Team"),
        .sharedInbox = true,
    };
    co_return co_await createSupportCaseAndSync(std::move(draft));
}
