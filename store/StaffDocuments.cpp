/*
 * Shares documents with a student, keeps staff notes, and deletes a student with everything that
 * names them. Uploading and deleting finish the backend work before they touch memory, so a
 * failure there leaves the loaded records as they were; a note goes the other way, shown at once
 * and written last. The deletion collects file names and record ids from memory first, uses them
 * to clear the backend, and removes the loaded records at the end. Its helpers assume a backend
 * and a key that is already normalized.
 */
#include "DocumentUploadAssessment.h"
#include "RecordOrder.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/AccessRules.h"
#include "cloud/Clock.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

using cloud::Path;
using cloud::Query;

namespace {

// The source given with both error reports of the upload, so they can be traced to the same
// method.
const QString uploadSource = QStringLiteral("uploadStaffDocumentAndSync");

// Another document shared with the student already records the name (its file would be overwritten).
bool nameTakenBySharedDocument(const records::StudentRecord& student, const QString& fileName) {
    // An exact comparison over the records in memory; names that differ only in capitals count as
    // different.
    return std::any_of(student.sharedDocuments.begin(), student.sharedDocuments.end(),
                       [&](const records::SharedDocument& shared) { return shared.fileName == fileName; });
}

// The distinct names, each trimmed when asked, without blanks, in order.
QStringList distinctNames(const QStringList& names, bool trim) {
    // Trimming comes before the duplicate test. From " a.pdf", "a.pdf" and " ", trimming keeps
    // just "a.pdf", while the untrimmed mode keeps the first two as separate names; the blank one
    // is dropped in both.
    QStringList distinct;
    for (const QString& name : names) {
        const QString kept = trim ? name.trimmed() : name;
        if (!kept.trimmed().isEmpty() && !distinct.contains(kept))
            distinct.append(kept);
    }
    return distinct;
}

// The five sub-collections of a student document, in the order deletion empties them.
const char* const studentSubcollections[] = {"chats", "directMessages", "staffDocuments", "staffNotes",
                                             "communicationLog"};

// The loaded records whose field names the student in any spelling.
template <class R> QSet<QString> idsNaming(const QList<R>& records, QString R::*field, const QString& key) {
    // Takes the field as a pointer to member so that one function serves each record type. The key
    // must be normalized beforehand, since only the record's side is normalized here.
    QSet<QString> ids;
    for (const R& record : records)
        if (normalizedEmail(record.*field) == key)
            ids.insert(record.id);
    return ids;
}

} // namespace

