/*
 * Drives a VelmoraStore through the life of a session: start-up, restoring a saved sign-in, the
 * role it takes, the staff profile and sign-out. A test first prepares accounts and documents in
 * the backend, then awaits one store call, and then compares three places: the store's fields, the
 * stored documents and the backend's current user. Start-up tests sign in on the backend and call
 * restart() before the store call, so the store can learn of the user from the data folder alone.
 * Failures are expected either as captured errors in the store or as exceptions, depending on the
 * call.
 */
#include "StoreFixture.h"

#include "records/MapReader.h"

#include <QFile>

#include <algorithm>
#include <array>

using namespace records;

namespace {

// Holds a scoped object built from the settings in force when it is constructed, for as long as it
// lives. Declare it ahead of a local store, so that the store is destroyed first.
class KeepSettings {
    cloud::ScopedSettings keep_{cloud::Settings::current()};
};

const QString studentEmail = QStringLiteral("ana@student.example");
const QString staffEmail = QStringLiteral("lee@velmora.example");
// A staff-domain account that was not provisioned as staff: the access rules refuse its staff writes.
const QString unprovisionedStaffEmail = QStringLiteral("ghost@velmora.example");

// Gives fixed times in microseconds, so documents can be ordered without a real clock: at(2) is
// 1'750'000'002'000'000. The cast comes before the multiplication because a plain int product
// would overflow from 2148 seconds on.
cloud::Timestamp at(int seconds) {
    return cloud::Timestamp{1'750'000'000'000'000 + qint64(seconds) * 1'000'000};
}

} // namespace

class SessionTest : public StoreFixture {
protected:
    // A member of the derived class, so it is built after the StoreFixture part and destroyed
    // before it.
    KeepSettings keep_;

    // A new process on the same data folder: the persisted sign-in is all that is left.
    void restart() {
        // The store works on a raw pointer to the backend, so it has to go first. The old backend
        // is then released before the folder is opened again, and the new store gets the new
        // pointer. Pointers and signal connections taken from the old store are void after this
        // call, so connect after restart().
        store.reset();
        backend.reset();
        backend = folder.openChecked();
        store = std::make_unique<VelmoraStore>(true, backend.get());
    }
};

TEST(SessionOffline, bootstrapResolvesTheSignInStateWithNobodySignedIn) {
    KeepSettings keep;
    // No cloud and no backend: bootstrap still has to run through its steps and mark the session
    // as ready, or a start-up page would wait for ever.
    VelmoraStore store(false, nullptr);
    int notifications = 0;
    QObject::connect(&store, &VelmoraStore::changed, [&] { ++notifications; });

    await(store.bootstrap());

    EXPECT_TRUE(store.sessionReady());
    EXPECT_FALSE(store.currentEmail());
    EXPECT_FALSE(store.currentRole());
    EXPECT_GE(notifications, 6); // every step notifies, even with nothing to read
    // Sign-out offline touches no backend and leaves the state resolved.
    await(store.signOut());
    EXPECT_TRUE(store.sessionReady());
}

TEST_F(SessionTest, bootstrapReadsSettingsAndPublicListsBeforeTheSignInAndRoutingLast) {
    provision(studentEmail);
    signInBackend(studentEmail);
    // The sign-in happened on the backend that is dropped here. Bootstrap therefore has to find
    // the student through what was persisted.
    restart();
    seed(cloud::Path{"publicConfig", "runtimeServices"}, cloud::Map{{"pushDeliveryEnabled", false}});
    seed(cloud::Path{"testimonials", "t-1"}, cloud::Map{{"createdAt", at(1)}});
    seed(cloud::Path{"incidents", "i-1"}, cloud::Map{{"createdAt", at(2)}});
    seed(cloud::Path{"events", "e-1"}, cloud::Map{{"startsAt", at(3)}});
    seed(cloud::Path{"settings", "supportRouting"}, cloud::Map{{"assignmentMode", "roundRobin"}});

    // What has arrived at each notification, in the order of the steps.
    std::vector<std::array<bool, 6>> seen;
    // Each notification stores a snapshot of six flags, one slot for each step. Looking at the
    // store after bootstrap would show the final state but not the order in which it was reached.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] {
        seen.push_back({store->runtimeServiceConfig().pushDeliveryEnabled, !store->testimonials().isEmpty(),
                        !store->incidents().isEmpty(), !store->events().isEmpty(), store->sessionReady(),
                        store->supportAssignmentMode() == SupportAssignmentMode::roundRobin});
    });
    await(store->bootstrap());

    std::array<qsizetype, 6> first{};
    for (size_t step = 0; step < first.size(); ++step) {
        // Finds the first snapshot in which the slot of this step is true. The assertion that
        // follows stops the test when there is none, so the end iterator is not turned into an
        // index.
        auto arrived = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s[step]; });
        ASSERT_NE(arrived, seen.end()) << "step " << step << " never arrived";
        first[step] = arrived - seen.begin();
    }
    // The comparison is strict: first indexes 2 and 3 for neighbouring steps pass, while 2 and 2
    // fail. Two steps that share one notification therefore break the test as well.
    for (size_t step = 1; step < first.size(); ++step)
        EXPECT_LT(first[step - 1], first[step]) << "step " << step << " arrived before step " << step - 1;
    EXPECT_EQ(store->currentEmail(), studentEmail);
}

