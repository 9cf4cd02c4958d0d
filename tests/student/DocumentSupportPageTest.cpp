/*
 * Takes the student's documents page and its shared-file rows through picking, checking, storing,
 * recording and opening files. A fake desktop hands over made-up files and notes what is read and
 * opened; the tests then compare the page's texts, the store and the files on disk. The student is
 * signed in before each test, but the page must be opened before the tile and upload helpers are
 * used, since they go through its pointer. Uploads and address lookups end later and are waited
 * for. A second fixture builds on the first to test the shared rows, alone or inside the page.
 */
#include "UploadSentences.h"
#include "WindowFixture.h"

#include "cloud/AccessRules.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/UnavailableActionButton.h"
#include "store/DocumentUploadAssessment.h"
#include "student/DocumentSupportPage.h"
#include "student/StudentSharedDocumentRow.h"
#include "student/StudentShell.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Button.h"
#include "ui/ElidedLabel.h"
#include "ui/Services.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace {

using namespace upload_sentences;

// The desktop as the tests choose it: the next file the picker hands over (none: the student cancels),
// how often a file was read, and every address the opener was asked to open.
struct FakeDesktop {
    // Stays in place after a pick, so each further pick gets the same file until a test changes
    // it.
    std::optional<ui::PickedFile> nextPick;
    // Counts calls of the picker, cancelled ones included. That is how a test tells a cancelled
    // pick from a button that did nothing.
    int picks = 0;
    QString filter;
    int reads = 0;
    QList<QUrl> opened;

    // A file of that name that reports size and reads as readSize bytes (by default its size).
    ui::PickedFile file(const QString& name, qint64 size, std::optional<qint64> readSize = std::nullopt) {
        const qint64 length = readSize.value_or(size);
        return {name, size, [this, length](qint64 limit) -> std::optional<QByteArray> {
                    ++reads;
                    return QByteArray(int(std::min(length, limit + 1)), 'x');
                }};
    }

    // The lambdas keep a pointer to this object, so it must stay where it is and live as long as
    // the services made from it.
    ui::Services services(const QString& storageRoot) {
        ui::Services services;
        services.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        services.pickFile = [this](QWidget*, const QString&, const QString& wanted) {
            ++picks;
            filter = wanted;
            return nextPick;
        };
        services.storageRoot = storageRoot;
        return services;
    }
};

class DocumentSupportPageTest : public WindowFixture {
protected:
    static constexpr const char* student = "ann@student.example";

    FakeDesktop desktop;
    // Comes after desktop, whose address its lambdas hold, and is therefore destroyed before it.
    // The storage root is the backend's, so addresses of stored files lie inside the folder the
    // services name.
    ui::ScopedServices services{desktop.services(backend->storage().root())};
    // Clears itself when the stack deletes the page, which lets a test wait for or check the end
    // of the page without touching freed memory.
    QPointer<DocumentSupportPage> page;

    void SetUp() override {
        // The base class goes first, before the student is provisioned and signed in on what it
        // sets up.
        WindowFixture::SetUp();
        provision(student, false, QStringLiteral("Ann Lee"));
        signIn(student);
    }

