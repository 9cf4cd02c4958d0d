/*
 * Checks how staff actions on one student's record reach the document database, the file storage
 * and the store's memory, and in which order. A test signs somebody in, drops the writes recorded
 * so far, awaits a store call, then compares the recorded writes, stored documents, files on disk
 * and in-memory lists. Failures are injected at a counted write to show what remains afterwards.
 * The deletion tests seed Ann and Bob side by side, so a deletion that reaches too far shows up as
 * well as one that stops short.
 */
#include "ChainFixture.h"

#include "cloud/Settings.h"

#include <QFileInfo>

#include <QDir>
#include <QFile>

using cloud::Map;
using cloud::Path;

namespace {

const QString unreadable = QString::fromUtf8(VelmoraStore::staffFileUnreadableSentence);
const QString uploadFailed = QString::fromUtf8(VelmoraStore::staffUploadFailedSentence);

// Drafts and file access for one student, Ann; the deletion fixture below derives from it for the
// same helpers.
class StaffDocumentsTest : public ChainFixture {
protected:
    // The lookup creates a missing student, so the result needs no null check, but calling this on
    // an empty store also adds Ann with default details.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    // The address has a leading space and capitals, so each share also depends on the store
    // normalising it before it builds paths. Passing nullopt for the bytes stands for a file that
    // could not be read, which is not the same as an empty file.
    VelmoraStore::StaffDocumentShareDraft share(const QString& title, const QString& fileName,
                                                std::optional<QByteArray> bytes = QByteArray("%PDF-1.7")) {
        return {.studentEmail = " Ann@Example.com",
                .title = title,
                .fileName = fileName,
                .bytes = std::move(bytes),
                .uploadedBy = staff};
    }
    QString studentFolder() { return backend->storage().root() + "/students/" + student; }
    // Gives an empty array for a missing file as well as for an empty one, so compare the result
    // with non-empty content; it cannot prove that a file is absent.
    QByteArray sharedFile(const QString& fileName) {
        QFile file(studentFolder() + "/staff_documents/" + fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A failed ASSERT_TRUE returns from this helper only: the test is marked as failed but its
    // caller carries on. The folders are made first because opening a QFile for writing does not
    // create the directories above it.
    void putFile(const QString& path) {
        QDir().mkpath(QFileInfo(backend->storage().root() + "/" + path).absolutePath());
        QFile file(backend->storage().root() + "/" + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
};

} // namespace

// The file goes first, so that its document is written only once there is a file to point at;
// memory and the follow-up records come after both.
TEST_F(StaffDocumentsTest, aShareStoresTheFileAndItsDocumentBeforeMemoryAndTheChain) {
    signInStaff();
    takeWrites();
    await(store->uploadStaffDocumentAndSync(share("Offer letter", "offer.pdf")));
    EXPECT_EQ(takeWrites(), (QStringList{"put students/ann@example.com/staff_documents/offer.pdf",
                                         "set students/ann@example.com/staffDocuments", "merge students",
                                         "merge students", "set students/ann@example.com/communicationLog",
                                         "set auditTrail", "set appAnalytics"}));
    ASSERT_EQ(ann()->sharedDocuments.size(), 1);
    const records::SharedDocument document = ann()->sharedDocuments.first();
    EXPECT_TRUE(isGeneratedId(document.id, "staff-doc-" + QString::number(startMicros / 1000)));
    EXPECT_EQ(records::SharedDocument::fromMap(
                  document.id, stored(Path{"students", student, "staffDocuments", document.id}).data),
              document);
    EXPECT_EQ(sharedFile("offer.pdf"), "%PDF-1.7");
    EXPECT_EQ(ann()->notifications.first().detail, "Offer letter is now available in your student profile.");
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.channel, "Email");
    EXPECT_EQ(log.staffEmail, staff);
    EXPECT_EQ(log.staffName, "lee");
    EXPECT_EQ(log.summary, "Velmora shared Offer letter with the student.");
    EXPECT_EQ(store->auditTrail().first().detail, "Offer letter was uploaded for New Student.");

    // A second share under the same name keeps the first one's file.
    await(
        store->uploadStaffDocumentAndSync(share("Offer letter (signed)", "offer.pdf", QByteArray("%PDF-2"))));
    // New shares go to the head of the list, so first() is now the signed copy. Its stored name
    // has a prefix in front of -offer.pdf, and each of the two files must keep its own bytes.
    const QString renamed = ann()->sharedDocuments.first().fileName;
    EXPECT_NE(renamed, "offer.pdf");
    EXPECT_TRUE(renamed.endsWith("-offer.pdf"));
    EXPECT_EQ(sharedFile("offer.pdf"), "%PDF-1.7");
    EXPECT_EQ(sharedFile(renamed), "%PDF-2");
}

TEST_F(StaffDocumentsTest, aRefusedOrUnreadableOrFailedShareChangesNothing) {
    signInStaff();
    takeWrites();
    // The first three are turned down on type or size; the last two are captured as errors as
    // well. 12 * 1024 * 1024 is 12,582,912 bytes, so the Huge draft is one byte over the limit.
    // The last name would climb out of staff_documents and ends in the general upload sentence.
    const std::pair<VelmoraStore::StaffDocumentShareDraft, QString> refused[] = {
        {share("Tool", "setup.exe"),
         "This file type is blocked. Please upload a PDF, image, or Word document instead."},
        {share("Notes", "notes.txt"), "Supported formats are PDF, PNG, JPG, JPEG, DOC, and DOCX."},
        {share("Huge", "huge.pdf", QByteArray(12 * 1024 * 1024 + 1, 'x')),
         "This file is too large for the secure student upload flow. Files can be up to 12 MB."},
        {share("Letter", "letter.pdf", std::nullopt), unreadable},
        {share("Letter", "../letter.pdf"), uploadFailed},
    };
    for (const auto& [draft, sentence] : refused)
        EXPECT_EQ(failure(store->uploadStaffDocumentAndSync(draft)), sentence)
            << draft.fileName.toStdString();
    EXPECT_TRUE(ann()->sharedDocuments.isEmpty());
    // Two entries for five drafts: a file refused for its type or size leaves not even an error
    // record, and no put is recorded for any of them.
    EXPECT_EQ(takeWrites(), (QStringList{"set appErrors", "set appErrors"}))
        << "the two failures are captured";
    EXPECT_EQ(store->appErrors().first().title, "Staff document upload failed");
    EXPECT_EQ(store->appErrors()[1].title, "Staff document bytes missing");

    // failWrite counts database writes and not storage operations, so write 1 is the
    // staffDocuments document. The file is already stored at that point, which is why it has to be
    // removed again.
    failWrite(1);
    EXPECT_EQ(failure(store->uploadStaffDocumentAndSync(share("Letter", "letter.pdf"))), uploadFailed);
    EXPECT_TRUE(ann()->sharedDocuments.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(backend->storage().root() + "/students/" + student +
                                   "/staff_documents/letter.pdf"))
        << "a file whose document could not be written is taken back";

    // Offline a share without bytes is kept in memory only.
    VelmoraStore offline(false, nullptr);
    await(offline.uploadStaffDocumentAndSync(share("Letter", "letter.pdf", std::nullopt)));
    EXPECT_EQ(offline.studentByEmail(student)->sharedDocuments.size(), 1);
}

// The order is the reverse of an upload: the student record, contact log and audit entry come
// first and the note's own document closes the list. An error on the way therefore leaves a note
// in memory that has no document.
TEST_F(StaffDocumentsTest, aNoteGoesToMemoryAndTheChainAndWritesItsDocumentLast) {
    signInStaff();
    takeWrites();
    const VelmoraStore::StaffNoteDraft note{.studentEmail = " ANN@example.com ",
                                            .authorEmail = staff,
                                            .authorName = "Lee Park",
                                            .note = "Visa interview practice booked"};
    await(store->addStaffNoteAndSync(note));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set students/ann@example.com/communicationLog",
                                         "set auditTrail", "set students/ann@example.com/staffNotes"}));
    const auto notes = store->staffNotesForStudent(" Ann@Example.COM");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(records::StaffNoteEntry::fromMap(
                  notes.first().id, stored(Path{"students", student, "staffNotes", notes.first().id}).data),
              notes.first());
    // Live updates are saved in the student's own document, so the note's text must not get into
    // them; a general sentence with the author's name goes there instead.
    EXPECT_FALSE(ann()->liveUpdates.first().detail.contains("Visa interview"))
        << "the student never sees the note";
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "Lee Park reviewed your case and updated internal planning for the next step.");
    EXPECT_TRUE(ann()->notifications.isEmpty());
    EXPECT_EQ(store->auditTrail().first().actorLabel, "Lee Park");
    EXPECT_TRUE(store->analyticsEvents().isEmpty());
    EXPECT_TRUE(store->staffNotesForStudent("nobody@example.com").isEmpty());

    // The writes run merge students (1), communicationLog (2), auditTrail (3), staffNotes (4), so
    // failing the third stops the chain before the fourth.
    failWrite(3); // the audit entry
    EXPECT_EQ(failure(store->addStaffNoteAndSync(note)), "aborted");
    EXPECT_EQ(store->staffNotesForStudent(student).size(), 2) << "the in-memory note stays";
    EXPECT_EQ(count(Path{"students", student, "staffNotes"}), 1) << "its document is never written";
}

