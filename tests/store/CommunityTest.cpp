/*
 * Exercises the contact-detail filter and the store's community features: group suggestions,
 * author labels, posting, reporting and moderation. The fixture's helpers change the student's
 * record in place or seed posts straight into the database, and the tests then act through the
 * store. Results are compared in two places, the store's own list and the stored document, because
 * the two can differ while another desk is writing. takeWrites empties the list of recorded writes
 * as it returns it, so a check covers what happened since the previous call.
 */
#include "ChainFixture.h"

#include "cloud/ContentChecks.h"
#include "store/CommunityGroup.h"

using cloud::Path;
using records::CommunityPost;

namespace {

const QString bob = QStringLiteral("bob@example.com");

// The suggestion test needs just these two fields: the id becomes part of the group id, the name
// becomes the group's label and part of its description.
records::University university(const QString& id, const QString& name) {
    records::University u;
    u.id = id;
    u.name = name;
    return u;
}

class CommunityTest : public ChainFixture {
protected:
    // Hands out the record the store itself holds, so a field changed through it is seen by the
    // next store call without any saving.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    // Keeps the order of the suggestions, which the tests compare along with the ids.
    QStringList groupIds(const QString& email = student) {
        QStringList ids;
        for (const CommunityGroup& group : store->communityGroupSuggestions(email))
            ids.append(group.id);
        return ids;
    }
    // Relies on the country's group being suggested first. Set countryOfOrigin to Kenya before
    // calling this: with no suggestions there is no first element to take.
    CommunityGroup kenya() { return store->communityGroupSuggestions(student).first(); }
    // Writes to the database, not to the store: the post shows up there after
    // loadCommunityPostsFromCloud. It names its group directly, so neither the author's opt-in nor
    // the country matters.
    void seedPost(const QString& id, const QString& author, qint64 reports = 0) {
        CommunityPost post;
        post.id = id;
        post.groupId = "origin-kenya";
        post.authorEmail = author;
        post.text = "Hello";
        post.createdAt = now();
        post.reportCount = reports;
        seed(Path{"communityPosts", id}, post.toMap());
    }
    // Gives what a reader of the group is shown, in display order: hidden posts are absent and
    // pinned ones lead.
    QStringList postIds(const QString& groupId) {
        QStringList ids;
        for (const CommunityPost& post : store->communityPostsForGroup(groupId))
            ids.append(post.id);
        return ids;
    }
};

} // namespace

// Rows sit in pairs around a limit. "2024-2025" is nine characters long and blocked, while
// "2024-202" and "12345678" have eight and pass. In "room 1234 567" the number is eight characters
// with its inner space, and the blank before it is not counted. App names match as whole words:
// "insta: ann" is blocked, "instant" and "signals" are not.
TEST(ContactFilter, blocksContactDetailsInAnyLetterCaseAndLetsOrdinaryTextThrough) {
    const std::pair<const char*, bool> cases[] = {
        {"Write to Ann.Lee+uk@Mail.Example.COM for notes", true},
        {"see https://example.com", true},
        {"HTTP://x", true},
        {"WWW.example.org has it", true},
        {"call +44 (20) 7946-0958", true},
        {"my number 07946 095 812", true},
        {"2024-2025", true}, // nine characters: counted as a phone number
        {"2024-202", false},
        {"12345678", false},
        {"room 1234 567", false},
        {"add me on WhatsApp", true},
        {"  Signal  ", true},
        {"ping me on discord!", true},
        {"insta: ann", true},
        {"the instant I arrived", false},
        {"signals from the visa office", false},
        {"telegrams", false},
        {"reach me @ann", false},
        {"  ", false},
        {"", false},
        // The digits and spaces are ASCII ones, as the patterns mean them.
        {"٠٧٩٤٦٠٩٥٨١٢", false},
        {"Ｗｈａｔｓａｐｐ", false},
    };
    // The texts must be read as UTF-8, or the Arabic digits and full-width letters of the last
    // rows would reach the filter as other characters.
    for (const auto& [text, blocked] : cases)
        EXPECT_EQ(cloud::containsBlockedContactInfo(QString::fromUtf8(text)), blocked) << text;
}

