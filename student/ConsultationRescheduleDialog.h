#pragma once

#include "records/ConsultationRecord.h"
#include "ui/Dialog.h"

#include <QCoro/QCoroTask>

#include <QSizeF>
#include <QStringList>

class QComboBox;
namespace ui {
class Choice;
}

// "Change date and time": a choice among the offered slots for one scheduled consultation. It opens on
// the consultation's own slot when that is offered, else on the first one; "Save new time" closes it
// with the chosen display label, "Cancel", Escape and a click outside without a result.
class ConsultationRescheduleDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 420;

    // slots: the display labels on offer, never empty; windowSize: the window's logical size.
    ConsultationRescheduleDialog(const records::ConsultationRecord& consultation, QStringList slots,
                                 QSizeF windowSize, QWidget* parent = nullptr);

    const QString& selectedSlot() const { return selectedSlot_; }
    QComboBox* slotChoice() const;

private:
    QString selectedSlot_;
    ui::Choice* choice_ = nullptr;
};

// The change-time flow for one scheduled consultation, run from the page that shows it: offers the
// dialog on the slots bookable now (nothing happens while none is), moves the consultation when another
// slot is saved, and confirms the move, or shows why it failed, while the page is still shown.
QCoro::Task<void> changeConsultationTime(QWidget* page, QString studentEmail,
                                         records::ConsultationRecord consultation);

// The cancel flow for one scheduled consultation, run from the page that shows it: asks first, and only
// then cancels it and says so while the page is still shown. A failure of the store reaches the caller.
QCoro::Task<void> cancelConsultationAfterAsking(QWidget* page, QString studentEmail,
                                                records::ConsultationRecord consultation);
