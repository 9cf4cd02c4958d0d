/*
 * Drives the staff upload dialog through its widgets and checks the messages it shows, the
 * documents the store then holds for Ada and the files left on disk. A fake picker hands the
 * dialog whatever nextPick holds, so a test chooses a file, types a title and presses Upload as a
 * member of staff would. The picked file counts in reads how often its bytes are asked for, which
 * tells a file refused by name or size from one that was opened. An upload ends through the event
 * loop, so its outcome is checked only after a wait.
 */
#include "StaffPageFixture.h"
#include "UploadSentences.h"

#include "staff/StaffUploadDocumentDialog.h"
#include "ui/ElidedLabel.h"
#include "ui/TextField.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>

namespace {

// 12 * 1024 * 1024 bytes. The bound is inclusive: a file of exactly 12,582,912 bytes is accepted
// and one of 12,582,913 is refused.
constexpr qint64 limit = 12'582'912;
const QString missingParts = QStringLiteral("Add a title and choose a file before uploading.");
const QString uploadFailed = QString::fromUtf8(VelmoraStore::staffUploadFailedSentence);

class StaffUploadDocumentDialogTest : public StaffPageFixture {
protected:
    // The fake picker's answer, looked up at the moment it is asked, so it can change while a
    // dialog is open. An empty value stands for a cancelled picker.
    std::optional<ui::PickedFile> nextPick;
    int reads = 0;
    // Starts from a copy of the current services and replaces pickFile alone, so the rest behave
    // as before. The lambda uses nextPick through this; declared last, picker is destroyed before
    // the members its fake reads.
    ui::ScopedServices picker{[this] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [this](QWidget*, const QString&, const QString&) { return nextPick; };
        return fake;
    }()};

    void SetUp() override {
        StaffPageFixture::SetUp();
        signInToConsultancy();
    }

    // A file of that name reporting size, whose bytes are counted when read.
    ui::PickedFile file(const QString& name, qint64 size = 2048) {
        // Hands out at most one byte more than asked for: a 2048-byte file read with most at 1000
        // gives 1001 bytes, enough for the reader to see that the file goes past its bound. The
        // function holds this, so a picked file must not be read after the test has ended.
        return {name, size, [this, size](qint64 most) -> std::optional<QByteArray> {
                    ++reads;
                    return QByteArray(int(std::min(size, most + 1)), 'x');
                }};
    }

    // Starts open() without waiting for its end, lets the events settle and looks up the dialog
    // over the window. The result is null if no dialog came up or it is of another type, so each
    // test asserts on it first.
    StaffUploadDocumentDialog* openDialog() {
        QWidget* page = open(new QWidget);
        store->startDetached(StaffUploadDocumentDialog::open(page, consultancy::ada), QStringLiteral("test"),
                             QStringLiteral("dialog"));
        settle();
        return qobject_cast<StaffUploadDocumentDialog*>(ui::openDialog(&window));
    }

    // A single look, not a wait, and true only when no dialog of any type is open. The cast is
    // needed because window is const inside a const method while ui::openDialog takes a plain
    // pointer.
    bool closed() const { return ui::openDialog(const_cast<QWidget*>(&window)) == nullptr; }

    // The pick has to be in place before the click, since the fake picker reads it while the click
    // is handled.
    void choose(StaffUploadDocumentDialog* dialog, std::optional<ui::PickedFile> picked) {
        nextPick = std::move(picked);
        click(dialog->chooseButton());
    }

    // Clears the field with real key events, a title filled in from a file name included, before
    // typing. With an empty title only the clearing happens.
    static void typeTitle(StaffUploadDocumentDialog* dialog, const QString& title) {
        QLineEdit* edit = dialog->titleField()->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, title);
    }

    // The loaded student is dereferenced without a check, so Ada must be loaded when this is
    // called.
    QList<records::SharedDocument> sharedWithAda() const {
        return store->loadedStudent(consultancy::ada)->sharedDocuments;
    }

    // Every document file in the test's folder, inside the data folder or beside it, relative to the
    // storage folder.
    QStringList storedFiles() const {
        QStringList files;
        const QString root = backend->storage().root();
        // absolutePath() names the directory that holds the folder, so a file written outside the
        // storage root is still found and comes out with a leading "../". Only pdf and jpg names
        // match; a test that stores another type would not see it here.
        QDirIterator it(QFileInfo(folder.path()).absolutePath(), {"*.pdf", "*.jpg"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
        // The iterator promises no order, and the lists are compared as a whole.
        files.sort();
        return files;
    }
};

TEST_F(StaffUploadDocumentDialogTest, OpensWithATitleFieldAndNoFile) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Upload document to student");
    EXPECT_EQ(dialog->titleField()->label(), "Document title");
    EXPECT_EQ(dialog->fileLabel()->text(), "No file selected yet");
    EXPECT_EQ(dialog->chooseButton()->text(), "Choose File");
    EXPECT_EQ(dialog->uploadButton()->text(), "Upload");
    EXPECT_FALSE(dialog->chosenFileName().has_value());
}

