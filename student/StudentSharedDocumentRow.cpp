/*
 * Shows one shared document and keeps its download control in step with an address that arrives
 * later. The constructor and a change of file name both start a detached request; requestAddress
 * sets the state before and after its wait, and showDownloadControl turns that state into a
 * button. A request counter lets only the newest answer through. placeControl alone decides the
 * grid cell, both for a new button and when a resize crosses the narrow limit.
 */
#include "student/StudentSharedDocumentRow.h"

#include "shell/ExternalResourceButton.h"
#include "shell/UnavailableActionButton.h"
#include "store/VelmoraStore.h"
#include "student/DocumentIconSquare.h"
#include "student/DocumentRowLook.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"

#include <QGridLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

QString detailOf(const records::SharedDocument& document) {
    return document.fileName + QStringLiteral(" \u00B7 from ") + document.uploadedBy;
}

} // namespace

StudentSharedDocumentRow::StudentSharedDocumentRow(VelmoraStore& store, QString studentEmail,
                                                   records::SharedDocument document, QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , store_(store)
    , email_(std::move(studentEmail))
    , document_(std::move(document)) {
    setRadius(documentRow::radius);
    setBorder(documentRow::border);
    row_ = new QGridLayout(this);
    row_->setContentsMargins(documentRow::padding, documentRow::padding, documentRow::padding,
                             documentRow::padding);
    row_->setHorizontalSpacing(documentRow::gap);
    row_->setVerticalSpacing(documentRow::controlGapBelow);
    row_->setColumnStretch(1, 1);

    icon_ = new DocumentIconSquare(document_.title, documentRow::squareSide, documentRow::squareIconPixels,
                                   this);
    row_->addWidget(icon_, 0, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(documentRow::textGap);
    title_ = new ui::ElidedLabel(document_.title, 0, this);
    ui::styleLabel(title_, ui::TextStyle::titleMedium, 700);
    detail_ = new ui::ElidedLabel(detailOf(document_), 0, this);
    ui::styleLabel(detail_, ui::TextStyle::bodySmall, 400, documentRow::detailInk);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    row_->addLayout(texts, 0, 1, Qt::AlignVCenter);

    // Comes last because QCoro tasks start running at once: the first part of the request already
    // creates the control and needs row_ to place it.
    startAddressRequest();
}

void StudentSharedDocumentRow::setDocument(records::SharedDocument document) {
    // A list refreshes its rows on every store change: the address is asked for again only for another
    // file, since an address belongs to its file.
    const bool otherFile = document.fileName != document_.fileName;
    document_ = std::move(document);
    icon_->setDocumentName(document_.title);
    title_->setText(document_.title);
    detail_->setText(detailOf(document_));
    if (!otherFile)
        return;
    // The old address goes before the new request starts, so the previous file can't be downloaded
    // under the new title while the answer is awaited.
    address_.reset();
    startAddressRequest();
}

StudentSharedDocumentRow::DownloadState StudentSharedDocumentRow::downloadState() const {
    if (address_)
        return requesting_ ? DownloadState::loading : DownloadState::ready;
    return requesting_ ? DownloadState::loading : DownloadState::unavailable;
}

void StudentSharedDocumentRow::startAddressRequest() {
    store_.startDetached(requestAddress(), QStringLiteral("StudentSharedDocumentRow"),
                         QStringLiteral("Shared document address lookup failed"));
}

QCoro::Task<void> StudentSharedDocumentRow::requestAddress() {
    // The row may be deleted during the wait, so self is tested before a member is touched again.
    // File name and e-mail are copied into the coroutine for the same reason.
    QPointer<StudentSharedDocumentRow> self = this;
    VelmoraStore& store = store_;
    const quint64 request = ++request_;
    requesting_ = true;
    showDownloadControl();
    QString fileName = document_.fileName;
    QString email = email_;
    std::optional<QUrl> address = co_await store.staffSharedDocumentDownloadUrl(fileName, email);
    // Example: request 1 asks for one file, then setDocument starts request 2. When answer 1
    // arrives, 1 differs from 2 and it is dropped; requesting_ stays true for request 2.
    if (!self || request != request_)
        co_return;
    requesting_ = false;
    address_ = std::move(address);
    showDownloadControl();
}

void StudentSharedDocumentRow::showDownloadControl() {
    const QString label = requesting_
                              ? QStringLiteral("Loading...")
                              : (address_ ? QStringLiteral("Download") : QStringLiteral("Unavailable"));
    if (control_) {
        auto* link = qobject_cast<ExternalResourceButton*>(control_);
        // A link button is kept only for the same address, an unavailable button as long as there
        // is no address. Going from "Loading..." to "Unavailable" thus changes just the text and
        // keeps the keyboard focus.
        const bool same = link ? (address_ && link->address() == address_->toString()) : !address_;
        if (same) {
            control_->setText(label);
            return;
        }
    }
    ui::Button* next = nullptr;
    if (address_)
        next = new ExternalResourceButton(label, address_->toString(), ui::icons::download, this);
    else
        next = new UnavailableActionButton(label, notReadyMessage, ui::icons::download, this);
    // Read before the old button is hidden, since hiding a widget takes its focus away.
    const bool focused = control_ && control_->hasFocus();
    if (control_) {
        row_->removeWidget(control_);
        control_->hide();
        control_->deleteLater();
    }
    control_ = next;
    placeControl();
    if (focused)
        control_->setFocus();
}

void StudentSharedDocumentRow::placeControl() {
    if (!control_)
        return;
    // Taken out first so that the control holds one cell only; for a new control this does
    // nothing.
    row_->removeWidget(control_);
    if (narrow_)
        row_->addWidget(control_, 1, 1, Qt::AlignLeft);
    else
        row_->addWidget(control_, 0, 2, Qt::AlignVCenter);
}

void StudentSharedDocumentRow::resizeEvent(QResizeEvent* event) {
    ui::GradientFrame::resizeEvent(event);
    // The limit itself counts as wide: 519 is narrow, 520 is not. The control moves only when the
    // class changes.
    const bool narrow = event->size().width() < narrowWidth;
    if (narrow == narrow_)
        return;
    narrow_ = narrow;
    placeControl();
}
