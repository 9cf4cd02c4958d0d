#pragma once

#include "records/AccommodationListing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The accommodation search's filters, display order and dropdown options, as pure functions of the
// loaded listings, so they are tested and measured without widgets.

inline const QString allRoomTypes = QStringLiteral("All room types");
inline const QString allAvailability = QStringLiteral("All availability");

// The filter values in force: the three texts as applied (trimmed) and the two dropdown choices.
struct AccommodationFilters {
    QString location{};
    QString minimum{};
    QString maximum{};
    QString roomType = allRoomTypes;
    QString availability = allAvailability;

    // A text is applied or a dropdown is off its first entry.
    bool active() const;
    bool operator==(const AccommodationFilters&) const = default;
};

// The pieces of a room text split at "·", "," and "/", each trimmed, blank pieces dropped.
QStringList roomTextPieces(const QString& text);
// The room type (the type when the room type is blank) in pieces, repeats dropped (first kept).
QStringList roomTypeTokens(const records::AccommodationListing& listing);
// "Availability not specified", "Scheduled availability", "Available now" or the trimmed text itself.
QString availabilityLabelForListing(const records::AccommodationListing& listing);
// The first number of the input ("1,200.50" is 1200.5); none without a digit.
std::optional<double> parsePriceInput(const QString& input);
// The smallest and largest number of the price text; none when it holds no number.
std::optional<std::pair<double, double>> priceBoundsForListing(const records::AccommodationListing& listing);
// Every word of the location (lower-cased, split at white space) occurs in the listing's searchable text.
bool matchesAccommodation(const records::AccommodationListing& listing, const QString& location);
bool matchesAccommodationFilters(const records::AccommodationListing& listing,
                                 const AccommodationFilters& filters);

// By city, then title, in plain case-sensitive text order; equal ones keep their order.
QList<records::AccommodationListing> inDisplayOrder(QList<records::AccommodationListing> listings);
// The listings that pass the filters, in display order.
QList<records::AccommodationListing>
visibleAccommodations(const QList<records::AccommodationListing>& listings,
                      const AccommodationFilters& filters);

// "All room types", then the distinct room type tokens of all listings in plain text order.
QStringList roomTypeOptions(const QList<records::AccommodationListing>& listings);
// "All availability", then the distinct availability labels of all listings in plain text order.
QStringList availabilityOptions(const QList<records::AccommodationListing>& listings);
