#pragma once

#include <QDateTime>
#include <QString>

// One reminder computed from a student's open application work; never stored.
struct AutomationReminder {
    QString title;
    QString detail;
    QString studentName;
    // "High" or "Medium".
    QString priority;
    QDateTime dueAt;
    // "Documents", "Deposit", "CAS", "Visa", "Deadline" or "Arrival".
    QString category;

    bool operator==(const AutomationReminder&) const = default;
};
