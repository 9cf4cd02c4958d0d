// Starts and stops the PostgreSQL cluster of one build folder's test run, as the setup and cleanup tests
// of the CTest fixture postgres_cluster:
//
//     postgres_test_cluster start|stop <cluster folder> <connection file>
//     postgres_test_cluster pause|resume <cluster folder> <connection file>
//
// pause stops the server of a started cluster and keeps its folder; resume starts it again on its port.
// A test that needs PostgreSQL to go away and come back runs a cluster of its own this way, never the
// fixture's.
//
// The cluster is made new for every run in its folder, listens on 127.0.0.1 at a free port (its socket in
// its folder), keeps nothing safe on disk (fsync off) and holds the template database with the engine's
// schema that PostgresTestDatabase copies. initdb, pg_ctl and postgres refuse to run as root: run as root
// (as CI runs), this program runs them as the postgres system user, whom the cluster folder belongs to.

#include "PostgresTestCluster.h"

#include "cloud/Passwords.h"
#include "postgres/PostgresEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr char clusterUser[] = "velmora";

struct Account {
    uid_t uid;
    gid_t gid;
};

[[noreturn]] void fail(const QString& sentence) {
    throw std::runtime_error(sentence.toStdString());
}

Account clusterOwner() {
    if (geteuid() != 0)
        return {geteuid(), getegid()};
    const passwd* postgres = getpwnam("postgres");
    if (!postgres)
        fail(QStringLiteral("Run as root, the test cluster runs as the system user postgres, and there is none "
                            "(the Debian package postgresql-15 makes it)."));
    return {postgres->pw_uid, postgres->pw_gid};
}

Account ownerOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        fail(QStringLiteral("%1 cannot be read.").arg(path));
    return {status.st_uid, status.st_gid};
}

void giveTo(const QString& path, const Account& owner) {
    if (::chown(QFile::encodeName(path).constData(), owner.uid, owner.gid) != 0)
        fail(QStringLiteral("%1 cannot be given to the cluster's user.").arg(path));
}

// Runs one of PostgreSQL's programs as the account, with an environment of its own, and returns whether
// it succeeded; its output goes to ours.
bool run(const Account& as, const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProgram(QStringLiteral(POSTGRES_BIN_DIR "/") + program);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (geteuid() == 0 && as.uid != 0)
        process.setChildProcessModifier([as] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(as.gid) != 0 || ::setuid(as.uid) != 0)
                ::_exit(126);
        });
    process.start();
    if (!process.waitForFinished(120'000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

int freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    if (!bound)
        fail(QStringLiteral("No free port was found on 127.0.0.1."));
    return ntohs(address.sin_port);
}

QString quotedSetting(const QString& value) {
    return u'\'' + QString(value).replace(u'\'', QLatin1String("''")) + u'\'';
}

void writeFile(const QString& path, const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate) {
    QFile file(path);
    if (!file.open(mode) || file.write(content) != content.size())
        fail(QStringLiteral("%1 cannot be written.").arg(path));
}

// Stops the server of a cluster left in the folder (by a run that crashed or was stopped) and removes
// the folder.
void removeCluster(const QString& folder) {
    const QString data = folder + QStringLiteral("/data");
    const QString pidFile = data + QStringLiteral("/postmaster.pid");
    if (QFile::exists(pidFile)) {
        run(ownerOf(data), QStringLiteral("pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")},
            QStringLiteral("/"));
        // A server that crashed leaves its file behind; one that still runs keeps its folder.
        QFile file(pidFile);
        if (file.open(QIODevice::ReadOnly)) {
            const pid_t server = pid_t(file.readLine().trimmed().toLong());
            if (server > 0 && ::kill(server, 0) == 0)
                fail(QStringLiteral("The server of the cluster in %1 (process %2) does not stop.")
                         .arg(folder)
                         .arg(server));
        }
    }
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively())
        fail(QStringLiteral("%1 cannot be removed.").arg(folder));
}

