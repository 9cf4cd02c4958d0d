#pragma once

#include <QDateTime>
#include <QList>

#include <algorithm>

// A copy of the records with the newest time first; records of equal times keep their order.
template <class Entry> QList<Entry> newestFirst(QList<Entry> entries, QDateTime Entry::*time) {
    std::stable_sort(entries.begin(), entries.end(),
                     [time](const Entry& a, const Entry& b) { return a.*time > b.*time; });
    return entries;
}
