#include "TempDataDir.h"

#include "store/SeedCatalogue.h"
#include "store/VelmoraStore.h"

#include <QDateTime>
#include <QDirIterator>
#include <QProcess>

using namespace cloud;

namespace {

const QString password = "Tr0ub4dor&3 horse";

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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELMORA_CONFIG", folder.path() + ".absent.ini");
        environment.insert("VELMORA_DATA_DIR", folder.path());
        process.setProcessEnvironment(environment);
        if (withDataDir)
            args = QStringList{"--data-dir", folder.path()} + args;
        process.start(ADMIN_PROGRAM, args);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        Outcome run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                    QString::fromUtf8(process.readAllStandardOutput()),
                    QString::fromUtf8(process.readAllStandardError())};
        EXPECT_FALSE(run.out.contains(password));
        EXPECT_FALSE(run.err.contains(password));
        EXPECT_FALSE(run.out.contains("$argon2") || run.err.contains("$argon2"));
        return run;
    }

    QStringList accounts() { return admin({"list-accounts"}).out.split('\n', Qt::SkipEmptyParts); }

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
    for (const char* command : {"create-account", "set-password", "verify", "remove-account", "list-accounts",
                                "seed-catalogue", "remove-unreferenced-files"})
        EXPECT_TRUE(run.out.contains(command)) << command;
    EXPECT_FALSE(QFileInfo::exists(folder.path()));
}

TEST_F(VelmoraAdminTest, EachCommandDoesItsWork) {
    EXPECT_EQ(admin({"create-account", " Ann@Example.com "}, password.toUtf8() + "\n").status, 0);
    EXPECT_EQ(admin({"create-account", "advisor@velmora.example", "--staff", "--name", "Ada Advisor"},
                    password.toUtf8())
                  .status,
              0);
    EXPECT_EQ(accounts(), (QStringList{"advisor@velmora.example\tstaff\tnot verified\t0 factors",
                                       "ann@example.com\tstudent\tnot verified\t0 factors"}));

    EXPECT_EQ(admin({"verify", "ann@example.com"}).status, 0);
    EXPECT_EQ(accounts()[1], "ann@example.com\tstudent\tverified\t0 factors");

    {
        auto backend = folder.openChecked();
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
    EXPECT_FALSE(folderBytes().contains(password.toUtf8()));
}

TEST_F(VelmoraAdminTest, UnreferencedFilesAreListedThenRemoved) {
    const QString ann = "students/ann@example.com/";
    {
        auto backend = folder.open();
        const Map student{{"uploadedDocuments", Map{{"Passport copy", "passport.pdf"}}}};
        await(backend->database().set(Path{"students", "ann@example.com"}, student));
        await(backend->database().set(Path{"students", "ann@example.com", "directMessages", "m1"},
                                      Map{{"attachmentFileName", "1-a.png"}}));
        await(backend->database().set(Path{"students", "ann@example.com", "directMessages", "m2"},
                                      Map{{"attachmentFileName", Value()}}));
        await(backend->database().set(Path{"students", "ann@example.com", "staffDocuments", "s1"},
                                      Map{{"fileName", "offer.pdf"}}));
        for (const char* file : {"documents/passport.pdf", "documents/old.pdf", "direct_messages/1-a.png",
                                 "direct_messages/2-b.png", "staff_documents/offer.pdf",
                                 "staff_documents/draft.pdf", "documents/.upload-Ab12Cd"})
            await(backend->storage().put(ann + file, "bytes"));
        await(backend->storage().put("students/bob@example.com/documents/cv.pdf", "bytes"));
        await(backend->storage().put("catalog/universities/x/logo.png", "bytes"));
    }
    // What an upload stores may not have reached its record yet: a fresh file is left.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-600);
    QDirIterator files(folder.path() + "/storage", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.fileName().endsWith("draft.pdf")) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite) &&
                        file.setFileTime(old, QFileDevice::FileModificationTime));
        }
    }

    const QStringList unreferenced{
        "Unreferenced " + ann + "documents/.upload-Ab12Cd", "Unreferenced " + ann + "documents/old.pdf",
        "Unreferenced " + ann + "direct_messages/2-b.png",
        "Unreferenced students/bob@example.com/documents/cv.pdf", "4 unreferenced files found."};
    const Outcome listed = admin({"remove-unreferenced-files", "--dry-run"});
    EXPECT_EQ(listed.status, 0) << listed.err.toStdString();
    EXPECT_EQ(listed.out.split('\n', Qt::SkipEmptyParts), unreferenced);
    EXPECT_TRUE(QFileInfo::exists(folder.path() + "/storage/" + ann + "documents/old.pdf"));

    const Outcome removed = admin({"remove-unreferenced-files"});
    EXPECT_EQ(removed.status, 0) << removed.err.toStdString();
    EXPECT_EQ(removed.out.split('\n', Qt::SkipEmptyParts).last(), "4 unreferenced files removed.");
    QStringList left;
    QDirIterator kept(folder.path() + "/storage", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (kept.hasNext())
        left.append(kept.next().mid(folder.path().size() + 9));
    left.sort();
    EXPECT_EQ(left, (QStringList{"catalog/universities/x/logo.png", ann + "direct_messages/1-a.png",
                                 ann + "documents/passport.pdf", ann + "staff_documents/draft.pdf",
                                 ann + "staff_documents/offer.pdf"}));
    EXPECT_EQ(admin({"remove-unreferenced-files"}).out.trimmed(), "0 unreferenced files removed.");
    EXPECT_EQ(admin({"list-accounts", "--dry-run"}).status, 2);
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
        {"seed-catalogue", "everything"},
        {"--add", "list-accounts"},
    };
    for (const QStringList& args : fresh) {
        const Outcome run = admin(args, password.toUtf8());
        EXPECT_NE(run.status, 0) << args.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.path())) << args.join(' ').toStdString();
    }
    EXPECT_NE(admin({"--data-dir"}, {}, false).status, 0);

    // On a folder with an account, nothing changes.
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8()).status, 0);
    const QStringList before = accounts();
    struct Case {
        QStringList args;
        QByteArray input;
    };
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
        EXPECT_EQ(run.status, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_EQ(accounts(), before) << c.args.join(' ').toStdString();
    }
    // The old password still works: the refused set-password changed nothing.
    auto backend = folder.openChecked();
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
}

