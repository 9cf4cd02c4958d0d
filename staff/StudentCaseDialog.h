#pragma once

#include "records/StudentRecord.h"
#include "ui/Dialog.h"

#include <memory>

// The overall case of one student: the counsellor (only the main administrator may change it) and the
// stage, visa, accommodation and job-support statuses on the student record.
class StudentCaseDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StudentCaseDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, std::shared_ptr<const records::StudentRecord> student,
                                  bool mayAssignCounselor);
};
