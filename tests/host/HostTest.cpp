#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

const QString program = QStringLiteral(VELMORA_BINARY);

// A process environment of its own: offscreen, a fresh data folder, no user configuration.
QProcessEnvironment isolatedEnvironment(const QTemporaryDir& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_DATA_DIR", folder.filePath("data"));
    environment.insert("VELMORA_CONFIG", folder.filePath("absent.ini"));
    environment.insert("XDG_RUNTIME_DIR", folder.path());
    return environment;
}

TEST(HostTest, RunsTheApplicationUntilTerminated) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess velmora;
    velmora.setProcessEnvironment(isolatedEnvironment(folder));
    // The module is found beside the program, whatever the current folder.
    velmora.setWorkingDirectory(folder.path());
    velmora.start(program, {});
    ASSERT_TRUE(velmora.waitForStarted(10000));

    EXPECT_FALSE(velmora.waitForFinished(2000)) << velmora.readAllStandardError().toStdString();
    EXPECT_EQ(velmora.state(), QProcess::Running);
    // The module started the application: it opened the data folder.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(folder.filePath("data/velmora.db")); }, 10000));
    EXPECT_FALSE(velmora.readAllStandardError().contains("cannot load the application module"));

    velmora.terminate();
    EXPECT_TRUE(velmora.waitForFinished(10000));
    if (velmora.state() != QProcess::NotRunning) {
        velmora.kill();
        velmora.waitForFinished(5000);
    }
}

struct BrokenModule {
    const char* name;
    // Puts (or leaves out) <folder>/data/app.so.
    std::function<void(const QString& dataFolder)> prepare;
    const char* reason;
};

// Cases read by their name in test listings (their bytes would name a new test on every run).
void PrintTo(const BrokenModule& module, std::ostream* out) {
    *out << module.name;
}

class HostWithoutModuleTest : public ::testing::TestWithParam<BrokenModule> {};

TEST_P(HostWithoutModuleTest, SaysSoInOneLineAndEndsWithCodeOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The program alone in a folder of its own.
    const QString copy = folder.filePath("bin/velmora");
    ASSERT_TRUE(QDir().mkpath(folder.filePath("bin")));
    ASSERT_TRUE(QFile::copy(program, copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    GetParam().prepare(folder.filePath("bin/data"));

    QProcess velmora;
    velmora.setProcessEnvironment(isolatedEnvironment(folder));
    // The build folder holds a working data/app.so; it must not be used from the current folder.
    velmora.setWorkingDirectory(QFileInfo(program).absolutePath());
    velmora.start(copy, {});
    ASSERT_TRUE(velmora.waitForFinished(10000));
    EXPECT_EQ(velmora.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velmora.exitCode(), 1);

    const QString error = QString::fromUtf8(velmora.readAllStandardError());
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
    const QString module = QDir(folder.filePath("bin/data")).filePath("app.so");
    EXPECT_TRUE(error.startsWith("velmora: cannot load the application module " + module + ": "))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reason))) << error.toStdString();
    EXPECT_TRUE(velmora.readAllStandardOutput().isEmpty());
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, HostWithoutModuleTest,
    ::testing::Values(BrokenModule{"Missing", [](const QString&) {}, "No such file"},
                      BrokenModule{"Garbage",
                                   [](const QString& data) {
                                       writeFile(data + "/app.so",
                                                 QByteArray("not a module at all. ").repeated(20));
                                   },
                                   "ELF"},
                      BrokenModule{"Folder", [](const QString& data) { QDir().mkpath(data + "/app.so"); },
                                   "not a regular file"},
                      BrokenModule{"WithoutEntryPoint",
                                   [](const QString& data) {
                                       QDir().mkpath(data);
                                       QFile::copy(QStringLiteral(MODULE_WITHOUT_ENTRY), data + "/app.so");
                                   },
                                   "velmora_run"}),
    [](const ::testing::TestParamInfo<BrokenModule>& info) { return std::string(info.param.name); });

} // namespace
