/*
 * Shows one student's private conversation and sends new messages into it, for the student or for
 * staff. When the store notifies, refresh() hands the student's messages to the model, which the
 * list shows through its delegate, and starts a lookup for attachment names not yet asked for; the
 * answers go back into the model. In the other direction, send() packs the input's text and
 * attachment_ into a draft for the store, while sending_ holds off a second send or a new pick.
 * The coroutines and the file picker can outlast the page, so they hold a QPointer to it and check
 * it before touching members again.
 */
#include "student/DirectChatPage.h"

#include "shell/ExternalResourceButton.h"
#include "shell/PickedUpload.h"
#include "store/DocumentUploadAssessment.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectMessageDelegate.h"
#include "student/DirectMessageListModel.h"
#include "ui/ElidedLabel.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString source = QStringLiteral("DirectChatPage");

// The conversation column stays readable on wide windows.
constexpr int columnWidth = 880;

// The message list; Enter or Space on the current message works its attachment control, and the control
// under the mouse is highlighted.
class MessageListView : public QListView {
public:
    explicit MessageListView(std::function<void(const QModelIndex&)> activate, QWidget* parent = nullptr)
        : QListView(parent)
        , activate_(std::move(activate)) {}
    // Keeps the delegate under its own type, because the mouse handlers need its geometry() and
    // setHovered(). They use it without a check, so it must be set before the list gets mouse
    // events.
    void setMessageDelegate(DirectMessageDelegate* delegate) {
        delegate_ = delegate;
        setItemDelegate(delegate);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        // The mouse position and visualRect() are both in viewport coordinates, so they compare
        // directly. Validity is tested first because below the last message there is no row to
        // measure.
        const bool over =
            index.isValid() && delegate_->geometry(index, visualRect(index)).attachment.contains(at);
        // An invalid index clears the highlight, for instance when the mouse moves from the
        // control to the text of the same message.
        delegate_->setHovered(over ? index : QModelIndex());
    }
    // No move event follows once the mouse has left, so the highlight would otherwise stay on the
    // last control.
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        delegate_->setHovered(QModelIndex());
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        // The cast gives null when there is no model or one of another type; the key then goes to
        // the list's ordinary handling, as it does for a message without an attachment.
        const auto* model = qobject_cast<const DirectMessageListModel*>(this->model());
        if (press && model && currentIndex().isValid() &&
            !model->attachmentFileName(currentIndex().row()).isEmpty()) {
            // Returns without calling the base class, so that the key is not handled a second time
            // as a list key.
            activate_(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }
    // The focus shows on the current message's attachment control, which the delegate paints.
    void focusInEvent(QFocusEvent* event) override {
        QListView::focusInEvent(event);
        // The first message in view, so that taking the focus scrolls nothing.
        if (!currentIndex().isValid() && model() && model()->rowCount() > 0) {
            // The point just inside the viewport's top left corner finds the topmost visible row.
            // If no row lies there, the first message of the conversation is taken.
            const QModelIndex shown = indexAt(QPoint(1, 1));
            setCurrentIndex(shown.isValid() ? shown : model()->index(0, 0));
        }
        viewport()->update();
    }
    // The focus mark is painted inside the rows, so the viewport has to be repainted for it to
    // disappear.
    void focusOutEvent(QFocusEvent* event) override {
        QListView::focusOutEvent(event);
        viewport()->update();
    }

private:
    std::function<void(const QModelIndex&)> activate_;
    DirectMessageDelegate* delegate_ = nullptr;
};

} // namespace

// The e-mail must belong to a student the store holds, as the record is read at once for the name.
// It serves both as the conversation's student and as the viewer, so the student's own messages
// count as the viewer's.
DirectChatPage* DirectChatPage::forStudent(VelmoraStore& store, const QString& email) {
    return new DirectChatPage(email, email, store.studentByEmail(email)->name, false);
}

DirectChatPage* DirectChatPage::forStaff(const VelmoraStore& store, const QString& studentEmail,
                                         const QString& viewerEmail) {
    return new DirectChatPage(
        studentEmail, viewerEmail,
        store.visibleStaffName(viewerEmail, QString::fromUtf8(VelmoraStore::staffNameFallback)), true);
}

