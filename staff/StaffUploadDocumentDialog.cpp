/*
 * Builds a form with a title field and a file row, and sends one document to a student through the
 * store. Choosing a file only fills fileName_ and bytes_; nothing leaves the dialog until the
 * Upload action starts upload() as a detached task. The dialog can be closed or destroyed while
 * that task waits, so the code after the wait checks that it is still there and shown before
 * touching it.
 */
#include "staff/StaffUploadDocumentDialog.h"

#include "shell/PickedUpload.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;

// Serves both as the rule handed to followWindowWidth and for the content's width, so the card and
// its content are sized alike.
int cardWidthFor(int windowWidth) {
    return int(responsiveDialogWidth(QSizeF(windowWidth, 0), StaffUploadDocumentDialog::preferredWidth));
}

} // namespace

StaffUploadDocumentDialog::StaffUploadDocumentDialog(QString studentEmail, QWidget* parent)
    : ui::Dialog(QStringLiteral("Upload document to student"), parent)
    , studentEmail_(std::move(studentEmail)) {
    store_ = &VelmoraScope::store();
    QWidget* window = parent ? parent->window() : nullptr;
    // Without a parent window the sizes are worked out for 1280 by 720.
    const QSize windowSize = window ? window->size() : QSize(1280, 720);
    followWindowWidth(windowSize.width(), cardWidthFor);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    title_ = new ui::TextField(QStringLiteral("Document title"), ui::icons::badge);
    column->addWidget(title_);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(12);
    file_ = new ui::ElidedLabel(QStringLiteral("No file selected yet"), 1);
    ui::styleLabel(file_, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    fileRow->addWidget(file_, 1, Qt::AlignVCenter);
    choose_ = ui::outlinedButton(QStringLiteral("Choose File"), ui::icons::attach_file);
    connect(choose_, &QPushButton::clicked, this, [this] { chooseFile(); });
    fileRow->addWidget(choose_);
    column->addLayout(fileRow);
    column->addStretch(1);
    // The content gets the card's width less the padding on both sides: a card at the preferred
    // 420 leaves 420 - 2 * 24 = 372.
    setContent(ui::scrollingContent(content, cardWidthFor(windowSize.width()) - 2 * cardPadding));
    setMaximumContentHeight(int(responsiveDialogMaxHeight(QSizeF(windowSize))));

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    upload_ = addAction(
        QStringLiteral("Upload"),
        [this] {
            // The flag is tested besides the disabled button, so this action never starts a second
            // upload during a running one.
            if (!uploading_)
                store_->startDetached(upload(), QStringLiteral("StaffUploadDocumentDialog"),
                                      QStringLiteral("Staff document upload failed"));
        },
        true);
}

QCoro::Task<void> StaffUploadDocumentDialog::open(QWidget* context, QString studentEmail) {
    auto* dialog = new StaffUploadDocumentDialog(std::move(studentEmail), context->window());
    co_await ui::showDialog(context, dialog);
}

void StaffUploadDocumentDialog::chooseFile() {
    const std::optional<ui::PickedFile> picked = ui::pickFile(this, QStringLiteral("Choose File"));
    if (!picked)
        return;
    // The size the file system reports is judged before a byte is read; a refused file keeps the
    // earlier choice.
    PickedUpload upload = readPickedUpload(*picked);
    if (!upload.assessment.accepted) {
        ui::showMessage(this, upload.assessment.errorMessage);
        return;
    }
    // A file that cannot be read is left as if none was chosen.
    if (!upload.bytes)
        return;
    // Name and bytes change together and only after both checks, so upload() needs to test the
    // name alone and cannot pair it with another file's bytes.
    fileName_ = picked->name;
    bytes_ = std::move(upload.bytes);
    file_->setText(picked->name);
    // A title with any text in it is kept, including one filled in by an earlier pick; a blank one
    // takes the file's name.
    if (title_->text().trimmed().isEmpty())
        title_->setText(picked->name);
}

// The file button and the title stay usable meanwhile: the draft holds its own copies, so a new
// choice does not reach the running upload.
void StaffUploadDocumentDialog::setUploading(bool uploading) {
    uploading_ = uploading;
    upload_->setEnabled(!uploading);
    cancel_->setEnabled(!uploading);
    upload_->setText(uploading ? QStringLiteral("Uploading...") : QStringLiteral("Upload"));
}

QCoro::Task<void> StaffUploadDocumentDialog::upload() {
    const QString title = title_->text().trimmed();
    if (title.isEmpty() || !fileName_) {
        ui::showMessage(this, QStringLiteral("Add a title and choose a file before uploading."));
        co_return;
    }
    QPointer<StaffUploadDocumentDialog> self = this;
    setUploading(true);
    // Restores the buttons on each way out from here on, but leaves a finished or destroyed dialog
    // alone.
    const ui::OnExit done([self] {
        if (self && !self->isFinished())
            self->setUploading(false);
    });
    // No signed-in address, or one of spaces only, ends up empty here and is replaced by the
    // "Velmora Staff" label in the draft.
    const QString signedIn = store_->currentEmail().value_or(QString()).trimmed();
    QString failure;
    try {
        VelmoraStore::StaffDocumentShareDraft share{
            .studentEmail = studentEmail_,
            .title = title,
            .fileName = *fileName_,
            .bytes = bytes_,
            .uploadedBy = signedIn.isEmpty() ? QStringLiteral("Velmora Staff") : signedIn};
        co_await store_->uploadStaffDocumentAndSync(std::move(share));
    } catch (...) {
        failure = readableFailure(std::current_exception());
    }
    // The pointer must be tested first, as isFinished() would otherwise run on a destroyed dialog.
    // Past this point a closed dialog reports neither success nor failure.
    if (!self || isFinished() || !ui::PageStack::isShown(this))
        co_return;
    if (!failure.isEmpty()) {
        // The file and the title stay for another try.
        ui::showMessage(this, failure);
        co_return;
    }
    // The window is looked up before finish(), because the success message belongs on the window
    // that remains once the dialog has closed.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    finish();
    if (window)
        ui::showMessage(window, QStringLiteral("Document uploaded to the student portal."));
}
