/*
 * Checks how a weekly slot label such as a weekday and a time becomes a dated one, and which
 * moment it stands for. The current time is passed in, while the student's zone comes from the
 * local time zone and the consultancy's zone from the settings, so each check sets up both before
 * calling. Labels that cannot be read come back unchanged as text, or as an empty optional when a
 * start time is asked for.
 */
#include "ScopedTimeZone.h"

#include "shell/ConsultationSlotDate.h"

#include "cloud/Settings.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds the fixed moments in UTC, so their meaning does not shift with the local zone that the
// tests change.
QDateTime utc(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

TEST(ConsultationSlotDate, AWeeklyLabelReadsAsTheDateItNextFallsOnWithTheZoneWhereClocksDiffer) {
    // Each row gives the student's zone, the consultancy's zone, the current moment, the label and
    // the expected text. The pair at 12:00 and 11:29 shows the turning point: a slot later today
    // keeps today's date, and one already past moves on seven days. The year appears only in the
    // row where the slot falls in the next one.
    const struct {
        const char* student;
        const char* consultancy;
        QDateTime now;
        const char* label;
        const char* shown;
    } cases[] = {
        // Wednesday 16 December 2026 at noon; London is on UTC in winter.
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "Monday, 10:00 AM", "Monday 21 December, 10:00 AM"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "Wednesday, 11:30 AM",
         "Wednesday 23 December, 11:30 AM"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 11, 29), "Wednesday, 11:30 AM",
         "Wednesday 16 December, 11:30 AM"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "friday, 1 pm · Advisor One",
         "Friday 18 December, 1:00 PM · Advisor One"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "Thursday 16:00", "Thursday 17 December, 4:00 PM"},
        {"UTC", "Europe/London", utc(2026, 12, 30, 12), "Monday, 10:00 AM",
         "Monday 4 January 2027, 10:00 AM"},
        // A student in Colombo reads the consultancy's zone named; in summer London differs from UTC.
        {"Asia/Colombo", "Europe/London", utc(2026, 12, 16, 12), "Monday, 10:00 AM · Amy",
         "Monday 21 December, 10:00 AM London time · Amy"},
        {"UTC", "Europe/London", utc(2026, 7, 1, 12), "Monday, 10:00 AM",
         "Monday 6 July, 10:00 AM London time"},
        {"Europe/London", "Europe/London", utc(2026, 7, 1, 12), "Monday, 10:00 AM",
         "Monday 6 July, 10:00 AM"},
        {"UTC", "America/New_York", utc(2026, 12, 16, 12), "Tuesday, 2:00 PM",
         "Tuesday 22 December, 2:00 PM New York time"},
        // Labels that name no weekday and time stay as they are.
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "Mon 9", "Mon 9"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "Monday, 13:00 PM", "Monday, 13:00 PM"},
        {"UTC", "Europe/London", utc(2026, 12, 16, 12), "By appointment", "By appointment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.student) + " " + c.label);
        ScopedTimeZone local(c.student);
        // Starts from the current settings in each round and changes only the zone, so one row's
        // consultancy does not carry over to the next.
        cloud::Settings settings = cloud::Settings::current();
        settings.set("consultations/time_zone", c.consultancy);
        cloud::ScopedSettings scoped(settings);
        // Some labels contain a middle dot, which is not ASCII, so both texts are decoded as
        // UTF-8.
        EXPECT_EQ(datedSlotLabel(QString::fromUtf8(c.label), c.now), QString::fromUtf8(c.shown));
    }
}

// The local zone is UTC, where it is still Wednesday, so a search that used the student's day or
// clock would give a different moment.
TEST(ConsultationSlotDate, TheNextStartIsAfterNowInTheConsultancysZone) {
    ScopedTimeZone local("UTC");
    cloud::Settings settings = cloud::Settings::current();
    settings.set("consultations/time_zone", "Asia/Colombo");
    cloud::ScopedSettings scoped(settings);
    // Wednesday 16 December at 23:00 UTC is already Thursday 04:30 in Colombo.
    const std::optional<QDateTime> start = nextSlotStart("Thursday, 10:00 AM", utc(2026, 12, 16, 23));
    ASSERT_TRUE(start.has_value());
    // 10:00 in Colombo is 04:30 UTC, as the zone is five and a half hours ahead. The slot is thus
    // only five and a half hours after the given moment and must not be pushed to the following
    // week.
    EXPECT_EQ(start->toUTC(), utc(2026, 12, 17, 4, 30));
    EXPECT_FALSE(nextSlotStart("Someday", utc(2026, 12, 16, 23)).has_value());
}

} // namespace