TEST_F(SessionTest, restoreActivatesThePersistedSignInLowerCased) {
    provision(studentEmail);
    // The sign-in uses capitals, while the store has to key the session, the student record and
    // the document by the lower-case address. Otherwise one person could end up with two records.
    await(backend->auth().signInWithEmailAndPassword(QStringLiteral("ANA@student.example"), password));
    restart();
    // Confirms the precondition: with no persisted user, restoreSession would take the path of the
    // next test instead.
    ASSERT_TRUE(backend->auth().currentUser());

    await(store->restoreSession());

    EXPECT_TRUE(store->sessionReady());
    EXPECT_EQ(store->currentEmail(), studentEmail);
    EXPECT_EQ(store->currentRole(), UserRole::student);
    ASSERT_EQ(store->students().size(), 1);
    EXPECT_EQ(store->students().first()->email, studentEmail);
    // A student without a document gets one written from the new aggregate.
    const cloud::DocumentSnapshot document = stored(cloud::Path{"students", studentEmail});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data["name"], cloud::Value("New Student"));
    ASSERT_FALSE(store->analyticsEvents().isEmpty());
    EXPECT_EQ(store->analyticsEvents().first().type, "session_restored");
}

// Having nothing to restore is a normal result: the session becomes ready with no email, no role
// and no student record made.
TEST_F(SessionTest, restoreWithoutASavedSignInLeavesNobodySignedIn) {
    await(store->restoreSession());
    EXPECT_TRUE(store->sessionReady());
    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    EXPECT_TRUE(store->students().isEmpty());
}

TEST_F(SessionTest, aFailedRestoreIsCapturedSignsOutAndStillResolvesTheStartUp) {
    // The account is provisioned without the staff flag although its address is in the staff
    // domain. The store treats it as staff by its address, and the backend then refuses the write,
    // which makes the restore fail after the user was found.
    provision(unprovisionedStaffEmail);
    signInBackend(unprovisionedStaffEmail);
    restart();
    ASSERT_TRUE(backend->auth().currentUser());

    // Bootstrap runs to its end: the start-up page is not left waiting.
    await(store->bootstrap());

    EXPECT_TRUE(store->sessionReady());
    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    ASSERT_FALSE(store->appErrors().isEmpty());
    EXPECT_EQ(store->appErrors().first().source, "restoreSession");
    // The captured error keeps the backend's code in its detail, so the cause can still be told
    // from the source "restoreSession".
    EXPECT_TRUE(store->appErrors().first().detail.contains("permission-denied"));
    EXPECT_FALSE(backend->auth().currentUser());
    // Clearing the user in memory is not enough. If the token file stayed, the next start would
    // load the same user and fail again.
    EXPECT_FALSE(QFile::exists(backend->auth().tokenFile()));
    // The next start does not meet the same failure.
    restart();
    EXPECT_FALSE(backend->auth().currentUser());
}

struct ActivationCase {
    const char* email;
    bool staff;       // provisioned as staff
    bool staffSignIn; // through the staff sign-in, else the student one
    UserRole role;
};

// Combines the fixture, with its restart and settings guard, with the parameter, so each case runs
// on a fixture of its own.
class SessionActivation : public SessionTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(SessionActivation, roleFollowsTheAddressAndLoadsThatRolesData) {
    const ActivationCase c = GetParam();
    provision(c.email, c.staff);
    seed(cloud::Path{"broadcasts", "b-1"}, cloud::Map{{"title", "Welcome week"}, {"createdAt", at(1)}});
    // Zed never signs in and tells the two roles apart: a staff session has to list him, and a
    // student session must list its own address alone.
    seed(cloud::Path{"students", "zed@student.example"},
         cloud::Map{{"name", "Zed"}, {"email", "zed@student.example"}});

