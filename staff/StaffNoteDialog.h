#pragma once

#include "ui/Dialog.h"

// Adds an internal note that the student never sees.
class StaffNoteDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StaffNoteDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);
};
