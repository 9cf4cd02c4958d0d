#include "staff/StaffUploadDocumentDialog.h"

StaffUploadDocumentDialog::StaffUploadDocumentDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StaffUploadDocumentDialog::open(QWidget* context, QString studentEmail) {
    Q_UNUSED(studentEmail);
    co_await ui::showDialog(context, new StaffUploadDocumentDialog(context->window()));
}
