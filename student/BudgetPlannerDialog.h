#pragma once

#include "records/BudgetPlannerProfile.h"
#include "ui/Dialog.h"

#include <QList>

#include <functional>

class QPushButton;
class QScrollArea;
class StatusBanner;
namespace ui {
class FlowLayout;
class TextArea;
class TextField;
} // namespace ui

// Edits a student's budget: seven amounts and the notes. Save builds a whole new planner from the fields
// (amounts read leniently: 12,500 is 12500, -300 is 300, 1.2.3 is 0) and hands it to the save action;
// while it runs both actions are disabled and Save reads "Saving...". A save that fails keeps the dialog
// open with the edits and shows why.
class BudgetPlannerDialog : public ui::Dialog {
    Q_OBJECT
public:
    using SaveAction = std::function<QCoro::Task<void>(records::BudgetPlannerProfile)>;

    BudgetPlannerDialog(const records::BudgetPlannerProfile& planner, SaveAction save,
                        QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not. A save shows
    // "Budget planner updated.".
    static QCoro::Task<void> open(QWidget* context, records::BudgetPlannerProfile planner, SaveAction save);

    // The amount as its field shows it: rounded to a whole number, empty for exactly 0.
    static QString amountText(double amount);
    // The planner the fields describe now.
    records::BudgetPlannerProfile editedPlanner() const;

    const QList<ui::TextField*>& amountFields() const { return amounts_; }
    ui::TextArea* notesField() const { return notes_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    bool isSaving() const { return saving_; }
    // The failure of the last save, shown above the actions; hidden while there is none.
    StatusBanner* failureBanner() const { return failure_; }

private:
    QCoro::Task<void> saveEdits();
    void setSaving(bool saving);
    // Sizes the card and its fields for the window it is shown in, now and as that window is resized.
    void fitWindow();

    SaveAction saveAction_;
    ui::FlowLayout* fieldFlow_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QList<ui::TextField*> amounts_;
    ui::TextArea* notes_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    StatusBanner* failure_ = nullptr;
    bool saving_ = false;
};
