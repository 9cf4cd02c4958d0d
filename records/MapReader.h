#pragma once

#include "cloud/Value.h"
#include "records/OrderedMap.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

// Reading and writing the map forms of records. A reader gives a missing key or a null value the
// field's default; a present value of another kind fails the whole read with RecordTypeError, which
// the loaders catch.
namespace records {

class RecordTypeError : public std::runtime_error {
public:
    RecordTypeError(const QString& key, const QString& expected, cloud::Value::Kind found);
    const QString& key() const { return key_; }

private:
    QString key_;
};

// The value under key, or nullptr when the key is missing or null.
const cloud::Value* present(const cloud::Map& map, QAnyStringView key);

QString readText(const cloud::Map& map, QAnyStringView key, const QString& fallback = {});
bool readBool(const cloud::Map& map, QAnyStringView key, bool fallback);
// Any number; an integer field drops the fraction of a double (toward zero). A double that is not
// finite or does not fit in 64 bits fails like a wrong kind.
qint64 readInteger(const cloud::Map& map, QAnyStringView key, qint64 fallback);
std::optional<qint64> readOptionalInteger(const cloud::Map& map, QAnyStringView key);
// Only an integer: a double, even 2.0, fails.
qint64 readStrictInteger(const cloud::Map& map, QAnyStringView key, qint64 fallback);
double readNumber(const cloud::Map& map, QAnyStringView key, double fallback);
// A timestamp as a local date-time; a missing one reads as the time of reading.
QDateTime readDate(const cloud::Map& map, QAnyStringView key);
// A timestamp as a local date-time; a missing one stays empty.
std::optional<QDateTime> readOptionalDate(const cloud::Map& map, QAnyStringView key);
// The list under key (empty when missing).
cloud::List readList(const cloud::Map& map, QAnyStringView key);
// The map under key (empty when missing).
cloud::Map readMap(const cloud::Map& map, QAnyStringView key);
// A list whose every element must be text.
QStringList readTextList(const cloud::Map& map, QAnyStringView key);
// The entries of a list that are maps; entries of other kinds are skipped.
std::vector<cloud::Map> readMapEntries(const cloud::Map& map, QAnyStringView key);

// A map from text to text that keeps its insertion order.
using TextMap = OrderedMap<QString>;
// The text form of any value: a text as it is, every other kind as its stored form on one line
// (3 gives "3", 2.5 gives "2.5", true gives "true", null gives "null").
QString textForm(const cloud::Value& value);
// The map under key (empty when missing) with every value turned into its text form.
TextMap readTextMap(const cloud::Map& map, QAnyStringView key);
cloud::Map textMapValue(const TextMap& texts);

// Lenient number reading: a number as it is; null 0; any other value by its text form, trimmed,
// stripped of every character but digits and points, and parsed (0 when it does not parse).
double coerceDouble(const cloud::Value& value);

// Writing dates: a backend timestamp, or null for an empty optional date.
cloud::Value timestampValue(const QDateTime& dateTime);
cloud::Value timestampValue(const std::optional<QDateTime>& dateTime);
cloud::List textList(const QStringList& texts);

} // namespace records
