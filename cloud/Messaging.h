#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace cloud {

// Push messaging on this device. The desktop has no push service: there is never a device token, and
// deleting the token has nothing to remove. Both complete on a later turn of the event loop.
class Messaging {
public:
    bool isSupported() const { return false; }
    // This device's push token: none on the desktop.
    QCoro::Task<std::optional<QString>> getToken();
    // Succeeds: there is no token to delete.
    QCoro::Task<void> deleteToken();
};

} // namespace cloud
