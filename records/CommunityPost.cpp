/*
 * Carries a community post between its struct and its stored map, including the moderation state:
 * hidden, pinned, report count and who hid it.
 */
#include "CommunityPost.h"

#include "MapReader.h"

namespace records {

CommunityPost CommunityPost::fromMap(const QString& id, const cloud::Map& data) {
    CommunityPost post;
    post.id = id;
    post.groupId = readText(data, "groupId");
    post.groupLabel = readText(data, "groupLabel");
    post.authorEmail = readText(data, "authorEmail");
    // The fallback is the member's own initial value, so "Student" is set in one place, the
    // struct. The flags and the count below work the same way.
    post.authorLabel = readText(data, "authorLabel", post.authorLabel);
    post.text = readText(data, "text");
    post.createdAt = readDate(data, "createdAt");
    post.isHidden = readBool(data, "isHidden", post.isHidden);
    post.isPinned = readBool(data, "isPinned", post.isPinned);
    post.reportCount = readStrictInteger(data, "reportCount", post.reportCount);
    post.hiddenBy = readText(data, "hiddenBy");
    return post;
}

// The map holds the moderation fields as they stand in this object, so one made from an old copy
// carries the old report count and hidden flag.
cloud::Map CommunityPost::toMap() const {
    return {
        {"groupId", groupId},
        {"groupLabel", groupLabel},
        {"authorEmail", authorEmail},
        {"authorLabel", authorLabel},
        {"text", text},
        {"createdAt", timestampValue(createdAt)},
        {"isHidden", isHidden},
        {"isPinned", isPinned},
        {"reportCount", reportCount},
        {"hiddenBy", hiddenBy},
    };
}

} // namespace records
