/*
 * Checks private chat between a student and staff, including attachments, and the shared support
 * case for live staff chat. Most tests run the store against the fixture's backend and look at
 * both sides: the records in memory and the ordered list of writes. A message passes through fixed
 * steps: its attachment is checked and uploaded, its document is added, and then the contact log,
 * analytics and audit trail follow. A failure up to the document leaves no message behind, while a
 * later one is captured as an error and the message still counts as sent. The offline test uses a
 * store of its own without a backend.
 */
#include "ChainFixture.h"

#include "store/DocumentUploadAssessment.h"
#include "store/SupportCases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using cloud::Path;
using records::DirectMessage;

namespace {

const QString sendFailed =
    QStringLiteral("Your message could not be sent right now. Please try again shortly.");

// Adds helpers for attachments to the chain fixture, which supplies the store, its backend, the
// sign-ins and the record of writes.
class DirectMessagesTest : public ChainFixture {
protected:
    // Builds a draft whose stored and displayed names start out the same, so a test can see which
    // one the store changes. The default bytes are just the opening of a PDF, and the text is
    // empty unless given.
    VelmoraStore::DirectMessageDraft withFile(const QString& name, const QByteArray& bytes = "%PDF-1.7",
                                              const QString& text = "") {
        return {.studentEmail = student,
                .text = text,
                .attachmentBytes = bytes,
                .attachmentFileName = name,
                .attachmentName = name};
    }
    // Looks at the real folder on disk, not at the store's records. QDir gives an empty list for a
    // folder that does not exist, so this also works when nothing was ever uploaded.
    QStringList storedFiles() {
        const QString folder = backend->storage().root() + "/students/" + student + "/direct_messages";
        return QDir(folder).entryList(QDir::Files);
    }
    // Returns the live list, not a copy. Sending appends to it and may move its elements, so a
    // reference to a message must be taken again after another send.
    const QList<DirectMessage>& messages() { return store->studentByEmail(student)->directMessages; }
};

} // namespace

TEST_F(DirectMessagesTest, aStudentsMessageIsStoredThenShownThenLogged) {
    signInStudent();
    await(store->addDirectMessageAndSync(
        {.studentEmail = " Ann@Example.com ", .text = "Hello, can you help?"}));

    ASSERT_EQ(messages().size(), 1);
    const DirectMessage& sent = messages().first();
    EXPECT_EQ(sent.senderEmail, student);
    EXPECT_EQ(sent.senderName, "Ann Lee") << "the student record's name";
    EXPECT_FALSE(sent.fromStaff);
    EXPECT_EQ(sent.attachmentName, "");
    EXPECT_EQ(sent.createdAt, now());
    // The order is the point: the message document comes first, so the log, analytics and audit
    // entries cannot describe a message that was not stored.
    EXPECT_EQ(takeWrites(), (QStringList{"add students/ann@example.com/directMessages",
                                         "set students/ann@example.com/communicationLog", "set appAnalytics",
                                         "set auditTrail"}));
    const cloud::Map document = documents(Path{"students", student, "directMessages"}).front().data;
    // A missing attachment is null in the document but an empty string in the record in memory, as
    // checked above.
    EXPECT_EQ(document["attachmentName"], cloud::Value());
    EXPECT_EQ(document["attachmentFileName"], cloud::Value());
    EXPECT_EQ(document["fromStaff"], cloud::Value(false));

    // The counsellor is "Unassigned": nobody by address, the team by name.
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.channel, "Portal chat");
    EXPECT_EQ(log.direction, "Inbound");
    EXPECT_EQ(log.staffEmail, "");
    EXPECT_EQ(log.staffName, "Velmora Team");
    EXPECT_EQ(log.summary, "Hello, can you help?");
    EXPECT_EQ(log.nextStep, "Advisor to respond if needed.");
    // The sender gets no notification about their own message. The staff reply test below shows
    // the opposite case.
    EXPECT_TRUE(store->studentByEmail(student)->notifications.isEmpty());
    EXPECT_EQ(store->auditTrail().first().detail, "Ann Lee added a portal chat message.");
}

