/*
 * Checks how the store loads and updates three remotely held documents: the push and second-factor
 * switches, the support routing and the consultation availability. A typical case seeds a
 * document, signs someone in, awaits a loader, then compares the store's values, the document and
 * the number of changed() signals. The fixture rebuilds backend and store around a built-in push
 * key and fixes the clock, so a stamped updatedAt can be compared exactly. Awaiting a load does
 * not cover the write-back it may start, so checks on the document either poll with
 * storedAfterWriteBack() or let work run out with settle().
 */
#include "StoreFixture.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

using namespace records;

namespace {

const QString adminEmail = "admin@velmora.example";
const QString builtInKey = "BBuiltInKeyForTests_0123456789";

const cloud::Path runtimeDocument{"publicConfig", "runtimeServices"};
const cloud::Path routingDocument{"settings", "supportRouting"};
const cloud::Path availabilityDocument{"publicConfig", "consultationAvailability"};

// A data folder whose settings carry a built-in web-push key, so "the built-in key" is visible.
class RuntimeSettingsTest : public StoreFixture {
protected:
    // The members declared below are built before this body runs, so the new backend and store
    // already work under the fixed clock. The store is dropped before the backend is replaced
    // because it works through a raw pointer to it. The counter is connected last: a connection
    // belongs to one store object, and one made to the earlier store would have gone with it.
    RuntimeSettingsTest() {
        folder.settings().set(RuntimeServiceConfig::defaultPushWebVapidKeySetting, builtInKey);
        store.reset();
        backend = folder.openChecked();
        store = std::make_unique<VelmoraStore>(true, backend.get());
        QObject::connect(store.get(), &VelmoraStore::changed, [this] { ++notifications; });
    }

    void signInAdmin() {
        provision(adminEmail, true, "Main Admin");
        signIn(adminEmail);
    }

    // The write-back runs detached: let the event loop run until the document shows it (or 5 s).
    cloud::DocumentSnapshot
    storedAfterWriteBack(const std::function<bool(const cloud::DocumentSnapshot&)>& done) {
        QElapsedTimer timer;
        timer.start();
        cloud::DocumentSnapshot snapshot = stored(runtimeDocument);
        // A snapshot that already satisfies done() skips the loop. On timeout the last snapshot is
        // returned as it is, so it is the caller's expectations that report the failure, not this
        // helper.
        while (!done(snapshot) && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            snapshot = stored(runtimeDocument);
        }
        return snapshot;
    }

    // Lets started work settle, for checks that something did not happen.
    void settle() {
        // Twenty passes of at most 5 ms each. A pass returns early when no events are pending, so
        // this alone is no fixed wait; the read that follows is what lines up with the worker.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stored(runtimeDocument); // the worker has run everything queued before
        // One more pass delivers whatever that queued work posted back to this thread.
        QCoreApplication::processEvents();
    }

