#pragma once

#include "records/StudentRecord.h"
#include "staff/RecordEditorDialog.h"

#include <memory>

class AdminField;

// "Update <student name>": the overall case of one student, that is the counsellor (only the main
// administrator may change it) and the stage, visa, accommodation and job-support statuses on the student
// record. A stored status that no option names shows no selection and is saved unchanged. The counsellor
// field shows the stored counsellor's name and is refilled only when that name changes, so typing survives
// other notifications. Staff who may not assign send the stored counsellor back as it is.
class StudentCaseDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    StudentCaseDialog(std::shared_ptr<const records::StudentRecord> student, bool mayAssignCounselor,
                      QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, std::shared_ptr<const records::StudentRecord> student,
                                  bool mayAssignCounselor);

    // "Discovery" to "Ready to travel", in the order of a student's journey.
    static const QStringList& stageOptions();
    // The visa, accommodation and job-support statuses: "Not started" to "Completed".
    static const QStringList& statusOptions();

    AdminField* counselorField() const { return counselor_; }

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    // The student as the store holds it now, else as it was given.
    const records::StudentRecord& current(const VelmoraStore& store) const;
    void refillCounselor();

    std::shared_ptr<const records::StudentRecord> student_;
    bool mayAssignCounselor_;
    QString applicationStage_;
    QString visaStatus_;
    QString accommodationStatus_;
    QString jobSupportStatus_;
    AdminField* counselor_ = nullptr;
    // The name last put in the counsellor field.
    QString filledCounselor_;
};
