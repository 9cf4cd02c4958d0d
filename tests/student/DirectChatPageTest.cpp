/*
 * Runs the private chat between a student and staff in a test window against a test backend,
 * checking bubbles, composer, attachments and failed sends. The fixture swaps the system's file
 * picker and address opener for fakes that note what was read and opened. Messages either go
 * straight into the student's record or are sent through the page, and the tests then compare
 * page, store and storage folder. A user must be signed in before the record is touched, because
 * the helpers dereference it unchecked. Sends and attachment lookups finish later, so their
 * results are read after a wait.
 */
#include "WindowFixture.h"

#include "shell/ExternalResourceButton.h"
#include "store/DocumentUploadAssessment.h"
#include "student/DirectChatPage.h"
#include "student/DirectMessageDelegate.h"
#include "student/DirectMessageListModel.h"
#include "student/StudentShell.h"
#include "ui/Button.h"
#include "ui/Page.h"
#include "ui/Services.h"
#include "ui/TextField.h"

#include "cloud/Documents.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

using records::DirectMessage;

namespace {

// Besides naming the sender, this address is the key of the record in the store, part of the
// document path and the name of the storage folder, so the helpers below build their paths from
// it.
const QString student = QStringLiteral("ann@example.com");
const QString staff = QStringLiteral("lee@velmora.example");
const QString sendFailed =
    QStringLiteral("Your message could not be sent right now. Please try again shortly.");

// Leaves createdAt unset. A test that needs a time under the text sets it itself; without one the
// time role gives an empty string.
DirectMessage chatMessage(const QString& senderEmail, const QString& senderName, const QString& text,
                          bool fromStaff, const QString& attachmentFileName = {},
                          const QString& attachmentName = {}) {
    DirectMessage m;
    m.senderEmail = senderEmail;
    m.senderName = senderName;
    m.text = text;
    m.fromStaff = fromStaff;
    m.attachmentFileName = attachmentFileName;
    m.attachmentName = attachmentName;
    return m;
}

class DirectChatPageTest : public WindowFixture {
protected:
    ScopedTheme theme;
    QList<QUrl> opened;
    // Read at the moment of each call, since the lambda captures the fixture and not the value. A
    // test can flip it halfway and the next click sees the change.
    bool openerOpens = true;
    // Answers for the picker, taken from the front. An entry without a value is a cancelled pick,
    // and an empty queue answers the same way, so a pick that no test prepared also looks
    // cancelled.
    std::deque<std::optional<ui::PickedFile>> picks;
    // The names of the picked files whose bytes were read.
    QStringList reads;
    // Declared after the members its lambdas use, so it is built after them and destroyed before
    // them. Its initializer already reads the backend, which the base class must therefore have
    // created in its constructor.
    ui::ScopedServices services{fakeServices()};

    ui::Services fakeServices() {
        ui::Services fake;
        fake.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return openerOpens;
        };
        fake.pickFile = [this](QWidget*, const QString&, const QString&) -> std::optional<ui::PickedFile> {
            if (picks.empty())
                return std::nullopt;
            // Moved out before the pop, because pop_front destroys the element it removes.
            std::optional<ui::PickedFile> next = std::move(picks.front());
            picks.pop_front();
            return next;
        };
        // The folder the backend itself stores into, so the local addresses of stored files lie
        // below this root.
        fake.storageRoot = backend->storage().root();
        return fake;
    }

    // A file of the given name and size for the next pick; an unreadable one reads as nothing.
    void willPick(const QString& name, qint64 size = 2048, bool readable = true) {
        // The reader returns at most limit + 1 bytes: 2048 bytes for the default size under a
        // larger limit, and one byte too many for a file above it, which is enough to tell that it
        // is too large. The name is noted before the outcome is decided, so an unreadable file
        // counts as read too.
        picks.push_back(ui::PickedFile{name, size, [this, name, size, readable](qint64 limit) {
                                           reads.append(name);
                                           return readable ? std::optional<QByteArray>(QByteArray(
                                                                 int(std::min(size, limit + 1)), '%'))
                                                           : std::nullopt;
                                       }});
    }
    void willCancelPick() { picks.push_back(std::nullopt); }

