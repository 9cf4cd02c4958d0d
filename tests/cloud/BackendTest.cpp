/*
 * Tests opening the embedded backend on a temporary data folder: the modes it leaves on files and
 * folders, the error code for a folder it cannot use, and data shared between processes. Where a
 * second process is needed, PEER_PROGRAM is started with the folder, a command and its arguments,
 * and judged by its exit code and output. The last test loads settings from environment variables
 * and an ini file instead.
 */
#include "TempDataDir.h"

#include "cloud/CloudError.h"

#include <QFile>
#include <QProcess>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

using namespace cloud;

namespace {

// Gives the code of the CloudError thrown on opening, or "opened", so an unexpected success shows
// up as a plain string mismatch.
QString openError(const Settings& settings) {
    try {
        Backend::open(settings);
    } catch (const CloudError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        return e.code();
    }
    return "opened";
}

// EXPECT is used because gtest's ASSERT macros do not compile in a function that returns a value.
// The output is trimmed so that callers can compare it without the line break at its end.
QString runPeer(const QStringList& args) {
    QProcess peer;
    peer.start(PEER_PROGRAM, args);
    EXPECT_TRUE(peer.waitForFinished(20000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(Backend, OpensAPrivateDatabaseInTheDataFolder) {
    TempDataDir folder;
    auto backend = folder.open();
    EXPECT_EQ(backend->dataDir(), folder.path());
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() + "/velmora.db").toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Backend, MakesTheDataFolderAndTheFoldersAboveItPrivate) {
    TempDataDir folder;
    Settings settings = folder.settings();
    // Neither level exists yet, so opening has to make the whole chain, and each folder in it must
    // come out closed to others.
    settings.set("data_dir", folder.path() + "/nested/deeper");
    auto backend = EmbeddedBackend::openUnchecked(settings);
    for (const QString& made : {folder.path(), folder.path() + "/nested", folder.path() + "/nested/deeper"}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.toUtf8().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made.toStdString();
    }
}

TEST(Backend, MakesADataFolderMadeBeforeItsFirstStartPrivateAndSaysWhenItCannot) {
    auto prepared = [](const TempDataDir& folder) {
        EXPECT_TRUE(QDir().mkpath(folder.path()));
        // mkpath applies the umask, so the open mode is set explicitly.
        EXPECT_EQ(::chmod(folder.path().toUtf8().constData(), 0755), 0);
    };
    auto mode = [](const TempDataDir& folder) {
        struct stat info {};
        EXPECT_EQ(::stat(folder.path().toUtf8().constData(), &info), 0);
        return info.st_mode & 0777;
    };
    // What a second process opening the folder writes on standard error.
    auto openedBy = [](const TempDataDir& folder) {
        QProcess peer;
        peer.start(PEER_PROGRAM, {folder.path(), "get", "leads", "none"});
        EXPECT_TRUE(peer.waitForFinished(20000));
        EXPECT_EQ(peer.exitCode(), 0);
        return QString::fromLocal8Bit(peer.readAllStandardError());
    };

    TempDataDir own;
    prepared(own);
    EXPECT_EQ(openedBy(own), "");
    EXPECT_EQ(mode(own), 0700u);

    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    TempDataDir theirs;
    prepared(theirs);
    ASSERT_EQ(::chown(theirs.path().toUtf8().constData(), 65534, 65534), 0);
    EXPECT_TRUE(
        openedBy(theirs).contains(": the data folder " + theirs.path() +
                                  " stays open to other users (mode 0755): it belongs to another user.\n"));
    // Even root leaves the mode of a folder that belongs to someone else as it was and only warns.
    EXPECT_EQ(mode(theirs), 0755u);
}

TEST(Backend, ReportsEveryFolderItCannotUse) {
    TempDataDir folder;
    Settings offline = folder.settings();
    offline.set("backend/offline", "true");
    EXPECT_EQ(openError(offline), "unavailable");

    Settings empty = folder.settings();
    empty.set("data_dir", "");
    EXPECT_EQ(openError(empty), "unavailable");

    // A file where the folder should be.
    QFile blocker(folder.path());
    // This works only while no folder exists at the path, so the two refusals above must not have
    // made one.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(openError(folder.settings()), "unavailable");
}

TEST(Backend, ADamagedDatabaseFileIsReportedNotUsed) {
    TempDataDir folder;
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    QFile damaged(folder.path() + "/velmora.db");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The content is what matters here: SQLite takes an empty file as a new database, yet refuses
    // one that lacks its header.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();
    EXPECT_EQ(openError(folder.settings()), "unavailable");
}

TEST(Backend, TwoProcessesShareOneFolder) {
    TempDataDir folder;
    auto backend = folder.open();
    await(backend->database().set(Path{"leads", "mine"}, Map{{"from", "first"}}));

    EXPECT_EQ(runPeer({folder.path(), "get", "leads", "mine"}), R"({"from":"first"})");
    // {"$timestamp":5} is how a Timestamp is written as JSON text; it must come back as
    // Timestamp{5}, not as a map.
    runPeer({folder.path(), "set", "leads", "theirs", R"({"from":"second","at":{"$timestamp":5}})"});
    const auto theirs = await(backend->database().get(Path{"leads", "theirs"}));
    ASSERT_TRUE(theirs.exists);
    EXPECT_EQ(theirs.data, (Map{{"from", "second"}, {"at", Timestamp{5}}}));
}

// Processes whose clocks stand at the same millisecond create documents under identifiers of their own:
// none is lost and none replaced.
TEST(Backend, ProcessesCreatingAtTheSameMomentKeepEveryDocument) {
    TempDataDir folder;
    auto backend = folder.open();
    constexpr int peers = 8;
    constexpr int each = 5;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < peers; ++i) {
        running.push_back(std::make_unique<QProcess>());
        // start does not wait for the process to end, so the peers can run at the same time.
        running.back()->start(PEER_PROGRAM, {folder.path(), "create", "auditTrail", "audit",
                                             QString::number(each), "1900000000000000"});
    }
    QStringList ids;
    for (auto& peer : running) {
        EXPECT_TRUE(peer->waitForFinished(60000));
        EXPECT_EQ(peer->exitCode(), 0) << peer->readAllStandardError().toStdString();
        ids << QString::fromUtf8(peer->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    ASSERT_EQ(ids.size(), qsizetype(peers * each));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), qsizetype(peers * each));
    // 1900000000000000 microseconds are 1900000000000 milliseconds. The last digit is left out of
    // the check, since five ties in one process can move the time part from 0 up to 4.
    for (const QString& id : ids)
        EXPECT_TRUE(id.startsWith("audit-190000000000")) << id.toStdString();
    const auto stored = await(backend->database().query(Query(Path{"auditTrail"})));
    // Distinct identifiers alone would not show that a document was replaced; 40 different
    // contents do.
    QSet<QString> writers;
    for (const DocumentSnapshot& document : stored)
        writers.insert(toText(document.data));
    EXPECT_EQ(writers.size(), qsizetype(peers * each)) << "every process's every document, as it wrote it";
}

TEST(Settings, EnvironmentOverridesTheIniFileWhichOverridesDefaults) {
    TempDataDir folder;
    const QString ini = folder.path() + ".ini";
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("data_dir=/from/ini\n[staff]\nemail_domain=@ini.example\nmain_admin_email=Boss@Ini.Example\n");
    file.close();
    // VELMORA_CONFIG names the ini file. Both variables belong to the whole process, so they are
    // unset right after the load, before another test could see them.
    qputenv("VELMORA_CONFIG", ini.toUtf8());
    qputenv("VELMORA_DATA_DIR", "/from/env");
    const Settings settings = Settings::load();
    qunsetenv("VELMORA_CONFIG");
    qunsetenv("VELMORA_DATA_DIR");
    // Only the data folder is set in both places, and the environment wins; the admin address
    // comes from the file, in lower case.
    EXPECT_EQ(settings.dataDir(), "/from/env");
    EXPECT_EQ(settings.staffEmailDomain(), "@ini.example");
    EXPECT_EQ(settings.mainAdminEmail(), "boss@ini.example");
    EXPECT_FALSE(settings.offline());
}
