#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// STUB: replaced by its owner before the catalogue section lands.
class JsonImportHelpDialog {
public:
    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context);
};
