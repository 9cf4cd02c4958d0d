#include "cloud/Clock.h"

#include <gtest/gtest.h>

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
    EXPECT_GT(Clock::millis(), 1'700'000'000'124);
}

TEST(Ids, NeverRepeatWithinOneMillisecond) {
    FixedClock fixed(1'800'000'000'000'000);
    ScopedClock installed(fixed);
    EXPECT_EQ(Ids::millisId("lead"), "lead-1800000000000");
    EXPECT_EQ(Ids::millisId("lead"), "lead-1800000000001");
    // Another prefix has its own sequence.
    EXPECT_EQ(Ids::millisId("task"), "task-1800000000000");
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(Ids::microsId("analytics"));
    EXPECT_EQ(seen.size(), 1000);
    // Time moving past the handed-out values is used again as it is.
    fixed.advance(10'000'000);
    EXPECT_EQ(Ids::millisId("lead"), "lead-1800000010000");
}