TEST_F(DirectMessagesTest, anAttachmentIsStoredUnderAUniqueSanitisedNameBeforeTheMessage) {
    signInStudent();
    store->studentByEmail(student)->assignedCounselor = " Amy@Velmora.example ";
    await(store->addDirectMessageAndSync(withFile("My CV (final).pdf")));

    // The prefix is the clock in milliseconds, hence microseconds divided by 1000. In the rest, a
    // run of unsuitable characters becomes one underscore: the space and bracket before "final"
    // give one, the closing bracket another, and the dot is kept.
    const QString storedName = QString::number(startMicros / 1000) + "-My_CV_final_.pdf";
    ASSERT_EQ(messages().size(), 1);
    EXPECT_EQ(messages().first().attachmentFileName, storedName);
    EXPECT_EQ(messages().first().attachmentName, "My CV (final).pdf");
    // Takes just the first two writes. The file must be stored before the document that names it,
    // or a reader could find a message whose attachment does not exist yet.
    EXPECT_EQ(takeWrites().mid(0, 2),
              (QStringList{"put students/ann@example.com/direct_messages/" + storedName,
                           "add students/ann@example.com/directMessages"}));
    EXPECT_EQ(storedFiles(), QStringList{storedName});
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.summary, "Shared an attachment in private chat.");
    // The counsellor was set with spaces and a capital, so the log must hold the trimmed,
    // lower-case address.
    EXPECT_EQ(log.staffEmail, "amy@velmora.example");
    EXPECT_EQ(store->auditTrail().first().detail,
              "Ann Lee added a portal chat message with attachment My CV (final).pdf.");

    const auto url = await(store->directMessageAttachmentDownloadUrl(storedName, student));
    ASSERT_TRUE(url);
    EXPECT_TRUE(QFileInfo(url->toLocalFile()).isFile());
    // A blank name and a name with no stored file both give an empty result instead of an error.
    EXPECT_FALSE(await(store->directMessageAttachmentDownloadUrl("  ", student)));
    EXPECT_FALSE(await(store->directMessageAttachmentDownloadUrl("missing.pdf", student)));

    // Same name, same millisecond: a file of its own.
    await(store->addDirectMessageAndSync(withFile("My CV (final).pdf")));
    // The clock has not moved, so the time prefix is the same for both sends. The store has to
    // make the second name differ, or the first file would be overwritten.
    EXPECT_EQ(storedFiles().size(), 2);
}

TEST_F(DirectMessagesTest, aStaffReplyIsSentAsTheSignedInStaffMemberAndNotifiesTheStudent) {
    signInStaff();
    store->studentByEmail(student)->name = "Ann Lee";
    await(store->addDirectMessageAndSync(withFile("offer.pdf")));
    const DirectMessage& reply = messages().first();
    EXPECT_TRUE(reply.fromStaff);
    EXPECT_EQ(reply.senderEmail, staff);
    // The name comes from the advisor record, not from the session, so it changes to "Lee Park"
    // once that record is added below.
    EXPECT_EQ(reply.senderName, "Velmora Staff") << "no advisor record: the staff fallback";
    const auto notification = store->studentByEmail(student)->notifications.first();
    EXPECT_EQ(notification.kind, "Support");
    EXPECT_EQ(notification.title, "New reply from Velmora");
    EXPECT_EQ(notification.detail, "Velmora Staff shared an attachment in your private chat.");
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.direction, "Outbound");
    EXPECT_EQ(log.staffEmail, staff);
    EXPECT_EQ(log.nextStep, "Await student reply.");

    records::StaffAdvisor lee;
    lee.email = staff;
    lee.name = "Lee Park";
    StoreTestAccess::setStaffAdvisors(*store, {lee});
    await(store->addDirectMessageAndSync({.studentEmail = student, .text = "See you Monday"}));
    // Messages are in sending order, newest last, but notifications and the audit trail are newest
    // first. That is why this line uses last() and the next ones first().
    EXPECT_EQ(messages().last().senderName, "Lee Park");
    EXPECT_EQ(store->studentByEmail(student)->notifications.first().detail,
              "Lee Park replied in your private chat.");
    EXPECT_EQ(store->auditTrail().first().detail, "Lee Park added a portal chat message.");
    EXPECT_EQ(store->auditTrail().first().actorEmail, staff);
}

