/*
 * Starts the admin program as a child process and checks its exit code, its output and what it
 * left in storage, on an embedded data folder and on a PostgreSQL database. The fixture owns the
 * storage of one test; admin() runs the program on it, and the other helpers open the same storage
 * inside the test process to prepare data or to look behind the program's messages. The embedded
 * helpers open the folder for one piece of work and close it again, so the test holds no open
 * backend while the program runs. Cases common to both backends are parameterised, and two smaller
 * fixtures carry those that make sense on one only.
 */
#include "PostgresTestDatabase.h"
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Sqlite.h"
#include "cloud/SqliteRows.h"
#include "postgres/PostgresOwner.h"
#include "store/SeedCatalogue.h"
#include "store/VelmoraStore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>

#include <memory>
#include <optional>

using namespace cloud;

namespace {

// admin() searches both output streams of each run for this text, so it must be distinctive enough
// not to occur in an ordinary message. Its spaces also show that a password is taken as a whole
// line and not cut at a blank.
const QString password = "Tr0ub4dor&3 horse";

// What one run left behind. The status stays apart from real exit codes at -1 when the process did
// not end normally; the tests below expect 0 for success, 1 for a command that was refused and 2
// for several kinds of wrong usage.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

enum class Backend { Embedded, PostgreSQL };

const char* nameOf(Backend backend) {
    return backend == Backend::Embedded ? "Embedded" : "PostgreSQL";
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Backend. With it a failing parameterised test names its backend instead of printing raw bytes.
void PrintTo(Backend backend, std::ostream* out) {
    *out << nameOf(backend);
}

// Runs the real program on a backend of the test's own: a temporary data folder, or a fresh database
// on the PostgreSQL test cluster. Every output is checked for the password, and for the database's
// password too.
class AdminFixture : public ::testing::Test {
protected:
    // The database and its engine are made only for PostgreSQL, and in this order, since the
    // engine needs the connection string of the database.
    explicit AdminFixture(Backend backend)
        : backend_(backend) {
        if (backend == Backend::PostgreSQL) {
            database_.emplace();
            engine_.emplace(database_->connectionString());
        }
    }

    bool embedded() const { return backend_ == Backend::Embedded; }
    // Reads through database_, which is empty on the embedded backend, so callers ask embedded()
    // first or belong to a fixture that runs on PostgreSQL alone.
    QString connectionString() const { return database_->connectionString(); }

    // The options that name the backend. Without them the program finds it in its settings: the data
    // folder of VELMORA_DATA_DIR, or the database of VELMORA_SERVER_DATABASE when that is set.
    QStringList placeOptions() const {
        return embedded() ? QStringList{"--data-dir", folder.path()}
                          : QStringList{"--database", connectionString()};
    }
    // How the program's messages name the backend.
    QString placeName() const {
        // The connection string is masked because the tests compare this with the program's
        // output, where the database password must not appear.
        return embedded() ? QDir(folder.path()).absolutePath()
                          : postgres::maskedConnectionString(connectionString());
    }

    // Runs the program once and returns when it has ended. With withPlace the backend's options
    // are put in front of args; without it the program has to find its backend from args or from
    // the environment set here. The checks that hold for each run, such as no password in the
    // output, are made here so that the tests need not repeat them.
    Outcome admin(QStringList args, const QByteArray& input = {}, bool withPlace = true) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits the environment of whoever runs the tests, so each setting that could
        // lead it to another place is replaced or removed. Without the removal below, an embedded
        // run with no place options could pick up a database set on the developer's machine.
        environment.insert("VELMORA_CONFIG", folder.path() + ".absent.ini");
        environment.insert("VELMORA_DATA_DIR", folder.path());
        environment.remove("VELMORA_SERVER_DATABASE");
        if (!embedded())
            environment.insert("VELMORA_SERVER_DATABASE", connectionString());
        process.setProcessEnvironment(environment);
        if (withPlace)
            args = placeOptions() + args;
        process.start(ADMIN_PROGRAM, args);
        // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which
        // a function returning Outcome cannot do.
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // Closing the channel gives the program its end of input. A password without a line break,
        // or empty input, would otherwise leave it waiting for more until the time limit below.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        Outcome run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                    QString::fromUtf8(process.readAllStandardOutput()),
                    QString::fromUtf8(process.readAllStandardError())};
        EXPECT_FALSE(run.out.contains(password));
        EXPECT_FALSE(run.err.contains(password));
        // Encoded Argon2 hashes begin with this text, so a stored hash that slips into a message
        // is caught as well as the password itself.
        EXPECT_FALSE(run.out.contains("$argon2") || run.err.contains("$argon2"));
        // The second check needs folder.path() to be absent after each PostgreSQL run, so a test
        // on that backend must not create the folder itself. A test that wants a data folder
        // beside the database has to use another path.
        if (!embedded()) {
            const QString secret = databasePassword();
            EXPECT_FALSE(run.out.contains(secret) || run.err.contains(secret));
            // A database is all the program uses when it has one.
            EXPECT_FALSE(QFileInfo::exists(folder.path()));
        }
        return run;
    }

