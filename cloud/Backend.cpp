#include "Backend.h"

#include "CloudError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cloud {

namespace {

QString preparedFolder(const QString& path) {
    if (path.trimmed().isEmpty())
        throw CloudError("unavailable", QStringLiteral("No data folder is set."));
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw CloudError("unavailable", QStringLiteral("The data folder path names a file, not a folder."));
    if (!QDir().mkpath(path))
        throw CloudError("unavailable", QStringLiteral("The data folder cannot be created."));
    const QString absolute = QDir(path).absolutePath();
    if (!info.exists())
        QFile::setPermissions(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return absolute;
}

} // namespace

std::unique_ptr<Backend> Backend::open(const Settings& settings) {
    if (settings.offline())
        throw CloudError("unavailable", QStringLiteral("The backend is switched off in the settings."));
    const QString folder = preparedFolder(settings.dataDir());
    return std::unique_ptr<Backend>(new Backend(settings, folder));
}

Backend::Backend(const Settings& settings, const QString& dataDir)
    : settings_(settings)
    , dataDir_(dataDir)
    , worker_(QDir(dataDir).filePath("velmora.db"))
    , database_(worker_)
    , storage_(worker_, QDir(dataDir).filePath("storage")) {}

} // namespace cloud