// Each refused draft must produce its own sentence for the user and leave no message, file or
// message document.
TEST_F(DirectMessagesTest, attachmentsThatCannotOrMustNotBeSentChangeNothing) {
    signInStudent();
    struct Row {
        VelmoraStore::DirectMessageDraft draft;
        QString sentence;
        // Empty for refusals where this test makes no claim about captured errors.
        QString capturedTitle;
    };
    VelmoraStore::DirectMessageDraft noBytes = withFile("scan.pdf");
    // A named attachment without bytes stands for a file that could not be read. With a backend
    // this is refused, while the offline test below accepts it.
    noBytes.attachmentBytes.reset();
    // "notes" has no extension, so it gets the list of supported formats rather than the blocked
    // type sentence. The last row is one byte over the limit, the smallest size that must fail.
    const Row rows[] = {
        {noBytes,
         "The selected attachment could not be read in this browser. Please choose it again and retry.",
         "Direct message attachment bytes missing"},
        {withFile("setup.exe"),
         "This file type is blocked. Please upload a PDF, image, or Word document instead.", ""},
        {withFile("notes"), "Supported formats are PDF, PNG, JPG, JPEG, DOC, and DOCX.", ""},
        {withFile("big.pdf", QByteArray(maxStudentUploadBytes + 1, 'x')),
         "This file is too large for the secure student upload flow. Files can be up to 12 MB.", ""},
    };
    for (const Row& row : rows) {
        const qsizetype errors = store->appErrors().size();
        EXPECT_EQ(failure(store->addDirectMessageAndSync(row.draft)), row.sentence);
        if (!row.capturedTitle.isEmpty()) {
            ASSERT_EQ(store->appErrors().size(), errors + 1);
            EXPECT_EQ(store->appErrors().first().title, row.capturedTitle);
        }
    }
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(storedFiles().isEmpty());
    // Other writes may have happened, so the list itself need not be empty. The filter matches
    // both the directMessages documents and the direct_messages folder.
    EXPECT_TRUE(takeWrites().filter(QStringLiteral("direct")).isEmpty());
}

TEST_F(DirectMessagesTest, aFailedUploadEndsTheMessageBeforeItsDocument) {
    signInStudent();
    // A file where the attachment folder should be: the storage cannot write below it.
    const QString folder = backend->storage().root() + "/students/" + student;
    // Opening a file does not create its parent folders, so the student's folder has to exist
    // before the blocker can be written.
    QDir().mkpath(folder);
    QFile blocker(folder + "/direct_messages");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_EQ(failure(store->addDirectMessageAndSync(withFile("cv.pdf"))),
              "The attachment could not be uploaded right now. Please try again shortly.");
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(count(Path{"students", student, "directMessages"}), 0);
    EXPECT_EQ(store->appErrors().first().title, "Direct message attachment upload failed");
    EXPECT_EQ(store->appErrors().first().source, "addDirectMessageAndSync");
}

TEST_F(DirectMessagesTest, aFailedMessageDocumentTakesItsUploadedFileBack) {
    signInStudent();
    // The count covers document writes and not the file upload: the upload succeeds and the
    // message document, the first such write, fails.
    failWrite(1);
    EXPECT_EQ(failure(store->addDirectMessageAndSync(withFile("cv.pdf", "%PDF", "My CV"))), sendFailed);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(storedFiles().isEmpty()) << "no stored file left behind";
    const QStringList writes = takeWrites();
    // At least three, since more writes may follow the clean-up. The failed add is recorded too,
    // which is why the delete is expected at index 2.
    ASSERT_GE(writes.size(), 3);
    EXPECT_TRUE(writes[0].startsWith("put ")) << writes[0].toStdString();
    EXPECT_EQ(writes[1], "add students/ann@example.com/directMessages");
    EXPECT_TRUE(writes[2].startsWith("delete ")) << writes[2].toStdString();
    const records::AppErrorRecord& error = store->appErrors().first();
    EXPECT_EQ(error.title, "Direct message sync failed");
    EXPECT_EQ(error.context.value("hasAttachment"), "true");
}

