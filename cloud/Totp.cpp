/*
 * Makes and checks authenticator codes, with liboath doing the base32 and code computation and
 * libsodium the randomness, wiping and comparison. A secret travels as base32 text; decodeSecret
 * turns it into the key bytes that code and matchingStep take. The only state kept between calls
 * is the result of starting liboath.
 */
#include "Totp.h"

#include "CloudError.h"

#include <QUrl>

#include <liboath/oath.h>
#include <sodium.h>

#include <cstdlib>

namespace cloud {

namespace {

void ensureOath() {
    // Runs once, on the first call, and the result is kept, so after a failed start later calls
    // throw too.
    static const int ready = oath_init();
    if (ready != OATH_OK)
        throw CloudError("internal", QStringLiteral("The authenticator code library could not start."));
}

} // namespace

QString Totp::generateSecret() {
    ensureOath();
    if (sodium_init() < 0)
        throw CloudError("internal", QStringLiteral("The random number source could not start."));
    unsigned char key[20];
    randombytes_buf(key, sizeof key);
    char* out = nullptr;
    size_t length = 0;
    const int rc = oath_base32_encode(reinterpret_cast<const char*>(key), sizeof key, &out, &length);
    // Wiped before the result is checked, so the raw key is cleared on the failure path too.
    sodium_memzero(key, sizeof key);
    if (rc != OATH_OK)
        throw CloudError("internal", QStringLiteral("A second-factor secret could not be made."));
    QString secret = QString::fromLatin1(out, qsizetype(length));
    sodium_memzero(out, length);
    std::free(out);
    secret.remove('=');
    return secret;
}

QByteArray Totp::decodeSecret(const QString& secret) {
    ensureOath();
    // The decoder gets padded text, so the "=" signs that generateSecret strips are put back: 26
    // characters gain six to reach 32.
    QByteArray text = secret.toUpper().remove(' ').toLatin1();
    while (text.size() % 8 != 0)
        text.append('=');
    char* out = nullptr;
    size_t length = 0;
    if (text.isEmpty() || oath_base32_decode(text.constData(), size_t(text.size()), &out, &length) != OATH_OK)
        throw CloudError("invalid-argument", QStringLiteral("The second-factor secret is not valid."));
    QByteArray key(out, qsizetype(length));
    sodium_memzero(out, length);
    std::free(out);
    return key;
}

QString Totp::code(const QByteArray& key, qint64 unixSeconds, int codeDigits) {
    ensureOath();
    char out[16] = {};
    if (oath_totp_generate(key.constData(), size_t(key.size()), time_t(unixSeconds), stepSeconds, 0,
                           unsigned(codeDigits), out) != OATH_OK)
        throw CloudError("internal", QStringLiteral("An authenticator code could not be computed."));
    return QString::fromLatin1(out);
}

std::optional<qint64> Totp::matchingStep(const QByteArray& key, const QString& code, qint64 unixSeconds) {
    if (code.size() != digits)
        return std::nullopt;
    // The length check above guarantees the six bytes that the constant-time comparison reads.
    const QByteArray typed = code.toLatin1();
    const qint64 step = unixSeconds / stepSeconds;
    // At 100 seconds the step is 3, so the codes for 60, 90 and 120 seconds are tried. The result
    // is the step that matched, which may not be the current one.
    for (qint64 candidate : {step - 1, step, step + 1}) {
        const QByteArray expected = Totp::code(key, candidate * stepSeconds).toLatin1();
        if (sodium_memcmp(expected.constData(), typed.constData(), size_t(digits)) == 0)
            return candidate;
    }
    return std::nullopt;
}

QString Totp::setupUrl(const QString& secret, const QString& account, const QString& issuer) {
    // A ":" inside the issuer or account becomes %3A, leaving the bare one below as the label's
    // separator.
    const QString encodedIssuer = QString::fromLatin1(QUrl::toPercentEncoding(issuer));
    const QString encodedAccount = QString::fromLatin1(QUrl::toPercentEncoding(account));
    return "otpauth://totp/" + encodedIssuer + ':' + encodedAccount +
           "?secret=" + QString::fromLatin1(QUrl::toPercentEncoding(secret)) + "&issuer=" + encodedIssuer;
}

} // namespace cloud
