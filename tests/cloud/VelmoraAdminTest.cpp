/*
 * Runs the account administration program as a separate process and checks its exit status, its
 * output and its effect on the data folder. The fixture's admin() passes arguments and standard
 * input and returns an Outcome, looking for leaked passwords on every run. Results are then
 * confirmed by listing accounts with the program or by opening the same folder as a backend and
 * signing in. A backend opened for such a check is closed again before the program next runs.
 */
#include "TempDataDir.h"

#include "cloud/AuthStore.h"
#include "cloud/Sqlite.h"

#include <QDirIterator>
#include <QProcess>

using namespace cloud;

namespace {

const QString password = "Tr0ub4dor&3 horse";

// The status stays -1 for a program that did not exit normally.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the real program; every output is checked for the password.
class VelmoraAdminTest : public ::testing::Test {
protected:
    Outcome admin(QStringList args, const QByteArray& input = {}, bool withDataDir = true) {
        QProcess process;
        // The settings file named here lies beside the data folder and is never made, so the
        // settings of whoever runs the tests stay out. The data folder variable makes sure that a
        // run without --data-dir still lands in the test's folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_CONFIG", folder.path() + ".absent.ini");
        environment.insert("VELMORA_DATA_DIR", folder.path());
        process.setProcessEnvironment(environment);
        if (withDataDir)
            args = QStringList{"--data-dir", folder.path()} + args;
        process.start(ADMIN_PROGRAM, args);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // Closing the channel gives the program its end of input; one that waits for more would
        // otherwise hang until the timeout below.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        // exitCode() means something only after a normal exit, so a crash is reported as -1.
        Outcome run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                    QString::fromUtf8(process.readAllStandardOutput()),
                    QString::fromUtf8(process.readAllStandardError())};
        EXPECT_FALSE(run.out.contains(password));
        EXPECT_FALSE(run.err.contains(password));
        // Encoded Argon2 hashes begin with "$argon2", so this catches a printed password hash.
        EXPECT_FALSE(run.out.contains("$argon2") || run.err.contains("$argon2"));
        return run;
    }

    // One entry for each account, its fields separated by tabs: address, role, verification and
    // number of factors.
    QStringList accounts() { return admin({"list-accounts"}).out.split('\n', Qt::SkipEmptyParts); }

    // The contents of every readable file below the data folder, hidden ones included, joined so
    // that one search covers the database and whatever lies beside it.
    QByteArray folderBytes() {
        QByteArray all;
        QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    TempDataDir folder;
};

} // namespace

TEST_F(VelmoraAdminTest, HelpNamesEveryCommand) {
    const Outcome run = admin({"--help"}, {}, false);
    EXPECT_EQ(run.status, 0);
    for (const char* command :
         {"create-account", "set-password", "verify", "remove-account", "list-accounts"})
        EXPECT_TRUE(run.out.contains(command)) << command;
    // Asking for help must not create the data folder.
    EXPECT_FALSE(QFileInfo::exists(folder.path()));
}

