/*
 * Shows the consultations held by the store and the signed-in staff member's own booking slots.
 * The constructor builds the widgets mostly without text, and refresh() fills them from the store,
 * then runs again as the store's change callback. Because it runs often, it writes most texts only
 * when they differ, and showSlots() rebuilds the chips only for a changed slot list. Slots are
 * edited in a separate dialog opened by the button.
 */
#include "staff/StaffConsultationsTab.h"

#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "staff/ConsultationAvailabilityDialog.h"
#include "staff/UpcomingConsultationList.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor lilac{0xEC, 0xE8, 0xF5};

// A row of chips 10 px apart that wraps under itself on a narrow card.
QWidget* chipFlow(const QList<QWidget*>& chips) {
    // The chips become direct children of this widget, which slotChips() relies on to find them.
    auto* flow = new QWidget;
    auto* layout = new ui::FlowLayout(flow, 10, 10);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* chip : chips)
        layout->addWidget(chip);
    return flow;
}

InfoChip* toneChip(ui::Icon icon, const QString& text, const QColor& tone) {
    auto* chip = new InfoChip(icon, text);
    chip->setTone(tone);
    return chip;
}

} // namespace

StaffConsultationsTab::StaffConsultationsTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("staffConsultationsTab"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // The statistics start empty; refresh() supplies them.
    hero_ = new HeroSummary(QStringLiteral("Consultation workflow"),
                            QStringLiteral("Keep the advisory calendar aligned with course counselling, "
                                           "document reviews, visa calls, and post-offer support."),
                            {});
    column->addWidget(hero_);

    list_ = new UpcomingConsultationView;
    column->addWidget(new SectionCard(QStringLiteral("Upcoming consultations"), list_));

    note_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    slotsHolder_ = ui::columnOf({}, 0);
    // These three chips get their texts in refresh(). The third is shown to the main administrator
    // only.
    openCount_ = toneChip({}, QString(), ui::palette::calm);
    closedCount_ = toneChip({}, QString(), ui::palette::caution);
    calendarCount_ = toneChip({}, QString(), lilac);
    manage_ = ui::outlinedButton(QString(), ui::icons::edit_calendar);
    connect(manage_, &QPushButton::clicked, this, [this] {
        store_->startDetached(ConsultationAvailabilityDialog::open(this),
                              QStringLiteral("StaffConsultationsTab"),
                              QStringLiteral("Consultation availability failed"));
    });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addWidget(manage_);
    buttonRow->addStretch(1);
    auto* availability =
        ui::columnOf({note_, slotsHolder_, chipFlow({openCount_, closedCount_, calendarCount_})}, 12);
    // The button row is a layout, not a widget, so it cannot go in the list given to ui::columnOf.
    // The cast is unchecked and relies on that function using a QVBoxLayout.
    static_cast<QVBoxLayout*>(availability->layout())->addLayout(buttonRow);
    column->addWidget(new SectionCard(QStringLiteral("Student booking availability"), availability));
    column->addStretch(1);
    refresh();
}

QList<InfoChip*> StaffConsultationsTab::slotChips() const {
    // Searching direct children only keeps out chips nested deeper. The list is empty while no
    // slot row has been built.
    return slotFlow_ ? slotFlow_->findChildren<InfoChip*>(Qt::FindDirectChildrenOnly) : QList<InfoChip*>{};
}

void StaffConsultationsTab::refresh() {
    const QString email = store_->currentEmail().value_or(QString());
    // Without a signed-in address the name offered to visibleStaffName() is "Staff member";
    // otherwise it is derived from the address.
    const QString fallback = email.isEmpty() ? QStringLiteral("Staff member") : emailLocalPart(email);
    const records::StaffConsultationAvailability calendar =
        store_->consultationCalendarForStaff(email, store_->visibleStaffName(email, fallback));
    const bool mainAdmin = isMainAdminEmail(email);

    const QList<records::ConsultationRecord>& consultations = store_->consultations();
    // Topics are compared exactly, and a consultation on another topic counts only under
    // Scheduled. Ten consultations with four course calls and three visa calls show as 10, 4 and
    // 3. The figures cover the store's whole list, not just this member's.
    const auto topicCount = [&consultations](const QString& topic) {
        return std::count_if(consultations.begin(), consultations.end(),
                             [&topic](const records::ConsultationRecord& c) { return c.topic == topic; });
    };
    hero_->setStats({
        {QStringLiteral("Scheduled"), QString::number(consultations.size())},
        {QStringLiteral("Course calls"), QString::number(topicCount(courseTopic))},
        {QStringLiteral("Visa calls"), QString::number(topicCount(visaTopic))},
    });
    list_->consultations()->setConsultations(consultations);

    const QString note = store_->consultationAvailability().guidanceNote;
    // Only an empty note brings up the built-in text; a note made of spaces would be shown as it
    // is.
    const QString shownNote =
        note.isEmpty()
            ? QStringLiteral("Students now book from each staff calendar directly. The slots below "
                             "are the times currently open in your own consultation schedule.")
            : note;
    if (note_->text() != shownNote)
        note_->setText(shownNote);

    showSlots(calendar.slots);
    // Closed slots are not counted separately but taken as the remainder: 8 slots with 5 available
    // read as 5 open and 3 closed.
    const auto open =
        std::count_if(calendar.slots.begin(), calendar.slots.end(),
                      [](const records::ConsultationSlotDefinition& s) { return s.isAvailable; });
    // Comparing first avoids touching the label on store changes that leave the count as it was.
    const auto setChip = [](InfoChip* chip, const QString& text) {
        if (chip->label()->text() != text)
            chip->label()->setText(text);
    };
    setChip(openCount_, QString::number(open) + QStringLiteral(" open in your calendar"));
    setChip(closedCount_, QString::number(calendar.slots.size() - open) + QStringLiteral(" closed for now"));
    // For other staff the chip's text is left alone, which does no harm because the next statement
    // hides it.
    if (mainAdmin)
        setChip(calendarCount_, QString::number(store_->consultationStaffCalendars().size()) +
                                    QStringLiteral(" staff calendars"));
    calendarCount_->setVisible(mainAdmin);
    const QString manage =
        mainAdmin ? QStringLiteral("Manage booking slots") : QStringLiteral("Manage my booking slots");
    if (manage_->text() != manage)
        manage_->setText(manage);
}

void StaffConsultationsTab::showSlots(const QList<records::ConsultationSlotDefinition>& slots) {
    // The flag covers the first call: an empty calendar would equal the still empty shownSlots_,
    // and the row would never be built.
    if (slotsShown_ && slots == shownSlots_)
        return;
    slotsShown_ = true;
    shownSlots_ = slots;
    QList<QWidget*> chips;
    for (const records::ConsultationSlotDefinition& slot : slots) {
        // An open slot gets a check mark in the calm tone and a closed one a pause mark in the
        // caution tone, matching the tones of the two count chips below.
        InfoChip* chip = slot.isAvailable ? toneChip(ui::icons::check, slot.label, ui::palette::calm)
                                          : toneChip(ui::icons::pause, slot.label, ui::palette::caution);
        // One line: a long label is cut and shows whole in its tooltip.
        chip->label()->setMaxLines(1);
        chips.append(chip);
    }
    // A new row is built and swapped in as a whole rather than changed chip by chip. slotFlow_
    // then points to it, so slotChips() returns the chips of the current list.
    slotFlow_ = chipFlow(chips);
    ui::replaceColumnItems(slotsHolder_, {slotFlow_});
}
