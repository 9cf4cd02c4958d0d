/*
 * Checks the rules by which students search accommodation: matching a listing against filters,
 * reading prices, room types and availability out of free text, and ordering listings and filter
 * options. The first test varies one filter at a time against a single listing, the second feeds
 * the parsing functions directly, and the third runs a small list through sorting, filtering and
 * option building. The functions take their input as arguments, so no store or window is needed.
 */
#include "student/AccommodationFilters.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using records::AccommodationListing;

namespace {

// Sets only the fields that identify and sort a listing. Price, room type and availability stay
// empty, which the option tests rely on.
AccommodationListing listing(const QString& id, const QString& city, const QString& title) {
    AccommodationListing l;
    l.id = id;
    l.city = city;
    l.title = title;
    return l;
}

// The listing every filter case starts from: a weekly range of 120 to 180 in New York.
AccommodationListing manhattan() {
    AccommodationListing l = listing("ny-1", "New York", "Hudson Yards Residence");
    l.country = "United States";
    l.type = "Studio";
    l.roomType = "Ensuite · Studio / Twin";
    l.price = "From $120 to $180 per week";
    l.availability = "Available now";
    l.features = {"Rooftop gym"};
    l.billsIncluded = {"Wi-Fi"};
    return l;
}

TEST(AccommodationFiltersTest, eachFilterPassesOrFailsAListingAsTheRulesSay) {
    // A price bound passes when it overlaps the listing's range, ends included: a minimum of 180
    // meets 120 to 180, and one of 200 does not. A bound without digits counts as no bound. A
    // location of white space filters nothing, but one of punctuation alone matches nothing.
    const struct {
        const char* name;
        AccommodationFilters filters;
        bool passes;
    } cases[] = {
        {"nothing applied", {}, true},
        {"two words in any order and case", {.location = "YORK new"}, true},
        {"a word from a list field", {.location = "rooftop wi-fi"}, true},
        {"one word missing", {.location = "new jersey"}, false},
        {"white space only", {.location = "   "}, true},
        {"punctuation only", {.location = "?!"}, false},
        {"non-Latin script", {.location = "東京"}, false},
        {"minimum inside the range", {.minimum = "150"}, true},
        {"maximum inside the range", {.maximum = "130"}, true},
        {"minimum at the top end", {.minimum = "180"}, true},
        {"maximum at the bottom end", {.maximum = "120"}, true},
        {"minimum above the range", {.minimum = "200"}, false},
        {"maximum below the range", {.maximum = "100"}, false},
        {"a range overlapping", {.minimum = "170", .maximum = "500"}, true},
        {"price input without digits", {.minimum = "cheap"}, true},
        {"price with separators", {.maximum = "1,200.50"}, true},
        {"room type token", {.roomType = "Twin"}, true},
        {"room type of another listing", {.roomType = "Shared"}, false},
        {"room type is a token, not a substring", {.roomType = "Stud"}, false},
        {"availability label", {.availability = "Available now"}, true},
        {"availability of another label", {.availability = "Scheduled availability"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesAccommodationFilters(manhattan(), c.filters), c.passes) << c.name;

    // A price text without a number fails as soon as a bound is set, and passes without one.
    AccommodationListing onRequest = manhattan();
    // With no number in the text there is no range to compare, so the outcome depends on whether
    // the input gives a bound: "999" does, "any" does not.
    onRequest.price = "Price on request";
    EXPECT_TRUE(matchesAccommodationFilters(onRequest, {}));
    EXPECT_FALSE(matchesAccommodationFilters(onRequest, {.maximum = "999"}));
    EXPECT_TRUE(matchesAccommodationFilters(onRequest, {.maximum = "any"}));

    // A very long search text is only words that must all occur.
    EXPECT_FALSE(
        matchesAccommodationFilters(manhattan(), {.location = QString("new ").repeated(5000) + "x"}));
}

TEST(AccommodationFiltersTest, pricesRoomTypesAndAvailabilityAreReadLeniently) {
    // Blanks around the number are ignored and a comma before three digits is a thousands
    // separator, so the result is 1200.5.
    EXPECT_EQ(parsePriceInput(" 1,200.50 "), 1200.5);
    EXPECT_EQ(parsePriceInput("£95 a week"), 95);
    EXPECT_EQ(parsePriceInput("12,34"), 12) << "a comma not followed by three digits ends the number";
    EXPECT_FALSE(parsePriceInput("").has_value());
    EXPECT_FALSE(parsePriceInput("a lot").has_value());

    AccommodationListing priced;
    // The bounds are the smallest and largest of the numbers in the text, wherever they stand.
    // Here 1050, 1400 and 250 give 250 to 1400, so the deposit sets the lower end.
    priced.price = "£1,050 - £1,400 per month, £250 deposit";
    EXPECT_EQ(priceBoundsForListing(priced), (std::pair<double, double>{250, 1400}));

    // The text is split at the middle dot, slash and comma; blank pieces are dropped and repeats
    // kept once. A blank room type falls back to the listing's type, and when that is empty too
    // there are no tokens.
    const struct {
        QString roomType;
        QString type;
        QStringList tokens;
    } rooms[] = {
        {"Ensuite · Studio / Twin", "Hall", {"Ensuite", "Studio", "Twin"}},
        {" , Studio,, Studio / ", "Hall", {"Studio"}},
        {"  ", "Shared flat", {"Shared flat"}},
        {"", "", {}},
    };
    for (const auto& r : rooms) {
        AccommodationListing l;
        l.roomType = r.roomType;
        l.type = r.type;
        EXPECT_EQ(roomTypeTokens(l), r.tokens) << r.roomType.toStdString();
    }

    // Texts about moving in now and texts with a date are reduced to two common labels, and blank
    // text gets a label of its own. Other wording, such as "Waiting list", is kept with its outer
    // blanks removed.
    const struct {
        QString availability;
        QString label;
    } availability[] = {
        {"", "Availability not specified"},
        {"  ", "Availability not specified"},
        {"From 1 September 2026", "Scheduled availability"},
        {"1 Sep 2026 to 30 Jun 2027", "Scheduled availability"},
        {"Immediate move-in", "Available now"},
        {"Rooms available now", "Available now"},
        {" Waiting list ", "Waiting list"},
    };
    for (const auto& a : availability) {
        AccommodationListing l;
        l.availability = a.availability;
        EXPECT_EQ(availabilityLabelForListing(l), a.label) << a.availability.toStdString();
    }
}

TEST(AccommodationFiltersTest, listingsShowByCityThenTitleAndOptionsComeFromAllListings) {
    AccommodationListing leedsB = listing("1", "Leeds", "b hall");
    AccommodationListing leedsA = listing("2", "Leeds", "The Arches");
    AccommodationListing london = listing("3", "London", "Aldgate");
    AccommodationListing lowerCity = listing("4", "glasgow", "Merchant City");
    leedsB.roomType = "Studio";
    leedsA.roomType = "Ensuite / Studio";
    london.type = "Twin";
    leedsA.availability = "Immediate";
    london.availability = "From May";
    // Loaded in an order that differs from the display order, so a missing sort cannot pass.
    const QList<AccommodationListing> loaded{london, leedsB, lowerCity, leedsA};

    // Case-sensitive: capitals before small letters.
    QStringList order;
    for (const AccommodationListing& l : inDisplayOrder(loaded))
        order << l.id;
    // Within Leeds "The Arches" precedes "b hall" because a capital T sorts before a small b, and
    // "glasgow" comes after London for the same reason.
    EXPECT_EQ(order, (QStringList{"2", "1", "3", "4"}));

    // Both Leeds listings carry the token Studio, one of them beside Ensuite. They come back
    // already in display order, which is why "2" is first.
    const QList<AccommodationListing> visible = visibleAccommodations(loaded, {.roomType = "Studio"});
    ASSERT_EQ(visible.size(), 2);
    EXPECT_EQ(visible.first().id, "2");

    // The entry that filters nothing leads, followed by the distinct tokens in sorted order.
    // London has no room type and so contributes its type, Twin; glasgow has neither and
    // contributes nothing.
    EXPECT_EQ(roomTypeOptions(loaded), (QStringList{"All room types", "Ensuite", "Studio", "Twin"}));
    EXPECT_EQ(availabilityOptions(loaded), (QStringList{"All availability", "Availability not specified",
                                                        "Available now", "Scheduled availability"}));

    EXPECT_FALSE(AccommodationFilters().active());
    EXPECT_TRUE(AccommodationFilters{.maximum = "5"}.active());
    EXPECT_TRUE(AccommodationFilters{.availability = "Available now"}.active());
}

} // namespace
