/*
 * Requests one page of the partner's inventory over HTTP and turns each object in the reply into a
 * listing made of display-ready text. The body is parsed into plain values, the result array is
 * taken out of it, and each entry goes through amberInventoryToAccommodationListing, which leans
 * on the small format and resolve helpers above it. Missing values mostly become fallback texts or
 * empty strings, while failures travel as exceptions through the awaited task. Settings are read
 * again whenever an address is built, so nothing has to be set up beforehand.
 */
#include "PartnerFeed.h"

#include "cloud/Json.h"
#include "cloud/Settings.h"
#include "records/MapReader.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using cloud::List;
using cloud::Map;
using cloud::Value;
using records::present;
using records::readList;
using records::readMap;
using records::readMapEntries;
using records::readText;

// Shared by unit options, room types and distances, so that joined parts look the same throughout
// a listing.
const QString separator = QStringLiteral(" · ");

QString setting(const char* key) {
    return cloud::Settings::current().value(QString::fromLatin1(key)).trimmed();
}

// A base address setting without its trailing "/", so paths can be appended as they come.
QString baseAddress(const char* key) {
    // The loop removes every trailing slash, not just one; callers add their own "/" and would
    // otherwise produce a double one.
    QString value = setting(key);
    while (value.endsWith('/'))
        value.chop(1);
    return value;
}

// --- Reading the reply ---

// The partner's JSON as plain values: no stored-document tags, every key as it is. The parser has
// bounded the depth already.
Value plainValue(const nlohmann::ordered_json& json) {
    using Type = nlohmann::ordered_json::value_t;
    // Converts recursively, one call per nested value, so the stack depth follows the depth of the
    // JSON.
    switch (json.type()) {
    case Type::boolean:
        return json.get<bool>();
    case Type::number_integer:
        return qint64(json.get<std::int64_t>());
    // The parser reports non-negative integers as unsigned, so ordinary numbers such as 24 come
    // through here. Values up to 9223372036854775807 stay exact integers; larger ones become
    // doubles and may lose their last digits instead of wrapping to a negative number.
    case Type::number_unsigned: {
        const auto number = json.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(number);
        return double(number);
    }
    case Type::number_float:
        return json.get<double>();
    case Type::string:
        return QString::fromStdString(json.get_ref<const std::string&>());
    case Type::array: {
        List list;
        list.reserve(json.size());
        for (const auto& item : json)
            list.push_back(plainValue(item));
        return list;
    }
    case Type::object: {
        std::vector<Map::Entry> entries;
        entries.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it)
            entries.emplace_back(QString::fromStdString(it.key()), plainValue(it.value()));
        return Map::fromEntries(std::move(entries));
    }
    // JSON null ends here and becomes an empty value.
    default:
        return {};
    }
}

Value parsedReply(const QString& body) {
    try {
        // Only JsonError is translated into a message that names the feed; any other exception
        // passes through unchanged.
        return plainValue(cloud::parseJson(body.toUtf8()));
    } catch (const cloud::JsonError& error) {
        throw std::runtime_error(error.reason() == cloud::JsonError::Reason::TooDeep
                                     ? "Amber partner feed sent JSON nested too deeply."
                                     : "Amber partner feed sent a reply that is not JSON.");
    }
}

// The text form of the value under key; empty when it is missing or null.
QString textOf(const Map& map, QAnyStringView key) {
    const Value* value = present(map, key);
    return value ? records::textForm(*value) : QString();
}

QString trimmedText(const Map& map, QAnyStringView key) {
    return readText(map, key).trimmed();
}

// A number, or nothing when the key is missing; any other kind fails.
std::optional<double> amount(const Map& map, QAnyStringView key) {
    if (!present(map, key))
        return std::nullopt;
    // The 0 never stands in for a missing amount, because that case has already returned nothing.
    // Callers can therefore tell a price of 0 from no price.
    return records::readNumber(map, key, 0);
}

