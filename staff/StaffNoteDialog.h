#pragma once

#include "staff/RecordEditorDialog.h"

// "Add internal staff note": one note on the student's case, by the signed-in member, that the student
// never sees. Save does nothing while the note is blank after trimming.
class StaffNoteDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit StaffNoteDialog(QString studentEmail, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    QString studentEmail_;
    ui::TextArea* note_ = nullptr;
};