namespace {

// Gives Ann records of many kinds and Bob a few beside them, then checks after a deletion that
// hers are gone and his remain.
class StudentDeletionTest : public StaffDocumentsTest {
protected:
    const QString bob = QStringLiteral("bob@example.com");

    // The one staff member who may delete a student.
    void signInMainAdmin() {
        // The address comes from the backend's settings, since the permission to delete hangs on
        // it and not on the staff role alone: the ordinary staff account is refused below.
        const QString admin = backend->settings().mainAdminEmail();
        provision(admin, true, QStringLiteral("Main Admin"));
        signIn(admin);
    }

    // Ann with something of every kind, in the backend and in memory, some under other spellings of her
    // address; Bob's records beside hers; loaded by the main administrator.
    void seedAnnEverywhere() {
        signInMainAdmin();
        // Two labels name the same file and a third holds only a space, so these three entries
        // must lead to a single file deletion.
        seed(Path{"students", student},
             Map{{"name", "Ann Lee"},
                 {"email", student},
                 {"uploadedDocuments",
                  Map{{"Passport", "passport.pdf"}, {"CV", "passport.pdf"}, {"Blank", " "}}}});
        seed(Path{"students", bob}, Map{{"name", "Bob"}, {"email", bob}});
        const cloud::Timestamp at = cloud::Clock::timestamp();
        // Each with the time its loader orders by.
        const std::pair<const char*, const char*> subcollections[] = {{"chats", "createdAt"},
                                                                      {"directMessages", "createdAt"},
                                                                      {"staffDocuments", "uploadedAt"},
                                                                      {"staffNotes", "createdAt"},
                                                                      {"communicationLog", "occurredAt"}};
        for (const auto& [sub, time] : subcollections) {
            seed(Path{"students", student, sub, "d1"}, Map{{"text", "x"}, {time, at}});
            seed(Path{"students", bob, sub, "d1"}, Map{{"text", "x"}, {time, at}});
        }
        // The attachment name is padded with spaces while the file on disk is 17-photo.png, so the
        // name has to be trimmed before the path is built.
        seed(Path{"students", student, "directMessages", "d2"},
             Map{{"text", "x"}, {"attachmentFileName", " 17-photo.png "}, {"createdAt", at}});
        seed(Path{"students", student, "staffDocuments", "d2"},
             Map{{"title", "Offer"}, {"fileName", "offer.pdf"}, {"uploadedAt", at}});
        seed(Path{"supportCases", "c-exact"}, Map{{"studentEmail", student}, {"createdAt", at}});
        // Ann's as much as c-exact is: addresses have to be compared trimmed and in lower case,
        // here and for the task in capitals below.
        seed(Path{"supportCases", "c-mixed"}, Map{{"studentEmail", " Ann@Example.com "}, {"createdAt", at}});
        seed(Path{"supportCases", "c-bob"}, Map{{"studentEmail", bob}, {"createdAt", at}});
        seed(Path{"consultations", "b-1"}, Map{{"studentEmail", student}, {"createdAt", at}});
        seed(Path{"staffTasks", "t-1"}, Map{{"studentEmail", "ANN@EXAMPLE.COM"}, {"deadline", at}});
        seed(Path{"leads", "l-1"}, Map{{"email", student}, {"lastUpdated", at}});
        // A referral goes with Ann if she is on either side of it: the friend in this one, the
        // referrer in the next. r-other names her on neither side and has to stay.
        seed(Path{"referrals", "r-friend"}, Map{{"friendEmail", "Ann@example.com"}, {"referrerEmail", bob}});
        seed(Path{"referrals", "r-referrer"},
             Map{{"friendEmail", "dan@example.com"}, {"referrerEmail", student}});
        seed(Path{"referrals", "r-other"}, Map{{"friendEmail", "dan@example.com"}, {"referrerEmail", bob}});
        seed(Path{"communityPosts", "p-1"}, Map{{"authorEmail", student}, {"text", "hi"}, {"createdAt", at}});
        seed(Path{"communityPosts", "p-bob"}, Map{{"authorEmail", bob}, {"text", "hi"}, {"createdAt", at}});
        // No record names old-transcript.pdf, so only deleting the whole folder can remove it; the
        // other three are also deleted by name.
        for (const char* file : {"documents/passport.pdf", "documents/old-transcript.pdf",
                                 "direct_messages/17-photo.png", "staff_documents/offer.pdf"})
            putFile(QStringLiteral("students/") + student + "/" + file);
        putFile("students/" + bob + "/documents/passport.pdf");

        loadEverything();
        ASSERT_EQ(store->supportCases().size(), 3);
    }
    // What the deletion looks for, as the signed-in session loads it.
    void loadEverything() {
        await(store->loadStudentsFromCloud());
        await(store->loadSupportCasesFromCloud());
        await(store->loadConsultationsFromCloud());
        await(store->loadStaffTasksFromCloud());
        await(store->loadLeadsFromCloud());
        await(store->loadReferralsFromCloud());
        await(store->loadCommunityPostsFromCloud());
    }
    QStringList left(const char* collection) {
        QStringList ids;
        for (const cloud::DocumentSnapshot& document : documents(Path{collection}))
            ids.append(document.id());
        return ids;
    }
    // Looks at the database and the disk, not at the store's lists; memory has to be checked apart
    // from it.
    void expectAnnGone() {
        EXPECT_FALSE(stored(Path{"students", student}).exists);
        for (const char* sub :
             {"chats", "directMessages", "staffDocuments", "staffNotes", "communicationLog"}) {
            EXPECT_EQ(count(Path{"students", student, sub}), 0) << sub;
            EXPECT_EQ(count(Path{"students", bob, sub}), 1) << sub;
        }
        EXPECT_EQ(left("supportCases"), QStringList{"c-bob"});
        EXPECT_TRUE(left("consultations").isEmpty());
        EXPECT_TRUE(left("staffTasks").isEmpty());
        EXPECT_TRUE(left("leads").isEmpty());
        EXPECT_EQ(left("referrals"), QStringList{"r-other"});
        EXPECT_EQ(left("communityPosts"), QStringList{"p-bob"});
        EXPECT_FALSE(QDir(studentFolder()).exists()) << "with the earlier upload the record no longer names";
        EXPECT_TRUE(
            QFile::exists(backend->storage().root() + "/students/" + bob + "/documents/passport.pdf"));
        EXPECT_TRUE(stored(Path{"students", bob}).exists);
    }
};

} // namespace

