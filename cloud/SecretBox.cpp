/*
 * Encrypts short texts with libsodium's secretbox under one key that lives in a file of the data
 * folder. ofFolder() is the way in: it initialises libsodium, has makeKey() create the file when
 * there is none, and reads the key back through readKey(). seal() and open() then need only that
 * key, and the prefix on a sealed text tells open() what to decrypt and what to pass through.
 */
#include "SecretBox.h"

#include "CloudError.h"

#include <QDir>
#include <QFile>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

namespace {

const QString sealedPrefix = QStringLiteral("sealed:");

CloudError keyUnavailable() {
    return CloudError("unavailable", QStringLiteral("The key file in the data folder cannot be used."));
}

// One byte more than a key is asked for, so an overlong file gives 33 bytes instead of 32 and
// fails ofFolder()'s size check; an unreadable file gives none and fails it too.
QByteArray readKey(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.read(crypto_secretbox_KEYBYTES + 1);
}

// Written whole to a private temporary file and linked into place, so a second process making the key at
// the same moment finds either none or the whole of the first one's, and keeps that.
void makeKey(const QString& file) {
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    const QByteArray path = file.toUtf8();
    const QByteArray temporary = path + ".new." + QByteArray::number(::getpid());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // fchmod() sets the mode whatever the umask or a leftover file had; a short write counts as
    // failure.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, key.constData(), size_t(key.size())) == ssize_t(key.size()) &&
                   ::fsync(fd) == 0;
    if (fd >= 0)
        written = (::close(fd) == 0) && written;
    // link() never replaces an existing file, unlike rename(), so EEXIST means another process's
    // key stands and is kept.
    const bool linked = written && (::link(temporary.constData(), path.constData()) == 0 || errno == EEXIST);
    ::unlink(temporary.constData());
    sodium_memzero(key.data(), size_t(key.size()));
    if (!linked)
        throw keyUnavailable();
}

} // namespace

SecretBox SecretBox::ofFolder(const QString& dataDir) {
    if (sodium_init() < 0)
        throw keyUnavailable();
    const QString file = QDir(dataDir).filePath("factor-secrets.key");
    if (!QFile::exists(file))
        makeKey(file);
    // Read back even after makeKey(), since the key in place may be another process's.
    QByteArray key = readKey(file);
    if (key.size() != crypto_secretbox_KEYBYTES)
        throw keyUnavailable();
    return SecretBox(std::move(key));
}

bool SecretBox::isSealed(const QString& stored) {
    return stored.startsWith(sealedPrefix);
}

QString SecretBox::seal(const QString& secret) const {
    const QByteArray plain = secret.toUtf8();
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    // The result is nonce, MAC, then ciphertext: a 20-byte secret takes 24 + 16 + 20 = 60 bytes,
    // 80 characters in base64.
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), quint64(plain.size()),
                          out, reinterpret_cast<const unsigned char*>(key_.constData()));
    return sealedPrefix + QString::fromLatin1(sealed.toBase64());
}

QString SecretBox::open(const QString& stored) const {
    if (!isSealed(stored))
        return stored;
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(sealedPrefix.size()).toLatin1());
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    QByteArray plain(std::max<qsizetype>(sealed.size() - header, 0), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The length test comes first, so the subtraction below cannot go negative; a changed byte or
    // another key fails the MAC check.
    if (sealed.size() < header ||
        crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   in + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size() - crypto_secretbox_NONCEBYTES), in,
                                   reinterpret_cast<const unsigned char*>(key_.constData())) != 0)
        throw CloudError(
            "data-loss",
            QStringLiteral("A stored authenticator secret cannot be opened with this data folder's key."));
    return QString::fromUtf8(plain);
}

} // namespace cloud
