/*
 * Tests the loaders that copy cloud collections into VelmoraStore: their query, order and limit,
 * how they treat unreadable documents, and what a failed query leaves behind. Documents are seeded
 * straight into the backend, a staff member or student signs in, the loader runs and the store's
 * lists are read back. A table with one row per list loader feeds the shared tests; community
 * posts, single-student parts and the staff's student load have tests of their own. Captured
 * errors are written in the background, so tests settle the worker before they look at stored
 * captures.
 */
#include "StoreFixture.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <QSignalSpy>

#include <algorithm>
#include <functional>

using cloud::Map;
using cloud::Path;
using cloud::Timestamp;

namespace {

const QString staffEmail = QStringLiteral("amy@velmora.example");
const QString studentEmail = QStringLiteral("sam@student.example");
constexpr qint64 baseMicros = 1'750'000'000'000'000;

// The seconds are widened before the multiplication: at(100000) adds 100,000,000,000 microseconds,
// which a 32-bit int cannot hold.
Timestamp at(int seconds) {
    return Timestamp{baseMicros + qint64(seconds) * 1'000'000};
}

// Keeps the list's order, since callers compare sequences and not sets. Works for record types
// that have an id; the rest are named through a text field in their table row.
template <class R> QStringList idsOf(const QList<R>& records) {
    QStringList ids;
    for (const R& record : records)
        ids << record.id;
    return ids;
}

// One row per list loader: its query as the table of loaders gives it, and how to read back which
// documents it loaded.
struct LoaderCase {
    const char* loader;
    const char* collection;
    // Both the query's sort key and the field that every seeded document for this loader carries,
    // except the one that leaves it out on purpose.
    const char* orderField;
    bool descending;
    int limit;            // 0: none
    bool orderedByQuery;  // false: read whole and sorted in memory
    const char* idField;  // the text field that names the document, for records without identifier
    // Given a number instead of text, this field makes the reader refuse the whole document.
    const char* badField; // a text field of the reader, for a refused document
    std::function<QCoro::Task<void>(VelmoraStore&)> run;
    std::function<QStringList(const VelmoraStore&)> loaded;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LoaderCase. A failing case then prints its loader's name instead of the raw bytes of the struct.
void PrintTo(const LoaderCase& c, std::ostream* os) {
    *os << c.loader;
}

// Each row must agree with its loader's real query, because the expected lists are computed from
// these values. A new list loader is covered by the shared test as soon as it has a row here.
const LoaderCase loaderCases[] = {
    {"loadSystemBackupsFromCloud", "systemBackups", "generatedAt", true, 20, true, "filePath", "status",
     [](VelmoraStore& s) { return s.loadSystemBackupsFromCloud(); },
     [](const VelmoraStore& s) {
         // Backups are told apart by their file path, so the test stores the document's id in that
         // field as well.
         QStringList ids;
         for (const auto& backup : s.systemBackups())
             ids << backup.filePath;
         return ids;
     }},
    {"loadAnalyticsEventsFromCloud", "appAnalytics", "occurredAt", true, 240, true, nullptr, "type",
     [](VelmoraStore& s) { return s.loadAnalyticsEventsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.analyticsEvents()); }},
    {"loadAppErrorsFromCloud", "appErrors", "occurredAt", true, 60, true, nullptr, "title",
     [](VelmoraStore& s) { return s.loadAppErrorsFromCloud(); },
     [](const VelmoraStore& s) {
         // Leaves out what the load itself captured.
         QStringList ids = idsOf(s.appErrors());
         // Captures made by the store have ids with this prefix, while seeded documents are called
         // "d000", "kept" and the like, so those remain.
         ids.removeIf([](const QString& id) { return id.startsWith("app-error-"); });
         return ids;
     }},
    {"loadAuditTrailFromCloud", "auditTrail", "createdAt", true, 200, true, nullptr, "actorLabel",
     [](VelmoraStore& s) { return s.loadAuditTrailFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.auditTrail()); }},
    {"loadStaffTasksFromCloud", "staffTasks", "deadline", false, 0, true, nullptr, "title",
     [](VelmoraStore& s) { return s.loadStaffTasksFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.staffTasks()); }},
    {"loadReferralsFromCloud", "referrals", "createdAt", true, 0, false, "friendName", "notes",
     [](VelmoraStore& s) { return s.loadReferralsFromCloud(); },
     [](const VelmoraStore& s) {
         QStringList ids;
         for (const auto& referral : s.referrals())
             ids << referral.friendName;
         return ids;
     }},
    {"loadLeadsFromCloud", "leads", "lastUpdated", true, 0, true, nullptr, "name",
     [](VelmoraStore& s) { return s.loadLeadsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.leads()); }},
    {"loadSupportCasesFromCloud", "supportCases", "createdAt", true, 0, true, nullptr, "studentName",
     [](VelmoraStore& s) { return s.loadSupportCasesFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.supportCases()); }},
    {"loadConsultationsFromCloud", "consultations", "createdAt", true, 0, true, nullptr, "topic",
     [](VelmoraStore& s) { return s.loadConsultationsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.consultations()); }},
    {"loadBroadcastsFromCloud", "broadcasts", "createdAt", true, 60, true, "title", "detail",
     [](VelmoraStore& s) { return s.loadBroadcastsFromCloud(); },
     [](const VelmoraStore& s) {
         QStringList ids;
         for (const auto& broadcast : s.broadcasts())
             ids << broadcast.title;
         return ids;
     }},
    {"loadEventsFromCloud", "events", "startsAt", false, 0, false, nullptr, "title",
     [](VelmoraStore& s) { return s.loadEventsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.events()); }},
    {"loadIncidentsFromCloud", "incidents", "createdAt", true, 0, true, nullptr, "title",
     [](VelmoraStore& s) { return s.loadIncidentsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.incidents()); }},
    {"loadTestimonialsFromCloud", "testimonials", "createdAt", true, 0, true, nullptr, "studentLabel",
     [](VelmoraStore& s) { return s.loadTestimonialsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.testimonials()); }},
    {"loadCommunityPostsFromCloud", "communityPosts", "createdAt", true, 400, true, nullptr, "groupId",
     [](VelmoraStore& s) { return s.loadCommunityPostsFromCloud(); },
     [](const VelmoraStore& s) { return idsOf(s.communityPosts()); }},
};

