// A second process on a data folder: "peer DIR set COLLECTION ID JSON" or "peer DIR get COLLECTION ID".
#include "cloud/Backend.h"
#include "cloud/CloudError.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    cloud::Settings settings = cloud::Settings::defaults();
    settings.set("data_dir", args[1]);
    try {
        auto backend = cloud::Backend::open(settings);
        const cloud::Path doc{args[3], args[4]};
        auto& worker = backend->worker();
        auto& store = backend->database().store();
        if (args[2] == "set" && args.size() == 6) {
            cloud::WriteBatch batch;
            batch.set(doc, cloud::decodeDocument(args[5].toUtf8()));
            worker.runBlocking([&](cloud::SqliteConnection& db) { store.commit(db, batch.writes()); });
        } else if (args[2] == "get") {
            auto snapshot = worker.runBlocking([&](cloud::SqliteConnection& db) { return store.get(db, doc); });
            std::cout << (snapshot.exists ? cloud::encodeDocument(snapshot.data).toStdString() : "missing") << "\n";
        } else {
            return 2;
        }
    } catch (const cloud::CloudError& e) {
        std::cerr << e.code().toStdString() << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