void start(const QString& folder, const QString& connectionFile) {
    const Account owner = clusterOwner();
    removeCluster(folder);
    const QString data = folder + QStringLiteral("/data");
    const QString socket = folder + QStringLiteral("/socket");
    const QString passwordFile = folder + QStringLiteral("/password");
    if (!QDir().mkpath(socket))
        fail(QStringLiteral("%1 cannot be made.").arg(socket));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    giveTo(folder, owner);
    giveTo(socket, owner);

    const QString password = cloud::Passwords::randomHex(16);
    writeFile(passwordFile, password.toLatin1());
    giveTo(passwordFile, owner);
    const bool made = run(owner, QStringLiteral("initdb"),
                          {QStringLiteral("--no-sync"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                           QString::fromLatin1(clusterUser), QStringLiteral("--pwfile"), passwordFile,
                           QStringLiteral("--auth"), QStringLiteral("scram-sha-256"), QStringLiteral("-E"),
                           QStringLiteral("UTF8"), QStringLiteral("--no-locale")},
                          folder);
    QFile::remove(passwordFile);
    if (!made)
        fail(QStringLiteral("initdb failed."));
    // Nothing of a test cluster needs to outlive a crash.
    writeFile(data + QStringLiteral("/postgresql.conf"),
              QStringLiteral("\nlisten_addresses = '127.0.0.1'\n"
                             "unix_socket_directories = %1\n"
                             "fsync = off\n"
                             "synchronous_commit = off\n"
                             "full_page_writes = off\n"
                             "max_connections = 300\n")
                  .arg(quotedSetting(socket))
                  .toUtf8(),
              QIODevice::WriteOnly | QIODevice::Append);

    // Another program may take the free port before the server does: then a second one is tried.
    int port = 0;
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const int candidate = freePort();
        if (run(owner, QStringLiteral("pg_ctl"),
                {QStringLiteral("start"), QStringLiteral("-D"), data, QStringLiteral("-l"),
                 folder + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("60"), QStringLiteral("-o"), QStringLiteral("-p %1").arg(candidate)},
                folder))
            port = candidate;
    }
    if (port == 0)
        fail(QStringLiteral("The server did not start; its log is %1/server.log.").arg(folder));

    const QString cluster = QStringLiteral("host=127.0.0.1 port=%1 user=%2 password=%3")
                                .arg(port)
                                .arg(QString::fromLatin1(clusterUser), password);
    postgres::PostgresConnection maintenance(cluster + QStringLiteral(" dbname=postgres"));
    maintenance.open();
    const std::string templateName = PostgresTestCluster::templateDatabase;
    maintenance.command("CREATE DATABASE " + templateName);
    postgres::PostgresEngine(cluster + QStringLiteral(" dbname=") + QString::fromStdString(templateName))
        .createSchema();
    // A connection to the template would stop every copy of it.
    maintenance.command("ALTER DATABASE " + templateName + " WITH ALLOW_CONNECTIONS false");

    QFile::remove(connectionFile);
    QFile file(connectionFile);
    if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(cluster.toUtf8()) != cluster.toUtf8().size())
        fail(QStringLiteral("%1 cannot be written.").arg(connectionFile));
    std::printf("The test cluster in %s listens on 127.0.0.1 port %d.\n", qPrintable(folder), port);
}

void stop(const QString& folder, const QString& connectionFile) {
    QFile::remove(connectionFile);
    removeCluster(folder);
    std::printf("The test cluster in %s is stopped and removed.\n", qPrintable(folder));
}

void pause(const QString& folder) {
    const QString data = folder + QStringLiteral("/data");
    if (!run(ownerOf(data), QStringLiteral("pg_ctl"),
             {QStringLiteral("stop"), QStringLiteral("-D"), data, QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")},
             folder))
        fail(QStringLiteral("The server of the cluster in %1 did not stop.").arg(folder));
    std::printf("The test cluster in %s is stopped.\n", qPrintable(folder));
}

void resume(const QString& folder, const QString& connectionFile) {
    QFile file(connectionFile);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1 cannot be read.").arg(connectionFile));
    const QString port =
        QString::fromUtf8(file.readAll()).section(QStringLiteral("port="), 1).section(u' ', 0, 0);
    const QString data = folder + QStringLiteral("/data");
    if (port.toInt() <= 0 ||
        !run(ownerOf(data), QStringLiteral("pg_ctl"),
             {QStringLiteral("start"), QStringLiteral("-D"), data, QStringLiteral("-l"),
              folder + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
              QStringLiteral("60"), QStringLiteral("-o"), QStringLiteral("-p %1").arg(port)},
             folder))
        fail(QStringLiteral("The server did not start again; its log is %1/server.log.").arg(folder));
    std::printf("The test cluster in %s listens again on 127.0.0.1 port %s.\n", qPrintable(folder),
                qPrintable(port));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QStringList commands = {"start", "stop", "pause", "resume"};
    if (arguments.size() != 4 || !commands.contains(arguments[1])) {
        std::fprintf(
            stderr,
            "usage: postgres_test_cluster start|stop|pause|resume <cluster folder> <connection file>\n");
        return 2;
    }
    try {
        if (arguments[1] == QLatin1String("start"))
            start(arguments[2], arguments[3]);
        else if (arguments[1] == QLatin1String("stop"))
            stop(arguments[2], arguments[3]);
        else if (arguments[1] == QLatin1String("pause"))
            pause(arguments[2]);
        else
            resume(arguments[2], arguments[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "postgres_test_cluster: %s\n", error.what());
        return 1;
    }
    return 0;
}