    DocumentSupportPage* openPage() {
        // The page sits inside a route that frames it, and it is the route that goes on the stack.
        // The pointer to the page itself is therefore kept here.
        page = new DocumentSupportPage(QString::fromUtf8(student));
        open(buildStudentStandaloneRoute(page, QStringLiteral("Documents")));
        return page;
    }
    QWidget* tile(const QString& label) const { return page->requiredTile(label); }
    // Finds the button by its text within one tile. A tile whose document is uploaded no longer
    // has it, and the result is then null.
    QAbstractButton* uploadButton(const QString& label) const {
        return button(QStringLiteral("Upload document"), tile(label));
    }
    // The value of a header statistic.
    QString stat(const QString& name) const {
        // A tile counts when it shows the name exactly once and one other text beside it. The
        // texts "Required" and "7" leave "7" after the name is taken out. When no tile matches,
        // the empty result fails the caller's comparison.
        for (QWidget* statTile : page->hero()->tiles()) {
            QStringList shown = texts(statTile);
            if (shown.removeAll(name) == 1 && shown.size() == 1)
                return shown.first();
        }
        return {};
    }
    // Picks the file for the label's upload and waits until its flow has ended.
    void upload(const QString& label, std::optional<ui::PickedFile> file) {
        desktop.nextPick = std::move(file);
        click(uploadButton(label));
        // A refused or cancelled pick may already be over here, in which case the wait ends at
        // once. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !page->isUploading(label); }));
        settle();
    }
    QString storedFile(const QString& folder, const QString& name) const {
        return backend->storage().root() + "/students/" + student + "/" + folder + "/" + name;
    }
    void shareDocument(const QString& id, const QString& title, const QString& fileName) {
        records::SharedDocument document;
        document.id = id;
        document.title = title;
        document.fileName = fileName;
        document.uploadedBy = QStringLiteral("Lee Park");
        // Put in front, so the newest share comes first. The listeners are told right away, but
        // the events that follow are left to the caller's settle().
        store->studentByEmail(student)->sharedDocuments.prepend(document);
        store->notifyListeners();
    }
    // How often each shared file's address was asked of the storage, counted where the calls reach the
    // backend's worker; the access rules still decide every call.
    struct AddressRequests {
        // The rules are given a lookup that finds no document for any path, so they have to decide
        // from the caller and the request alone.
        cloud::AccessRules rules{[](const cloud::Path&) { return std::optional<cloud::Map>(); }};
        // The count grows on the backend's worker while the test reads it from its own thread, so
        // both sides take this lock.
        std::mutex mutex;
        QMap<QString, int> byFile;

