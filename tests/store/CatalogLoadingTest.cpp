/*
 * Checks how the store loads its catalogue of universities, listings and jobs, and who gets to see
 * what. The tests seed documents, set up a reader, run a load, and then look at the lists, the
 * error sentence and the analytics events. Many of them also listen to the changed signal, because
 * a load publishes in several steps and the state between the steps matters as much as the result.
 * Others let a load overlap with a second load, a sign-out or a change of reader. Without a
 * backend the lists come from the seed repositories.
 */
#include "StoreFixture.h"

#include "store/CatalogSearchIndex.h"
#include "store/SeedCatalogue.h"

#include <algorithm>

using cloud::Map;
using cloud::Path;

namespace {

const QString staffEmail = QStringLiteral("amy@velmora.example");
const QString studentEmail = QStringLiteral("sam@student.example");

const QString unreadableSentence =
    QStringLiteral("The live catalogue is present, but the current university "
                   "records could not be read cleanly. Please try syncing again.");
const QString failureSentence = QStringLiteral(
    "The live catalogue could not be loaded right now. Check the connection or try again in a moment.");

// Keeps the order of the list, so a comparison with the result checks order as well as content.
template <class R> QStringList idsOf(const QList<R>& records) {
    QStringList ids;
    for (const R& record : records)
        ids << record.id;
    return ids;
}

QStringList courseNames(const records::University& university) {
    QStringList names;
    for (const records::Course& course : university.courses)
        names << course.name;
    return names;
}

// Creates a staff and a student account but signs nobody in, so that a test picks its own reader.
// The helpers write documents straight to the backend; the store sees them with its next load.
class CatalogLoading : public StoreFixture {
protected:
    void SetUp() override {
        provision(staffEmail, true, "Amy");
        provision(studentEmail);
    }

    // The course text serves as document id and as name. Lookups go by the slug of the name, so a
    // course is found as data-science although its document is called "Data Science".
    void university(const QString& id, bool published = true, QStringList courses = {}) {
        seed(Path{"universities", id},
             Map{{"name", "University " + id}, {"city", "Leeds"}, {"isPublished", published}});
        for (const QString& course : courses)
            seed(Path{"universities", id, "courses", course}, Map{{"name", course}, {"level", "MSc"}});
    }
    // The title is a cloud value and not a text, so that a test can pass a number and make the
    // entry unreadable.
    void listing(const QString& id, bool published = true, cloud::Value title = QStringLiteral("Room")) {
        seed(Path{"accommodations", id}, Map{{"title", title}, {"isPublished", published}});
    }
    void job(const QString& id, bool published = true, cloud::Value title = QStringLiteral("Barista")) {
        seed(Path{"jobs", id}, Map{{"title", title}, {"isPublished", published}});
    }

    // The analytics events of the given type recorded so far.
    qsizetype events(const QString& type) const {
        return std::count_if(store->analyticsEvents().cbegin(), store->analyticsEvents().cend(),
                             [&](const records::AnalyticsEventRecord& e) { return e.type == type; });
    }
};

} // namespace

TEST_F(CatalogLoading, StaffSeeEveryEntryAndEverybodyElseThePublishedOnes) {
    university("u-draft", false, {"Draft Course"});
    university("u-live", true, {"Live Course"});
    listing("a-draft", false);
    listing("a-live");
    job("j-draft", false);
    job("j-live");

    struct Reader {
        const char* name;
        QString backendAccount;
        std::optional<QString> email;
        std::optional<records::UserRole> role;
        QStringList universities;
        QStringList listings;
        QStringList jobs;
    };
    const QStringList all{"u-draft", "u-live"};
    const Reader readers[] = {
        {"student",
         studentEmail,
         studentEmail,
         records::UserRole::student,
         {"u-live"},
         {"a-live"},
         {"j-live"}},
        {"staff by role",
         staffEmail,
         staffEmail,
         records::UserRole::staff,
         all,
         {"a-draft", "a-live"},
         {"j-draft", "j-live"}},
        {"staff address before the role is set",
         staffEmail,
         staffEmail,
         std::nullopt,
         all,
         {"a-draft", "a-live"},
         {"j-draft", "j-live"}},
    };
    for (const Reader& reader : readers) {
        // The backend account and the store's session are set separately: the account decides what
        // the rules let through, the session whether the store asks for published entries alone.
        // The third reader has a staff address but no role yet, and must still get the drafts.
        signInBackend(reader.backendAccount);
        StoreTestAccess::setSession(*store, reader.email, reader.role);
        await(store->loadCatalogFromCloud());
        EXPECT_EQ(idsOf(store->universities()), reader.universities) << reader.name;
        EXPECT_EQ(idsOf(store->accommodations()), reader.listings) << reader.name;
        EXPECT_EQ(idsOf(store->jobs()), reader.jobs) << reader.name;
        EXPECT_TRUE(store->catalogLoaded()) << reader.name;
        EXPECT_EQ(store->catalogSyncError(), std::nullopt) << reader.name;
        ASSERT_TRUE(store->universityById("u-live")) << reader.name;
        EXPECT_EQ(courseNames(*store->universityById("u-live")), QStringList{"Live Course"}) << reader.name;
    }
}

