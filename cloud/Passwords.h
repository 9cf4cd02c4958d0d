#pragma once

#include <QByteArray>
#include <QString>

namespace cloud {

// Passwords as the accounts keep them: Argon2id hashes (libsodium's interactive limits, 64 MiB each).
namespace Passwords {

inline constexpr int minimumLength = 6;
// Longer passwords are refused before they are hashed, at sign-in as when they are set.
inline constexpr int maximumLength = 1024;

QByteArray hash(const QString& password);
bool matches(const QByteArray& hash, const QString& password);
// Checks the password against a hash no password matches, so that an unknown address costs as much
// as a wrong password.
void spendAsMuchAsACheck(const QString& password);
// Longer than any password that can be set, counted in characters.
bool tooLong(const QString& password);
// Throws "weak-password" for a password shorter than the minimum, "invalid-password" for one longer
// than the maximum (both counted in characters) or of white space only.
void check(const QString& password);

// Random identifiers and tokens, hex encoded.
QString randomHex(int bytes);
// Whether two secrets are the same, in a time that tells nothing of where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b);

} // namespace Passwords

} // namespace cloud