    // One element per account, with tab-separated fields: address, kind, verification and number
    // of factors. Empty parts are skipped so that the line break at the end does not add an
    // element.
    QStringList accounts() { return admin({"list-accounts"}).out.split('\n', Qt::SkipEmptyParts); }

    // The work with the owner of the backend under test, beside the program.
    template <class Work> auto withOwner(const Work& work) {
        // The owner works on the opened backend, so it is declared after it and destroyed before
        // it. Both branches pass a plain Owner&, which lets one lambda serve both backends, and
        // both must yield the same type, as the return type is deduced. The result is returned by
        // value and may outlive the owner, but it must not point into it.
        if (embedded()) {
            auto backend = folder.open();
            EmbeddedOwner owner(*backend);
            return work(static_cast<Owner&>(owner));
        }
        postgres::PostgresOwner owner(*engine_);
        return work(static_cast<Owner&>(owner));
    }
    // The work with the account rows of one call of the backend under test.
    template <class Work> auto withAccountRows(const Work& work) {
        // The embedded rows are built on the connection that the backend's worker hands out, the
        // PostgreSQL rows by the engine for one call. The rows are gone when the call ends, so
        // work must return what it needs and keep no reference to them.
        if (embedded()) {
            auto backend = folder.open();
            return backend->worker().runBlocking([&](SqliteConnection& db) {
                SqliteRows rows(db, backend->database().store());
                return work(static_cast<AccountRows&>(rows));
            });
        }
        return engine_->call(
            [&](postgres::PostgresRows& rows) { return work(static_cast<AccountRows&>(rows)); });
    }
    // A sign-in with the password, as a client's is made: its token, or "" when the password is refused.
    QByteArray signIn(const QString& email, const QString& typed) {
        return withAccountRows([&](AccountRows& rows) {
            // Only a CloudError counts as a refusal. Another exception passes through and fails
            // the test, so a broken backend is not mistaken for a wrong password.
            try {
                const Accounts::PasswordSignIn passed = Accounts::signIn(rows, email, typed);
                return Accounts::startSession(rows, passed.account.uid, QString());
            } catch (const CloudError&) {
                return QByteArray();
            }
        });
    }
    // Looks the session up by the hash of its token. This tells whether the backend still holds
    // the session, which is how the tests see that a command ended one account's sign-ins and left
    // another's alone.
    bool signedIn(const QByteArray& token) {
        return withAccountRows(
            [&](AccountRows& rows) { return rows.sessionExists(Accounts::tokenHash(token)); });
    }
    // Whether the backend holds nothing yet: no data folder, or no row in the database.
    bool untouched() {
        // The folder is only looked for, not opened, since opening a backend on it might create
        // what this is meant to find missing.
        if (embedded())
            return !QFileInfo::exists(folder.path());
        postgres::PostgresConnection tables(connectionString());
        tables.open();
        // Neither count can be negative, so the sum is 0 only when both tables are empty.
        return tables.exec("SELECT (SELECT count(*) FROM accounts) + (SELECT count(*) FROM documents)")
                   .integer(0, 0) == 0;
    }

