/*
 * Puts the same calls to an embedded owner and a PostgreSQL owner and expects the same results and
 * failure codes from both. The constructor builds the owner that the test's parameter names, and
 * the tests reach it through owner(), so no case depends on the engine beneath. The cases cover
 * batches that apply whole or not at all, the switch that makes a chosen write fail, counts and
 * removals by collection, and accounts. Each test constructs its own storage.
 */
#include "PostgresEngineTest.h"
#include "TempDataDir.h"

#include "cloud/Clock.h"
#include "cloud/EmbeddedOwner.h"
#include "postgres/PostgresOwner.h"

using namespace cloud;

namespace {

// Every case runs on the owner of a data folder and on the owner of a PostgreSQL database: both must
// behave as cloud/Owner.h says.
class OwnerOfBothEngines : public ::testing::TestWithParam<const char*> {
protected:
    // Just the chosen engine is opened; the members of the other stay empty, so an embedded case
    // makes no PostgreSQL database.
    OwnerOfBothEngines() {
        // Compared as a std::string, because == between two const char* would compare addresses.
        if (GetParam() == std::string("embedded")) {
            backend_ = folder_.open();
            owner_ = std::make_unique<EmbeddedOwner>(*backend_);
        } else {
            database_.emplace();
            engine_.emplace(database_->connectionString());
            owner_ = std::make_unique<postgres::PostgresOwner>(*engine_);
        }
    }

    Owner& owner() { return *owner_; }
    bool stored(const Path& document) { return owner().read(document).exists; }