TEST_F(CatalogLoading, CoursesArriveInBatchesOfTwelveAndRepublishAfterTheFirstThirdAndLast) {
    for (int i = 0; i < 30; ++i) {
        // The leading zero makes text order equal number order: u-02 comes before u-10, as it
        // would not without the padding.
        const QString id = QStringLiteral("u-%1").arg(i, 2, 10, QLatin1Char('0'));
        university(id, true, {"Course of " + id});
    }
    signIn(studentEmail);

    // At every notification: how many universities carry their courses by then.
    QList<int> withCourses;
    // Connected after the sign-in, whose own notifications would otherwise be in the list. Thirty
    // universities make batches of 12, 12 and 6; the second is not published by itself, so the
    // count goes from 12 straight to 30.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] {
        withCourses << int(std::count_if(store->universities().cbegin(), store->universities().cend(),
                                         [](const records::University& u) { return !u.courses.empty(); }));
    });
    await(store->loadCatalogFromCloud());

    // Universities first (no courses), batches 1 and 3, the final step, then the analytics event.
    EXPECT_EQ(withCourses, (QList<int>{0, 12, 30, 30, 30}));
    ASSERT_EQ(store->universities().size(), 30);
    for (const records::University& u : store->universities())
        EXPECT_EQ(courseNames(u), QStringList{"Course of " + u.id});
    EXPECT_TRUE(store->catalogLoadedAt().has_value());
    // The first search after the load finds the index of the list ready.
    const std::shared_ptr<const CatalogSearchIndex> index = CatalogSearchIndex::of(store->universities());
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->catalogue().size(), 30);

    ASSERT_EQ(events("catalog_load"), 1);
    const records::AnalyticsEventRecord& event = store->analyticsEvents().first();
    EXPECT_EQ(event.category, "Performance");
    EXPECT_EQ(event.label, "Live catalogue loaded");
    EXPECT_TRUE(event.durationMs.has_value());
    EXPECT_EQ(event.context,
              (records::TextMap{{"universities", "30"}, {"accommodations", "0"}, {"jobs", "0"}}));
}

TEST_F(CatalogLoading, AListAScreenHoldsKeepsWhatItShowedWhileTheLoadGoesOn) {
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("u-%1").arg(i, 2, 10, QLatin1Char('0'));
        university(id, true, {"Course of " + id});
    }
    signIn(studentEmail);

    QList<QList<records::University>> held;
    // The copy shares its data with the store's list until one of them changes. If the store
    // filled in courses without detaching, the lists held from earlier steps would change with it,
    // and the counts taken after the load would show that.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { held << store->universities(); });
    await(store->loadCatalogFromCloud());

    // Forty universities make batches of 12, 12, 12 and 4. The third batch is not the last one
    // here, so 36 and 40 appear as separate steps, and 24 does not appear.
    QList<int> withCourses;
    for (const QList<records::University>& list : std::as_const(held))
        withCourses << int(std::count_if(list.cbegin(), list.cend(),
                                         [](const records::University& u) { return !u.courses.empty(); }));
    // Published after batches 1, 3 and 4, at the end, and with the analytics event.
    EXPECT_EQ(withCourses, (QList<int>{0, 12, 36, 40, 40, 40}));
}

TEST_F(CatalogLoading, UnreadableEntriesAreDroppedWithoutAnErrorText) {
    university("u-1", true, {"Good One", "Good Two"});
    university("u-2", true, {"Good Three"});
    // One unreadable course leaves its whole university without courses.
    seed(Path{"universities", "u-2", "courses", "bad"}, Map{{"name", qint64(7)}});
    listing("a-1");
    // An unreadable listing goes alone and a-1 and a-2 stay, unlike the course above and the job
    // below, which take their neighbours with them. The load still counts as a success.
    listing("a-bad", true, qint64(5));
    listing("a-2");
    job("j-1");
    job("j-bad", true, true);
    signIn(studentEmail);

    await(store->loadCatalogFromCloud());

    EXPECT_TRUE(store->catalogLoaded());
    EXPECT_EQ(store->catalogSyncError(), std::nullopt);
    EXPECT_EQ(idsOf(store->universities()), (QStringList{"u-1", "u-2"}));
    EXPECT_EQ(courseNames(store->universities()[0]), (QStringList{"Good One", "Good Two"}));
    EXPECT_TRUE(store->universities()[1].courses.empty());
    EXPECT_EQ(idsOf(store->accommodations()), (QStringList{"a-1", "a-2"}));
    // One unreadable job empties the whole job list.
    EXPECT_TRUE(store->jobs().isEmpty());
}

