#pragma once

#include "records/LeadRecord.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

// "Add lead" (no lead given) or "Manage lead": name, e-mail, phone, source, status, counsellor owner,
// study interest, follow-up date and notes. Save needs a name and an e-mail; it stores the texts
// trimmed, the e-mail also lower-cased, and the owner's name as the staff list knows it.
class LeadEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit LeadEditorDialog(std::optional<records::LeadRecord> lead, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::LeadRecord> lead);

    // "Website", "Instagram", "WhatsApp", "Walk-in", "Event".
    static const QStringList& sourceOptions();
    // "New", "Qualified", "Consultation booked", "Application planning", "Converted", "Lost".
    static const QStringList& statusOptions();

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::LeadRecord> lead_;
    QString source_;
    QString status_;
    QString ownerEmail_;
    QDateTime followUpDate_;
    ui::TextField* name_ = nullptr;
    ui::TextField* email_ = nullptr;
    ui::TextField* phone_ = nullptr;
    ui::TextField* interest_ = nullptr;
    ui::TextArea* notes_ = nullptr;
};