    // A file stored as an upload stores it, with the time of now.
    void putFile(const QString& path) {
        if (embedded()) {
            auto backend = folder.open();
            await(backend->storage().put(path, "bytes"));
        } else {
            engine_->call([&](postgres::PostgresRows& rows) { rows.putFile(path, QString(), "bytes"); });
        }
    }
    // Every stored file but those whose name ends so made ten minutes old.
    void ageFilesBut(const QString& ending) {
        if (!embedded()) {
            postgres::PostgresConnection tables(connectionString());
            tables.open();
            // The column is moved by the same ten minutes as the file times below: 600000000 units
            // for 600 seconds, so one second is 1000000 units. For the ending draft.pdf, right()
            // takes the last 9 characters of each path and compares them.
            tables.exec(
                "UPDATE files SET stored_at = stored_at - 600000000 WHERE right(path, length($1)) <> $1",
                {ending});
            return;
        }
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-600);
        // Hidden files are asked for because a name such as .upload-Ab12Cd starts with a dot, and
        // the iterator would pass over it on Unix.
        QDirIterator files(folder.path() + "/storage", QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.fileName().endsWith(ending)) {
                // The file must be open before its time can be set, which the order of the &&
                // ensures. A failed assertion here leaves only this helper; the test that called
                // it goes on.
                ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                            file.setFileTime(old, QFileDevice::FileModificationTime));
            }
        }
    }
    // The paths of the stored files, sorted.
    QStringList storedFiles() {
        QStringList paths;
        if (embedded()) {
            QDirIterator kept(folder.path() + "/storage", QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
            // The 9 characters skipped after the folder's path are "/storage/", so what remains
            // has the same form as the paths given to putFile.
            while (kept.hasNext())
                paths.append(kept.next().mid(folder.path().size() + 9));
        } else {
            postgres::PostgresConnection tables(connectionString());
            tables.open();
            const postgres::Result rows = tables.exec("SELECT path FROM files");
            for (int row = 0; row < rows.rows(); ++row)
                paths.append(rows.text(row, 0));
        }
        // Neither the directory iterator nor the query promises an order, so sorting is what makes
        // the list comparable with a fixed one.
        paths.sort();
        return paths;
    }

    // The contents of all files that can be opened below the folder, hidden ones included, joined
    // into one array. It serves to search the whole folder for text that must not be stored in
    // plain form.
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

private:
    // Splits the connection string at its spaces and returns what follows "password=", which is 9
    // characters long: "user=u password=abc dbname=d" gives "abc". This suits a plain string only,
    // as a quoted value with a space in it would be cut.
    QString databasePassword() const {
        for (const QString& part : connectionString().split(' ', Qt::SkipEmptyParts))
            if (part.startsWith("password="))
                return part.mid(9);
        // Each string contains the empty string, so returning an empty one would make the leak
        // check in admin() fail on each run. The control character makes a match with real output
        // improbable.
        return "\x01 no password";
    }

    const Backend backend_;
    // Members are destroyed in reverse order, so the engine goes before the database it is
    // connected to. Keep the two declarations in this order.
    std::optional<PostgresTestDatabase> database_;
    std::optional<postgres::PostgresEngine> engine_;
};

// The commands' cases, run on both backends with the same messages and exit codes.
class VelmoraAdminTest : public AdminFixture, public ::testing::WithParamInterface<Backend> {
protected:
    // GetParam() is static and its value is set before the test object is made, so it can be used
    // here although the WithParamInterface base is constructed after AdminFixture.
    VelmoraAdminTest()
        : AdminFixture(GetParam()) {}
};

// The last argument names the instances, so a test appears as .../Embedded or .../PostgreSQL
// instead of .../0 or .../1. GoogleTest allows only letters, digits and underscores in such a
// name.
INSTANTIATE_TEST_SUITE_P(Backends, VelmoraAdminTest,
                         ::testing::Values(Backend::Embedded, Backend::PostgreSQL), [](const auto& info) {
                             return std::string(info.param == Backend::Embedded ? "Embedded" : "PostgreSQL");
                         });

// What belongs to a data folder alone.
class VelmoraAdminOnDataFolder : public AdminFixture {
protected:
    VelmoraAdminOnDataFolder()
        : AdminFixture(Backend::Embedded) {}
};

