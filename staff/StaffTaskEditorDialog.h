#pragma once

#include "records/StaffTaskEntry.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

// "Add task" (no task given) or "Manage task": title, detail, assignee, status, priority and due date.
// Save needs a title. A new task is made by the acting staff member for the student given (both may be
// empty); an edited one keeps its creator, its student, its lead and its automated flag.
class StaffTaskEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    StaffTaskEditorDialog(QString actingStaffEmail, std::optional<records::StaffTaskEntry> task,
                          QString studentEmail, QString studentName, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, QString actingStaffEmail,
                                  std::optional<records::StaffTaskEntry> task, QString studentEmail,
                                  QString studentName);

    // "Open", "In progress", "Waiting", "Completed".
    static const QStringList& statusOptions();
    // "High", "Medium", "Low".
    static const QStringList& priorityOptions();

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    QString actingStaffEmail_;
    std::optional<records::StaffTaskEntry> task_;
    QString studentEmail_;
    QString studentName_;
    QString assignedToEmail_;
    QString status_;
    QString priority_;
    QDateTime deadline_;
    ui::TextField* title_ = nullptr;
    ui::TextArea* detail_ = nullptr;
};