    void signInStudent() {
        provision(student, false, QStringLiteral("Ann Lee"));
        signIn(student);
        // Written into the store's own record without telling listeners, so it has to happen
        // before a page that shows the name is opened.
        store->studentByEmail(student)->name = QStringLiteral("Ann Lee");
    }
    void signInStaff() {
        provision(staff, true, QStringLiteral("Lee Park"));
        signIn(staff);
        // Nothing here provisions the student: the record must be in the store once the staff
        // member has signed in, or this dereference fails.
        store->studentByEmail(student)->name = QStringLiteral("Ann Lee");
    }
    // A reference into the store's record, not a copy. Assigning through it changes what pages
    // read next but tells nobody; load() adds the notification.
    QList<DirectMessage>& stored() { return store->studentByEmail(student)->directMessages; }
    // Puts the messages in the store as a load would, and lets the pages refresh.
    void load(QList<DirectMessage> messages) {
        // The record is replaced first and the listeners told second, so a page that refreshes at
        // once already finds the new messages. The list comes in by value, which leaves the
        // caller's copy free to be edited and loaded again.
        stored() = std::move(messages);
        store->notifyListeners();
        settle();
    }

    // Pushed over a page, so that it can be closed.
    DirectChatPage* openChat(const QString& viewer, bool viewerIsStaff) {
        // The blank page goes in once, at the bottom. Later chats in the same test are pushed over
        // it, and a pop() closes the chat and leaves the blank page.
        if (stack->depth() == 0)
            open(new QWidget);
        auto* page =
            open(new DirectChatPage(student, viewer, viewerIsStaff ? "Lee Park" : "Ann Lee", viewerIsStaff));
        settle();
        return page;
    }
    // Asks the delegate for the same row rectangle the view uses. The result is in viewport
    // coordinates, so it shifts with the scroll position and can be used directly for clicks and
    // for reading pixels.
    static DirectMessageDelegate::Geometry parts(DirectChatPage* page, int row) {
        const QModelIndex index = page->messages()->index(row);
        return page->messageDelegate()->geometry(index, page->messageList()->visualRect(index));
    }
    // Compares the free space on both sides of the bubble. In a viewport 400 wide, a bubble from
    // 150 to 390 leaves 10 on the right and 150 on the left, so it sits right. Equal gaps count as
    // not right.
    static bool sitsRight(DirectChatPage* page, int row) {
        const QRect bubble = parts(page, row).bubble;
        const int viewport = page->messageList()->viewport()->width();
        return viewport - bubble.right() < bubble.left();
    }
    // The colour painted inside the bubble's padding, left of its middle.
    static QColor bubbleColour(DirectChatPage* page, int row) {
        QWidget* viewport = page->messageList()->viewport();
        const QImage image = viewport->grab().toImage();
        const QRect bubble = parts(page, row).bubble;
        const QPoint inside(bubble.left() + 6, bubble.center().y());
        // A grabbed image is measured in device pixels while the geometry is in logical ones. At a
        // ratio of 2 the point (16, 40) is read at (32, 80); without the factor the wrong spot
        // would be sampled on such a screen.
        return image.pixelColor(inside * image.devicePixelRatio());
    }
    void clickAttachment(DirectChatPage* page, int row) {
        const QRect control = parts(page, row).attachment;
        // A failed ASSERT returns from this helper alone, not from the calling test, which goes on
        // without the click. It also obliges the helper to return void.
        ASSERT_FALSE(control.isEmpty()) << "row " << row << " has no attachment control";
        QTest::mouseClick(page->messageList()->viewport(), Qt::LeftButton, {}, control.center());
        settle();
    }
    void type(DirectChatPage* page, const QString& text) {
        page->input()->lineEdit()->setFocus();
        QTest::keyClicks(page->input()->lineEdit(), text);
    }
    void pressSend(DirectChatPage* page) { click(page->sendButton()); }
    // True at once when nothing is being sent, so it shows that a send has ended but not that one
    // had begun. Callers check the stored message or the shown sentence as well.
    bool waitForSend(DirectChatPage* page) {
        return waitUntil([page] { return !page->isSending(); });
    }
    // Counts the documents in the cloud rather than the store's copy in memory, so a write that
    // the store does not show would still be noticed.
    qsizetype storedMessageDocuments() {
        return qsizetype(owner().count(cloud::Path{"students", student, "directMessages"}));
    }
    // What a message put in the student's folder, past the access rules.
    QStringList attachmentFiles() const {
        // A folder that does not exist lists as empty, so this also works before the first
        // attachment.
        return QDir(backend->storage().root() + "/students/" + student + "/direct_messages")
            .entryList(QDir::Files);
    }
};

