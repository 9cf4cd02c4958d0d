#pragma once

// Shared checks of record map forms: key order, the stored round trip and refused kinds.

#include "records/MapReader.h"

#include "cloud/Clock.h"
#include "cloud/Value.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <utility>
#include <vector>

namespace recordchecks {

// A fixed "now" for the readers' default dates.
inline constexpr qint64 nowMillis = 1'760'000'000'000;

struct FixedNow {
    cloud::FixedClock clock{nowMillis * 1000};
    cloud::ScopedClock installed{clock};
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000); }
};

inline QDateTime at(qint64 millis) {
    return QDateTime::fromMSecsSinceEpoch(millis);
}

inline QStringList keysOf(const cloud::Map& map) {
    QStringList keys;
    for (const auto& entry : map)
        keys << entry.first;
    return keys;
}

// The map as it comes back from the stored document form.
inline cloud::Map stored(const cloud::Map& map) {
    return cloud::decodeDocument(cloud::encodeDocument(map));
}

using KeyValues = std::vector<std::pair<QString, cloud::Value>>;

// Every (key, value) alone in a document must fail the read, naming that key.
template <class Read> void expectRefused(Read read, const KeyValues& cases) {
    for (const auto& [key, value] : cases) {
        try {
            read(cloud::Map{{key, value}});
            ADD_FAILURE() << key.toStdString() << " = " << cloud::toText(value).toStdString()
                          << " was accepted";
        } catch (const records::RecordTypeError& error) {
            EXPECT_EQ(error.key(), key);
        }
    }
}

} // namespace recordchecks
