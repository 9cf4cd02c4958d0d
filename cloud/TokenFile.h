#pragma once

#include <QByteArray>
#include <QString>

namespace cloud {

// The persisted sign-in's file in the data folder: written to a private temporary file and renamed
// over the old one, so no other user can read it and a crash never leaves half of it. Throws CloudError
// "unavailable" when it cannot be written.
void writeTokenFile(const QString& file, const QByteArray& contents);
// The first bytes of the file, trimmed; empty when there is none.
QByteArray readTokenFile(const QString& file);
void removeTokenFile(const QString& file);

} // namespace cloud
