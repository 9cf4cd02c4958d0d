/*
 * Runs the built program as a separate process and judges it by its exit code, its output and the
 * files it leaves. HostTest starts it in place and expects the real application to keep running
 * until terminated. The other tests use ProgramCopy, which puts the program alone in a temporary
 * folder, where a test installs a stub or a broken module before calling run(). The stub writes
 * down its own path and the arguments it received, which shows both which module was loaded and
 * what reached it.
 */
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
    // Starts from the inherited environment, so whatever else the program needs to run is still
    // there, and then overrides the entries that would tie it to the user's session and files.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_DATA_DIR", folder.filePath("data"));
    environment.insert("VELMORA_CONFIG", folder.filePath("absent.ini"));
    environment.insert("XDG_RUNTIME_DIR", folder.path());
    return environment;
}

struct CommandLine {
    const char* name;
    QStringList arguments;
};

void PrintTo(const CommandLine& commandLine, std::ostream* out) {
    *out << commandLine.name;
}

class HostTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(HostTest, RunsTheApplicationUntilTerminated) {
    // Declared before the process, so the process is destroyed first and the folder is not removed
    // under a running program.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess velmora;
    velmora.setProcessEnvironment(isolatedEnvironment(folder));
    // The module is found beside the program, whatever the current folder.
    velmora.setWorkingDirectory(folder.path());
    velmora.start(program, GetParam().arguments);
    ASSERT_TRUE(velmora.waitForStarted(10000));

    // Here running into the timeout is the success: the program must still be alive after two
    // seconds. Its error output is read only if this fails, so otherwise it is all left for the
    // checks below.
    EXPECT_FALSE(velmora.waitForFinished(2000)) << velmora.readAllStandardError().toStdString();
    EXPECT_EQ(velmora.state(), QProcess::Running);
    // The module started the application: it opened the data folder.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(folder.filePath("data/velmora.db")); }, 10000));
    const QByteArray error = velmora.readAllStandardError();
    EXPECT_FALSE(error.contains("cannot load the application module"));
    // Every value in the ToolkitOptions case contains this text, so a complaint by Qt that quotes
    // one of them would show up here.
    EXPECT_FALSE(error.contains("velmora-test")) << error.toStdString();

    velmora.terminate();
    EXPECT_TRUE(velmora.waitForFinished(10000));
    // A program that ignored the request to terminate is killed, so that it does not outlive the
    // test.
    if (velmora.state() != QProcess::NotRunning) {
        velmora.kill();
        velmora.waitForFinished(5000);
    }
}

// Qt reads options like these from the argv it is given, and some load plug-in code from any folder
// (or end the process when the plug-in is missing): they must never reach it.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HostTest,
    ::testing::Values(CommandLine{"None", {}},
                      CommandLine{"ToolkitOptions",
                                  {"-platform", "velmora-test-no-such-platform", "-platformpluginpath",
                                   "/tmp/velmora-test-plugins", "-style", "velmora-test-no-such-style",
                                   "-stylesheet", "/tmp/velmora-test.qss", "-plugin",
                                   "velmora-test-plugin"}}),
    [](const ::testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

// The program alone in a folder of its own (bin/), its data folder empty.
class ProgramCopy {
public:
    // Creating data() creates bin/ on the way, which the copy needs. The checks are EXPECT because
    // the fatal ASSERT macros return from the function and cannot be used in a constructor.
    ProgramCopy() {
        EXPECT_TRUE(folder_.isValid());
        EXPECT_TRUE(QDir().mkpath(data()));
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMORA_BINARY), program()));
        EXPECT_TRUE(QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString program() const { return folder_.filePath("bin/velmora"); }
    QString data() const { return folder_.filePath("bin/data"); }
    // Lies beside the program in bin/data, not in the folder that VELMORA_DATA_DIR names for a
    // run, which is data directly under the temporary folder.
    QString module() const { return data() + "/app.so"; }
    QString record() const { return folder_.filePath("record"); }
    QString elsewhere() const { return folder_.filePath("elsewhere"); }
    const QTemporaryDir& folder() const { return folder_; }

    // Runs the copy to its end in workingFolder; the stub module, where one is installed, records into
    // record() and answers as answer says.
    void run(const QStringList& arguments, const QString& workingFolder, const QString& answer = {}) {
        QProcessEnvironment environment = isolatedEnvironment(folder_);
        environment.insert("VELMORA_STUB_RECORD", record());
        // With no answer given the variable is not set here, and the tests then expect the stub to
        // end with code 0.
        if (!answer.isEmpty())
            environment.insert("VELMORA_STUB_ANSWER", answer);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(workingFolder);
        process_.start(program(), arguments);
        EXPECT_TRUE(process_.waitForFinished(10000));
        // Tells a crash from an ordinary end, without which exitCode() would mean nothing.
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        // Both texts are replaced on each run, so after several runs error() and output() describe
        // the last one.
        error_ = QString::fromUtf8(process_.readAllStandardError());
        output_ = process_.readAllStandardOutput();
    }

    int exitCode() const { return process_.exitCode(); }
    const QString& error() const { return error_; }
    const QByteArray& output() const { return output_; }

    // What the stub recorded: its own file, the program path, then every argument.
    QList<QByteArray> recorded() const {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Each text ends with a zero byte, so splitting leaves one empty piece at the end, which
        // is dropped. For example, "a", zero, zero, "b", zero splits into "a", "", "b", "" and
        // gives "a", "", "b", keeping the empty argument in the middle.
        QList<QByteArray> texts = file.readAll().split('\0');
        texts.removeLast();
        return texts;
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    QString error_;
    QByteArray output_;
};

// Can be used once per path, as QFile::copy does not overwrite an existing file. A failed ASSERT
// leaves only this helper; the calling test carries on.
void installStub(const QString& module) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(module).absolutePath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(STUB_MODULE), module));
}

