/*
 * Turns a weekly label into a concrete date and time. Both public functions go through slotStart,
 * which parses the front of the label, finds the next occurrence in the consultancy's zone and
 * notes where the parsed part ends, so that datedSlotLabel can replace that part and keep the
 * rest.
 */
#include "shell/ConsultationSlotDate.h"

#include "cloud/Settings.h"
#include "store/Formatting.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

struct SlotStart {
    QDateTime start;
    // Where the weekday and time end in the label.
    qsizetype end = 0;
};

// A missing or unknown zone setting falls back to the computer's own zone.
QTimeZone consultancyZone() {
    const QTimeZone zone(
        cloud::Settings::current().value(QStringLiteral("consultations/time_zone")).toUtf8());
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

std::optional<SlotStart> slotStart(const QString& label, const QDateTime& now) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(monday|tuesday|wednesday|thursday|friday|saturday|sunday),?\\s+"
                       "(\\d{1,2})(?::(\\d{2}))?\\s*(am|pm)?\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(label);
    if (!match.hasMatch())
        return std::nullopt;
    static const QStringList weekdays{"monday", "tuesday",  "wednesday", "thursday",
                                      "friday", "saturday", "sunday"};
    // Qt counts Monday as 1 and Sunday as 7, hence the + 1; the pattern admits only names in this
    // list.
    const int weekday = int(weekdays.indexOf(match.captured(1).toLower())) + 1;
    int hour = match.captured(2).toInt();
    const int minute = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    const QString half = match.captured(4).toLower();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15. Without am or pm the hour is read
        // on the 24-hour clock, and QTime rejects values such as 25:00 or 10:75.
        hour = hour % 12 + (half == QLatin1String("pm") ? 12 : 0);
    }
    const QTime time(hour, minute);
    if (!time.isValid())
        return std::nullopt;
    const QTimeZone zone = consultancyZone();
    const QDate today = now.toTimeZone(zone).date();
    // The + 7 keeps the remainder from being negative: on a Friday (5), Monday (1) gives (1 - 5 +
    // 7) % 7 = 3 days ahead, and the same weekday gives 0.
    QDateTime start(today.addDays((weekday - today.dayOfWeek() + 7) % 7), time, zone);
    // A slot that starts exactly now counts as past. addDays keeps the wall-clock time in the
    // zone, even across a clock change.
    if (start <= now)
        start = start.addDays(7);
    return SlotStart{start, match.capturedEnd(0)};
}

} // namespace

std::optional<QDateTime> nextSlotStart(const QString& label, const QDateTime& now) {
    const std::optional<SlotStart> found = slotStart(label, now);
    return found ? std::optional<QDateTime>(found->start) : std::nullopt;
}

QString datedSlotLabel(const QString& label, const QDateTime& now) {
    const std::optional<SlotStart> found = slotStart(label, now);
    if (!found)
        return label;
    const QDateTime& start = found->start;
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    QString shown = english.toString(start.date(), QStringLiteral("dddd d MMMM"));
    // The year is added only when it differs from the current one in the slot's zone, as for a
    // January slot seen in December.
    if (start.date().year() != now.toTimeZone(start.timeZone()).date().year())
        shown += u' ' + QString::number(start.date().year());
    shown += QStringLiteral(", ") + formatClockTime(start);
    // The student's clock reads the same where the offsets agree: no zone to name then.
    if (start.offsetFromUtc() != QTimeZone::systemTimeZone().offsetFromUtc(start)) {
        // The last part of the zone id serves as its name: "America/New_York" gives "New York
        // time".
        const QString id = QString::fromUtf8(start.timeZone().id());
        shown += u' ' + id.mid(id.lastIndexOf(u'/') + 1).replace(u'_', u' ') + QStringLiteral(" time");
    }
    return shown + label.mid(found->end);
}