TEST_F(DirectMessagesTest, aFailedFollowUpIsCapturedAndTheMessageCountsAsSent) {
    signInStudent();
    failWrite(2); // the message, then its contact-log entry
    // An empty string means the call did not fail. Reporting an error here would invite the user
    // to send again and store the message twice.
    EXPECT_EQ(failure(store->addDirectMessageAndSync({.studentEmail = student, .text = "Hi"})), "");
    EXPECT_EQ(messages().size(), 1);
    EXPECT_EQ(count(Path{"students", student, "directMessages"}), 1);
    EXPECT_EQ(store->appErrors().first().title, "Direct message follow-up logging failed");
    EXPECT_EQ(store->appErrors().first().context,
              (records::TextMap{{"studentEmail", student}, {"senderEmail", student}}));
    EXPECT_TRUE(store->auditTrail().isEmpty()) << "the follow-ups stop at the failure";
}

// Without a backend there is nowhere to put a file, so the name keeps its original form, with no
// time prefix or underscores, and no download address can be given.
TEST(DirectMessagesOffline, aMessageLivesInMemoryWithItsAttachmentOnlyNamed) {
    VelmoraStore store(false, nullptr);
    await(store.addDirectMessageAndSync({.studentEmail = "ann@example.com",
                                         .text = "",
                                         .attachmentFileName = "My CV.pdf",
                                         .attachmentName = "My CV.pdf"}));
    const auto& messages = store.studentByEmail("ann@example.com")->directMessages;
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().attachmentFileName, "My CV.pdf");
    EXPECT_FALSE(await(store.directMessageAttachmentDownloadUrl("My CV.pdf", "ann@example.com")));
}

TEST_F(DirectMessagesTest, theSharedStaffChatCaseIsOpenedOnceWhileItIsOpen) {
    signInStudent();
    records::StaffAdvisor amy;
    amy.email = "amy@velmora.example";
    amy.name = "Amy";
    // An advisor is online, so the missing assignment below shows that shared cases skip routing,
    // not that nobody was available.
    amy.isOnline = true;
    StoreTestAccess::setStaffAdvisors(*store, {amy});

    const records::SupportCase first = await(store->ensureSharedStaffChatCaseAndSync(" Ann@Example.com"));
    EXPECT_TRUE(isSharedStaffChatCase(first));
    EXPECT_EQ(first.category, "Staff chat");
    EXPECT_EQ(first.assignedStaffName, "Velmora Team");
    EXPECT_EQ(first.assignedStaffEmail, "");
    EXPECT_FALSE(first.targetResponseAt);
    EXPECT_FALSE(store->lastAssignedStaffEmail()) << "a shared case is not routed";
    EXPECT_EQ(store->studentByEmail(student)->liveUpdates.first().title, "Live staff chat opened");

    clock.advance(1000);
    // Later and with the address written differently, the same open case must come back and the
    // number of cases stay at one.
    EXPECT_EQ(await(store->ensureSharedStaffChatCaseAndSync(student)).id, first.id);
    EXPECT_EQ(store->supportCases().size(), 1);

    // Closes the case by replacing the store's list with a changed copy. A closed case is not
    // reopened: the next call adds a new one beside it, which makes two.
    records::SupportCase closed = first;
    closed.status = "Closed";
    StoreTestAccess::setSupportCases(*store, {closed});
    EXPECT_NE(await(store->ensureSharedStaffChatCaseAndSync(student)).id, first.id);
    EXPECT_EQ(store->supportCases().size(), 2);
}
