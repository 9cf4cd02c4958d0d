/*
 * Runs the program at VELMORA_BINARY as a child process, once per Start case, on a data path
 * inside a fresh temporary folder. The case first shapes that path, then the child gets an
 * environment pointing at it, and its standard error is gathered until the expected line arrives,
 * the child exits or the wait runs out. Whether a line is expected follows from the case's reason,
 * and this sets both the length of the wait and the checks after it.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// The real velmora program started on a data folder it cannot open: one line on standard error naming
// the folder and the reason, and the window runs on offline.

namespace {

// One case of the suite. prepare runs before the child starts and gets a path at which nothing
// exists yet; its entries have the form NAME=value.
struct Start {
    // Becomes part of the generated test name, so it must be unique in the suite and made of
    // letters, digits and underscores.
    const char* name;
    // Prepares <folder>/data (or leaves it out) and answers extra environment entries.
    std::function<QStringList(const QString& data)> prepare;
    // Empty: no line at all.
    const char* reason;
};

// GoogleTest finds this overload by the argument's type and prints the name in failure reports
// instead of the raw bytes of the struct.
void PrintTo(const Start& start, std::ostream* out) {
    *out << start.name;
}

// Creates the parent folders first, so a path such as data/velmora.db also brings the data folder
// into being. The file is flushed and closed when it goes out of scope, before the child can read
// it. ASSERT_TRUE requires the function to return void.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class OfflineStartTest : public ::testing::TestWithParam<Start> {};

TEST_P(OfflineStartTest, SaysWhyInOneLineOnStandardErrorAndKeepsRunning) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString data = folder.filePath("data");
    const QStringList extra = GetParam().prepare(data);

    // The child inherits the caller's environment, and the inserts below replace inherited values
    // of the same name.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELMORA_DATA_DIR", data);
    environment.insert("VELMORA_CONFIG", folder.filePath("absent.ini"));
    environment.insert("XDG_RUNTIME_DIR", folder.path());
    // Split at the first equals sign, so a value may itself contain one. Coming last, a case's
    // entry wins over the settings above.
    for (const QString& entry : extra)
        environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    QProcess velmora;
    velmora.setProcessEnvironment(environment);
    velmora.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(velmora.waitForStarted(10000));

    QString error;
    // Picks the program's own lines out of all the text so far, since Qt and the platform may
    // write to standard error too.
    const auto ours = [&error] {
        QStringList lines;
        for (const QString& line : error.split('\n'))
            if (line.startsWith("velmora:"))
                lines.append(line);
        return lines;
    };
    const bool expectLine = *GetParam().reason != '\0';
    // Up: the window has been built, and any line about the folder was written before it.
    const bool answered = QTest::qWaitFor(
        [&] {
            error += QString::fromLocal8Bit(velmora.readAllStandardError());
            // An exit ends the wait early in either kind of case. Without an expected line it is
            // the sole way to end it, so a healthy child lets the 2500 ms run out and answered
            // stays false.
            return (expectLine && !ours().isEmpty()) || velmora.state() != QProcess::Running;
        },
        expectLine ? 10000 : 2500);
    EXPECT_EQ(answered, expectLine) << error.toStdString();
    // An early exit also makes answered true, so the state is checked separately.
    EXPECT_EQ(velmora.state(), QProcess::Running) << error.toStdString();
    // Collects what came after the last poll, so that a second line would be counted below.
    error += QString::fromLocal8Bit(velmora.readAllStandardError());

    if (expectLine) {
        ASSERT_EQ(ours().size(), 1) << error.toStdString();
        const QString line = ours().first();
        EXPECT_TRUE(
            line.startsWith("velmora: cannot open the data folder " + QDir(data).absolutePath() + ": "))
            << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8(GetParam().reason))) << line.toStdString();
        EXPECT_TRUE(line.endsWith("Running offline.")) << line.toStdString();
    } else {
        EXPECT_TRUE(ours().isEmpty()) << error.toStdString();
    }

    // The child must be gone before the temporary folder is removed at the end of the test. It is
    // asked to close first and killed if it has not done so within ten seconds.
    velmora.terminate();
    if (!velmora.waitForFinished(10000)) {
        velmora.kill();
        velmora.waitForFinished(5000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OfflineStartTest,
    ::testing::Values(Start{"FileInPlaceOfTheFolder",
                            [](const QString& data) {
                                writeFile(data, "not a folder");
                                return QStringList();
                            },
                            "The data folder path names a file, not a folder."},
                      Start{"DamagedDatabase",
                            [](const QString& data) {
                                // 24 bytes repeated 400 times give 9600 bytes of plain text in a
                                // folder that is itself in order, so the file is the one obstacle.
                                writeFile(data + "/velmora.db",
                                          QByteArray("this is not a database. ").repeated(400));
                                return QStringList();
                            },
                            "The database file in the data folder is damaged."},
                      // Asked for: nothing to report, even where the folder would fail.
                      Start{"ForcedOffline",
                            [](const QString& data) {
                                // The same obstacle as in the first case; the added variable alone
                                // accounts for the different outcome.
                                writeFile(data, "not a folder");
                                return QStringList{"VELMORA_BACKEND_OFFLINE=true"};
                            },
                            ""},
                      Start{"UsableFolder", [](const QString&) { return QStringList(); }, ""}),
    [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

} // namespace