class LoadersTest : public StoreFixture {
protected:
    // The account must exist before signing in. The role matters to nearly every test here,
    // because the access rules decide which queries succeed.
    void signInStaff() {
        provision(staffEmail, true, "Amy");
        signIn(staffEmail);
    }
    void signInStudent() {
        provision(studentEmail);
        signIn(studentEmail);
    }
    // Lets detached captures finish their writes before the backend goes.
    void settle() {
        // An empty job serves as a barrier: once it has run, the work queued before it is done.
        // Processing events afterwards lets whatever waited for that work continue.
        auto nothing = [](cloud::SqliteConnection&) {};
        await(backend->worker().run(nothing));
        QCoreApplication::processEvents();
    }
    // GoogleTest calls TearDown before it destroys the fixture, so the backend still exists while
    // the last captures are written.
    void TearDown() override { settle(); }

    // Returns the first capture with this loader and document, or null. The pointer leads into the
    // store's error list, so use it before another load or capture changes that list.
    const records::AppErrorRecord* captured(const QString& source, const QString& documentId) const {
        for (const auto& error : store->appErrors())
            if (error.source == source && error.context.value("documentId") == documentId)
                return &error;
        return nullptr;
    }
};

class ListLoaderTest : public LoadersTest, public ::testing::WithParamInterface<LoaderCase> {};

// Seeds more documents than the limit in shuffled order, one without the order key and one that the
// reader refuses at the head of the order; the loader must follow its query and sort, skip the refused
// document and capture it.
TEST_P(ListLoaderTest, FollowsItsQueryAndSkipsARefusedDocument) {
    const LoaderCase& c = GetParam();
    signInStaff();
    // Two more than the limit, so the limit really has to cut; five are enough where there is
    // none.
    const int count = c.limit ? c.limit + 2 : 5;
    std::vector<std::pair<QString, int>> ordered; // id, seconds
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'));
        // 7919 is a prime larger than any count used here, so the remainders are a permutation and
        // no two documents tie. With a count of 5 the seconds are 10, 14, 13, 12, 11. Adding 10
        // keeps them above the refused document's 0 in an ascending order.
        const int seconds = (i * 7919) % count + 10;
        Map data{{c.orderField, at(seconds)}};
        if (c.idField)
            data.set(c.idField, id);
        seed(Path{c.collection, id}, data);
        ordered.emplace_back(id, seconds);
    }
    // A query ordered by a field leaves out documents that lack it, so this one never joins the
    // expected list. It is not seeded for loaders that read the whole collection and sort in
    // memory, as their query would return it.
    if (c.orderedByQuery) {
        Map unordered;
        if (c.idField)
            unordered.set(c.idField, "no-order");
        seed(Path{c.collection, "no-order"}, unordered);
    }
    // First in the order either way.
    const int badSeconds = c.descending ? 100000 : 0;
    // The order key is valid, so the query returns the document; the number in a text field then
    // makes the reader refuse it.
    Map bad{{c.orderField, at(badSeconds)}, {c.badField, 5}};
    if (c.idField)
        bad.set(c.idField, "bad");
    seed(Path{c.collection, "bad"}, bad);
    ordered.emplace_back("bad", badSeconds);

    // Builds the expectation independently of the store, with the refused document still in it, so
    // that the limit below is applied as the query applies it.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const auto& a, const auto& b) {
        return c.descending ? a.second > b.second : a.second < b.second;
    });
    // The limit comes before the refused document is dropped, so that document uses up a place:
    // with a limit of 20 the loader ends with 19 records and fetches no replacement.
    if (c.limit)
        ordered.resize(size_t(c.limit));
    QStringList expected;
    for (const auto& [id, seconds] : ordered)
        if (id != "bad")
            expected << id;

    // The spy must exist before the loader starts, or it would miss the notification.
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    await(c.run(*store));
    EXPECT_EQ(c.loaded(*store), expected);
    EXPECT_GE(changed.count(), 1);

    // The capture is filed under the loader's own name and the document's id, which is what lets a
    // maintainer trace it back.
    const records::AppErrorRecord* error = captured(c.loader, "bad");
    ASSERT_NE(error, nullptr) << "no capture of the refused document";
    EXPECT_EQ(error->context.value("collection"), c.collection);
    EXPECT_TRUE(error->detail.contains(c.badField)) << qPrintable(error->detail);
}