// The file is closed, and so flushed, when the function returns, before a test starts the program
// that loads it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray stubBytes() {
    QFile stub(QStringLiteral(STUB_MODULE));
    return stub.open(QIODevice::ReadOnly) ? stub.readAll() : QByteArray();
}

// The expected side is in bytes, so the NonAscii case checks the exact UTF-8 encoding that
// arrives, not just equal text.
struct Arguments {
    const char* name;
    QStringList given;
    QList<QByteArray> received;
};

void PrintTo(const Arguments& arguments, std::ostream* out) {
    *out << arguments.name;
}

class HostArgumentsTest : public ::testing::TestWithParam<Arguments> {};

TEST_P(HostArgumentsTest, ReachTheModuleInOrderWithoutTheProgramPath) {
    ProgramCopy copy;
    installStub(copy.module());
    copy.run(GetParam().given, copy.folder().path());
    ASSERT_EQ(copy.exitCode(), 0) << copy.error().toStdString();

    const QList<QByteArray> recorded = copy.recorded();
    // Stops the test before the indexing below when the stub recorded too little or did not run at
    // all.
    ASSERT_GE(recorded.size(), 2);
    EXPECT_EQ(recorded[0], copy.module().toUtf8());
    EXPECT_EQ(recorded[1], copy.program().toUtf8());
    EXPECT_EQ(recorded.mid(2), GetParam().received);
    EXPECT_TRUE(copy.error().isEmpty()) << copy.error().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, HostArgumentsTest,
    ::testing::Values(
        Arguments{"None", {}, {}}, Arguments{"Two", {"first", "second"}, {"first", "second"}},
        Arguments{"SpacesAndEmpty", {"two words", "", "last"}, {"two words", "", "last"}},
        Arguments{"NonAscii",
                  {QString::fromUtf8("Zo\xC3\xAB"), QString::fromUtf8("\xE5\x8C\x97\xE4\xBA\xAC")},
                  {"Zo\xC3\xAB", "\xE5\x8C\x97\xE4\xBA\xAC"}},
        // The program does not read the toolkit's options: they reach the module like any other text.
        Arguments{"ToolkitOptions",
                  {"-platform", "xcb", "-style", "fusion"},
                  {"-platform", "xcb", "-style", "fusion"}}),
    [](const ::testing::TestParamInfo<Arguments>& info) { return std::string(info.param.name); });

TEST(HostModuleTest, LoadsTheModuleBesideItselfFromAnyWorkingFolder) {
    ProgramCopy copy;
    installStub(copy.module());
    // A decoy in the working folder of the run. It is the same stub, so only the path it records
    // as its own tells the two apart.
    installStub(copy.elsewhere() + "/data/app.so");

    copy.run({}, copy.elsewhere());

    ASSERT_EQ(copy.exitCode(), 0) << copy.error().toStdString();
    const QList<QByteArray> recorded = copy.recorded();
    ASSERT_FALSE(recorded.isEmpty());
    EXPECT_EQ(recorded[0], copy.module().toUtf8());
}

TEST(HostModuleTest, EndsWithTheModulesExitCode) {
    ProgramCopy copy;
    installStub(copy.module());
    copy.run({}, copy.folder().path());
    EXPECT_EQ(copy.exitCode(), 0);
    // The same copy runs again with only the answer changed, so the different exit code can come
    // only from the module.
    copy.run({}, copy.folder().path(), "3");
    EXPECT_EQ(copy.exitCode(), 3);
}

