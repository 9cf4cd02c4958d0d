/*
 * Drives the store through marking listings, sending the marked ones as a support case, fetching
 * partner listings, paging through stored partner copies and editing the catalogue. A test signs
 * someone in, awaits a store operation, then compares what the store holds in memory with what
 * reached the backend. takeWrites() returns the logged writes in order and empties the log, so a
 * call placed before a step discards what the setup wrote. The audit trail, analytics events and
 * cases are read with first() because the newest entry comes first.
 */
#include "ChainFixture.h"

#include "store/SeedCatalogue.h"

#include <QSignalSpy>

using cloud::Path;
using records::AccommodationListing;

namespace {

// The partner's inventory service, answering every page with the same body.
class FixedFeed : public HttpClient {
public:
    // The body is the one thing a test chooses: the address and query are ignored and the status
    // is fixed at 200.
    explicit FixedFeed(QString body)
        : body_(std::move(body)) {}
    QCoro::Task<HttpResponse> get(QUrl, HttpQuery) override { co_return HttpResponse{200, body_}; }

private:
    QString body_;
};

class AccommodationTest : public ChainFixture {
protected:
    // Two listings of the seed catalogue, which the store resolves online too.
    const AccommodationListing first = accommodationRepository()[0];
    const AccommodationListing second = accommodationRepository()[1];
    // Must match the form the store writes into audit entries, summaries and live updates. The
    // city is appended even when the title already ends with it, as in "Scape Camden, London ·
    // London".
    QString label(const AccommodationListing& listing) { return listing.title + " · " + listing.city; }
    // Looked up again on every call, so an expectation sees the record as the last operation left
    // it. The tests dereference the result unchecked, so the student must already be in the store.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
};

} // namespace

TEST_F(AccommodationTest, markingMovesTheStatusForwardAndUnmarkingTheLastMovesItBack) {
    signInStudent();
    // The address carries a leading space and capitals on purpose: the mark must still be found
    // under the plain student address, and the analytics context must hold that address too.
    await(store->toggleAccommodationSelectionAndSync(first, " Ann@Example.com"));
    EXPECT_TRUE(store->isAccommodationSelected(first.id, student));
    EXPECT_EQ(ann()->accommodationStatus, "Options selected");
    // The student record is saved before the audit and analytics entries, so those two report a
    // change that is already stored.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set auditTrail", "set appAnalytics"}));
    EXPECT_EQ(store->auditTrail().first().action, "Selected accommodation choice");
    EXPECT_EQ(store->auditTrail().first().targetLabel, label(first));
    EXPECT_EQ(store->analyticsEvents().first().context,
              (records::TextMap{{"studentEmail", student}, {"listingId", first.id}}));

    // The same call on a marked listing removes the mark. No other mark is left, which is what
    // takes the status back to "Not started".
    await(store->toggleAccommodationSelectionAndSync(first, student));
    EXPECT_FALSE(store->isAccommodationSelected(first.id, student));
    EXPECT_EQ(ann()->accommodationStatus, "Not started");
    EXPECT_EQ(store->auditTrail().first().action, "Removed accommodation choice");
    EXPECT_EQ(store->analyticsEvents().first().type, "accommodation_unselected");
}

TEST_F(AccommodationTest, aRequestSendsTheNewChoicesAsOneRoutedCaseAndLocksThem) {
    signInStudent();
    await(store->toggleAccommodationSelectionAndSync(first, student));
    await(store->toggleAccommodationSelectionAndSync(second, student));
    takeWrites();

    // The identifiers are passed in the opposite order to the marking, and "unknown" matches no
    // listing. It is dropped without an error, so the result is 2, not 3.
    EXPECT_EQ(await(store->submitAccommodationRequestsAndSync({second.id, first.id, "unknown"}, student)), 2);
    EXPECT_EQ(ann()->accommodationStatus, "Staff review requested");
    EXPECT_TRUE(store->isAccommodationRequestLocked(first.id, student));
    // The three student merges are the save of the request itself, then the case's live update and
    // its notification. Two listings still produce a single case write.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "merge students",
                                         "set supportCases", "set auditTrail", "set appAnalytics"}));
    const records::SupportCase& request = store->supportCases().first();
    EXPECT_EQ(request.category, "Accommodation");
    // The summary follows the order of the identifiers passed in, so second comes before first
    // although first was marked earlier.
    EXPECT_EQ(request.summary,
              "Student asked Velmora to proceed with selected accommodation options: " + label(second) +
                  ", " + label(first) + ". Listing IDs: " + second.id + ", " + first.id + ".");
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "You asked Velmora to help proceed with: " + label(second) + ", " + label(first) + ".");
    // With several new choices the audit entry gives a count in place of a label; a single choice
    // is named instead.
    EXPECT_EQ(store->auditTrail().first().targetLabel, "2 accommodation choices");
    EXPECT_EQ(store->analyticsEvents().first().label, "2 choices");

    // A sent listing stays marked; the status stays once something was sent.
    await(store->toggleAccommodationSelectionAndSync(first, student));
    EXPECT_TRUE(store->isAccommodationSelected(first.id, student));
    EXPECT_TRUE(takeWrites().isEmpty());
    // An unsent listing can still be marked and unmarked after a request. Removing it does not
    // reset the status, because the two sent listings remain.
    const AccommodationListing third = accommodationRepository()[2];
    await(store->toggleAccommodationSelectionAndSync(third, student));
    EXPECT_EQ(ann()->accommodationStatus, "Staff review requested");
    await(store->toggleAccommodationSelectionAndSync(third, student));
    EXPECT_EQ(ann()->accommodationStatus, "Staff review requested");

    // Nothing new: only the student is saved and nothing is reported as sent.
    takeWrites();
    EXPECT_EQ(await(store->submitAccommodationRequestsAndSync({first.id, second.id}, student)), 0);
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});
    EXPECT_EQ(store->supportCases().size(), 1);
}