// The loader's name becomes part of the test's name, so it must be unique among the rows and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryListLoader, ListLoaderTest, ::testing::ValuesIn(loaderCases),
                         [](const auto& info) { return std::string(info.param.loader); });

// The loaders of collections that a student may not query: as a student their query fails with
// permission-denied.
std::vector<LoaderCase> staffOnlyCases() {
    // Backups and analytics are not in this list although students get nothing from them: their
    // loaders do not query at all for a student, so there is no failure to test.
    const QStringList staffOnly{"appErrors", "auditTrail",   "staffTasks",
                                "leads",     "supportCases", "consultations"};
    std::vector<LoaderCase> cases;
    for (const LoaderCase& c : loaderCases)
        if (staffOnly.contains(c.collection))
            cases.push_back(c);
    return cases;
}

// A suite of its own over the same row type, so that it can be instantiated with a subset of the
// table.
class FailedQueryTest : public LoadersTest, public ::testing::WithParamInterface<LoaderCase> {};

// A failed query keeps what the list held, and the loader still notifies.
TEST_P(FailedQueryTest, KeepsTheList) {
    const LoaderCase& c = GetParam();
    signInStaff();
    // No identifying text field is needed, because the rows chosen here all read their records
    // back by document id.
    seed(Path{c.collection, "kept"}, Map{{c.orderField, at(1)}});
    await(c.run(*store));
    ASSERT_EQ(c.loaded(*store), QStringList{"kept"});

    // Readable and newer, so it would show up if the second load got through. Its absence proves
    // that the list is the old one and not a fresh result.
    seed(Path{c.collection, "later"}, Map{{c.orderField, at(2)}});
    provision(studentEmail);
    // The same store changes from staff to student, and the list loaded before stays in memory.
    // That makes the refused query the last thing that could alter it.
    signIn(studentEmail);
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    await(c.run(*store));
    // In the row for appErrors the failure adds a capture to the very list under test; the row's
    // reader filters it out by its id.
    EXPECT_EQ(c.loaded(*store), QStringList{"kept"});
    EXPECT_GE(changed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(StaffOnlyCollections, FailedQueryTest, ::testing::ValuesIn(staffOnlyCases()),
                         [](const auto& info) { return std::string(info.param.loader); });

TEST_F(LoadersTest, TheErrorLoaderReportsItsFailureWithoutWritingIt) {
    signInStudent();
    // A student may not query this collection, so the load fails and its report ends up in the
    // list it was meant to fill.
    await(store->loadAppErrorsFromCloud());
    ASSERT_EQ(store->appErrors().size(), 1);
    const records::AppErrorRecord& error = store->appErrors().first();
    EXPECT_EQ(error.source, "loadAppErrorsFromCloud");
    EXPECT_EQ(error.title, "Failed to load runtime error reports");
    // A write in the background would have landed by now, so the missing document below means that
    // none was started.
    settle();
    EXPECT_FALSE(stored(Path{"appErrors", error.id}).exists);
}

TEST_F(LoadersTest, BackupsAndAnalyticsAreLoadedForStaffOnly) {
    // Both documents are valid, so the empty lists below come from the student's role and not from
    // a lack of data.
    seed(Path{"systemBackups", "b1"}, Map{{"generatedAt", at(1)}, {"filePath", "b1"}});
    seed(Path{"appAnalytics", "a1"}, Map{{"occurredAt", at(1)}});
    signInStudent();
    await(store->loadSystemBackupsFromCloud());
    await(store->loadAnalyticsEventsFromCloud());
    EXPECT_TRUE(store->systemBackups().isEmpty());
    EXPECT_TRUE(store->analyticsEvents().isEmpty());
    EXPECT_TRUE(store->appErrors().isEmpty()) << "nothing was queried, so nothing failed";
}

TEST_F(LoadersTest, AStudentReadsOnlyTheirOwnReferralsNewestFirst) {
    seed(Path{"referrals", "r1"},
         Map{{"referrerEmail", studentEmail}, {"friendName", "old"}, {"createdAt", at(1)}});
    // Belongs to another referrer and must not appear, whatever its place in the order would be.
    seed(Path{"referrals", "r2"}, Map{{"referrerEmail", "other@student.example"}, {"friendName", "other"}});
    seed(Path{"referrals", "r3"},
         Map{{"referrerEmail", studentEmail}, {"friendName", "new"}, {"createdAt", at(9)}});
    provision(studentEmail);
    signInBackend(studentEmail);
    // The backend is signed in with the plain address and the store's session is set apart from
    // it, with blanks and capitals. The loader has to normalise the session's address before it
    // filters, or it would find no referrals.
    StoreTestAccess::setSession(*store, QStringLiteral(" Sam@Student.example "), records::UserRole::student);
    await(store->loadReferralsFromCloud());
    QStringList names;
    for (const auto& referral : store->referrals())
        names << referral.friendName;
    EXPECT_EQ(names, (QStringList{"new", "old"}));
}

TEST_F(LoadersTest, AdvisorsComeByNameInCodeUnitOrderAndAnEmptyCollectionEmptiesThem) {
    signInStaff();
    // Capitals have smaller code units than small letters, so "Carl" comes before "adam". Sorting
    // by locale or without regard to case would mix them and fail the check.
    for (const char* name : {"bob", "Carl", "adam", "Alice"})
        seed(Path{"staff", QString(name).toLower() + "@velmora.example"}, Map{{"name", name}});
    await(store->loadStaffAdvisorsFromCloud());
    QStringList names;
    for (const auto& advisor : store->staffAdvisors())
        names << advisor.name;
    EXPECT_EQ(names, (QStringList{"Alice", "Carl", "adam", "bob"}));

    // Emptied as the backend's owner would: a staff member deletes no other member's document.
    owner().removeCollection(Path{"staff"});
    // A query that succeeds with no documents is a real result and clears the list, unlike a
    // failed query, which keeps it.
    await(store->loadStaffAdvisorsFromCloud());
    EXPECT_TRUE(store->staffAdvisors().isEmpty());
}

TEST_F(LoadersTest, AConsultationWithoutStatusIsScheduled) {
    signInStaff();
    // Leaves the status out to check that the reader fills in a default instead of refusing the
    // document or leaving the field empty.
    seed(Path{"consultations", "c1"}, Map{{"createdAt", at(1)}, {"studentEmail", studentEmail}});
    await(store->loadConsultationsFromCloud());
    ASSERT_EQ(store->consultations().size(), 1);
    EXPECT_EQ(store->consultations().first().status, "Scheduled");
    EXPECT_EQ(store->consultations().first().studentEmail, studentEmail);
}

// Reloading one student's part keeps the other students' entries in place and moves the student's own
// (read newest first) to the end.
struct StudentPartCase {
    const char* collection;
    std::function<QCoro::Task<void>(VelmoraStore&)> loadAll;
    // Takes the student's address as typed; the test passes blanks and capitals to check that it
    // is normalised.
    std::function<QCoro::Task<void>(VelmoraStore&, QString)> loadPart;
    std::function<QStringList(const VelmoraStore&)> loaded;
};

class StudentPartTest : public LoadersTest, public ::testing::WithParamInterface<StudentPartCase> {};

TEST_P(StudentPartTest, ReplacesOnlyThatStudentsEntries) {
    const StudentPartCase& c = GetParam();
    signInStaff();
    // The two students alternate in time, so a full load gives a1, b1, a2, b2. A part load that
    // merely sorted again or appended would then end in another order than the expected one.
    seed(Path{c.collection, "a1"}, Map{{"studentEmail", studentEmail}, {"createdAt", at(4)}});
    seed(Path{c.collection, "b1"}, Map{{"studentEmail", "bea@student.example"}, {"createdAt", at(3)}});
    seed(Path{c.collection, "a2"}, Map{{"studentEmail", " SAM@student.example"}, {"createdAt", at(2)}});
    seed(Path{c.collection, "b2"}, Map{{"studentEmail", "bea@student.example"}, {"createdAt", at(1)}});
    await(c.loadAll(*store));
    ASSERT_EQ(c.loaded(*store), (QStringList{"a1", "b1", "a2", "b2"}));

    seed(Path{c.collection, "a3"}, Map{{"studentEmail", studentEmail}, {"createdAt", at(5)}});
    // The newest entry of all, but another student's. A full load would put it first, so its
    // absence afterwards shows that only the one student's entries were read.
    seed(Path{c.collection, "b3"}, Map{{"studentEmail", "bea@student.example"}, {"createdAt", at(6)}});
    // b1 and b2 keep their order; a3 at 5 seconds and a1 at 4 follow them, newest first.
    await(c.loadPart(*store, " Sam@Student.example "));
    // "a2" was stored with another spelling, so the filtered query does not return it; it is removed as
    // the same student's entry.
    EXPECT_EQ(c.loaded(*store), (QStringList{"b1", "b2", "a3", "a1"}));
}

INSTANTIATE_TEST_SUITE_P(
    BothStudentPartLoaders, StudentPartTest,
    ::testing::Values(
        StudentPartCase{"supportCases", [](VelmoraStore& s) { return s.loadSupportCasesFromCloud(); },
                        [](VelmoraStore& s, QString e) { return s.loadSupportCasesForStudentFromCloud(e); },
                        [](const VelmoraStore& s) { return idsOf(s.supportCases()); }},
        StudentPartCase{"consultations", [](VelmoraStore& s) { return s.loadConsultationsFromCloud(); },
                        [](VelmoraStore& s, QString e) { return s.loadConsultationsForStudentFromCloud(e); },
                        [](const VelmoraStore& s) { return idsOf(s.consultations()); }}),
    [](const auto& info) { return std::string(info.param.collection); });

TEST_F(LoadersTest, AStudentLoadsTheirOwnPartUnderTheAccessRules) {
    seed(Path{"supportCases", "mine"}, Map{{"studentEmail", studentEmail}, {"createdAt", at(1)}});
    seed(Path{"supportCases", "theirs"}, Map{{"studentEmail", "bea@student.example"}, {"createdAt", at(2)}});
    signInStudent();
    // The query is limited to the student's own address, which is why the rules accept it here
    // while the load of the whole collection is refused to a student.
    await(store->loadSupportCasesForStudentFromCloud(studentEmail));
    EXPECT_EQ(idsOf(store->supportCases()), QStringList{"mine"});
}

TEST_F(LoadersTest, CommunityLoadSetsTheLoadedFlagAndAFailureClearsIt) {
    signInStaff();
    seed(Path{"communityPosts", "p1"}, Map{{"createdAt", at(1)}});
    await(store->loadCommunityPostsFromCloud());
    EXPECT_TRUE(store->communityLoaded());
    EXPECT_EQ(idsOf(store->communityPosts()), QStringList{"p1"});

    // Signed out, the next query is refused. The posts stay on show, but the cleared flag marks
    // them as not freshly loaded, so ensureCommunityLoaded would read again.
    await(backend->auth().signOut());
    await(store->loadCommunityPostsFromCloud());
    EXPECT_FALSE(store->communityLoaded());
    EXPECT_EQ(idsOf(store->communityPosts()), QStringList{"p1"});
}

TEST_F(LoadersTest, ConcurrentCallersShareOneCommunityLoad) {
    signInStaff();
    seed(Path{"communityPosts", "p1"}, Map{{"createdAt", at(1)}});
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    // The call runs up to its first wait before it returns, so the loading flag is already set on
    // the next line. The task must be kept, since it is awaited later.
    QCoro::Task<void> first = store->ensureCommunityLoaded();
    EXPECT_TRUE(store->communityLoading());
    QCoro::Task<void> second = store->ensureCommunityLoaded();
    // Awaited before the first on purpose: the second caller may resume only when the shared load
    // is completely finished, not at some point halfway.
    await(std::move(second));
    EXPECT_FALSE(store->communityLoading()) << "the second caller resumes after the final step";
    await(std::move(first));
    EXPECT_TRUE(store->communityLoaded());
    EXPECT_EQ(idsOf(store->communityPosts()), QStringList{"p1"});
    // Loading set, the loader's notification, the final step: one load.
    EXPECT_EQ(changed.count(), 3);

    await(store->ensureCommunityLoaded());
    EXPECT_EQ(changed.count(), 3) << "a loaded community is not read again";
}

TEST_F(LoadersTest, AFailedCommunityLoadIsTriedAgainByTheNextCall) {
    seed(Path{"communityPosts", "p1"}, Map{{"createdAt", at(1)}});
    // Nobody is signed in yet, so this load is refused. The call still completes normally, with
    // both flags clear, and the next call can start anew.
    await(store->ensureCommunityLoaded());
    EXPECT_FALSE(store->communityLoaded());
    EXPECT_FALSE(store->communityLoading());

    signInStaff();
    await(store->ensureCommunityLoaded());
    EXPECT_TRUE(store->communityLoaded());
    EXPECT_EQ(idsOf(store->communityPosts()), QStringList{"p1"});
}

TEST_F(LoadersTest, AFailedCommunityLoadPausesTheLoadsThatPagesStartOnTheirOwn) {
    // With time standing still, the pause can be tested to the second. The clock is declared
    // before the scope that installs it and so outlives it.
    cloud::FixedClock clock{cloud::Clock::micros()};
    const cloud::ScopedClock stopped{clock};
    EXPECT_FALSE(store->communityLoadPaused());
    await(store->ensureCommunityLoaded());
    ASSERT_FALSE(store->communityLoaded());
    EXPECT_TRUE(store->communityLoadPaused());
    // One second before the end the load is still paused. The next advance reaches the full
    // length, and at exactly that moment the pause is over.
    clock.advance((VelmoraStore::communityRetryPauseSeconds - 1) * 1'000'000LL);
    EXPECT_TRUE(store->communityLoadPaused());
    clock.advance(1'000'000);
    EXPECT_FALSE(store->communityLoadPaused());

    // Each failure starts the pause again; a load that succeeds ends it.
    await(store->ensureCommunityLoaded());
    // The clock has not moved since this second failure, so a new pause runs from here.
    EXPECT_TRUE(store->communityLoadPaused());
    signInStaff();
    // The pause does not block a direct call: this load runs while the pause is still on. It only
    // tells pages to hold back the loads they start by themselves.
    await(store->ensureCommunityLoaded());
    EXPECT_TRUE(store->communityLoaded());
    EXPECT_FALSE(store->communityLoadPaused());
}

// Without a backend there is nothing to read, so the community counts as loaded at once; callers
// would otherwise wait for posts that cannot come.
TEST(CommunityOfflineTest, EnsureCommunityLoadedCompletesLoadedWithoutPosts) {
    VelmoraStore store(false, nullptr);
    await(store.ensureCommunityLoaded());
    EXPECT_TRUE(store.communityLoaded());
    EXPECT_FALSE(store.communityLoading());
    EXPECT_TRUE(store.communityPosts().isEmpty());
}

TEST(LoadersOfflineTest, OnlyNotifyAndTheCommunityCountsAsLoaded) {
    VelmoraStore store(false, nullptr);
    QSignalSpy changed(&store, &VelmoraStore::changed);
    // A sample of list, single-student, student and community loaders, each of which must cope
    // with the null backend.
    const std::function<QCoro::Task<void>(VelmoraStore&)> loaders[] = {
        [](VelmoraStore& s) { return s.loadLeadsFromCloud(); },
        [](VelmoraStore& s) { return s.loadStaffAdvisorsFromCloud(); },
        [](VelmoraStore& s) { return s.loadSupportCasesForStudentFromCloud("sam@student.example"); },
        [](VelmoraStore& s) { return s.loadStudentsFromCloud(); },
        [](VelmoraStore& s) { return s.loadCommunityPostsFromCloud(); },
    };
    for (const auto& load : loaders)
        await(load(store));
    // One notification per loader, five in all. Pages that wait for the signal thus get it offline
    // too.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_TRUE(store.communityLoaded());
    EXPECT_TRUE(store.communityPosts().isEmpty());
    EXPECT_TRUE(store.students().isEmpty());
}

// --- The staff students load ---

class StudentsLoadTest : public LoadersTest {
protected:
    void seedStudent(const QString& id, Map data = {}) {
        if (!data.contains("name"))
            data.set("name", id.section('@', 0, 0));
        seed(Path{"students", id}, data);
    }
    void seedSub(const QString& student, const char* sub, const QString& id, Map data) {
        seed(Path{"students", student, sub, id}, data);
    }
};

TEST_F(StudentsLoadTest, ReadsEveryStudentWithFiveSubCollectionsInTheirOrders) {
    signInStaff();
    const QString first = "ann@student.example";
    const QString second = "ben@student.example";
    seedStudent(first, Map{{"name", "Ann"}, {"countryOfOrigin", "Ghana"}});
    seedStudent(second);
    for (int i = 1; i <= 3; ++i) {
        const QString id = QString("m%1").arg(i);
        // The times are 1, 9 and 3, so by time the order is m1, m3, m2. It differs from the order
        // of the ids and of seeding, so a list that was not sorted by time would be noticed.
        const int t = i == 2 ? 9 : i; // m1, m3, m2 ascending
        seedSub(first, "chats", id, Map{{"text", id}, {"createdAt", at(t)}});
        seedSub(first, "directMessages", id, Map{{"text", id}, {"createdAt", at(t)}});
        // The sort key differs by sub-collection: uploadedAt for documents, occurredAt for the log
        // and createdAt for the other three.
        seedSub(first, "staffDocuments", id, Map{{"uploadedAt", at(t)}});
        seedSub(first, "staffNotes", id, Map{{"note", id}, {"createdAt", at(t)}});
        seedSub(first, "communicationLog", id, Map{{"summary", id}, {"occurredAt", at(t)}});
    }
    seedSub(second, "staffNotes", "n1", Map{{"note", "ben's"}, {"createdAt", at(1)}});
    // Ordered queries leave out a document without the order key.
    seedSub(first, "chats", "no-time", Map{{"text", "no-time"}});

    await(store->loadStudentsFromCloud());

    ASSERT_EQ(store->students().size(), 2);
    // Ann is read first and Ben after her; inserting each at the head turns the order round. The
    // indexes below rely on this.
    EXPECT_EQ(store->students()[0]->email, second) << "each student goes to the head";
    const auto& ann = *store->students()[1];
    EXPECT_EQ(ann.name, "Ann");
    EXPECT_EQ(ann.countryOfOrigin, "Ghana");
    // Takes a pointer to a member, so one helper reads the chosen text field from five different
    // record types.
    auto texts = [](const auto& list, auto field) {
        QStringList out;
        for (const auto& item : list)
            out << item.*field;
        return out;
    };
    // Conversations read oldest first, whereas documents, notes and the log below are newest
    // first.
    EXPECT_EQ(texts(ann.chatMessages, &records::ChatMessage::text), (QStringList{"m1", "m3", "m2"}));
    EXPECT_EQ(texts(ann.directMessages, &records::DirectMessage::text), (QStringList{"m1", "m3", "m2"}));
    EXPECT_EQ(texts(ann.sharedDocuments, &records::SharedDocument::id), (QStringList{"m2", "m3", "m1"}));
    EXPECT_EQ(texts(store->staffNotesByStudent().value(first), &records::StaffNoteEntry::note),
              (QStringList{"m2", "m3", "m1"}));
    EXPECT_EQ(
        texts(store->communicationLogByStudent().value(first), &records::CommunicationLogEntry::summary),
        (QStringList{"m2", "m3", "m1"}));
    EXPECT_EQ(store->staffNotesByStudent().value(second).size(), 1);
    // Ben has no log entries, yet the map holds a key for him. An empty list means loaded and
    // empty, which a missing key would not tell.
    EXPECT_TRUE(store->communicationLogByStudent().contains(second));
}

// More students than one worker job reads: every batch arrives, in order, with its own sub-collections.
TEST_F(StudentsLoadTest, ManyStudentsComeInTheReverseOfTheReturnedOrder) {
    signInStaff();
    QStringList ids;
    for (int i = 0; i < 120; ++i) {
        const QString id = QString("s%1@student.example").arg(i, 3, 10, QLatin1Char('0'));
        // Prepending builds the reversed list, from s119 down to s000, which matches the store's
        // insertion at the head.
        ids.prepend(id);
        seedStudent(id);
        // The note carries its student's id, so a note handed to the wrong student by a mix-up
        // between batches would be caught.
        seedSub(id, "staffNotes", "n", Map{{"note", id}, {"createdAt", at(i)}});
    }
    await(store->loadStudentsFromCloud());
    QStringList loaded;
    for (const auto& student : store->students()) {
        loaded << student->email;
        const auto notes = store->staffNotesByStudent().value(student->email);
        // Must stop here on failure, because first() may not be called on an empty list.
        ASSERT_EQ(notes.size(), 1) << qPrintable(student->email);
        EXPECT_EQ(notes.first().note, student->email);
    }
    EXPECT_EQ(loaded, ids);
}

TEST_F(StudentsLoadTest, ReplacesEverythingAStaffLoadHeld) {
    signInStaff();
    seedStudent("ann@student.example");
    seedSub("ann@student.example", "staffNotes", "n1", Map{{"createdAt", at(1)}});
    await(store->loadStudentsFromCloud());
    // Known to the store alone. The next load has to drop this entry too, not just those whose
    // documents have gone.
    store->ensureStudent("made@student.example");

    // The notes live under their own path, so they are removed separately from the student's
    // document.
    await(backend->database().removeCollection(Path{"students", "ann@student.example", "staffNotes"}));
    await(backend->database().remove(Path{"students", "ann@student.example"}));
    seedStudent("ben@student.example");
    await(store->loadStudentsFromCloud());
    ASSERT_EQ(store->students().size(), 1);
    EXPECT_EQ(store->students()[0]->email, "ben@student.example");
    // The maps kept beside the students must be replaced along with them, or notes of a removed
    // student would linger.
    EXPECT_FALSE(store->staffNotesByStudent().contains("ann@student.example"));
}

TEST_F(StudentsLoadTest, SkipsARefusedStudentAndARefusedEntryAndCapturesBoth) {
    signInStaff();
    seedStudent("ann@student.example");
    // A number where the phone text belongs makes the reader refuse the whole student.
    seedStudent("bad@student.example", Map{{"name", "Bad"}, {"phone", 7}});
    seedStudent("cat@student.example");
    seedSub("cat@student.example", "chats", "good", Map{{"text", "good"}, {"createdAt", at(1)}});
    // Just this chat message is refused. The student stays, with the one good message, so damage
    // in a sub-collection does not cost the record above it.
    seedSub("cat@student.example", "chats", "wrong", Map{{"text", true}, {"createdAt", at(2)}});

    await(store->loadStudentsFromCloud());

    QStringList emails;
    for (const auto& student : store->students())
        emails << student->email;
    EXPECT_EQ(emails, (QStringList{"cat@student.example", "ann@student.example"}))
        << "the students after the refused one are still loaded";
    EXPECT_EQ(store->students()[0]->chatMessages.size(), 1);

    const auto* student = captured("loadStudentsFromCloud", "bad@student.example");
    ASSERT_NE(student, nullptr);
    EXPECT_EQ(student->context.value("collection"), "students");
    const auto* chat = captured("loadStudentsFromCloud", "wrong");
    ASSERT_NE(chat, nullptr);
    // For an entry in a sub-collection the context holds the full path, which names the student as
    // well as the list.
    EXPECT_EQ(chat->context.value("collection"), "students/cat@student.example/chats");
}

TEST_F(StudentsLoadTest, AFailedLoadKeepsTheStudentsAndMaps) {
    signInStaff();
    seedStudent("ann@student.example");
    seedSub("ann@student.example", "staffNotes", "n1", Map{{"createdAt", at(1)}});
    await(store->loadStudentsFromCloud());
    ASSERT_EQ(store->students().size(), 1);

    // Would join the list if the next load succeeded, so its absence shows that the refused load
    // changed nothing.
    seedStudent("ben@student.example");
    provision(studentEmail);
    signIn(studentEmail);
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    await(store->loadStudentsFromCloud());
    ASSERT_EQ(store->students().size(), 1);
    EXPECT_EQ(store->students()[0]->email, "ann@student.example");
    EXPECT_EQ(store->staffNotesByStudent().value("ann@student.example").size(), 1);
    // Exactly one notification, even though the load failed, so listeners learn that it is over.
    EXPECT_EQ(changed.count(), 1);
}

// A student may read the students collection only as their own document: the load's one job checks
// each query as the database would, so a student session cannot list other students through it.
TEST_F(StudentsLoadTest, TheWorkerJobAppliesTheAccessRules) {
    // The student's own document may be read by itself, but the load lists the whole collection.
    // It is therefore refused as a whole, and not even the student's own entry appears.
    seedStudent(studentEmail);
    seedStudent("ben@student.example");
    signInStudent();
    await(store->loadStudentsFromCloud());
    EXPECT_TRUE(store->students().isEmpty());
    // The refusal shows when the task is awaited, so the await belongs inside the throwing
    // expectation.
    auto listing = backend->database().query(cloud::Query(Path{"students"}));
    EXPECT_THROW(await(std::move(listing)), cloud::CloudError) << "the database refuses the same query";
}

} // namespace

TEST_F(LoadersTest, UnreadableDocumentsAreCapturedOnceAndAFewOneByOne) {
    signInStaff();
    for (int i = 0; i < 30; ++i)
        seed(Path{"leads", QStringLiteral("bad%1").arg(i, 2, 10, QLatin1Char('0'))},
             Map{{"lastUpdated", at(i)}, {"name", 5}});
    // Filters by loader, so captures from any other source cannot disturb the count.
    const auto capturesOf = [&] {
        QList<records::AppErrorRecord> captures;
        for (const auto& error : store->appErrors())
            if (error.source == "loadLeadsFromCloud")
                captures << error;
        return captures;
    };
    // Captures are written in the background; counting without settling first could miss some that
    // are still on their way.
    const auto storedCaptures = [&] {
        settle();
        return owner().count(Path{"appErrors"});
    };

    await(store->loadLeadsFromCloud());
    settle();
    const QList<records::AppErrorRecord> first = capturesOf();
    // Of 30 unreadable documents 20 are captured singly and the other 10 share one summary: 20 + 1
    // = 21.
    ASSERT_EQ(first.size(), 21);
    // The summary stands at the head of the list and carries a count instead of a document id,
    // which is why just 20 captures have one.
    EXPECT_EQ(first.first().title, "10 more stored records could not be read and were left out");
    EXPECT_EQ(first.first().context.value("count"), "10");
    EXPECT_EQ(first.first().context.value("collection"), "leads");
    EXPECT_EQ(std::count_if(first.begin(), first.end(),
                            [](const auto& e) { return e.context.contains("documentId"); }),
              20);
    EXPECT_EQ(storedCaptures(), 21);

    // The next loads meet the same documents and capture nothing more; a new reason is captured.
    await(store->loadLeadsFromCloud());
    await(store->loadLeadsFromCloud());
    EXPECT_EQ(storedCaptures(), 21);
    // The name is now a boolean instead of a number, so the document is refused for another
    // reason. The other 29 are unchanged and stay silent: 21 + 1 = 22.
    seed(Path{"leads", "bad00"}, Map{{"lastUpdated", at(0)}, {"name", true}});
    await(store->loadLeadsFromCloud());
    EXPECT_EQ(storedCaptures(), 22);
    EXPECT_NE(captured("loadLeadsFromCloud", "bad00"), nullptr);
}
