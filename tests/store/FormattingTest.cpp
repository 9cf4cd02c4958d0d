/*
 * Checks the store's formatting helpers with tables of inputs and exact labels, chosen at the
 * limits where a unit, a rounding or a bound changes. The helpers are called directly without a
 * store; a fixed clock is installed just for the label that depends on the current time.
 */
#include "store/Formatting.h"

#include "cloud/Clock.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

} // namespace

TEST(Formatting, LastSeen) {
    const QDateTime now = at(2026, 12, 15, 12, 0);
    // The clock counts microseconds, hence the factor 1000. It is declared before the scope that
    // installs it, so it outlives the installation.
    cloud::FixedClock fixed(now.toMSecsSinceEpoch() * 1000);
    cloud::ScopedClock installed(fixed);
    // Elapsed time is cut down to whole units: 61 minutes give "1h" and 23 hours 59 minutes stay
    // "23h". Anything under a minute counts as active, and so does a time in the future.
    const std::vector<std::pair<std::optional<QDateTime>, QString>> cases = {
        {std::nullopt, "Never active"},
        {now.addSecs(-59), "Active now"},
        {now.addDays(1), "Active now"},
        {now.addSecs(-5 * 60), "5m ago"},
        {now.addSecs(-61 * 60), "1h ago"},
        {now.addSecs(-(23 * 60 + 59) * 60), "23h ago"},
        {now.addSecs(-24 * 3600), "1d ago"},
        {now.addDays(-9), "9d ago"},
    };
    for (const auto& [when, label] : cases)
        EXPECT_EQ(formatLastSeen(when), label);
}

TEST(Formatting, DatesAndClockTimes) {
    EXPECT_EQ(formatCalendarDate(at(2026, 3, 29)), "29 Mar 2026");
    EXPECT_EQ(formatCalendarDate(at(2027, 1, 5)), "5 Jan 2027");
    // An invalid date gives an empty text instead of a placeholder.
    EXPECT_EQ(formatCalendarDate(QDateTime()), "");
    EXPECT_EQ(formatFileDate(at(2026, 3, 9)), "2026-03-09");
    const std::vector<std::pair<QTime, QString>> clock = {
        {QTime(0, 0), "12:00 AM"}, {QTime(0, 5), "12:05 AM"}, {QTime(12, 0), "12:00 PM"},
        {QTime(12, 30), "12:30 PM"}, {QTime(13, 7), "1:07 PM"}, {QTime(23, 59), "11:59 PM"},
    };
    for (const auto& [time, label] : clock)
        EXPECT_EQ(formatClockTime(QDateTime(QDate(2026, 1, 1), time)), label);
}

TEST(Formatting, DurationLabels) {
    // A missing duration differs from a zero one. From 24 hours on only whole days are shown, so
    // 47 hours are "1d"; below that, zero minutes are dropped.
    const std::vector<std::pair<std::optional<microseconds>, QString>> cases = {
        {std::nullopt, "Awaiting first reply"},
        {minutes(0), "0m"},
        {minutes(59), "59m"},
        {minutes(60), "1h"},
        {minutes(61), "1h 1m"},
        {minutes(90), "1h 30m"},
        {hours(23) + minutes(59), "23h 59m"},
        {hours(24), "1d"},
        {hours(47), "1d"},
        {hours(72) + minutes(5), "3d"},
    };
    for (const auto& [duration, label] : cases)
        EXPECT_EQ(formatDurationLabel(duration), label);
}

TEST(Formatting, FileSizes) {
    // The unit is chosen before rounding, so 1048575 bytes are still "1024 KB". One decimal is
    // shown below 10 units: 10239 bytes round to "10.0 KB", while 10240 give "10 KB". GB is the
    // largest unit, and negative sizes count as 0.
    const std::vector<std::pair<qint64, QString>> cases = {
        {-1, "0 B"},          {0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},
        {1024, "1.0 KB"},     {1536, "1.5 KB"},     {10 * 1024 - 1, "10.0 KB"}, {10240, "10 KB"},
        {1048575, "1024 KB"}, {5000000, "4.8 MB"},  {qint64(3) << 40, "3072 GB"},
    };
    for (const auto& [bytes, label] : cases)
        EXPECT_EQ(formatFileSize(bytes), label) << bytes;
}