    // Members are made before the constructor's body runs, so the owner is built with the fixed
    // clock in place.
    FixedClock clock{1'700'000'000'000'000};
    ScopedClock installed{clock};

private:
    // The order matters on destruction, which runs backwards: the owner goes before the engine or
    // backend it was built on, the engine before its database and the backend before its folder.
    TempDataDir folder_;
    std::unique_ptr<EmbeddedBackend> backend_;
    std::optional<PostgresTestDatabase> database_;
    std::optional<postgres::PostgresEngine> engine_;
    std::unique_ptr<Owner> owner_;
};

// The parameter becomes the end of the test's name, so a failure shows which engine it came from.
INSTANTIATE_TEST_SUITE_P(, OwnerOfBothEngines, ::testing::Values("embedded", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

// Collections and documents alternate in a path: an even number of parts names a document, an odd
// number a collection. annsNote therefore lies in students/ann/notes, not in students.
const Path ann{"students", "ann"};
const Path bob{"students", "bob"};
const Path annsNote{"students", "ann", "notes", "n1"};

} // namespace

TEST_P(OwnerOfBothEngines, ABatchTakesEffectWholeWithItsPlaceholdersAtTheCommitTime) {
    // The merge works on what the set of ann earlier in the same batch left: name and at stay, and
    // city is added.
    owner().write(WriteBatch()
                      .set(ann, Map{{"name", "Ann"}, {"at", ServerTimestamp{}}})
                      .set(annsNote, Map{{"text", "hello"}})
                      .merge(ann, Map{{"city", "Leeds"}}));
    EXPECT_EQ(owner().read(ann).data,
              (Map{{"name", "Ann"}, {"at", Timestamp{clock.nowMicros()}}, {"city", "Leeds"}}));
    EXPECT_EQ(owner().read(annsNote).data, (Map{{"text", "hello"}}));

    // The second write fails: the first, in the same batch, is undone with it.
    owner().failNthWrite(2);
    EXPECT_EQ(failureCodeOf([&] {
                  owner().write(WriteBatch().set(bob, Map{{"name", "Bob"}}).remove(ann));
              }),
              "aborted");
    EXPECT_FALSE(stored(bob));
    EXPECT_TRUE(stored(ann));
    // The switch fired once and is off again.
    owner().write(WriteBatch().set(bob, Map{{"name", "Bob"}}));
    EXPECT_TRUE(stored(bob));

    // A create on a stored document refuses the batch.
    EXPECT_EQ(failureCodeOf([&] { owner().write(WriteBatch().remove(bob).create(ann, Map{})); }),
              "already-exists");
    // The remove of bob stood ahead of the refused create, so his document being there shows that
    // the whole batch was dropped.
    EXPECT_TRUE(stored(bob));
}

TEST_P(OwnerOfBothEngines, TheWriteSwitchCountsOnlyTheWritesOfItsCollection) {
    owner().failNthWrite(2, "jobs");
    // Only j1 counts here, as write 1 of jobs. If the writes of students counted too, j1 would be
    // write 2 and this batch would fail.
    owner().write(WriteBatch().set(ann, Map{}).set(Path{"jobs", "j1"}, Map{}).set(bob, Map{}));
    // The count carries over from one batch to the next, which makes j2 write 2 of jobs.
    EXPECT_EQ(failureCodeOf([&] { owner().write(WriteBatch().set(Path{"jobs", "j2"}, Map{})); }), "aborted");
    EXPECT_FALSE(stored(Path{"jobs", "j2"}));
    owner().failNthWrite(1);
    // Zero turns the switch off before it has fired; left at 1, it would fail the next write.
    owner().failNthWrite(0);
    owner().write(WriteBatch().set(Path{"jobs", "j2"}, Map{}));
    EXPECT_TRUE(stored(Path{"jobs", "j2"}));
}

TEST_P(OwnerOfBothEngines, CountsAndRemovalsKeepToTheCollectionItself) {
    // The note and the job carry the tag "new" as well: a count that strayed into the nested
    // collection would give 2 instead of 1, and one over all collections 3.
    owner().write(WriteBatch()
                      .set(ann, Map{{"tags", List{"new", "uk"}}})
                      .set(bob, Map{{"tags", List{"uk"}}})
                      .set(annsNote, Map{{"tags", List{"new"}}})
                      .set(Path{"jobs", "j1"}, Map{{"tags", List{"new"}}}));
    EXPECT_EQ(owner().count(Path{"students"}), 2);
    EXPECT_EQ(owner().count(Path{"students", "ann", "notes"}), 1);
    EXPECT_EQ(owner().count(Path{"nothing"}), 0);
    EXPECT_EQ(owner().countContaining(ListCount{Path{"students"}, "tags", "new"}), 1);
    EXPECT_EQ(owner().countContaining(ListCount{Path{"students"}, "tags", "uk"}), 2);
    EXPECT_EQ(owner().query(Query(Path{"students"})).size(), 2u);

    // Removal does not reach nested collections: the note stays although ann, the document above
    // it, is gone.
    owner().removeCollection(Path{"students"});
    EXPECT_EQ(owner().count(Path{"students"}), 0);
    EXPECT_TRUE(stored(annsNote));
    EXPECT_TRUE(stored(Path{"jobs", "j1"}));
    // The number of parts decides: removeCollection refuses the two parts of a document, and read
    // refuses the single part of a collection.
    EXPECT_EQ(failureCodeOf([&] { owner().removeCollection(ann); }), "invalid-argument");
    EXPECT_EQ(failureCodeOf([&] { owner().read(Path{"students"}); }), "invalid-argument");
}

TEST_P(OwnerOfBothEngines, AccountCallsRefuseAsTheInterfaceSays) {
    const AccountRecord created = owner().createAccount("ann@example.com", "first password", true, "Ann");
    EXPECT_TRUE(created.staff);
    EXPECT_EQ(owner().findAccount("ann@example.com")->uid, created.uid);
    EXPECT_FALSE(owner().findAccount("bob@example.com"));
    // The email alone decides: another password, staff flag and name do not make it a different
    // account.
    EXPECT_EQ(failureCodeOf([&] { owner().createAccount("ann@example.com", "other password", false, ""); }),
              "email-already-in-use");

    // These calls must come before bob's account is created further down, since they expect it to
    // be absent.
    const std::function<void()> onBob[] = {
        [&] { owner().setPassword("bob@example.com", "second password"); },
        [&] { owner().setVerified("bob@example.com"); },
        [&] { owner().removeAccount("bob@example.com"); },
    };
    for (const auto& call : onBob)
        EXPECT_EQ(failureCodeOf(call), "user-not-found");

    owner().setVerified("ann@example.com");
    owner().createAccount("bob@example.com", "bob's password", false, "");
    const auto all = owner().accounts();
    // A fatal check, because the lines below would index past the end of a shorter list.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first.email, "ann@example.com");
    EXPECT_TRUE(all[0].first.verified);
    EXPECT_EQ(all[0].second, 0u);
    EXPECT_EQ(all[1].first.email, "bob@example.com");

    owner().removeAccount("ann@example.com");
    EXPECT_FALSE(owner().findAccount("ann@example.com"));
    EXPECT_EQ(owner().accounts().size(), 1u);
}