    // The order of these members matters: scopedClock refers to clock, so it has to be declared
    // after it and is destroyed before it.
    cloud::ScopedSettings keepSettings{cloud::Settings::current()};
    // In microseconds, so 1,790,000,000 seconds. The value differs from the times seeded into
    // documents, which lets a test tell a fresh stamp from a stored one.
    cloud::FixedClock clock{1'790'000'000'000'000};
    cloud::ScopedClock scopedClock{clock};
    int notifications = 0;
};

// updatedAt keeps its default here, so a test that compares whole configurations has to fill it in
// first.
RuntimeServiceConfig config(bool push, const QString& key, bool mfa) {
    RuntimeServiceConfig c;
    c.pushDeliveryEnabled = push;
    c.pushWebVapidKey = key;
    c.staffMfaRequired = mfa;
    return c;
}

} // namespace

// Without a backend each loader leaves its values alone but still notifies once, which gives the
// three. The update then changes the configuration in memory, stamps it from the clock and
// notifies a fourth time, and the write it cannot make raises no error.
TEST(RuntimeSettingsOffline, loadersOnlyNotifyAndUpdatesStayInMemory) {
    cloud::ScopedSettings keep(cloud::Settings::current());
    cloud::FixedClock clock(1'790'000'000'000'000);
    cloud::ScopedClock scoped(clock);
    VelmoraStore store(false, nullptr);
    int notifications = 0;
    QObject::connect(&store, &VelmoraStore::changed, [&] { ++notifications; });
    // Held by value, so the comparisons below are against the state before loading and not against
    // the store's own object.
    const RuntimeServiceConfig before = store.runtimeServiceConfig();
    const ConsultationAvailabilityConfig availability = store.consultationAvailability();

    await(store.loadRuntimeServiceConfigFromCloud());
    await(store.loadSupportRoutingConfig());
    await(store.loadConsultationAvailabilityFromCloud());
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(store.runtimeServiceConfig(), before);
    EXPECT_EQ(store.consultationAvailability(), availability);
    EXPECT_EQ(store.supportAssignmentMode(), SupportAssignmentMode::workloadBased);

    // There is no backend to sign in with, so the session is put into the store directly.
    StoreTestAccess::setSession(store, adminEmail, UserRole::staff);
    await(store.updateRuntimeServiceConfigAndSync(config(true, "K", true)));
    EXPECT_EQ(notifications, 4);
    EXPECT_TRUE(store.runtimeServiceConfig().staffMfaRequired);
    EXPECT_EQ(store.runtimeServiceConfig().updatedAt, cloud::Clock::dateTime());
}

TEST_F(RuntimeSettingsTest, missingDocumentPutsPushOnWithTheBuiltInKeyAndNothingIsWrittenForGuests) {
    await(store->loadRuntimeServiceConfigFromCloud());
    // The absence of a write can only be checked once work that the load might have started has
    // had its chance to run.
    settle();

    const RuntimeServiceConfig& inForce = store->runtimeServiceConfig();
    EXPECT_TRUE(inForce.pushDeliveryEnabled);
    EXPECT_EQ(inForce.pushWebVapidKey, builtInKey);
    EXPECT_FALSE(inForce.staffMfaRequired);
    // Nothing was read and nothing written, so there is no time to show, even though the switches
    // themselves have values.
    EXPECT_FALSE(inForce.updatedAt);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(stored(runtimeDocument).exists);
}

// Push comes out on whatever the document says, the key is trimmed (" K1 " gives "K1") and a blank
// or absent key falls back to the built-in one. The document is corrected only in the first row,
// where it says off and the administrator is signed in. The second row has nothing to correct, and
// the last two have the wrong person.
TEST_F(RuntimeSettingsTest, storedSwitchesInForceAndWhoWritesThemBack) {
    const QDateTime storedAt = cloud::toDateTime(cloud::Timestamp{1'700'000'000'000'000});
    const struct {
        const char* name;
        cloud::Map document;
        QString who; // empty: nobody signed in
        RuntimeServiceConfig expected;
        bool writtenBack;
    } cases[] = {
        {"push off, blank key, admin",
         cloud::Map{{"pushDeliveryEnabled", false}, {"pushWebVapidKey", "  "}, {"staffMfaRequired", false}},
         adminEmail, config(true, builtInKey, false), true},
        {"push on, second factor required, admin",
         cloud::Map{{"pushDeliveryEnabled", true}, {"pushWebVapidKey", " K1 "}, {"staffMfaRequired", true}},
         adminEmail, config(true, "K1", true), false},
        {"push off, own key, other staff",
         cloud::Map{{"pushDeliveryEnabled", false}, {"pushWebVapidKey", "K2"}, {"staffMfaRequired", true}},
         "nia@velmora.example", config(true, "K2", true), false},
        {"push off, student", cloud::Map{{"pushDeliveryEnabled", false}}, "ann@example.com",
         config(true, builtInKey, false), false},
    };
    // Two rows use the administrator, who is provisioned only the first time.
    QSet<QString> provisioned;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::Map document = c.document;
        // Added to the map itself, so the same map also serves as the expected content when
        // nothing may be written.
        document.set("updatedAt", cloud::toTimestamp(storedAt));
        seed(runtimeDocument, document);
        if (!c.who.isEmpty()) {
            if (!provisioned.contains(c.who))
                provision(c.who, c.who.endsWith("@velmora.example"));
            provisioned << c.who;
            signIn(c.who);
        }

        await(store->loadRuntimeServiceConfigFromCloud());

        RuntimeServiceConfig expected = c.expected;
        // A write-back stamps the current clock time; without one the time read from the document
        // stays in force. The two lie 90,000,000 seconds apart and cannot be confused.
        expected.updatedAt = c.writtenBack ? cloud::Clock::dateTime() : storedAt;
        EXPECT_EQ(store->runtimeServiceConfig(), expected);
        if (c.writtenBack) {
            // The row seeds false, so seeing true proves that the write-back has arrived.
            const auto written = storedAfterWriteBack([](const cloud::DocumentSnapshot& s) {
                return s.data["pushDeliveryEnabled"] == cloud::Value(true);
            });
            EXPECT_EQ(RuntimeServiceConfig::fromMap(written.data), expected);
        } else {
            settle();
            EXPECT_EQ(stored(runtimeDocument).data, document);
        }
        // The backend's session and the store's own are ended separately, so the next row inherits
        // neither.
        await(backend->auth().signOut());
        StoreTestAccess::setSession(*store, std::nullopt, std::nullopt);
    }
}

TEST_F(RuntimeSettingsTest, mainAdministratorsFirstSessionWritesTheMissingDocument) {
    signInAdmin();
    await(store->loadRuntimeServiceConfigFromCloud());

    const auto written = storedAfterWriteBack([](const cloud::DocumentSnapshot& s) { return s.exists; });
    ASSERT_TRUE(written.exists);
    RuntimeServiceConfig expected = config(true, builtInKey, false);
    expected.updatedAt = cloud::Clock::dateTime();
    // Compares the whole map, so a missing or additional key in the new document fails too.
    EXPECT_EQ(written.data, expected.toMap());
    EXPECT_TRUE(store->appErrors().isEmpty());
}

TEST_F(RuntimeSettingsTest, failedWriteBackReachesTheErrorCapture) {
    signInAdmin();
    // Armed after the sign-in, so that the failure hits the write-back and not a write made while
    // provisioning.
    owner().failNthWrite(1);
    await(store->loadRuntimeServiceConfigFromCloud());
    QElapsedTimer timer;
    timer.start();
    // The load has already returned normally; the failure of the detached write turns up later, in
    // the store's error list.
    while (store->appErrors().isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    ASSERT_EQ(store->appErrors().size(), 1);
    EXPECT_EQ(store->appErrors().first().source, VelmoraStore::guardedZoneSource);
    EXPECT_EQ(store->appErrors().first().title, VelmoraStore::guardedZoneTitle);
    EXPECT_TRUE(store->runtimeServiceConfig().pushDeliveryEnabled);
    EXPECT_FALSE(stored(runtimeDocument).exists);
}

TEST_F(RuntimeSettingsTest, unreadableDocumentKeepsTheSwitchesInForce) {
    signInAdmin();
    // Sets values unlike the ones a load without a document gives, so that keeping them can be
    // told apart from falling back to defaults.
    await(store->updateRuntimeServiceConfigAndSync(config(false, "K0", true)));
    const RuntimeServiceConfig before = store->runtimeServiceConfig();
    seed(runtimeDocument, cloud::Map{{"pushDeliveryEnabled", "yes"}});
    notifications = 0;

    await(store->loadRuntimeServiceConfigFromCloud());
    settle();
    EXPECT_EQ(store->runtimeServiceConfig(), before);
    EXPECT_EQ(notifications, 1);
    // Even in the administrator's session the unreadable document is not overwritten.
    EXPECT_EQ(stored(runtimeDocument).data, (cloud::Map{{"pushDeliveryEnabled", "yes"}}));
}

TEST_F(RuntimeSettingsTest, updateIsWrittenOnlyForTheMainAdministrator) {
    // Other staff and students: in memory only, without an error.
    for (const QString& who : {QString("nia@velmora.example"), QString("ann@example.com")}) {
        provision(who, who.endsWith("@velmora.example"));
        signIn(who);
        notifications = 0;
        EXPECT_NO_THROW(await(store->updateRuntimeServiceConfigAndSync(config(false, "KX", true))));
        EXPECT_EQ(notifications, 1);
        EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "KX");
        EXPECT_EQ(store->runtimeServiceConfig().updatedAt, cloud::Clock::dateTime());
        EXPECT_FALSE(stored(runtimeDocument).exists);
        await(backend->auth().signOut());
    }

    // The main administrator merges into the document: keys outside the switches survive.
    seed(runtimeDocument, cloud::Map{{"note", "kept"}, {"pushDeliveryEnabled", false}});
    signInAdmin();
    // Moves the clock on five seconds, so the stamp checked below cannot be one left by the
    // earlier updates.
    clock.advance(5'000'000);
    await(store->updateRuntimeServiceConfigAndSync(config(true, "KA", true)));
    const cloud::DocumentSnapshot written = stored(runtimeDocument);
    EXPECT_EQ(written.data["note"], cloud::Value("kept"));
    EXPECT_EQ(RuntimeServiceConfig::fromMap(written.data), store->runtimeServiceConfig());
    EXPECT_EQ(store->runtimeServiceConfig().updatedAt, cloud::Clock::dateTime());
}

// Unlike the detached write-back, this write is awaited, so its error reaches the caller. The
// change in memory comes first and is not rolled back, which leaves store and document different
// after a failure.
TEST_F(RuntimeSettingsTest, failedUpdateWriteReachesTheCallerAfterTheChangeInMemory) {
    signInAdmin();
    owner().failNthWrite(1);
    EXPECT_THROW(await(store->updateRuntimeServiceConfigAndSync(config(true, "KF", false))),
                 cloud::CloudError);
    EXPECT_EQ(store->runtimeServiceConfig().pushWebVapidKey, "KF");
    EXPECT_FALSE(stored(runtimeDocument).exists);
}

// The mode is matched after trimming and without regard to case, but the hyphenated spelling is
// not recognised and gives workloadBased. The address is read independently of the mode: the third
// row still takes it. The rows share one store, so each also shows what happens to the values left
// by the row before.
TEST_F(RuntimeSettingsTest, supportRoutingModeAndLastAssignee) {
    provision("ann@example.com");
    signIn("ann@example.com");
    const struct {
        const char* name;
        cloud::Map document;
        SupportAssignmentMode mode;
        std::optional<QString> lastAssigned;
    } cases[] = {
        {"exact name",
         cloud::Map{{"assignmentMode", "roundRobin"}, {"lastAssignedStaffEmail", "nia@velmora.example"}},
         SupportAssignmentMode::roundRobin, QString("nia@velmora.example")},
        // Without the key the address is cleared, even though one was held.
        {"case and blanks", cloud::Map{{"assignmentMode", "  ROUNDrobin "}},
         SupportAssignmentMode::roundRobin, std::nullopt},
        {"hyphenated",
         cloud::Map{{"assignmentMode", "round-robin"}, {"lastAssignedStaffEmail", "x@velmora.example"}},
         SupportAssignmentMode::workloadBased, QString("x@velmora.example")},
        {"absent mode", cloud::Map{{"lastAssignedStaffEmail", cloud::Value()}},
         SupportAssignmentMode::workloadBased, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seed(routingDocument, c.document);
        await(store->loadSupportRoutingConfig());
        EXPECT_EQ(store->supportAssignmentMode(), c.mode);
        EXPECT_EQ(store->lastAssignedStaffEmail(), c.lastAssigned);
    }
}

TEST_F(RuntimeSettingsTest, supportRoutingKeepsItsValuesWhenTheDocumentCannotBeUsed) {
    provision("ann@example.com");
    signIn("ann@example.com");
    seed(routingDocument,
         cloud::Map{{"assignmentMode", "roundRobin"}, {"lastAssignedStaffEmail", "nia@velmora.example"}});
    await(store->loadSupportRoutingConfig());

    // A value of the wrong kind: the mode read before it stays applied, the address stays as it was.
    seed(routingDocument, cloud::Map{{"assignmentMode", "workloadBased"}, {"lastAssignedStaffEmail", 5}});
    notifications = 0;
    await(store->loadSupportRoutingConfig());
    EXPECT_EQ(store->supportAssignmentMode(), SupportAssignmentMode::workloadBased);
    EXPECT_EQ(store->lastAssignedStaffEmail(), QString("nia@velmora.example"));
    EXPECT_EQ(notifications, 1);

    // Puts the mode back to roundRobin, because workloadBased is also the starting value and would
    // not show that anything was kept.
    seed(routingDocument, cloud::Map{{"assignmentMode", "roundRobin"}});
    await(store->loadSupportRoutingConfig());
    // A missing document, and a read the rules refuse (nobody signed in): both fields keep their values.
    owner().write(cloud::WriteBatch().remove(routingDocument));
    await(store->loadSupportRoutingConfig());
    EXPECT_EQ(store->supportAssignmentMode(), SupportAssignmentMode::roundRobin);
    await(backend->auth().signOut());
    // The document now disagrees with the store, so an unchanged mode shows that the refused read
    // had no effect.
    seed(routingDocument, cloud::Map{{"assignmentMode", "workloadBased"}});
    notifications = 0;
    await(store->loadSupportRoutingConfig());
    EXPECT_EQ(store->supportAssignmentMode(), SupportAssignmentMode::roundRobin);
    EXPECT_EQ(notifications, 1);
}

TEST_F(RuntimeSettingsTest, consultationAvailabilityIsReplacedOnlyByAReadableDocument) {
    const ConsultationAvailabilityConfig builtIn = store->consultationAvailability();
    provision("ann@example.com");
    signIn("ann@example.com");

    await(store->loadConsultationAvailabilityFromCloud());
    EXPECT_EQ(store->consultationAvailability(), builtIn);

    seed(availabilityDocument,
         cloud::Map{{"slots", cloud::List{cloud::Map{{"id", "sat-9"}, {"label", "Saturday, 9:00 AM"}}}},
                    {"guidanceNote", "Weekends only."}});
    notifications = 0;
    await(store->loadConsultationAvailabilityFromCloud());
    const ConsultationAvailabilityConfig loaded = store->consultationAvailability();
    ASSERT_EQ(loaded.slots.size(), 1);
    EXPECT_EQ(loaded.slots.first().label, "Saturday, 9:00 AM");
    EXPECT_EQ(loaded.guidanceNote, "Weekends only.");
    EXPECT_EQ(notifications, 1);

    // A number where text is expected makes the document unreadable. What stays is the
    // availability loaded before, not the built-in one.
    seed(availabilityDocument, cloud::Map{{"guidanceNote", 7}});
    await(store->loadConsultationAvailabilityFromCloud());
    EXPECT_EQ(store->consultationAvailability(), loaded);

    // Nobody signed in: the rules refuse the read; the availability in force stays.
    await(backend->auth().signOut());
    seed(availabilityDocument, cloud::Map{{"guidanceNote", "Other"}});
    await(store->loadConsultationAvailabilityFromCloud());
    EXPECT_EQ(store->consultationAvailability(), loaded);
}