        int of(const QString& fileName) {
            std::lock_guard lock(mutex);
            return byFile.value(fileName);
        }
    };
    std::shared_ptr<AddressRequests> countAddressRequests() {
        auto requests = std::make_shared<AddressRequests>();
        // Replaces the storage's own check, so it has to be installed before the requests that are
        // to be counted. The lambdas share ownership of the counter, which keeps it alive for late
        // calls even after the test has let go of it.
        backend->storage().setAccessCheck([this, requests] {
            const cloud::Principal who = backend->principal();
            return cloud::EmbeddedStorage::Caller{
                who.email, [requests, who](const cloud::FileRequest& request) {
                    // The outcome is not used here, so a refusal can reach the storage only as an
                    // exception, which also skips the count below.
                    requests->rules.checkFile(who, request);
                    const QStringList segments = request.path.split(u'/');
                    if (request.operation != cloud::FileRequest::Operation::Read ||
                        !segments.contains(QStringLiteral("staff_documents")))
                        return;
                    std::lock_guard lock(requests->mutex);
                    ++requests->byFile[segments.last()];
                }};
        });
        return requests;
    }
    // Puts the file on disk directly, with no record and no access check, as if staff had uploaded
    // it before. The folder is created first because QFile does not create missing folders.
    void writeStoredFile(const QString& folder, const QString& name) {
        const QString path = storedFile(folder, name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7");
    }
};

TEST_F(DocumentSupportPageTest, AFreshStudentSeesSevenPendingDocumentsAndNothingShared) {
    openPage();
    EXPECT_EQ(stat("Required"), "7");
    EXPECT_EQ(stat("Uploaded"), "0");
    EXPECT_EQ(stat("Pending"), "7");
    // The card with the prepared review fields stays hidden until there is an uploaded file to
    // describe.
    EXPECT_FALSE(page->intakeCard()->isVisibleTo(page));
    EXPECT_TRUE(page->sharedRows().isEmpty());
    EXPECT_NE(label("When our team uploads offer letters or other documents for you, they will appear here."),
              nullptr);
    for (const DocumentSupportPage::StudentDocument& document : DocumentSupportPage::requiredDocuments()) {
        SCOPED_TRACE(document.label.toStdString());
        EXPECT_TRUE(texts(tile(document.label)).contains("Pending"));
        EXPECT_TRUE(texts(tile(document.label)).contains(document.hint));
        ASSERT_NE(uploadButton(document.label), nullptr);
        EXPECT_TRUE(uploadButton(document.label)->isEnabled());
    }
}

TEST_F(DocumentSupportPageTest, AnAcceptedFileIsStoredAndShownAsTheStoreRecordedIt) {
    openPage();
    upload("Academic transcripts", desktop.file("transcript_2024.pdf", 2048));

    EXPECT_EQ(message(), "Academic transcripts uploaded as transcript_2024.pdf");
    EXPECT_TRUE(QFile::exists(storedFile("documents", "transcript_2024.pdf")));
    QWidget* transcripts = tile("Academic transcripts");
    EXPECT_TRUE(texts(transcripts).contains("Uploaded"));
    EXPECT_TRUE(texts(transcripts).contains("Uploaded file: transcript_2024.pdf"));
    EXPECT_EQ(uploadButton("Academic transcripts"), nullptr)
        << "an uploaded document cannot be replaced here";
    // One of the seven required documents has moved over, so six remain pending.
    EXPECT_EQ(stat("Uploaded"), "1");
    EXPECT_EQ(stat("Pending"), "6");

    ASSERT_EQ(page->intakeTiles().size(), 1);
    const QStringList intake = texts(page->intakeTiles().first());
    EXPECT_TRUE(intake.contains("Academic transcript"));
    EXPECT_TRUE(intake.contains("Review fields prepared for staff: Institution, Award or qualification, "
                                "Overall grade"));
    EXPECT_TRUE(intake.contains("Uploaded file: transcript_2024.pdf"));

    // The kind follows the file's name, not the label; a name another label holds is stored apart, and
    // both the message and the tile name the file as stored.
    upload("Passport copy", desktop.file("transcript_2024.pdf", 10));
    // The store is asked for the name, since a clash makes it choose another one than the picked
    // name. The upload has just been recorded, so the optional is expected to hold a value.
    const QString stored = *store->uploadedDocumentName("Passport copy", student);
    EXPECT_NE(stored, "transcript_2024.pdf");
    EXPECT_EQ(message(), "Passport copy uploaded as " + stored);
    EXPECT_TRUE(texts(tile("Passport copy")).contains("Uploaded file: " + stored));
    // Nothing in the name scan1.pdf points to a kind, so it falls under the general one, even
    // though the label says CV. Three uploads by now make three intake tiles, and the third is
    // this one.
    upload("CV / Resume", desktop.file("scan1.pdf", 10));
    ASSERT_EQ(page->intakeTiles().size(), 3);
    EXPECT_TRUE(texts(page->intakeTiles()[2]).contains("Application document"));
}

TEST_F(DocumentSupportPageTest, TheFirstUploadLeavesTheGridInPlaceAndTheFileOpensFromItsTile) {
    openPage();
    // Measured relative to the page and before the upload. If the intake card opened above the
    // grid, this position would grow and the student would lose the place on the page.
    const int gridTop = tile("Passport copy")->mapTo(page, QPoint()).y();
    upload("Academic transcripts", desktop.file("transcript_2024.pdf", 2048));
    EXPECT_EQ(desktop.filter,
              "PDF, image or Word document (*.pdf *.png *.jpg *.jpeg *.doc *.docx);;All files (*)")
        << "the accepted kinds come first";
    ASSERT_TRUE(page->intakeCard()->isVisibleTo(page));
    EXPECT_EQ(tile("Passport copy")->mapTo(page, QPoint()).y(), gridTop);
    EXPECT_GT(page->intakeCard()->mapTo(page, QPoint()).y(), tile("CV / Resume")->mapTo(page, QPoint()).y())
        << "the intake comes after the required documents";

    // A pending document has nothing to open; an uploaded one opens the file the store holds.
    EXPECT_EQ(button("Open document", tile("Passport copy")), nullptr);
    QAbstractButton* open = button("Open document", tile("Academic transcripts"));
    ASSERT_NE(open, nullptr);
    click(open);
    // The button being enabled marks the end of the opening, so the list of opened addresses is
    // read after that.
    ASSERT_TRUE(waitUntil([&] { return open->isEnabled(); }));
    ASSERT_EQ(desktop.opened.size(), 1);
    // Both paths are compared with symbolic links resolved, as a temporary folder can be reached
    // through a link and then have two spellings.
    EXPECT_EQ(QFileInfo(desktop.opened.first().toLocalFile()).canonicalFilePath(),
              QFileInfo(storedFile("documents", "transcript_2024.pdf")).canonicalFilePath());
    EXPECT_TRUE(messages().size() == 1) << "only the upload's own message";

    // A file gone from the storage is said so, and nothing opens.
    ASSERT_TRUE(QFile::remove(storedFile("documents", "transcript_2024.pdf")));
    click(open);
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(message(), "Your uploaded file cannot be opened right now. Please try again shortly.");
    EXPECT_EQ(desktop.opened.size(), 1);
    EXPECT_TRUE(open->isEnabled());
}

TEST_F(DocumentSupportPageTest, RefusedFilesShowTheirSentenceAndUploadNothing) {
    openPage();
    struct Case {
        QString name;
        qint64 size;
        std::optional<qint64> readSize;
        QString error; // empty: accepted
        bool read;
    };
    const qint64 limit = maxStudentUploadBytes;
    // The accepted file has to come last. Before it, no students folder may exist at all, and the
    // upload button must still be there for the next case; a stored file ends both. The second
    // case reports 100 bytes and is caught after reading, the first is caught by its reported size
    // and never read.
    const Case cases[] = {
        {"offer.pdf", limit + 1, {}, tooLarge, false},
        // A file that grew past the limit after it was chosen.
        {"offer.pdf", 100, limit + 5, tooLarge, true},
        {"setup.EXE", 10, {}, blocked, false},
        {"photos.zip", 10, {}, blocked, false},
        {"scan.heic", 10, {}, unsupported, false},
        {"notes", 10, {}, unsupported, false},
        {"transcript.", 10, {}, unsupported, false},
        {"offer.pdf", limit, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.size));
        const int readsBefore = desktop.reads;
        upload("Financial evidence", desktop.file(c.name, c.size, c.readSize));
        EXPECT_EQ(desktop.reads > readsBefore, c.read);
        if (c.error.isEmpty()) {
            EXPECT_EQ(message(), "Financial evidence uploaded as offer.pdf");
            // The whole file arrived on disk: a file of exactly the limit is neither refused nor
            // cut short.
            EXPECT_EQ(QFileInfo(storedFile("documents", "offer.pdf")).size(), limit);
            continue;
        }
        EXPECT_EQ(message(), c.error);
        EXPECT_FALSE(store->hasUploadedDocument("Financial evidence", student));
        // Looks one level above the student's folder, so not even an empty folder may be left
        // behind by a refused file.
        EXPECT_FALSE(QDir(backend->storage().root() + "/students").exists());
        ASSERT_NE(uploadButton("Financial evidence"), nullptr);
        EXPECT_TRUE(uploadButton("Financial evidence")->isEnabled());
    }
}