// What belongs to a database alone.
class VelmoraAdminOnPostgres : public AdminFixture {
protected:
    VelmoraAdminOnPostgres()
        : AdminFixture(Backend::PostgreSQL) {}
};

} // namespace

TEST_F(VelmoraAdminOnDataFolder, HelpNamesEveryCommand) {
    // No place options are given, yet VELMORA_DATA_DIR still names the folder, so the last check
    // shows that asking for help does not create it.
    const Outcome run = admin({"--help"}, {}, false);
    EXPECT_EQ(run.status, 0);
    for (const char* command :
         {"create-account", "set-password", "verify", "remove-account", "list-accounts", "seed-catalogue",
          "remove-unreferenced-files", "--data-dir DIR", "--database CONNINFO"})
        EXPECT_TRUE(run.out.contains(command)) << command;
    EXPECT_FALSE(QFileInfo::exists(folder.path()));
}

// Follows two accounts through creation, verification, a new password and removal. Each step
// builds on the one before, and the student account is the control: what is done to the advisor
// must leave it and its sign-in untouched.
TEST_P(VelmoraAdminTest, EachCommandDoesItsWork) {
    // The address is given with spaces and capitals and comes back trimmed and in lower case. This
    // password ends in a line break and the next one does not, so both forms of input are covered.
    const Outcome created = admin({"create-account", " Ann@Example.com "}, password.toUtf8() + "\n");
    EXPECT_EQ(created.status, 0) << created.err.toStdString();
    EXPECT_EQ(created.out, "Created student account ann@example.com.\n");
    EXPECT_EQ(admin({"create-account", "advisor@velmora.example", "--staff", "--name", "Ada Advisor"},
                    password.toUtf8())
                  .out,
              "Created staff account advisor@velmora.example.\n");
    // The advisor comes first although it was created second, which is why index 1 below is the
    // student.
    EXPECT_EQ(accounts(), (QStringList{"advisor@velmora.example\tstaff\tnot verified\t0 factors",
                                       "ann@example.com\tstudent\tnot verified\t0 factors"}));
    // The list does not show the display name, so it is read from storage.
    const std::optional<AccountRecord> advisor =
        withOwner([](Owner& owner) { return owner.findAccount("advisor@velmora.example"); });
    ASSERT_TRUE(advisor);
    EXPECT_TRUE(advisor->staff);
    EXPECT_EQ(advisor->displayName, "Ada Advisor");

    const Outcome verified = admin({"verify", "ann@example.com"});
    EXPECT_EQ(verified.out, "Marked ann@example.com as verified.\n");
    EXPECT_EQ(accounts()[1], "ann@example.com\tstudent\tverified\t0 factors");

    // The block closes the backend before the program runs again. The sign-in made in it is the
    // one that must be gone when the folder is reopened after set-password.
    if (embedded()) {
        auto backend = folder.openChecked();
        const AuthUser staff =
            await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", password));
        EXPECT_TRUE(staff.staff);
        EXPECT_EQ(staff.displayName, "Ada Advisor");
        EXPECT_EQ(backend->principal().role, Principal::Role::Staff);
    }
    // One token for each account, so that the next step can tell ending the advisor's sessions
    // from ending all sessions.
    const QByteArray advisorSignIn = signIn("advisor@velmora.example", password);
    const QByteArray annSignIn = signIn("ann@example.com", password);
    ASSERT_FALSE(advisorSignIn.isEmpty());
    ASSERT_TRUE(signedIn(advisorSignIn));

    // A new password ends the sign-ins of the old one, and of that account only.
    const Outcome set = admin({"set-password", "advisor@velmora.example"}, "another pass\n");
    EXPECT_EQ(set.out, "Set the password of advisor@velmora.example; its sign-ins have ended.\n");
    EXPECT_FALSE(signedIn(advisorSignIn));
    EXPECT_TRUE(signedIn(annSignIn));
    if (embedded()) {
        auto backend = folder.openChecked();
        EXPECT_FALSE(backend->auth().currentUser());
        EXPECT_THROW(await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", password)),
                     CloudError);
        // This signs the advisor in once more, which gives remove-account an embedded sign-in to
        // end; the last embedded block looks for it.
        EXPECT_NO_THROW(
            await(backend->auth().signInWithEmailAndPassword("advisor@velmora.example", "another pass")));
    }
    EXPECT_TRUE(signIn("advisor@velmora.example", password).isEmpty());
    const QByteArray newSignIn = signIn("advisor@velmora.example", "another pass");
    EXPECT_TRUE(signedIn(newSignIn));

    const Outcome removed = admin({"remove-account", "advisor@velmora.example"});
    EXPECT_EQ(removed.out, "Removed the account advisor@velmora.example.\n");
    EXPECT_EQ(accounts(), QStringList{"ann@example.com\tstudent\tverified\t0 factors"});
    EXPECT_FALSE(signedIn(newSignIn));
    EXPECT_TRUE(signedIn(annSignIn));
    if (embedded()) {
        auto backend = folder.openChecked();
        EXPECT_FALSE(backend->auth().currentUser());
    }

    // Without --data-dir the settings' data folder is used; without --database, the database of
    // server/database.
    EXPECT_EQ(admin({"list-accounts"}, {}, false).out.trimmed(),
              "ann@example.com\tstudent\tverified\t0 factors");
    // The student still has the first password at this point, so its text would be found here if
    // it were stored unhashed.
    if (embedded()) {
        EXPECT_FALSE(folderBytes().contains(password.toUtf8()));
    }
}

