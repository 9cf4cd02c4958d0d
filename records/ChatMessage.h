#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One message of the older per-student chat (sub-collection "chats"); written outside the
// application and only read here.
struct ChatMessage {
    QString sender;
    QString text;
    QDateTime createdAt;

    static ChatMessage fromMap(const cloud::Map& data);

    bool operator==(const ChatMessage&) const = default;
};

} // namespace records
