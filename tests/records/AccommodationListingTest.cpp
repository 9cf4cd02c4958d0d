#include "records/AccommodationListing.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(AccommodationListing, RoundTripKeepsEveryFieldInKeyOrder) {
    const AccommodationListing listing{"amber-42",
                                       "",
                                       "Sky Plaza",
                                       "Leeds",
                                       "Studio",
                                       "GBP 210/week",
                                       "City centre",
                                       "5 min",
                                       "En-suite",
                                       "Partner desk",
                                       {"Gym", "Wi-Fi"},
                                       "https://img",
                                       "https://list",
                                       "1 Road",
                                       "UK",
                                       "GBP 250",
                                       "September",
                                       "51 weeks",
                                       {"Fact"},
                                       {"Uni 5 min"},
                                       {"Studio"},
                                       {"Lounge"},
                                       {"Desk"},
                                       {"Water", "Gas"},
                                       false};
    const cloud::Map map = stored(listing.toMap());
    EXPECT_EQ(
        keysOf(map),
        (QStringList{"universityId",    "title",           "city",          "type",           "price",
                     "summary",         "walkingDistance", "roomType",      "bookingSupport", "features",
                     "imageUrl",        "listingUrl",      "address",       "country",        "deposit",
                     "availability",    "leaseDuration",   "facts",         "distances",      "unitOptions",
                     "commonAmenities", "roomAmenities",   "billsIncluded", "isPublished"}));
    EXPECT_EQ(AccommodationListing::fromMap(listing.id, map), listing);
}

TEST(AccommodationListing, EmptyDocumentIsPublishedWithEmptyLists) {
    const AccommodationListing listing = AccommodationListing::fromMap("a", {});
    AccommodationListing expected;
    expected.id = "a";
    EXPECT_EQ(listing, expected);
    EXPECT_TRUE(listing.isPublished);
    EXPECT_TRUE(listing.features.isEmpty() && listing.billsIncluded.isEmpty());
}

TEST(AccommodationListing, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { AccommodationListing::fromMap("a", data); },
                  {{"isPublished", "true"},
                   {"price", 210},
                   {"features", "Gym"},
                   {"facts", cloud::List{1}},
                   {"billsIncluded", cloud::Map{}},
                   {"universityId", false}});
}
