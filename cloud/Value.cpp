/*
 * Holds the value tree that documents are made of and turns it into JSON text and back. A map is a
 * vector of entries with unique keys, searched from the front, so its order survives storage while
 * lookups cost time linear in its size. toJson() and fromJson() recurse through lists and maps and
 * mirror each other: what one tags or escapes, the other must recognise, so a change to either
 * needs its counterpart. encodeDocument() and decodeDocument() wrap them for whole documents,
 * whose outermost value has to be a map.
 */
#include "Value.h"

#include "CloudError.h"
#include "Json.h"

#include <QHash>

#include <cmath>
#include <limits>

namespace cloud {

// Goes through set() rather than copying the list, because the other methods rely on unique keys:
// {{"a", 1}, {"a", 2}} gives the one entry a = 2.
Map::Map(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries)
        set(key, value);
}

const Value* Map::find(QAnyStringView key) const {
    for (const auto& entry : entries_)
        if (QAnyStringView::equal(entry.first, key))
            return &entry.second;
    return nullptr;
}

Value* Map::find(QAnyStringView key) {
    return const_cast<Value*>(std::as_const(*this).find(key));
}

// A missing key yields one shared static null, so lookups can be chained without inserting
// anything. A reference to a found value points into the entry vector and lasts only until entries
// are added or removed.
const Value& Map::operator[](QAnyStringView key) const {
    static const Value null;
    const Value* found = find(key);
    return found ? *found : null;
}

void Map::set(const QString& key, Value value) {
    if (Value* existing = find(key))
        *existing = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

bool Map::remove(QAnyStringView key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (QAnyStringView::equal(it->first, key)) {
            // Erasing invalidates the iterator, so the loop must end here; keys are unique, so no
            // second match can follow.
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

Map Map::fromEntries(std::vector<Entry> entries) {
    Map map;
    // Small maps, the usual case, are searched; large ones look their keys up in a hash.
    constexpr std::size_t searchedSize = 16;
    if (entries.size() <= searchedSize) {
        for (Entry& entry : entries)
            map.set(entry.first, std::move(entry.second));
        return map;
    }
    map.entries_.reserve(entries.size());
    // Maps a key to its index in map.entries_. For keys starting a, b, a the indexes are a = 0 and
    // b = 1, and the third entry overwrites the value at 0 instead of being appended.
    QHash<QString, std::size_t> positions;
    positions.reserve(qsizetype(entries.size()));
    for (Entry& entry : entries) {
        const auto place = positions.constFind(entry.first);
        if (place != positions.constEnd()) {
            map.entries_[*place].second = std::move(entry.second);
        } else {
            // Must come before the push: size() is still the index the entry is about to get, and
            // entry.first has not been moved from yet.
            positions.insert(entry.first, map.entries_.size());
            map.entries_.push_back(std::move(entry));
        }
    }
    return map;
}

bool Map::operator==(const Map& other) const {
    // With equal sizes and unique keys, finding every key of this map in the other one is enough;
    // the other cannot hold an extra key.
    if (size() != other.size())
        return false;
    for (const auto& [key, value] : entries_) {
        const Value* theirs = other.find(key);
        if (!theirs || !(*theirs == value))
            return false;
    }
    return true;
}

std::optional<double> Value::number() const {
    if (auto i = get<qint64>())
        return double(*i);
    if (auto d = get<double>())
        return *d;
    return std::nullopt;
}

// Two integers are compared as integers, since as doubles 9007199254740992 and 9007199254740993
// would come out equal. A mixed pair goes through double, so 1 equals 1.0. NaN equals nothing, not
// even itself, so a list or map holding one differs from its own copy.
bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        if (kind() == Kind::Integer && other.kind() == Kind::Integer)
            return *get<qint64>() == *other.get<qint64>();
        return *number() == *other.number();
    }
    // The variant compares the kind first and then the content. Lists and maps compare their items
    // with this operator again, so [1] equals [1.0].
    return data_ == other.data_;
}

QString Value::kindName(Kind kind) {
    switch (kind) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return QStringLiteral("bool");
    case Kind::Integer: return QStringLiteral("integer");
    case Kind::Double: return QStringLiteral("double");
    case Kind::Text: return QStringLiteral("text");
    case Kind::Timestamp: return QStringLiteral("timestamp");
    case Kind::ServerTimestamp: return QStringLiteral("server timestamp");
    case Kind::List: return QStringLiteral("list");
    case Kind::Map: return QStringLiteral("map");
    }
    return {};
}

namespace {

constexpr const char* timestampTag = "$timestamp";
constexpr const char* serverTimestampTag = "$serverTimestamp";
constexpr const char* doubleTag = "$double";

nlohmann::ordered_json tagged(const char* tag, nlohmann::ordered_json value) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[tag] = std::move(value);
    return object;
}

// JSON has no literal for NaN or the infinities, and the library would write them as null, losing
// the kind.
nlohmann::ordered_json nonFiniteDouble(double d) {
    if (std::isnan(d))
        return tagged(doubleTag, "NaN");
    return tagged(doubleTag, d > 0 ? "Infinity" : "-Infinity");
}