TEST_F(CommunityTest, groupsComeFromTheCountryAndTheCataloguesUniversitiesWithoutRepeats) {
    // The catalogue supplies the names and decides which ids count: an id it lacks gives no group.
    StoreTestAccess::setUniversities(
        *store,
        {university("ucl", "UCL"), university("kcl", "King's College London"), university("lse", "LSE")});
    // A new record's "Not set" is no country: nobody is put in a "Not set students" group.
    EXPECT_EQ(ann()->countryOfOrigin, "Not set");
    // A filled catalogue alone suggests nothing; the student must have a link to a university.
    EXPECT_TRUE(groupIds().isEmpty());
    EXPECT_TRUE(groupIds(" NOBODY@example.com ").isEmpty());

    ann()->countryOfOrigin = "South Korea";
    // The three sources overlap on purpose. Requests give kcl, and gone is dropped as it is not in
    // the catalogue; selected courses add ucl, their kcl being a repeat; the shortlist adds lse,
    // its ucl being a repeat. The expected order kcl, ucl, lse is therefore that of first
    // appearance.
    ann()->applicationRequestUniversityIds.insert("kcl");
    ann()->applicationRequestUniversityIds.insert("gone");
    ann()->selectedCourseByUniversity.set("ucl", "law");
    ann()->selectedCourseByUniversity.set("kcl", "nursing");
    ann()->shortlistedUniversityIds.insert("lse");
    ann()->shortlistedUniversityIds.insert("ucl");
    EXPECT_EQ(groupIds(),
              (QStringList{"origin-south-korea", "university-kcl", "university-ucl", "university-lse"}));
    const QList<CommunityGroup> groups = store->communityGroupSuggestions(student);
    // The group id takes the country in lower case with a hyphen for the blank; the label keeps
    // its spelling.
    EXPECT_EQ(groups[0],
              (CommunityGroup{"origin-south-korea", "South Korea students",
                              "Meet other Velmora students from the same place of origin.", "origin"}));
    EXPECT_EQ(groups[1],
              (CommunityGroup{"university-kcl", "King's College London",
                              "Talk with other Velmora students interested in King's College London.",
                              "university"}));
    // Recommendations are the same list as the suggestions, held back until the student opts in.
    EXPECT_TRUE(store->recommendedCommunityGroups(student).isEmpty()) << "not opted in";
    ann()->communityOptIn = true;
    EXPECT_EQ(store->recommendedCommunityGroups(student), groups);
}

TEST_F(CommunityTest, theAuthorLabelFallsBackToTheFirstWordThenStudent) {
    records::StudentRecord s("  Ann  Marie Lee ", student, "", "Kenya", "");
    EXPECT_EQ(VelmoraStore::communityDisplayName(s), "Ann");
    s.communityNickname = "  Annie ";
    EXPECT_EQ(VelmoraStore::communityDisplayName(s), "Annie");
    // A nickname of blanks counts as none, so with the name empty as well nothing is left but the
    // fixed word.
    s.communityNickname = "   ";
    s.name = "";
    EXPECT_EQ(VelmoraStore::communityDisplayName(s), "Student");
}

