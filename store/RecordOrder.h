#pragma once

#include <QDateTime>
#include <QList>

#include <QString>

#include <algorithm>

// A copy of the records with the newest time first; records of equal times keep their order.
template <class Entry> QList<Entry> newestFirst(QList<Entry> entries, QDateTime Entry::*time) {
    std::stable_sort(entries.begin(), entries.end(),
                     [time](const Entry& a, const Entry& b) { return a.*time > b.*time; });
    return entries;
}

// The entries with identifier `from` take `to`: their document was created under another identifier,
// the one the creation found free. True when an entry changed.
template <class Entry> bool renameEntry(QList<Entry>& entries, const QString& from, const QString& to) {
    bool renamed = false;
    for (Entry& entry : entries)
        if (from != to && entry.id == from) {
            entry.id = to;
            renamed = true;
        }
    return renamed;
}
