/*
 * Tests that a ScopedClock replaces the real time with a fixed one until it goes out of scope, and
 * that identifiers made from a standing clock still differ.
 */
#include "cloud/Clock.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace cloud;

TEST(Clock, AFixedClockIsWhatEveryoneReads) {
    FixedClock fixed(1'700'000'000'123'456);
    {
        ScopedClock installed(fixed);
        EXPECT_EQ(Clock::micros(), 1'700'000'000'123'456);
        EXPECT_EQ(Clock::millis(), 1'700'000'000'123);
        fixed.advance(1000);
        EXPECT_EQ(Clock::timestamp().micros, 1'700'000'000'124'456);
    }
    // The scope has ended, so the real clock is read again; the fixed time lay in 2023.
    EXPECT_GT(Clock::millis(), 1'700'000'000'124);
}

TEST(Ids, KeepThePrefixAndTimeAndAddARandomPart) {
    FixedClock fixed(1'800'000'000'000'000);
    ScopedClock installed(fixed);
    const QRegularExpression form("^lead-1800000000000-[a-z2-7]{10}$");
    const QString first = Ids::millisId("lead");
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    // Within one process the time part still moves on by one on a tie; each prefix has its own.
    EXPECT_TRUE(Ids::millisId("lead").startsWith("lead-1800000000001-"));
    // The last lead identifier took 1800000000001, yet task starts at the clock's own millisecond.
    EXPECT_TRUE(Ids::millisId("task").startsWith("task-1800000000000-"));
    EXPECT_TRUE(Ids::millisId("audit", "booked-event").startsWith("audit-1800000000000-booked-event-"));
    EXPECT_TRUE(Ids::microsId("analytics").startsWith("analytics-1800000000000000-"));
    QSet<QString> seen;
    QSet<QString> randomParts;
    for (int i = 0; i < 1000; ++i) {
        const QString id = Ids::microsId("analytics");
        seen.insert(id);
        // The last ten characters are the random part, gathered apart from the moving time part.
        randomParts.insert(id.right(10));
    }
    EXPECT_EQ(seen.size(), 1000);
    EXPECT_EQ(randomParts.size(), 1000) << "the random part alone keeps them apart";
    // Time moving past the handed-out values is used again as it is.
    fixed.advance(10'000'000);
    // 10,000,000 microseconds are 10,000 milliseconds, which is past the 1800000000001 given out
    // last.
    EXPECT_TRUE(Ids::millisId("lead").startsWith("lead-1800000010000-"));

    const QString again = Ids::redrawn(first);
    EXPECT_TRUE(form.match(again).hasMatch()) << again.toStdString();
    EXPECT_NE(again, first);
}