TEST_F(DocumentSupportPageTest, ACancelledPickSaysNothing) {
    openPage();
    // From the keyboard: Enter presses the focused button.
    desktop.nextPick.reset();
    uploadButton("Passport copy")->setFocus();
    QTest::keyClick(uploadButton("Passport copy"), Qt::Key_Return);
    settle();
    EXPECT_FALSE(page->isUploading("Passport copy"));
    // Shows that the key press did open the picker, so the silence that follows belongs to the
    // cancelled pick.
    EXPECT_EQ(desktop.picks, 1);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(uploadButton("Passport copy")->isEnabled());
    EXPECT_TRUE(texts(tile("Passport copy")).contains("Pending"));
}

TEST_F(DocumentSupportPageTest, StoreFailuresShowTheirSentence) {
    openPage();
    // File storage refuses: nothing changes and the student can try again.
    QDir().mkpath(backend->storage().root() + "/students/" + student);
    // A plain file takes the name of the folder for documents, so the storage can neither create
    // that folder nor write below it. The parent is created first, since opening the blocker would
    // fail without it.
    QFile blocker(backend->storage().root() + "/students/" + student + "/documents");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    upload("Passport copy", desktop.file("passport.pdf", 10));
    EXPECT_EQ(message(), unavailable);
    EXPECT_TRUE(texts(tile("Passport copy")).contains("Pending"));
    ASSERT_NE(uploadButton("Passport copy"), nullptr);
    EXPECT_TRUE(uploadButton("Passport copy")->isEnabled());
    // With the blocker gone the storage works again, and the next attempt gets as far as the
    // record.
    QFile::remove(blocker.fileName());

    // The record of a stored file cannot be written: its sentence shows, and the file and the upload
    // are taken back.
    owner().failNthWrite(1);
    upload("Passport copy", desktop.file("passport.pdf", 10));
    EXPECT_EQ(message(), "The write was interrupted.");
    EXPECT_TRUE(texts(tile("Passport copy")).contains("Pending"));
    EXPECT_FALSE(QFileInfo::exists(storedFile("documents", "passport.pdf")));
}

