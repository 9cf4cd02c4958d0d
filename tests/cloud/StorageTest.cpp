/*
 * Exercises the embedded backend's file storage: async Storage calls, and the FolderFiles class
 * that works on the same folder and the stored_files table over a database connection. Each test
 * opens a backend on its own TempDataDir and compares what a call reports with what then lies
 * under storage/. Backends from open() take puts with no sign-in; those from openChecked() judge
 * each call by the signed-in account, so SignedInStorage must sign somebody in first. Refusals are
 * compared by CloudError code, mostly through storageCode.
 */
#include "TempDataDir.h"

#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/FileKinds.h"
#include "cloud/FolderFiles.h"
#include "cloud/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace cloud;

TEST(Storage, PutDownloadAndDelete) {
    TempDataDir folder;
    auto backend = folder.open();
    Storage& storage = backend->storage();
    const QString path = "students/ana@example.com/documents/my cv.pdf";
    // No folder is made beforehand, so put has to create the whole chain of parents. The blank
    // inside the file name is allowed.
    await(storage.put(path, QByteArray("%PDF-1.4 bytes")));

    const QUrl url = await(storage.downloadUrl(path));
    ASSERT_TRUE(url.isLocalFile());
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("%PDF-1.4 bytes"));
    EXPECT_TRUE(url.toLocalFile().startsWith(folder.path() + "/storage/"));
    // The mask keeps the group and other read bits, so equality with an empty set means that
    // neither is set.
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    await(storage.put(path, QByteArray("replaced")));
    // An open QFile refuses a second open(), and a fresh open is needed to be sure of reading the
    // file that now has this name.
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
    // Both "../outside.txt" and "students/../../outside.txt" would resolve to outside.txt in the
    // data folder, one level above storage/. The NUL matters because a C file call would stop
    // there and see "students/a". The empty path and the trailing slash name no file at all.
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
            // ADD_FAILURE lets the loop go on to the remaining paths, where FAIL would leave the
            // test.
            ADD_FAILURE() << "stored " << path.toStdString();
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "invalid-argument") << path.toStdString();
        }
    }
    // The first place is where the escaping paths of the table would land, the second is one level
    // further up.
    EXPECT_FALSE(QFile::exists(folder.path() + "/outside.txt"));
    EXPECT_FALSE(QFile::exists(folder.path() + "/../outside.txt"));
}

namespace {

// Permission bits of the entry itself: lstat does not follow a link, and the mask drops the file
// type. If lstat fails, the expectation is recorded and the zeroed struct gives 0.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.toUtf8().constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Runs a task to its end and reduces it to a comparable word: the error's code, or "ok". Only
// CloudError is caught, so an exception of another type still fails the test.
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
    // This put also creates storage/catalog, which the link below needs as its parent.
    // storage/students does not exist yet, so that name is free for the second link.
    await(storage.put("catalog/logo.png", "png"));
    const QString root = folder.path() + "/storage";
    const QString outside = folder.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    // A link to the database beside a real file, and a folder that is a link out of storage/.
    ASSERT_TRUE(QFile::link(folder.path() + "/velmora.db", root + "/catalog/db.png"));
    ASSERT_TRUE(QFile::link(outside, root + "/students"));

    // storageCode takes a Task<void>, so a small coroutine awaits the address and drops it. The
    // closure captures by reference and must outlive the coroutine; as a temporary it lives until
    // the whole comparison is done.
    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> { co_await storage.downloadUrl("catalog/db.png"); }()),
              "permission-denied");
    EXPECT_EQ(storageCode(storage.put("catalog/db.png", "overwritten")), "permission-denied");
    EXPECT_EQ(storageCode(storage.remove("catalog/db.png")), "permission-denied");
    // Here the link is the first folder of the path, not its last name, so checking the final name
    // alone would let the file land in outside/.
    EXPECT_EQ(storageCode(storage.put("students/ann@example.com/documents/cv.pdf", "x")),
              "permission-denied");
    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> {
                  co_await storage.downloadUrl("students/ann@example.com/documents/cv.pdf");
              }()),
              "permission-denied");

    // The refused remove left the link in place, the refused put made no folders behind the linked
    // one, and the database behind the link was not emptied.
    EXPECT_TRUE(QFileInfo(root + "/catalog/db.png").isSymLink());
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_TRUE(QFileInfo(folder.path() + "/velmora.db").size() > 0);
    // The real file beside the link is served as before.
    EXPECT_EQ(storageCode([&]() -> QCoro::Task<void> { co_await storage.downloadUrl("catalog/logo.png"); }()),
              "ok");
}