// The first amount, else the second; both are checked.
std::optional<double> amount(const Map& map, QAnyStringView first, QAnyStringView second) {
    const auto a = amount(map, first);
    const auto b = amount(map, second);
    // Tests whether the first amount exists, not whether it is above zero: a first amount of 0
    // wins over a second of 150.
    return a ? a : b;
}

// Texts without repeats, in order of first appearance, at most limit of them.
QStringList distinctFirst(const QStringList& texts, qsizetype limit) {
    QStringList result;
    for (const QString& text : texts) {
        // Only texts that were kept count towards the limit. With a limit of 2, the texts "Gym",
        // "", "Gym", "Wifi", "Pool" give "Gym" and "Wifi".
        if (result.size() == limit)
            break;
        if (!text.isEmpty() && !result.contains(text))
            result << text;
    }
    return result;
}

// Entries that are not strings are skipped without an error, so one odd tag or unit type does not
// fail the listing.
QStringList textEntries(const Map& map, QAnyStringView key) {
    QStringList texts;
    for (const Value& item : readList(map, key))
        if (auto text = item.get<QString>())
            texts << *text;
    return texts;
}

// Demands a full address with a host: relative paths and other schemes are refused. QUrl
// lower-cases the scheme, so "HTTPS" is accepted too.
bool isWebAddress(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// --- Formatting ---

QString titleCaseToken(const QString& token) {
    return token.left(1).toUpper() + token.mid(1).toLower();
}

// Known keys get fixed labels. Any other key is split at underscores and each piece capitalised,
// so "shared_room" becomes "Shared Room". Blank input gives an empty string, which the room type
// loop relies on to skip it.
QString formatUnitType(const QString& value) {
    const QString key = value.trimmed().toLower();
    if (key == QLatin1String("student_accommodation"))
        return QStringLiteral("Student accommodation");
    if (key == QLatin1String("studio"))
        return QStringLiteral("Studio");
    if (key == QLatin1String("1b"))
        return QStringLiteral("1 bed");
    if (key == QLatin1String("2b"))
        return QStringLiteral("2 bed");
    if (key == QLatin1String("3b"))
        return QStringLiteral("3 bed");
    QStringList words;
    for (const QString& piece : key.split('_', Qt::SkipEmptyParts))
        words << titleCaseToken(piece);
    return words.join(' ');
}

// Whole amounts lose their decimals and others get exactly two: 250 gives "250" and 249.5 gives
// "249.50".
QString formatNumber(double value) {
    return QString::number(value, 'f', value == std::trunc(value) ? 0 : 2);
}

QString formatCurrency(const QString& value) {
    const QString key = value.trimmed().toLower();
    // A missing currency counts as pounds, so a price is never shown without a code. Unknown codes
    // are only upper-cased, as "aed" to "AED".
    if (key.isEmpty() || key == QLatin1String("pound") || key == QLatin1String("gbp"))
        return QStringLiteral("GBP");
    if (key == QLatin1String("dollar") || key == QLatin1String("usd"))
        return QStringLiteral("USD");
    if (key == QLatin1String("euro") || key == QLatin1String("eur"))
        return QStringLiteral("EUR");
    return key.toUpper();
}

// Turns the partner's billing period into the word after the slash of a price, and also serves as
// the lease unit. Unknown periods pass through in lower case, and a blank one becomes "term".
QString formatDuration(const QString& value) {
    const QString key = value.trimmed().toLower();
    if (key == QLatin1String("monthly"))
        return QStringLiteral("month");
    if (key == QLatin1String("weekly"))
        return QStringLiteral("week");
    if (key.isEmpty())
        return QStringLiteral("term");
    return key;
}

// Doubles as a marker: formatUnitOption compares against it to leave the price out, so formatPrice
// must return exactly this text when it has no price.
const QString priceOnRequest = QStringLiteral("Price on request");

QString formatPrice(const Map& pricing) {
    const QString currency = formatCurrency(textOf(pricing, "currency"));
    const QString unit = formatDuration(textOf(pricing, "duration"));
    // All the amounts are read before one is chosen, so a minimum of the wrong kind fails the
    // listing even when a single price exists.
    const auto price = amount(pricing, "available_price", "price");
    const auto minimum = amount(pricing, "min_available_price", "min_price");
    const auto maximum = amount(pricing, "max_available_price", "max_price");
    if (price)
        return currency + ' ' + formatNumber(*price) + '/' + unit;
    // A range needs both ends; one end alone falls through to the price on request. Ends of 150
    // and 210 with a weekly duration and no currency give "GBP 150-210/week", and equal ends
    // collapse to one number.
    if (minimum && maximum) {
        if (*minimum != *maximum)
            return currency + ' ' + formatNumber(*minimum) + '-' + formatNumber(*maximum) + '/' + unit;
        return currency + ' ' + formatNumber(*minimum) + '/' + unit;
    }
    return priceOnRequest;
}

// The refundable token is used only when the deposit key has no value. With neither the text is
// empty, while a deposit of 0 is still shown as "GBP 0 deposit".
QString formatDeposit(const Map& pricing) {
    const auto deposit = amount(pricing, "deposit", "refundable_token");
    if (!deposit)
        return {};
    return formatCurrency(textOf(pricing, "currency")) + ' ' + formatNumber(*deposit) + " deposit";
}

// Rewrites day-month-year digits, so "05-09-2025" becomes "5 Sep 2025". Text in any other form is
// returned trimmed but otherwise as it came, because the partner may send dates that are already
// worded.
QString formatDate(const QString& value) {
    static const QRegularExpression dayMonthYear(QStringLiteral("^([0-9]{1,2})-([0-9]{1,2})-([0-9]{4})$"));
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString text = value.trimmed();
    if (text.isEmpty() || text.contains(','))
        return text;
    const auto match = dayMonthYear.match(text);
    if (!match.hasMatch())
        return text;
    const int month = match.captured(2).toInt();
    // This check protects the index into the month table below: with a month of 13 or 0 the text
    // is returned unchanged.
    if (month < 1 || month > 12)
        return text;
    return QString::number(match.captured(1).toInt()) + ' ' + QLatin1String(months[month - 1]) + ' ' +
           QString::number(match.captured(3).toInt());
}

QString formatAvailability(const Map& inventory, const Map& meta) {
    // The start date is looked up from the most specific key to the most general, each later one
    // only when the earlier gave nothing. The inventory's own date is the last resort.
    QString from = formatDate(textOf(meta, "min_available_from"));
    if (from.isEmpty())
        from = formatDate(textOf(meta, "available_from"));
    if (from.isEmpty())
        from = formatDate(textOf(inventory, "available_from"));
    const QString to = formatDate(textOf(meta, "max_available_from"));
    if (from.isEmpty() && to.isEmpty())
        return {};
    // When both dates format to the same text, the range is dropped and only "From" with that date
    // is shown.
    if (!from.isEmpty() && !to.isEmpty() && from != to)
        return from + " to " + to;
    if (!from.isEmpty())
        return "From " + from;
    return "Up to " + to;
}

QString formatLeaseDuration(const Map& meta) {
    const auto minimum = amount(meta, "min_lease_duration");
    const auto maximum = amount(meta, "max_lease_duration");
    const auto single = amount(meta, "available_lease_duration");
    const QString unit = formatDuration(textOf(meta, "lease_duration_unit"));
    // The single duration counts only when the minimum or maximum is missing. Ends of 44 and 51
    // with the unit "weekly" give "44-51 week"; two equal ends give one number.
    if (!minimum || !maximum)
        return single ? formatNumber(*single) + ' ' + unit : QString();
    if (*minimum == *maximum)
        return formatNumber(*minimum) + ' ' + unit;
    return formatNumber(*minimum) + '-' + formatNumber(*maximum) + ' ' + unit;
}

// The names of the values of every feature entry of the type.
QStringList featureValuesByType(const std::vector<Map>& features, const QString& type) {
    // Several entries may share a type; their values are pooled first, then cleared of blanks and
    // repeats and cut to 10. The type has to match exactly, including case.
    QStringList names;
    for (const Map& feature : features) {
        if (readText(feature, "type") != type)
            continue;
        for (const Map& value : readMapEntries(feature, "values"))
            names << trimmedText(value, "name");
    }
    return distinctFirst(names, 10);
}

// Joins whatever is known about one unit, for example "Gold Studio · GBP 210/week · From 5 Sep
// 2025". A child with no usable data gives an empty string, which distinctFirst later drops.
QString formatUnitOption(const Map& child) {
    QStringList parts;
    const QString name = trimmedText(child, "name");
    const QString message = trimmedText(child, "message");
    const QString price = formatPrice(readMap(child, "pricing"));
    const Map meta = readMap(child, "meta");
    QString from = formatDate(textOf(meta, "available_from_formatted"));
    if (from.isEmpty())
        from = formatDate(textOf(meta, "available_from"));
    if (!name.isEmpty())
        parts << name;
    if (!message.isEmpty())
        parts << message;
    if (price != priceOnRequest)
        parts << price;
    if (!from.isEmpty())
        parts << "From " + from;
    return parts.join(separator);
}

QString stripHtmlTags(const QString& html) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString text = html;
    // Each tag becomes a space instead of vanishing, so that words in neighbouring paragraphs do
    // not run together. The extra spaces are collapsed by the last replacement, which therefore
    // has to stay last.
    text.replace(tag, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    // Decoded after the non-breaking space, so that an ampersand produced here is not read as the
    // start of another entity.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    text.replace(whiteSpace, QStringLiteral(" "));
    return text.trimmed();
}

QString resolveAmberImageUrl(const Map& inventory, const std::vector<Map>& images) {
    Map featured;
    for (const Map& image : images) {
        const Value* flag = present(image, "featured");
        // Only a real boolean true marks the featured picture; a text or number under that key
        // does not. The first such picture wins.
        if (flag && flag->get<bool>() && *flag->get<bool>()) {
            featured = image;
            break;
        }
    }
    // Order is priority: the inventory's own links, then the featured picture, then the first
    // picture of all. Without a featured picture its map is empty and yields empty candidates,
    // which the loop passes over.
    QStringList candidates{textOf(inventory, "image_featured_link"),
                           textOf(inventory, "inventory_featured_image_path"), textOf(featured, "base_path"),
                           textOf(featured, "path")};
    if (!images.empty())
        candidates << textOf(images.front(), "base_path") << textOf(images.front(), "path");
    for (const QString& candidate : candidates) {
        // A partner address the image loader would refuse counts as none, so the next one gets its turn.
        const QString url = normalizeAmberAssetUrl(candidate);
        if (!url.isEmpty() && isWebAddress(url))
            return url;
    }
    return {};
}

QString landingPageUrl() {
    QUrl url(setting("partner/landing_page_url"));
    url.setPath(QStringLiteral("/"));
    // The id is percent-encoded before it joins the query, so "a&b" becomes "a%26b" and stays one
    // value instead of starting a second parameter. Path, query and fragment of the configured
    // address are all replaced.
    url.setQuery("partner_id=" + QString::fromLatin1(QUrl::toPercentEncoding(setting("partner/id"))),
                 QUrl::StrictMode);
    url.setFragment({});
    return url.toString(QUrl::FullyEncoded);
}

QString listingUrl(const Map& inventory) {
    // The first key holding a full web address wins. Relative addresses are not resolved here,
    // unlike those of pictures, and lead on to the next key and finally to the landing page.
    for (const char* key : {"partner_inventory_url", "partner_link"}) {
        const QString url = trimmedText(inventory, key);
        if (!url.isEmpty() && isWebAddress(url))
            return url;
    }
    return landingPageUrl();
}

QString listingId(const Map& inventory) {
    if (present(inventory, "id"))
        return "amber-" + textOf(inventory, "id");
    // Without an id the listing is named after its content, which stays the same from page to page.
    const QByteArray digest =
        QCryptographicHash::hash(cloud::encodeDocument(inventory), QCryptographicHash::Sha1);
    // Sixteen hex digits are the first 8 of the digest's 20 bytes. Two listings with identical
    // content share an id, and any change in the content gives a new one.
    return "amber-" + QString::fromLatin1(digest.toHex().left(16));
}

AmberInventoriesPage readInventoriesPage(const QString& body) {
    const Value top = parsedReply(body);
    AmberInventoriesPage page;
    const Map* document = top.get<Map>();
    // JSON that is valid but not an object counts as an empty last page, not as an error; data
    // that is not an object likewise yields no listings.
    if (!document)
        return page;
    const Map* found = (*document)["data"].get<Map>();
    const Map data = found ? *found : Map();
    const Map* foundMeta = data["meta"].get<Map>();
    const std::vector<Map> result = readMapEntries(data, "result");
    // An exception from any one listing leaves this function, so a value of the wrong kind fails
    // the whole page rather than dropping that entry.
    for (const Map& inventory : result)
        page.listings << amberInventoryToAccommodationListing(inventory);
    // Either sign is enough: a next value in the meta data, or a full page. With 24 entries and no
    // next value another page is still expected; with 10 and no next value this is the last.
    page.hasMore = (foundMeta && present(*foundMeta, "next")) || result.size() >= std::size_t(amberPageSize);
    return page;
}

} // namespace

