/*
 * Supplies the time and the identifiers built from it. The current clock is one process-wide
 * atomic pointer, which ScopedClock swaps and later restores. Identifiers join a number that rises
 * for each prefix within the process to a random tail, which separates ids made by different
 * processes at the same moment.
 */
#include "Clock.h"

#include <QHash>

#include <sodium.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace cloud {

namespace {

class SystemClock : public Clock {
public:
    qint64 nowMicros() const override {
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
};

const SystemClock systemClock;
std::atomic<const Clock*> installed{&systemClock};

// Runs ahead when the clock stalls or steps back: after 1000, a now of 1000 gives 1001, and a now
// of 990 then gives 1002. The one mutex guards the maps of both callers.
qint64 nextUnique(QHash<QString, qint64>& last, const QString& prefix, qint64 now) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    qint64& previous = last[prefix];
    previous = now > previous ? now : previous + 1;
    return previous;
}

constexpr int randomLength = 10;

// Ten characters of a 32-letter alphabet: 50 random bits.
QString randomPart() {
    // The static makes the library initialise once, before the first draw, even when threads
    // arrive together.
    [[maybe_unused]] static const int ready = sodium_init();
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
    unsigned char bytes[randomLength];
    randombytes_buf(bytes, sizeof bytes);
    QString part(randomLength, Qt::Uninitialized);
    // Masking keeps five bits, so byte 200 picks index 8, 'i'. As 256 is a multiple of 32, no
    // letter is favoured.
    for (int i = 0; i < randomLength; ++i)
        part[i] = QLatin1Char(alphabet[bytes[i] & 31]);
    return part;
}

} // namespace

const Clock& Clock::current() {
    return *installed.load();
}

bool Clock::isInstalledByTest() {
    return installed.load() != &systemClock;
}

QDateTime Clock::dateTime() {
    return toDateTime(timestamp());
}

// Only the pointer is kept, so the clock must outlive the scope, and nested scopes must end in
// reverse order.
ScopedClock::ScopedClock(const Clock& clock) : previous_(installed.exchange(&clock)) {}

ScopedClock::~ScopedClock() {
    installed.store(previous_);
}

QDateTime toDateTime(Timestamp t) {
    // Microseconds below a whole millisecond are dropped, so 1999 becomes 1 and does not survive a
    // round trip.
    return QDateTime::fromMSecsSinceEpoch(t.micros / 1000);
}

Timestamp toTimestamp(const QDateTime& dateTime) {
    return Timestamp{dateTime.toMSecsSinceEpoch() * 1000};
}

qint64 Ids::uniqueMillis(const QString& prefix) {
    static QHash<QString, qint64> last;
    return nextUnique(last, prefix, Clock::millis());
}

qint64 Ids::uniqueMicros(const QString& prefix) {
    static QHash<QString, qint64> last;
    return nextUnique(last, prefix, Clock::micros());
}

QString Ids::millisId(const QString& prefix, const QString& label) {
    const QString labelPart = label.isEmpty() ? QString() : label + u'-';
    return prefix + u'-' + QString::number(uniqueMillis(prefix)) + u'-' + labelPart + randomPart();
}

QString Ids::microsId(const QString& prefix) {
    return prefix + u'-' + QString::number(uniqueMicros(prefix)) + u'-' + randomPart();
}

QString Ids::redrawn(const QString& id) {
    // Relies on the random part coming last in the id; the prefix, number and label stay as they
    // were.
    return id.left(id.size() - randomLength) + randomPart();
}

} // namespace cloud
