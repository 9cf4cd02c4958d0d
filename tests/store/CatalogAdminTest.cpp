/*
 * Tests how an administrator changes the catalogue: seeding the built-in data, importing a list of
 * universities, editing and deleting entries, creating new ones and uploading images. Tests with a
 * backend sign in the main administrator on a data folder and compare stored documents with what
 * the store has loaded; the offline ones use a store without a backend, where edits touch only the
 * loaded lists. An edit changes memory first, then writes, then reloads, so a failed write leaves
 * the changed memory in place. Creating an entry is different, because a taken identifier is
 * refused before anything changes.
 */
#include "StoreFixture.h"

#include "store/SeedCatalogue.h"

#include "cloud/CloudError.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>

using cloud::Map;
using cloud::Path;
using Upsert = VelmoraStore::CatalogUpsert;

// Points the university list asset at a test file and holds the import flag.
class CatalogAdminTestAccess {
public:
    static void setSeedAsset(VelmoraStore& store, QString path) {
        store.universitiesSeedAsset_ = std::move(path);
    }
    // Raises the flag without starting an import, so a test can act as if one were running without
    // depending on timing.
    static void setImportInProgress(VelmoraStore& store, bool running) {
        store.catalogImportInProgress_ = running;
    }
};

namespace {

// The main administrator: the one staff member who may change accommodation listings too.
const QString staffEmail = QStringLiteral("admin@velmora.example");

// Accepts any range whose elements have an id and keeps its order, so comparing two results checks
// positions as well as membership.
QStringList idsOf(const auto& records) {
    QStringList ids;
    for (const auto& record : records)
        ids << record.id;
    return ids;
}

// Returns the text of a standard exception, or an empty string when nothing was thrown. Comparing
// the result with a sentence therefore also proves that the call failed.
QString failureText(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Has no courses, so a test that needs some adds them. The duplicate test relies on the city being
// Leeds to notice an overwrite.
records::University university(const QString& id, const QString& name) {
    records::University u;
    u.id = id;
    u.name = name;
    u.city = QStringLiteral("Leeds");
    u.country = QStringLiteral("United Kingdom");
    u.destination = QStringLiteral("England");
    return u;
}

// The default fee doubles as a marker: a stored course that still shows it has not been replaced
// by one with another fee.
records::Course course(const QString& name, const QString& fee = QStringLiteral("GBP 20,000")) {
    records::Course c;
    c.name = name;
    c.level = QStringLiteral("Postgraduate");
    c.duration = QStringLiteral("1 year");
    c.fee = fee;
    c.summary = QStringLiteral("A course.");
    return c;
}

// Leaves the address, deposit, facts and included bills empty; the test on clearing details saves
// such a listing over a full one.
records::AccommodationListing listing(const QString& id, const QString& universityId) {
    records::AccommodationListing l;
    l.id = id;
    l.universityId = universityId;
    l.title = QStringLiteral("Hall ") + id;
    l.city = QStringLiteral("Leeds");
    return l;
}

// The main administrator signed in on a real data folder: every catalogue write is allowed.
class CatalogAdminTest : public StoreFixture {
protected:
    // The account has to exist before it can sign in, so provisioning comes first.
    void SetUp() override {
        provision(staffEmail, true);
        signIn(staffEmail);
    }

    // Creates the folder if needed and writes the same file name each time, so a second call in a
    // test would replace the first text. The file object closes as the function returns, so the
    // bytes are on disk before the store reads them.
    QString writeAsset(const QByteArray& text) {
        const QString path = QDir(folder.path()).filePath("asset.json");
        QDir().mkpath(folder.path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    // Asks the backend directly, so the number does not depend on what the store has loaded.
    int storedCount(const Path& collection) { return int(owner().count(collection)); }
};

// --- Seeding the built-in catalogue ---

TEST_F(CatalogAdminTest, SeedingWritesTheWholeSeedAndPutsEditedSeedDocumentsBack) {
    const records::University& first = universityRepository().first();
    // Changes known fields and adds a key that the seed lacks. Seeding must replace the whole
    // document, since a merge would leave that key behind and fail the exact comparison below.
    seed(Path{"universities", first.id}, Map{{"name", "Edited"},
                                             {"isPublished", false},
                                             {"imageUrl", "file:///x.png"},
                                             {"onlyTheEditHadThis", 1}});

    QList<bool> flags;
    // Records the flag at every notification, which shows what a listening screen would see:
    // raised at the first one and cleared by the last.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { flags << store->catalogImportInProgress(); });
    await(store->seedCatalogToCloud());
    EXPECT_EQ(flags.first(), true);
    EXPECT_EQ(flags.last(), false);

    EXPECT_EQ(stored(Path{"universities", first.id}).data, first.toMap());
    const records::Course& firstCourse = first.courses.front();
    EXPECT_EQ(stored(Path{"universities", first.id, "courses", firstCourse.slug()}).data,
              firstCourse.toMap());
    const records::JobListing& job = jobsRepository().first();
    // The identifier is the document's name and not one of its keys, which is why it is passed
    // separately when the job is rebuilt below.
    const Map jobData = stored(Path{"jobs", job.id}).data;
    QStringList jobKeys;
    for (const auto& [key, value] : jobData)
        jobKeys << key;
    // Compares the keys as an ordered list, so a key added, lost or moved in the stored form fails
    // here.
    EXPECT_EQ(jobKeys, QStringList({"universityId", "title", "employer", "city", "pay", "summary", "category",
                                    "schedule", "distance", "highlights", "imageUrl", "isPublished"}));
    EXPECT_EQ(records::JobListing::fromMap(job.id, jobData), job);

    // Seeding again changes nothing, and the reload shows exactly the seed.
    await(store->seedCatalogToCloud());
    EXPECT_EQ(storedCount(Path{"universities"}), universityRepository().size());
    EXPECT_EQ(storedCount(Path{"accommodations"}), accommodationRepository().size());
    EXPECT_EQ(storedCount(Path{"jobs"}), jobsRepository().size());
    EXPECT_EQ(stored(Path{"universities", first.id}).data, first.toMap());
    ASSERT_TRUE(store->universityById(first.id));
    // Checks the loaded university as well as the stored one, since the reload after seeding has
    // to bring the edited copy back to the seed's values.
    EXPECT_EQ(store->universityById(first.id)->toMap(), first.toMap());
    EXPECT_EQ(store->universityById(first.id)->courses.size(), first.courses.size());
    EXPECT_EQ(store->accommodations().size(), accommodationRepository().size());
    EXPECT_FALSE(store->catalogImportInProgress());
}

TEST_F(CatalogAdminTest, SeedingDoesNothingOfflineOrWhileAnotherImportRuns) {
    // With the flag already up, both operations return without writing. They also leave it raised,
    // because it belongs to the import that is supposed to be running.
    CatalogAdminTestAccess::setImportInProgress(*store, true);
    await(store->seedCatalogToCloud());
    await(store->importUkUniversitiesSeedToCloud());
    EXPECT_EQ(storedCount(Path{"universities"}), 0);
    EXPECT_TRUE(store->catalogImportInProgress());

    // Without a backend both calls end before they touch the flag, so not even one notification is
    // sent.
    VelmoraStore offline(false, nullptr);
    QSignalSpy spy(&offline, &VelmoraStore::changed);
    await(offline.seedCatalogToCloud());
    await(offline.importUkUniversitiesSeedToCloud());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(CatalogAdminTest, AFailedSeedWriteStopsThereClearsTheFlagAndReachesTheCaller) {
    // The first write, the first university's document, succeeds and stays. The second fails and
    // ends the run, so the accommodation listings are never reached.
    owner().failNthWrite(2);
    EXPECT_THROW(await(store->seedCatalogToCloud()), cloud::CloudError);
    // The flag must come down on failure too, or every later seed or import would return at once
    // without doing anything.
    EXPECT_FALSE(store->catalogImportInProgress());
    EXPECT_TRUE(stored(Path{"universities", universityRepository().first().id}).exists);
    EXPECT_EQ(storedCount(Path{"accommodations"}), 0);
}

// --- Importing the built-in university list ---

TEST_F(CatalogAdminTest, TheShippedUniversityListImportsEveryUniversityPublished) {
    await(store->importUkUniversitiesSeedToCloud());
    EXPECT_EQ(storedCount(Path{"universities"}), 140);
    const Map aberdeen = stored(Path{"universities", "university-of-aberdeen"}).data;
    EXPECT_EQ(records::University::fromMap("university-of-aberdeen", aberdeen).name,
              "University of Aberdeen");
    EXPECT_EQ(aberdeen["isPublished"], cloud::Value(true));
    // Only part of an entry goes into its document: the identifier is already in the path, and no
    // website is stored.
    EXPECT_FALSE(aberdeen.contains("website"));
    EXPECT_FALSE(aberdeen.contains("id"));
    EXPECT_EQ(store->universities().size(), 140);
    EXPECT_FALSE(store->catalogImportInProgress());
}

TEST_F(CatalogAdminTest, TheUniversityListMergesIntoExistingDocumentsAndFillsMissingKeys) {
    seed(Path{"universities", "kept"}, Map{{"name", "Old"}, {"staffNote", "stays"}});
    // The first entry shows the clean-up: its name is trimmed, a null description becomes empty
    // text and a missing publication flag becomes true. The second shows that an explicit false is
    // kept.
    CatalogAdminTestAccess::setSeedAsset(*store, writeAsset(R"([
        {"id": "kept", "name": "  Kept University ", "city": "York", "description": null},
        {"id": "draft", "name": "Draft University", "isPublished": false, "courses": [{"name": "Ignored"}]}
    ])"));
    await(store->importUkUniversitiesSeedToCloud());

    const Map kept = stored(Path{"universities", "kept"}).data;
    EXPECT_EQ(kept["name"], cloud::Value("Kept University"));
    // This key is not in the list, so it survives only because the import merges into the document
    // instead of replacing it.
    EXPECT_EQ(kept["staffNote"], cloud::Value("stays"));
    EXPECT_EQ(kept["description"], cloud::Value(""));
    EXPECT_EQ(kept["isPublished"], cloud::Value(true));
    EXPECT_EQ(stored(Path{"universities", "draft"}).data["isPublished"], cloud::Value(false));
    // The "draft" entry carries a course, but the import writes university documents only.
    EXPECT_EQ(storedCount(Path{"universities", "draft", "courses"}), 0);
}

struct BadAssetCase {
    const char* name;
    const char* text; // nullptr: no file at all
    // How many universities must be stored when the import stops; entries before the bad one are
    // not rolled back.
    int writtenBefore;
    const char* sentence;
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as the
// struct. Failures then show the case's name instead of its raw bytes.
void PrintTo(const BadAssetCase& c, std::ostream* os) {
    *os << c.name;
}

class BadUniversityListTest : public CatalogAdminTest, public ::testing::WithParamInterface<BadAssetCase> {};

TEST_P(BadUniversityListTest, StopsAtTheBadPartKeepingWhatWasWritten) {
    const BadAssetCase& c = GetParam();
    // A case without text points at a file that is never created, which tests the reading error
    // instead of the parsing ones.
    CatalogAdminTestAccess::setSeedAsset(*store,
                                         c.text ? writeAsset(c.text) : folder.path() + "/missing.json");
    QSignalSpy spy(store.get(), &VelmoraStore::changed);
    const QString sentence = failureText([&] { await(store->importUkUniversitiesSeedToCloud()); });
    EXPECT_EQ(sentence, c.sentence);
    EXPECT_EQ(storedCount(Path{"universities"}), c.writtenBefore);
    EXPECT_FALSE(store->catalogImportInProgress());
    EXPECT_EQ(spy.count(), 2); // raised and cleared, no reload
}

// The first four cases fail before any entry is handled, so nothing is written. In the others,
// entry "a" is written and entry 2 stops the import, so the "c" after it is never stored. Entries
// are counted from 1 in the messages.
const BadAssetCase badAssetCases[] = {
    {"MissingFile", nullptr, 0, "The built-in university list could not be read."},
    {"NotJson", "{not json", 0, "The built-in university list is not a list of universities."},
    {"AnObject", R"({"universities": []})", 0, "The built-in university list is not a list of universities."},
    {"ABareNumber", "42", 0, "The built-in university list is not a list of universities."},
    {"ElementWithoutId", R"([{"id": "a", "name": "A"}, {"name": "B"}, {"id": "c"}])", 1,
     "Entry 2 of the built-in university list has no text \"id\"."},
    {"NumericId", R"([{"id": "a"}, {"id": 7}])", 1,
     "Entry 2 of the built-in university list has no text \"id\"."},
    {"ElementNotAnObject", R"([{"id": "a"}, "b"])", 1,
     "Entry 2 of the built-in university list is not an object."},
};

// GoogleTest builds test names from these, so a case name may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Assets, BadUniversityListTest, ::testing::ValuesIn(badAssetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Editing universities and courses ---

TEST(CatalogAdminOfflineTest, EditsChangeOnlyTheLoadedCatalogueKeepingPositions) {
    // Without a backend the store starts from the built-in seed, which supplies the universities
    // edited below.
    VelmoraStore store(false, nullptr);
    const QStringList seedIds = idsOf(store.universities());
    // The edit below uses position 2, which is the second seed university once the new one has
    // gone in at the front.
    ASSERT_GE(seedIds.size(), 2);

    await(store.upsertUniversity(university("new-one", "New One")));
    EXPECT_EQ(idsOf(store.universities()), QStringList{"new-one"} + seedIds);

    records::University edited = store.universities()[2];
    edited.name = QStringLiteral("Renamed");
    await(store.upsertUniversity(edited));
    EXPECT_EQ(idsOf(store.universities()), QStringList{"new-one"} + seedIds);
    EXPECT_EQ(store.universities()[2].name, "Renamed");

    const QString target = seedIds[0];
    // A copy from before the edits, needed to compare sizes later and to know which course to
    // delete.
    std::vector<records::Course> before = store.universityById(target)->courses;
    ASSERT_GE(before.size(), 2u);
    // Only the fee changes. The slug comes from the name, so this replaces the first course in
    // place, while "Brand New" matches none and goes to the end.
    records::Course changedFee = before[0];
    changedFee.fee = QStringLiteral("GBP 1");
    await(store.upsertCourse(changedFee, target));
    await(store.upsertCourse(course("Brand New"), target));
    std::vector<records::Course> after = store.universityById(target)->courses;
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after[0].fee, "GBP 1");
    EXPECT_EQ(after.back().name, "Brand New");

    await(store.deleteCourse(before[1].slug(), target));
    // One course was added and one deleted, so the number is back where it began.
    EXPECT_EQ(store.universityById(target)->courses.size(), before.size());

    // A university that is not loaded: nothing happens, not even a notification.
    QSignalSpy spy(&store, &VelmoraStore::changed);
    await(store.upsertCourse(course("X"), "nowhere"));
    await(store.deleteCourse("x", "nowhere"));
    EXPECT_EQ(spy.count(), 0);

    // There is nowhere to upload to offline, so the file name itself comes back as the image's
    // address.
    EXPECT_EQ(await(store.uploadAdminImage("bytes", "logo.png", "universities")), "logo.png");
}

TEST(CatalogAdminOfflineTest, DeletingAUniversityTakesItsListingsAndJobsAlong) {
    VelmoraStore store(false, nullptr);
    // Taken from a job, so the deletion is certain to have at least one job to remove and the
    // strict comparison at the end can hold.
    const QString target = jobsRepository().first().universityId;
    await(store.deleteUniversity(target));
    EXPECT_FALSE(store.universityById(target));
    for (const auto& l : store.accommodations())
        EXPECT_NE(l.universityId, target);
    for (const auto& j : store.jobs())
        EXPECT_NE(j.universityId, target);
    EXPECT_LT(store.jobs().size(), jobsRepository().size());
}

TEST_F(CatalogAdminTest, UniversityEditsMergeTheUniversityAndSetEachCourseWhole) {
    // The extra keys tell the two kinds of write apart: "staffNote" must survive the merge of the
    // university, while "extra" must vanish when the course is set whole. The old course is absent
    // from the edit and must stay.
    seed(Path{"universities", "leeds"}, Map{{"name", "Old"}, {"staffNote", "stays"}});
    seed(Path{"universities", "leeds", "courses", "law"}, Map{{"name", "Law"}, {"extra", "gone"}});
    seed(Path{"universities", "leeds", "courses", "old-course"}, course("Old Course").toMap());
    records::University leeds = university("leeds", "University of Leeds");
    leeds.courses = {course("Law"), course("Data Science")};

    await(store->upsertUniversity(leeds));
    // The trailing underscore keeps the local from hiding the fixture's stored(), which is called
    // again just below.
    const Map stored_ = stored(Path{"universities", "leeds"}).data;
    EXPECT_EQ(stored_["name"], cloud::Value("University of Leeds"));
    EXPECT_EQ(stored_["staffNote"], cloud::Value("stays"));
    EXPECT_EQ(stored(Path{"universities", "leeds", "courses", "law"}).data, course("Law").toMap());
    EXPECT_TRUE(stored(Path{"universities", "leeds", "courses", "data-science"}).exists);
    EXPECT_TRUE(stored(Path{"universities", "leeds", "courses", "old-course"}).exists);
    // The reload shows the backend's state.
    ASSERT_TRUE(store->universityById("leeds"));
    // The edit carried two courses but three are loaded, because the reload also picks up the old
    // course that the edit left alone.
    EXPECT_EQ(store->universityById("leeds")->courses.size(), 3u);

    await(store->upsertCourse(course("Law", "GBP 9"), "leeds"));
    EXPECT_EQ(stored(Path{"universities", "leeds", "courses", "law"}).data["fee"], cloud::Value("GBP 9"));
    await(store->deleteCourse("old-course", "leeds"));
    EXPECT_FALSE(stored(Path{"universities", "leeds", "courses", "old-course"}).exists);

    await(store->deleteUniversity("leeds"));
    EXPECT_FALSE(stored(Path{"universities", "leeds"}).exists);
    // Deleting the university must remove its courses as well, not just the university's own
    // document.
    EXPECT_EQ(storedCount(Path{"universities", "leeds", "courses"}), 0);
    EXPECT_FALSE(store->universityById("leeds"));
}

TEST_F(CatalogAdminTest, ACourseForAUniversityThatIsNotLoadedWritesNothing) {
    // Goes straight into the backend and the store is not reloaded, so the store does not know
    // this university although its document exists.
    seed(Path{"universities", "leeds"}, university("leeds", "Leeds").toMap());
    await(store->upsertCourse(course("Law"), "leeds"));
    await(store->deleteCourse("law", "leeds"));
    EXPECT_EQ(storedCount(Path{"universities", "leeds", "courses"}), 0);
}

TEST_F(CatalogAdminTest, AFailedWriteReachesTheCallerAfterTheInMemoryChangeAndSkipsTheRest) {
    records::University leeds = university("leeds", "Leeds");
    leeds.courses = {course("Law"), course("Art")};
    // The university's document is the first write and the Law course the second, so Law fails and
    // Art is never tried.
    owner().failNthWrite(2);
    EXPECT_THROW(await(store->upsertUniversity(leeds)), cloud::CloudError);
    EXPECT_TRUE(store->universityById("leeds")); // no reload replaced the in-memory change
    EXPECT_TRUE(stored(Path{"universities", "leeds"}).exists);
    EXPECT_EQ(storedCount(Path{"universities", "leeds", "courses"}), 0);
}

// --- New entries never replace existing ones ---

class DuplicateEntryTest : public CatalogAdminTest, public ::testing::WithParamInterface<bool> {};

// Runs twice: once with the taken entries already loaded, and once with them only in the backend,
// where a look at the loaded lists alone would miss them.
TEST_P(DuplicateEntryTest, ANewEntryWithATakenIdentifierIsRefusedAndNothingChanges) {
    const bool onlyInBackend = GetParam(); // the taken entries were written after the catalogue loaded
    const records::University leeds = university("university-of-leeds", "University of Leeds");
    const records::University taken = university("taken", "Taken University");
    const records::AccommodationListing hall = listing("hall", "university-of-leeds");
    // Leeds is stored before the load in both runs, because a course can only be added to a loaded
    // university.
    seed(Path{"universities", leeds.id}, leeds.toMap());
    const auto seedTaken = [&] {
        seed(Path{"universities", taken.id}, taken.toMap());
        seed(Path{"universities", leeds.id, "courses", "law"}, course("Law").toMap());
        seed(Path{"accommodations", hall.id}, hall.toMap());
    };
    // The position relative to the reload makes the difference between the runs: entries written
    // before it are loaded, entries written after it are known only to the backend.
    if (!onlyInBackend)
        seedTaken();
    await(store->retryCatalogLoad());
    if (onlyInBackend)
        seedTaken();
    ASSERT_TRUE(store->universityById(leeds.id));
    // Copies of the loaded lists, to prove later that the refusals left memory untouched.
    const QList<records::University> loaded = store->universities();
    const QList<records::AccommodationListing> listings = store->accommodations();

    QSignalSpy spy(store.get(), &VelmoraStore::changed);
    records::University other = taken;
    // A different city makes an overwrite visible, since the stored document is later expected to
    // say Leeds still.
    other.city = QStringLiteral("Elsewhere");
    EXPECT_EQ(failureText([&] { await(store->upsertUniversity(other, Upsert::create)); }),
              "A university with the identifier \"taken\" already exists. Edit that university or choose a "
              "different name.");
    // "LAW" and the stored "Law" share the slug "law", so they clash. The message quotes the name
    // as it was typed.
    EXPECT_EQ(
        failureText([&] { await(store->upsertCourse(course("LAW", "GBP 1"), leeds.id, Upsert::create)); }),
        "University of Leeds already has a course named like \"LAW\". Edit that course or choose a "
        "different name.");
    // The identifier alone decides: the same "hall" at another university is still refused.
    const records::AccommodationListing otherHall = listing("hall", "elsewhere");
    EXPECT_EQ(failureText([&] { await(store->upsertAccommodation(otherHall, Upsert::create)); }),
              "An accommodation listing with the identifier \"hall\" already exists. Edit that listing or "
              "choose a different title.");

    // No notification at all means that the check comes before the in-memory change, not that a
    // change was made and then undone.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(store->universities(), loaded);
    EXPECT_EQ(store->accommodations(), listings);
    EXPECT_EQ(stored(Path{"universities", "taken"}).data["city"], cloud::Value("Leeds"));
    EXPECT_EQ(stored(Path{"universities", leeds.id, "courses", "law"}).data["fee"],
              cloud::Value("GBP 20,000"));
    EXPECT_EQ(stored(Path{"accommodations", "hall"}).data["universityId"],
              cloud::Value("university-of-leeds"));

    // Free identifiers are created as asked.
    await(store->upsertUniversity(university("york", "York"), Upsert::create));
    await(store->upsertCourse(course("Art"), leeds.id, Upsert::create));
    EXPECT_TRUE(stored(Path{"universities", "york"}).exists);
    EXPECT_TRUE(stored(Path{"universities", leeds.id, "courses", "art"}).exists);
}

// The suffix names the run in the test output, so a failure says which place held the taken
// entries.
INSTANTIATE_TEST_SUITE_P(Where, DuplicateEntryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnlyInBackend" : "Loaded"; });

TEST(CatalogAdminOfflineTest, ANewEntryWithALoadedIdentifierIsRefusedOffline) {
    VelmoraStore store(false, nullptr);
    // Changes to listings are reserved for the main administrator, so the offline store is given
    // that session as well.
    StoreTestAccess::setSession(store, staffEmail, records::UserRole::staff);
    const records::University first = store.universities().first();
    // With no backend to ask, the loaded lists are the only place where a clash can be found.
    EXPECT_THROW(await(store.upsertUniversity(first, Upsert::create)), CatalogEntryTaken);
    EXPECT_THROW(await(store.upsertCourse(first.courses.front(), first.id, Upsert::create)),
                 CatalogEntryTaken);
    EXPECT_THROW(await(store.upsertAccommodation(store.accommodations().first(), Upsert::create)),
                 CatalogEntryTaken);
    EXPECT_EQ(store.universities().first(), first);
}

// --- Accommodation listings ---

TEST_F(CatalogAdminTest, SavingAListingWithEmptyDetailsClearsThemAndKeepsKeysOutsideTheMapForm) {
    records::AccommodationListing full = listing("hall", "leeds");
    full.address = QStringLiteral("1 Road");
    full.deposit = QStringLiteral("GBP 200");
    full.facts = {QStringLiteral("Gym")};
    full.billsIncluded = {QStringLiteral("Wifi")};
    Map document = full.toMap();
    // Stands for a key that a listing's own map form does not produce, so only a merging save can
    // keep it.
    document.set("sourceProvider", "partner");
    seed(Path{"accommodations", "hall"}, document);

    // The save merges, so a detail that was merely left out would keep its old value. The four
    // cleared details must therefore be written as empty.
    await(store->upsertAccommodation(listing("hall", "leeds")));
    const Map saved = stored(Path{"accommodations", "hall"}).data;
    EXPECT_EQ(records::AccommodationListing::fromMap("hall", saved), listing("hall", "leeds"));
    EXPECT_EQ(saved["sourceProvider"], cloud::Value("partner"));
    // The 25 keys include "sourceProvider", which leaves 24 from the listing itself. A new field
    // in the map form changes this number.
    EXPECT_EQ(saved.size(), 25);

    await(store->deleteAccommodation("hall"));
    EXPECT_FALSE(stored(Path{"accommodations", "hall"}).exists);
    EXPECT_TRUE(store->accommodations().isEmpty());
}

TEST(CatalogAdminOfflineTest, ANewListingGoesFirstAndAKnownOneKeepsItsPlace) {
    VelmoraStore store(false, nullptr);
    StoreTestAccess::setSession(store, staffEmail, records::UserRole::staff);
    const QStringList seedIds = idsOf(store.accommodations());
    await(store.upsertAccommodation(listing("new", "x")));
    // The new listing is at position 0, so this is the first of the seed listings, and it must
    // still be second after the edit.
    records::AccommodationListing known = store.accommodations()[1];
    known.title = QStringLiteral("Changed");
    await(store.upsertAccommodation(known));
    EXPECT_EQ(idsOf(store.accommodations()), QStringList{"new"} + seedIds);
    EXPECT_EQ(store.accommodations()[1].title, "Changed");
    await(store.deleteAccommodation("new"));
    // With the new listing gone the original order is back, so neither the edit nor the insertion
    // moved a seed listing.
    EXPECT_EQ(idsOf(store.accommodations()), seedIds);
}

// --- Catalogue images ---

TEST_F(CatalogAdminTest, ImagesWithTheSameFileNameKeepTheirOwnFiles) {
    // Both uploads use the same folder and file name, so the two addresses can differ only if the
    // store adds something of its own to the path.
    const QString first = await(store->uploadAdminImage("first", "logo.png", "universities"));
    const QString second = await(store->uploadAdminImage("second", "logo.png", "universities"));
    EXPECT_NE(first, second);
    for (const auto& [address, bytes] :
         {std::pair{first, QByteArray("first")}, std::pair{second, QByteArray("second")}}) {
        const QUrl url(address);
        ASSERT_TRUE(url.isLocalFile()) << address.toStdString();
        // Together with the ending checked below, this fixes both ends of the path: the folder
        // comes first and the original file name last, with the distinguishing part in between.
        EXPECT_TRUE(
            url.toLocalFile().startsWith(QDir(backend->storage().root()).filePath("catalog/universities/")));
        EXPECT_TRUE(url.toLocalFile().endsWith("/logo.png"));
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Different contents show that the second upload did not write over the first file.
        EXPECT_EQ(file.readAll(), bytes);
    }
}

TEST_F(CatalogAdminTest, AnImageNameThatIsNotAPlainFileNameIsRecordedAndRefused) {
    // A path leading upwards, a bare parent folder and an empty name: none of them is a plain file
    // name.
    for (const QString& name : {QStringLiteral("../escape.png"), QStringLiteral(".."), QStringLiteral("")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(failureText([&] { await(store->uploadAdminImage("x", name, "accommodations")); }),
                  "The image could not be uploaded right now. Please try again shortly.");
        // Stops the test here if nothing was recorded, since first() may not be called on an empty
        // list.
        ASSERT_FALSE(store->appErrors().isEmpty());
        const records::AppErrorRecord& error = store->appErrors().first();
        EXPECT_EQ(error.source, "uploadAdminImage");
        EXPECT_EQ(error.title, "Catalogue image upload failed");
        // The context holds the refused name exactly as given, which also shows that the newest
        // error comes first, as each pass looks for its own name.
        EXPECT_EQ(error.context, (records::TextMap{{"folder", "accommodations"}, {"fileName", name}}));
    }
    // Seen from catalog/accommodations, "../escape.png" leads to this path, so a file here would
    // mean the name had been followed.
    EXPECT_FALSE(QFile::exists(QDir(backend->storage().root()).filePath("catalog/escape.png")));
}

} // namespace
