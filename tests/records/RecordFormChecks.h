#pragma once

// Checks of record map forms beside the shared ones: the stored round trip, a fixed clock and a
// compact table of refused kinds.

#include "RecordMapTesting.h"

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

inline constexpr qint64 nowMillis = recordtesting::nowMicros / 1000;

// Installs the shared fixed "now" for the readers' default dates while it lives.
struct FixedNow {
    cloud::FixedClock clock{recordtesting::nowMicros};
    cloud::ScopedClock installed{clock};
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(clock.nowMicros() / 1000); }
};

using recordtesting::at;
using recordtesting::keysOf;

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