TEST_F(StudentDeletionTest, deletionRemovesEveryDocumentRecordAndFileOfTheStudent) {
    seedAnnEverywhere();
    takeWrites();
    await(store->deleteStudentRecordAndSync("  ANN@example.com "));
    QStringList writes = takeWrites();
    EXPECT_EQ(writes.mid(0, 5), (QStringList{"delete collection students/ann@example.com/chats",
                                             "delete collection students/ann@example.com/directMessages",
                                             "delete collection students/ann@example.com/staffDocuments",
                                             "delete collection students/ann@example.com/staffNotes",
                                             "delete collection students/ann@example.com/communicationLog"}));
    EXPECT_EQ(writes.mid(5, 4), (QStringList{"delete students/ann@example.com/documents/passport.pdf",
                                             "delete students/ann@example.com/direct_messages/17-photo.png",
                                             "delete students/ann@example.com/staff_documents/offer.pdf",
                                             "delete folder students/ann@example.com"}))
        << "the shared name once, the blank one never";
    // The student document goes after the records that refer to it, so a run that breaks off
    // earlier leaves a student for whom it can be started again. The audit and analytics entries
    // follow once the deletions have succeeded.
    EXPECT_EQ(writes.mid(9), (QStringList{"delete supportCases", "delete supportCases",
                                          "delete consultations", "delete staffTasks", "delete leads",
                                          "delete referrals", "delete referrals", "delete communityPosts",
                                          "delete students", "set auditTrail", "set appAnalytics"}));
    expectAnnGone();

    EXPECT_FALSE(store->students().isEmpty());
    EXPECT_EQ(store->students().size(), 1);
    EXPECT_EQ(store->supportCases().size(), 1);
    EXPECT_TRUE(store->consultations().isEmpty());
    EXPECT_TRUE(store->staffTasks().isEmpty());
    EXPECT_TRUE(store->leads().isEmpty());
    EXPECT_EQ(store->referrals().size(), 1);
    EXPECT_EQ(store->communityPosts().size(), 1);
    EXPECT_FALSE(store->staffNotesByStudent().contains(student));
    EXPECT_FALSE(store->communicationLogByStudent().contains(student));
    EXPECT_EQ(store->auditTrail().first().detail,
              "The full student record for Ann Lee (ann@example.com) was removed from the staff workspace.");
    EXPECT_EQ(store->analyticsEvents().first().type, "student_record_deleted");

    // Nothing comes back at the next load.
    await(store->loadStudentsFromCloud());
    await(store->loadSupportCasesFromCloud());
    EXPECT_EQ(store->students().size(), 1);
    EXPECT_EQ(store->supportCases().size(), 1);

    // An address nobody has touches nothing at all.
    await(store->deleteStudentRecordAndSync(student));
    await(store->deleteStudentRecordAndSync("nobody@example.com"));
    EXPECT_TRUE(takeWrites().isEmpty());
}

