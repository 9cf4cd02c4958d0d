/*
 * Runs one of two commands: init creates the database schema and exits, serve builds a server from
 * the settings, listens, and stays in the event loop until a signal ends it. The signal handler
 * and the loop share only a socket pair: the handler writes to one end, and a notifier on the
 * other quits the application. A CloudError thrown in either command becomes one line on standard
 * error and exit code 1.
 */
#include "Server.h"

#include "cloud/CloudError.h"
#include "postgres/PostgresEngine.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int fail(const QString& line) {
    std::fprintf(stderr, "velmora-server: %s\n", line.toUtf8().constData());
    return 1;
}

// Global because a signal handler is a plain function without captures; the handler writes to end
// 0 and the loop reads from end 1.
int signalPipe[2] = {-1, -1};

// SIGTERM and SIGINT end the event loop, so that the server closes its connections and lets its running
// calls end: the handler only writes a byte, the loop does the rest.
void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, notifier] {
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const auto put = ::write(signalPipe[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString command = arguments.value(0);
    if (arguments.size() != 1 || (command != "init" && command != "serve"))
        return fail(QStringLiteral("usage: velmora-server init | serve (settings: the server/ keys of "
                                   "velmora.ini or VELMORA_SERVER_*)"));
    const cloud::Settings settings = cloud::Settings::load();
    try {
        if (command == "init") {
            const QString database = server::ServerOptions::of(settings).database;
            postgres::PostgresEngine(database).createSchema();
            std::printf("velmora-server: the schema is at version %d\n",
                        postgres::PostgresEngine::schemaVersion);
            return 0;
        }
        server::Server server(settings);
        server.listen();
        server::logLine(server.describe());
        // A signal that arrives after this call but before exec leaves its byte in the socket, so
        // the loop still sees it.
        quitOnSignals(app);
        const int code = app.exec();
        server::logLine(QStringLiteral("stopping"));
        return code;
    } catch (const cloud::CloudError& error) {
        return fail(error.message());
    }
}
