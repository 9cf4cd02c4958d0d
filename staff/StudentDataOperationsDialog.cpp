#include "staff/StudentDataOperationsDialog.h"

StudentDataOperationsDialog::StudentDataOperationsDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StudentDataOperationsDialog::open(QWidget* context, QString studentEmail, QString studentName) {
    Q_UNUSED(studentEmail); Q_UNUSED(studentName);
    co_await ui::showDialog(context, new StudentDataOperationsDialog(context->window()));
}
