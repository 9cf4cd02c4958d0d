#pragma once

#include <QByteArray>
#include <QString>

namespace cloud {

// Seals short secrets (the authenticator secrets) with a key kept in a file of the data folder, outside
// the database, so that a copy of the database alone does not give them away.
class SecretBox {
public:
    // The folder's key, made (random, mode 0600) by the first process that needs it. Throws
    // "unavailable" when it can be neither read nor made.
    static SecretBox ofFolder(const QString& dataDir);

    // "sealed:" and the base64 of a fresh nonce and the sealed bytes.
    QString seal(const QString& secret) const;
    // The secret of a sealed text; a text stored before secrets were sealed is its own secret. Throws
    // "data-loss" for a sealed text this key does not open.
    QString open(const QString& stored) const;
    static bool isSealed(const QString& stored);

private:
    explicit SecretBox(QByteArray key)
        : key_(std::move(key)) {}
    QByteArray key_;
};

} // namespace cloud
