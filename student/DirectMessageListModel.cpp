/*
 * Holds a chat's messages for a list view and turns each new full list into the smallest change
 * the view needs to hear of. setMessages() compares old and new rows by what is shown and then
 * inserts, updates in place or resets. Attachment addresses arrive separately through
 * setAttachmentUrl() and are kept by stored name, so they outlast any change of rows.
 * attachmentRows_ leads from such a name back to the rows to announce, and has to be kept in step
 * with messages_.
 */
#include "student/DirectMessageListModel.h"

#include "store/Formatting.h"
#include "store/TextHelpers.h"

#include <QSet>

namespace {

// The time shown under a message, to the minute.
QString sentTime(const records::DirectMessage& message) {
    if (!message.createdAt.isValid())
        return QString();
    const QDateTime local = message.createdAt.toLocalTime();
    return formatCalendarDate(local) + QStringLiteral(", ") + formatClockTime(local);
}

// What the list shows of a message (a sent message's local time gives way to the server's on the next
// load, which changes the row only when the shown minute differs).
bool showsTheSame(const records::DirectMessage& a, const records::DirectMessage& b) {
    return a.senderEmail == b.senderEmail && a.senderName == b.senderName && a.text == b.text &&
           a.fromStaff == b.fromStaff && a.attachmentName == b.attachmentName &&
           a.attachmentFileName == b.attachmentFileName && sentTime(a) == sentTime(b);
}

QString storedNameOf(const records::DirectMessage& message) {
    return message.attachmentFileName.trimmed().isEmpty() ? QString() : message.attachmentFileName;
}

} // namespace

DirectMessageListModel::DirectMessageListModel(const QString& viewerEmail, QObject* parent)
    : QAbstractListModel(parent)
    , viewerEmail_(normalizedEmail(viewerEmail)) {}

void DirectMessageListModel::setMessages(const QList<records::DirectMessage>& messages) {
    qsizetype same = 0;
    const qsizetype shorter = std::min(messages.size(), messages_.size());
    while (same < shorter && showsTheSame(messages[same], messages_[same]))
        ++same;
    // Every old row is unchanged, so the new list is either the same or longer. With 3 old rows
    // and 5 new ones, rows 3 and 4 are inserted; an empty model takes this path too, from row 0.
    if (same == messages_.size()) {
        if (messages.size() == messages_.size())
            return;
        const int first = int(messages_.size());
        beginInsertRows({}, first, int(messages.size()) - 1);
        messages_ = messages;
        // Only the new rows are indexed: showsTheSame() compares stored names, so the entries of
        // the earlier rows still hold.
        indexAttachments(first);
        endInsertRows();
        return;
    }
    if (messages.size() < messages_.size()) {
        beginResetModel();
        messages_ = messages;
        attachmentRows_.clear();
        indexAttachments(0);
        endResetModel();
        return;
    }
    // Rows changed before the end: they change in place, then any new rows follow.
    const int oldSize = int(messages_.size());
    // Walks back from the old end to the last row that differs; the new list is at least as long
    // here, so both lookups are in range. With 5 old rows of which 2 and 3 changed, same is 2 and
    // lastChanged goes from 4 to 3. It stops at same, which is known to differ.
    int lastChanged = oldSize - 1;
    while (lastChanged > same && showsTheSame(messages[lastChanged], messages_[lastChanged]))
        --lastChanged;
    for (int row = int(same); row <= lastChanged; ++row)
        messages_[row] = messages[row];
    // Rebuilt from the start, because a changed row may have lost its old name and indexing it
    // again without clearing would list rows twice.
    attachmentRows_.clear();
    indexAttachments(0);
    Q_EMIT dataChanged(index(int(same)), index(lastChanged));
    if (messages.size() > oldSize) {
        beginInsertRows({}, oldSize, int(messages.size()) - 1);
        // The new rows go in only between the begin and end calls, so until then rowCount() still
        // answers the old size, as the view expects.
        messages_.append(messages.mid(oldSize));
        indexAttachments(oldSize);
        endInsertRows();
    }
}

void DirectMessageListModel::indexAttachments(int from) {
    for (int row = from; row < messages_.size(); ++row)
        if (const QString name = storedNameOf(messages_[row]); !name.isEmpty())
            attachmentRows_[name].append(row);
}

bool DirectMessageListModel::isOwn(int row) const {
    // Without the check for an empty viewer address, messages without a sender address would count
    // as the viewer's own.
    return !viewerEmail_.isEmpty() && normalizedEmail(messages_[row].senderEmail) == viewerEmail_;
}

QString DirectMessageListModel::attachmentFileName(int row) const {
    return storedNameOf(messages_[row]);
}

DirectMessageListModel::AttachmentState DirectMessageListModel::attachmentState(int row) const {
    const QString name = attachmentFileName(row);
    if (name.isEmpty())
        return AttachmentState::none;
    const auto found = urls_.constFind(name);
    if (found == urls_.constEnd())
        return AttachmentState::pending;
    // A stored entry without an address means the lookup ended with nothing found; attachmentUrl()
    // answers none for that and for a pending name alike, so only the state tells them apart.
    return found->has_value() ? AttachmentState::ready : AttachmentState::unavailable;
}

std::optional<QUrl> DirectMessageListModel::attachmentUrl(int row) const {
    return urls_.value(attachmentFileName(row));
}

QStringList DirectMessageListModel::attachmentFileNames() const {
    QStringList names;
    QSet<QString> seen;
    for (const records::DirectMessage& message : messages_) {
        const QString name = storedNameOf(message);
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

void DirectMessageListModel::setAttachmentUrl(const QString& storedName, const std::optional<QUrl>& url) {
    // Stored even when no row has the name now, so a message that brings it later shows the result
    // at once.
    urls_.insert(storedName, url);
    for (int row : attachmentRows_.value(storedName)) {
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {attachmentStateRole, attachmentUrlRole});
    }
}

int DirectMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant DirectMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= messages_.size())
        return {};
    const int row = index.row();
    const records::DirectMessage& message = messages_[row];
    switch (role) {
    case Qt::DisplayRole:
    case textRole:
        return message.text;
    case Qt::AccessibleTextRole:
        return message.senderName + QStringLiteral(": ") + message.text;
    case senderNameRole:
        return message.senderName;
    case fromStaffRole:
        return message.fromStaff;
    case ownRole:
        return isOwn(row);
    case attachmentLabelRole:
        if (attachmentFileName(row).isEmpty())
            return QString();
        return message.attachmentName.isEmpty() ? message.attachmentFileName : message.attachmentName;
    case attachmentStateRole:
        return int(attachmentState(row));
    case attachmentUrlRole:
        return attachmentUrl(row).value_or(QUrl());
    case timeRole:
        return sentTime(message);
    default:
        return {};
    }
}
