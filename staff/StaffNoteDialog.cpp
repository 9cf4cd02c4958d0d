#include "staff/StaffNoteDialog.h"

StaffNoteDialog::StaffNoteDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StaffNoteDialog::open(QWidget* context, QString studentEmail) {
    Q_UNUSED(studentEmail);
    co_await ui::showDialog(context, new StaffNoteDialog(context->window()));
}
