#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// A post of the moderated community; one document of "communityPosts".
struct CommunityPost {
    QString id;
    QString groupId;
    QString groupLabel;
    QString authorEmail;
    // The name shown for the author.
    QString authorLabel = QStringLiteral("Student");
    QString text;
    QDateTime createdAt;
    // Hidden posts are never shown to students.
    bool isHidden = false;
    bool isPinned = false;
    qint64 reportCount = 0;
    // Who hid the post.
    QString hiddenBy;

    static CommunityPost fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const CommunityPost&) const = default;
};

} // namespace records