TEST(Formatting, MoneyAmounts) {
    // Rounding to whole pounds comes before grouping, so 999.5 becomes 1000 and gains its comma.
    // Negative amounts and NaN both show as zero.
    const std::vector<std::pair<double, QString>> cases = {
        {-5, "GBP 0"},        {0, "GBP 0"},          {0.4, "GBP 0"},    {0.5, "GBP 1"},
        {999, "GBP 999"},     {999.5, "GBP 1,000"},  {1234.5, "GBP 1,235"}, {12345, "GBP 12,345"},
        {1000000, "GBP 1,000,000"}, {std::nan(""), "GBP 0"},
    };
    for (const auto& [amount, label] : cases)
        EXPECT_EQ(formatMoneyAmount(amount), label) << amount;
}

TEST(Formatting, CalendarMonths) {
    // The day is kept where the target month has it and otherwise falls to that month's last day.
    // 29 February therefore goes to 29 March, not to the 31st.
    EXPECT_EQ(addCalendarMonths(at(2026, 12, 31, 10, 15), 1), at(2027, 1, 31, 10, 15));
    EXPECT_EQ(addCalendarMonths(at(2026, 3, 31), 1), at(2026, 4, 30));
    EXPECT_EQ(addCalendarMonths(at(2028, 2, 29), 1), at(2028, 3, 29));
    EXPECT_EQ(addCalendarMonths(at(2027, 1, 31), 1), at(2027, 2, 28));
    EXPECT_EQ(addCalendarMonths(at(2028, 1, 31), 1), at(2028, 2, 29));
    EXPECT_EQ(daysInMonth(2026, 12), 31);
    // 2100 is divisible by 100 but not by 400, so it is no leap year.
    EXPECT_EQ(daysInMonth(2100, 2), 28);
}

TEST(Formatting, DialogSizes) {
    // The window's width less 32 applies between a floor of 280 and the wanted width: 400 gives
    // 368, while 300 would give 268 and is raised to 280.
    EXPECT_EQ(responsiveDialogWidth(QSizeF(400, 800), 560), 368);
    EXPECT_EQ(responsiveDialogWidth(QSizeF(300, 800), 560), 280);
    EXPECT_EQ(responsiveDialogWidth(QSizeF(1280, 800), 560), 560);
    // The last argument is taken off the resulting width: 560 - 48 = 512.
    EXPECT_EQ(responsiveDialogFullWidth(QSizeF(1280, 800), 560, 48), 512);
    EXPECT_EQ(responsiveDialogMaxHeight(QSizeF(1000, 200)), 220);
    EXPECT_EQ(responsiveDialogMaxHeight(QSizeF(1000, 1000)), 440);
    EXPECT_DOUBLE_EQ(responsiveDialogMaxHeight(QSizeF(1000, 500)), 380);
    // The editors' calls in a wide and in a phone-sized window.
    EXPECT_EQ(responsiveDialogFieldWidth(QSizeF(1280, 720), 720, 220, 180, 3), 220);
    EXPECT_EQ(responsiveDialogFieldWidth(QSizeF(1280, 720), 620, 140, 120, 4), 140);
    // Narrow windows fall back to the fourth argument, the smallest field width, where the wide
    // ones above get the third.
    EXPECT_EQ(responsiveDialogFieldWidth(QSizeF(390, 844), 680, 318, 220, 2), 220);
    EXPECT_EQ(responsiveDialogFieldWidth(QSizeF(250, 844), 760, 220, 190, 2), 190);
}

TEST(Formatting, DownloadIsNotAvailableOnTheDesktop) {
    EXPECT_FALSE(QCoro::waitFor(downloadTextFile("export.json", "{}")));
}
