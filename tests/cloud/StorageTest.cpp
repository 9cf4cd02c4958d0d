#include "TempDataDir.h"

#include "cloud/CloudError.h"

#include <QFile>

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
