/*
 * Lets the user pick a picture, uploads it and keeps the resulting address for the form to read.
 * The button starts pickImage() detached; it checks the size, waits for the upload and stores the
 * address through setImageUrl(), which also shows or hides "Image ready". Since the wait can
 * outlast the field or its dialog, the result is applied only if both are still there.
 */
#include "staff/CatalogImageField.h"

#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/Dialog.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/NetworkImage.h"
#include "ui/PageStack.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

// A picture the catalogue could never show is not worth uploading.
constexpr qint64 maximumImageBytes = ui::NetworkImage::maximumBytes;

} // namespace

CatalogImageField::CatalogImageField(QString folder, QString imageUrl, ui::Dialog* editor, QWidget* parent)
    : QWidget(parent)
    , folder_(std::move(folder))
    , editor_(editor) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    upload_ = ui::outlinedButton(QStringLiteral("Upload Image"), ui::icons::image);
    row->addWidget(upload_);
    ready_ = ui::textLabel(QStringLiteral("Image ready"), ui::TextStyle::bodyMedium, 600, ui::palette::seed);
    ready_->setWordWrap(false);
    row->addWidget(ready_);
    row->addStretch(1);
    // Comes after ready_ has joined the row, because showing a label without a parent would open
    // it as a window of its own.
    setImageUrl(imageUrl);
    connect(upload_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(pickImage(), QStringLiteral("CatalogImageField"),
                                            QStringLiteral("Catalogue image upload failed"));
    });
}

QString CatalogImageField::tooLargeSentence() {
    return QStringLiteral("This image is too large to upload. Choose one of at most %1.")
        .arg(formatFileSize(maximumImageBytes));
}

void CatalogImageField::setImageUrl(const QString& address) {
    imageUrl_ = address;
    ready_->setVisible(!imageUrl_.isEmpty());
}

QCoro::Task<void> CatalogImageField::pickImage() {
    const std::optional<ui::PickedFile> picked = ui::pickFile(this, QStringLiteral("Upload Image"));
    // Nothing was picked: the address held so far stays.
    if (!picked)
        co_return;
    // Judged by the size the file system reports before a byte is read, and again by what was read.
    if (picked->size > maximumImageBytes) {
        ui::showMessage(this, tooLargeSentence());
        co_return;
    }
    std::optional<QByteArray> bytes = picked->read ? picked->read(maximumImageBytes) : std::nullopt;
    // A file that offers no reader, or yields no bytes from it, ends the attempt without a
    // message.
    if (!bytes)
        co_return;
    if (bytes->size() > maximumImageBytes) {
        ui::showMessage(this, tooLargeSentence());
        co_return;
    }
    QPointer<CatalogImageField> self = this;
    // The order of the tests matters: self comes first, since editor_ may not be read from a
    // destroyed field.
    const auto shown = [&] {
        return self && self->editor_ && !self->editor_->isFinished() && ui::PageStack::isShown(self);
    };
    QString address;
    QString failure;
    try {
        address = co_await VelmoraScope::store().uploadAdminImage(std::move(*bytes), picked->name, folder_);
    } catch (...) {
        // Kept as text until shown() has been checked; a failed upload leaves the earlier address
        // in place.
        failure = readableFailure(std::current_exception());
    }
    if (!shown())
        co_return;
    if (!failure.isEmpty())
        ui::showMessage(self, failure);
    else
        self->setImageUrl(address);
}
