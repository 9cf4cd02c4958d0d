#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cloud {

// Time-based one-time codes (RFC 6238: HMAC-SHA-1, 30-second steps, counted from the epoch) and the
// base32 secrets (RFC 4648) that authenticator apps take.
class Totp {
public:
    static constexpr int stepSeconds = 30;
    static constexpr int digits = 6;

    // A new random secret of 20 bytes, base32 encoded without padding.
    static QString generateSecret();
    // The key bytes of a base32 secret (blanks and case ignored); "invalid-argument" when it is not base32.
    static QByteArray decodeSecret(const QString& secret);
    // The code of the key at that time.
    static QString code(const QByteArray& key, qint64 unixSeconds, int codeDigits = digits);
    // The time step whose code equals the given one, looking one step back and one ahead; none when
    // no step matches.
    static std::optional<qint64> matchingStep(const QByteArray& key, const QString& code, qint64 unixSeconds);
    // otpauth://totp/<issuer>:<account>?secret=<secret>&issuer=<issuer>, with the label and the
    // issuer percent-encoded.
    static QString setupUrl(const QString& secret, const QString& account, const QString& issuer);
};

} // namespace cloud
