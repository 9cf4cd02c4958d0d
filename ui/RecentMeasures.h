#pragma once

#include <array>
#include <optional>
#include <utility>

namespace ui {

// The last few answers of a costly text measurement, by what was asked: a layout asks a widget about
// the same few widths many times over, and laying out text is what a page's layout spends most on.
// The key holds everything the answer depends on (text, font, width...), so a change misses by itself.
template <typename Key, typename Value, int size = 4>
class RecentMeasures {
public:
    template <typename Measure>
    const Value& get(const Key& key, Measure&& measure) {
        for (const auto& entry : entries_) {
            if (entry && entry->first == key)
                return entry->second;
        }
        auto& slot = entries_[next_];
        next_ = (next_ + 1) % size;
        slot.emplace(key, measure());
        return slot->second;
    }

private:
    std::array<std::optional<std::pair<Key, Value>>, size> entries_;
    int next_ = 0;
};

} // namespace ui
