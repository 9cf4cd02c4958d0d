#pragma once

#include "staff/RecordEditorDialog.h"

// "Log communication": one contact with the student (its channel, its direction, what happened and the
// next step) by the signed-in member, recorded in the contact log and then in the audit trail. Save does
// nothing while "What happened?" is blank after trimming.
class CommunicationLogDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    CommunicationLogDialog(QString studentEmail, QString studentName, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail, QString studentName);

    // "Phone call", "WhatsApp", "Email", "Consultation", "Portal chat", "Internal note".
    static const QStringList& channelOptions();
    // "Outbound", "Inbound", "Internal".
    static const QStringList& directionOptions();

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    QString studentEmail_;
    QString studentName_;
    QString channel_;
    QString direction_;
    ui::TextArea* summary_ = nullptr;
    ui::TextField* nextStep_ = nullptr;
};
