/*
 * Brings up the backend and the store, and keeps the process running when an event handler throws.
 * startVelmora pins the time zone, opens the backend, builds the store on it, registers that store
 * as the error target and starts its bootstrap. An exception leaving an event is caught in
 * deliverGuarded, described by its receiver and passed through ErrorHooks to capture, which starts
 * a recording job on the registered store. The registered pointer is the state they share; while
 * it is null, capture does nothing.
 */
#include "EntryPoint.h"

#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>

#include <ctime>

namespace {

// The QPointer turns null by itself when the store is destroyed, so an error arriving during
// shutdown finds no store instead of a dangling pointer.
QPointer<VelmoraStore>& hookTarget() {
    static QPointer<VelmoraStore> store;
    return store;
}

// An exception_ptr can't be inspected directly, so it is rethrown here to reach its type. The
// pointer must not be null.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void capture(std::exception_ptr error, const char* source, const char* title, const QString& where) {
    VelmoraStore* store = hookTarget();
    if (!store)
        return;
    // The capture is started, not awaited: the event that failed is over.
    auto job = store->captureAppError(std::move(error), QString::fromUtf8(source), QString::fromUtf8(title),
                                      {}, where, true);
    store->startDetached(std::move(job), QString::fromUtf8(source), QString::fromUtf8(title));
}

// Builds, for example: While delivering an event to QPushButton "save", event type 12. A null
// receiver reads as (none), and an empty object name is left out.
QString receiverText(QObject* receiver, QEvent* event) {
    QString text =
        receiver ? QString::fromUtf8(receiver->metaObject()->className()) : QStringLiteral("(none)");
    if (receiver && !receiver->objectName().isEmpty())
        text += QStringLiteral(" \"") + receiver->objectName() + QStringLiteral("\"");
    if (event)
        text += QStringLiteral(", event type ") + QString::number(int(event->type()));
    return QStringLiteral("While delivering an event to ") + text;
}

} // namespace

std::unique_ptr<cloud::Backend> initializeFirebaseSafely(const cloud::Settings& settings, QString* failure) {
    if (settings.offline())
        return nullptr;
    try {
        // Throws "unavailable" when the folder cannot be used.
        return cloud::Backend::open(settings);
    } catch (...) {
        if (failure)
            *failure = describe(std::current_exception());
        return nullptr;
    }
}

void ErrorHooks::install(VelmoraStore* store) {
    hookTarget() = store;
}

VelmoraStore* ErrorHooks::installed() {
    return hookTarget();
}

void ErrorHooks::frameworkError(std::exception_ptr error, const QString& where) {
    // Presented the framework's way first: on the debug output.
    qWarning().noquote() << where + QStringLiteral(": ") + describe(error);
    capture(std::move(error), frameworkSource, frameworkTitle, where);
}

bool ErrorHooks::platformError(std::exception_ptr error, const QString& where) {
    capture(std::move(error), platformSource, platformTitle, where);
    return true;
}

VelmoraApplication::VelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    return deliverGuarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

bool VelmoraApplication::deliverGuarded(QObject* receiver, QEvent* event,
                                        const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (...) {
        const QString where = receiverText(receiver, event);
        // Both casts give null for a null receiver, so such an event takes the platform route.
        const bool view = qobject_cast<QWidget*>(receiver) || qobject_cast<QWindow*>(receiver);
        if (view)
            ErrorHooks::frameworkError(std::current_exception(), where);
        else
            ErrorHooks::platformError(std::current_exception(), where);
        // The event counts as not handled; the event loop goes on.
        return false;
    }
}

void pinLocalTimeZone() {
    // An empty TZ counts as unset here. The leading colon makes the C library read the value as a
    // zone file, and tzset applies it at once.
    if (qEnvironmentVariableIsEmpty("TZ") && QFileInfo::exists("/etc/localtime")) {
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
}

VelmoraStartup startVelmora(const cloud::Settings& settings) {
    pinLocalTimeZone();
    VelmoraStartup startup;
    QString failure;
    // Opened before the store, which gets a raw pointer to it. Returning startup later moves only
    // the owning pointers, so that address stays valid.
    startup.backend = initializeFirebaseSafely(settings, &failure);
    const bool cloudEnabled = startup.backend != nullptr;
    startup.store = std::make_unique<VelmoraStore>(cloudEnabled, startup.backend.get());
    if (!failure.isEmpty())
        startup.store->setBackendFailure(
            settings.backendUrl().isEmpty()
                ? VelmoraStore::BackendFailure{QDir(settings.dataDir()).absolutePath(), {}, failure}
                : VelmoraStore::BackendFailure{{}, settings.backendUrl(), failure});
    // Registered before the bootstrap starts, so errors from events it sets off already have a
    // store to go to.
    ErrorHooks::install(startup.store.get());
    startup.store->startDetached(startup.store->bootstrap(),
                                 QString::fromUtf8(VelmoraStore::guardedZoneSource),
                                 QString::fromUtf8(VelmoraStore::guardedZoneTitle));
    return startup;
}