    if (c.staffSignIn)
        await(store->signInStaff(c.email, password));
    else
        await(store->signInStudent(c.email, password));

    // Applies the trimming and lower-casing expected of the store, so a case with capitals or
    // blanks could be added without changing the checks.
    const QString address = QString::fromUtf8(c.email).trimmed().toLower();
    EXPECT_EQ(store->currentEmail(), address);
    EXPECT_EQ(store->currentRole(), c.role);
    EXPECT_TRUE(store->sessionReady());
    EXPECT_EQ(store->broadcasts().size(), 1); // the shared group ran
    QStringList emails;
    for (const auto& student : store->students())
        emails << student->email;
    if (c.role == UserRole::staff) {
        // Staff load every student; nobody is made for the staff address itself.
        EXPECT_EQ(emails, QStringList{"zed@student.example"});
        // The advisor is looked up in the store's own list, so this also shows that the sign-in
        // put the staff member there and marked them online.
        const auto me = store->staffAdvisorByEmail(address);
        ASSERT_TRUE(me);
        EXPECT_TRUE(me->isOnline);
        // The event names the sign-in that was used, not the role: kim has a staff session but is
        // logged as "student_sign_in".
        EXPECT_EQ(store->analyticsEvents().first().type, c.staffSignIn ? "staff_sign_in" : "student_sign_in");
    } else {
        EXPECT_EQ(emails, QStringList{address});
        // A student sign-in must not leave a staff profile behind.
        EXPECT_FALSE(stored(cloud::Path{"staff", address}).exists);
        EXPECT_EQ(store->analyticsEvents().first().type, "student_sign_in");
    }
}

std::string activationCaseName(const ::testing::TestParamInfo<ActivationCase>& info) {
    // Names are picked by position, so this array has to keep the order and length of the case
    // list below. A case added there needs a name here, or the index runs past the end. GoogleTest
    // wants them unique and made of letters, digits and underscores.
    static const char* const names[] = {"student", "staffThroughStaffSignIn", "staffThroughStudentSignIn"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    Roles, SessionActivation,
    ::testing::Values(ActivationCase{"ana@student.example", false, false, UserRole::student},
                      ActivationCase{"lee@velmora.example", true, true, UserRole::staff},
                      // The student sign-in of a staff address is a staff session.
                      ActivationCase{"kim@velmora.example", true, false, UserRole::staff}),
    activationCaseName);

// With no staff document stored and no display name on the account, the sign-in writes a whole
// profile from defaults. It goes through the student sign-in, so the profile depends on the
// address and not on the entry used.
TEST_F(SessionTest, staffProfileGetsTheDefaultsWhenNothingIsStored) {
    provision(staffEmail, true);
    await(store->signInStudent(staffEmail, password));

    EXPECT_EQ(store->currentRole(), UserRole::staff);
    const cloud::DocumentSnapshot document = stored(cloud::Path{"staff", staffEmail});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data["email"], cloud::Value(staffEmail));
    EXPECT_EQ(document.data["displayName"], cloud::Value("Velmora Staff"));
    EXPECT_EQ(document.data["name"], cloud::Value("Velmora Staff"));
    EXPECT_EQ(document.data["specialty"], cloud::Value("Admissions"));
    EXPECT_EQ(document.data["isAvailable"], cloud::Value(true));
    EXPECT_EQ(document.data["isOnline"], cloud::Value(true));
    EXPECT_EQ(document.data["role"], cloud::Value("staff"));
    // Checks that the field holds a timestamp, not which one, because the value depends on when
    // the test runs.
    EXPECT_NE(document.data["lastSeenAt"].get<cloud::Timestamp>(), nullptr);
}

TEST_F(SessionTest, staffProfileKeepsStoredNamesSpecialtyAndAvailability) {
    provision(staffEmail, true, QStringLiteral("Lee Account"));
    // The seeded values differ from the defaults of the test above, so a profile that overwrote
    // them would show. "isOnline" is the exception: it is stored as false and has to become true.
    // The "extra" field shows that the write merges instead of replacing the document.
    seed(cloud::Path{"staff", staffEmail}, cloud::Map{{"name", "Lee Park"},
                                                      {"specialty", "Visas"},
                                                      {"isAvailable", false},
                                                      {"isOnline", false},
                                                      {"extra", "kept"}});
    await(store->signInStaff(staffEmail, password));

    const cloud::DocumentSnapshot document = stored(cloud::Path{"staff", staffEmail});
    EXPECT_EQ(document.data["displayName"], cloud::Value("Lee Account")); // from the account
    EXPECT_EQ(document.data["name"], cloud::Value("Lee Park"));
    EXPECT_EQ(document.data["specialty"], cloud::Value("Visas"));
    EXPECT_EQ(document.data["isAvailable"], cloud::Value(false));
    EXPECT_EQ(document.data["isOnline"], cloud::Value(true));
    EXPECT_EQ(document.data["extra"], cloud::Value("kept"));
}

