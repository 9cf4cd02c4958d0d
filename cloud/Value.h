#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace cloud {

// A point in time, in microseconds since the Unix epoch.
struct Timestamp {
    qint64 micros = 0;
    auto operator<=>(const Timestamp&) const = default;
};

// Write-only placeholder: the backend replaces it with the commit time of the write.
struct ServerTimestamp {
    bool operator==(const ServerTimestamp&) const = default;
};

class Value;
using List = std::vector<Value>;

// A map with text keys that keeps insertion order (key order is part of stored documents and exports).
class Map {
public:
    using Entry = std::pair<QString, Value>;

    Map() = default;
    Map(std::initializer_list<Entry> entries);

    const Value* find(QAnyStringView key) const;
    Value* find(QAnyStringView key);
    bool contains(QAnyStringView key) const { return find(key) != nullptr; }
    // The value under key, or null when the key is missing.
    const Value& operator[](QAnyStringView key) const;
    // Replaces the value in place when the key exists, else appends it.
    void set(const QString& key, Value value);
    bool remove(QAnyStringView key);
    // The entries in their order, built in linear time: a repeated key keeps its first place and takes
    // its last value.
    static Map fromEntries(std::vector<Entry> entries);

    qsizetype size() const;
    bool empty() const;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }

    // Same keys with equal values, in any order.
    bool operator==(const Map& other) const;

private:
    std::vector<Entry> entries_;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, Text, Timestamp, ServerTimestamp, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(qint64(i)) {}
    Value(qint64 i) : data_(i) {}
    Value(double d) : data_(d) {}
    Value(QString s) : data_(std::move(s)) {}
    Value(const char* s) : data_(QString::fromUtf8(s)) {}
    Value(Timestamp t) : data_(t) {}
    Value(ServerTimestamp t) : data_(t) {}
    Value(List l) : data_(std::move(l)) {}
    Value(Map m) : data_(std::move(m)) {}

    Kind kind() const { return Kind(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }

    // The stored alternative, or nullptr when the value holds another kind.
    template <class T>
    const T* get() const {
        return std::get_if<T>(&data_);
    }
    template <class T>
    T* get() {
        return std::get_if<T>(&data_);
    }
    // An integer or a double as a double; nullopt for every other kind.
    std::optional<double> number() const;

    // Equal kinds with equal values; an integer and a double are equal when their values are.
    bool operator==(const Value& other) const;

    static QString kindName(Kind kind);

private:
    std::variant<std::monostate, bool, qint64, double, QString, Timestamp, ServerTimestamp, List, Map> data_;
};

// Defined once Value is complete: clang needs the entry type whole to count the entries.
inline qsizetype Map::size() const {
    return qsizetype(entries_.size());
}
inline bool Map::empty() const {
    return entries_.empty();
}

// The stored form. Timestamps, placeholders and non-finite doubles become tagged objects ({"$timestamp": n});
// a map key that starts with "$" is stored with one more "$" in front, so tags never meet real keys.
nlohmann::ordered_json toJson(const Value& value);
// Throws CloudError "invalid-argument" for an unknown tag or a number outside 64 bits.
Value fromJson(const nlohmann::ordered_json& json);

QByteArray encodeDocument(const Map& map);
// Throws CloudError "data-loss" when the text is not a stored document (also one nested deeper than
// outside JSON may be, see Json.h).
Map decodeDocument(const QByteArray& text);

// Readable text form for messages and debugging: the stored JSON on one line.
QString toText(const Value& value);

} // namespace cloud