TEST_F(CatalogLoading, AnEmptyCatalogueIsNotLoadedAndHasNoErrorText) {
    // This listing is readable and published, yet it does not show up: without a university the
    // whole load counts as empty, neither loaded nor failed. As catalogLoaded stays false, the
    // later ensure reads again and brings the listing in.
    listing("a-1");
    signIn(studentEmail);
    await(store->loadCatalogFromCloud());
    EXPECT_FALSE(store->catalogLoaded());
    EXPECT_EQ(store->catalogSyncError(), std::nullopt);
    EXPECT_TRUE(store->universities().isEmpty());
    EXPECT_TRUE(store->accommodations().isEmpty());
    EXPECT_EQ(events("catalog_load"), 0);
    EXPECT_EQ(events("catalog_load_failed"), 0);

    // The next ensureCatalogLoaded loads again.
    university("u-1");
    await(store->ensureCatalogLoaded());
    EXPECT_TRUE(store->catalogLoaded());
    EXPECT_EQ(idsOf(store->accommodations()), QStringList{"a-1"});
}

TEST_F(CatalogLoading, AFailedQueryEmptiesTheCatalogueWithTheFailureSentence) {
    university("u-1", true, {"Course"});
    signIn(studentEmail);
    // A good load comes first, so the empty lists below show that a failure removes what was
    // loaded before.
    await(store->loadCatalogFromCloud());
    ASSERT_TRUE(store->catalogLoaded());

    // A staff address on a student's sign-in reads without the filter, which the rules refuse.
    StoreTestAccess::setSession(*store, QStringLiteral("eve@velmora.example"), std::nullopt);
    await(store->retryCatalogLoad());

    EXPECT_FALSE(store->catalogLoaded());
    EXPECT_EQ(store->catalogSyncError(), failureSentence);
    EXPECT_TRUE(store->universities().isEmpty());
    EXPECT_TRUE(store->accommodations().isEmpty());
    EXPECT_TRUE(store->jobs().isEmpty());
    ASSERT_FALSE(store->appErrors().isEmpty());
    EXPECT_EQ(store->appErrors().first().source, "loadCatalogFromCloud");
    EXPECT_EQ(store->appErrors().first().title, "Catalogue load failed");
    // The sentence for the user names no cause; the backend's error code goes into the detail of
    // the recorded error.
    EXPECT_TRUE(store->appErrors().first().detail.contains("permission-denied"));
    ASSERT_EQ(events("catalog_load_failed"), 1);
    EXPECT_EQ(store->analyticsEvents().first().label, "Live catalogue load failed");
    EXPECT_TRUE(store->analyticsEvents().first().durationMs.has_value());

    // The sentence goes with the next successful load.
    StoreTestAccess::setSession(*store, studentEmail, records::UserRole::student);
    await(store->retryCatalogLoad());
    EXPECT_TRUE(store->catalogLoaded());
    EXPECT_EQ(store->catalogSyncError(), std::nullopt);
}

TEST_F(CatalogLoading, ConcurrentCallersShareOneLoad) {
    university("u-1", true, {"Course"});
    signIn(studentEmail);
    int notifications = 0;
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { ++notifications; });

    QCoro::Task<void> first = store->ensureCatalogLoaded();
    // The call runs as far as its first wait before it returns, so the flag is up at once and the
    // second caller finds a load to join.
    EXPECT_TRUE(store->catalogLoading());
    const int afterFirst = notifications;
    QCoro::Task<void> second = store->ensureCatalogLoaded();
    EXPECT_EQ(notifications, afterFirst);
    await(std::move(second));
    // The joined caller resumes only after the final step.
    EXPECT_FALSE(store->catalogLoading());
    EXPECT_TRUE(store->catalogLoaded());
    await(std::move(first));

    EXPECT_EQ(events("catalog_load"), 1);
    const int loaded = notifications;
    await(store->ensureCatalogLoaded());
    EXPECT_EQ(notifications, loaded);
    EXPECT_EQ(events("catalog_load"), 1);
}