// Memory is changed only after the backend has finished, so a failed run leaves the lists as they
// were and the student can still be picked for another try.
TEST_F(StudentDeletionTest, aFailureMidwayChangesNoMemoryAndASecondRunFinishes) {
    seedAnnEverywhere();
    // The four storage deletions between the fifth and the sixth write are not counted: 5 + 2 + 1
    // = 8. They have run by then, so Ann's files are already gone when the error comes.
    failWrite(8); // five sub-collections, the two support cases, then the consultation
    EXPECT_EQ(failure(store->deleteStudentRecordAndSync(student)), "aborted");
    EXPECT_EQ(store->students().size(), 2) << "still listed";
    EXPECT_EQ(store->supportCases().size(), 3);
    EXPECT_EQ(left("supportCases"), QStringList{"c-bob"}) << "what was deleted stays deleted";
    EXPECT_EQ(left("consultations"), QStringList{"b-1"});
    EXPECT_TRUE(store->auditTrail().isEmpty());

    // The repeat covers old ground: Ann's sub-collections and files are gone, while two deleted
    // support cases are still listed in memory. Deleting something absent must therefore not be an
    // error.
    await(store->deleteStudentRecordAndSync(student));
    expectAnnGone();
    EXPECT_EQ(store->students().size(), 1);
}

