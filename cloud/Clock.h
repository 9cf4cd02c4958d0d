#pragma once

#include <QDateTime>
#include <QString>

#include "Value.h"

namespace cloud {

// The one source of "now" for the whole system. Tests install a fixed clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMicros() const = 0;

    // The installed clock (the system clock unless a test installed another).
    static const Clock& current();
    static qint64 micros() { return current().nowMicros(); }
    static qint64 millis() { return current().nowMicros() / 1000; }
    static Timestamp timestamp() { return Timestamp{micros()}; }
    static QDateTime dateTime();
    // Whether a test installed a clock in place of the system's: an engine whose time comes from its
    // database takes the installed clock's instead.
    static bool isInstalledByTest();
};

// A clock that stands still until told otherwise.
class FixedClock : public Clock {
public:
    explicit FixedClock(qint64 micros) : micros_(micros) {}
    qint64 nowMicros() const override { return micros_.load(); }
    void set(qint64 micros) { micros_ = micros; }
    void advance(qint64 micros) { micros_ += micros; }

private:
    std::atomic<qint64> micros_;
};

// Installs a clock for the lifetime of this object.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* previous_;
};

QDateTime toDateTime(Timestamp t);
Timestamp toTimestamp(const QDateTime& dateTime);

// Identifiers of the form "prefix-<number>-<random>". The number is the current time in milliseconds (or
// microseconds); when the previous identifier of that prefix already used it, it moves on by one, so no
// value is handed out twice in a process. The random part (libsodium) keeps apart the identifiers that
// other processes and machines make in the same millisecond.
class Ids {
public:
    static qint64 uniqueMillis(const QString& prefix);
    static qint64 uniqueMicros(const QString& prefix);
    // "prefix-<milliseconds>-<random>", or "prefix-<milliseconds>-label-<random>" with a label.
    static QString millisId(const QString& prefix, const QString& label = {});
    static QString microsId(const QString& prefix);
    // The identifier with its random part drawn again: for a creation that found the identifier taken.
    static QString redrawn(const QString& id);
};

} // namespace cloud
