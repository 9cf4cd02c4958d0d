#include "staff/CsvImportHelpDialog.h"

QCoro::Task<void> CsvImportHelpDialog::open(QWidget*) {
    co_return;
}
