#pragma once

#include "ui/Dialog.h"

// A student's data-rights work: the stored data as JSON, its export and copy, review records, deletion.
class StudentDataOperationsDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StudentDataOperationsDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);
};