TEST_F(StudentDeletionTest, otherStaffAreRefusedBeforeAnythingChanges) {
    seedAnnEverywhere();
    signInStaff();
    // The staff session loads the same lists, so the refusal below cannot come from Ann being
    // unknown to the store.
    loadEverything();
    ASSERT_EQ(store->students().size(), 2);
    takeWrites();
    EXPECT_EQ(failure(store->deleteStudentRecordAndSync(student)), "permission-denied");
    EXPECT_TRUE(takeWrites().isEmpty()) << "the backend was asked nothing";
    EXPECT_EQ(store->students().size(), 2);
    EXPECT_TRUE(stored(Path{"students", student}).exists);
    EXPECT_TRUE(QDir(studentFolder()).exists());
    EXPECT_TRUE(store->auditTrail().isEmpty());
    // Nor for an address nobody holds: the answer does not tell who is loaded.
    EXPECT_EQ(failure(store->deleteStudentRecordAndSync("nobody@example.com")), "permission-denied");

    // The main administrator may, on the same folder.
    signIn(backend->settings().mainAdminEmail());
    // The account was provisioned while seeding, so signing in was enough. The lists are loaded
    // again because the deletion works from what the session holds.
    loadEverything();
    await(store->deleteStudentRecordAndSync(student));
    expectAnnGone();
}

TEST_F(StudentDeletionTest, offlineDeletionClearsMemoryAndAudits) {
    VelmoraStore offline(false, nullptr);
    offline.studentByEmail(student)->name = "Ann Lee";
    offline.studentByEmail(bob);
    await(offline.addStaffNoteAndSync({student, staff, "Lee", "note"}));
    // Nobody signed in is not the main administrator either.
    EXPECT_EQ(failure(offline.deleteStudentRecordAndSync(student)), "permission-denied");
    EXPECT_EQ(offline.students().size(), 2);
    // Without a backend there is no account to sign in with, so the session is set directly. The
    // staff role is not sufficient by itself; the address has to be the main administrator's.
    StoreTestAccess::setSession(offline, cloud::Settings::current().mainAdminEmail(), records::UserRole::staff);
    await(offline.deleteStudentRecordAndSync(student));
    EXPECT_EQ(offline.students().size(), 1);
    EXPECT_TRUE(offline.staffNotesForStudent(student).isEmpty());
    EXPECT_EQ(offline.auditTrail().first().action, "Deleted student record");
}
