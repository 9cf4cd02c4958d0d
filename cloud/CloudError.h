#pragma once

#include <QString>

#include <stdexcept>

namespace cloud {

// A failure of the backend layer: a stable code ("invalid-argument", "not-found", "permission-denied",
// "unavailable", "aborted", "data-loss", or an account code such as "invalid-credential") and a readable
// message. Messages never carry document contents, passwords or secrets.
class CloudError : public std::runtime_error {
public:
    CloudError(QString code, const QString& message)
        : std::runtime_error(message.toStdString())
        , code_(std::move(code)) {}

    const QString& code() const { return code_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString code_;
};

// The refusal of the access rules.
inline CloudError permissionDenied() {
    return CloudError("permission-denied", QStringLiteral("Missing or insufficient permissions."));
}

} // namespace cloud
