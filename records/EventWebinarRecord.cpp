/*
 * Maps an event to and from its stored document. Category, capacity, host and the published flag
 * fall back to the initial values of the struct, while the other texts are read without a fallback
 * of their own.
 */
#include "EventWebinarRecord.h"

#include "MapReader.h"

namespace records {

EventWebinarRecord EventWebinarRecord::fromMap(const QString& id, const cloud::Map& data) {
    EventWebinarRecord event;
    event.id = id;
    event.title = readText(data, "title");
    event.summary = readText(data, "summary");
    event.category = readText(data, "category", event.category);
    event.startsAt = readDate(data, "startsAt");
    event.location = readText(data, "location");
    // An event without a stored capacity gets the 100 places the struct starts with.
    event.capacity = readStrictInteger(data, "capacity", event.capacity);
    event.createdAt = readDate(data, "createdAt");
    event.hostLabel = readText(data, "hostLabel", event.hostLabel);
    // A document without this flag counts as published, so an event meant to stay unlisted has to
    // store false.
    event.isPublished = readBool(data, "isPublished", event.isPublished);
    event.meetingUrl = readText(data, "meetingUrl");
    event.notes = readText(data, "notes");
    return event;
}

cloud::Map EventWebinarRecord::toMap() const {
    return {
        {"title", title},
        {"summary", summary},
        {"category", category},
        {"startsAt", timestampValue(startsAt)},
        {"location", location},
        {"capacity", capacity},
        {"createdAt", timestampValue(createdAt)},
        {"hostLabel", hostLabel},
        {"isPublished", isPublished},
        {"meetingUrl", meetingUrl},
        {"notes", notes},
    };
}

} // namespace records
