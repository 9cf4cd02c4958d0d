#pragma once

#include "records/IncidentRecord.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

// "Log incident" (no incident given) or "Manage incident": title, type, status, assignee, target area
// and details, all texts required. A new incident is reported by the signed-in staff member; an edited
// one keeps its first reporter.
class IncidentEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit IncidentEditorDialog(std::optional<records::IncidentRecord> incident, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::IncidentRecord> incident);

    // "Content", "Privacy", "Copyright", "Trademark", "Safety", "Security", "Other".
    static const QStringList& typeOptions();
    // "Open", "In review", "Actioned", "Closed".
    static const QStringList& statusOptions();

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::IncidentRecord> incident_;
    QString type_;
    QString status_;
    QString assignedToEmail_;
    ui::TextField* title_ = nullptr;
    ui::TextField* targetArea_ = nullptr;
    ui::TextArea* detail_ = nullptr;
};
