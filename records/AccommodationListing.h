#pragma once

#include "cloud/Value.h"

#include <QString>
#include <QStringList>

namespace records {

// An accommodation listing; one document of "accommodations". Partner listings have the identifier
// "amber-" + the partner's identifier and no university.
struct AccommodationListing {
    QString id;
    QString universityId;
    QString title;
    QString city;
    QString type;
    // Free text that may hold one or more amounts.
    QString price;
    QString summary;
    QString walkingDistance;
    QString roomType;
    QString bookingSupport;
    QStringList features;
    QString imageUrl;
    QString listingUrl;
    QString address;
    QString country;
    QString deposit;
    QString availability;
    QString leaseDuration;
    QStringList facts;
    QStringList distances;
    QStringList unitOptions;
    QStringList commonAmenities;
    QStringList roomAmenities;
    QStringList billsIncluded;
    bool isPublished = true;

    static AccommodationListing fromMap(const QString& id, const cloud::Map& data);
    cloud::Map toMap() const;
    bool operator==(const AccommodationListing&) const = default;
};

} // namespace records
