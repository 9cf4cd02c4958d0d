#include "DataFolder.h"

#include "CloudError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

namespace {

// The folder and each missing folder above it, made private to the user.
bool makePrivateFolders(const QString& absolute) {
    const QStringList segments = absolute.split('/', Qt::SkipEmptyParts);
    QString path;
    for (const QString& segment : segments) {
        path += '/' + segment;
        if (::mkdir(path.toUtf8().constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

// A folder made before the first start (or by hand) may be open to others: it is made private when this
// user owns it, and standard error says so when it stays open.
void makeFolderPrivate(const QString& absolute) {
    const QByteArray path = absolute.toUtf8();
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || (info.st_mode & 077) == 0)
        return;
    QString why;
    if (info.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if (::chmod(path.constData(), 0700) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else
        return;
    const QString program = QCoreApplication::applicationName();
    const QString line = QStringLiteral("%1: the data folder %2 stays open to other users (mode %3): %4.")
                             .arg(program.isEmpty() ? QStringLiteral("velmora") : program, absolute,
                                  QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'), why);
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

} // namespace

QString preparedDataFolder(const QString& path) {
    if (path.trimmed().isEmpty())
        throw CloudError("unavailable", QStringLiteral("No data folder is set."));
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw CloudError("unavailable", QStringLiteral("The data folder path names a file, not a folder."));
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!makePrivateFolders(absolute))
        throw CloudError("unavailable", QStringLiteral("The data folder cannot be created."));
    makeFolderPrivate(absolute);
    return absolute;
}

} // namespace cloud