TEST(Storage, TheFolderRowsReadAndListNoLink) {
    TempDataDir folder;
    auto backend = folder.open();
    EmbeddedStorage& storage = backend->storage();
    await(storage.put("catalog/logo.png", "png"));
    await(storage.put("students/bob@example.com/documents/cv.pdf", "cv"));
    QTemporaryDir outside;
    // Opening for writing creates the file, and the temporary closes it at once. With a real file
    // behind the links, a refusal cannot be mistaken for a missing target.
    ASSERT_TRUE(QFile(outside.filePath("keep.txt")).open(QIODevice::WriteOnly));
    const QString root = storage.root();
    ASSERT_TRUE(QFile::link(folder.path() + "/velmora.db", root + "/catalog/db.png"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/students/linked"));
    // This link sits inside a folder that gets listed, while "linked" is also asked for by name.
    ASSERT_TRUE(QFile::link(outside.path(), root + "/students/bob@example.com/documents/inner"));

    // The lambda uses the test's locals by reference, which relies on runBlocking returning only
    // after it has run.
    backend->worker().runBlocking([&](SqliteConnection& db) {
        FolderFiles rows(db, root);
        EXPECT_EQ(rows.readFile("catalog/logo.png"), "png");
        // The synchronous counterpart of storageCode, for FolderFiles methods that throw directly
        // instead of returning a task.
        auto code = [](const std::function<void()>& call) -> QString {
            try {
                call();
            } catch (const CloudError& error) {
                return error.code();
            }
            return "ok";
        };
        // Three positions of a link: as the file itself, as a folder on the way to a file, and as
        // the folder a listing starts from.
        EXPECT_EQ(code([&] { rows.readFile("catalog/db.png"); }), "permission-denied");
        EXPECT_EQ(code([&] { rows.readFile("students/linked/keep.txt"); }), "permission-denied");
        EXPECT_EQ(code([&] { rows.filesBelow("students/linked"); }), "permission-denied");
        QStringList listed;
        for (const StoredFile& file : rows.filesBelow("students"))
            listed << file.path;
        // A link met during a listing is skipped without an error, unlike one named by the caller.
        // Had either link been followed, a keep.txt would appear here.
        EXPECT_EQ(listed, QStringList{"students/bob@example.com/documents/cv.pdf"});
        EXPECT_EQ(rows.filesBelow("catalog").size(), 1u);

        // A put that cannot take its place records no uploader.
        EXPECT_EQ(code([&] {
                      // "documents" is already a folder, so no file can take that name. The error
                      // has to undo the stored_files row along with the put.
                      rows.atomically(
                          [&] { rows.putFile("students/bob@example.com/documents", "ann", "x"); });
                  }),
                  "unavailable");
        // count(*) yields one row even when nothing matches, so step() must succeed and the number
        // itself must be 0.
        Statement recorded = db.prepare("SELECT count(*) FROM stored_files WHERE stored_by = 'ann'");
        ASSERT_TRUE(recorded.step());
        EXPECT_EQ(recorded.integer(0), 0);

        // A folder's removal takes the uploaders of its files with them, whatever characters its name
        // holds, and only theirs.
        for (const QString name : {QStringLiteral("plain"), QStringLiteral("émoji 😀 folder")}) {
            const QString below = "students/bob@example.com/" + name;
            rows.atomically([&] {
                // The two folder names share a beginning, such as "plain" and "plain kept". A
                // removal that matched the bare prefix without its closing slash would take the
                // rows of both. The emoji is one code point but two UTF-16 units and four UTF-8
                // bytes, so a prefix length counted in one unit would be wrong in another.
                rows.putFile(below + "/a.pdf", "carl", "a");
                rows.putFile(below + " kept/b.pdf", "carl", "b");
            });
            rows.atomically([&] { rows.removeFolder(below); });
            Statement left = db.prepare("SELECT path FROM stored_files WHERE stored_by = 'carl'");
            QStringList paths;
            while (left.step())
                paths << left.text(0);
            EXPECT_EQ(paths, QStringList{below + " kept/b.pdf"});
            // Both rounds store as the same uploader, so this round's remaining row must go or the
            // next round's query would find it too.
            rows.atomically([&] { rows.removeFolder(below + " kept"); });
        }
    });
}

TEST(Storage, FoldersItMakesArePrivate) {
    TempDataDir folder;
    auto backend = folder.open();
    await(backend->storage().put("students/ann@example.com/documents/cv.pdf", "x"));
    // The empty entry is the data folder itself. Every level down to the file's parent must be
    // 0700, as a loose mode on any of them would show its names to other users of the machine.
    for (const char* made : {"", "/storage", "/storage/students", "/storage/students/ann@example.com",
                             "/storage/students/ann@example.com/documents"})
        EXPECT_EQ(modeOf(folder.path() + made), 0700u) << made;
    // 0600 lets the owner read and write; the execute bit that folders need for entering them is
    // absent on files.
    EXPECT_EQ(modeOf(folder.path() + "/storage/students/ann@example.com/documents/cv.pdf"), 0600u);
}

namespace {

// A checked backend with a staff member and a student, signed in as asked.
class SignedInStorage {
public:
    // The student's address is also the name of her folder below students/ in the paths used here.
    static constexpr const char* ann = "ann@example.com";
    static constexpr const char* lee = "lee@velmora.example";

    // Accounts are made through EmbeddedOwner, with nobody signed in. The bool decides the role:
    // false for the student, true for the staff member. Both get the password that signInAs uses.
    SignedInStorage() {
        EmbeddedOwner owner(*backend);
        owner.createAccount(ann, "secret pass", false, "Ann");
        owner.createAccount(lee, "secret pass", true, "Lee");
    }
    // Switches accounts within one backend, signing out whoever is there first; the first call
    // finds nobody to sign out.
    void signInAs(const QString& email) {
        if (backend->auth().currentUser())
            await(backend->auth().signOut());
        await(backend->auth().signInWithEmailAndPassword(email, "secret pass"));
    }
    // Reads the disk directly, past the access rules, so the result does not depend on who is
    // signed in. "(none)" tells a file that cannot be opened from an empty one.
    QByteArray bytesAt(const QString& path) const {
        QFile file(folder.path() + "/storage/" + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    // The order of these two members matters: the backend's initialiser uses the folder, and
    // destruction in reverse closes the backend before its folder object goes.
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.openChecked();
};

} // namespace

TEST(Storage, AStudentNeverStoresOverAFileAndDeletesOnlyTheirOwn) {
    SignedInStorage data;
    Storage& storage = data.backend->storage();
    const QString sent = "students/ann@example.com/direct_messages/1-offer.pdf";
    const QString shared = "students/ann@example.com/staff_documents/offer.pdf";
    // Staff store first, so that the student then meets files in her own folder that someone else
    // put there.
    data.signInAs(SignedInStorage::lee);
    await(storage.put(sent, "%PDF-1.7 from staff"));
    await(storage.put(shared, "%PDF-1.7 shared"));

    data.signInAs(SignedInStorage::ann);
    EXPECT_EQ(storageCode(storage.put(sent, "%PDF-1.7 forged")), "permission-denied");
    EXPECT_EQ(storageCode(storage.remove(sent)), "permission-denied");
    EXPECT_EQ(storageCode(storage.put(shared, "%PDF-1.7 forged")), "permission-denied");
    EXPECT_EQ(storageCode(storage.remove(shared)), "permission-denied");
    EXPECT_EQ(storageCode(storage.removeFolder("students/ann@example.com/direct_messages")),
              "permission-denied");
    EXPECT_EQ(data.bytesAt(sent), "%PDF-1.7 from staff");
    EXPECT_EQ(data.bytesAt(shared), "%PDF-1.7 shared");

    // Her own: stored once, never over, deleted by her.
    const QString own = "students/ann@example.com/direct_messages/2-cv.pdf";
    EXPECT_EQ(storageCode(storage.put(own, "%PDF-1.7 mine")), "ok");
    // Even her own file cannot be replaced in place; she has to delete it first, as the lines
    // below do.
    EXPECT_EQ(storageCode(storage.put(own, "%PDF-1.7 again")), "permission-denied");
    EXPECT_EQ(data.bytesAt(own), "%PDF-1.7 mine");
    EXPECT_EQ(storageCode(storage.remove(own)), "ok");
    EXPECT_EQ(storageCode(storage.put(own, "%PDF-1.7 new")), "ok") << "a deleted file's name is free";
    EXPECT_EQ(storageCode(storage.remove(own)), "ok");

    // Staff replace and delete what is in a student's folders, whoever stored it; a file staff
    // replaced is theirs from then on.
    EXPECT_EQ(storageCode(storage.put(own, "%PDF-1.7 hers")), "ok");
    data.signInAs(SignedInStorage::lee);
    EXPECT_EQ(storageCode(storage.put(own, "%PDF-1.7 corrected")), "ok");
    data.signInAs(SignedInStorage::ann);
    // The same call succeeded while she was the recorded uploader. The staff replacement moved
    // that record, and her right to delete went with it.
    EXPECT_EQ(storageCode(storage.remove(own)), "permission-denied");
    EXPECT_EQ(data.bytesAt(own), "%PDF-1.7 corrected");
    data.signInAs(SignedInStorage::lee);
    EXPECT_EQ(storageCode(storage.remove(own)), "ok");
    EXPECT_EQ(storageCode(storage.remove(sent)), "ok");
}

TEST(Storage, WhatAStudentStoresObeysTheUploadLimits) {
    SignedInStorage data;
    Storage& storage = data.backend->storage();
    data.signInAs(SignedInStorage::ann);
    const QString folder = "students/ann@example.com/documents/";
    struct Row {
        QString name;
        QByteArray bytes;
        QString code;
    };
    // The size limit is inclusive: maxStudentUploadBytes passes and one byte more does not. Names
    // and contents are both judged: a .pdf holding PNG or ELF bytes is refused, while the plain
    // 'x' bytes of limit.pdf pass, so a PDF signature is not demanded. The ELF literal is split
    // because "\x7f" would otherwise take the E as another hex digit, and its length, 1 + 3 + 3 =
    // 7, is given explicitly.
    const Row rows[] = {
        {"limit.pdf", QByteArray(maxStudentUploadBytes, 'x'), "ok"},
        {"over.pdf", QByteArray(maxStudentUploadBytes + 1, 'x'), "permission-denied"},
        {"notes.txt", "plain text", "permission-denied"},
        {"setup.exe", "MZ\x90\x00", "permission-denied"},
        {"program.pdf",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7),
         "permission-denied"},
        {"photo.png", "\x89PNG\r\n\x1a\n....", "ok"},
        {"photo.pdf", "\x89PNG\r\n\x1a\n....", "permission-denied"},
        {"letter.docx", "PK\x03\x04....", "ok"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(storageCode(storage.put(folder + row.name, row.bytes)), row.code) << row.name.toStdString();
        // A refused put must leave no file behind. Each name occurs once in the table, so an
        // earlier row cannot have created it.
        EXPECT_EQ(QFile::exists(data.folder.path() + "/storage/" + folder + row.name), row.code == "ok")
            << row.name.toStdString();
    }
    // Staff files are judged by the store's share flow, not here.
    data.signInAs(SignedInStorage::lee);
    EXPECT_EQ(storageCode(storage.put("students/ann@example.com/staff_documents/pack.pdf",
                                      QByteArray(maxStudentUploadBytes + 1, 'x'))),
              "ok");
}

TEST(Storage, NamesThatHideOrReverseCharactersAreRefused) {
    TempDataDir folder;
    auto backend = folder.open();
    // U+202E reverses the display of what follows, so "cv" + U+202E + "fdp.exe" looks like
    // "cvexe.pdf". U+200B has no width and makes two different names look the same. Blanks are
    // refused at either end of a name, and the last row shows that this holds for folder names
    // too.
    const QString refused[] = {
        QString("students/ann@example.com/documents/cv") + QChar(0x202E) + "fdp.exe",
        "students/ann@example.com/documents/cv.pdf ",
        "students/ann@example.com/documents/ cv.pdf",
        QString("students/ann@example.com/documents/cv") + QChar(0x200B) + ".pdf",
        "students/ann@example.com /documents/cv.pdf",
    };
    for (const QString& path : refused) {
        EXPECT_EQ(storageCode(backend->storage().put(path, "%PDF-1.7")), "invalid-argument")
            << path.toStdString();
        // Nothing is stored under these names, so "invalid-argument" rather than "not-found" shows
        // that remove judges the name before it looks for the file.
        EXPECT_EQ(storageCode(backend->storage().remove(path)), "invalid-argument") << path.toStdString();
    }
    // The refusal comes before any parent folder is made.
    EXPECT_FALSE(QFileInfo::exists(folder.path() + "/storage/students"));
    EXPECT_EQ(storageCode(backend->storage().put("students/ann@example.com/documents/my cv.pdf", "x")), "ok");
}