// Two rules that must stay apart: the side depends on whether the sender's address is the
// viewer's, the colour on fromStaff alone. The spaces and capitals in the first message and in the
// first viewer's address make the comparison work on trimmed addresses without regard to case.
TEST_F(DirectChatPageTest, OwnMessagesSitRightByAddressAndColoursTellStaffFromStudent) {
    signInStudent();
    const QList<DirectMessage> conversation = {
        chatMessage(" ANN@example.com ", "Ann Lee", "Hello", false),
        chatMessage(staff, "Lee Park", "Welcome", true),
        chatMessage("amy@velmora.example", "Amy", "I can help too", true),
        chatMessage(student, "Ann Lee", "Thanks", false),
    };
    // No notification is needed, since no chat is open yet and each page below reads the record
    // when it is built.
    stored() = conversation;
    struct Viewer {
        const char* name;
        QString email;
        bool staff;
        QList<bool> right;
        // Each side sees the other: the student the team (no counsellor yet), staff the student.
        QString title;
    };
    // The same four messages seen by three viewers. Lee Park owns just the second, so the
    // colleague's message stays left although both are staff. The empty address matches no sender,
    // which puts all four on the left. The signed-in user stays the student throughout; what
    // varies is what the page is told about its viewer.
    const Viewer viewers[] = {
        {"the student",
         "  Ann@Example.COM",
         false,
         {true, false, false, true},
         "Private chat · Velmora team"},
        {"a staff member", staff, true, {false, true, false, false}, "Private chat · Ann Lee"},
        {"staff without an address", "", true, {false, false, false, false}, "Private chat · Ann Lee"},
    };
    const QColor staffColour = DirectMessageDelegate::staffColor;
    const QColor studentColour = DirectMessageDelegate::studentColor;
    for (const Viewer& viewer : viewers) {
        SCOPED_TRACE(viewer.name);
        DirectChatPage* page = openChat(viewer.email, viewer.staff);
        EXPECT_EQ(page->appBar()->title(), viewer.title);
        ASSERT_EQ(page->messages()->rowCount(), conversation.size());
        for (int row = 0; row < conversation.size(); ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(sitsRight(page, row), viewer.right[row]);
            EXPECT_LE(parts(page, row).bubble.width(), DirectMessageDelegate::maxBubbleWidth);
            EXPECT_EQ(bubbleColour(page, row), conversation[row].fromStaff ? staffColour : studentColour);
        }
        // Closes this viewer's chat, so the next one is pushed over the blank page again.
        stack->pop();
        settle();
    }
}

TEST_F(DirectChatPageTest, EachMessageShowsWhenItWasSentInsideItsBubble) {
    signInStudent();
    DirectMessage sent = chatMessage(staff, "Lee Park", "Welcome", true);
    // The 30 seconds matter further down: they leave room to add 20 without leaving the minute.
    sent.createdAt = QDateTime(QDate(2026, 12, 16), QTime(16, 5, 30));
    DirectMessage earlier = chatMessage(student, "Ann Lee", "Hello", false);
    earlier.createdAt = QDateTime(QDate(2026, 12, 15), QTime(9, 7));
    // The last message has no time. Its time text must be empty, and so must the rectangle
    // reserved for it in the bubble.
    load({earlier, sent, chatMessage(student, "Ann Lee", "No time yet", false)});
    DirectChatPage* page = openChat(student, false);
    const QStringList expected{"15 Dec 2026, 9:07 AM", "16 Dec 2026, 4:05 PM", ""};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(page->messages()->index(row).data(DirectMessageListModel::timeRole).toString(),
                  expected[row]);
        const DirectMessageDelegate::Geometry shown = parts(page, row);
        EXPECT_EQ(shown.time.isEmpty(), expected[row].isEmpty());
        if (shown.time.isEmpty())
            continue;
        EXPECT_TRUE(shown.bubble.contains(shown.time)) << "inside its bubble";
        EXPECT_GT(shown.time.top(), shown.text.bottom()) << "under the text";
    }

    // The server's time for a sent message moves the row only when the shown minute changes.
    QList<DirectMessage> reloaded = stored();
    // 16:05:30 becomes 16:05:50, still shown as 4:05 PM, so the model must not report a changed
    // row.
    reloaded[1].createdAt = reloaded[1].createdAt.addSecs(20);
    // Attached after the page was opened, so filling the list for the first time is not counted.
    QSignalSpy changes(page->messages(), &QAbstractItemModel::dataChanged);
    load(reloaded);
    EXPECT_TRUE(changes.isEmpty());
    // 16:05:50 becomes 16:06:50 and the text moves to 4:06 PM. The spy had recorded nothing
    // before, so its size of one is this single change.
    reloaded[1].createdAt = reloaded[1].createdAt.addSecs(60);
    load(reloaded);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(page->messages()->index(1).data(DirectMessageListModel::timeRole).toString(),
              "16 Dec 2026, 4:06 PM");
}