// The tag and the type of its content must both fit: {"$timestamp": "5"} falls through to the
// throw just like an unknown tag.
Value fromTagged(const std::string& tag, const nlohmann::ordered_json& inner) {
    if (tag == timestampTag && inner.is_number_integer())
        return Timestamp{inner.get<qint64>()};
    if (tag == serverTimestampTag && inner.is_boolean())
        return ServerTimestamp{};
    if (tag == doubleTag && inner.is_string()) {
        const auto text = inner.get<std::string>();
        if (text == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
    }
    throw CloudError("invalid-argument", QStringLiteral("Stored value has an unknown kind tag."));
}

} // namespace

nlohmann::ordered_json toJson(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::Null: return nullptr;
    case Value::Kind::Bool: return *value.get<bool>();
    case Value::Kind::Integer: return *value.get<qint64>();
    case Value::Kind::Double: {
        // A finite double keeps its kind in the text because the library writes 1.0 as "1.0",
        // which parses as a float again and not as an integer.
        const double d = *value.get<double>();
        return std::isfinite(d) ? nlohmann::ordered_json(d) : nonFiniteDouble(d);
    }
    case Value::Kind::Text: return value.get<QString>()->toStdString();
    case Value::Kind::Timestamp: return tagged(timestampTag, value.get<Timestamp>()->micros);
    case Value::Kind::ServerTimestamp: return tagged(serverTimestampTag, true);
    case Value::Kind::List: {
        auto array = nlohmann::ordered_json::array();
        for (const auto& item : *value.get<List>())
            array.push_back(toJson(item));
        return array;
    }
    case Value::Kind::Map: {
        // Map keys are unique and the "$" escape keeps them so: entries are appended without a search.
        const Map& map = *value.get<Map>();
        nlohmann::ordered_json::object_t object;
        object.reserve(std::size_t(map.size()));
        for (const auto& [key, item] : map) {
            // Escaping adds exactly one "$" and fromJson() removes exactly one: "$x" is stored as
            // "$$x", and "$$x" as "$$$x".
            std::string stored = key.toStdString();
            if (stored.starts_with('$'))
                stored.insert(stored.begin(), '$');
            object.nlohmann::ordered_json::object_t::Container::emplace_back(std::move(stored), toJson(item));
        }
        return nlohmann::ordered_json(std::move(object));
    }
    }
    return nullptr;
}

Value fromJson(const nlohmann::ordered_json& json) {
    using Type = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case Type::null: return Value();
    case Type::boolean: return json.get<bool>();
    case Type::number_integer: return json.get<qint64>();
    // The parser gives non-negative integers this type, so a plain 5 arrives here. The range is
    // checked before the cast; 9223372036854775807 is the largest number accepted.
    case Type::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw CloudError("invalid-argument", QStringLiteral("Stored integer does not fit in 64 bits."));
        return qint64(u);
    }
    case Type::number_float: return json.get<double>();
    case Type::string: return QString::fromStdString(json.get_ref<const std::string&>());
    case Type::array: {
        List list;
        list.reserve(json.size());
        for (const auto& item : json)
            list.push_back(fromJson(item));
        return list;
    }
    case Type::object: {
        // Only an object with a single key can be a tagged value. {"$$timestamp": 5} has an
        // escaped key and becomes a map with the key "$timestamp".
        if (json.size() == 1) {
            const std::string& tag = json.begin().key();
            if (tag.starts_with('$') && !tag.starts_with("$$"))
                return fromTagged(tag, json.begin().value());
        }
        std::vector<Map::Entry> entries;
        entries.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
            const std::string& key = it.key();
            // Reached with a bare "$" only when there are several keys, as in {"$timestamp": 5,
            // "a": 1}; toJson() never writes such an object.
            if (key.starts_with('$') && !key.starts_with("$$"))
                throw CloudError("invalid-argument", QStringLiteral("Stored map has an unknown kind tag."));
            entries.emplace_back(QString::fromStdString(key.starts_with('$') ? key.substr(1) : key),
                                 fromJson(it.value()));
        }
        return Map::fromEntries(std::move(entries));
    }
    case Type::binary:
    case Type::discarded: break;
    }
    throw CloudError("invalid-argument", QStringLiteral("Stored value has an unknown kind."));
}

// Entries are written in map order, so two maps that compare equal can still give different bytes.
QByteArray encodeDocument(const Map& map) {
    return QByteArray::fromStdString(toJson(map).dump());
}

Map decodeDocument(const QByteArray& text) {
    const auto unreadable = [] {
        return CloudError("data-loss", QStringLiteral("A stored document is not readable."));
    };
    nlohmann::ordered_json json;
    try {
        json = parseJson(text);
    } catch (const JsonError&) {
        throw unreadable();
    }
    if (!json.is_object())
        throw unreadable();
    Value value = fromJson(json);
    // A one-key object with a tag is a value, not a document.
    if (!value.get<Map>())
        throw unreadable();
    // get() returns a pointer into the local value, so without the move the whole map would be
    // copied.
    return std::move(*value.get<Map>());
}

QString toText(const Value& value) {
    return QString::fromStdString(toJson(value).dump());
}

} // namespace cloud