TEST_F(DocumentSupportPageTest, TheButtonIsDisabledWhileItsUploadRuns) {
    openPage();
    desktop.nextPick = desktop.file("passport.pdf", 10);
    QAbstractButton* passport = uploadButton("Passport copy");
    // Clicked directly, without the settling that would let the upload finish before the checks.
    QTest::mouseClick(passport, Qt::LeftButton, {}, passport->rect().center());
    // The store is still writing: the button waits, and a second press starts nothing.
    EXPECT_TRUE(page->isUploading("Passport copy"));
    EXPECT_FALSE(passport->isEnabled());
    // Relies on the upload button being a ui::Button, which the cast does not check.
    EXPECT_TRUE(static_cast<ui::Button*>(passport)->isSpinning());
    QTest::mouseClick(passport, Qt::LeftButton, {}, passport->rect().center());
    EXPECT_EQ(desktop.picks, 1);
    // Other documents may upload meanwhile.
    EXPECT_TRUE(uploadButton("CV / Resume")->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->isUploading("Passport copy"); }));
    EXPECT_EQ(desktop.picks, 1);
    EXPECT_EQ(message(), "Passport copy uploaded as passport.pdf");
}

TEST_F(DocumentSupportPageTest, TheMessageReachesTheWindowWhenThePageHasGone) {
    openPage();
    desktop.nextPick = desktop.file("passport.pdf", 10);
    QAbstractButton* passport = uploadButton("Passport copy");
    QTest::mouseClick(passport, Qt::LeftButton, {}, passport->rect().center());
    auto* elsewhere = new QWidget;
    // Takes the page's route off the stack while the upload is running. The line after it carries
    // out the deletion now and delivers no other posted events, so the upload does not get to
    // finish in between.
    stack->replaceAll(elsewhere);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(page.isNull());
    EXPECT_TRUE(messages().isEmpty()) << "the upload ended before the page had gone";
    // The upload outlives the page, so its result has to be shown by the window. A message that
    // needed the page would never come, and this wait would fail.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Passport copy uploaded as passport.pdf");
    EXPECT_TRUE(store->hasUploadedDocument("Passport copy", student));
}

TEST_F(DocumentSupportPageTest, TheStoreRefreshesThePageInPlace) {
    openPage();
    shareDocument("staff-doc-1", "Offer letter", "offer.pdf");
    settle();
    ASSERT_EQ(page->sharedRows().size(), 1);
    EXPECT_EQ(label("When our team uploads offer letters or other documents for you, they will appear here."),
              nullptr);
    // Kept as guarded pointers, so a widget that was destroyed and rebuilt, perhaps at the same
    // address, cannot pass for the old one.
    QPointer<StudentSharedDocumentRow> offer = page->sharedRows().first();
    QPointer<QWidget> passport = tile("Passport copy");
    upload("Passport copy", desktop.file("passport.pdf", 10));

    // Rows and tiles stay; a newer shared document comes first, as the store keeps them.
    shareDocument("staff-doc-2", "CAS letter", "cas.pdf");
    // The focus is set before settle() lets the change work through. A page that rebuilt its tiles
    // would lose it, and the check at the end would fail.
    uploadButton("CV / Resume")->setFocus();
    settle();
    ASSERT_EQ(page->sharedRows().size(), 2);
    EXPECT_EQ(page->sharedRows()[0]->document().title, "CAS letter");
    EXPECT_EQ(page->sharedRows()[1], offer.data()) << "the shared row was built again";
    EXPECT_EQ(tile("Passport copy"), passport.data());
    EXPECT_EQ(window.focusWidget(), uploadButton("CV / Resume"));
}

TEST_F(DocumentSupportPageTest, TheShellsDocumentsTabIsThisPageInBothLayouts) {
    // One desktop and one phone size. The tab is found by its label in each, since its position
    // may differ between the layouts.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        auto* shell = open(new StudentShell(QString::fromUtf8(student)));
        const int documents = int(shell->tabLabels().indexOf("Documents"));
        click(static_cast<QAbstractButton*>(shell->tabButtons()[documents]));
        auto* shown = qobject_cast<DocumentSupportPage*>(shell->tabPage(documents));
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisibleTo(&window));
        // Clears the shell away, so the next size starts with a new one.
        stack->replaceAll(new QWidget);
        settle();
    }
}

// --- The shared-document row ---

