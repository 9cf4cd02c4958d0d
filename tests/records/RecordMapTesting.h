#pragma once

#include "cloud/Clock.h"
#include "cloud/Value.h"
#include "records/MapReader.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

// Shared checks of record map forms: key order, read-back and which key a failed read names.
namespace recordtesting {

inline QStringList keysOf(const cloud::Map& map) {
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    return keys;
}

// A fixed "now" (2026-03-02 09:30:00.123 UTC) for readers that fill in the time of reading.
inline constexpr qint64 nowMicros = 1'772'443'800'123'000;
inline QDateTime now() {
    return QDateTime::fromMSecsSinceEpoch(nowMicros / 1000);
}
inline QDateTime at(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs);
}

struct RoundTrip {
    QStringList keys;
    bool readsBackEqual = false;
};

template <class T> RoundTrip roundTrip(const T& sample) {
    const cloud::Map map = sample.toMap();
    return {keysOf(map), T::fromMap(map) == sample};
}

template <class T> RoundTrip roundTripWithId(const T& sample) {
    const cloud::Map map = sample.toMap();
    return {keysOf(map), T::fromMap(sample.id, map) == sample};
}

// One stored value of the wrong kind and the reader that must refuse it.
struct WrongKind {
    const char* record;
    const char* key;
    cloud::Value value;
    std::function<void(const cloud::Map&)> read;
};

inline void expectEveryWrongKindFails(const std::vector<WrongKind>& cases) {
    for (const WrongKind& c : cases) {
        const cloud::Map data{{c.key, c.value}};
        try {
            c.read(data);
            ADD_FAILURE() << c.record << " accepted " << cloud::toText(c.value).toStdString() << " as \""
                          << c.key << "\"";
        } catch (const records::RecordTypeError& error) {
            EXPECT_EQ(error.key(), QString::fromLatin1(c.key)) << c.record;
        }
    }
}

} // namespace recordtesting
