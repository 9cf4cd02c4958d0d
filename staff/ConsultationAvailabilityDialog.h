#pragma once

#include "records/ConsultationAvailabilityConfig.h"
#include "ui/Dialog.h"

#include <QCoro/QCoroTask>

#include <QList>

class InfoChip;
class QLabel;
class QPushButton;
class QToolButton;
class StatusBanner;
class VelmoraStore;
namespace ui {
class Choice;
class SwitchTile;
class TextArea;
class TextField;
} // namespace ui

// "Consultation availability": the slots of one staff calendar (labels, open or closed, added and
// removed) and the student-facing booking note, saved together. A staff member edits their own calendar,
// or a new one on the default slots when they have none; the main administrator, once there are two
// calendars or more, picks any member's calendar from "Staff calendar". It fills itself from the store
// once; later changes reach only the mode and the calendar list. Cancel, Escape and a click outside
// write nothing; "Save availability" (also Enter) checks the labels, saves and closes.
class ConsultationAvailabilityDialog : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 620;

    // Over parent's window, which it follows in width while it is open.
    explicit ConsultationAvailabilityDialog(QWidget* parent);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context);

    // Selector mode: the "Staff calendar" choice instead of the "Managing bookings for" banner.
    bool isSelectorMode() const { return selectorMode_; }
    const QString& selectedStaffEmail() const { return selectedEmail_; }
    QLabel* introLabel() const { return intro_; }
    ui::Choice* staffChoice() const { return choice_; }
    StatusBanner* ownBanner() const { return banner_; }
    InfoChip* openChip() const { return openChip_; }
    InfoChip* closedChip() const { return closedChip_; }

    // The editable slots, in order.
    int slotCount() const { return int(slots_.size()); }
    QString slotId(int slot) const { return slots_[slot].id; }
    ui::TextField* slotLabelField(int slot) const { return slots_[slot].label; }
    ui::SwitchTile* slotSwitch(int slot) const { return slots_[slot].toggle; }
    QToolButton* removeSlotButton(int slot) const { return slots_[slot].remove; }
    QPushButton* addSlotButton() const { return add_; }
    ui::TextArea* bookingNoteField() const { return note_; }
    // The validation sentence above the booking note; hidden while there is none.
    QLabel* errorLabel() const { return error_; }
    QPushButton* saveButton() const { return save_; }

private:
    // One slot being edited: its id (kept through renames), its label input and its open flag, with the
    // card that holds them.
    struct EditableConsultationSlotDraft {
        QString id;
        ui::TextField* label = nullptr;
        bool open = true;
        QWidget* card = nullptr;
        ui::SwitchTile* toggle = nullptr;
        QToolButton* remove = nullptr;
    };

    QList<EditableConsultationSlotDraft>
    draftsFromSlots(const QList<records::ConsultationSlotDefinition>& slots);
    EditableConsultationSlotDraft makeDraft(const QString& id, const QString& label, bool open);
    void addSlot();
    void removeSlot(const QWidget* card);
    void loadCalendarForStaff(VelmoraStore& store, const QString& email);
    void updateDrafts(const records::StaffConsultationAvailability& calendar);
    QCoro::Task<void> save();

    // The mode, the intro, the calendar choice and the banner, from the store as it is now.
    void refresh();
    void setError(const QString& error);
    void showCounts();
    // The card's height for its content, after the content changed or the card's width did.
    void fitHeight();

    VelmoraStore* store_ = nullptr;
    QList<EditableConsultationSlotDraft> slots_;
    QString selectedEmail_;
    bool selectorMode_ = false;
    QLabel* intro_ = nullptr;
    ui::Choice* choice_ = nullptr;
    StatusBanner* banner_ = nullptr;
    InfoChip* openChip_ = nullptr;
    InfoChip* closedChip_ = nullptr;
    QWidget* slotsColumn_ = nullptr;
    QPushButton* add_ = nullptr;
    QLabel* error_ = nullptr;
    ui::TextArea* note_ = nullptr;
    QPushButton* save_ = nullptr;
};