TEST_F(DirectChatPageTest, AnEmptyConversationInvitesTheFirstMessage) {
    signInStudent();
    DirectChatPage* page = openChat(student, false);
    // Asked relative to the page: isVisibleTo tells whether the label would show if the page did,
    // whatever the state of the window around it.
    EXPECT_TRUE(page->emptyLabel()->isVisibleTo(page));
    EXPECT_EQ(page->emptyLabel()->text(), DirectChatPage::emptyText);
    EXPECT_FALSE(page->messageList()->isVisibleTo(page));

    type(page, "  First question  ");
    pressSend(page);
    ASSERT_TRUE(waitForSend(page));
    settle();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().text, "First question") << "sent trimmed";
    EXPECT_FALSE(stored().first().fromStaff);
    EXPECT_FALSE(page->emptyLabel()->isVisibleTo(page));
    EXPECT_TRUE(page->messageList()->isVisibleTo(page));
    EXPECT_EQ(page->input()->text(), "");
    EXPECT_TRUE(sitsRight(page, 0));
}

// Four spaces trim to nothing, and without a file there is then nothing to send. The button and
// the Return key must both stop there, and the typed spaces stay because no send took place to
// clear them.
TEST_F(DirectChatPageTest, BlankTextWithoutAFileSendsNothing) {
    signInStudent();
    DirectChatPage* page = openChat(student, false);
    type(page, "    ");
    pressSend(page);
    QTest::keyClick(page->input()->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(page->isSending());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_EQ(storedMessageDocuments(), 0);
    EXPECT_EQ(page->input()->text(), "    ");
}

TEST_F(DirectChatPageTest, PickedFilesAreCheckedAndTooLargeOnesAreNeverRead) {
    signInStudent();
    DirectChatPage* page = openChat(student, false);
    struct Pick {
        QString name;
        qint64 size;
        QString message; // empty: accepted, and only then read
    };
    const QString tooLarge =
        "This file is too large for the secure student upload flow. Files can be up to 12 MB.";
    const QString blocked =
        "This file type is blocked. Please upload a PDF, image, or Word document instead.";
    const QString unsupported = "Supported formats are PDF, PNG, JPG, JPEG, DOC, and DOCX.";
    // The rows depend on their order, since an accepted file stays chosen through the refusals
    // after it. The size is judged before the kind: huge.exe fails both checks and gets the size
    // sentence. A file of exactly the limit passes and one byte more does not. A name without an
    // ending and one that stops at the dot are both unsupported, not blocked.
    const Pick table[] = {
        {"Offer letter.PDF", 4096, ""},
        {"huge.pdf", maxStudentUploadBytes + 1, tooLarge},
        {"huge.exe", maxStudentUploadBytes + 1, tooLarge},
        {"limit.png", maxStudentUploadBytes, ""},
        {"setup.exe", 10, blocked},
        {"archive.zip", 10, blocked},
        {"notes", 10, unsupported},
        {"notes.", 10, unsupported},
        {"story.txt", 10, unsupported},
    };
    QString chosen;
    for (const Pick& pick : table) {
        SCOPED_TRACE(pick.name.toStdString());
        const qsizetype shown = messages().size();
        reads.clear();
        willPick(pick.name, pick.size);
        click(page->attachButton());
        // Nothing is sent in this test, so the bytes of an accepted file are read at the pick. A
        // refusal comes from the name and the reported size alone.
        EXPECT_EQ(reads.contains(pick.name), pick.message.isEmpty());
        if (pick.message.isEmpty()) {
            chosen = pick.name;
            EXPECT_EQ(messages().size(), shown);
        } else {
            ASSERT_EQ(messages().size(), shown + 1);
            EXPECT_EQ(message(), pick.message);
        }
        // A refused file keeps the earlier choice; an accepted one replaces it.
        EXPECT_EQ(page->chosenAttachmentName(), chosen);
        // Holds for the refused rows as well, because the first row is accepted and its file, or
        // the one that replaced it, is still chosen.
        EXPECT_TRUE(page->attachmentStrip()->isVisibleTo(page));
    }

    willCancelPick();
    click(page->attachButton());
    // limit.png was the last file accepted; the five refusals after it did not displace it.
    EXPECT_EQ(page->chosenAttachmentName(), "limit.png") << "a cancelled pick changes nothing";

    type(page, "With my file");
    click(page->removeAttachmentButton());
    EXPECT_EQ(page->chosenAttachmentName(), "");
    EXPECT_FALSE(page->attachmentStrip()->isVisibleTo(page));
    EXPECT_EQ(page->input()->text(), "With my file") << "removing the file leaves the text";
}

TEST_F(DirectChatPageTest, AnAttachmentIsSentOpenedAndItsAddressAskedOnce) {
    signInStudent();
    DirectChatPage* page = openChat(student, false);
    willPick("My CV.pdf");
    click(page->attachButton());
    // No text was typed: the chosen file alone is enough for a message, unlike the blank text
    // above.
    pressSend(page);
    ASSERT_TRUE(waitForSend(page));
    ASSERT_TRUE(waitUntil([&] { return page->messages()->rowCount() == 1; }));

    ASSERT_EQ(attachmentFiles().size(), 1);
    // The name in storage is taken from the folder instead of being predicted, and is then
    // compared with the record. The name shown to people is kept apart from it and checked through
    // the label role.
    const QString storedName = attachmentFiles().first();
    EXPECT_EQ(stored().first().attachmentFileName, storedName);
    EXPECT_EQ(stored().first().text, "") << "a file needs no text";
    EXPECT_EQ(page->chosenAttachmentName(), "") << "the file went with the message";
    EXPECT_FALSE(page->attachmentStrip()->isVisibleTo(page));

    // The bubble shows the sender and the control under the name shown to people.
    const auto row = parts(page, 0);
    EXPECT_TRUE(row.text.isEmpty());
    EXPECT_FALSE(row.attachment.isEmpty());
    EXPECT_EQ(page->messages()->index(0).data(DirectMessageListModel::attachmentLabelRole), "My CV.pdf");
    // The address of the file is looked up in the background. A click before the state is ready
    // would give the not-ready sentence instead of opening anything.
    ASSERT_TRUE(waitUntil([&] {
        return page->messages()->attachmentState(0) == DirectMessageListModel::AttachmentState::ready;
    }));
    clickAttachment(page, 0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().isLocalFile());
    EXPECT_TRUE(opened.first().toLocalFile().endsWith("/direct_messages/" + storedName));

    // From the keyboard: the focus comes to the message in view, and Enter works its control. Focus only
    // arrives in the active window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->messageList()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(page->messageList()->currentIndex().row(), 0);
    QTest::keyClick(page->messageList(), Qt::Key_Return);
    EXPECT_EQ(opened.size(), 2);

    // The address is kept: a refresh after the file went away still offers it, and asks nothing.
    ASSERT_TRUE(
        QFile::remove(backend->storage().root() + "/students/" + student + "/direct_messages/" + storedName));
    store->notifyListeners();
    settle(20);
    EXPECT_EQ(page->messages()->attachmentState(0), DirectMessageListModel::AttachmentState::ready);
    // A set holds names, not the number of requests. That no second request was made shows in the
    // state above: a lookup after the file was removed would find nothing and make the attachment
    // unavailable.
    EXPECT_EQ(page->requestedAttachments(), QSet<QString>{storedName});

    // An opener that does not open says so.
    openerOpens = false;
    clickAttachment(page, 0);
    EXPECT_EQ(message(), ExternalResourceButton::failureMessage);
}

TEST_F(DirectChatPageTest, AttachmentsWithoutAnAddressSayTheyAreNotReady) {
    signInStudent();
    load({chatMessage(staff, "Lee Park", "See the file", true, "1700000000000-missing.pdf", "missing.pdf"),
          chatMessage(staff, "Lee Park", "", true, "  ", "blank stored name")});
    // Built without openChat(), which settles and would give the lookup time to answer before the
    // first check.
    auto* page = new DirectChatPage(student, student, "Ann Lee", false);
    // The line after the push delivers deferred deletions and no other posted events, so the
    // answer to the lookup cannot slip in with them.
    stack->push(page);
    // Before the lookup has answered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    page->openAttachment(page->messages()->index(0));
    EXPECT_EQ(message(), DirectChatPage::attachmentNotReadyMessage);
    settle();
    ASSERT_TRUE(waitUntil([&] {
        return page->messages()->attachmentState(0) == DirectMessageListModel::AttachmentState::unavailable;
    }));
    // The sentence is the same as the one shown before, so its text proves nothing about the
    // second attempt; the count of messages does.
    const qsizetype before = messages().size();
    clickAttachment(page, 0);
    EXPECT_EQ(messages().size(), before + 1);
    EXPECT_EQ(message(), DirectChatPage::attachmentNotReadyMessage);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(parts(page, 1).attachment.isEmpty()) << "a blank stored name shows no control";
}

TEST_F(DirectChatPageTest, EachFailureKeepsTheTextAndTheFile) {
    struct Failure {
        const char* name;
        std::function<void()> arrange;
        QString file; // picked before sending; empty: text only
        bool readable;
        QString sentence;
    };
    // In the second case the upload goes through and the message document is the write that fails:
    // the armed failure counts document writes, which is why the sentence is the one for sending
    // and not the one for uploading. The unreadable file is accepted at the pick and reported when
    // the message is sent.
    const Failure failures[] = {
        {"the message document", [this] { owner().failNthWrite(1); }, "", true, sendFailed},
        {"the message document after its file", [this] { owner().failNthWrite(1); }, "scan.pdf", true,
         sendFailed},
        {"the upload",
         [this] {
             // A file where the attachment folder should be: nothing can be stored below it.
             const QString folder = backend->storage().root() + "/students/" + student;
             // An earlier case may have left a real folder here, and a plain file cannot be
             // created over a folder. So the folder goes first, the parent is made sure of, and
             // then the empty file takes the name.
             QDir(folder + "/direct_messages").removeRecursively();
             QDir().mkpath(folder);
             QFile blocker(folder + "/direct_messages");
             blocker.open(QIODevice::WriteOnly);
         },
         "scan.pdf", true, "The attachment could not be uploaded right now. Please try again shortly."},
        {"a file that could not be read", [] {}, "scan.pdf", false,
         "The selected attachment could not be read in this browser. Please choose it again and retry."},
    };
    signInStudent();
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.name);
        DirectChatPage* page = openChat(student, false);
        if (!failure.file.isEmpty()) {
            willPick(failure.file, 100, failure.readable);
            click(page->attachButton());
            ASSERT_EQ(page->chosenAttachmentName(), failure.file);
        }
        type(page, "Please check");
        // Armed after the pick and the typing, right before the send, so the failure falls on the
        // send and not on anything the setup does.
        failure.arrange();
        const qsizetype shown = messages().size();
        pressSend(page);
        ASSERT_TRUE(waitForSend(page));
        settle();
        // Exactly one sentence per failure, and the message is not left in the store's copy
        // either.
        ASSERT_EQ(messages().size(), shown + 1);
        EXPECT_EQ(messages().last(), failure.sentence);
        EXPECT_TRUE(stored().isEmpty());
        EXPECT_EQ(page->input()->text(), "Please check");
        EXPECT_EQ(page->chosenAttachmentName(), failure.file);
        EXPECT_EQ(page->attachmentStrip()->isVisibleTo(page), !failure.file.isEmpty());
        // All four controls are checked in the cases without a file too: the remove button is then
        // hidden with its strip, but it must still have been enabled again.
        for (QWidget* control : QList<QWidget*>{page->input(), page->sendButton(), page->attachButton(),
                                                page->removeAttachmentButton()})
            EXPECT_TRUE(control->isEnabled());
        EXPECT_EQ(page->sendButton()->text(), "Send");
        EXPECT_EQ(window.focusWidget(), page->input()->lineEdit()) << "the focus is back in the input";
        // Takes the arranged failure back so that it does not reach the next case. The removal on
        // the next line clears the blocking file; where a real folder has that name, it fails and
        // changes nothing.
        owner().failNthWrite(0);
        QFile::remove(backend->storage().root() + "/students/" + student + "/direct_messages");
        stack->pop();
        settle();
    }
}