TEST_F(CommunityTest, aPostIsStoredOnlyWhenCleanAndOptedInAndWritesNoChainEntries) {
    signInStudent("Ann Lee");
    ann()->countryOfOrigin = "Kenya";
    // Taken before the opt-in, which is possible because suggestions do not depend on it. The same
    // group serves the refused and the accepted posts.
    const CommunityGroup group = kenya();
    EXPECT_FALSE(await(store->createCommunityPostAndSync(group, student, "Hello everyone")))
        << "not opted in";

    // The padded, mixed-case address must find Ann's record, and the nickname is trimmed before it
    // is kept.
    await(store->updateCommunityPreferenceAndSync(true, "  Annie ", " Ann@Example.com"));
    EXPECT_EQ(ann()->communityNickname, "Annie");
    EXPECT_EQ(ann()->liveUpdates.first().title, "Community access enabled");
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students"}))
        << "the save, then the live update's";

    // A refused text gives false, not an error, and is dropped before it reaches the database or
    // the store's list.
    EXPECT_FALSE(await(store->createCommunityPostAndSync(group, student, "   ")));
    EXPECT_FALSE(await(store->createCommunityPostAndSync(group, student, "Text me on WhatsApp")));
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_TRUE(store->communityPosts().isEmpty());

    EXPECT_TRUE(await(store->createCommunityPostAndSync(group, student, "  Anyone flying from Nairobi?  ")));
    ASSERT_EQ(store->communityPosts().size(), 1);
    const CommunityPost post = store->communityPosts().first();
    // The expected prefix is the group id followed by the start time, divided by 1000 to turn
    // microseconds into milliseconds.
    EXPECT_TRUE(isGeneratedId(post.id, "origin-kenya-" + QString::number(startMicros / 1000)));
    EXPECT_EQ(post.groupLabel, "Kenya students");
    EXPECT_EQ(post.authorEmail, student);
    EXPECT_EQ(post.authorLabel, "Annie");
    EXPECT_EQ(post.text, "Anyone flying from Nairobi?");
    EXPECT_EQ(takeWrites(), QStringList{"set communityPosts"});
    // Comparing whole posts catches a field that is lost or altered on its way through toMap and
    // fromMap.
    EXPECT_EQ(CommunityPost::fromMap(post.id, stored(Path{"communityPosts", post.id}).data), post);
    EXPECT_TRUE(store->auditTrail().isEmpty());
    EXPECT_TRUE(store->analyticsEvents().isEmpty());

    // Leaving keeps the posts and writes no live update.
    await(store->updateCommunityPreferenceAndSync(false, "", student));
    EXPECT_EQ(ann()->liveUpdates.size(), 1);
    EXPECT_EQ(store->communityPosts().size(), 1);
}