class SharedDocumentRowTest : public DocumentSupportPageTest {
protected:
    records::SharedDocument offer() const {
        records::SharedDocument document;
        document.id = "staff-doc-1";
        document.title = "Offer letter";
        document.fileName = "offer.pdf";
        document.uploadedBy = "Lee Park";
        return document;
    }
    // Takes the store as a parameter so that a test can pass one without a cloud; the fixture's
    // own store is used otherwise.
    StudentSharedDocumentRow* showRow(VelmoraStore& from, records::SharedDocument document) {
        auto* row = new StudentSharedDocumentRow(from, student, std::move(document));
        open(buildStudentStandaloneRoute(row, QStringLiteral("Row")));
        return row;
    }
    static void waitForAddress(StudentSharedDocumentRow* row) {
        // Waits for any outcome, ready or unavailable, so the caller still has to check which one
        // it was.
        ASSERT_TRUE(waitUntil(
            [&] { return row->downloadState() != StudentSharedDocumentRow::DownloadState::loading; }));
    }
};

TEST_F(SharedDocumentRowTest, AStoredFileCanBeDownloadedThroughTheOpener) {
    writeStoredFile("staff_documents", "offer.pdf");
    // Built here and not through showRow(), which opens the row at once; the loading state has to
    // be seen before events can run and bring the answer.
    auto* row = new StudentSharedDocumentRow(*store, student, offer());
    EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::loading);
    EXPECT_EQ(row->downloadButton()->text(), "Loading...");
    EXPECT_NE(qobject_cast<UnavailableActionButton*>(row->downloadButton()), nullptr);
    open(buildStudentStandaloneRoute(row, QStringLiteral("Row")));
    waitForAddress(row);
    EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::ready);
    EXPECT_EQ(row->downloadButton()->text(), "Download");
    EXPECT_TRUE(texts(row).contains("offer.pdf \u00B7 from Lee Park"));

    click(row->downloadButton());
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(QFileInfo(desktop.opened.first().toLocalFile()).canonicalFilePath(),
              QFileInfo(storedFile("staff_documents", "offer.pdf")).canonicalFilePath());

    // Given its document again, as a refreshing list does, the row keeps the address it knows.
    ui::Button* link = row->downloadButton();
    records::SharedDocument renamed = offer();
    renamed.title = "Signed offer letter";
    row->setDocument(renamed);
    EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::ready);
    EXPECT_EQ(row->downloadButton(), link);
    EXPECT_EQ(row->downloadButton()->text(), "Download");
    EXPECT_TRUE(texts(row).contains("Signed offer letter"));

    // Another file's address is not this one: the row waits without it.
    records::SharedDocument other = offer();
    // The id is the same, and just the file name differs. The address belongs to the file, so it
    // must be dropped at once, before any event runs. No cas.pdf was written to the storage, so
    // the new lookup ends as unavailable.
    other.fileName = "cas.pdf";
    row->setDocument(other);
    EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::loading);
    EXPECT_EQ(row->downloadButton()->text(), "Loading...");
    EXPECT_NE(qobject_cast<UnavailableActionButton*>(row->downloadButton()), nullptr);
    waitForAddress(row);
    EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::unavailable);
}

