#pragma once

#include "cloud/Value.h"

#include <algorithm>
#include <bit>

// Same kinds all the way down, doubles bit for bit (NaN, -0.0), map entries in the same order: stricter
// than Value::operator==, which lets 1 equal 1.0 and ignores key order.
inline bool sameExactly(const cloud::Value& a, const cloud::Value& b) {
    using namespace cloud;
    if (a.kind() != b.kind())
        return false;
    if (auto d = a.get<double>())
        return std::bit_cast<quint64>(*d) == std::bit_cast<quint64>(*b.get<double>());
    if (auto list = a.get<List>()) {
        const List& other = *b.get<List>();
        return list->size() == other.size() &&
               std::equal(list->begin(), list->end(), other.begin(), sameExactly);
    }
    if (auto map = a.get<Map>()) {
        const Map& other = *b.get<Map>();
        return map->size() == other.size() &&
               std::equal(map->begin(), map->end(), other.begin(), [](const auto& x, const auto& y) {
                   return x.first == y.first && sameExactly(x.second, y.second);
               });
    }
    return a == b;
}