QString normalizeAmberAssetUrl(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1String("http://")) ||
        text.startsWith(QLatin1String("https://")))
        return text;
    // Has to come before the test for a single slash, which such text would also pass; the host
    // would then be appended to the asset base as if it were a path.
    if (text.startsWith(QLatin1String("//")))
        return "https:" + text;
    if (text.startsWith('/'))
        return baseAddress("partner/asset_base_url") + text;
    // These paths lack the leading slash, so one is added here; the case above already has its
    // own.
    if (text.startsWith(QLatin1String("inventories/")))
        return baseAddress("partner/asset_base_url") + '/' + text;
    return text;
}

AccommodationImageSource resolveAccommodationImageSource(const records::AccommodationListing& listing) {
    // Partner listings were resolved when they were read, and an address that is already absolute
    // passes through unchanged, so resolving again does no harm.
    const QString url = normalizeAmberAssetUrl(listing.imageUrl);
    return {url, url};
}

records::AccommodationListing amberInventoryToAccommodationListing(const Map& inventory) {
    const Map meta = readMap(inventory, "meta");
    const Map pricing = readMap(inventory, "pricing");
    const std::vector<Map> features = readMapEntries(inventory, "features");
    const QString name = readText(inventory, "name");
    const QString location = trimmedText(inventory, "location_name");

    records::AccommodationListing listing;
    listing.id = listingId(inventory);
    listing.universityId = QString();
    listing.title = present(inventory, "name") ? name : QStringLiteral("Accommodation listing");

    const QString trimmedName = name.trimmed();
    // The city is taken from the text after the last comma: "Axo Court, Mill Lane, Leeds" gives
    // "Leeds". Without a comma, or with nothing after it, the location name is used, and "UK" if
    // that is missing.
    const qsizetype comma = trimmedName.lastIndexOf(',');
    listing.city = comma >= 0 ? trimmedName.mid(comma + 1).trimmed() : QString();
    if (listing.city.isEmpty())
        listing.city = readText(inventory, "location_name", QStringLiteral("UK"));

    listing.type = formatUnitType(readText(meta, "unit_type", QStringLiteral("student accommodation")));
    listing.price = formatPrice(pricing);

    listing.summary =
        QStringLiteral("Live partner accommodation listing available through the Velmora housing feed.");
    // The first description that still has text once its tags are stripped replaces the stock
    // sentence; one made up of markup alone is passed over.
    for (const Map& description : readMapEntries(inventory, "description")) {
        const QString text = stripHtmlTags(readText(description, "value"));
        if (!text.isEmpty()) {
            listing.summary = text;
            break;
        }
    }

    listing.walkingDistance = location.isEmpty() ? QStringLiteral("Address available in listing") : location;

    QStringList roomTypes;
    for (const QString& unitType : textEntries(meta, "unit_types")) {
        const QString formatted = formatUnitType(unitType);
        // Blank unit types do not use up one of the three places, since the size is that of the
        // kept names.
        if (!formatted.isEmpty() && roomTypes.size() < 3)
            roomTypes << formatted;
    }
    listing.roomType =
        roomTypes.isEmpty() ? QStringLiteral("Room options available") : roomTypes.join(separator);

    listing.bookingSupport = records::readBool(meta, "is_partnered", false)
                                 ? QStringLiteral("Amber partner booking")
                                 : QStringLiteral("Partner listing");

    QStringList featureNames;
    for (const Map& feature : features)
        for (const Map& value : readMapEntries(feature, "values"))
            featureNames << trimmedText(value, "name");
    // Tags come after the feature values, so they fill only those of the six places that the
    // features leave free. The tag is copied because replace changes the string in place.
    for (const QString& tag : textEntries(inventory, "tags"))
        featureNames << QString(tag).replace('_', ' ').trimmed();
    listing.features = distinctFirst(featureNames, 6);

    listing.imageUrl = resolveAmberImageUrl(inventory, readMapEntries(inventory, "images"));
    listing.listingUrl = listingUrl(inventory);
    listing.address = location;
    const QString country = trimmedText(inventory, "country_long_name");
    listing.country = country.isEmpty() ? QStringLiteral("Country available in listing") : country;
    listing.deposit = formatDeposit(pricing);
    listing.availability = formatAvailability(inventory, meta);
    listing.leaseDuration = formatLeaseDuration(meta);

    QStringList facts;
    for (const Map& fact : readMapEntries(meta, "facts"))
        facts << trimmedText(fact, "value");
    listing.facts = distinctFirst(facts, 4);

    QStringList distances;
    for (const Map& distance : readMapEntries(meta, "distances")) {
        QStringList parts{trimmedText(distance, "place"), trimmedText(distance, "distance")};
        // A null QString equals an empty one, so this removes blank parts too, and a distance
        // without a place is shown without a stray separator.
        parts.removeAll(QString());
        distances << parts.join(separator);
    }
    listing.distances = distinctFirst(distances, 6);

    QStringList unitOptions;
    // The active children win whenever that key has a value, even an empty list; the general list
    // is then not consulted.
    const char* childrenKey = present(inventory, "active_children") ? "active_children" : "children";
    for (const Map& child : readMapEntries(inventory, childrenKey))
        unitOptions << formatUnitOption(child);
    listing.unitOptions = distinctFirst(unitOptions, 8);

    // These three lists group the same feature values by type, so a name may appear here and in
    // the mixed features list above.
    listing.commonAmenities = featureValuesByType(features, QStringLiteral("common_amenities"));
    listing.roomAmenities = featureValuesByType(features, QStringLiteral("unit_amenities"));
    listing.billsIncluded = featureValuesByType(features, QStringLiteral("bills_included"));
    // A listing that does not state its availability counts as published; only an explicit false
    // hides it.
    listing.isPublished = records::readBool(inventory, "available", true);
    return listing;
}

QCoro::Task<AmberInventoriesPage> fetchAmberInventoriesPage(HttpClient& http, QString location, int page) {
    // Encoding keeps an id that contains "/" within one path segment, so it cannot change which
    // resource is addressed.
    const QString partnerId = QString::fromLatin1(QUrl::toPercentEncoding(setting("partner/id")));
    const QUrl url(baseAddress("partner/inventory_base_url") + "/api/v0/leads/partners/" + partnerId +
                       "/inventories",
                   QUrl::StrictMode);
    HttpQuery query{{QStringLiteral("p"), QString::number(page)},
                    {QStringLiteral("limit"), QString::number(amberPageSize)}};
    const QString place = location.trimmed();
    // The filter is left out altogether when blank, rather than sent as an empty value.
    if (!place.isEmpty())
        query.append({QStringLiteral("location_place_name"), place});

    const HttpResponse response = co_await http.get(url, std::move(query));
    // Any status but 200 fails before the body is looked at, so an error page is reported by its
    // status and not as broken JSON.
    if (response.status != 200)
        throw std::runtime_error(
            QStringLiteral("Amber partner feed returned %1.").arg(response.status).toStdString());
    co_return readInventoriesPage(response.body);
}
