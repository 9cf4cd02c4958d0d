/*
 * Checks how staff profiles are saved by the member, by the administrator and without a backend. A
 * profile document is keyed by its email address, so a changed address means writing a new
 * document and deleting the old one. Tests place documents straight into the backend with seed()
 * and then call loadStaffAdvisorsFromCloud(), so that the store knows them before it edits.
 * Results are compared both in the stored documents and in the store's own list, which can differ
 * after a failed write.
 */
#include "ChainFixture.h"

#include "records/MapReader.h"

using cloud::Map;
using cloud::Path;
using cloud::Value;

namespace {

const QString admin = QStringLiteral("admin@velmora.example");

class AdvisorsTest : public ChainFixture {
protected:
    void signInAdmin() {
        provision(admin, true, QStringLiteral("Main Admin"));
        signIn(admin);
    }
    // Keeps the store's order, so comparing the result checks the sorting as well as the content.
    QStringList names() {
        QStringList list;
        for (const records::StaffAdvisor& advisor : store->staffAdvisors())
            list.append(advisor.name);
        return list;
    }
    // Drops the exists flag, so tests about a missing document ask stored() directly.
    Map staffDocument(const QString& email) { return stored(Path{"staff", email}).data; }
    // A recognisable time: finding it again after an edit shows the value was carried over and not
    // set anew.
    const cloud::Timestamp seen{1'700'000'000'000'000};
};

} // namespace

TEST_F(AdvisorsTest, anOwnProfileFallsBackOnTheAddressAndKeepsToTheNameOrder) {
    signInStaff();
    seed(Path{"staff", "amy@velmora.example"}, Map{{"name", "amy"}});
    seed(Path{"staff", "Zed@velmora.example"}, Map{{"name", "Zed"}});
    await(store->loadStaffAdvisorsFromCloud());
    takeWrites();

    await(
        store->updateStaffProfileAndSync({.email = " LEE@velmora.example ", .name = "  ", .specialty = " "}));
    EXPECT_EQ(takeWrites(), QStringList{"merge staff"});
    const Map own = staffDocument(staff);
    EXPECT_EQ(own["email"], Value(staff));
    // The blank name falls back on the part of the address before the @, and the blank specialty
    // on "Admissions". The trimmed, lower-case address selects the document.
    EXPECT_EQ(own["name"], Value("lee"));
    EXPECT_EQ(own["displayName"], Value("lee"));
    EXPECT_EQ(own["specialty"], Value("Admissions"));
    EXPECT_EQ(own["isOnline"], Value(true)) << "a new record of the signed-in member is online";
    EXPECT_EQ(own["role"], Value("staff"));
    EXPECT_TRUE(own["lastSeenAt"].get<cloud::Timestamp>()) << "the server time";
    EXPECT_TRUE(own["lastAssignedAt"].isNull());
    EXPECT_EQ(names(), (QStringList{"Zed", "amy", "lee"})) << "reloaded, upper case before lower case";

    // Kept on the next edit: presence and assignment times stay with the record.
    seed(Path{"staff", staff},
         Map{{"name", "lee"}, {"isOnline", false}, {"lastSeenAt", seen}, {"lastAssignedAt", seen}});
    // Needed before the edit, which takes presence and times from the record the store holds.
    await(store->loadStaffAdvisorsFromCloud());
    await(store->updateStaffProfileAndSync(
        {.email = staff, .name = "Lee Park", .specialty = "Visas", .isAvailable = false}));
    const Map edited = staffDocument(staff);
    // Being signed in does not turn an existing record online; that default applies to a new one.
    EXPECT_EQ(edited["isOnline"], Value(false));
    EXPECT_EQ(edited["lastSeenAt"], Value(seen));
    EXPECT_EQ(edited["lastAssignedAt"], Value(seen));
    EXPECT_EQ(edited["isAvailable"], Value(false));
    // The renamed member moves from last to first, since "L" sorts before "Z" and both before "a".
    EXPECT_EQ(names(), (QStringList{"Lee Park", "Zed", "amy"}));

    // Another member's profile is the main administrator's to write.
    EXPECT_EQ(failure(store->updateStaffProfileAndSync({.email = "amy@velmora.example", .name = "Amy"})),
              "permission-denied");
    EXPECT_EQ(staffDocument("amy@velmora.example")["name"], Value("amy"));
    EXPECT_EQ(failure(store->upsertAdvisorAdminAndSync({.email = "new@velmora.example", .name = "New"})),
              "permission-denied");
    EXPECT_FALSE(stored(Path{"staff", "new@velmora.example"}).exists);
}

TEST_F(AdvisorsTest, theAdministratorAddsEditsAndMovesAdvisors) {
    signInAdmin();
    await(store->upsertAdvisorAdminAndSync(
        {.email = "amy@velmora.example", .name = "Amy", .specialty = "Visas"}));
    Map added = staffDocument("amy@velmora.example");
    // Unlike a member's own new profile, one the administrator creates starts offline.
    EXPECT_EQ(added["isOnline"], Value(false));
    EXPECT_TRUE(added["lastSeenAt"].isNull()) << "never seen: null";
    EXPECT_EQ(added["specialty"], Value("Visas"));

    seed(Path{"staff", "amy@velmora.example"},
         Map{{"name", "Amy"}, {"isOnline", true}, {"lastSeenAt", seen}, {"mfaSatisfied", true}});
    await(store->loadStaffAdvisorsFromCloud());
    takeWrites();
    // A previous address that differs only in case and spaces is the same advisor: nothing is deleted.
    await(store->upsertAdvisorAdminAndSync(
        {.email = "amy@velmora.example", .previousEmail = " AMY@velmora.example", .name = "Amy Stone"}));
    // A delete here would remove the document just written, because both spellings lead to the
    // same key.
    EXPECT_EQ(takeWrites(), QStringList{"merge staff"});
    EXPECT_EQ(staffDocument("amy@velmora.example")["isOnline"], Value(true));
    EXPECT_EQ(staffDocument("amy@velmora.example")["lastSeenAt"], Value(seen));
    EXPECT_EQ(staffDocument("amy@velmora.example")["mfaSatisfied"], Value(true))
        << "a merge keeps other keys";
    EXPECT_EQ(names(), QStringList{"Amy Stone"});

    // A new address: the new document first, then the old one goes.
    await(store->upsertAdvisorAdminAndSync({.email = "amy.stone@velmora.example",
                                            .previousEmail = "Amy@Velmora.example ",
                                            .name = "Amy Stone"}));
    // This order matters: if the second write fails, the advisor exists twice, while the reverse
    // order could leave no document at all.
    EXPECT_EQ(takeWrites(), (QStringList{"merge staff", "delete staff"}));
    EXPECT_FALSE(stored(Path{"staff", "amy@velmora.example"}).exists);
    EXPECT_EQ(staffDocument("amy.stone@velmora.example")["isOnline"], Value(true))
        << "kept from the old record";
    // The moved advisor replaces the old entry in the list and is not added beside it.
    ASSERT_EQ(store->staffAdvisors().size(), 1);
    EXPECT_EQ(store->staffAdvisors().first().email, "amy.stone@velmora.example");
}

TEST_F(AdvisorsTest, aMoveWhoseWriteFailsKeepsTheOldDocument) {
    signInAdmin();
    seed(Path{"staff", "amy@velmora.example"}, Map{{"name", "Amy"}, {"mfaSatisfied", true}});
    await(store->loadStaffAdvisorsFromCloud());
    // The first write is the merge at the new address, so the failure comes before the delete is
    // reached.
    failWrite(1);
    EXPECT_EQ(
        failure(store->upsertAdvisorAdminAndSync(
            {.email = "amy.stone@velmora.example", .previousEmail = "amy@velmora.example", .name = "Amy"})),
        "aborted");
    EXPECT_EQ(staffDocument("amy@velmora.example")["mfaSatisfied"], Value(true))
        << "nothing of the advisor is lost";
    EXPECT_FALSE(stored(Path{"staff", "amy.stone@velmora.example"}).exists);
    ASSERT_EQ(store->staffAdvisors().size(), 1);
    EXPECT_EQ(store->staffAdvisors().first().email, "amy.stone@velmora.example") << "memory changed first";

    // Saving again finishes the move.
    await(store->upsertAdvisorAdminAndSync(
        {.email = "amy.stone@velmora.example", .previousEmail = "amy@velmora.example", .name = "Amy"}));
    // The list no longer held the old address by then, so the delete has to follow from
    // previousEmail in the request.
    EXPECT_FALSE(stored(Path{"staff", "amy@velmora.example"}).exists);
    EXPECT_TRUE(stored(Path{"staff", "amy.stone@velmora.example"}).exists);
}

TEST_F(AdvisorsTest, offlineOnlyTheListChanges) {
    // With no backend there is no sign-in either, yet both operations are accepted and work on the
    // list alone.
    VelmoraStore offline(false, nullptr);
    await(offline.upsertAdvisorAdminAndSync({.email = "b@velmora.example", .name = "bea"}));
    await(offline.updateStaffProfileAndSync({.email = "a@velmora.example", .name = "Al"}));
    ASSERT_EQ(offline.staffAdvisors().size(), 2);
    // "Al" was added second but comes first, so the name order is kept offline too.
    EXPECT_EQ(offline.staffAdvisors().first().name, "Al");
    EXPECT_FALSE(offline.staffAdvisors().first().isOnline) << "nobody is signed in";
}
