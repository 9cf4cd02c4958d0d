#pragma once

#include <QString>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace records {

// A map with text keys that keeps the order in which keys were first added. The maps of a student
// are small (a few dozen entries), so lookups scan.
template <class V> class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries)
            set(entry.first, entry.second);
    }

    // Replaces the value in place when the key exists, else appends the entry.
    void set(const QString& key, V value) {
        if (V* existing = find(key))
            *existing = std::move(value);
        else
            entries_.emplace_back(key, std::move(value));
    }
    // The value under key, appended with a default value when missing.
    V& operator[](const QString& key) {
        if (V* existing = find(key))
            return *existing;
        return entries_.emplace_back(key, V{}).second;
    }
    const V* find(const QString& key) const {
        auto it =
            std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
        return it == entries_.end() ? nullptr : &it->second;
    }
    V* find(const QString& key) { return const_cast<V*>(std::as_const(*this).find(key)); }
    V value(const QString& key, const V& fallback = V{}) const {
        const V* found = find(key);
        return found ? *found : fallback;
    }
    bool contains(const QString& key) const { return find(key) != nullptr; }
    bool remove(const QString& key) {
        return std::erase_if(entries_, [&](const Entry& e) { return e.first == key; }) > 0;
    }
    void clear() { entries_.clear(); }

    qsizetype size() const { return qsizetype(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }

    // Same entries in the same order.
    bool operator==(const OrderedMap&) const = default;

private:
    std::vector<Entry> entries_;
};

} // namespace records
