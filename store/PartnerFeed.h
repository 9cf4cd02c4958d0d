#pragma once

#include "cloud/Value.h"
#include "records/AccommodationListing.h"
#include "store/HttpClient.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

// The live inventory of the accommodation partner Amber, fetched page by page and read as accommodation
// listings. Addresses and the partner id come from the settings "partner/..." in force at the call.
// Nothing here keeps state: the accommodation page keeps the pages it fetched.

// One fetched page of the partner's inventory.
struct AmberInventoriesPage {
    // In the order of the reply.
    QList<records::AccommodationListing> listings;
    // Another page can be requested.
    bool hasMore = false;
};

// The picture of a listing card: load primaryUrl, and fallbackUrl after that failed.
struct AccommodationImageSource {
    QString primaryUrl;
    QString fallbackUrl;

    bool hasImage() const { return !primaryUrl.trimmed().isEmpty() || !fallbackUrl.trimmed().isEmpty(); }
};

// Listings per page of the partner's inventory.
inline constexpr int amberPageSize = 24;

// One page (1 for the first) of the inventory near the location (trimmed; blank asks for every place).
// A status other than 200 fails with "Amber partner feed returned <status>."; a failed connection,
// a body that is not JSON (or nests too deeply) and a value of the wrong kind fail with their own
// errors. The client must outlive the task.
QCoro::Task<AmberInventoriesPage> fetchAmberInventoriesPage(HttpClient& http, QString location, int page);

// One inventory object as the listing "amber-" + its "id". Fails with records::RecordTypeError on a value
// of the wrong kind. Only http and https addresses are kept for the picture and the link.
records::AccommodationListing amberInventoryToAccommodationListing(const cloud::Map& inventory);

// The picture of any listing card, partner or catalogue: its imageUrl resolved against the partner's
// image host.
AccommodationImageSource resolveAccommodationImageSource(const records::AccommodationListing& listing);

// An asset path of the partner made absolute: "//host/..." gets "https:", "/..." and "inventories/..."
// go under the image-asset base address; http and https addresses and any other text stay as trimmed.
QString normalizeAmberAssetUrl(const QString& url);
