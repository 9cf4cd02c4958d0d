/*
 * Checks the store's starting state, the settings it installs, its staff lookups and the work it
 * runs detached. Offline tests build a store without a backend; the others use the fixture's store
 * or open a backend on a temporary folder. Because settings belong to the whole process, the tests
 * that create or borrow a store hold a copy that is put back at the end. Session and advisors are
 * set directly through StoreTestAccess, so the lookups are tested without any loading.
 */
#include "StoreFixture.h"

#include "store/SeedCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <stdexcept>

using namespace records;

namespace {

// Keeps the process-wide settings of one test from reaching the next (every store installs its own).
class KeepSettings {
    cloud::ScopedSettings keep_{cloud::Settings::current()};
};

// Returns when done() holds or after five seconds, without saying which. Callers must therefore
// check the condition again, or a timeout would pass unnoticed.
void runEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

StaffAdvisor advisor(const QString& email, const QString& name) {
    StaffAdvisor a;
    a.email = email;
    a.name = name;
    return a;
}

} // namespace

TEST(VelmoraStoreOffline, catalogueListsAreCopiesOfTheSeedLists) {
    KeepSettings keep;
    VelmoraStore store(false, nullptr);

    EXPECT_FALSE(store.cloudEnabled());
    EXPECT_FALSE(store.catalogLoaded());
    // An empty seed would let the equality checks below pass without comparing anything, and the
    // pointer checks need lists that have storage.
    ASSERT_FALSE(universityRepository().isEmpty());
    EXPECT_EQ(store.universities(), universityRepository());
    EXPECT_EQ(store.accommodations(), accommodationRepository());
    EXPECT_EQ(store.jobs(), jobsRepository());
    // Lists of their own, not shared with the seed: a change to the store's never reaches the seed.
    EXPECT_NE(store.universities().constData(), universityRepository().constData());
    EXPECT_NE(store.accommodations().constData(), accommodationRepository().constData());
    EXPECT_NE(store.jobs().constData(), jobsRepository().constData());
}

// keep_ is constructed after the StoreFixture base and destroyed before it, so the settings are
// put back while the base part of the fixture still exists.
class VelmoraStoreTest : public StoreFixture {
    KeepSettings keep_;
};

TEST_F(VelmoraStoreTest, newOnlineStoreStartsEmptyWithTheBuiltInSettings) {
    EXPECT_TRUE(store->cloudEnabled());
    EXPECT_TRUE(store->universities().isEmpty());
    EXPECT_TRUE(store->accommodations().isEmpty());
    EXPECT_TRUE(store->jobs().isEmpty());
    EXPECT_FALSE(store->catalogLoaded());
    EXPECT_FALSE(store->catalogLoading());

    EXPECT_FALSE(store->sessionReady());
    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_FALSE(store->devicePushToken());
    EXPECT_FALSE(store->pushStatusMessage());
    EXPECT_FALSE(store->currentUserIsMainAdmin());
    EXPECT_EQ(store->supportAssignmentMode(), SupportAssignmentMode::workloadBased);
    EXPECT_FALSE(store->lastAssignedStaffEmail());

    const RuntimeServiceConfig& runtime = store->runtimeServiceConfig();
    EXPECT_FALSE(runtime.pushDeliveryEnabled);
    EXPECT_FALSE(runtime.staffMfaRequired);
    EXPECT_FALSE(runtime.updatedAt);

    const ConsultationAvailabilityConfig& availability = store->consultationAvailability();
    QStringList ids, labels;
    // Identifiers and labels are gathered in slot order, so the comparisons below also fail when
    // the slots are merely rearranged.
    for (const ConsultationSlotDefinition& slot : availability.slots) {
        ids << slot.id;
        labels << slot.label;
        EXPECT_TRUE(slot.isAvailable);
    }
    EXPECT_EQ(ids, QStringList({"monday-1000-am", "tuesday-200-pm", "wednesday-1130-am", "thursday-400-pm",
                                "friday-100-pm"}));
    EXPECT_EQ(labels, QStringList({"Monday, 10:00 AM", "Tuesday, 2:00 PM", "Wednesday, 11:30 AM",
                                   "Thursday, 4:00 PM", "Friday, 1:00 PM"}));
    EXPECT_TRUE(availability.staffCalendars.isEmpty());
    EXPECT_EQ(
        availability.guidanceNote,
        "Consultation times are confirmed by the Velmora team. Choose the slot that suits you best and we "
        "will follow up if anything needs to change.");
    EXPECT_FALSE(availability.lastUpdated);
}