TEST_F(DirectChatPageTest, TheComposerIsDisabledWhileSendingAndSendsOnce) {
    signInStudent();
    DirectChatPage* page = openChat(student, false);
    willPick("passport.png");
    click(page->attachButton());
    type(page, "Here it is");
    // Press without letting the send finish.
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isSending());
    for (QWidget* control : QList<QWidget*>{page->input(), page->sendButton(), page->attachButton(),
                                            page->removeAttachmentButton()})
        EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(page->sendButton()->text(), "Sending...");
    EXPECT_TRUE(page->sendButton()->isSpinning());
    // A second send, from Enter or from the page itself, is not another message.
    QTest::keyClick(page->input()->lineEdit(), Qt::Key_Return);
    // Calling send() goes past the disabled button and input, so it is the page's own check of a
    // running send that has to refuse it. The same holds for pickAttachment() below.
    store->startDetached(page->send(), "test", "test");
    // Nor is a pick in the meantime.
    willPick("other.pdf");
    page->pickAttachment();
    EXPECT_EQ(page->chosenAttachmentName(), "passport.png");

    ASSERT_TRUE(waitForSend(page));
    settle();
    // Of the three attempts to send, one message was stored, with the file chosen before the first
    // press.
    EXPECT_EQ(stored().size(), 1);
    EXPECT_EQ(stored().first().text, "Here it is");
    EXPECT_EQ(stored().first().attachmentName, "passport.png");
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_EQ(page->sendButton()->text(), "Send");
    EXPECT_FALSE(page->sendButton()->isSpinning());
    EXPECT_EQ(page->input()->text(), "");
    EXPECT_EQ(page->chosenAttachmentName(), "");
}