// Checks the file, stores it, writes its document, and only then adds it to the student and sends
// the follow-ups. Without a backend the storing steps are skipped and the document is kept in
// memory only.
QCoro::Task<void> VelmoraStore::uploadStaffDocumentAndSync(StaffDocumentShareDraft share) {
    const QString email = normalizedEmail(share.studentEmail);
    // Students open what staff share: the same check as their own uploads.
    const DocumentUploadAssessment assessment = assessDocumentUpload(share.fileName, share.bytes);
    // A refused file stops the call before the student is looked up, with the assessment's own
    // message as the error.
    if (!assessment.accepted)
        throw std::runtime_error(assessment.errorMessage.toStdString());
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);

    records::SharedDocument document;
    document.id = cloud::Ids::millisId(QStringLiteral("staff-doc"));
    document.title = share.title;
    document.fileName = share.fileName;
    document.uploadedBy = share.uploadedBy;
    document.uploadedAt = cloud::Clock::dateTime();
    // Builds a fresh map at each call because the map is moved into the report. It reads
    // document.fileName at that moment, so a report made after the renaming below names the file
    // actually used.
    auto failureContext = [&] {
        records::TextMap context;
        context.set(QStringLiteral("studentEmail"), email);
        context.set(QStringLiteral("title"), share.title);
        context.set(QStringLiteral("fileName"), document.fileName);
        return context;
    };

    if (hasBackend()) {
        // Bytes are required only with a backend. The report gets a technical error, while the
        // caller gets the readable sentence.
        if (!share.bytes) {
            const auto missing =
                std::make_exception_ptr(std::logic_error("Missing file bytes for staff upload"));
            records::TextMap context = failureContext();
            co_await captureAppError(missing, uploadSource, QStringLiteral("Staff document bytes missing"),
                                     std::move(context));
            throw std::runtime_error(staffFileUnreadableSentence);
        }
        co_await removeUnreferencedFiles(email);
        // Two shares under one name keep their own files.
        if (nameTakenBySharedDocument(*student, document.fileName))
            document.fileName = uniqueStoredFileName(document.fileName);
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // the clean-up and report are awaited after the try block.
        std::exception_ptr failure;
        // Tells a failed put from a failed document write: only in the second case is there a file
        // to take back.
        bool stored = false;
        try {
            // A name that is no single path segment is refused here, before anything is written.
            const QString path =
                Path{QStringLiteral("students"), email, QStringLiteral("staff_documents"), document.fileName}
                    .text();
            co_await backend_->storage().put(path, *share.bytes);
            stored = true;
            Path documentPath{QStringLiteral("students"), email, QStringLiteral("staffDocuments"),
                              document.id};
            cloud::Map data = document.toMap();
            // The document may be written under another id than the one proposed, so the returned
            // id replaces it before the document enters the student's list.
            document.id =
                co_await backend_->database().createUnderNewId(std::move(documentPath), std::move(data));
        } catch (...) {
            failure = std::current_exception();
        }
        // Without its document nothing would refer to the stored file, so it is removed again
        // before the failure is reported.
        if (failure && stored)
            co_await removeStoredFile(QStringLiteral("staff_documents"), document.fileName, email);
        if (failure) {
            records::TextMap context = failureContext();
            co_await captureAppError(failure, uploadSource, QStringLiteral("Staff document upload failed"),
                                     std::move(context));
            // The caller gets a fixed sentence; the original exception goes to the error report
            // above.
            throw std::runtime_error(staffUploadFailedSentence);
        }
    }

    // Reached only when the backend work has succeeded or there is no backend, so the list does
    // not gain a document whose upload failed.
    student->sharedDocuments.prepend(document);
    notifyListeners();
    const QString& title = share.title;
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Document shared by staff"),
        .detail = title + QStringLiteral(" has been uploaded to your portal by Velmora. You can review and "
                                         "download it from your profile."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = QStringLiteral("Documents"),
        .title = QStringLiteral("New document from Velmora"),
        .detail = title + QStringLiteral(" is now available in your student profile."),
    };
    co_await addStudentNotificationAndSync(notification);
    // Prefers the signed-in member over the uploader named in the draft, so the log can show
    // someone other than document.uploadedBy.
    const QString sender = currentEmail_.value_or(share.uploadedBy);
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = student->name,
        .channel = QStringLiteral("Email"),
        .direction = QStringLiteral("Outbound"),
        .staffEmail = sender,
        .staffName = visibleStaffName(sender, emailLocalPart(share.uploadedBy)),
        .summary = QStringLiteral("Velmora shared ") + title + QStringLiteral(" with the student."),
        .nextStep = QStringLiteral("Student should review the file in the portal."),
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Uploaded staff document"),
        .detail = title + QStringLiteral(" was uploaded for ") + student->name + u'.',
        .targetLabel = title,
        .targetType = QStringLiteral("Document"),
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Documents"), title,
                                        QStringLiteral("staff_document_upload"), std::move(context));
}

