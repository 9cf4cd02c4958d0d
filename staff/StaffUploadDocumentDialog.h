#pragma once

#include "ui/Dialog.h"

// Shares one file with the student under a title.
class StaffUploadDocumentDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StaffUploadDocumentDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);
};
