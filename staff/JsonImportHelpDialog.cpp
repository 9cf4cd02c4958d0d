#include "staff/JsonImportHelpDialog.h"

QCoro::Task<void> JsonImportHelpDialog::open(QWidget*) {
    co_return;
}
