#include "staff/StaffCourseRecommendationDialog.h"

StaffCourseRecommendationDialog::StaffCourseRecommendationDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StaffCourseRecommendationDialog::open(QWidget* context, QString studentEmail, QString studentName) {
    Q_UNUSED(studentEmail); Q_UNUSED(studentName);
    co_await ui::showDialog(context, new StaffCourseRecommendationDialog(context->window()));
}
