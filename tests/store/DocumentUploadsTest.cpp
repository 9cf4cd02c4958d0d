/*
 * Checks how a student's document goes from a chosen file to a recorded upload. The first tests
 * call the assessment and the icon lookup as plain functions, fed from tables of names and bytes.
 * The fixture tests send a draft through the store and then compare the places that must agree:
 * the file on disk, the stored student document and the student record in memory. The order of
 * writes carries the design: the file goes first, then the record that names it, then the notices
 * and logs. Later tests break that chain at each step, or leave files without a record, and check
 * what remains.
 */
#include "ChainFixture.h"
#include "UploadSentences.h"

#include "store/DocumentUploadAssessment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using cloud::Path;
using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

using namespace upload_sentences;

// The extension is given in lower case even when the file name is not: photo.PNG must be refused
// with "the .png document".
QString contradicted(const QString& extension) {
    return "This file's contents are not the ." + extension +
           " document its name says. Please upload the original file.";
}

// Puts drafts through the store as the fixture's student and looks at the result from outside, on
// the disk under the storage root, so a wrong answer from the store cannot hide a wrong file.
class DocumentUploadsTest : public ChainFixture {
protected:
    // The default bytes start like a real PDF, so a .pdf name passes the content check. A test
    // with another extension or a refusal in mind has to choose its own bytes.
    VelmoraStore::DocumentUploadDraft upload(const QString& label, const QString& fileName,
                                             const QByteArray& bytes = "%PDF-1.7") {
        return {.studentEmail = student, .documentLabel = label, .fileName = fileName, .bytes = bytes};
    }
    QString documentsFolder() { return backend->storage().root() + "/students/" + student + "/documents"; }
    // Gives empty bytes when the file cannot be opened, so an absent file and an empty one look
    // the same here. Comparing with non-empty text is what proves that the file exists.
    QByteArray storedBytes(const QString& fileName) {
        QFile file(documentsFolder() + "/" + fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    // Sets the same two cases in memory and in the backend, so that an upload that reads either
    // one finds them. The odd spaces and capitals in " passport COPY " are deliberate: an upload
    // labelled "Passport copy" must still mark that item.
    void giveCases() {
        StudentApplicationCase a;
        a.id = "ucl-law";
        a.documentChecklist = {ApplicationChecklistItem{" passport COPY ", "Pending", ""},
                               ApplicationChecklistItem{"English language evidence", "Pending", ""}};
        StudentApplicationCase b;
        b.id = "kcl-nursing";
        b.documentChecklist = {ApplicationChecklistItem{"Academic transcripts", "Requested", ""}};
        ann()->applicationCases = {a, b};
        // As stored by the request and staff that made them.
        seed(Path{"students", student}, cloud::Map{{"applicationCases", cloud::List{a.toMap(), b.toMap()}}});
    }
};

} // namespace

TEST(DocumentUploadAssessment, namesAndSizesDecideTheVerdict) {
    // The limit is inclusive: a file of exactly this size is accepted and one byte more is
    // refused. The filler 'x' resembles no known file type, so the content check stays out of
    // these rows.
    const QByteArray limit(maxStudentUploadBytes, 'x');
    const QByteArray over(maxStudentUploadBytes + 1, 'x');
    struct Row {
        QString name;
        // Without a value only the name is judged, which differs from an empty array: that one has
        // a size of zero and contents that say nothing.
        std::optional<QByteArray> bytes;
        QString kind;
        QString error; // empty: accepted
        // Empty here means that the test compares only the start of the summary, not that the
        // summary ends there.
        QString summaryEnd;
    };
    // The rows also fix the order of the checks. Size comes first, so an oversized setup.exe is
    // too large rather than blocked; the name comes next, so ELF bytes in setup.exe give blocked
    // and in notes.txt unsupported; contents come last. Only the last extension counts, so
    // archive.tar.gz is judged as gz. Kinds are keyword matches in order: cas_statement.pdf is a
    // CAS letter, while "statement" alone gives financial evidence. Literals such as "\x7f" "ELF"
    // are split because E is a hex digit and would be read as part of the escape.
    const Row rows[] = {
        {"passport.PDF", limit, "Passport document", "",
         " detected. Velmora will route it to the right review checklist automatically."},
        {"passport.PDF", over, "Passport document", tooLarge,
         " detected. Files must stay under 12 MB for secure upload review."},
        {"setup.exe", over, "Application document", tooLarge,
         " detected. Files must stay under 12 MB for secure upload review."},
        {"setup.exe", std::nullopt, "Application document", blocked,
         " detected, but executable or archive formats are blocked for security."},
        {" Results.ZIP ", std::nullopt, "Application document", blocked, ""},
        {"notes", std::nullopt, "Application document", unsupported,
         " detected, but this file format is not in the approved secure upload list."},
        {"scan.heic", std::nullopt, "Application document", unsupported, ""},
        {"transcript.", std::nullopt, "Academic transcript", unsupported, ""},
        {"archive.tar.gz", std::nullopt, "Application document", unsupported, ""},
        {"huge.docx", std::nullopt, "Application document", "", ""}, // no bytes, no size check
        {"IELTS score.jpeg", std::nullopt, "English language evidence", "", ""},
        {"cas_statement.pdf", std::nullopt, "CAS letter", "", ""},
        {"bank statement.pdf", std::nullopt, "Financial evidence", "", ""},
        {"Personal statement.docx", std::nullopt, "Financial evidence", "", ""},
        {"marksheet.png", std::nullopt, "Academic transcript", "", ""},
        // Bytes that plainly say another kind than the name.
        {"passport.pdf",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         "Passport document", contradicted("pdf"),
         " detected, but the file's contents do not match its name."},
        {"photo.PNG", QByteArray("\xff\xd8\xff\xe0", 4), "Application document", contradicted("png"), ""},
        {"scan.jpg", QByteArray("%PDF-1.7"), "Application document", contradicted("jpg"), ""},
        {"cv.pdf", QByteArray("MZ\x90\x00", 4), "Application document", contradicted("pdf"), ""},
        {"cv.docx", QByteArray("#!/bin/sh\n"), "Application document", contradicted("docx"), ""},
        {"cv.pdf", QByteArray("PK\x03\x04"), "Application document", contradicted("pdf"), ""},
        {"setup.exe",
         QByteArray("\x7f"
                    "ELF",
                    4),
         "Application document", blocked, ""},
        {"notes.txt",
         QByteArray("\x7f"
                    "ELF",
                    4),
         "Application document", unsupported, ""},
        // What each kind really holds, and bytes that say nothing.
        {"scan.jpeg", QByteArray("\xff\xd8\xff\xe0", 4), "Application document", "", ""},
        {"photo.png", QByteArray("\x89PNG\r\n\x1a\n"), "Application document", "", ""},
        {"cv.docx", QByteArray("PK\x03\x04"), "Application document", "", ""},
        {"cv.doc", QByteArray("PK\x03\x04"), "Application document", "", ""},
        {"cv.docx", QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"), "Application document", "", ""},
        {"cv.pdf", QByteArray(), "Application document", "", ""},
        {"cv.pdf", QByteArray("M"), "Application document", "", ""},
    };
    for (const Row& row : rows) {
        // Each row runs through the same call, so a refused file must still report its kind,
        // review fields and summary. The name decides the kind and the fields; the bytes change
        // only the verdict and the end of the summary.
        const DocumentUploadAssessment a = assessDocumentUpload(row.name, row.bytes);
        EXPECT_EQ(a.accepted, row.error.isEmpty()) << row.name.toStdString();
        EXPECT_EQ(a.errorMessage, row.error) << row.name.toStdString();
        EXPECT_EQ(a.detectedKind, row.kind) << row.name.toStdString();
        EXPECT_EQ(a.reviewFields, detectDocumentKind(row.name).reviewFields);
        EXPECT_TRUE(a.summary.startsWith(row.kind + " detected")) << a.summary.toStdString();
        if (!row.summaryEnd.isEmpty()) {
            EXPECT_EQ(a.summary, row.kind + row.summaryEnd);
        }
    }
    EXPECT_EQ(detectDocumentKind("passport.pdf").reviewFields,
              (QStringList{"Passport holder name", "Passport number", "Expiry date"}));
    // The size the file system reports alone says nothing of the contents.
    EXPECT_TRUE(assessDocumentUploadOfSize("passport.pdf", 10).accepted);
}

// This lookup has a keyword order of its own, apart from the one that detects the document kind.
// For cas_statement.pdf the word "statement" wins and gives the article icon, though the
// assessment calls the same file a CAS letter. A name that matches nothing, such as offer.pdf,
// gets the plain file icon.
TEST(DocumentVisuals, theFirstMatchingKeywordPicksIconAndColours) {
    struct Row {
        const char* name;
        const char* icon;
        quint32 background, accent;
    };
    const Row rows[] = {
        {"Passport copy", "badge", 0xFFE7EEF8, 0xFF355C9A},
        {"Academic transcripts", "history_edu", 0xFFECE8F5, 0xFF69539C},
        {"English language result", "translate", 0xFFE5F3F1, 0xFF0C6D66},
        {"cas_statement.pdf", "article", 0xFFF7EBDD, 0xFFB06B2E},
        {"bank statement.pdf", "article", 0xFFF7EBDD, 0xFFB06B2E},
        {"Reference letters", "markunread_mailbox", 0xFFEFF1E1, 0xFF697D2F},
        {"CV / Resume", "assignment_ind", 0xFFF7E6E4, 0xFFA05A4B},
        {" Financial evidence ", "account_balance_wallet", 0xFFEAF1DF, 0xFF647C2C},
        {"CAS letter", "verified_user", 0xFFE7F2EF, 0xFF0C4A4E},
        {"offer.pdf", "insert_drive_file", 0xFFEDEFE9, 0xFF5C6C65},
    };
    for (const Row& row : rows)
        EXPECT_EQ(documentVisualForName(row.name), (DocumentVisualSpec{row.icon, row.background, row.accent}))
            << row.name;
}

TEST_F(DocumentUploadsTest, anUploadStoresTheFileFirstThenMarksTheChecklistAndTellsEveryone) {
    signInStudent();
    giveCases();
    await(store->uploadDocumentAndSync(upload("Passport copy", "passport.pdf")));

    // The list is compared in order, so moving a step breaks the test. The put has to stand before
    // the first merge, because that merge is the record naming the file; the second merge carries
    // the notification.
    EXPECT_EQ(takeWrites(),
              (QStringList{"put students/ann@example.com/documents/passport.pdf", "merge students",
                           "merge students", "set students/ann@example.com/communicationLog",
                           "set auditTrail", "set appAnalytics"}));
    EXPECT_EQ(storedBytes("passport.pdf"), "%PDF-1.7");
    EXPECT_EQ(store->uploadedDocumentName("Passport copy", student), "passport.pdf");
    // The email is trimmed and compared without regard to case, but the label is an exact key:
    // "passport copy" finds nothing. The checklist match below is looser, as it ignores case and
    // outer spaces.
    EXPECT_TRUE(store->hasUploadedDocument("Passport copy", " ANN@example.com"));
    EXPECT_FALSE(store->hasUploadedDocument("passport copy", student));
    EXPECT_EQ(ann()->applicationCases[0].documentChecklist[0].status, "Received");
    EXPECT_EQ(ann()->applicationCases[0].documentChecklist[1].status, "Pending");
    EXPECT_EQ(ann()->applicationCases[1].lastUpdated, now()) << "every case is touched";
    // The text is the label's own sentence followed by the assessment's summary, so a change to
    // the wording of either one shows up here.
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "Passport copy has been uploaded successfully and is now visible to your consultant. Passport "
              "document "
              "detected. Velmora will route it to the right review checklist automatically.");
    EXPECT_EQ(store->communicationLogForStudent(student).first().summary, "Student uploaded Passport copy.");
    EXPECT_EQ(store->auditTrail().first().detail, "Ann Lee uploaded Passport copy to the live case folder.");

    // A label other than the checklist's leaves its item alone.
    await(store->uploadDocumentAndSync(upload("English language result", "ielts.pdf")));
    EXPECT_EQ(ann()->applicationCases[0].documentChecklist[1].status, "Pending");

    const auto url = await(store->studentDocumentDownloadUrl("passport.pdf", student));
    ASSERT_TRUE(url);
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, and the plain paths could then differ for the same file. Canonical paths of absent
    // files are empty and would compare equal; the check of the stored bytes above rules that out.
    EXPECT_EQ(QFileInfo(url->toLocalFile()).canonicalFilePath(),
              QFileInfo(documentsFolder() + "/passport.pdf").canonicalFilePath());
    // A blank name gives no link instead of one to the folder itself. The staff-shared lookup
    // finds nothing either, since no such document was shared with this student.
    EXPECT_FALSE(await(store->studentDocumentDownloadUrl(" ", student)));
    EXPECT_FALSE(await(store->staffSharedDocumentDownloadUrl("offer.pdf", student)));
}

// The assessment runs before the first write. A refusal therefore leaves nothing to undo: no file,
// no record and no log entry, and the caller gets the assessment's own message.
TEST_F(DocumentUploadsTest, aRefusedFileIsNeitherStoredNorRecorded) {
    signInStudent();
    EXPECT_EQ(failure(store->uploadDocumentAndSync(upload("CV / Resume", "cv.exe"))), blocked);
    EXPECT_EQ(failure(store->uploadDocumentAndSync(
                  upload("CV / Resume", "cv.pdf", QByteArray(maxStudentUploadBytes + 1, 'x')))),
              tooLarge);
    EXPECT_TRUE(ann()->uploadedDocuments.isEmpty());
    EXPECT_TRUE(takeWrites().isEmpty());
}

TEST_F(DocumentUploadsTest, aStorageFailureOrAPathlikeNameChangesNothing) {
    signInStudent();
    // Only the parent folder is created. A plain file then takes the place of the documents
    // folder, so the storage cannot create it and the put itself fails.
    QDir().mkpath(backend->storage().root() + "/students/" + student);
    QFile blocker(documentsFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(failure(store->uploadDocumentAndSync(upload("Passport copy", "passport.pdf"))), unavailable);
    const records::AppErrorRecord& error = store->appErrors().first();
    EXPECT_EQ(error.source, "uploadDocumentAndSync");
    EXPECT_EQ(error.title, "Student document upload failed");
    EXPECT_EQ(error.context, (records::TextMap{{"studentEmail", student},
                                               {"documentName", "Passport copy"},
                                               {"fileName", "passport.pdf"}}));
    // Clears the way again, so that the names below fail because of their form and not because of
    // the blocked folder.
    QFile::remove(documentsFolder());

    // Both kinds of slash are refused, with or without a leading "..". A name that could lead out
    // of the folder or make a subfolder must not reach the disk, on any platform.
    for (const QString& name : {QString("letters/ref.pdf"), QString("..\\ref.pdf"), QString("../ref.pdf")})
        EXPECT_EQ(failure(store->uploadDocumentAndSync(upload("Reference letters", name))), unavailable)
            << name.toStdString();
    EXPECT_TRUE(ann()->uploadedDocuments.isEmpty());
    EXPECT_TRUE(ann()->liveUpdates.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(documentsFolder() + "/letters"));
    // Only merges are looked for, because a captured error can itself be written to the backend
    // and the list of writes need not be empty. A merge would mean that the student document was
    // touched.
    EXPECT_TRUE(takeWrites().filter("merge").isEmpty());
}

TEST_F(DocumentUploadsTest, noStepLeavesAFileWithoutItsRecordOrAWordOfAnUploadThatIsNotThere) {
    struct Row {
        // Counts from 1 in the order of the writes listed below. The file itself is not counted,
        // so 1 means that the file is on disk and its record fails.
        int failingWrite;
        bool recorded;
    };
    // Writes: the student document (the record), its notification, contact log, audit, analytics.
    const Row rows[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}};
    signInStudent();
    giveCases();
    int round = 0;
    for (const Row& row : rows) {
        // Each round uses a fresh label and file name, so what an earlier round stored cannot pass
        // for the result of this one.
        const QString label = "Reference " + QString::number(++round);
        const QString fileName = "reference" + QString::number(round) + ".pdf";
        const qsizetype logs = count(Path{"students", student, "communicationLog"});
        const qsizetype audits = count(Path{"auditTrail"});
        failWrite(row.failingWrite);
        failure(store->uploadDocumentAndSync(upload(label, fileName)));
        // Disarms the failure before the test reads and counts, and before the next round, in case
        // the planned write was never reached.
        failWrite(0);
        const cloud::Map saved = studentDocument();
        // The pointer is null while the student document has no map of uploads, as can be the case
        // after the first round. It points into saved, which must outlive it.
        const cloud::Map* named = saved["uploadedDocuments"].get<cloud::Map>();
        const bool recorded = named && named->contains(label);
        EXPECT_EQ(recorded, row.recorded) << row.failingWrite;
        EXPECT_EQ(store->hasUploadedDocument(label, student), row.recorded) << row.failingWrite;
        EXPECT_EQ(QFileInfo::exists(documentsFolder() + "/" + fileName), row.recorded) << row.failingWrite;
        if (!row.recorded) {
            EXPECT_EQ(count(Path{"students", student, "communicationLog"}), logs);
            EXPECT_EQ(count(Path{"auditTrail"}), audits);
            EXPECT_TRUE(ann()->notifications.isEmpty());
            EXPECT_TRUE(ann()->liveUpdates.isEmpty());
            EXPECT_EQ(ann()->applicationCases[0].documentChecklist[0].status, "Pending");
        }
        // Every stored file is named by the stored record.
        QSet<QString> names;
        // With no map the set stays empty, and the loop below then demands an empty folder.
        if (named)
            for (const auto& [key, value] : *named)
                names.insert(*value.get<QString>());
        // Hidden files are listed too, so a temporary file left by a broken store step would also
        // be caught.
        for (const QString& file : QDir(documentsFolder()).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(names.contains(file)) << file.toStdString() << " after write " << row.failingWrite;
    }
}

TEST_F(DocumentUploadsTest, aStudentsNextUploadRemovesWhatAKilledUploadLeftBehind) {
    signInStudent();
    const QString folder = QString("students/") + student;
    // What a process killed between its file and its record leaves: files stored by the student.
    await(backend->storage().put(folder + "/documents/left.pdf", "%PDF-1.7"));
    await(backend->storage().put(folder + "/direct_messages/1-left.png", "png"));
    await(backend->storage().put(folder + "/documents/fresh.pdf", "%PDF-1.7"));
    // One staff stored in her chat folder, whose message never came: hers to read only.
    signInStaff();
    await(backend->storage().put(folder + "/direct_messages/2-staff.pdf", "%PDF-1.7"));
    signIn(student);
    // Age is what separates a leftover from an upload still under way. The three files listed
    // below are set back five minutes, while fresh.pdf keeps its present time and must survive.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-300);
    for (const QString& file : {folder + "/documents/left.pdf", folder + "/direct_messages/1-left.png",
                                folder + "/direct_messages/2-staff.pdf"}) {
        QFile stored(backend->storage().root() + "/" + file);
        // Setting a file time needs an open file. ReadWrite keeps the contents, where WriteOnly
        // alone would empty the file.
        ASSERT_TRUE(stored.open(QIODevice::ReadWrite) &&
                    stored.setFileTime(old, QFileDevice::FileModificationTime));
    }

    // The new file has the name of a leftover. The clean-up has to run before the name is chosen,
    // or the upload would be given another name than left.pdf.
    await(store->uploadDocumentAndSync(upload("Passport copy", "left.pdf", "%PDF-1.7 passport")));
    EXPECT_EQ(QDir(documentsFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"fresh.pdf", "left.pdf"}))
        << "a file stored a moment ago may still be on its way to its record";
    EXPECT_EQ(storedBytes("left.pdf"), "%PDF-1.7 passport");
    EXPECT_EQ(store->uploadedDocumentName("Passport copy", student), "left.pdf");
    // The student's old picture is gone from the chat folder, but the equally old staff file
    // stays: the clean-up covers only what she stored herself.
    EXPECT_EQ(QDir(backend->storage().root() + "/" + folder + "/direct_messages").entryList(QDir::Files),
              QStringList{"2-staff.pdf"});

    // A file that holds the name, named by no record yet, is never written over.
    await(store->uploadDocumentAndSync(upload("Bank statement", "fresh.pdf", "%PDF-1.7 bank")));
    const QString bank = *store->uploadedDocumentName("Bank statement", student);
    EXPECT_NE(bank, "fresh.pdf");
    EXPECT_EQ(storedBytes("fresh.pdf"), "%PDF-1.7");
    EXPECT_EQ(storedBytes(bank), "%PDF-1.7 bank");
}

TEST_F(DocumentUploadsTest, twoLabelsUploadedUnderOneNameKeepTheirOwnFiles) {
    signInStudent();
    await(store->uploadDocumentAndSync(upload("Passport copy", "scan.pdf", "passport")));
    await(store->uploadDocumentAndSync(upload("Financial evidence", "scan.pdf", "bank")));
    const QString second = *store->uploadedDocumentName("Financial evidence", student);
    // The name scan.pdf is taken, so the second file gets the time in milliseconds in front. The
    // test can work out the exact name because the fixture's clock gives a known start.
    EXPECT_EQ(second, QString::number(startMicros / 1000) + "-scan.pdf");
    EXPECT_EQ(storedBytes("scan.pdf"), "passport");
    EXPECT_EQ(storedBytes(second), "bank");
    // The same label again stores a file of its own and removes the one it named.
    await(store->uploadDocumentAndSync(upload("Passport copy", "scan.pdf", "passport v2")));
    const QString third = *store->uploadedDocumentName("Passport copy", student);
    // Only the ending is checked, as the number in front has to differ from the second file's and
    // is not fixed here.
    EXPECT_TRUE(third.endsWith("-scan.pdf")) << third.toStdString();
    EXPECT_NE(third, second);
    EXPECT_EQ(storedBytes(third), "passport v2");
    // The plain scan.pdf is gone, since no label names it now. The listing is sorted by name, so
    // the order also shows that the later upload has the later number.
    EXPECT_EQ(QDir(documentsFolder()).entryList(QDir::Files | QDir::Hidden), (QStringList{second, third}));
}

TEST(DocumentUploadsOffline, anUploadChangesOnlyMemoryInWordsOfItsOwn) {
    VelmoraStore store(false, nullptr);
    // Nothing set this student up. The upload itself leaves a record in memory, under the stand-by
    // name "New Student" that the log and audit texts then use.
    await(store.uploadDocumentAndSync({"ann@example.com", "Passport copy", "passport.pdf", "%PDF"}));
    auto ann = store.studentByEmail("ann@example.com");
    EXPECT_EQ(ann->uploadedDocuments.value("Passport copy"), "passport.pdf");
    EXPECT_EQ(ann->liveUpdates.first().title, "Document added");
    EXPECT_EQ(ann->notifications.first().title, "Document ready for review");
    EXPECT_EQ(ann->notifications.first().detail,
              "Passport copy is now attached to your case and visible to the Velmora team.");
    EXPECT_EQ(store.communicationLogForStudent("ann@example.com").first().summary,
              "Student added Passport copy for case review.");
    EXPECT_EQ(store.communicationLogForStudent("ann@example.com").first().staffName, "New Student");
    EXPECT_EQ(store.auditTrail().first().detail, "New Student added Passport copy to the portal.");
    // Nobody is signed in to this store, and analytics events are kept only for somebody who is.
    // The link below is empty because there is no storage to point into.
    EXPECT_TRUE(store.analyticsEvents().isEmpty());
    EXPECT_FALSE(await(store.studentDocumentDownloadUrl("passport.pdf", "ann@example.com")));
}