TEST_F(VelmoraAdminTest, EachCommandDoesItsWork) {
    EXPECT_EQ(admin({"create-account", " Ann@Example.com "}, password.toUtf8() + "\n").status, 0);
    EXPECT_EQ(admin({"create-account", "advisor@velmora.example", "--staff", "--name", "Ada Advisor"},
                    password.toUtf8())
                  .status,
              0);
    // The advisor was created second yet is listed first, so the order is not that of creation.
    EXPECT_EQ(accounts(), (QStringList{"advisor@velmora.example\tstaff\tnot verified\t0 factors",
                                       "ann@example.com\tstudent\tnot verified\t0 factors"}));

    EXPECT_EQ(admin({"verify", "ann@example.com"}).status, 0);
    EXPECT_EQ(accounts()[1], "ann@example.com\tstudent\tverified\t0 factors");

    {
        auto backend = folder.openChecked();
        // The block ends without signing out. That leaves a sign-in for set-password to end, which
        // the next block checks.
        const AuthUser staff =
            await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", password));
        EXPECT_TRUE(staff.staff);
        EXPECT_EQ(staff.displayName, "Ada Advisor");
        EXPECT_EQ(backend->principal().role, Principal::Role::Staff);
    }

    // A new password ends the sign-in of the old one.
    EXPECT_EQ(admin({"set-password", "advisor@velmora.example"}, "another pass\n").status, 0);
    {
        auto backend = folder.openChecked();
        EXPECT_FALSE(backend->auth().currentUser());
        EXPECT_THROW(await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", password)),
                     CloudError);
        // This sign-in is again left open, so that remove-account has one to end.
        EXPECT_NO_THROW(
            await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", "another pass")));
    }

    EXPECT_EQ(admin({"remove-account", "advisor@velmora.example"}).status, 0);
    EXPECT_EQ(accounts(), QStringList{"ann@example.com\tstudent\tverified\t0 factors"});
    {
        auto backend = folder.openChecked();
        EXPECT_FALSE(backend->auth().currentUser());
    }

    // Without --data-dir the settings' data folder is used.
    EXPECT_EQ(admin({"list-accounts"}, {}, false).out.trimmed(),
              "ann@example.com\tstudent\tverified\t0 factors");
    // Searched after all the commands have run: the password must not lie in plain text in any
    // file of the folder.
    EXPECT_FALSE(folderBytes().contains(password.toUtf8()));
}

TEST_F(VelmoraAdminTest, BadInputExitsNonZeroAndWritesNothing) {
    // On a folder that does not exist yet, nothing is created.
    const QStringList fresh[] = {
        {"create-account", "not-an-address"},
        {"create-account", "ann@example.com", "--staff"},
        {"create-account", "advisor@velmora.example"},
        {"verify", "ann@example.com"},
        {"remove-account", "ann@example.com"},
        {"set-password", "ann@example.com"},
        {"frobnicate"},
        {},
        {"create-account"},
        {"verify", "a@example.com", "b@example.com"},
        {"verify", "ann@example.com", "--staff"},
        {"--bogus", "list-accounts"},
    };
    // Every run gets a good password, so a refusal comes from the arguments or the missing
    // account. The two create-account rows with a valid address show that address and role must
    // agree: the velmora.example address needs --staff, and the example.com one may not have it.
    for (const QStringList& args : fresh) {
        const Outcome run = admin(args, password.toUtf8());
        EXPECT_NE(run.status, 0) << args.join(' ').toStdString();
        // One newline means one line of explanation, with no usage text or trace after it.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.path())) << args.join(' ').toStdString();
    }
    EXPECT_NE(admin({"--data-dir"}, {}, false).status, 0);

    // On a folder with an account, nothing changes.
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8()).status, 0);
    // The listing covers role, verification and factors, so a change to any of these shows up, but
    // a changed password does not.
    const QStringList before = accounts();
    struct Case {
        QStringList args;
        QByteArray input;
    };
    // The second row is the existing address in another spelling. "\n" followed by a good password
    // has an empty first line, and the second line must not be used instead. 1025 bytes is one
    // more than the longest password the next test accepts, and the row of 1024 * 1024 bytes has
    // no line end at all.
    const Case cases[] = {
        {{"create-account", "ann@example.com"}, password.toUtf8()},
        {{"create-account", "ANN@example.com "}, password.toUtf8()},
        {{"create-account", "bob@example.com"}, "12345"},
        {{"create-account", "bob@example.com"}, ""},
        {{"create-account", "bob@example.com"}, "\n"},
        {{"create-account", "bob@example.com"}, "      \n"},
        {{"set-password", "ann@example.com"}, "        \n"},
        {{"set-password", "ann@example.com"}, "short\n"},
        {{"set-password", "ann@example.com"}, "\n" + password.toUtf8()},
        {{"set-password", "ann@example.com"}, "with a \x01 control character\n"},
        {{"set-password", "ann@example.com"}, "with a\ttab in it\n"},
        {{"set-password", "ann@example.com"}, "not \xff\xfe UTF-8 at all\n"},
        {{"set-password", "ann@example.com"}, QByteArray(1025, 'p') + "\n"},
        {{"set-password", "ann@example.com"}, QByteArray(1024 * 1024, 'p')},
        {{"set-password", "bob@example.com"}, password.toUtf8()},
        {{"verify", "bob@example.com"}, {}},
        {{"remove-account", "bob@example.com"}, {}},
    };
    for (const Case& c : cases) {
        const Outcome run = admin(c.args, c.input);
        // These refusals must give exactly 1, where the bad arguments above only had to give
        // something other than 0.
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(accounts(), before) << c.args.join(' ').toStdString();
    }
    // The old password still works: the refused set-password changed nothing.
    auto backend = folder.openChecked();
    // The listing cannot show a changed password, so only a sign-in proves that the refused
    // set-password runs left it alone.
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
}

TEST_F(VelmoraAdminTest, ThePasswordIsTheFirstLineOfStandardInput) {
    const QString longest(1024, 'p');
    // The carriage return counts as part of the line end. Were it kept, the sign-in below with the
    // bare password would fail.
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8() + "\r\nsecond line\n").status,
              0);
    // The length limit applies to the first line alone: 1024 bytes are accepted although 4096 more
    // follow the newline.
    ASSERT_EQ(
        admin({"create-account", "bob@example.com"}, longest.toUtf8() + "\n" + QByteArray(4096, 'x')).status,
        0);
    // The program does not say which bytes it took as the password, so signing in is what shows
    // it.
    auto backend = folder.openChecked();
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("bob@example.com", longest)));
}
