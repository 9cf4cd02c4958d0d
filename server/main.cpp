#include "Server.h"

#include "cloud/CloudError.h"
#include "postgres/PostgresEngine.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int fail(const QString& line) {
    std::fprintf(stderr, "velmora-server: %s\n", line.toUtf8().constData());
    return 1;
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
        return app.exec();
    } catch (const cloud::CloudError& error) {
        return fail(error.message());
    }
}
