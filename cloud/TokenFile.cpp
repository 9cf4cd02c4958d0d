/*
 * Saves the persisted sign-in through a chain of system calls in which one failed step discards
 * the temporary file, and reads it back.
 */
#include "TokenFile.h"

#include "CloudError.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

void writeTokenFile(const QString& file, const QByteArray& contents) {
    const QByteArray path = file.toUtf8();
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The mode passed to open applies only to a newly created file, so fchmod also narrows a
    // leftover one. A short write counts as failure.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, contents.constData(), size_t(contents.size())) == ssize_t(contents.size()) &&
                   ::fsync(fd) == 0;
    // close stands first in the expression so the descriptor is released even after a failed
    // write.
    if (fd >= 0)
        written = (::close(fd) == 0) && written;
    if (!written || ::rename(temporary.constData(), path.constData()) != 0) {
        ::unlink(temporary.constData());
        throw CloudError("unavailable", QStringLiteral("The sign-in could not be saved in the data folder."));
    }
}

QByteArray readTokenFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.read(4096).trimmed();
}

void removeTokenFile(const QString& file) {
    QFile::remove(file);
}

} // namespace cloud