TEST_F(DirectChatPageTest, StaffRepliesAsStaffOnTheRightInStaffColour) {
    signInStaff();
    load({chatMessage(student, "Ann Lee", "Is my CAS ready?", false)});
    DirectChatPage* page = openChat(staff, true);
    EXPECT_FALSE(sitsRight(page, 0));
    willPick("CAS letter.pdf");
    click(page->attachButton());
    type(page, "Yes, attached");
    // Return in the input starts the same send as the button, including the chosen file.
    QTest::keyClick(page->input()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitForSend(page));
    ASSERT_TRUE(waitUntil([&] { return page->messages()->rowCount() == 2; }));
    EXPECT_TRUE(stored().last().fromStaff);
    EXPECT_EQ(stored().last().senderEmail, staff);
    EXPECT_TRUE(sitsRight(page, 1));
    EXPECT_EQ(bubbleColour(page, 1), DirectMessageDelegate::staffColor);
    EXPECT_EQ(bubbleColour(page, 0), DirectMessageDelegate::studentColor);
    // A staff reply also leaves a notification in the student's record, and the newest one is
    // expected first.
    EXPECT_EQ(store->studentByEmail(student)->notifications.first().title, "New reply from Velmora");
}

TEST_F(DirectChatPageTest, RefreshKeepsTheComposerTheFocusAndTheScrollPosition) {
    signInStudent();
    QList<DirectMessage> conversation;
    // Every third message, from index 0 on, is the student's: 20 of the 60, against 40 from staff.
    // Both kinds of bubble are thus measured and scrolled past.
    for (int i = 0; i < 60; ++i)
        conversation.append(chatMessage(i % 3 ? staff : student, i % 3 ? "Lee Park" : "Ann Lee",
                                        QStringLiteral("Message %1 with a few words to wrap").arg(i),
                                        i % 3 != 0));
    load(conversation);
    DirectChatPage* page = openChat(student, false);
    QScrollBar* scroll = page->messageList()->verticalScrollBar();
    EXPECT_EQ(scroll->value(), 0) << "the list starts at the oldest message and does not scroll by itself";
    // Guards the checks that follow. With a range near 300 the bar could clamp the value, and an
    // unchanged position would then prove little.
    ASSERT_GT(scroll->maximum(), 400);
    scroll->setValue(300);
    willPick("bank statement.pdf");
    click(page->attachButton());
    type(page, "Half-written");
    // In the middle of the word on purpose: setting the text again, even to the same words, would
    // move the cursor to the end and so be noticed.
    page->input()->lineEdit()->setCursorPosition(4);

    // The other side's message arrives with a reload.
    conversation.append(chatMessage(staff, "Lee Park", "New reply", true));
    load(conversation);
    EXPECT_EQ(page->messages()->rowCount(), 61);
    EXPECT_EQ(scroll->value(), 300);
    EXPECT_EQ(page->input()->text(), "Half-written");
    EXPECT_EQ(page->input()->lineEdit()->cursorPosition(), 4);
    EXPECT_EQ(window.focusWidget(), page->input()->lineEdit());
    EXPECT_EQ(page->chosenAttachmentName(), "bank statement.pdf");

    // A message that changed before the end is measured again, at the same place.
    const QString longer =
        QStringLiteral("An edited first message that is now long enough to need more lines "
                       "than it had before, even on a wide window like this one.");
    // Only the height is compared, which does not depend on the row being scrolled out of view.
    const int before = parts(page, 0).bubble.height();
    conversation[0].text = longer;
    load(conversation);
    EXPECT_EQ(page->messages()->message(0).text, longer);
    EXPECT_GT(parts(page, 0).bubble.height(), before);
    EXPECT_GT(parts(page, 1).bubble.top(), parts(page, 0).bubble.bottom()) << "the bubbles overlap";
    EXPECT_EQ(scroll->value(), 300);

    // A shorter list (a message gone) is shown afresh, at the same place.
    conversation.removeFirst();
    load(conversation);
    EXPECT_EQ(page->messages()->rowCount(), 60);
    EXPECT_EQ(scroll->value(), 300);

    // A counsellor assigned meanwhile names the chat with the reload.
    records::StaffAdvisor advisor;
    advisor.email = staff;
    advisor.name = QStringLiteral("Lee Park");
    // The advisor list and the assignment are both in place before load() tells the listeners, so
    // the one refresh can turn the assigned address into a name.
    StoreTestAccess::setStaffAdvisors(*store, {advisor});
    store->studentByEmail(student)->assignedCounselor = staff;
    load(conversation);
    EXPECT_EQ(page->appBar()->title(), "Private chat · Lee Park");
}

