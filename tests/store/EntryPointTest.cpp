/*
 * Checks how the program starts and where its uncaught errors end up. The first tests run
 * startVelmora on a temporary data folder that is set offline, unusable or already signed in, then
 * turn the event loop until the session is resolved and compare the store with the backend it was
 * given. The later tests install the hooks on a store and make event delivery or detached work
 * throw, then read the captured record. The hooks are process-wide, so each test has to clear them
 * before its store is destroyed.
 */
#include "StoreFixture.h"

#include "store/EntryPoint.h"
#include "store/SeedCatalogue.h"

#include "cloud/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace {

// Keeps the process-wide settings, and the identifiers other tests expect, to this test: a fixed clock
// before theirs.
class KeepSettings {
    // Members are destroyed in reverse order: the clock in use is released first, then the clock
    // itself, and last the settings return to what they were. Declaring useClock_ before clock_
    // would bind it to an object not yet built.
    cloud::ScopedSettings keep_{cloud::Settings::current()};
    cloud::FixedClock clock_{1'760'000'000'000'000};
    cloud::ScopedClock useClock_{clock_};
};

// Bootstrap runs without an awaiter: turn the event loop until it has resolved the sign-in state.
void waitForSessionReady(VelmoraStore& store) {
    // Gives up after five seconds without failing the test, so the caller has to check the session
    // afterwards.
    QElapsedTimer timer;
    timer.start();
    while (!store.sessionReady() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Gives queued work a bounded number of turns. It waits for no particular result, so it suits work
// that is ready to run, not work that waits on a long timer.
void drainEvents() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class Thrower : public QObject {
public:
    // Being a plain QObject and not a widget is the point: the same exception is then filed as a
    // platform error instead of a framework one.
    bool event(QEvent*) override { throw std::runtime_error("broken receiver"); }
};

} // namespace

TEST(EntryPoint, offlineSettingStartsWithoutTheBackendOnTheSeedCatalogue) {
    KeepSettings keep;
    TempDataDir folder;
    folder.settings().set("backend/offline", "true");

    VelmoraStartup startup = startVelmora(folder.settings());

    EXPECT_FALSE(startup.backend);
    EXPECT_FALSE(startup.store->backendFailure()) << "offline was asked for: nothing to report";
    ASSERT_TRUE(startup.store);
    EXPECT_FALSE(startup.store->cloudEnabled());
    EXPECT_EQ(startup.store->universities(), universityRepository());
    waitForSessionReady(*startup.store);
    EXPECT_TRUE(startup.store->sessionReady());
    EXPECT_FALSE(startup.store->currentEmail());
    EXPECT_FALSE(QFile::exists(folder.path())); // the data folder was never touched
    // Clears the process-wide pointer while the store it may refer to is still alive; startup is
    // destroyed at the end of this test.
    ErrorHooks::install(nullptr);
}

TEST(EntryPoint, anUnusableDataFolderStartsOffline) {
    KeepSettings keep;
    TempDataDir folder;
    // The path is still free at this point, because the data folder is not created until a backend
    // opens it.
    QFile file(folder.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the folder should be
    file.close();

    QString reason;
    // Reports the problem by its result and the reason text instead of throwing. startVelmora must
    // go on from the same failure with a working offline store that carries this reason.
    EXPECT_FALSE(initializeFirebaseSafely(folder.settings(), &reason));
    EXPECT_EQ(reason, "The data folder path names a file, not a folder.");
    VelmoraStartup startup = startVelmora(folder.settings());
    ASSERT_TRUE(startup.store->backendFailure());
    EXPECT_EQ(startup.store->backendFailure()->folder, QDir(folder.path()).absolutePath());
    EXPECT_EQ(startup.store->backendFailure()->reason, reason);
    EXPECT_FALSE(startup.store->cloudEnabled());
    waitForSessionReady(*startup.store);
    EXPECT_TRUE(startup.store->sessionReady());
    ErrorHooks::install(nullptr);
}

TEST(EntryPoint, onlineStartRestoresThePersistedSignIn) {
    KeepSettings keep;
    TempDataDir folder;
    {
        // The inner block closes this first backend before startVelmora opens the same folder.
        // What survives it is only what was saved on disk, so the session found later is truly a
        // restored one.
        auto backend = folder.openChecked();
        cloud::EmbeddedOwner(*backend).createAccount("ana@student.example", "correct horse battery", false, {});
        await(backend->auth().signInWithEmailAndPassword("ana@student.example", "correct horse battery"));
    }

    VelmoraStartup startup = startVelmora(folder.settings());

    ASSERT_TRUE(startup.backend);
    EXPECT_FALSE(startup.store->backendFailure());
    EXPECT_TRUE(startup.store->cloudEnabled());
    EXPECT_EQ(startup.store->backend(), startup.backend.get());
    EXPECT_TRUE(startup.store->universities().isEmpty()); // the catalogue comes from the backend
    EXPECT_EQ(ErrorHooks::installed(), startup.store.get());
    waitForSessionReady(*startup.store);
    EXPECT_EQ(startup.store->currentEmail(), QStringLiteral("ana@student.example"));
    // Lets work that follows the restore finish while the store and its backend still exist.
    drainEvents(); // the routing settings after the restore
    ErrorHooks::install(nullptr);
}

// The hooks are cleared in TearDown because it runs before the fixture's members are destroyed;
// clearing them in a later test would leave a pointer to a dead store in between.
class ErrorHooksTest : public StoreFixture {
protected:
    KeepSettings keep_;
    void SetUp() override { ErrorHooks::install(store.get()); }
    void TearDown() override { ErrorHooks::install(nullptr); }
};

TEST_F(ErrorHooksTest, anErrorInAViewIsCapturedAsAFrameworkError) {
    QWidget view;
    QEvent paint(QEvent::Paint);
    // The callback stands for the real delivery of the event. Its exception must not reach the
    // event loop, so the guard turns it into a false result and a record whose trace names the
    // receiver's class.
    const bool handled = VelmoraApplication::deliverGuarded(
        &view, &paint, []() -> bool { throw std::runtime_error("layout broke"); });
    drainEvents();

    EXPECT_FALSE(handled);
    ASSERT_EQ(store->appErrors().size(), 1);
    EXPECT_EQ(store->appErrors().first().source, ErrorHooks::frameworkSource);
    EXPECT_EQ(store->appErrors().first().title, ErrorHooks::frameworkTitle);
    EXPECT_TRUE(store->appErrors().first().detail.contains("layout broke"));
    EXPECT_TRUE(store->appErrors().first().stackTrace.contains("QWidget"));
}

TEST_F(ErrorHooksTest, anErrorOutsideTheViewsIsCapturedAsAPlatformError) {
    Thrower receiver;
    QEvent timer(QEvent::Timer);
    // Goes through the receiver's own event method, so the exception crosses a real virtual call
    // before the guard catches it.
    const bool handled =
        VelmoraApplication::deliverGuarded(&receiver, &timer, [&] { return receiver.event(&timer); });
    drainEvents();

    EXPECT_FALSE(handled);
    ASSERT_EQ(store->appErrors().size(), 1);
    EXPECT_EQ(store->appErrors().first().source, ErrorHooks::platformSource);
    EXPECT_EQ(store->appErrors().first().title, "Platform runtime error");
    EXPECT_TRUE(store->appErrors().first().detail.contains("broken receiver"));
    // Delivery that does not throw is passed through unchanged.
    EXPECT_TRUE(VelmoraApplication::deliverGuarded(&receiver, &timer, [] { return true; }));
    EXPECT_EQ(store->appErrors().size(), 1);
}

TEST_F(ErrorHooksTest, workStartedWithoutAnAwaiterIsCapturedUnderTheGuardedZone) {
    auto failing = []() -> QCoro::Task<void> {
        // The pause makes the exception come after startDetached has returned. No caller is left
        // on the stack to catch it, so only the detached wrapper can.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("nobody waited");
    };
    store->startDetached(failing(), VelmoraStore::guardedZoneSource, VelmoraStore::guardedZoneTitle);
    QElapsedTimer timer;
    timer.start();
    while (store->appErrors().isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_EQ(store->appErrors().size(), 1);
    EXPECT_EQ(store->appErrors().first().title, "Uncaught asynchronous error");
    EXPECT_TRUE(store->appErrors().first().detail.contains("nobody waited"));
}
