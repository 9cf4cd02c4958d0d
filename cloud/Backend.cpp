#include "Backend.h"

#include "Clock.h"
#include "CloudError.h"
#include "WriteBudget.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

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

QString preparedFolder(const QString& path) {
    if (path.trimmed().isEmpty())
        throw CloudError("unavailable", QStringLiteral("No data folder is set."));
    const QFileInfo info(path);
    if (info.exists() && !info.isDir())
        throw CloudError("unavailable", QStringLiteral("The data folder path names a file, not a folder."));
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (!makePrivateFolders(absolute))
        throw CloudError("unavailable", QStringLiteral("The data folder cannot be created."));
    return absolute;
}

} // namespace

std::unique_ptr<Backend> Backend::open(const Settings& settings) {
    return open(settings, Access::Checked);
}

std::unique_ptr<Backend> Backend::openUnchecked(const Settings& settings) {
    return open(settings, Access::Unchecked);
}

std::unique_ptr<Backend> Backend::open(const Settings& settings, Access access) {
    if (settings.offline())
        throw CloudError("unavailable", QStringLiteral("The backend is switched off in the settings."));
    const QString folder = preparedFolder(settings.dataDir());
    return std::unique_ptr<Backend>(new Backend(settings, folder, access));
}

Backend::Backend(const Settings& settings, const QString& dataDir, Access access)
    : settings_(settings)
    , dataDir_(dataDir)
    , access_(access)
    , worker_(QDir(dataDir).filePath("velmora.db"))
    , database_(worker_)
    , storage_(worker_, QDir(dataDir).filePath("storage"))
    , auth_(worker_, database_.store(), settings_, dataDir)
    , messaging_(worker_)
    // A rule that looks at a stored document reads it on the worker, after the writes queued before it.
    , rules_([this](const Path& document) -> std::optional<Map> {
        auto read = [this, document](SqliteConnection& db) { return database_.store().get(db, document); };
        DocumentSnapshot snapshot = worker_.runBlocking(std::move(read));
        if (!snapshot.exists)
            return std::nullopt;
        return snapshot.data;
    }) {
    if (access_ == Access::Unchecked)
        return;
    database_.setAccessCheck([this](const AccessRequest& request) { rules_.check(principal(), request); });
    database_.setSessionCheck([this] { return auth_.sessionCheck(); });
    worker_.runBlocking([](SqliteConnection& db) { WriteBudget::createSchema(db); });
    database_.setWriteCharge([this]() -> WriteCharge {
        return [who = principal()](SqliteConnection& db, const std::vector<AccessRequest>& writes) {
            WriteBudget::charge(db, who, writes, Clock::micros());
        };
    });
    storage_.setSessionCheck([this] { return auth_.sessionCheck(); });
    storage_.setAccessCheck([this](Storage::Operation operation, const QString& path) {
        rules_.checkFile(principal(), operation, path);
    });
}

} // namespace cloud