// Ten files are stored, of which four are neither named by a record nor protected by their place
// or age. The dry run must report exactly those and keep them, the real run must remove them, and
// six files must be left.
TEST_P(VelmoraAdminTest, UnreferencedFilesAreListedThenRemoved) {
    const QString ann = "students/ann@example.com/";
    // Each folder has its own kind of record: uploadedDocuments names files in documents, a direct
    // message those in direct_messages, and a staff document those in staff_documents. The second
    // message has a null attachment, which must be read as naming no file.
    const Map student{{"uploadedDocuments", Map{{"Passport copy", "passport.pdf"}}}};
    withOwner([&](Owner& owner) {
        owner.write(WriteBatch()
                        .set(Path{"students", "ann@example.com"}, student)
                        .set(Path{"students", "ann@example.com", "directMessages", "m1"},
                             Map{{"attachmentFileName", "1-a.png"}})
                        .set(Path{"students", "ann@example.com", "directMessages", "m2"},
                             Map{{"attachmentFileName", Value()}})
                        .set(Path{"students", "ann@example.com", "staffDocuments", "s1"},
                             Map{{"fileName", "offer.pdf"}}));
    });
    // The first file belongs to a student without a record, so nothing names it and it is expected
    // to go. The logo is outside the students' folders and must stay, although no record here
    // names it.
    QStringList stored{"students/bob@example.com/documents/cv.pdf", "catalog/universities/x/logo.png",
                       // Below a naming folder, not in it: left alone.
                       ann + "documents/old/inner.pdf"};
    // One file that is named and one that is not for each of the three folders, and a hidden name
    // with the form of an unfinished upload, which counts as unreferenced once it is old.
    for (const char* file :
         {"documents/passport.pdf", "documents/old.pdf", "direct_messages/1-a.png", "direct_messages/2-b.png",
          "staff_documents/offer.pdf", "staff_documents/draft.pdf", "documents/.upload-Ab12Cd"})
        stored.append(ann + file);
    for (const QString& path : stored)
        putFile(path);
    // What an upload stores may not have reached its record yet: a fresh file is left.
    ageFilesBut("draft.pdf");

    const QStringList unreferenced{
        "Unreferenced " + ann + "documents/.upload-Ab12Cd", "Unreferenced " + ann + "documents/old.pdf",
        "Unreferenced " + ann + "direct_messages/2-b.png",
        "Unreferenced students/bob@example.com/documents/cv.pdf", "4 unreferenced files found."};
    // The lines are compared in the order printed, which is not that of the sorted paths:
    // documents comes before direct_messages. The file kept as fresh is missing from the list
    // although no record names it.
    const Outcome listed = admin({"remove-unreferenced-files", "--dry-run"});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.split('\n', Qt::SkipEmptyParts), unreferenced);
    // Nothing may be removed by a dry run; one of the files just listed stands for all four.
    EXPECT_TRUE(storedFiles().contains(ann + "documents/old.pdf"));

    const Outcome removed = admin({"remove-unreferenced-files"});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.out.split('\n', Qt::SkipEmptyParts).last(), "4 unreferenced files removed.");
    EXPECT_EQ(storedFiles(),
              (QStringList{"catalog/universities/x/logo.png", ann + "direct_messages/1-a.png",
                           ann + "documents/old/inner.pdf", ann + "documents/passport.pdf",
                           ann + "staff_documents/draft.pdf", ann + "staff_documents/offer.pdf"}));
    // A second run finds nothing more to do. The draft is still unreferenced and still there, kept
    // by its age alone.
    EXPECT_EQ(admin({"remove-unreferenced-files"}).out.trimmed(), "0 unreferenced files removed.");
    // An option that belongs to another command is wrong usage, not something to ignore.
    EXPECT_EQ(admin({"list-accounts", "--dry-run"}).status, 2);
}

