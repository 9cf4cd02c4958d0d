/*
 * Declares a push registration as a plain value that can be read from a stored map, written back
 * and compared field by field.
 */
#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

namespace records {

// One push registration of a student's device.
struct PushSubscriptionRecord {
    QString token;
    QString platform = QStringLiteral("unknown");
    QDateTime createdAt;
    QDateTime updatedAt;
    bool enabled = true;

    static PushSubscriptionRecord fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    bool operator==(const PushSubscriptionRecord&) const = default;
};

} // namespace records
