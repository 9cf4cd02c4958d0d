#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Consultation slots are weekly times ("Monday, 10:00 AM") in the consultancy's time zone (the setting
// consultations/time_zone). These read such a label as the date and time it next falls on.

// The next start of the weekday and time a label begins with, after now, in the consultancy's zone; none
// when the label does not begin with a weekday and a time.
std::optional<QDateTime> nextSlotStart(const QString& label, const QDateTime& now);

// The label as a student reads it: its weekday and time with the date they next fall on ("Monday 21
// December, 10:00 AM"), the consultancy's zone named where the student's clock would read otherwise at
// that moment ("... 10:00 AM London time"), and the rest of a display label kept (" · Advisor One"). A
// label that names no weekday and time is returned as it is.
QString datedSlotLabel(const QString& label, const QDateTime& now);
