#include "TempDataDir.h"

#include "cloud/CloudError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace cloud;

TEST(Storage, PutDownloadAndDelete) {
    TempDataDir folder;
    auto backend = folder.open();
    Storage& storage = backend->storage();
    const QString path = "students/ana@example.com/documents/my cv.pdf";
    await(storage.put(path, QByteArray("%PDF-1.4 bytes")));

    const QUrl url = await(storage.downloadUrl(path));
    ASSERT_TRUE(url.isLocalFile());
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 bytes"));
    EXPECT_TRUE(url.toLocalFile().startsWith(folder.path() + "/storage/"));
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    await(storage.put(path, QByteArray("replaced")));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("replaced"));

    await(storage.remove(path));
    EXPECT_FALSE(QFile::exists(url.toLocalFile()));
    try {
        await(storage.downloadUrl(path));
        FAIL() << "a deleted file has no address";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "not-found");
    }
}

TEST(Storage, PathsCannotLeaveTheStorageFolder) {
    TempDataDir folder;
    auto backend = folder.open();
    const std::vector<QString> refused = {
        "../outside.txt",
        "students/../../outside.txt",
        "/etc/passwd",
        "students//double",
        "students\\..\\outside",
        QString("students/a") + QChar(0) + "b",
        "students/./here",
        "",
        "students/",
    };
    for (const QString& path : refused) {
        try {
            await(backend->storage().put(path, "x"));
            ADD_FAILURE() << "stored " << path.toStdString();
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "invalid-argument") << path.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(folder.path() + "/outside.txt"));
    EXPECT_FALSE(QFile::exists(folder.path() + "/../outside.txt"));
}

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.toUtf8().constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

QString storageCode(QCoro::Task<void>&& task) {
    try {
        await(std::move(task));
    } catch (const CloudError& e) {
        return e.code();
    }
    return "ok";
}

} // namespace

TEST(Storage, NeverFollowsASymbolicLink) {
    TempDataDir folder;
    auto backend = folder.open();
    Storage& storage = backend->storage();
    await(storage.put("catalog/logo.png", "png"));
    const QString root = folder.path() + "/storage";
    const QString outside = folder.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link to the database beside a real file, and a folder that is a link out of storage/.
    ASSERT_TRUE(QFile::link(folder.path() + "/velmora.db", root + "/catalog/db.png"));
    ASSERT_TRUE(QFile::link(outside, root + "/students"));

    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> { co_await storage.downloadUrl("catalog/db.png"); }()),
              "permission-denied");
    EXPECT_EQ(storageCode(storage.put("catalog/db.png", "overwritten")), "permission-denied");
    EXPECT_EQ(storageCode(storage.remove("catalog/db.png")), "permission-denied");
    EXPECT_EQ(storageCode(storage.put("students/ann@example.com/documents/cv.pdf", "x")),
              "permission-denied");
    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> {
                  co_await storage.downloadUrl("students/ann@example.com/documents/cv.pdf");
              }()),
              "permission-denied");

    EXPECT_TRUE(QFileInfo(root + "/catalog/db.png").isSymLink());
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_TRUE(QFileInfo(folder.path() + "/velmora.db").size() > 0);
    // The real file beside the link is served as before.
    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> { co_await storage.downloadUrl("catalog/logo.png"); }()),
              "ok");
}

TEST(Storage, FoldersItMakesArePrivate) {
    TempDataDir folder;
    auto backend = folder.open();
    await(backend->storage().put("students/ann@example.com/documents/cv.pdf", "x"));
    for (const char* made : {"", "/storage", "/storage/students", "/storage/students/ann@example.com",
                             "/storage/students/ann@example.com/documents"})
        EXPECT_EQ(modeOf(folder.path() + made), 0700u) << made;
    EXPECT_EQ(modeOf(folder.path() + "/storage/students/ann@example.com/documents/cv.pdf"), 0600u);
}
