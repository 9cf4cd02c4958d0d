#pragma once

#include "ui/Dialog.h"

// Records one contact with the student: channel, direction, what happened and the next step.
class CommunicationLogDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit CommunicationLogDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);
};
