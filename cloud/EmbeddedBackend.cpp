#include "EmbeddedBackend.h"

#include "Clock.h"
#include "CloudError.h"
#include "DataFolder.h"
#include "FolderFiles.h"
#include "SqliteRows.h"
#include "WriteBudget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace cloud {

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::open(const Settings& settings) {
    return open(settings, Access::Checked);
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::openUnchecked(const Settings& settings) {
    return open(settings, Access::Unchecked);
}

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::open(const Settings& settings, Access access) {
    if (settings.offline())
        throw CloudError("unavailable", QStringLiteral("The backend is switched off in the settings."));
    const QString folder = preparedDataFolder(settings.dataDir());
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
        // The files' ages are their modification times, on the machine's clock.
        return unreferencedFiles(documents, files, studentAddress,
                                 Timestamp{QDateTime::currentMSecsSinceEpoch() * 1000});
    };
    auto job = checkedJob(checked() ? auth_.sessionCheck() : SessionCheck(), std::move(find));
    co_return co_await worker_.run(std::move(job));
}

} // namespace cloud