TEST_P(VelmoraAdminTest, BadInputExitsNonZeroAndWritesNothing) {
    // On a folder that does not exist yet, nothing is created; in an empty database, nothing is written.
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
        {"seed-catalogue", "everything"},
        {"--add", "list-accounts"},
    };
    // A valid password is on the input of each run, so a refusal comes from the arguments and not
    // from a missing password. Storage is checked after each run, which lets a failure name the
    // command that wrote something.
    for (const QStringList& args : fresh) {
        const Outcome run = admin(args, password.toUtf8());
        EXPECT_NE(run.status, 0) << args.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(untouched()) << args.join(' ').toStdString();
    }
    // Here the place options themselves are wrong: one without its value, one with an empty value,
    // and both at once. The fixture's own options are left out, as they would mix with the ones
    // under test.
    EXPECT_NE(admin({"--data-dir"}, {}, false).status, 0);
    EXPECT_EQ(admin({"--database", "", "list-accounts"}, {}, false).status, 2);
    const Outcome both =
        admin({"--data-dir", folder.path(), "--database", "dbname=other", "list-accounts"}, {}, false);
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.err, "velmora-admin: --data-dir and --database name two places: give one of them.\n");
    EXPECT_TRUE(untouched());

    // On a folder with an account, nothing changes.
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8()).status, 0);
    const QStringList before = accounts();
    // One refused run: its arguments and the bytes on its standard input.
    struct Case {
        QStringList args;
        QByteArray input;
    };
    // The first two name the same account, as capitals and the trailing space are dropped. The
    // password cases are too short, empty, blank, with control characters, not UTF-8 or too long:
    // 1025 bytes is one more than the longest accepted in the next test. In the case that starts
    // with a line break the empty first line is the password, and the good one after it must not
    // be used instead.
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
    // The status is 1 and not merely non-zero: the arguments are well formed and it is the command
    // that refuses. The account list would not show a changed password, which is why a sign-in
    // follows the loop.
    for (const Case& c : cases) {
        const Outcome run = admin(c.args, c.input);
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(accounts(), before) << c.args.join(' ').toStdString();
    }
    // The old password still works: the refused set-password changed nothing.
    EXPECT_FALSE(signIn("ann@example.com", password).isEmpty());
    if (embedded()) {
        auto backend = folder.openChecked();
        EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
    }
}

TEST_P(VelmoraAdminTest, ThePasswordIsTheFirstLineOfStandardInput) {
    // 1024 characters of one byte each, the largest length accepted; the test before this one has
    // 1025 refused.
    const QString longest(1024, 'p');
    // The carriage return before the line break must be dropped with it, or the sign-in below with
    // the bare password would fail.
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8() + "\r\nsecond line\n").status,
              0);
    // The input as a whole is far longer than 1024 bytes, so this passes only if the limit is
    // applied to the first line and the rest is ignored.
    ASSERT_EQ(
        admin({"create-account", "bob@example.com"}, longest.toUtf8() + "\n" + QByteArray(4096, 'x')).status,
        0);
    EXPECT_FALSE(signIn("ann@example.com", password).isEmpty());
    EXPECT_FALSE(signIn("bob@example.com", longest).isEmpty());
    if (embedded()) {
        auto backend = folder.openChecked();
        EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
        EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("bob@example.com", longest)));
    }
}

