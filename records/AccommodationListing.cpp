/*
 * Converts an accommodation listing between its struct and the map of fields that a document
 * holds. fromMap fills a new listing key by key through the MapReader helpers, and toMap builds a
 * map under the same keys, so a field added or renamed in one must change in the other. The
 * identifier stays outside the map: fromMap takes it as an argument and toMap leaves it out.
 */
#include "AccommodationListing.h"

#include "MapReader.h"

namespace records {

AccommodationListing AccommodationListing::fromMap(const QString& id, const cloud::Map& data) {
    AccommodationListing listing;
    listing.id = id;
    listing.universityId = readText(data, "universityId");
    listing.title = readText(data, "title");
    listing.city = readText(data, "city");
    listing.type = readText(data, "type");
    // The price stays text in both directions; no amount is parsed or checked here.
    listing.price = readText(data, "price");
    listing.summary = readText(data, "summary");
    listing.walkingDistance = readText(data, "walkingDistance");
    listing.roomType = readText(data, "roomType");
    listing.bookingSupport = readText(data, "bookingSupport");
    listing.features = readTextList(data, "features");
    listing.imageUrl = readText(data, "imageUrl");
    listing.listingUrl = readText(data, "listingUrl");
    listing.address = readText(data, "address");
    listing.country = readText(data, "country");
    listing.deposit = readText(data, "deposit");
    listing.availability = readText(data, "availability");
    listing.leaseDuration = readText(data, "leaseDuration");
    listing.facts = readTextList(data, "facts");
    listing.distances = readTextList(data, "distances");
    listing.unitOptions = readTextList(data, "unitOptions");
    listing.commonAmenities = readTextList(data, "commonAmenities");
    listing.roomAmenities = readTextList(data, "roomAmenities");
    listing.billsIncluded = readTextList(data, "billsIncluded");
    // The listing is new, so the third argument is the member's initial value, true: the struct
    // alone sets that default.
    listing.isPublished = readBool(data, "isPublished", listing.isPublished);
    return listing;
}

// Writes the fields even when they are empty, so an empty text or list still has its key.
cloud::Map AccommodationListing::toMap() const {
    return {
        {"universityId", universityId},
        {"title", title},
        {"city", city},
        {"type", type},
        {"price", price},
        {"summary", summary},
        {"walkingDistance", walkingDistance},
        {"roomType", roomType},
        {"bookingSupport", bookingSupport},
        {"features", textList(features)},
        {"imageUrl", imageUrl},
        {"listingUrl", listingUrl},
        {"address", address},
        {"country", country},
        {"deposit", deposit},
        {"availability", availability},
        {"leaseDuration", leaseDuration},
        {"facts", textList(facts)},
        {"distances", textList(distances)},
        {"unitOptions", textList(unitOptions)},
        {"commonAmenities", textList(commonAmenities)},
        {"roomAmenities", textList(roomAmenities)},
        {"billsIncluded", textList(billsIncluded)},
        {"isPublished", isPublished},
    };
}

} // namespace records