// The size the picker reports is judged first, then the extension, in lower case: a refused file is never
// read, and never replaces the one chosen before it.
TEST_F(StaffUploadDocumentDialogTest, AssessesEachFileAndKeepsTheLastAcceptedOne) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The order of the rows matters, as chosen carries over: transcript.pdf is accepted first,
    // survives five refusals and gives way only to PASSPORT.PDF. The oversized installer.exe is
    // the row that pins the order of the checks, since it must be refused for its size and not for
    // its extension.
    const struct {
        const char* name;
        qint64 size;
        QString refusal;
        bool read;
        const char* chosen;
    } cases[] = {
        {"transcript.pdf", limit, {}, true, "transcript.pdf"},
        {"transcript.pdf", limit + 1, upload_sentences::tooLarge, false, "transcript.pdf"},
        {"installer.exe", limit + 1, upload_sentences::tooLarge, false, "transcript.pdf"},
        {"bundle.zip", 400, upload_sentences::blocked, false, "transcript.pdf"},
        {"notes.txt", 400, upload_sentences::unsupported, false, "transcript.pdf"},
        {"README", 400, upload_sentences::unsupported, false, "transcript.pdf"},
        {"PASSPORT.PDF", 400, {}, true, "PASSPORT.PDF"},
        {"photo.JpEg", limit, {}, true, "photo.JpEg"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const qsizetype shown = messages().size();
        // The counter adds up over picks, so it starts again for each row. An accepted file is
        // read once, at choosing and not first at upload.
        reads = 0;
        choose(dialog, file(QString::fromUtf8(row.name), row.size));
        EXPECT_EQ(reads, row.read ? 1 : 0);
        if (row.refusal.isEmpty()) {
            EXPECT_EQ(messages().size(), shown);
        } else {
            // Stops the test here if no message came, because last() must not be called on an
            // empty list.
            ASSERT_EQ(messages().size(), shown + 1);
            EXPECT_EQ(messages().last(), row.refusal);
        }
        EXPECT_EQ(dialog->chosenFileName(), QString::fromUtf8(row.chosen));
        EXPECT_EQ(dialog->fileLabel()->text(), QString::fromUtf8(row.chosen));
    }
    // A cancelled picker changes nothing.
    choose(dialog, std::nullopt);
    EXPECT_EQ(dialog->chosenFileName(), "photo.JpEg");
}

TEST_F(StaffUploadDocumentDialogTest, ABlankTitleTakesTheFileNameAndATypedOneStays) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Spaces alone count as no title, so the accepted file's whole name, extension included, takes
    // their place.
    typeTitle(dialog, "   ");
    choose(dialog, file("offer-letter.pdf"));
    EXPECT_EQ(dialog->titleField()->text(), "offer-letter.pdf");
    // A refused file leaves the title as it is.
    typeTitle(dialog, "");
    choose(dialog, file("offer-letter.zip"));
    EXPECT_EQ(dialog->titleField()->text(), "");

    typeTitle(dialog, "Signed offer");
    choose(dialog, file("scan.png"));
    EXPECT_EQ(dialog->titleField()->text(), "Signed offer");
    EXPECT_EQ(dialog->chosenFileName(), "scan.png");
}

TEST_F(StaffUploadDocumentDialogTest, UploadingNeedsATitleAndAFile) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    typeTitle(dialog, "Visa checklist");
    click(dialog->uploadButton());
    EXPECT_EQ(message(), missingParts);

    choose(dialog, file("checklist.docx"));
    // Blanked after the pick on purpose: choosing a file over a blank title would fill in its
    // name, and the press would then upload.
    typeTitle(dialog, "  ");
    // The same sentence was already shown for the first press, so only the count proves that this
    // press was answered too.
    const qsizetype shown = messages().size();
    click(dialog->uploadButton());
    ASSERT_EQ(messages().size(), shown + 1);
    EXPECT_EQ(messages().last(), missingParts);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(sharedWithAda().isEmpty());
    EXPECT_FALSE(dialog->isUploading());
}