TEST_F(SharedDocumentRowTest, TheAddressIsAskedOnceForEachFileNameHoweverOftenThePageRefreshes) {
    // Installed before the page opens, so the first request for an address is counted too.
    const std::shared_ptr<AddressRequests> requests = countAddressRequests();
    for (const char* name : {"offer.pdf", "cas.pdf", "offer-signed.pdf"})
        writeStoredFile("staff_documents", name);
    openPage();
    shareDocument("staff-doc-1", "Offer letter", "offer.pdf");
    settle();
    ASSERT_EQ(page->sharedRows().size(), 1);
    QPointer<StudentSharedDocumentRow> offerRow = page->sharedRows().first();
    waitForAddress(offerRow);

    // Store changes that leave the file alone: a refresh, a new share, an upload.
    store->notifyListeners();
    settle();
    EXPECT_EQ(offerRow->downloadState(), StudentSharedDocumentRow::DownloadState::ready);
    // The new share goes in front, which moves the offer to index 1. Its row must be the same
    // object with the address it already has, so the count for offer.pdf stays at one.
    shareDocument("staff-doc-2", "CAS letter", "cas.pdf");
    settle();
    upload("Passport copy", desktop.file("passport.pdf", 10));
    ASSERT_EQ(page->sharedRows().size(), 2);
    ASSERT_EQ(page->sharedRows()[1], offerRow.data());
    waitForAddress(page->sharedRows()[0]);
    EXPECT_EQ(offerRow->downloadState(), StudentSharedDocumentRow::DownloadState::ready);
    EXPECT_EQ(requests->of("offer.pdf"), 1);
    EXPECT_EQ(requests->of("cas.pdf"), 1);

    // The same share under another file name asks once for that file, and downloads it.
    for (records::SharedDocument& document : store->studentByEmail(student)->sharedDocuments)
        if (document.id == "staff-doc-1")
            document.fileName = "offer-signed.pdf";
    store->notifyListeners();
    settle();
    ASSERT_EQ(page->sharedRows()[1], offerRow.data());
    waitForAddress(offerRow);
    // One more refresh after the new address is known, so that a row asking again on each refresh
    // would show a count of two.
    store->notifyListeners();
    settle();
    EXPECT_EQ(requests->of("offer-signed.pdf"), 1);
    EXPECT_EQ(requests->of("offer.pdf"), 1);
    EXPECT_EQ(requests->of("cas.pdf"), 1);
    EXPECT_TRUE(texts(offerRow).contains("offer-signed.pdf \u00B7 from Lee Park"));
    ASSERT_EQ(offerRow->downloadState(), StudentSharedDocumentRow::DownloadState::ready);
    click(offerRow->downloadButton());
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(QFileInfo(desktop.opened.first().toLocalFile()).canonicalFilePath(),
              QFileInfo(storedFile("staff_documents", "offer-signed.pdf")).canonicalFilePath());
}

TEST_F(SharedDocumentRowTest, TheOpenerRefusesAFileOutsideTheStorageFolder) {
    writeStoredFile("staff_documents", "offer.pdf");
    QTemporaryDir elsewhere;
    // The same fake desktop, but with another folder as the storage root. The file itself stays in
    // the backend's folder, so its address now points outside the root.
    ui::Services moved = desktop.services(elsewhere.path());
    // Takes the place of the fixture's services until the end of the test, so it has to come
    // before the row is built and clicked.
    ui::ScopedServices scoped(moved);
    StudentSharedDocumentRow* row = showRow(*store, offer());
    waitForAddress(row);
    click(row->downloadButton());
    // The fake opener notes each address it is given, so an empty list means the refusal came
    // before it was called.
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_EQ(message(), ExternalResourceButton::failureMessage);
}

TEST_F(SharedDocumentRowTest, WithoutAnAddressTheRowSaysItIsNotReady) {
    VelmoraStore offline(false, nullptr);
    records::SharedDocument blank = offer();
    blank.fileName = "  ";
    struct Case {
        const char* what;
        VelmoraStore& store;
        records::SharedDocument document;
    };
    // Three different reasons lead to the same state: no cloud to ask, a file that is not in the
    // storage, and a name that is blank once trimmed. The button can still be pressed in each of
    // them and answers with the sentence instead of opening something.
    const Case cases[] = {
        {"cloud off", offline, offer()},
        {"no stored file", *store, offer()},
        {"blank file name", *store, blank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StudentSharedDocumentRow* row = showRow(c.store, c.document);
        waitForAddress(row);
        EXPECT_EQ(row->downloadState(), StudentSharedDocumentRow::DownloadState::unavailable);
        EXPECT_EQ(row->downloadButton()->text(), "Unavailable");
        click(row->downloadButton());
        EXPECT_EQ(message(), StudentSharedDocumentRow::notReadyMessage);
        EXPECT_TRUE(desktop.opened.isEmpty());
    }
}

TEST_F(SharedDocumentRowTest, TextsFromDataShowAsTheyAre) {
    records::SharedDocument document = offer();
    document.title = "<b>Offer</b> & CAS";
    document.uploadedBy = "<i>Lee</i>";
    StudentSharedDocumentRow* row = showRow(*store, document);
    // By default a QLabel guesses the format, and a title with a bold tag would be drawn as rich
    // text with the tag swallowed. Checking all labels in the row also covers ones added later.
    for (auto* shown : row->findChildren<QLabel*>())
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();
    EXPECT_TRUE(texts(row).contains("<b>Offer</b> & CAS"));
    EXPECT_TRUE(texts(row).contains("offer.pdf \u00B7 from <i>Lee</i>"));
}

} // namespace
