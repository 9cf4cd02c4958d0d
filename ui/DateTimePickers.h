#pragma once

#include "ui/Dialog.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>

class QCalendarWidget;
class QPushButton;
class QSpinBox;

namespace ui {

// "Select date": a month calendar limited to the days first to last. The arrow keys move the day, Enter
// (or a double click) chooses it, and so does "OK"; "Cancel", Escape and a click outside choose nothing.
class DatePickerDialog : public Dialog {
    Q_OBJECT
public:
    DatePickerDialog(QDate first, QDate last, QDate initial, QWidget* parent = nullptr);

    // The day the calendar opens on, with its month shown: the initial day when it lies in the range,
    // else the nearer end of the range (the first day when the initial one is no date at all). The
    // calendar itself would clamp the same way; doing it here keeps its month and its day together.
    static QDate openingDay(QDate first, QDate last, QDate initial);

    QCalendarWidget* calendar() const { return calendar_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QCalendarWidget* calendar_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// "Select time": an hour (0 to 23) and a minute, each changed by its arrows, the arrow keys or typing;
// Enter or "OK" chooses, "Cancel", Escape and a click outside choose nothing.
class TimePickerDialog : public Dialog {
    Q_OBJECT
public:
    // An invalid initial time opens on midnight.
    explicit TimePickerDialog(QTime initial, QWidget* parent = nullptr);

    QTime time() const;
    QSpinBox* hourBox() const { return hour_; }
    QSpinBox* minuteBox() const { return minute_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QSpinBox* hour_ = nullptr;
    QSpinBox* minute_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Shows the date picker over context's window; completes with the chosen day at the start of that day
// in local time (midnight, or the first moment of a day whose midnight a clock change skips), or with
// nothing when it was dismissed.
QCoro::Task<std::optional<QDateTime>> pickDate(QWidget* context, QDate first, QDate last, QDate initial);

// Shows the time picker over context's window; completes with the chosen hour and minute, or with
// nothing when it was dismissed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial);

} // namespace ui
