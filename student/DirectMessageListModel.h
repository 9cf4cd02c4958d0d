#pragma once

#include "records/DirectMessage.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QUrl>

#include <optional>

// The messages of one private chat, oldest first, for the chat's list view. A message is the viewer's own
// when its sender address, trimmed and lower-cased, is the viewer's. The download addresses of the
// attachments are told to the model by stored file name as they become known.
class DirectMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        senderNameRole = Qt::UserRole + 1,
        textRole,
        fromStaffRole,
        ownRole,
        // The name shown on the attachment control; empty without an attachment.
        attachmentLabelRole,
        attachmentStateRole,
        attachmentUrlRole,
        // When it was sent, as the list shows it ("16 Dec 2026, 4:05 PM"); empty without a time.
        timeRole,
    };
    enum class AttachmentState { none, pending, unavailable, ready };

    explicit DirectMessageListModel(const QString& viewerEmail, QObject* parent = nullptr);

    // Takes the store's list. Messages added at the end become new rows, rows that changed change in
    // place (the view keeps its place); a list that got shorter resets the model. Only what the list
    // shows is compared.
    void setMessages(const QList<records::DirectMessage>& messages);
    const records::DirectMessage& message(int row) const { return messages_[row]; }
    bool isOwn(int row) const;
    // The stored file name of the row's attachment; empty without one.
    QString attachmentFileName(int row) const;
    AttachmentState attachmentState(int row) const;
    std::optional<QUrl> attachmentUrl(int row) const;
    // The stored names of every attachment in the list, each once, in list order.
    QStringList attachmentFileNames() const;
    // The lookup of a stored name has ended; none when no address was found.
    void setAttachmentUrl(const QString& storedName, const std::optional<QUrl>& url);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void indexAttachments(int from);

    QString viewerEmail_;
    QList<records::DirectMessage> messages_;
    // The rows of each stored attachment name.
    QHash<QString, QList<int>> attachmentRows_;
    // Lookups that ended, by stored name; a name missing here is still pending.
    QHash<QString, std::optional<QUrl>> urls_;
};