// Shows the note in memory under a local id straight away, records it in the student's update,
// contact log and audit trail, and writes the note's own document last. The note text goes into
// the log and the audit entry, not into the live update.
QCoro::Task<void> VelmoraStore::addStaffNoteAndSync(StaffNoteDraft draft) {
    const QString key = normalizedEmail(draft.studentEmail);
    records::StaffNoteEntry note;
    note.id = cloud::Ids::millisId(QStringLiteral("note"));
    note.authorEmail = draft.authorEmail;
    note.authorName = draft.authorName;
    note.note = draft.note;
    note.createdAt = cloud::Clock::dateTime();
    staffNotesByStudent_[key].prepend(note);
    notifyListeners();

    const std::shared_ptr<records::StudentRecord> student = studentByEmail(key);
    // The student learns that a review happened, never what the note says.
    const LiveUpdateDraft update{
        .studentEmail = key,
        .title = QStringLiteral("Case reviewed by staff"),
        .detail = draft.authorName +
                  QStringLiteral(" reviewed your case and updated internal planning for the next step."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const CommunicationLogDraft log{
        .studentEmail = key,
        .studentName = student->name,
        .channel = QStringLiteral("Internal note"),
        .direction = QStringLiteral("Outbound"),
        .staffEmail = draft.authorEmail,
        .staffName = draft.authorName,
        .summary = draft.note,
        .nextStep = QString(),
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Added staff note"),
        .detail = draft.note,
        .targetLabel = student->name,
        .targetType = QStringLiteral("Student case"),
        .actorEmail = draft.authorEmail,
        .actorLabel = draft.authorName,
    };
    co_await appendAuditTrailAndSync(audit);
    if (!hasBackend())
        co_return;
    Path path{QStringLiteral("students"), key, QStringLiteral("staffNotes"), note.id};
    cloud::Map data = note.toMap();
    // The id used in memory so far is only a proposal; the call returns the one the note was
    // really written under.
    const QString written = co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
    // Looks the list up again instead of holding a reference from the start, since the map may
    // have changed during the awaits. Listeners are told only if renameEntry reports true.
    if (renameEntry(staffNotesByStudent_[key], note.id, written))
        notifyListeners();
}

QList<records::StaffNoteEntry> VelmoraStore::staffNotesForStudent(const QString& studentEmail) const {
    // value() yields an empty list for a student without notes and adds no map entry. Sorting
    // happens on the returned copy, so the stored order is left alone.
    return newestFirst(staffNotesByStudent_.value(normalizedEmail(studentEmail)),
                       &records::StaffNoteEntry::createdAt);
}

// Deletes the union of two sets: documents whose field equals the key exactly, found by query, and
// the ids passed in, which cover other spellings among the loaded records. The set removes
// duplicates, so a document found both ways is put in the batch once.
QCoro::Task<void> VelmoraStore::deleteDocumentsNaming(QString collection, QString field, QString key,
                                                      QSet<QString> ids) {
    Query query(Path{collection});
    query.where(field, key);
    const std::vector<cloud::DocumentSnapshot> matching =
        co_await backend_->database().query(std::move(query));
    for (const cloud::DocumentSnapshot& document : matching)
        ids.insert(document.id());
    cloud::WriteBatch batch;
    for (const QString& id : ids)
        batch.remove(Path{collection, id});
    // With nothing to delete no commit is sent.
    if (!batch.empty())
        co_await backend_->database().commit(std::move(batch));
}

QCoro::Task<void> VelmoraStore::deleteReferralsNaming(QString key) {
    // Loaded referrals carry no identifier, so every referral is read and compared in any spelling;
    // this takes in both equality queries, on the friend's and on the referrer's address.
    Query everything(Path{QStringLiteral("referrals")});
    const std::vector<cloud::DocumentSnapshot> referrals =
        co_await backend_->database().query(std::move(everything));
    cloud::WriteBatch batch;
    for (const cloud::DocumentSnapshot& document : referrals) {
        auto names = [&](const char* field) {
            // get gives a null pointer when the field holds no string, and such a referral then
            // counts as not naming the student.
            const QString* address = document.data[field].get<QString>();
            return address && normalizedEmail(*address) == key;
        };
        // Either side is enough, so a referral goes also when the student was just the friend in
        // it.
        if (names("friendEmail") || names("referrerEmail"))
            batch.remove(document.path);
    }
    if (!batch.empty())
        co_await backend_->database().commit(std::move(batch));
}

// Works in three stages: gather names and ids, clear the backend, clear memory. The order lets a
// call be repeated: if a database step throws, the student is still loaded, and findStudent finds
// the record again. An unknown student ends the call without an audit entry.
QCoro::Task<void> VelmoraStore::deleteStudentRecordAndSync(QString studentEmail) {
    // Only the main administrator deletes a student; the backend's rules alone would let any staff do it.
    if (!currentUserIsMainAdmin())
        throw cloud::permissionDenied();
    const QString key = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = findStudent(key);
    if (!student)
        co_return;
    const QString name = student->name;

    // Taken from memory before anything is deleted.
    QStringList uploads;
    // Only the file names matter here; the labels they are filed under are not used.
    for (const auto& [label, fileName] : student->uploadedDocuments)
        uploads.append(fileName);
    QStringList attachments;
    for (const records::DirectMessage& message : student->directMessages)
        attachments.append(message.attachmentFileName);
    QStringList shared;
    for (const records::SharedDocument& document : student->sharedDocuments)
        shared.append(document.fileName);
    // Matches each list of names with its folder under the student's storage path. Uploads keep
    // their exact spelling, while attachments and shared files are trimmed.
    const std::pair<const char*, QStringList> storedFiles[] = {
        {"documents", distinctNames(uploads, false)},
        {"direct_messages", distinctNames(attachments, true)},
        {"staff_documents", distinctNames(shared, true)},
    };
    // The loaded records that name the student in any spelling go by id beside the equality queries,
    // so that none comes back at the next load.
    const QSet<QString> cases = idsNaming(supportCases_, &records::SupportCase::studentEmail, key);
    // Like the other id sets, gathered before the first await, from the records loaded at that
    // moment.
    const QSet<QString> bookings = idsNaming(consultations_, &records::ConsultationRecord::studentEmail, key);
    const QSet<QString> tasks = idsNaming(staffTasks_, &records::StaffTaskEntry::studentEmail, key);
    const QSet<QString> leads = idsNaming(leads_, &records::LeadRecord::email, key);
    const QSet<QString> posts = idsNaming(communityPosts_, &records::CommunityPost::authorEmail, key);

    if (hasBackend()) {
        cloud::Database& database = backend_->database();
        cloud::Storage& storage = backend_->storage();
        for (const char* subcollection : studentSubcollections) {
            Path path{QStringLiteral("students"), key, QString::fromLatin1(subcollection)};
            co_await database.removeCollection(std::move(path));
        }
        // Files may be gone already; a failed file deletion stops nothing.
        for (const auto& [folder, names] : storedFiles) {
            for (const QString& fileName : names) {
                // The path is built inside the try as well, so a name that cannot be a path
                // segment skips that one file instead of ending the deletion.
                try {
                    const QString path =
                        Path{QStringLiteral("students"), key, QString::fromLatin1(folder), fileName}.text();
                    co_await storage.remove(path);
                } catch (...) {
                }
            }
        }
        // Also what the record no longer names: earlier uploads under other names.
        try {
            // Failures are swallowed here too, so leftover files do not keep the records below
            // from being deleted.
            co_await storage.removeFolder(QStringLiteral("students/") + key);
        } catch (...) {
        }
        co_await deleteDocumentsNaming(QStringLiteral("supportCases"), QStringLiteral("studentEmail"), key,
                                       cases);
        co_await deleteDocumentsNaming(QStringLiteral("consultations"), QStringLiteral("studentEmail"), key,
                                       bookings);
        co_await deleteDocumentsNaming(QStringLiteral("staffTasks"), QStringLiteral("studentEmail"), key,
                                       tasks);
        co_await deleteDocumentsNaming(QStringLiteral("leads"), QStringLiteral("email"), key, leads);
        co_await deleteReferralsNaming(key);
        co_await deleteDocumentsNaming(QStringLiteral("communityPosts"), QStringLiteral("authorEmail"), key,
                                       posts);
        Path document{QStringLiteral("students"), key};
        // The student document goes last in the backend: if an earlier database step fails, it is
        // still there to mark the deletion as incomplete.
        co_await database.remove(std::move(document));
    }

    // Memory is matched by address again rather than by the ids gathered earlier, so records that
    // were loaded during the awaits are removed too.
    students_.removeIf([&](const auto& s) { return normalizedEmail(s->email) == key; });
    savedStudentDocuments_.remove(key);
    auto namesStudent = [&](const QString& email) { return normalizedEmail(email) == key; };
    supportCases_.removeIf([&](const records::SupportCase& c) { return namesStudent(c.studentEmail); });
    consultations_.removeIf(
        [&](const records::ConsultationRecord& c) { return namesStudent(c.studentEmail); });
    staffTasks_.removeIf([&](const records::StaffTaskEntry& t) { return namesStudent(t.studentEmail); });
    leads_.removeIf([&](const records::LeadRecord& l) { return namesStudent(l.email); });
    // Tests both addresses, matching what deleteReferralsNaming does in the backend.
    referrals_.removeIf([&](const records::ReferralRecord& r) {
        return namesStudent(r.friendEmail) || namesStudent(r.referrerEmail);
    });
    communityPosts_.removeIf([&](const records::CommunityPost& p) { return namesStudent(p.authorEmail); });
    staffNotesByStudent_.remove(key);
    communicationLogByStudent_.remove(key);
    // One notification after all the lists are cleared, so listeners do not see a student gone
    // from one list and still present in another.
    notifyListeners();

    // Uses the copies of name and key, as the record has left the store. Unlike the upload and the
    // note, this adds no live update or contact-log entry, which would belong to the student just
    // removed.
    const AuditTrailDraft audit{
        .action = QStringLiteral("Deleted student record"),
        .detail = QStringLiteral("The full student record for ") + name + QStringLiteral(" (") + key +
                  QStringLiteral(") was removed from the staff workspace."),
        .targetLabel = name,
        .targetType = QStringLiteral("Student"),
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), key);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Students"), name,
                                        QStringLiteral("student_record_deleted"), std::move(context));
}
