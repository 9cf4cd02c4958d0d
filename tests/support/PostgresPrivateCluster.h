#pragma once

#include "cloud/Passwords.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <stdexcept>

// A PostgreSQL cluster of one test's own, made as the fixture's (tests/postgres/TestCluster.cpp, whose
// program POSTGRES_TEST_CLUSTER_PROGRAM names): for a test that stops PostgreSQL and starts it again,
// which the cluster the other tests share must never be. Stopped and removed when the test ends. Costs
// an initdb, a few seconds: only where stopping the server itself is the point.
class PostgresPrivateCluster {
public:
    PostgresPrivateCluster() {
        try {
            run("start");
        } catch (...) {
            runQuietly("stop");
            throw;
        }
        QFile file(connectionFile_);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("The private cluster wrote no connection file.");
        connectionString_ = QString::fromUtf8(file.readAll()).trimmed();
    }
    ~PostgresPrivateCluster() { runQuietly("stop"); }
    PostgresPrivateCluster(const PostgresPrivateCluster&) = delete;
    PostgresPrivateCluster& operator=(const PostgresPrivateCluster&) = delete;

    // Host, port, user and password, without a database.
    const QString& connectionString() const { return connectionString_; }

    // The server stops (fast: its connections end at once), its data stays.
    void pause() { run("pause"); }
    // Starts it again on the same port.
    void resume() { run("resume"); }

private:
    void run(const char* command) {
        const auto [ok, output] = runQuietly(command);
        if (!ok)
            throw std::runtime_error("postgres_test_cluster " + std::string(command) +
                                     " failed: " + output.toStdString());
    }

    std::pair<bool, QString> runQuietly(const char* command) {
        QProcess program;
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(POSTGRES_TEST_CLUSTER_PROGRAM),
                      {QString::fromLatin1(command), folder_, connectionFile_});
        const bool ended = program.waitForFinished(60'000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        return {ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                QString::fromUtf8(program.readAll())};
    }

    QTemporaryDir files_;
    // Below /tmp, where the postgres system user reaches it.
    const QString folder_ = QStringLiteral("/tmp/velmora-postgres-private-") + cloud::Passwords::randomHex(8);
    const QString connectionFile_ = files_.filePath("cluster");
    QString connectionString_;
};
