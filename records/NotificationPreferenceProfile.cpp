/*
 * Converts the alert switches to and from their stored map and answers which kinds of notification
 * they let through.
 */
#include "NotificationPreferenceProfile.h"

#include "MapReader.h"

namespace records {

// Each fallback equals the member's initializer in the header, so an empty map gives the same
// profile as a default-constructed one; change both together.
NotificationPreferenceProfile NotificationPreferenceProfile::fromMap(const cloud::Map& data) {
    NotificationPreferenceProfile profile;
    profile.emailEnabled = readBool(data, "emailEnabled", true);
    profile.pushEnabled = readBool(data, "pushEnabled", false);
    profile.consultationAlerts = readBool(data, "consultationAlerts", true);
    profile.documentAlerts = readBool(data, "documentAlerts", true);
    profile.offerAlerts = readBool(data, "offerAlerts", true);
    profile.supportReplyAlerts = readBool(data, "supportReplyAlerts", true);
    profile.broadcastAlerts = readBool(data, "broadcastAlerts", true);
    return profile;
}

// The keys must stay the same as in fromMap, since a renamed key would silently read as its
// default.
cloud::Map NotificationPreferenceProfile::toMap() const {
    return cloud::Map{
        {"emailEnabled", emailEnabled},
        {"pushEnabled", pushEnabled},
        {"consultationAlerts", consultationAlerts},
        {"documentAlerts", documentAlerts},
        {"offerAlerts", offerAlerts},
        {"supportReplyAlerts", supportReplyAlerts},
        {"broadcastAlerts", broadcastAlerts},
    };
}

// Looks only at the switches for kinds, not at emailEnabled or pushEnabled. With documentAlerts
// off, "Documents" gives false, but "documents" matches no case and falls through to true.
bool NotificationPreferenceProfile::allowsKind(const QString& kind) const {
    if (kind == QLatin1String("Consultation"))
        return consultationAlerts;
    if (kind == QLatin1String("Documents"))
        return documentAlerts;
    if (kind == QLatin1String("Application"))
        return offerAlerts;
    if (kind == QLatin1String("Support"))
        return supportReplyAlerts;
    if (kind == QLatin1String("Broadcast"))
        return broadcastAlerts;
    return true;
}

} // namespace records
