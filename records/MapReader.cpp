/*
 * Turns the values of a cloud::Map into typed C++ values and builds the matching values for
 * writing. The readers of single values look the key up through present, use the default or an
 * empty result when it gives nullptr, and otherwise ask the value for the wanted kind; a mismatch
 * ends in wrongKind, which throws. The list and map readers build on readList and readMap, so the
 * container itself is checked there before its entries are. The only state kept between calls is
 * one constant pattern.
 */
#include "MapReader.h"

#include "cloud/Clock.h"

#include <QRegularExpression>

#include <cmath>

namespace records {

using cloud::Value;

// The three-argument arg fills all placeholders in one pass, so a key that itself contains "%2"
// stays as it is in the message. The key is also kept apart, so a catcher need not parse the
// message.
RecordTypeError::RecordTypeError(const QString& key, const QString& expected, Value::Kind found)
    : std::runtime_error(QStringLiteral("\"%1\" must be %2, not %3").arg(key, expected, Value::kindName(found))
                             .toStdString())
    , key_(key) {}

namespace {

// Being noreturn lets the readers end with this call and have no return after it; it must
// therefore throw on every path.
[[noreturn]] void wrongKind(QAnyStringView key, const char* expected, const Value& found) {
    throw RecordTypeError(key.toString(), QString::fromLatin1(expected), found.kind());
}

// Integer division drops what is finer than a millisecond: 1,234,567 microseconds become 1,234 ms,
// which timestampValue writes back as 1,234,000.
QDateTime localTime(cloud::Timestamp t) {
    return QDateTime::fromMSecsSinceEpoch(t.micros / 1000);
}

} // namespace

// Makes missing and null the same case for the readers. False, 0 and an empty text count as
// present, so they are never replaced by a default.
const Value* present(const cloud::Map& map, QAnyStringView key) {
    const Value* value = map.find(key);
    return value && !value->isNull() ? value : nullptr;
}

QString readText(const cloud::Map& map, QAnyStringView key, const QString& fallback) {
    const Value* value = present(map, key);
    if (!value)
        return fallback;
    if (auto text = value->get<QString>())
        return *text;
    wrongKind(key, "text", *value);
}

bool readBool(const cloud::Map& map, QAnyStringView key, bool fallback) {
    const Value* value = present(map, key);
    if (!value)
        return fallback;
    if (auto flag = value->get<bool>())
        return *flag;
    wrongKind(key, "a boolean", *value);
}

// Tries the integer kind first, so large integers are not rounded by a detour through double.
std::optional<qint64> readOptionalInteger(const cloud::Map& map, QAnyStringView key) {
    const Value* value = present(map, key);
    if (!value)
        return std::nullopt;
    if (auto i = value->get<qint64>())
        return *i;
    // The bounds lie just inside the 64-bit limit of about 9.223e18, so the conversion cannot
    // overflow. For example 2.9 gives 2 and -2.9 gives -2, while 9.21e18 is refused although it
    // would still fit.
    if (auto d = value->get<double>()) {
        // Converting a non-finite or out-of-range double is undefined, so it fails like a wrong kind.
        if (std::isfinite(*d) && *d > -9.2e18 && *d < 9.2e18)
            return qint64(*d);
        wrongKind(key, "a finite number", *value);
    }
    wrongKind(key, "a number", *value);
}

// The fallback covers only a missing or null value; a wrong kind has already thrown before
// value_or is reached.
qint64 readInteger(const cloud::Map& map, QAnyStringView key, qint64 fallback) {
    return readOptionalInteger(map, key).value_or(fallback);
}

qint64 readStrictInteger(const cloud::Map& map, QAnyStringView key, qint64 fallback) {
    const Value* value = present(map, key);
    if (!value)
        return fallback;
    if (auto i = value->get<qint64>())
        return *i;
    wrongKind(key, "an integer", *value);
}

double readNumber(const cloud::Map& map, QAnyStringView key, double fallback) {
    const Value* value = present(map, key);
    if (!value)
        return fallback;
    if (auto number = value->number())
        return *number;
    wrongKind(key, "a number", *value);
}

std::optional<QDateTime> readOptionalDate(const cloud::Map& map, QAnyStringView key) {
    const Value* value = present(map, key);
    // A server time the backend has not filled in yet reads as missing.
    if (!value || value->get<cloud::ServerTimestamp>())
        return std::nullopt;
    if (auto t = value->get<cloud::Timestamp>())
        return localTime(*t);
    wrongKind(key, "a timestamp", *value);
}

// Asks the clock on every call, so two missing dates of one record are not guaranteed to be equal.
QDateTime readDate(const cloud::Map& map, QAnyStringView key) {
    return readOptionalDate(map, key).value_or(localTime(cloud::Clock::timestamp()));
}

cloud::List readList(const cloud::Map& map, QAnyStringView key) {
    const Value* value = present(map, key);
    if (!value)
        return {};
    if (auto list = value->get<cloud::List>())
        return *list;
    wrongKind(key, "a list", *value);
}

cloud::Map readMap(const cloud::Map& map, QAnyStringView key) {
    const Value* value = present(map, key);
    if (!value)
        return {};
    if (auto inner = value->get<cloud::Map>())
        return *inner;
    wrongKind(key, "a map", *value);
}

// One element that is not text fails the whole list; the error then names the list's key and the
// kind of that element.
QStringList readTextList(const cloud::Map& map, QAnyStringView key) {
    QStringList texts;
    for (const Value& item : readList(map, key)) {
        if (auto text = item.get<QString>())
            texts << *text;
        else
            wrongKind(key, "a list of texts", item);
    }
    return texts;
}

// The leniency is for the entries only: a value under key that is not a list still throws in
// readList.
std::vector<cloud::Map> readMapEntries(const cloud::Map& map, QAnyStringView key) {
    std::vector<cloud::Map> entries;
    for (const Value& item : readList(map, key))
        if (auto inner = item.get<cloud::Map>())
            entries.push_back(*inner);
    return entries;
}

QString textForm(const Value& value) {
    if (auto text = value.get<QString>())
        return *text;
    return cloud::toText(value);
}

// Entries do not pass through present, so a null entry is kept as the text "null" instead of being
// dropped.
TextMap readTextMap(const cloud::Map& map, QAnyStringView key) {
    TextMap texts;
    for (const auto& [name, value] : readMap(map, key))
        texts.set(name, textForm(value));
    return texts;
}

// Each value is written as text, so a number 3 that came in through readTextMap goes out as "3".
cloud::Map textMapValue(const TextMap& texts) {
    cloud::Map map;
    for (const auto& [name, text] : texts)
        map.set(name, text);
    return map;
}

double coerceDouble(const Value& value) {
    if (auto number = value.number())
        return *number;
    if (value.isNull())
        return 0.0;
    // Any other value by its text form: keep digits and points, then parse.
    static const QRegularExpression notNumeric(QStringLiteral("[^0-9.]"));
    bool ok = false;
    // "GBP 1,250.50" becomes "1250.50" and gives 1250.5. "1.2.3" keeps both points and "n/a"
    // becomes empty; neither parses, so both give 0.
    const double parsed = textForm(value).trimmed().remove(notNumeric).toDouble(&ok);
    return ok ? parsed : 0.0;
}

Value timestampValue(const QDateTime& dateTime) {
    return cloud::Timestamp{dateTime.toMSecsSinceEpoch() * 1000};
}

// The null written for an empty date is read back as empty by readOptionalDate, so the round trip
// keeps it.
Value timestampValue(const std::optional<QDateTime>& dateTime) {
    return dateTime ? timestampValue(*dateTime) : Value();
}

cloud::List textList(const QStringList& texts) {
    cloud::List list;
    list.reserve(texts.size());
    for (const QString& text : texts)
        list.emplace_back(text);
    return list;
}

} // namespace records
