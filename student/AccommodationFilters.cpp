/*
 * Decides which accommodation listings a search shows, in what order, and which choices its room
 * type and availability filters offer. The free texts of a listing are reduced to comparable
 * values: room type tokens, an availability label and a pair of price bounds. The option lists and
 * the matching use the same reductions, so a chosen option equals the value that the matching
 * computes; changing one side alone would leave options that match nothing.
 */
#include "student/AccommodationFilters.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

using records::AccommodationListing;

namespace {

const QRegularExpression& priceNumber() {
    // A comma belongs to the number only when three digits follow: "1,200.50" is one match, while
    // "1,20" gives 1 and 20. The pattern is built once, on first use.
    static const QRegularExpression pattern(QStringLiteral("[0-9]+(?:,[0-9]{3})*(?:\\.[0-9]+)?"));
    return pattern;
}

double numberOf(const QRegularExpressionMatch& match) {
    // The grouping commas have to go before the conversion, which would fail on them: "1,200.50"
    // becomes 1200.5.
    return match.captured(0).remove(u',').toDouble();
}

// Whether the word (lower-cased, without white space) occurs in the searchable text: the title, city,
// country, address, type, summary, walking distance, room type and booking support, then the entries of
// the lists. The text joins its parts with spaces and a word holds none, so it is looked for part by
// part instead of in one joined copy.
bool searchableTextContains(const AccommodationListing& listing, const QString& word) {
    // The loops go over pointers, so no text is copied. A new field of the listing is found by the
    // search only once it is added to one of these two lists.
    for (const QString* part :
         {&listing.title, &listing.city, &listing.country, &listing.address, &listing.type, &listing.summary,
          &listing.walkingDistance, &listing.roomType, &listing.bookingSupport})
        if (part->contains(word, Qt::CaseInsensitive))
            return true;
    for (const QStringList* list :
         {&listing.features, &listing.facts, &listing.distances, &listing.unitOptions,
          &listing.commonAmenities, &listing.roomAmenities, &listing.billsIncluded})
        for (const QString& entry : *list)
            if (entry.contains(word, Qt::CaseInsensitive))
                return true;
    return false;
}

QStringList sortedOptions(const QString& first, QSet<QString> values) {
    QStringList sorted(values.begin(), values.end());
    // A set has no dependable order, so the values are sorted, by character code and therefore
    // capitals before small letters. The first entry is put in front afterwards to keep it out of
    // the sorting.
    std::sort(sorted.begin(), sorted.end());
    sorted.prepend(first);
    return sorted;
}

} // namespace

bool AccommodationFilters::active() const {
    // For room type and availability, "no filter" is the value of the leading option, not an empty
    // text.
    return !location.isEmpty() || !minimum.isEmpty() || !maximum.isEmpty() || roomType != allRoomTypes ||
           availability != allAvailability;
}

QStringList roomTextPieces(const QString& text) {
    QStringList pieces;
    qsizetype start = 0;
    // Takes the text from start up to end and moves start past the separator, so the ends must
    // come from left to right. In "Studio / , En-suite" the slash at 7 gives "Studio", the comma
    // at 9 gives only a blank, which is dropped, and the last call gives "En-suite".
    const auto take = [&](qsizetype end) {
        const QString piece = text.mid(start, end - start).trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
        start = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'·' || text[i] == u',' || text[i] == u'/')
            take(i);
    // No separator follows the last piece, so it is taken here. An empty text ends up here too and
    // gives an empty list.
    take(text.size());
    return pieces;
}

QStringList roomTypeTokens(const AccommodationListing& listing) {
    // The type is only a fallback for a blank room type, whereas the card's label joins both.
    QStringList tokens =
        roomTextPieces(listing.roomType.trimmed().isEmpty() ? listing.type : listing.roomType);
    // Compares exactly, so "Studio" and "studio" stay two tokens, just as the filter tells them
    // apart.
    tokens.removeDuplicates();
    return tokens;
}

QString availabilityLabelForListing(const AccommodationListing& listing) {
    const QString text = listing.availability.trimmed();
    if (text.isEmpty())
        return QStringLiteral("Availability not specified");
    const QString lower = text.toLower();
    // Tested before the immediate wordings, so "Available now to June" counts as scheduled because
    // of its " to ".
    if (lower.startsWith(QLatin1String("from ")) || lower.contains(QLatin1String(" to ")))
        return QStringLiteral("Scheduled availability");
    if (lower.contains(QLatin1String("available now")) || lower.contains(QLatin1String("immediate")))
        return QStringLiteral("Available now");
    // Any other wording is its own label, with its letter case kept.
    return text;
}

