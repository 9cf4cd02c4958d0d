// A student's desk in a process of its own: "store_test_peer DIR book EMAIL PASSWORD EVENT GO" signs in,
// loads the events, prints "ready", waits until the file GO exists, books EVENT and prints "ok" or the
// sentence the booking failed with.
#include "store/VelmoraStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <QCoro/QCoroTask>

#include <iostream>

namespace {

QCoro::Task<QString> book(VelmoraStore& store, QString email, QString password, QString eventId, QString go) {
    try {
        co_await store.signInStudent(email, password);
        co_await store.loadEventsFromCloud();
    } catch (const std::exception& e) {
        co_return QStringLiteral("not signed in: ") + QString::fromUtf8(e.what());
    }
    std::cout << "ready" << std::endl;
    while (!QFile::exists(go))
        QThread::msleep(1);
    try {
        co_await store.toggleEventBookingAndSync(eventId, email);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QStringLiteral("ok");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 || args[2] != "book")
        return 2;
    cloud::Settings settings = cloud::Settings::defaults();
    settings.set("data_dir", args[1]);
    // A desk of its own: the sign-in the desk before it left in the folder is not taken up.
    QFile::remove(QDir(args[1]).filePath("signed-in.token"));
    auto backend = cloud::Backend::open(settings);
    VelmoraStore store(true, backend.get());
    std::cout << QCoro::waitFor(book(store, args[3], args[4], args[5], args[6])).toStdString() << std::endl;
    return 0;
}
