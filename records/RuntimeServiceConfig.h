#pragma once

#include "cloud/Value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace records {

// The runtime service switches (document publicConfig/runtimeServices).
struct RuntimeServiceConfig {
    bool pushDeliveryEnabled = false;
    // The web-push (VAPID) public key; the configured default when none or a blank one is stored.
    QString pushWebVapidKey = defaultPushWebVapidKey();
    bool staffMfaRequired = false;
    std::optional<QDateTime> updatedAt;

    // A missing document reads as an empty map.
    static RuntimeServiceConfig fromMap(const cloud::Map& data);
    cloud::Map toMap() const;

    // The configured default web-push public key: the setting named by defaultPushWebVapidKeySetting,
    // installed once at start-up (empty until then).
    static QString defaultPushWebVapidKey();
    static void setDefaultPushWebVapidKey(const QString& key);
    static constexpr const char* defaultPushWebVapidKeySetting = "push/web_vapid_key";

    bool operator==(const RuntimeServiceConfig&) const = default;
};

} // namespace records
