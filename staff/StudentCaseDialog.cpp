#include "staff/StudentCaseDialog.h"

StudentCaseDialog::StudentCaseDialog(QWidget* parent)
    : ui::Dialog(QString(), parent) {}

QCoro::Task<void> StudentCaseDialog::open(QWidget* context, std::shared_ptr<const records::StudentRecord> student, bool mayAssignCounselor) {
    Q_UNUSED(student); Q_UNUSED(mayAssignCounselor);
    co_await ui::showDialog(context, new StudentCaseDialog(context->window()));
}
