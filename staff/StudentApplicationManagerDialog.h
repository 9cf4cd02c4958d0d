#pragma once

#include "ui/Dialog.h"

// Edits every application case of one student on private copies, written back at Save.
class StudentApplicationManagerDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StudentApplicationManagerDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);
};
