#include "staff/StudentApplicationManagerDialog.h"

StudentApplicationManagerDialog::StudentApplicationManagerDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StudentApplicationManagerDialog::open(QWidget* context, QString studentEmail) {
    Q_UNUSED(studentEmail);
    co_await ui::showDialog(context, new StudentApplicationManagerDialog(context->window()));
}
