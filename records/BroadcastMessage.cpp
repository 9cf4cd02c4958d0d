#include "BroadcastMessage.h"

#include "MapReader.h"

namespace records {

BroadcastMessage BroadcastMessage::fromMap(const cloud::Map& data) {
    BroadcastMessage message;
    message.title = readText(data, "title");
    message.detail = readText(data, "detail");
    message.createdAt = readDate(data, "createdAt");
    // Not kept, but a document that holds it with the wrong kind is refused all the same.
    readText(data, "authorEmail");
    message.stageFilter = readText(data, "stageFilter", message.stageFilter);
    message.countryFilter = readText(data, "countryFilter", message.countryFilter);
    message.intakeFilter = readText(data, "intakeFilter", message.intakeFilter);
    message.pinned = readBool(data, "pinned", message.pinned);
    return message;
}

} // namespace records