TEST_F(DirectChatPageTest, AClosedPageIsLeftAloneWhenItsSendEnds) {
    signInStudent();
    QPointer<DirectChatPage> page = openChat(student, false);
    type(page, "Bye");
    // The send is made to fail because a failure is what an open page would show. The error list
    // of the store is then the sign that the send has ended, as there is no page left to ask.
    owner().failNthWrite(1);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(page->isSending());
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return page.isNull() && !store->appErrors().isEmpty(); }))
        << "the page stayed or the send never failed";
    // Extra time for a late sentence to appear; without it the check below could pass too early.
    settle(20);
    EXPECT_TRUE(messages().isEmpty()) << "a closed page showed its failure";
}

TEST_F(DirectChatPageTest, TheStudentShellsMoreMenuOpensTheChatAsTheStudent) {
    signInStudent();
    resizeWindow(390, 844);
    auto* shell = open(new StudentShell(student));
    // Picked by position: the chat is the second entry of the menu, so a change in the menu's
    // order has to be followed here.
    shell->moreMenu()->actions()[1]->trigger();
    settle();
    auto* page = qobject_cast<DirectChatPage*>(stack->top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->studentEmail(), student);
    EXPECT_EQ(page->viewerEmail(), student);
    EXPECT_EQ(page->viewerName(), "Ann Lee");
    EXPECT_FALSE(page->viewerIsStaff());
    EXPECT_EQ(page->appBar()->title(), "Private chat · Velmora team");
    click(page->appBar()->backButton());
    EXPECT_EQ(stack->top(), shell);
}

} // namespace