// The upload runs with the trimmed title and the signed-in member as the sender; while it runs only
// "Choose File" is enabled.
TEST_F(StaffUploadDocumentDialogTest, UploadsTheFileUnderTheTrimmedTitleAndCloses) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, file("cas-letter.pdf"));
    typeTitle(dialog, "  CAS letter  ");
    // Sent directly so that the running state can be looked at before the event loop gets to
    // finish the upload.
    QTest::mouseClick(dialog->uploadButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isUploading());
    EXPECT_EQ(dialog->uploadButton()->text(), "Uploading...");
    EXPECT_FALSE(dialog->uploadButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(dialog->chooseButton()->isEnabled());

    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(message(), "Document uploaded to the student portal.");
    ASSERT_EQ(sharedWithAda().size(), 1);
    const records::SharedDocument shared = sharedWithAda().first();
    EXPECT_EQ(shared.title, "CAS letter");
    EXPECT_EQ(shared.fileName, "cas-letter.pdf");
    EXPECT_EQ(shared.uploadedBy, consultancy::staff);
    EXPECT_TRUE(storedFiles().contains("students/" + consultancy::ada + "/staff_documents/cas-letter.pdf"))
        << storedFiles().join(", ").toStdString();
}

// A name that is no single file name is refused by the store with its sentence: nothing is written, and
// the dialog stays with its file and title for another try.
TEST_F(StaffUploadDocumentDialogTest, ANameWithFolderPartsIsRefusedAndNothingIsWritten) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const QStringList before = storedFiles();
    // One level up, a subfolder, several levels up and an absolute path. Each ends in .pdf and has
    // 2048 bytes, so the dialog takes it as chosen and the refusal comes only with the upload.
    for (const char* name : {"../escape.pdf", "nested/inner.pdf", "../../../outside.pdf", "/rooted.pdf"}) {
        SCOPED_TRACE(name);
        choose(dialog, file(QString::fromUtf8(name)));
        ASSERT_EQ(dialog->chosenFileName(), QString::fromUtf8(name));
        typeTitle(dialog, "Escape attempt");
        const qsizetype shown = messages().size();
        click(dialog->uploadButton());
        // The dialog stays open after a refusal, so a new message is the sign that the upload has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return messages().size() > shown; }));
        EXPECT_EQ(messages().last(), uploadFailed);
        EXPECT_FALSE(closed());
        EXPECT_FALSE(dialog->isUploading());
        EXPECT_EQ(dialog->uploadButton()->text(), "Upload");
        EXPECT_TRUE(dialog->uploadButton()->isEnabled());
        EXPECT_TRUE(dialog->cancelButton()->isEnabled());
        EXPECT_EQ(dialog->chosenFileName(), QString::fromUtf8(name));
        EXPECT_EQ(dialog->titleField()->text(), "Escape attempt");
    }
    EXPECT_EQ(storedFiles(), before);
    EXPECT_TRUE(sharedWithAda().isEmpty());
}

// A failure of the store's own write is told in its sentence; the same file then uploads on a second try.
TEST_F(StaffUploadDocumentDialogTest, AFailedUploadSaysWhyAndTheSecondTrySucceeds) {
    StaffUploadDocumentDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, file("deposit-receipt.jpg"));
    // Only the next write fails; those after it go through, which the second try relies on.
    owner().failNthWrite(1);
    click(dialog->uploadButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isUploading(); }));
    settle();
    EXPECT_EQ(message(), uploadFailed);
    EXPECT_FALSE(closed());
    EXPECT_TRUE(sharedWithAda().isEmpty());
    EXPECT_EQ(dialog->titleField()->text(), "deposit-receipt.jpg");

    // No new pick and no new title: the dialog must still hold both from the failed try.
    click(dialog->uploadButton());
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    ASSERT_EQ(sharedWithAda().size(), 1);
    EXPECT_EQ(sharedWithAda().first().fileName, "deposit-receipt.jpg");
}

} // namespace