std::optional<double> parsePriceInput(const QString& input) {
    // Only the first number counts: "up to 1,500" gives 1500. A text without digits gives no
    // value, which the filter treats as no limit.
    const QRegularExpressionMatch match = priceNumber().match(input.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return numberOf(match);
}

std::optional<std::pair<double, double>> priceBoundsForListing(const AccommodationListing& listing) {
    std::optional<std::pair<double, double>> bounds;
    QRegularExpressionMatchIterator matches = priceNumber().globalMatch(listing.price);
    while (matches.hasNext()) {
        const double value = numberOf(matches.next());
        // The first number starts both bounds, so a single price gives an equal pair. "180 - 250"
        // gives 180 and 250, in whichever order the two are written.
        if (!bounds)
            bounds = std::pair{value, value};
        else
            bounds = std::pair{std::min(bounds->first, value), std::max(bounds->second, value)};
    }
    return bounds;
}

bool matchesAccommodation(const AccommodationListing& listing, const QString& location) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    const QStringList words = location.toLower().split(whiteSpace, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return true;
    // Every word must occur, but each may be found in another field, such as the city for one and
    // the type for the next.
    return std::all_of(words.begin(), words.end(),
                       [&](const QString& word) { return searchableTextContains(listing, word); });
}

bool matchesAccommodationFilters(const AccommodationListing& listing, const AccommodationFilters& filters) {
    if (!matchesAccommodation(listing, filters.location))
        return false;
    if (filters.roomType != allRoomTypes && !roomTypeTokens(listing).contains(filters.roomType))
        return false;
    if (filters.availability != allAvailability &&
        availabilityLabelForListing(listing) != filters.availability)
        return false;
    const std::optional<double> minimum = parsePriceInput(filters.minimum);
    const std::optional<double> maximum = parsePriceInput(filters.maximum);
    if (!minimum && !maximum)
        return true;
    const std::optional<std::pair<double, double>> bounds = priceBoundsForListing(listing);
    // A listing without a readable price is left out as soon as either limit is set.
    if (!bounds)
        return false;
    // The price range has to overlap the wanted range, limits included. A listing of 180 to 250
    // passes a minimum of 200 because 250 reaches it, and fails a minimum of 260; it passes a
    // maximum of 180 and fails one of 170.
    if (minimum && bounds->second < *minimum)
        return false;
    return !(maximum && bounds->first > *maximum);
}

namespace {

// The listings chosen by keep, by city then title; pointers are sorted, so each listing is copied once.
template <class Keep>
QList<AccommodationListing> sortedSelection(const QList<AccommodationListing>& listings, Keep keep) {
    // The pointers refer into the caller's list, which must stay unchanged until the copies are
    // made below.
    std::vector<const AccommodationListing*> chosen;
    chosen.reserve(size_t(listings.size()));
    for (const AccommodationListing& listing : listings)
        if (keep(listing))
            chosen.push_back(&listing);
    // Stable, so listings with the same city and title keep the order in which they came.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const AccommodationListing* a, const AccommodationListing* b) {
                         const int city = a->city.compare(b->city);
                         return city != 0 ? city < 0 : a->title.compare(b->title) < 0;
                     });
    QList<AccommodationListing> sorted;
    sorted.reserve(qsizetype(chosen.size()));
    for (const AccommodationListing* listing : chosen)
        sorted.append(*listing);
    return sorted;
}

} // namespace

QList<AccommodationListing> inDisplayOrder(QList<AccommodationListing> listings) {
    return sortedSelection(listings, [](const AccommodationListing&) { return true; });
}

QList<AccommodationListing> visibleAccommodations(const QList<AccommodationListing>& listings,
                                                  const AccommodationFilters& filters) {
    // The filters are captured by reference, which holds because the selection is finished before
    // this call returns.
    return sortedSelection(listings, [&](const AccommodationListing& listing) {
        return matchesAccommodationFilters(listing, filters);
    });
}

QStringList roomTypeOptions(const QList<AccommodationListing>& listings) {
    QSet<QString> tokens;
    for (const AccommodationListing& listing : listings)
        for (const QString& token : roomTypeTokens(listing))
            tokens.insert(token);
    // These are the tokens that matchesAccommodationFilters looks for, so a picked option fits at
    // least the listing it came from.
    return sortedOptions(allRoomTypes, std::move(tokens));
}

QStringList availabilityOptions(const QList<AccommodationListing>& listings) {
    QSet<QString> labels;
    // Different wordings fall together here: "From May" and "May to June" add the one label
    // "Scheduled availability".
    for (const AccommodationListing& listing : listings)
        labels.insert(availabilityLabelForListing(listing));
    labels.remove(QString());
    return sortedOptions(allAvailability, std::move(labels));
}
