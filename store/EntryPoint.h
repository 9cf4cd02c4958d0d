#pragma once

#include "VelmoraStore.h"

#include "cloud/Backend.h"
#include "cloud/Settings.h"

#include <QApplication>
#include <QPointer>

#include <exception>
#include <memory>

// Opens the embedded backend of the settings' data folder; none when it cannot be opened or the settings
// force offline mode. The cloud flag of the whole run is whether a backend came back. When the folder
// could not be opened, failure (if given) receives the reason; forced offline mode gives none.
std::unique_ptr<cloud::Backend> initializeFirebaseSafely(const cloud::Settings& settings,
                                                         QString* failure = nullptr);

// While TZ is unset, every local-time conversion looks at the zone file again; pinning TZ to the
// system's zone file keeps reading thousands of dated records cheap. A TZ already set is kept.
void pinLocalTimeZone();

// Routes errors nobody caught to the store's error capture; each capture runs without an awaiter.
class ErrorHooks {
public:
    static constexpr const char* frameworkSource = "Qt event dispatch (views)";
    static constexpr const char* frameworkTitle = "Qt framework error";
    static constexpr const char* platformSource = "Qt event dispatch (platform)";
    static constexpr const char* platformTitle = "Platform runtime error";

    // The store that receives the captures from now on (none: errors are only printed).
    static void install(VelmoraStore* store);
    static VelmoraStore* installed();

    // An error while a view was built, laid out or painted: printed first, then captured.
    static void frameworkError(std::exception_ptr error, const QString& where);
    // An error that reached the event loop outside the views (timers, queued calls, sockets, resumed
    // work): captured and answered as handled, so the process goes on.
    static bool platformError(std::exception_ptr error, const QString& where);
};

// The application object of the window: every event is delivered inside a guard that hands what the
// receiver throws to the error hooks instead of ending the process.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The guard itself: runs deliver and routes what it throws by the kind of receiver.
    static bool deliverGuarded(QObject* receiver, QEvent* event, const std::function<bool()>& deliver);
};

// What start-up hands the window: the backend (none offline) and the one store that uses it, which
// knows why the data folder or server could not be opened (backendFailure). The store goes first when this
// ends.
struct VelmoraStartup {
    std::unique_ptr<cloud::Backend> backend;
    std::unique_ptr<VelmoraStore> store;
};

// Opens the backend, builds the store with the cloud flag, points the error hooks at it and starts its
// bootstrap without waiting (failures reach the capture under the guarded zone's labels).
VelmoraStartup startVelmora(const cloud::Settings& settings);
