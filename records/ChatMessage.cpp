/*
 * Fills a chat message from three keys of its stored map, with the date going through readDate.
 */
#include "ChatMessage.h"

#include "MapReader.h"

namespace records {

ChatMessage ChatMessage::fromMap(const cloud::Map& data) {
    ChatMessage message;
    message.sender = readText(data, "sender");
    message.text = readText(data, "text");
    message.createdAt = readDate(data, "createdAt");
    return message;
}

} // namespace records