TEST(VelmoraStoreSettings, constructionInstallsTheBackendSettingsAndTheWebPushKey) {
    KeepSettings keep;
    TempDataDir folder;
    folder.settings().set("staff/main_admin_email", " Chief@Velmora.example ");
    folder.settings().set(RuntimeServiceConfig::defaultPushWebVapidKeySetting,
                          "  BKEY-configured-for-tests ");
    auto backend = folder.openChecked();
    // Constructing the store is what puts the backend's settings in force. The checks below call
    // free functions that take no store, so they would read the earlier settings if they ran
    // before this line.
    VelmoraStore store(true, backend.get());

    EXPECT_TRUE(isMainAdminEmail("chief@velmora.example"));
    EXPECT_FALSE(isMainAdminEmail("admin@velmora.example"));
    EXPECT_EQ(store.runtimeServiceConfig().pushWebVapidKey, "BKEY-configured-for-tests");
    // A blank stored key reads as the configured one too.
    EXPECT_EQ(RuntimeServiceConfig::fromMap(cloud::Map{{"pushWebVapidKey", "  "}}).pushWebVapidKey,
              "BKEY-configured-for-tests");
}

TEST(VelmoraStoreSettings, mainAdministratorTestTrimsAndLowerCases) {
    cloud::Settings settings = cloud::Settings::defaults();
    settings.set("staff/main_admin_email", "admin@velmora.example");
    cloud::ScopedSettings scoped(settings);

    const struct {
        const char* email;
        bool admin;
    } cases[] = {
        {"admin@velmora.example", true},      {"ADMIN@VELMORA.EXAMPLE", true},
        {"  Admin@velmora.example \t", true}, {"admin@velmora.example.other", false},
        {"other@velmora.example", false},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMainAdminEmail(c.email), c.admin) << c.email;

    // Without a configured address nobody is the main administrator, not even an empty address.
    settings.set("staff/main_admin_email", "  ");
    // A second scope is needed to put the changed settings in force. It is destroyed before the
    // first one, so the two unwind in the reverse order of their installation.
    cloud::ScopedSettings unset(settings);
    EXPECT_FALSE(isMainAdminEmail(""));
}

TEST_F(VelmoraStoreTest, currentUserIsMainAdminFollowsTheSignedInAddress) {
    EXPECT_FALSE(store->currentUserIsMainAdmin());
    // The role is staff in both sessions, so only the address can make the difference between
    // them.
    StoreTestAccess::setSession(*store, QString("admin@velmora.example"), UserRole::staff);
    EXPECT_TRUE(store->currentUserIsMainAdmin());
    StoreTestAccess::setSession(*store, QString("nia@velmora.example"), UserRole::staff);
    EXPECT_FALSE(store->currentUserIsMainAdmin());
    StoreTestAccess::setSession(*store, std::nullopt, std::nullopt);
    EXPECT_FALSE(store->currentUserIsMainAdmin());
}

