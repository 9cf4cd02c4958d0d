/*
 * Reads and writes the runtime switches and holds the process-wide default key, which fromMap uses
 * when the stored one is blank. That default has to be set before configs are built, because each
 * config copies it and does not follow later changes.
 */
#include "RuntimeServiceConfig.h"

#include "MapReader.h"

#include <mutex>

namespace records {

namespace {

// Guards the string in configuredKey; both accessors below take it, and other uses of that string
// must do so too.
std::mutex keyMutex;

// A function-local static is created on first use, so the key exists even when a config is built
// during static initialization.
QString& configuredKey() {
    static QString key;
    return key;
}

} // namespace

// Returns a copy made while the lock is held, so callers never share the guarded string.
QString RuntimeServiceConfig::defaultPushWebVapidKey() {
    std::lock_guard lock(keyMutex);
    return configuredKey();
}

void RuntimeServiceConfig::setDefaultPushWebVapidKey(const QString& key) {
    std::lock_guard lock(keyMutex);
    configuredKey() = key.trimmed();
}

RuntimeServiceConfig RuntimeServiceConfig::fromMap(const cloud::Map& data) {
    RuntimeServiceConfig config;
    config.pushDeliveryEnabled = readBool(data, "pushDeliveryEnabled", false);
    const QString key = readText(data, "pushWebVapidKey").trimmed();
    // The key was trimmed first, so one made only of spaces also gives way to the default.
    config.pushWebVapidKey = key.isEmpty() ? defaultPushWebVapidKey() : key;
    config.staffMfaRequired = readBool(data, "staffMfaRequired", false);
    config.updatedAt = readOptionalDate(data, "updatedAt");
    return config;
}

// Writes the key in effect, so a default filled in by fromMap is stored like any other key.
cloud::Map RuntimeServiceConfig::toMap() const {
    return cloud::Map{
        {"pushDeliveryEnabled", pushDeliveryEnabled},
        {"pushWebVapidKey", pushWebVapidKey},
        {"staffMfaRequired", staffMfaRequired},
        {"updatedAt", timestampValue(updatedAt)},
    };
}

} // namespace records