TEST_F(AccommodationTest, oneNewChoiceIsNamedByItsLabel) {
    signInStudent();
    await(store->toggleAccommodationSelectionAndSync(first, student));
    EXPECT_EQ(await(store->submitAccommodationRequestsAndSync({first.id}, student)), 1);
    EXPECT_EQ(store->auditTrail().first().targetLabel, label(first));
    EXPECT_EQ(store->analyticsEvents().first().label, label(first));
}

TEST_F(AccommodationTest, aPartnerListingFetchedInThisRunResolvesAndCanBeSent) {
    signInStudent();
    // The identifier has to equal the one the fetch derives from the feed: number 77 there becomes
    // "amber-77". Otherwise the early mark would never meet the fetched listing.
    const AccommodationListing partner = [] {
        AccommodationListing l;
        l.id = "amber-77";
        l.title = "Scape Camden, London";
        l.city = "London";
        return l;
    }();
    await(store->toggleAccommodationSelectionAndSync(partner, student));
    EXPECT_TRUE(store->selectedAccommodationListings(student).isEmpty()) << "not fetched: nobody holds it";
    // A mark alone is not enough to send: an identifier the store cannot resolve counts as nothing
    // new, so the result is 0.
    EXPECT_EQ(await(store->submitAccommodationRequestsAndSync({partner.id}, student)), 0);

    FixedFeed feed(R"({"data": {"result": [{"id": 77, "name": "Scape Camden, London"}]}})");
    const AmberInventoriesPage page = await(store->fetchPartnerAccommodationPage(feed, "London", 1));
    ASSERT_EQ(page.listings.size(), 1);
    ASSERT_EQ(page.listings.first().id, partner.id);
    ASSERT_TRUE(store->accommodationById(partner.id));
    // The mark made before the fetch was kept by identifier, so it gains a label now without being
    // set again.
    EXPECT_EQ(store->selectedAccommodationLabelsById(student),
              (records::TextMap{{partner.id, "Scape Camden, London · London"}}));
    EXPECT_EQ(await(store->submitAccommodationRequestsAndSync({partner.id}, student)), 1);
    EXPECT_TRUE(store->supportCases().first().summary.contains("amber-77"));
}

TEST_F(AccommodationTest, aFailedCaseWriteEndsTheRequestWithTheListingsLocked) {
    signInStudent();
    await(store->toggleAccommodationSelectionAndSync(first, student));
    failWrite(4); // the student save, the case's live update and notification, then the case
    EXPECT_EQ(failure(store->submitAccommodationRequestsAndSync({first.id}, student)), "aborted");
    // Memory is changed ahead of the failing write and is not rolled back: the lock, the status
    // and the case stay in the store, while the backend has no case document.
    EXPECT_TRUE(store->isAccommodationRequestLocked(first.id, student));
    EXPECT_EQ(ann()->accommodationStatus, "Staff review requested");
    EXPECT_EQ(store->supportCases().size(), 1);
    EXPECT_EQ(count(Path{"supportCases"}), 0);
    EXPECT_EQ(store->auditTrail().first().action, "Selected accommodation choice")
        << "no audit after the failure";
}