TEST_F(VelmoraStoreTest, advisorLookupsIgnoreCaseAndSurroundingBlanks) {
    StoreTestAccess::setStaffAdvisors(*store,
                                      {advisor("", "Nameless"), advisor("nia@velmora.example", "Nia Okafor"),
                                       advisor(" Omar@Velmora.example ", "Omar Haddad"),
                                       advisor("nia@velmora.example", "Second Nia")});

    const struct {
        const char* email;
        const char* found; // nullptr: no advisor
    } lookups[] = {
        {"nia@velmora.example", "Nia Okafor"},
        {"  NIA@Velmora.Example ", "Nia Okafor"},
        {"omar@velmora.example", "Omar Haddad"},
        {"nobody@velmora.example", nullptr},
    };
    for (const auto& c : lookups) {
        const auto found = store->staffAdvisorByEmail(c.email);
        if (c.found) {
            ASSERT_TRUE(found) << c.email;
            EXPECT_EQ(found->name, c.found) << c.email;
        } else {
            EXPECT_FALSE(found) << c.email;
        }
    }

    // An unknown address gives the fallback, not the address itself. Without a fallback argument
    // the result is "Unassigned", as the check after the loop shows.
    const struct {
        std::optional<QString> email;
        QString fallback;
        QString expected;
    } names[] = {
        {std::nullopt, "Unassigned", "Unassigned"},
        // A blank address gives the fallback even though an advisor has an empty address.
        {QString("   "), "Team", "Team"},
        {QString(" Omar@VELMORA.example"), "Team", "Omar Haddad"},
        {QString("nobody@velmora.example"), "nobody", "nobody"},
    };
    for (const auto& c : names)
        EXPECT_EQ(store->visibleStaffName(c.email, c.fallback), c.expected)
            << c.email.value_or("(none)").toStdString();
    EXPECT_EQ(store->visibleStaffName(QString("nobody@velmora.example")), "Unassigned");
}

namespace {

// The coroutine keeps references to the backend and the flag across its suspension, so both must
// outlive it. The read comes first so that the failure can arise after startDetached has returned,
// not while the caller is still starting the work.
QCoro::Task<void> failAfterARead(cloud::Backend& backend, bool& reached) {
    cloud::Path document{"publicConfig", "runtimeServices"};
    co_await backend.database().get(std::move(document));
    // Set before the throw, so a test can tell that the coroutine got past its read even when
    // nobody reports the error.
    reached = true;
    throw std::runtime_error("write-back went wrong");
}

QCoro::Task<void> succeedAfterARead(cloud::Backend& backend, bool& reached) {
    cloud::Path document{"publicConfig", "runtimeServices"};
    co_await backend.database().get(std::move(document));
    reached = true;
}

} // namespace

TEST_F(VelmoraStoreTest, detachedWorkHandsItsFailureToTheErrorCapture) {
    bool failed = false;
    bool succeeded = false;
    // The successful task runs beside the failing one to show that it leaves no record: exactly
    // one error is expected, and it carries the source and title given with the failing task.
    store->startDetached(succeedAfterARead(*backend, succeeded), "source-a", "Title A");
    store->startDetached(failAfterARead(*backend, failed), "source-b", "Title B");
    // The flag alone is not enough to wait for, because it is set before the exception is thrown
    // and so before the store can have recorded it.
    runEventsUntil([&] { return failed && succeeded && !store->appErrors().isEmpty(); });

    ASSERT_EQ(store->appErrors().size(), 1);
    const AppErrorRecord& error = store->appErrors().first();
    EXPECT_EQ(error.source, "source-b");
    EXPECT_EQ(error.title, "Title B");
    EXPECT_EQ(error.detail, "write-back went wrong");
}

TEST_F(VelmoraStoreTest, detachedWorkOutlivingTheStoreIsDroppedQuietly) {
    bool failed = false;
    store->startDetached(failAfterARead(*backend, failed), "source", "Title");
    // The store goes while the read may still be under way. The backend stays, since the coroutine
    // goes on using it.
    store.reset();
    runEventsUntil([&] { return failed; });
    ASSERT_TRUE(failed);
    // One more turn of the event loop runs whatever the failure left queued. There is no store
    // left to inspect, so the test passes by getting through this without a crash.
    QCoreApplication::processEvents();
}
