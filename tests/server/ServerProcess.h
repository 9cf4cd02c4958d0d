#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>

// The program velmora-server as a child process over a database, as it is run in production: `init` first,
// then `serve` on a free loopback port, learned from the line it prints. Its database connections carry
// an application name of their own, so a test finds them in pg_stat_activity. Killed when the test ends,
// and when the test program dies.
class ServerProcess {
public:
    // Hard bounds: a failure, never a measure of speed.
    static constexpr int startMillis = 30'000;
    static constexpr int stopMillis = 30'000;

    ServerProcess(const QString& connectionString, const QString& dataDir, const QString& applicationName,
                  int databaseConnections = 3)
        : applicationName_(applicationName) {
        environment_.insert("VELMORA_SERVER_DATABASE",
                            connectionString + QStringLiteral(" application_name=") + applicationName);
        environment_.insert("VELMORA_SERVER_PORT", "0");
        environment_.insert("VELMORA_SERVER_DOWNLOAD_PORT", "0");
        environment_.insert("VELMORA_SERVER_DATABASE_CONNECTIONS", QString::number(databaseConnections));
        environment_.insert("VELMORA_DATA_DIR", dataDir);
        environment_.insert("VELMORA_CONFIG", dataDir + QStringLiteral("/none.ini"));
        const auto [code, printed] = init();
        if (code != 0)
            throw std::runtime_error("velmora-server init failed: " + printed.toStdString());
        prepare(process_);
        process_.start(QStringLiteral(VELMORA_SERVER_PROGRAM), {"serve"});
        const QRegularExpression listening(QStringLiteral("listening on \\S+ port (\\d+)"));
        QDeadlineTimer limit(startMillis);
        while (port_ == 0) {
            if (process_.state() == QProcess::NotRunning || limit.hasExpired())
                throw std::runtime_error("velmora-server did not start: " + output().toStdString());
            process_.waitForReadyRead(100);
            output_ += QString::fromUtf8(process_.readAll());
            if (const auto match = listening.match(output_); match.hasMatch())
                port_ = quint16(match.captured(1).toUInt());
        }
    }
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    quint16 port() const { return port_; }
    const QString& applicationName() const { return applicationName_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    // SIGKILL: no chance to end anything.
    void kill() {
        if (!isRunning())
            return;
        process_.kill();
        process_.waitForFinished(stopMillis);
    }

    // SIGTERM; the exit code, -1 when it did not end in time (then it is killed).
    int stop() {
        process_.terminate();
        if (!process_.waitForFinished(stopMillis)) {
            kill();
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    // What it printed so far.
    QString output() {
        output_ += QString::fromUtf8(process_.readAll());
        return output_;
    }

private:
    void prepare(QProcess& process) const {
        process.setProcessEnvironment(environment_);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }

    std::pair<int, QString> init() const {
        QProcess program;
        prepare(program);
        program.start(QStringLiteral(VELMORA_SERVER_PROGRAM), {"init"});
        if (!program.waitForFinished(startMillis)) {
            program.kill();
            program.waitForFinished();
            return {-1, QStringLiteral("init did not end in time")};
        }
        return {program.exitCode(), QString::fromUtf8(program.readAll())};
    }

    QString applicationName_;
    QProcessEnvironment environment_;
    QProcess process_;
    quint16 port_ = 0;
    QString output_;
};