TEST_F(VelmoraAdminTest, ThePasswordIsTheFirstLineOfStandardInput) {
    const QString longest(1024, 'p');
    ASSERT_EQ(admin({"create-account", "ann@example.com"}, password.toUtf8() + "\r\nsecond line\n").status,
              0);
    ASSERT_EQ(
        admin({"create-account", "bob@example.com"}, longest.toUtf8() + "\n" + QByteArray(4096, 'x')).status,
        0);
    auto backend = folder.openChecked();
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("ann@example.com", password)));
    EXPECT_NO_THROW(await(backend->auth().signInWithEmailAndPassword("bob@example.com", longest)));
}

TEST_F(VelmoraAdminTest, SeedCatalogueFillsAnEmptyCatalogueAndAddsToAFilledOneOnlyWhenAsked) {
    const records::University& seeded = universityRepository().first();
    const qsizetype universities = universityRepository().size();
    const qsizetype accommodations = accommodationRepository().size();
    const qsizetype jobs = jobsRepository().size();
    auto storedCount = [&](const QString& collection) {
        auto backend = folder.open();
        return qsizetype(await(backend->database().query(Query(Path{collection}))).size());
    };

    const Outcome first = admin({"seed-catalogue"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(first.out, QStringLiteral("Seeded the built-in catalogue into %1: %2 universities with their "
                                        "courses, %3 accommodation listings and %4 jobs.\n")
                             .arg(QDir(folder.path()).absolutePath())
                             .arg(universities)
                             .arg(accommodations)
                             .arg(jobs));
    {
        // What a window's catalogue load reads from it (published entries).
        auto backend = folder.open();
        VelmoraStore store(true, backend.get());
        await(store.loadCatalogFromCloud());
        EXPECT_EQ(store.universities().size(), universities);
        ASSERT_TRUE(store.universityById(seeded.id));
        EXPECT_EQ(store.universityById(seeded.id)->courses.size(), seeded.courses.size());
        EXPECT_EQ(store.accommodations().size(), accommodations);
    }

    // Staff edit a seeded university and add an unpublished one of their own.
    {
        auto backend = folder.open();
        await(backend->database().merge(Path{"universities", seeded.id}, Map{{"name", "Edited"}}));
        records::University own = seeded;
        own.id = "own-university";
        own.isPublished = false;
        await(backend->database().set(Path{"universities", own.id}, own.toMap()));
    }
    auto storedName = [&](const QString& id) {
        auto backend = folder.open();
        const DocumentSnapshot snapshot = await(backend->database().get(Path{"universities", id}));
        const QString* name = snapshot.data["name"].get<QString>();
        return name ? *name : QString();
    };

    const Outcome again = admin({"seed-catalogue"});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.out.isEmpty());
    EXPECT_EQ(again.err,
              QStringLiteral("velmora-admin: The catalogue in %1 already holds %2 universities, %3 "
                             "accommodation listings and %4 jobs; nothing was written. To add the "
                             "built-in catalogue to it, run seed-catalogue --add.\n")
                  .arg(QDir(folder.path()).absolutePath())
                  .arg(universities + 1)
                  .arg(accommodations)
                  .arg(jobs));
    EXPECT_EQ(storedName(seeded.id), "Edited");

    // Added: the seeded entries are put back as built in, the staff's own entry stays.
    EXPECT_EQ(admin({"seed-catalogue", "--add"}).status, 0);
    EXPECT_EQ(storedName(seeded.id), seeded.name);
    EXPECT_EQ(storedName("own-university"), seeded.name);
    EXPECT_EQ(storedCount("universities"), universities + 1);
    EXPECT_EQ(storedCount("accommodations"), accommodations);
    EXPECT_EQ(storedCount("jobs"), jobs);
}
