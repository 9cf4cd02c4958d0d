#pragma once

#include <QString>

// A slot a student can book now; made from the calendars on each call, never stored.
struct BookableConsultationSlot {
    // The slot's label, trimmed.
    QString slotLabel;
    // What the student picks and a booking stores: the label, then " · " and the staff name when the
    // calendar has one.
    QString displayLabel;
    // The calendar's staff name as stored; empty for the global slots.
    QString staffName;

    bool operator==(const BookableConsultationSlot&) const = default;
};
