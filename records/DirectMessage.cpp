/*
 * Fills a private chat message from its stored map; the attachment's display name and its stored
 * file name are separate keys.
 */
#include "DirectMessage.h"

#include "MapReader.h"

namespace records {

DirectMessage DirectMessage::fromMap(const cloud::Map& data) {
    DirectMessage message;
    message.senderEmail = readText(data, "senderEmail");
    message.senderName = readText(data, "senderName");
    message.text = readText(data, "text");
    message.createdAt = readDate(data, "createdAt");
    // A message without this flag is read as not coming from staff.
    message.fromStaff = readBool(data, "fromStaff", false);
    message.attachmentName = readText(data, "attachmentName");
    message.attachmentFileName = readText(data, "attachmentFileName");
    return message;
}

} // namespace records