TEST(HostModuleTest, AModuleThatCannotOpenItsWindowEndsTheProgramWithCodeOne) {
    ProgramCopy copy;
    installStub(copy.module());

    copy.run({}, copy.folder().path(), "window-failed");

    EXPECT_EQ(copy.exitCode(), 1);
    // The whole error text is compared, so a second line or any other message fails the test too.
    EXPECT_EQ(copy.error(),
              "velmora: the application module " + copy.module() + " could not open its window\n");
    EXPECT_TRUE(copy.output().isEmpty());
}

struct BrokenModule {
    const char* name;
    // Puts (or leaves out) <folder>/data/app.so.
    std::function<void(const ProgramCopy& copy)> prepare;
    // Part of the reason the line gives.
    const char* reason;
};

// Cases read by their name in test listings (their bytes would name a new test on every run).
void PrintTo(const BrokenModule& module, std::ostream* out) {
    *out << module.name;
}

class HostWithoutModuleTest : public ::testing::TestWithParam<BrokenModule> {};

TEST_P(HostWithoutModuleTest, SaysSoInOneLineAndEndsWithCodeOne) {
    ProgramCopy copy;
    // The module has to be in its broken state before the first run, as both runs below use it.
    GetParam().prepare(copy);

    // The build folder holds a working data/app.so, and elsewhere/ a stub: neither may be used from the
    // current folder.
    copy.run({}, QFileInfo(program).absolutePath());
    // Checked after each run, because the second run replaces the first one's exit code.
    EXPECT_EQ(copy.exitCode(), 1);
    // Installed only now, between the runs, so the second one starts in a folder whose data/app.so
    // would load and leave a record.
    installStub(copy.elsewhere() + "/data/app.so");
    copy.run({}, copy.elsewhere());
    EXPECT_EQ(copy.exitCode(), 1);
    // Neither run removes the record, so one check at the end covers both.
    EXPECT_FALSE(QFileInfo::exists(copy.record())) << "the module of the current folder ran";

    const QString& error = copy.error();
    // One line break in all, and that at the very end, means exactly one complete line.
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.endsWith('\n'));
    EXPECT_TRUE(error.startsWith("velmora: cannot load the application module " + copy.module() + ": "))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().reason))) << error.toStdString();
    EXPECT_TRUE(copy.output().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modules, HostWithoutModuleTest,
    ::testing::Values(BrokenModule{"Missing", [](const ProgramCopy&) {}, "No such file"},
                      BrokenModule{"Garbage",
                                   [](const ProgramCopy& copy) {
                                       // The 21 characters repeated 20 times make 420 bytes, more
                                       // than the 64 bytes of a 64-bit ELF header, so the file is
                                       // refused for what it contains and not for being too short.
                                       writeFile(copy.module(),
                                                 QByteArray("not a module at all. ").repeated(20));
                                   },
                                   "ELF"},
                      BrokenModule{
                          "Truncated",
                          [](const ProgramCopy& copy) { writeFile(copy.module(), stubBytes().left(4096)); },
                          "truncated"},
                      BrokenModule{"ForAnotherProcessor",
                                   [](const ProgramCopy& copy) {
                                       // e_machine, after the 16 identification bytes and the 2-byte type:
                                       // AArch64 (183) or x86-64 (62), whichever this machine is not.
                                       QByteArray bytes = stubBytes();
                                       // Changing the processor number of a working stub leaves
                                       // the rest of the file intact, so nothing else is a reason
                                       // to refuse it. On x86-64 the byte goes from 62 to 183,
                                       // elsewhere it becomes 62.
                                       bytes[18] = bytes[18] == char(62) ? char(183) : char(62);
                                       // The field is two bytes long with the low one first, and
                                       // both numbers fit in one byte, so the high byte is zero.
                                       bytes[19] = 0;
                                       writeFile(copy.module(), bytes);
                                   },
                                   ""},
                      BrokenModule{"Folder", [](const ProgramCopy& copy) { QDir().mkpath(copy.module()); },
                                   "not a regular file"},
                      BrokenModule{"WithoutEntryPoint",
                                   [](const ProgramCopy& copy) {
                                       // Unlike the other cases this installs a separately built
                                       // module, and the reason must name velmora_run, the entry
                                       // point it lacks.
                                       QFile::copy(QStringLiteral(MODULE_WITHOUT_ENTRY), copy.module());
                                   },
                                   "velmora_run"}),
    [](const ::testing::TestParamInfo<BrokenModule>& info) { return std::string(info.param.name); });

} // namespace
