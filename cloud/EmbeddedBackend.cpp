#include "EmbeddedBackend.h"

#include "Clock.h"
#include "CloudError.h"
#include "FolderFiles.h"
#include "SqliteRows.h"
#include "WriteBudget.h"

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

QString preparedFolder(const QString& path) {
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

} // namespace

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::open(const Settings& settings) {
    return open(settings, Access::Checked);
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::openUnchecked(const Settings& settings) {
    return open(settings, Access::Unchecked);
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::open(const Settings& settings, Access access) {
    if (settings.offline())
        throw CloudError("unavailable", QStringLiteral("The backend is switched off in the settings."));
    const QString folder = preparedFolder(settings.dataDir());
    return std::unique_ptr<EmbeddedBackend>(new EmbeddedBackend(settings, folder, access));
}

EmbeddedBackend::EmbeddedBackend(const Settings& settings, const QString& dataDir, Access access)
    : settings_(settings)
    , dataDir_(dataDir)
    , access_(access)
    , worker_(QDir(dataDir).filePath("velmora.db"))
    , database_(worker_)
    , storage_(worker_, QDir(dataDir).filePath("storage"))
    , auth_(worker_, database_.store(), settings_, dataDir)
    // The file rules read nothing but the request.
    , fileRules_({}) {
    if (access_ == Access::Unchecked)
        return;
    // Who is asking is taken when the call is made; the rules then decide it on the worker, inside the
    // transaction of the call, so what they read is what the call meets.
    database_.setAccessCheck([this] {
        return AccessCheck([who = principal()](const AccessRequest& request, DocumentRows& rows) {
            checkByRules(who, request, rows);
        });
    });
    database_.setSessionCheck([this] { return auth_.sessionCheck(); });
    worker_.runBlocking([](SqliteConnection& db) { SqliteRows::createSchema(db); });
    database_.setWriteCharge([this]() -> WriteCharge {
        return [who = principal()](DocumentRows& rows, const std::vector<AccessRequest>& writes) {
            WriteBudget::charge(rows, who, writes);
        };
    });
    storage_.setSessionCheck([this] { return auth_.sessionCheck(); });
    // Who is asking is taken when the call is made; the file rules read nothing but the request.
    storage_.setAccessCheck([this] {
        const Principal who = principal();
        return EmbeddedStorage::Caller{
            who.email, [this, who](const FileRequest& request) { fileRules_.checkFile(who, request); }};
    });
}

QCoro::Task<std::vector<UnreferencedFile>> EmbeddedBackend::unreferencedFilesOf(QString studentAddress) {
    const Principal who = principal();
    if (checked() && (who.role == Principal::Role::Nobody ||
                      (who.role == Principal::Role::Student && who.email != studentAddress))) {
        co_await worker_.nextTurn();
        throw permissionDenied();
    }
    auto find = [this, studentAddress](SqliteConnection& db) {
        SqliteRows documents(db, database_.store());
        FolderFiles files(db, storage_.root());
        return unreferencedFiles(documents, files, studentAddress, QDateTime::currentDateTimeUtc());
    };
    auto job = checkedJob(checked() ? auth_.sessionCheck() : SessionCheck(), std::move(find));
    co_return co_await worker_.run(std::move(job));
}

} // namespace cloud
