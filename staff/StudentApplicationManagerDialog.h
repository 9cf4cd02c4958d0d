#pragma once

#include "records/StudentApplicationCase.h"
#include "ui/Dialog.h"

#include <QList>
#include <QString>

#include <functional>

class QPushButton;
class QScrollArea;

// Edits every application case of one student on private copies, written back at Save. The copies are
// taken once, when the dialog is made (earliest deadline first, each with its own checklist); later
// store changes never reach them, and the store sees nothing before Save. Save sends every copy in
// order, one after another, each stamped now, and closes; the first failure stops the rest and leaves
// the dialog open with the edits, the failure reaching the error capture. Cancel, Escape and a click
// outside drop the edits.
class StudentApplicationManagerDialog : public ui::Dialog {
    Q_OBJECT
public:
    explicit StudentApplicationManagerDialog(QString studentEmail, QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, QString studentEmail);

    // The first and last day the deadline picker offers.
    static QDate firstDeadlineDay() { return QDate(2024, 1, 1); }
    static QDate lastDeadlineDay() { return QDate(2032, 1, 1); }

    // The working copies as edited so far, in the order shown.
    const QList<records::StudentApplicationCase>& applications() const { return applications_; }
    // One card per copy, in order; none when the student has no case.
    QList<QWidget*> cards() const;
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    class CaseCard;
    using Change = std::function<void(records::StudentApplicationCase&)>;

    CaseCard* makeCard(int index);
    int cardWidthFor(int windowWidth) const;
    // Kept free beside the cases, so that none slips under the scroll bar.
    int scrollBarRoom() const;
    // Applies change to the current copy of case index and shows that copy on its card again.
    void edit(int index, const Change& change);
    QCoro::Task<void> pickDeadline(int index);
    QCoro::Task<void> save();
    // Sizes the card and its controls for the window it is shown in, now and as that window is resized.
    void fitWindow();

    QString email_;
    QList<records::StudentApplicationCase> applications_;
    QList<CaseCard*> cards_;
    // None without cases: the sentence stands alone.
    QScrollArea* scroll_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};
