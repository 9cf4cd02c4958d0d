#pragma once

#include "ui/Dialog.h"

// Recommends a few courses of one published university to the student.
class StaffCourseRecommendationDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StaffCourseRecommendationDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);
};