// Seeds an empty catalogue, changes it as staff would, and seeds again without and then with
// --add. The expected numbers come from the built-in repositories, so the test need not change
// when their contents do.
TEST_P(VelmoraAdminTest, SeedCatalogueFillsAnEmptyCatalogueAndAddsToAFilledOneOnlyWhenAsked) {
    const records::University& seeded = universityRepository().first();
    const qsizetype universities = universityRepository().size();
    const qsizetype accommodations = accommodationRepository().size();
    const qsizetype jobs = jobsRepository().size();
    // The count is converted to qsizetype so that it compares with the repository sizes without
    // mixing types.
    auto storedCount = [&](const QString& collection) {
        return withOwner([&](Owner& owner) { return qsizetype(owner.count(Path{collection})); });
    };

    const Outcome first = admin({"seed-catalogue"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("Seeded the built-in catalogue into %1: %2 universities with their "
                                        "courses, %3 accommodation listings and %4 jobs.\n")
                             .arg(placeName())
                             .arg(universities)
                             .arg(accommodations)
                             .arg(jobs));
    // Every seed document as built in, courses included.
    for (const auto& [path, data] : seedCatalogueDocuments()) {
        // A document is read with one owner call each, and its data must match the built-in data
        // as a whole, not only exist.
        const DocumentSnapshot stored = withOwner([&](Owner& owner) { return owner.read(path); });
        EXPECT_TRUE(stored.exists) << path.text().toStdString();
        EXPECT_EQ(stored.data, data) << path.text().toStdString();
    }
    if (embedded()) {
        // What a window's catalogue load reads from it (published entries).
        auto backend = folder.open();
        // The store is given a bare pointer to the backend, so the backend is declared first and
        // outlives it.
        VelmoraStore store(true, backend.get());
        await(store.loadCatalogFromCloud());
        EXPECT_EQ(store.universities().size(), universities);
        ASSERT_TRUE(store.universityById(seeded.id));
        EXPECT_EQ(store.universityById(seeded.id)->courses.size(), seeded.courses.size());
        EXPECT_EQ(store.accommodations().size(), accommodations);
    }

    // Staff edit a seeded university and add an unpublished one of their own.
    records::University own = seeded;
    // A copy of the seeded university in which only the id and the published flag differ. It
    // therefore keeps the seeded name, which is what the last check of its name expects.
    own.id = "own-university";
    own.isPublished = false;
    withOwner([&](Owner& owner) {
        // The merge changes the name and keeps the other fields of the seeded entry, while the set
        // writes a whole new document.
        owner.write(WriteBatch()
                        .merge(Path{"universities", seeded.id}, Map{{"name", "Edited"}})
                        .set(Path{"universities", own.id}, own.toMap()));
    });
    auto storedName = [&](const QString& id) {
        const DocumentSnapshot snapshot = withOwner([&](Owner& owner) {
            return owner.read(Path{"universities", id});
        });
        // The pointer is null when the field is missing or not a string, and then an empty name is
        // returned. It points into snapshot, so the text is copied before the snapshot goes.
        const QString* name = snapshot.data["name"].get<QString>();
        return name ? *name : QString();
    };

    // The refusal counts what is stored, the unpublished entry included, hence one university more
    // than was seeded. The edited name afterwards shows that nothing was written before the
    // command gave up.
    const Outcome again = admin({"seed-catalogue"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_EQ(again.err,
              QStringLiteral("velmora-admin: The catalogue in %1 already holds %2 universities, %3 "
                             "accommodation listings and %4 jobs; nothing was written. To add the "
                             "built-in catalogue to it, run seed-catalogue --add.\n")
                  .arg(placeName())
                  .arg(universities + 1)
                  .arg(accommodations)
                  .arg(jobs));
    EXPECT_EQ(storedName(seeded.id), "Edited");

    // Added: the seeded entries are put back as built in, the staff's own entry stays.
    EXPECT_EQ(admin({"seed-catalogue", "--add"}).status, 0);
    EXPECT_EQ(storedName(seeded.id), seeded.name);
    EXPECT_EQ(storedName("own-university"), seeded.name);
    // Still one more than the built-in number: the seeded entries were overwritten in place and
    // not added a second time.
    EXPECT_EQ(storedCount("universities"), universities + 1);
    EXPECT_EQ(storedCount("accommodations"), accommodations);
    EXPECT_EQ(storedCount("jobs"), jobs);
}

// Damages the version record of a fresh database in two ways and expects each command to stop with
// the same single line, whatever the command would have done.
TEST_F(VelmoraAdminOnPostgres, ADatabaseWithoutTheTablesOfThisVersionIsRefusedInOneLine) {
    postgres::PostgresConnection tables(connectionString());
    tables.open();
    struct Case {
        const char* statement;
        QString line;
    };
    // The order matters, as both statements run on the same database: once the table is dropped,
    // its version could no longer be updated.
    const Case cases[] = {
        {"UPDATE schema_version SET version = 2",
         "velmora-admin: The database holds tables of version 2, newer than the version 1 this program "
         "knows: it needs a newer program.\n"},
        {"DROP TABLE schema_version", "velmora-admin: The database holds no tables of this program: make "
                                      "them with velmora-server init.\n"},
    };
    // One command that only reads, one that changes an account and one that fills the catalogue.
    // create-account is run separately below because it needs a password on its input.
    const QStringList commands[] = {{"list-accounts"}, {"verify", "ann@example.com"}, {"seed-catalogue"}};
    for (const Case& c : cases) {
        tables.command(c.statement);
        for (const QStringList& command : commands) {
            const Outcome run = admin(command);
            EXPECT_EQ(run.status, 1) << c.statement << ' ' << command.join(' ').toStdString();
            EXPECT_EQ(run.err, c.line) << command.join(' ').toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
        const Outcome created = admin({"create-account", "ann@example.com"}, password.toUtf8());
        EXPECT_EQ(created.err, c.line);
    }
    // Only the version table was touched, so the other tables can still be read, and they show
    // that no refused command wrote a row.
    EXPECT_EQ(tables.exec("SELECT count(*) FROM accounts").integer(0, 0), 0);
    EXPECT_EQ(tables.exec("SELECT count(*) FROM documents").integer(0, 0), 0);
}

TEST_F(VelmoraAdminOnPostgres, AServerOutOfReachIsOneLineThatNeverShowsItsPassword) {
    // Port 1 on the loopback address: nobody listens there.
    const QString unreachable = "host=127.0.0.1 port=1 user=velmora password=Sup3rSecret dbname=velmora";
    // The place options are left out, as the fixture's own --database would otherwise stand beside
    // the unreachable one. admin() looks for the password of the fixture's database only, so the
    // one in this string is checked here, both for its absence and for the mask that replaces it.
    for (const QStringList& command : {QStringList{"list-accounts"}, QStringList{"seed-catalogue"}}) {
        const Outcome run = admin(QStringList{"--database", unreachable} + command, {}, false);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("velmora-admin: ")) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("password=********")) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains("Sup3rSecret")) << run.err.toStdString();
    }
}

// The folder gets the ending -own because admin() expects folder.path() itself to stay absent on
// this backend.
TEST_F(VelmoraAdminOnPostgres, TheDataFolderIsUsedWhenNamedThoughTheServerSettingIsSet) {
    // VELMORA_SERVER_DATABASE is set for every run here; --data-dir still names the folder.
    ASSERT_EQ(admin({"--data-dir", folder.path() + "-own", "create-account", "ann@example.com"},
                    password.toUtf8(), false)
                  .status,
              0);
    EXPECT_TRUE(QFileInfo::exists(folder.path() + "-own/velmora.db"));
    // accounts() asks the database, so an empty list shows that the account went to the folder
    // alone; the next run finds it there.
    EXPECT_TRUE(accounts().isEmpty());
    EXPECT_EQ(admin({"--data-dir", folder.path() + "-own", "list-accounts"}, {}, false).out,
              "ann@example.com\tstudent\tnot verified\t0 factors\n");
}
