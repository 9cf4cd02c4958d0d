#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class DirectMessageDelegate;
class DirectMessageListModel;
class QLabel;
class QListView;
class QModelIndex;
class QToolButton;
class VelmoraStore;
namespace ui {
class AppBar;
class Button;
class ElidedLabel;
class TextField;
} // namespace ui

// The private chat between one student and the staff, for both sides: the student on their own
// conversation, staff on any student's. It shows the student's messages as the store holds them (oldest
// first, never scrolled by itself) and a composer for a text with at most one attached file. It is
// pushed as a full page with its own title bar.
//
// The four inputs are fixed for the page's life. The viewer's e-mail decides which messages are the
// viewer's own; the store sends every message as the signed-in account, so the viewer's name and staff
// flag only describe who the page was opened for.
class DirectChatPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString emptyText =
        QStringLiteral("No direct messages yet. Start the conversation here.");
    static inline const QString attachmentNotReadyMessage =
        QStringLiteral("This attachment is not ready for direct download yet. Velmora may still be syncing "
                       "file storage for this conversation.");

    DirectChatPage(QString studentEmail, QString viewerEmail, QString viewerName, bool viewerIsStaff,
                   QWidget* parent = nullptr);
    // The student's own conversation, as the student workspace opens it.
    static DirectChatPage* forStudent(VelmoraStore& store, const QString& email);
    // A student's conversation as a staff member opens it, under the member's visible name.
    static DirectChatPage* forStaff(const VelmoraStore& store, const QString& studentEmail,
                                    const QString& viewerEmail);

    const QString& studentEmail() const { return studentEmail_; }
    const QString& viewerEmail() const { return viewerEmail_; }
    const QString& viewerName() const { return viewerName_; }
    bool viewerIsStaff() const { return viewerIsStaff_; }

    ui::AppBar* appBar() const { return bar_; }
    QListView* messageList() const { return list_; }
    DirectMessageListModel* messages() const { return model_; }
    DirectMessageDelegate* messageDelegate() const { return delegate_; }
    QLabel* emptyLabel() const { return empty_; }
    ui::TextField* input() const { return input_; }
    QToolButton* attachButton() const { return attach_; }
    ui::Button* sendButton() const { return send_; }
    // The strip above the input row, shown while an attachment is chosen.
    QWidget* attachmentStrip() const { return strip_; }
    QToolButton* removeAttachmentButton() const { return remove_; }
    // The chosen attachment's file name; empty when none is chosen.
    QString chosenAttachmentName() const;
    bool isSending() const { return sending_; }
    // The stored names whose download address was asked for, each once for the page's life.
    const QSet<QString>& requestedAttachments() const { return requested_; }

    // Asks the file picker for one file and keeps it as the attachment when the upload checks pass.
    void pickAttachment();
    // Sends the composed message; nothing while a send runs or when there is neither text nor file.
    QCoro::Task<void> send();
    // What the attachment control of a row does: opens its address, or says it is not ready.
    void openAttachment(const QModelIndex& index);

private:
    struct Attachment {
        QString fileName;
        // None when the file could not be read; the store refuses to send it then.
        std::optional<QByteArray> bytes;
    };

    void refresh();
    // Starts the address lookups of attachments not asked for yet.
    void requestAttachmentAddresses();
    QCoro::Task<void> lookUpAttachment(QString storedName);
    void setSending(bool sending);
    void showAttachment();

    QString studentEmail_;
    QString viewerEmail_;
    QString viewerName_;
    bool viewerIsStaff_ = false;
    VelmoraStore* store_ = nullptr;

    ui::AppBar* bar_ = nullptr;
    QListView* list_ = nullptr;
    DirectMessageListModel* model_ = nullptr;
    DirectMessageDelegate* delegate_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* strip_ = nullptr;
    ui::ElidedLabel* stripName_ = nullptr;
    QToolButton* remove_ = nullptr;
    QToolButton* attach_ = nullptr;
    ui::TextField* input_ = nullptr;
    ui::Button* send_ = nullptr;

    std::optional<Attachment> attachment_;
    bool sending_ = false;
    QSet<QString> requested_;
};
