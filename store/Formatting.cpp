/*
 * Turns dates, durations, sizes and amounts into short display text, does calendar month
 * arithmetic and works out dialog sizes from the size of the view. The functions keep no state
 * between calls, and formatLastSeen is the one that reads the clock. The dialog widths all build
 * on responsiveDialogWidth, so a field and the dialog around it follow the same limits.
 */
#include "Formatting.h"

#include "cloud/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const monthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const sizeUnits[] = {"B", "KB", "MB", "GB"};

constexpr double dialogHeightShare = 0.76;
constexpr double dialogMinHeight = 220;
constexpr double dialogMaxHeight = 440;
constexpr double dialogWidthMargin = 32;
constexpr double dialogMinWidth = 280;
constexpr double fieldGap = 12;

} // namespace

// Whole units are cut, not rounded: 59 minutes gives 59m ago, 119 minutes 1h ago and 47 hours 1d
// ago. A time in the future gives a negative difference and reads as Active now.
QString formatLastSeen(const std::optional<QDateTime>& lastActive) {
    if (!lastActive)
        return QStringLiteral("Never active");
    const qint64 elapsedMs = cloud::Clock::dateTime().toMSecsSinceEpoch() - lastActive->toMSecsSinceEpoch();
    const qint64 minutes = elapsedMs / 60'000;
    if (minutes < 1)
        return QStringLiteral("Active now");
    const qint64 hours = minutes / 60;
    if (hours < 1)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 days = hours / 24;
    if (days >= 1)
        return QStringLiteral("%1d ago").arg(days);
    return QStringLiteral("%1h ago").arg(hours);
}

QString formatCalendarDate(const QDateTime& dateTime) {
    const QDate date = dateTime.date();
    // A record without its date (an event never scheduled) names no day rather than reading past the months.
    if (!date.isValid())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(date.day())
        .arg(monthAbbreviations[date.month() - 1])
        .arg(date.year());
}

QString formatClockTime(const QDateTime& dateTime) {
    const QTime time = dateTime.time();
    // Hours 0 and 12 both show as 12, so 00:05 becomes 12:05 AM and 13:05 becomes 1:05 PM.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12)
        .arg(time.minute(), 2, 10, QChar('0'))
        .arg(time.hour() < 12 ? "AM" : "PM");
}

// Month and day are padded to two digits, so names with four-digit years sort by date as plain
// text, as in 2024-03-07.
QString formatFileDate(const QDateTime& dateTime) {
    const QDate date = dateTime.date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QChar('0'))
        .arg(date.day(), 2, 10, QChar('0'));
}

// Seconds are dropped, and from 24 hours on so are the odd hours: 95 minutes gives 1h 35m, 120
// gives 2h and 47 hours gives 1d.
QString formatDurationLabel(std::optional<std::chrono::microseconds> duration) {
    if (!duration)
        return QStringLiteral("Awaiting first reply");
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(*duration).count();
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours > 23)
        return QStringLiteral("%1d").arg(hours / 24);
    if (minutes == hours * 60)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes - hours * 60);
}

QString formatFileSize(qint64 bytes) {
    if (bytes <= 0)
        return QStringLiteral("0 B");
    double value = double(bytes);
    int unit = 0;
    // Stops at the last entry of sizeUnits, so larger sizes stay in GB: 5 TB reads as 5120 GB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal is shown only for small values above plain bytes: 1536 gives 1.5 KB, 20480 gives
    // 20 KB and 500 gives 500 B.
    const int decimals = unit > 0 && value < 10 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(sizeUnits[unit]);
}

// The negated comparison also catches not-a-number, for which every ordering test is false.
QString formatMoneyAmount(double pounds) {
    // Not-a-number and infinities cannot come from the readers; they read as nothing.
    if (!(pounds > 0) || !std::isfinite(pounds))
        return QStringLiteral("GBP 0");
    const QString digits = QString::number(std::round(pounds), 'f', 0);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        grouped += digits[i];
        // Counts the digits left including this one, so a comma follows when a multiple of three
        // remains after it. For 1234567 that is after the 1 and the 4, giving 1,234,567.
        const qsizetype remaining = digits.size() - i;
        if (remaining > 1 && remaining % 3 == 1)
            grouped += ',';
    }
    return "GBP " + grouped;
}

int daysInMonth(int year, int month) {
    // The day before the first of the next month is the last of this one, which leaves leap years
    // to QDate: February 2024 gives 29.
    const QDate firstOfNext = month == 12 ? QDate(year + 1, 1, 1) : QDate(year, month + 1, 1);
    return firstOfNext.addDays(-1).day();
}

QDateTime addCalendarMonths(const QDateTime& dateTime, int months) {
    const QDate date = dateTime.date();
    // Months counted from zero. January minus one month gives -1, which becomes a year step of -1
    // and month 12, the December before.
    const int total = date.month() - 1 + months;
    // Floor division, so that going back past January lands in the previous year.
    const int yearStep = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int year = date.year() + yearStep;
    const int month = ((total % 12) + 12) % 12 + 1;
    // A day the target month lacks falls back to its last day, so 31 January plus one month is 28
    // or 29 February.
    const int day = std::min(date.day(), daysInMonth(year, month));
    return QDateTime(QDate(year, month, day), dateTime.time());
}

double responsiveDialogMaxHeight(QSizeF view) {
    // The minimum is applied last and wins: a view 1000 high gives 440, 500 gives 380, and 200
    // gives 220, more than the view itself.
    return std::max(std::min(view.height() * dialogHeightShare, dialogMaxHeight), dialogMinHeight);
}

double responsiveDialogWidth(QSizeF view, double preferredWidth) {
    return std::max(std::min(preferredWidth, view.width() - dialogWidthMargin), dialogMinWidth);
}

double responsiveDialogFullWidth(QSizeF view, double preferredWidth, double inset) {
    return responsiveDialogWidth(view, preferredWidth) - inset;
}

double responsiveDialogFieldWidth(QSizeF view, double preferredWidth, double wantedWidth, double minimumWidth,
                                  int columns) {
    const double dialog = responsiveDialogWidth(view, preferredWidth);
    // The gaps between columns are taken off before dividing: a 560 wide dialog with two columns
    // gives (560 - 12) / 2 = 274 each. The minimum can push this above an even share.
    const double share = std::max((dialog - (columns - 1) * fieldGap) / columns, minimumWidth);
    const double width = std::min(wantedWidth, share);
    // std::clamp needs a lower bound no greater than the upper one, so a minimum wider than the
    // dialog is cut to the dialog's width.
    const double lower = std::min(minimumWidth, dialog);
    return std::clamp(width, lower, dialog);
}

QCoro::Task<bool> downloadTextFile(QString, QString) {
    co_return false;
}
