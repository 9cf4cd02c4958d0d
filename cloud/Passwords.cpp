/*
 * Checks, hashes and compares passwords with libsodium, and makes random hex strings. check judges
 * the plain text, hash turns it into a string to keep, and matches verifies a password against
 * such a string. Whatever calls the library goes through ensureSodium first.
 */
#include "Passwords.h"

#include "CloudError.h"

#include <sodium.h>

namespace cloud::Passwords {

namespace {

void ensureSodium() {
    // The static runs sodium_init once per process; it returns 1 when already started, so only a
    // negative value is a failure.
    static const int ready = sodium_init();
    if (ready < 0)
        throw CloudError("internal", QStringLiteral("The password library could not start."));
}

// Characters, not UTF-16 units: a pair of surrogates counts once.
qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text[i].isLowSurrogate())
            ++count;
    return count;
}

} // namespace

QByteArray hash(const QString& password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw CloudError("internal", QStringLiteral("The password could not be stored."));
    // The text ends at its null byte and carries its own salt and cost settings, so matches needs
    // nothing else.
    return QByteArray(out);
}

bool matches(const QByteArray& hash, const QString& password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

void spendAsMuchAsACheck(const QString& password) {
    // Made once with the same cost limits as real hashes, so the check takes like work; its result
    // is dropped.
    static const QByteArray decoy = hash(randomHex(16));
    matches(decoy, password);
}

bool tooLong(const QString& password) {
    // Units are never fewer than characters, so short texts skip the count. 600 emoji are 1,200
    // units but 600 characters.
    return password.size() > maximumLength && characterCount(password) > maximumLength;
}

void check(const QString& password) {
    if (characterCount(password) < minimumLength)
        throw CloudError("weak-password",
                         QStringLiteral("The password is too weak. Use at least 6 characters."));
    if (tooLong(password))
        throw CloudError("invalid-password",
                         QStringLiteral("The password is too long. Use at most 1,024 characters."));
    if (password.trimmed().isEmpty())
        throw CloudError(
            "invalid-password",
            QStringLiteral("The password cannot be only spaces. Use letters, digits or symbols too."));
}

QString randomHex(int bytes) {
    ensureSodium();
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), size_t(bytes));
    return QString::fromLatin1(raw.toHex());
}

bool sameSecret(const QByteArray& a, const QByteArray& b) {
    ensureSodium();
    // The lengths of the tokens compared are no secret: all are made alike.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace cloud::Passwords
