#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Short fixed-English labels for times, durations, sizes and money, calendar-month arithmetic, and the
// sizes of dialogs for the current window. Times are read field by field as they stand.

QString formatLastSeen(const std::optional<QDateTime>& lastActive);
QString formatCalendarDate(const QDateTime& dateTime);
QString formatClockTime(const QDateTime& dateTime);
QString formatFileDate(const QDateTime& dateTime);
QString formatDurationLabel(std::optional<std::chrono::microseconds> duration);
QString formatFileSize(qint64 bytes);
QString formatMoneyAmount(double pounds);

QDateTime addCalendarMonths(const QDateTime& dateTime, int months);
int daysInMonth(int year, int month);

// The view is the window's logical size.
double responsiveDialogMaxHeight(QSizeF view);
double responsiveDialogWidth(QSizeF view, double preferredWidth);
double responsiveDialogFullWidth(QSizeF view, double preferredWidth, double inset);
double responsiveDialogFieldWidth(QSizeF view, double preferredWidth, double wantedWidth, double minimumWidth,
                                  int columns = 2);

// The desktop has no download facility: completes with false, and callers copy the text instead.
QCoro::Task<bool> downloadTextFile(QString fileName, QString text);