TEST_F(CatalogLoading, RetryRunsBesideTheSharedLoad) {
    university("u-1");
    signIn(studentEmail);
    QCoro::Task<void> shared = store->ensureCatalogLoaded();
    // A retry starts a load of its own where an ensure would join, hence the two events below. The
    // flag is checked after both have ended.
    QCoro::Task<void> retry = store->retryCatalogLoad();
    await(std::move(retry));
    await(std::move(shared));
    EXPECT_EQ(events("catalog_load"), 2);
    EXPECT_FALSE(store->catalogLoading());
    EXPECT_TRUE(store->catalogLoaded());
}

TEST(CatalogLoadingOffline, EveryEnsureReloadsTheSeedCopies) {
    VelmoraStore store(false, nullptr);
    QList<bool> loading;
    QObject::connect(&store, &VelmoraStore::changed, [&] { loading << store.catalogLoading(); });
    await(store.ensureCatalogLoaded());
    await(store.ensureCatalogLoaded());
    // Each ensure gives three notifications, two while loading and one when done. The second call
    // repeats them, because without a backend catalogLoaded stays false and nothing counts as
    // already loaded.
    EXPECT_EQ(loading, (QList<bool>{true, true, false, true, true, false}));
    EXPECT_FALSE(store.catalogLoaded());
    EXPECT_EQ(store.catalogSyncError(), std::nullopt);
    EXPECT_EQ(store.universities(), universityRepository());
    EXPECT_EQ(store.accommodations(), accommodationRepository());
    EXPECT_EQ(store.jobs(), jobsRepository());
}

TEST_F(CatalogLoading, AStudentAfterStaffInTheSameRunNeverSeesUnpublishedEntries) {
    university("u-draft", false, {"Draft Course"});
    university("u-live", true, {"Live Course"});
    listing("a-draft", false);
    job("j-draft", false);
    signIn(staffEmail);
    await(store->ensureCatalogLoaded());
    ASSERT_EQ(idsOf(store->universities()), (QStringList{"u-draft", "u-live"}));

    // Whenever the reader is not staff, nothing unpublished is in the lists.
    bool leaked = false;
    // A leak is remembered in a flag because the lists could be wrong in one step and right again
    // in the next. The seeded listing and job are both drafts, so a list that is not empty is
    // itself a leak; among the universities the draft is looked for by id.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] {
        if (store->currentRole() == records::UserRole::staff)
            return;
        for (const auto& u : store->universities())
            leaked = leaked || u.id == "u-draft";
        leaked = leaked || !store->accommodations().isEmpty() || !store->jobs().isEmpty();
    });

    // A reload in flight when staff sign out publishes nothing afterwards.
    QCoro::Task<void> staffReload = store->retryCatalogLoad();
    await(store->signOut());
    EXPECT_FALSE(store->catalogLoaded());
    signIn(studentEmail);
    // The staff reload ends after the student has signed in. Its result must be dropped, or the
    // drafts would land in the student's lists.
    await(std::move(staffReload));
    await(store->ensureCatalogLoaded());

    EXPECT_FALSE(leaked);
    EXPECT_TRUE(store->catalogLoaded());
    EXPECT_EQ(idsOf(store->universities()), QStringList{"u-live"});
    EXPECT_TRUE(store->accommodations().isEmpty());
    EXPECT_TRUE(store->jobs().isEmpty());
}

TEST_F(CatalogLoading, AStaffLoadEndedBySignOutMidwayLetsTheBatchesItAskedForFinishUnseen) {
    for (int i = 0; i < 60; ++i) {
        const QString id = QStringLiteral("u-%1").arg(i, 2, 10, QLatin1Char('0'));
        // Half of the 60 are drafts. Staff load them in five batches, which leaves several to come
        // after the first, and the student at the end must get 30.
        university(id, i % 2 == 0, {"Course of " + id});
    }
    signIn(staffEmail);
    QCoro::Task<void> staffLoad = store->ensureCatalogLoaded();
    // Signed out once the first batch is in, while the next ones are still being read.
    QList<int> withCourses;
    bool signedOut = false;
    QObject::connect(store.get(), &VelmoraStore::changed, [&] {
        if (signedOut)
            withCourses << int(std::count_if(store->universities().cbegin(), store->universities().cend(),
                                             [](const records::University& u) { return !u.courses.empty(); }));
    });
    // Turns the event loop until a university has its courses, that is, until the first batch is
    // published. WaitForMoreEvents sleeps between events instead of spinning; if no courses came,
    // the loop would not end.
    while (std::none_of(store->universities().cbegin(), store->universities().cend(),
                        [](const records::University& u) { return !u.courses.empty(); }))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    await(store->signOut());
    // What the batches still being read bring in is never published.
    signedOut = true;
    await(std::move(staffLoad));
    // Batch replies may still be on their way when the staff task has ended, so some rounds of the
    // event loop give them time to arrive before the lists are checked.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();

    EXPECT_FALSE(store->catalogLoaded());
    EXPECT_TRUE(store->universities().isEmpty());
    EXPECT_TRUE(std::all_of(withCourses.cbegin(), withCourses.cend(), [](int n) { return n == 0; }));
    signIn(studentEmail);
    await(store->ensureCatalogLoaded());
    EXPECT_EQ(store->universities().size(), 30);
}