DirectChatPage::DirectChatPage(QString studentEmail, QString viewerEmail, QString viewerName,
                               bool viewerIsStaff, QWidget* parent)
    : QWidget(parent)
    , studentEmail_(std::move(studentEmail))
    , viewerEmail_(std::move(viewerEmail))
    , viewerName_(std::move(viewerName))
    , viewerIsStaff_(viewerIsStaff) {
    setObjectName(QStringLiteral("directChatPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The rule
    // below names the object, so the background does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#directChatPage { background: %1; }").arg(ui::palette::pageBackground.name()));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    bar_ = new ui::AppBar(QStringLiteral("Private chat"), this);
    page->addWidget(bar_);

    // The column grows up to its width; what is left goes to both sides alike.
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(0);
    auto* column = new QWidget(this);
    // On a page 1200 wide, 1200 - 880 = 320 is left over, 160 on each side; on one 700 wide the
    // column takes the full width.
    column->setMaximumWidth(columnWidth);
    centre->addWidget(column, 1);
    centre->addStretch(0);
    page->addLayout(centre, 1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 12);
    stack->setSpacing(0);

    model_ = new DirectMessageListModel(viewerEmail_, this);
    auto* list = new MessageListView([this](const QModelIndex& index) { openAttachment(index); }, column);
    // The member has the base type, which is all the header knows; the local pointer keeps the
    // derived type for setMessageDelegate().
    list_ = list;
    list_->setObjectName(QStringLiteral("directMessageList"));
    list_->setModel(model_);
    delegate_ = new DirectMessageDelegate(list_, model_);
    list->setMessageDelegate(delegate_);
    // Only the selection is turned off. The current index still moves with the arrow keys, and it
    // is the one that Enter and Space act on.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Messages differ in height, so scrolling by whole rows would jump unevenly. In this mode the
    // single step below counts pixels.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(24);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the highlight would
    // not follow the mouse.
    list_->setMouseTracking(true);
    // A new width wraps the texts anew: the rows are laid out again.
    list_->setResizeMode(QListView::Adjust);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list_->viewport()->setAutoFillBackground(false);
    connect(delegate_, &DirectMessageDelegate::attachmentActivated, this, &DirectChatPage::openAttachment);
    // A list that changed elsewhere than at its end keeps its scroll position.
    auto keptScroll = std::make_shared<int>(0);
    // The position must be read before the reset, while the scroll bar still describes the old
    // rows. Both handlers capture the same shared integer, which lives as long as the connections
    // do.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this, keptScroll] { *keptScroll = list_->verticalScrollBar()->value(); });
    // Connected after setModel(), so the view's own reset handling has already run when this
    // handler is called and cannot undo the restored position.
    connect(model_, &QAbstractItemModel::modelReset, this, [this, keptScroll] {
        // The layout is forced now because a scroll bar clamps to its current range: with a kept
        // position of 900 and a range not yet recomputed from the new rows, setValue() could stop
        // short of 900.
        list_->doItemsLayout();
        list_->verticalScrollBar()->setValue(*keptScroll);
    });
    stack->addWidget(list_, 1);

    empty_ = ui::textLabel(emptyText, ui::TextStyle::bodyLarge, 400, ui::palette::mutedInk, column);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(24, 24, 24, 24);
    // The same stretch as the list: refresh() shows one of the two at a time, and that one fills
    // the space above the composer.
    stack->addWidget(empty_, 1);

    auto* composer = new ui::GradientFrame({ui::palette::white}, column);
    composer->setObjectName(QStringLiteral("directChatComposer"));
    composer->setRadius(22);
    composer->setBorder(ui::palette::cardBorder);
    auto* composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(12, 10, 12, 10);
    composerColumn->setSpacing(8);

    auto* strip = new ui::GradientFrame({ui::palette::calm}, composer);
    strip->setRadius(14);
    strip_ = strip;
    auto* stripRow = new QHBoxLayout(strip_);
    stripRow->setContentsMargins(12, 2, 2, 2);
    stripRow->setSpacing(8);
    stripRow->addWidget(ui::iconLabel(ui::icons::attach_file, 20, ui::palette::seed, strip_));
    stripName_ = new ui::ElidedLabel(QString(), 1, strip_);
    ui::styleLabel(stripName_, ui::TextStyle::bodyMedium, 600, ui::palette::ink);
    stripRow->addWidget(stripName_, 1);
    remove_ = ui::iconButton(ui::icons::close, QStringLiteral("Remove attachment"), ui::palette::ink, strip_);
    connect(remove_, &QToolButton::clicked, this, [this] {
        attachment_.reset();
        showAttachment();
    });
    stripRow->addWidget(remove_);
    composerColumn->addWidget(strip_);

    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    attach_ = ui::iconButton(ui::icons::attach_file, QStringLiteral("Attach photo or document"),
                             ui::palette::seed, composer);
    connect(attach_, &QToolButton::clicked, this, &DirectChatPage::pickAttachment);
    inputRow->addWidget(attach_, 0, Qt::AlignBottom);
    input_ = new ui::TextField(QStringLiteral("Write a private message"), ui::icons::chat, composer);
    inputRow->addWidget(input_, 1);
    send_ = ui::filledButton(QStringLiteral("Send"), ui::icons::send, composer);
    // store_ is still null at this point of the constructor; the handler reads it at the click,
    // when it has been set.
    connect(send_, &QPushButton::clicked, this,
            [this] { store_->startDetached(send(), source, QStringLiteral("Direct message send failed")); });
    inputRow->addWidget(send_, 0, Qt::AlignBottom);
    composerColumn->addLayout(inputRow);
    // Enter in the input sends, as the button does (and not while it is disabled).
    new ui::Form({input_}, send_, this);

    auto* composerMargins = new QHBoxLayout;
    composerMargins->setContentsMargins(12, 8, 12, 0);
    composerMargins->addWidget(composer);
    stack->addLayout(composerMargins);

    // This comes after the widgets are built, because refresh() writes to the title bar, the
    // model, the list and the empty label. The direct call below fills the page the first time;
    // later ones come through the callback.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    showAttachment();
    refresh();
}

QString DirectChatPage::chosenAttachmentName() const {
    return attachment_ ? attachment_->fileName : QString();
}

// Rebuilds what depends on the store: title, messages and which of list and empty text is visible.
// The composer is left alone, so a notification does not disturb a message being written. The
// student must still be in the store, as the record is used without a check.
void DirectChatPage::refresh() {
    const std::shared_ptr<records::StudentRecord> student = store_->studentByEmail(studentEmail_);
    // Each side sees whom it writes to: staff the student, the student their counsellor or the team.
    const QString other = viewerIsStaff_
                              ? student->name
                              : store_->assignedCounselorName(*student, QStringLiteral("Velmora team"));
    bar_->setTitle(QStringLiteral("Private chat · ") + other);
    model_->setMessages(student->directMessages);
    const bool empty = model_->rowCount() == 0;
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    // Comes after setMessages(), since the names to look up are read from the model.
    requestAttachmentAddresses();
}

void DirectChatPage::requestAttachmentAddresses() {
    for (const QString& storedName : model_->attachmentFileNames()) {
        if (requested_.contains(storedName))
            continue;
        // Recorded before the lookup starts, so a refresh during the wait does not start it again.
        // If the first refresh finds files a and b and a later one finds a, b and c, the later one
        // asks only for c. A name stays recorded even when its lookup brings no address.
        requested_.insert(storedName);
        store_->startDetached(lookUpAttachment(storedName), source,
                              QStringLiteral("Direct message attachment lookup failed"));
    }
}

// The name is taken by value because the coroutine outlives the loop that started it and the list
// that loop runs over.
QCoro::Task<void> DirectChatPage::lookUpAttachment(QString storedName) {
    QPointer<DirectChatPage> self = this;
    const std::optional<QUrl> url =
        co_await store_->directMessageAttachmentDownloadUrl(storedName, studentEmail_);
    // The model is a child of the page and is destroyed with it, so neither may be touched once
    // self is null.
    if (!self)
        co_return;
    // A lookup that found nothing is passed on as well, as an empty optional.
    model_->setAttachmentUrl(storedName, url);
}

// Reached both from the delegate's signal and from the list's keys. An index of another model is
// ignored, because its row number would point at an unrelated message here.
void DirectChatPage::openAttachment(const QModelIndex& index) {
    if (!index.isValid() || index.model() != model_)
        return;
    const int row = index.row();
    // This test has to come before the address is dereferenced below, which relies on a ready row
    // having one.
    if (model_->attachmentState(row) != DirectMessageListModel::AttachmentState::ready) {
        ui::showMessage(this, attachmentNotReadyMessage);
        return;
    }
    QPointer<DirectChatPage> self = this;
    const bool opened = ui::openUrl(*model_->attachmentUrl(row));
    if (!opened && self && ui::PageStack::isShown(self))
        ui::showMessage(self, ExternalResourceButton::failureMessage);
}

// A pick during a send is refused because send() clears attachment_ when it succeeds, and the
// newly picked file would be dropped unsent. The attach button is disabled then, but this method
// can also be called directly.
void DirectChatPage::pickAttachment() {
    if (sending_)
        return;
    QPointer<DirectChatPage> self = this;
    const std::optional<ui::PickedFile> picked =
        ui::pickFile(this, QStringLiteral("Attach photo or document"), studentUploadFileFilter());
    // The picker's own event loop may have closed the page.
    if (!self || !picked)
        return;
    // A file too large is refused before anything of it is read.
    PickedUpload upload = readPickedUpload(*picked);
    // A refused file leaves an attachment chosen earlier in place; an accepted one replaces it, so
    // there is at most one.
    if (!upload.assessment.accepted) {
        ui::showMessage(this, upload.assessment.errorMessage);
        return;
    }
    attachment_ = Attachment{picked->name, std::move(upload.bytes)};
    showAttachment();
}

// Has to be called after each change of attachment_, as nothing else brings the strip up to date.
void DirectChatPage::showAttachment() {
    strip_->setVisible(attachment_.has_value());
    stripName_->setText(chosenAttachmentName());
}

// Locks or unlocks the whole composer, the remove button included, so that the text and file on
// show stay the ones being sent.
void DirectChatPage::setSending(bool sending) {
    sending_ = sending;
    for (QWidget* control : QList<QWidget*>{remove_, attach_, input_, send_})
        control->setEnabled(!sending);
    send_->setText(sending ? QStringLiteral("Sending...") : QStringLiteral("Send"));
    send_->setSpinning(sending);
}

QCoro::Task<void> DirectChatPage::send() {
    if (sending_)
        co_return;
    // Surrounding blanks are not sent: "  hi " goes out as "hi", and blanks alone count as no
    // text. A file without text is enough to send.
    const QString text = input_->text().trimmed();
    if (text.isEmpty() && !attachment_)
        co_return;
    QPointer<DirectChatPage> self = this;
    // Disabling the composer takes its focus; it comes back to the input when the send has ended.
    const QWidget* focus = window()->focusWidget();
    // Read before setSending(), since disabling the focused widget takes the focus away and the
    // answer would be lost.
    const bool typing = focus == input_->lineEdit() || focus == send_;
    setSending(true);
    // Runs when the coroutine ends, whichever way it leaves from here on, so the composer cannot
    // stay locked. The controls are enabled before the focus is set, because a disabled widget
    // does not accept it.
    const ui::OnExit done([self, typing] {
        if (!self)
            return;
        self->setSending(false);
        if (typing)
            self->input_->lineEdit()->setFocus(Qt::OtherFocusReason);
    });

    std::optional<QString> fileName;
    if (attachment_)
        fileName = attachment_->fileName;
    // The file's bytes are copied, not moved, so attachment_ is still whole if the send fails. The
    // picked name fills both name fields; without a file, both and the bytes are empty optionals.
    VelmoraStore::DirectMessageDraft draft{
        .studentEmail = studentEmail_,
        .text = text,
        .attachmentBytes = attachment_ ? attachment_->bytes : std::nullopt,
        .attachmentFileName = fileName,
        .attachmentName = fileName,
    };
    QString failure;
    try {
        co_await store_->addDirectMessageAndSync(std::move(draft));
    } catch (...) {
        failure = readableFailure(std::current_exception());
    }
    // With the page gone there is no composer left to clear and nowhere to show a failure.
    if (!self)
        co_return;
    // An empty text stands for success. Clearing the input loses nothing typed in the meantime,
    // since it was disabled during the send.
    if (failure.isEmpty()) {
        input_->setText(QString());
        attachment_.reset();
        showAttachment();
        co_return;
    }
    // The text and the file stay for another try.
    if (ui::PageStack::isShown(this))
        ui::showMessage(this, failure);
}
