#pragma once

#include "cloud/Value.h"

#include <QString>

namespace records {

// A student's alert switches (the map "notificationPreferences" of the student document).
struct NotificationPreferenceProfile {
    bool emailEnabled = true;
    bool pushEnabled = false;
    bool consultationAlerts = true;
    bool documentAlerts = true;
    bool offerAlerts = true;
    bool supportReplyAlerts = true;
    bool broadcastAlerts = true;

    static NotificationPreferenceProfile fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // Whether a notification of this kind (compared exactly) may reach the student; kinds without a
    // switch of their own are always allowed. The channels are decided elsewhere.
    bool allowsKind(const QString& kind) const;

    bool operator==(const NotificationPreferenceProfile&) const = default;
};

} // namespace records
