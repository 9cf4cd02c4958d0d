#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One message of the private chat between a student and staff (sub-collection "directMessages").
// Read only: the chat composes its documents itself, with a server-time "createdAt".
struct DirectMessage {
    QString senderEmail;
    QString senderName;
    QString text;
    // The time of reading while the server time is still pending.
    QDateTime createdAt;
    bool fromStaff = false;
    // Display name of the attachment.
    QString attachmentName;
    // Stored file name below the student's "direct_messages/" folder.
    QString attachmentFileName;

    static DirectMessage fromMap(const cloud::Map& data);

    bool operator==(const DirectMessage&) const = default;
};

} // namespace records