TEST_F(AccommodationTest, partnerCopiesComeInIdentifierPagesOfTwentyFourWithUnreadableOnesSkipped) {
    // 30 published partner copies seeded out of order, one that cannot be read, one unpublished and one
    // catalogue listing that is not the partner's.
    for (int i = 30; i >= 1; --i) {
        AccommodationListing copy = first;
        // Padded to two digits so that text order equals number order: 7 becomes "amber-07".
        // Unpadded, "amber-10" would sort before "amber-2" and the page limits below would shift.
        copy.id = QStringLiteral("amber-%1").arg(i, 2, 10, QLatin1Char('0'));
        copy.title = "Copy " + QString::number(i);
        cloud::Map data = copy.toMap();
        data.set("sourceProvider", "amber");
        seed(Path{"accommodations", copy.id}, data);
    }
    // The number 7 stands where the title should be text, which makes this copy unreadable. Its
    // identifier sorts between "amber-05" and "amber-06", so it falls inside the first page.
    seed(Path{"accommodations", "amber-05x"},
         {{"sourceProvider", "amber"}, {"isPublished", true}, {"title", 7}});
    seed(Path{"accommodations", "amber-10x"}, {{"sourceProvider", "amber"}, {"isPublished", false}});
    seed(Path{"accommodations", first.id}, first.toMap());
    signInStudent();

    const VelmoraStore::PartnerListingCopiesPage one =
        await(store->partnerAccommodationCopiesPage(false, {}));
    // The page size counts documents, not readable listings: amber-01 to amber-23 plus amber-05x
    // make 24, of which 23 can be read.
    EXPECT_EQ(one.documentCount, 24);
    ASSERT_EQ(one.listings.size(), 23);
    EXPECT_EQ(one.listings.first().id, "amber-01");
    EXPECT_EQ(one.listings[5].id, "amber-06"); // amber-05x was returned but skipped
    EXPECT_EQ(one.lastDocumentId, "amber-23");

    const VelmoraStore::PartnerListingCopiesPage two =
        await(store->partnerAccommodationCopiesPage(false, one.lastDocumentId));
    // The given identifier is excluded, so the page starts after amber-23 and holds amber-24 to
    // amber-30, seven documents.
    EXPECT_EQ(two.documentCount, 7);
    ASSERT_EQ(two.listings.size(), 7);
    EXPECT_EQ(two.listings.first().id, "amber-24");
    EXPECT_EQ(two.lastDocumentId, "amber-30");

    const VelmoraStore::PartnerListingCopiesPage end =
        await(store->partnerAccommodationCopiesPage(false, two.lastDocumentId));
    // An empty page has no last identifier, which tells a caller that there is nothing further to
    // ask for.
    EXPECT_EQ(end.documentCount, 0);
    EXPECT_FALSE(end.lastDocumentId.has_value());

    // Staff see the unpublished copy too.
    signInStaff();
    const VelmoraStore::PartnerListingCopiesPage all =
        await(store->partnerAccommodationCopiesPage(true, QStringLiteral("amber-09")));
    EXPECT_EQ(all.lastDocumentId, "amber-30");
    // That is 21 numbered copies plus the unpublished one, which still fits within a page of 24.
    EXPECT_EQ(all.documentCount, 22); // amber-10 ... amber-30 and amber-10x
}

TEST(AccommodationOfflineTest, partnerCopiesNeedTheBackend) {
    // Without a backend the call throws instead of returning an empty page, which would look like
    // the end of the list.
    VelmoraStore offline(false, nullptr);
    EXPECT_THROW(await(offline.partnerAccommodationCopiesPage(false, {})), std::runtime_error);
}

// Listings and their pictures are the main administrator's: anyone else is refused before anything
// changes, in the store and in the backend's rules alike.
TEST_F(AccommodationTest, onlyTheMainAdministratorChangesListingsAndTheirPictures) {
    const QString mainAdmin = cloud::Settings::current().mainAdminEmail();
    // Keeps the identifier of a catalogue listing, so the refused save would have altered an
    // existing entry and the comparison with the earlier list would show it.
    AccommodationListing listing = first;
    listing.title = QStringLiteral("Changed hall");

    signInStaff();
    const QList<AccommodationListing> before = store->accommodations();
    // Created after the sign-in, so that signals from signing in are not counted against the
    // refused operations.
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    EXPECT_EQ(failure(store->upsertAccommodation(listing)), "permission-denied");
    EXPECT_EQ(failure(store->deleteAccommodation(first.id)), "permission-denied");
    EXPECT_EQ(failure(store->uploadAdminImage("png", "hall.png", "accommodations")), "permission-denied");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store->accommodations(), before);
    EXPECT_TRUE(takeWrites().isEmpty());
    // The rules refuse the same writes from a staff session that goes around the store.
    EXPECT_EQ(failure(backend->database().set(Path{"accommodations", "hall"}, listing.toMap())),
              "permission-denied");
    EXPECT_EQ(failure(backend->storage().put("catalog/accommodations/x/hall.png", "png")),
              "permission-denied");
    // University pictures stay every staff member's.
    EXPECT_EQ(failure(store->uploadAdminImage("png", "logo.png", "universities")), "");

    provision(mainAdmin, true, QStringLiteral("Main Admin"));
    signIn(mainAdmin);
    takeWrites();
    EXPECT_EQ(failure(store->upsertAccommodation(listing)), "");
    // Read before the deletion below, which removes this document again.
    EXPECT_EQ(stored(Path{"accommodations", listing.id}).data["title"], cloud::Value("Changed hall"));
    EXPECT_EQ(failure(store->uploadAdminImage("png", "hall.png", "accommodations")), "");
    EXPECT_EQ(failure(store->deleteAccommodation(listing.id)), "");
    // Checked by membership, not as an exact list, so other writes made by these operations do not
    // matter here.
    const QStringList writes = takeWrites();
    EXPECT_TRUE(writes.contains("merge accommodations")) << writes.join(", ").toStdString();
    EXPECT_TRUE(writes.contains("delete accommodations")) << writes.join(", ").toStdString();
}