// The specialty is a number where text is expected, so reading the profile throws. Email and role
// are set before that read and stay set, so a caller that catches the exception must not take it
// to mean that nobody is signed in.
TEST_F(SessionTest, staffProfileOfTheWrongKindFailsTheSignInAfterTheSessionFieldsAreSet) {
    provision(staffEmail, true);
    seed(cloud::Path{"staff", staffEmail}, cloud::Map{{"specialty", 7}});

    EXPECT_THROW(await(store->signInStaff(staffEmail, password)), RecordTypeError);
    EXPECT_EQ(store->currentEmail(), staffEmail);
    EXPECT_EQ(store->currentRole(), UserRole::staff);
}

TEST_F(SessionTest, staffSignOutMarksTheAdvisorOfflineAndClearsTheSession) {
    provision(staffEmail, true, QStringLiteral("Lee Park"));
    await(store->signInStaff(staffEmail, password));
    // Copied before the sign-out, which updates the same advisor. The later check allows equal
    // times, since both stamps may fall on the same clock value.
    const QDateTime before = store->staffAdvisorByEmail(staffEmail)->lastSeenAt.value();

    await(store->signOut());

    const auto advisor = store->staffAdvisorByEmail(staffEmail);
    ASSERT_TRUE(advisor); // loaded lists stay
    EXPECT_FALSE(advisor->isOnline);
    EXPECT_GE(advisor->lastSeenAt.value(), before);
    // The offline mark has to reach the backend too, so it must be written while the staff member
    // is still signed in.
    EXPECT_EQ(stored(cloud::Path{"staff", staffEmail}).data["isOnline"], cloud::Value(false));
    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_FALSE(store->devicePushToken());
    EXPECT_FALSE(store->pushStatusMessage());
    EXPECT_TRUE(store->sessionReady());
    EXPECT_FALSE(backend->auth().currentUser());
}

TEST_F(SessionTest, aFailedPresenceWriteIsCapturedAndTheSignOutGoesOn) {
    provision(unprovisionedStaffEmail);
    signInBackend(unprovisionedStaffEmail);
    // Sets the session fields directly. A regular sign-in of this account would already fail at
    // its profile write, and the refusal has to happen during sign-out here.
    StoreTestAccess::setSession(*store, unprovisionedStaffEmail, UserRole::staff);

    await(store->signOut());

    ASSERT_FALSE(store->appErrors().isEmpty());
    // The refused write ends up in the error list and not with the caller. The steps after it
    // still run, so both the store and the backend end without a user.
    EXPECT_EQ(store->appErrors().first().source, "signOut");
    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    EXPECT_TRUE(store->sessionReady());
    EXPECT_FALSE(backend->auth().currentUser());
}

TEST_F(SessionTest, aSignInRevokedByTheAdministratorEndsTheSessionOnItsNextCall) {
    provision(staffEmail, true, QStringLiteral("Lee Park"));
    await(store->signInStaff(staffEmail, password));
    ASSERT_EQ(store->currentRole(), UserRole::staff);
    // Connected after the sign-in, so the count covers just what happens from the revocation on.
    int notified = 0;
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { ++notified; });

    // velmora-admin remove-account, from its own process.
    cloud::EmbeddedOwner(*cloud::EmbeddedBackend::openUnchecked(folder.settings())).removeAccount(staffEmail);
    // The load may throw or return. If it throws a CloudError, the code has to be this one; in
    // both cases the state checked below has to show an ended session.
    try {
        await(store->loadStudentsFromCloud());
    } catch (const cloud::CloudError& e) {
        EXPECT_EQ(e.code(), "user-token-expired");
    }

    EXPECT_FALSE(store->currentEmail());
    EXPECT_FALSE(store->currentRole());
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_TRUE(store->sessionReady());
    EXPECT_FALSE(backend->auth().currentUser());
    EXPECT_GE(notified, 1);
    // Nothing of the ended session reads staff data any more.
    EXPECT_THROW(await(backend->database().query(cloud::Query(cloud::Path{"students"}))), cloud::CloudError);
}