TEST_F(CommunityTest, reportsFromTwoDesksReachOneCount) {
    // Opened before Ann signs in, or it would take up her sign-in from the data folder.
    auto otherBackend = folder.openChecked();
    // A second store on a second backend over the same folder: the database is shared, but the
    // loaded posts and the session are its own.
    VelmoraStore other(true, otherBackend.get());
    signInStudent();
    seedPost("p-1", bob, 1);
    await(store->loadCommunityPostsFromCloud());

    provision("carl@example.com");
    await(otherBackend->auth().signInWithEmailAndPassword("carl@example.com", password));
    // Carl's sign-in has two halves: the backend's, which its permission rules go by, and the
    // store's, which names the acting user.
    StoreTestAccess::setSession(other, QStringLiteral("carl@example.com"), records::UserRole::student);
    await(other.loadCommunityPostsFromCloud());

    // Both desks loaded a count of 1. If they wrote their own count plus one, both would store 2
    // and a report would be lost; increments on the stored value give 1 + 1 + 1 = 3.
    EXPECT_TRUE(await(store->reportCommunityPostAndSync("p-1")));
    EXPECT_TRUE(await(other.reportCommunityPostAndSync("p-1")));
    // One pair of writes for two reports: the other desk writes through its own backend, which
    // this list does not record.
    EXPECT_EQ(takeWrites(), (QStringList{"set communityReports", "increment communityPosts"}));
    const cloud::Map document = stored(Path{"communityPosts", "p-1"}).data;
    EXPECT_EQ(document["reportCount"], cloud::Value(3));
    EXPECT_EQ(document.size(), CommunityPost().toMap().size() + 1) << "the post and its update time only";
    EXPECT_EQ(other.communityPosts().first().reportCount, 3)
        << "the stored count, with the other desk's report";
    EXPECT_FALSE(store->communityPosts().first().isHidden) << "reports never hide a post";

    // Who reported is kept for staff, once per student and post.
    const auto reports = documents(Path{"communityReports"});
    ASSERT_EQ(reports.size(), 2u);
    // The id joins post and reporter, so a repeated report meets the document that is already
    // there.
    EXPECT_EQ(reports[0].id(), "p-1_ann@example.com");
    EXPECT_EQ(reports[0].data["postId"], cloud::Value("p-1"));
    EXPECT_EQ(reports[0].data["reporterEmail"], cloud::Value(student));
    EXPECT_EQ(reports[1].id(), "p-1_carl@example.com");

    // A second report by the same student changes nothing, however often she presses.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(await(store->reportCommunityPostAndSync("p-1")));
    EXPECT_EQ(stored(Path{"communityPosts", "p-1"}).data["reportCount"], cloud::Value(3));
    EXPECT_EQ(count(Path{"communityReports"}), 2);
    EXPECT_EQ(store->communityPosts().first().reportCount, 2) << "as this desk last counted it";
    // Discards whatever the repeated presses recorded, so the next check concerns the unknown post
    // alone.
    takeWrites();
    await(store->reportCommunityPostAndSync("unknown"));
    EXPECT_TRUE(takeWrites().isEmpty());

    // Nobody but staff reads who reported.
    EXPECT_EQ(failure(backend->database().get(Path{"communityReports", "p-1_carl@example.com"})),
              "permission-denied");
    EXPECT_EQ(failure(backend->database().query(cloud::Query(Path{"communityReports"}))),
              "permission-denied");
}

TEST_F(CommunityTest, moderationSetsAndClearsTheHider) {
    signInStaff();
    seedPost("p-1", bob);
    seedPost("p-2", bob);
    await(store->loadCommunityPostsFromCloud());
    // Reads the stored document anew at each call, so the checks below see what was saved, not the
    // store's copy.
    auto post = [&] { return CommunityPost::fromMap("p-1", stored(Path{"communityPosts", "p-1"}).data); };

    // A field left out of the request is left as it is, which differs from passing false: the
    // later request with just isPinned must not unhide the post, while isHidden = false does and
    // also empties hiddenBy.
    await(store->moderateCommunityPostAndSync({.postId = "p-1", .isHidden = true}));
    EXPECT_EQ(post().hiddenBy, staff);
    EXPECT_TRUE(post().isHidden);
    EXPECT_EQ(postIds("origin-kenya"), QStringList{"p-2"});

    await(store->moderateCommunityPostAndSync({.postId = "p-1", .isPinned = true}));
    EXPECT_TRUE(post().isHidden) << "pinning keeps a hidden post hidden";
    EXPECT_EQ(post().hiddenBy, staff);
    EXPECT_TRUE(post().isPinned);

    await(store->moderateCommunityPostAndSync({.postId = "p-1", .isHidden = false}));
    EXPECT_FALSE(post().isHidden);
    EXPECT_EQ(post().hiddenBy, "");
    EXPECT_EQ(postIds("origin-kenya"), (QStringList{"p-1", "p-2"})) << "pinned first";
    EXPECT_EQ(takeWrites(),
              (QStringList{"merge communityPosts", "merge communityPosts", "merge communityPosts"}));
    await(store->moderateCommunityPostAndSync({.postId = "unknown", .isHidden = true}));
    EXPECT_TRUE(takeWrites().isEmpty());

    // A student can neither moderate nor write a report count.
    signInStudent();
    // Uses a post that exists, because an unknown id ends quietly, as above, and would not show
    // the refusal.
    EXPECT_EQ(failure(store->moderateCommunityPostAndSync({.postId = "p-2", .isHidden = true})),
              "permission-denied");
}