TEST_F(CatalogLoading, AStudentDoesNotJoinALoadThatReadsForStaff) {
    university("u-draft", false);
    university("u-live");
    signIn(staffEmail);
    QCoro::Task<void> staffLoad = store->ensureCatalogLoaded();
    // The session changes under the load (as a sign-in on top of another would).
    signIn(studentEmail);
    QCoro::Task<void> studentLoad = store->ensureCatalogLoaded();
    // The student's load is awaited first and the staff load after it, so the older one gets its
    // chance to overwrite the newer lists or to leave the loading flag up. Had the student joined
    // it, u-draft would be in the list.
    await(std::move(studentLoad));
    await(std::move(staffLoad));
    EXPECT_EQ(idsOf(store->universities()), QStringList{"u-live"});
    EXPECT_FALSE(store->catalogLoading());
    EXPECT_TRUE(store->catalogLoaded());
}

TEST_F(CatalogLoading, LookupsFindOnlyWhatIsLoaded) {
    university("u-1", true, {"Data Science", "Law"});
    university("u-2", true, {"Nursing"});
    listing("a-1");
    signIn(studentEmail);
    await(store->loadCatalogFromCloud());

    EXPECT_EQ(store->universityById("u-2")->name, "University u-2");
    EXPECT_EQ(store->universityById("u-9"), std::nullopt);
    // No seed fallback for universities.
    ASSERT_FALSE(universityRepository().isEmpty());
    EXPECT_EQ(store->universityById(universityRepository().first().id), std::nullopt);

    EXPECT_EQ(store->courseForUniversity("data-science", "u-1")->name, "Data Science");
    // The search stays within the given university: nursing exists, but in u-2, so asking for it
    // in u-1 finds nothing.
    EXPECT_EQ(store->courseForUniversity("nursing", "u-1"), std::nullopt);
    EXPECT_EQ(store->courseForUniversity("nursing", "u-9"), std::nullopt);

    // Listings fall back to the seed.
    EXPECT_EQ(store->accommodationById("a-1")->title, "Room");
    const records::AccommodationListing& seedListing = accommodationRepository().first();
    // The load brought in a-1 alone, so this listing can be found in the seed and nowhere else.
    EXPECT_EQ(store->accommodationById(seedListing.id), seedListing);
    EXPECT_EQ(store->accommodationById("a-9"), std::nullopt);
}

TEST_F(CatalogLoading, SelectedCourseComesFromTheStudentsChoiceAndCreatesNone) {
    university("u-1", true, {"Data Science"});
    university("u-2", true, {"Nursing"});
    signIn(studentEmail);
    await(store->loadCatalogFromCloud());
    // Choices are kept as slugs, one for each university. The second one names a course that u-2
    // does not have.
    store->studentByEmail(studentEmail)->selectedCourseByUniversity.set("u-1", "data-science");
    store->studentByEmail(studentEmail)->selectedCourseByUniversity.set("u-2", "law");

    EXPECT_EQ(store->selectedCourseForUniversity(studentEmail, "u-1")->name, "Data Science");
    // The chosen course is no longer in the catalogue.
    EXPECT_EQ(store->selectedCourseForUniversity(studentEmail, "u-2"), std::nullopt);
    EXPECT_EQ(store->selectedCourseForUniversity(studentEmail, "u-3"), std::nullopt);
    // Still the two entries set above: asking about u-3 did not add one. The same holds for the
    // unknown address, whose record has no choices.
    EXPECT_EQ(store->studentByEmail(studentEmail)->selectedCourseByUniversity.size(), 2);
    EXPECT_EQ(store->selectedCourseForUniversity("nobody@student.example", "u-1"), std::nullopt);
    EXPECT_TRUE(store->studentByEmail("nobody@student.example")->selectedCourseByUniversity.isEmpty());
}
