#include "staff/CommunicationLogDialog.h"

CommunicationLogDialog::CommunicationLogDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> CommunicationLogDialog::open(QWidget* context, QString studentEmail, QString studentName) {
    Q_UNUSED(studentEmail); Q_UNUSED(studentName);
    co_await ui::showDialog(context, new CommunicationLogDialog(context->window()));
}
