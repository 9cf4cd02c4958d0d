#pragma once

#include "store/StudentSetupTask.h"

#include <QFrame>

// One task as a full-width row of a task list (the profile page's): its icon in a square (a check mark on
// teal when done; gold on a warm tint when highlighted), the title with a status chip ("Done", "Next" or
// "Pending") and the description below. It has no action.
class StudentSetupTaskRow : public QFrame {
    Q_OBJECT
public:
    StudentSetupTaskRow(const StudentSetupTask& task, bool highlighted, QWidget* parent = nullptr);

    const QString& status() const { return status_; }
    QColor borderColor() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString status_;
    QColor border_;
};
