/*
 * Edits the bookable slots of one staff calendar and saves them with a booking note. The
 * constructor builds the controls, chooses the calendar to start on and turns its slots into
 * cards. From then on slots_ holds the drafts in the order shown, and adding, removing, switching,
 * counting and saving all work on that list. Choosing another member replaces the list through
 * updateDrafts, whereas a change in the store runs refresh alone and so leaves unsaved slot edits
 * as they are.
 */
#include "staff/ConsultationAvailabilityDialog.h"

#include "cloud/Clock.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/Responsive.h"
#include "ui/Switch.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;
const QColor errorInk{0x9B, 0x3D, 0x22};

// Gives the card's width for a window's width. The height is passed as 0, so the result can depend
// on the width only. The constructor uses it both for following the window and for the first width
// of the scrolled content, which keeps the two in step.
int cardWidthFor(int windowWidth) {
    return int(responsiveDialogWidth(QSizeF(windowWidth, 0), ConsultationAvailabilityDialog::preferredWidth));
}

// Called once when a card is made and again on each toggle, so the wording and the switch agree
// from the start.
void setSwitchTexts(ui::SwitchTile* tile, bool open) {
    tile->titleLabel()->setText(open ? QStringLiteral("Students can book this time")
                                     : QStringLiteral("Students cannot book this time"));
    tile->setSubtitle(open
                          ? QStringLiteral("This slot is currently open for booking.")
                          : QStringLiteral("Keep the slot saved, but hide it from student booking for now."));
}

} // namespace

ConsultationAvailabilityDialog::ConsultationAvailabilityDialog(QWidget* parent)
    : ui::Dialog(QStringLiteral("Consultation availability"), parent) {
    // refresh uses the intro, the choice and the banner, which are still null here. The callback
    // must therefore not run before the constructor has made them; the first refresh is called by
    // hand near the end.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    QWidget* window = parent ? parent->window() : nullptr;
    // Without a parent the first sizes are worked out for a window of 1280 by 720.
    const QSize windowSize = window ? window->size() : QSize(1280, 720);
    followWindowWidth(windowSize.width(), cardWidthFor);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    intro_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(intro_);
    choice_ = new ui::Choice(QStringLiteral("Staff calendar"), ui::icons::groups);
    connect(choice_, &ui::Choice::chosen, this,
            [this](const QString& email) { loadCalendarForStaff(*store_, email); });
    column->addWidget(choice_);
    banner_ = new StatusBanner(QString(), ui::palette::calm, ui::icons::person);
    column->addWidget(banner_);

    openChip_ = new InfoChip({}, QString());
    closedChip_ = new InfoChip({}, QString());
    closedChip_->setTone(ui::palette::caution);
    auto* counts = new QWidget;
    auto* countRow = new ui::FlowLayout(counts, 10, 10);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->addWidget(openChip_);
    countRow->addWidget(closedChip_);
    column->addWidget(counts);

    slotsColumn_ = ui::columnOf({}, 12);
    column->addWidget(slotsColumn_);
    add_ = ui::outlinedButton(QStringLiteral("Add another time slot"), ui::icons::add);
    connect(add_, &QPushButton::clicked, this, [this] { addSlot(); });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add_);
    addRow->addStretch(1);
    column->addLayout(addRow);

    error_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 700, errorInk);
    error_->hide();
    column->addWidget(error_);
    note_ = new ui::TextArea(QStringLiteral("Student-facing booking note"), 3);
    column->addWidget(note_);
    column->addStretch(1);
    // The padding is taken off both sides: a card 620 wide leaves 620 - 2 * 24 = 572 for the
    // content.
    setContent(ui::scrollingContent(content, cardWidthFor(windowSize.width()) - 2 * cardPadding));
    setMaximumContentHeight(int(responsiveDialogMaxHeight(QSizeF(windowSize))));
    // The content is measured again at the card's new width, once its layout has caught up.
    ui::followOwnWidth(this, [this](int) { QTimer::singleShot(0, this, [this] { fitHeight(); }); });
    // The height limit depends on the whole window size, so it is read from the window again
    // rather than from the width passed in.
    ui::followWindowWidth(this, [this, window](int) {
        if (window)
            setMaximumContentHeight(int(responsiveDialogMaxHeight(QSizeF(window->size()))));
    });

    addAction(QStringLiteral("Cancel"), [this] { finish(); });
    // save is a coroutine and a click handler cannot wait for it, so the store is given the task
    // to run.
    save_ = addAction(
        QStringLiteral("Save availability"),
        [this] {
            store_->startDetached(save(), QStringLiteral("ConsultationAvailabilityDialog"),
                                  QStringLiteral("Consultation availability save failed"));
        },
        true);

    // Filled once: the viewer's own calendar (or a new one on the default slots). Only the main
    // administrator, who may edit any calendar, starts on the first one when there is none of their own.
    const QList<records::StaffConsultationAvailability> calendars = store_->consultationStaffCalendars();
    // Both sides of the comparison are normalised, so a calendar stored with another spelling of
    // the address can still count as the viewer's own.
    QString email = normalizedEmail(store_->currentEmail().value_or(QString()));
    const bool hasOwn = std::any_of(calendars.begin(), calendars.end(), [&email](const auto& calendar) {
        return normalizedEmail(calendar.staffEmail) == email;
    });
    if (!hasOwn && !calendars.isEmpty() && store_->currentUserIsMainAdmin())
        email = calendars.first().staffEmail;
    // Set before the calendar is fetched and before refresh, which takes the banner's name or the
    // selected choice from it.
    selectedEmail_ = email;
    const records::StaffConsultationAvailability calendar =
        store_->consultationCalendarForStaff(email, store_->visibleStaffName(email, emailLocalPart(email)));
    slots_ = draftsFromSlots(calendar.slots);
    QList<QWidget*> cards;
    for (const EditableConsultationSlotDraft& draft : slots_)
        cards.append(draft.card);
    ui::replaceColumnItems(slotsColumn_, cards);
    // The note belongs to the availability as a whole, not to one calendar. updateDrafts leaves it
    // alone, so text typed here stays when another member is chosen.
    note_->setText(store_->consultationAvailability().guidanceNote);
    showCounts();
    refresh();
    // The slot cards were made after the controls below them: Tab follows the layout instead.
    ui::orderTabsAlongLayouts(this);
}

QCoro::Task<void> ConsultationAvailabilityDialog::open(QWidget* context) {
    auto* dialog = new ConsultationAvailabilityDialog(context->window());
    co_await ui::showDialog(context, dialog);
}

// Makes one card for each slot, in the same order, but places none of them: the caller must store
// the drafts in slots_ and put the cards in the column.
QList<ConsultationAvailabilityDialog::EditableConsultationSlotDraft>
ConsultationAvailabilityDialog::draftsFromSlots(const QList<records::ConsultationSlotDefinition>& slots) {
    QList<EditableConsultationSlotDraft> drafts;
    for (const records::ConsultationSlotDefinition& slot : slots)
        drafts.append(makeDraft(slot.id, slot.label, slot.isAvailable));
    return drafts;
}

// The draft is returned by value and copied into slots_, so the handlers keep the card's pointer
// and look the slot up by it. An index would go stale as soon as an earlier slot was removed.
ConsultationAvailabilityDialog::EditableConsultationSlotDraft
ConsultationAvailabilityDialog::makeDraft(const QString& id, const QString& label, bool open) {
    EditableConsultationSlotDraft draft;
    draft.id = id;
    draft.open = open;
    auto* card = new ui::GradientFrame({ui::palette::white});
    card->setRadius(18);
    card->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 10, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    draft.label = new ui::TextField(QStringLiteral("Slot label"), ui::icons::schedule);
    draft.label->setHint(QStringLiteral("Example: Monday, 10:00 AM"));
    draft.label->setText(label);
    // textEdited is sent for the user's typing and not for setText, so filling a card from the
    // store does not clear a message.
    connect(draft.label->lineEdit(), &QLineEdit::textEdited, this, [this] { setError({}); });
    top->addWidget(draft.label, 1);
    draft.remove = ui::iconButton(ui::icons::delete_outline, QStringLiteral("Remove slot"));
    connect(draft.remove, &QToolButton::clicked, this, [this, card] { removeSlot(card); });
    top->addWidget(draft.remove, 0, Qt::AlignVCenter);
    column->addLayout(top);
    draft.toggle = new ui::SwitchTile(QString());
    draft.toggle->control()->setChecked(open);
    setSwitchTexts(draft.toggle, open);
    // Connected after setChecked, so the starting state does not run the handler while the draft
    // is still outside slots_.
    connect(draft.toggle->control(), &QAbstractButton::toggled, this, [this, card](bool checked) {
        for (EditableConsultationSlotDraft& slot : slots_)
            if (slot.card == card) {
                // save and showCounts read this flag, not the switch, so it has to be updated here
                // before the counts are shown.
                slot.open = checked;
                setSwitchTexts(slot.toggle, checked);
            }
        setError({});
        showCounts();
    });
    column->addWidget(draft.toggle);
    draft.card = card;
    return draft;
}

// A new slot starts open and unlabelled. It counts at once, turning "3 open" into "4 open", but
// save refuses it until it has a label.
void ConsultationAvailabilityDialog::addSlot() {
    setError({});
    EditableConsultationSlotDraft draft =
        makeDraft(cloud::Ids::microsId(QStringLiteral("slot")), QString(), true);
    slots_.append(draft);
    slotsColumn_->layout()->addWidget(draft.card);
    ui::orderTabsAlongLayouts(this);
    showCounts();
    fitHeight();
    draft.label->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Comes last, when the card is in the column and the dialog has been given its new height.
    ui::bringIntoView(draft.card);
}

void ConsultationAvailabilityDialog::removeSlot(const QWidget* card) {
    setError({});
    const auto found =
        std::find_if(slots_.begin(), slots_.end(),
                     [card](const EditableConsultationSlotDraft& slot) { return slot.card == card; });
    // A card that is not in the list changes nothing beyond clearing the message.
    if (found == slots_.end())
        return;
    // The pointer is copied out first because erasing the draft invalidates found.
    QWidget* removed = found->card;
    slots_.erase(found);
    // Out of the layout at once; deleted once the press that removed it has ended.
    if (removed->isAncestorOf(QApplication::focusWidget()))
        add_->setFocus(Qt::OtherFocusReason);
    // The focus has been moved by now: hiding a widget that holds it would make Qt pass it on to
    // another widget by itself.
    removed->hide();
    slotsColumn_->layout()->removeWidget(removed);
    removed->deleteLater();
    showCounts();
    fitHeight();
}

// The calendar is fetched at the moment of the choice, so the cards show what the store holds
// then.
void ConsultationAvailabilityDialog::loadCalendarForStaff(VelmoraStore& store, const QString& email) {
    updateDrafts(
        store.consultationCalendarForStaff(email, store.visibleStaffName(email, emailLocalPart(email))));
}

// Replaces every draft, so slot edits not yet saved are dropped. The list is renewed before the
// column, the counts and refresh, which all depend on it or on the selected address; the height is
// fitted last, when the content is final.
void ConsultationAvailabilityDialog::updateDrafts(const records::StaffConsultationAvailability& calendar) {
    selectedEmail_ = calendar.staffEmail;
    setError({});
    slots_ = draftsFromSlots(calendar.slots);
    QList<QWidget*> cards;
    for (const EditableConsultationSlotDraft& draft : slots_)
        cards.append(draft.card);
    ui::replaceColumnItems(slotsColumn_, cards);
    ui::orderTabsAlongLayouts(this);
    showCounts();
    refresh();
    fitHeight();
}

// Checks the labels, then the address, and only then writes. The first failure ends the task with
// nothing sent to the store and the dialog still open. A list without slots passes the label
// check.
QCoro::Task<void> ConsultationAvailabilityDialog::save() {
    QList<records::ConsultationSlotDefinition> slots;
    QSet<QString> seen;
    for (const EditableConsultationSlotDraft& draft : slots_) {
        const QString label = draft.label->text().trimmed();
        // Folded for the comparison only; the trimmed label is what gets saved. "Monday, 10:00 AM"
        // followed by " monday, 10:00 am " is refused at the second one.
        const QString folded = label.toCaseFolded();
        if (label.isEmpty() || seen.contains(folded)) {
            // Blank is tested before duplicate, and a blank label is never put in seen, so two
            // blank slots are told about the missing label.
            setError(label.isEmpty()
                         ? QStringLiteral("Every consultation slot needs a clear day and time label.")
                         : QStringLiteral("Two consultation slots cannot use the same label."));
            draft.label->lineEdit()->setFocus(Qt::OtherFocusReason);
            ui::bringIntoView(error_);
            co_return;
        }
        seen.insert(folded);
        slots.append(records::ConsultationSlotDefinition{draft.id, label, draft.open});
    }
    const QString email = normalizedEmail(selectedEmail_);
    if (email.isEmpty()) {
        setError(QStringLiteral("Choose the staff calendar you want to manage first."));
        ui::bringIntoView(error_);
        co_return;
    }

    // The dialog may be deleted during the wait, so everything the write needs is collected before
    // it, and the dialog is reached only through this pointer afterwards.
    QPointer<ConsultationAvailabilityDialog> self = this;
    // Kept as a local so that the busy state lasts until the coroutine ends, whether by returning
    // or by an exception.
    const ui::OnExit busy = ui::disableWhileBusy(save_);
    VelmoraStore::StaffCalendarDraft calendar{
        .staffEmail = email,
        .staffName = store_->visibleStaffName(email, emailLocalPart(email)),
        .slots = slots,
        .guidanceNote = note_->text().trimmed(),
    };
    co_await store_->updateConsultationAvailabilityForStaffAndSync(std::move(calendar));
    // A dialog cancelled during the wait is already finished and must not be finished again. If
    // the write throws, this is not reached and the dialog stays open.
    if (self && !self->isFinished())
        self->finish();
}

void ConsultationAvailabilityDialog::refresh() {
    const QList<records::StaffConsultationAvailability> calendars = store_->consultationStaffCalendars();
    // A main administrator with only one calendar in the store gets the banner, as there is
    // nothing to choose between.
    selectorMode_ = store_->currentUserIsMainAdmin() && calendars.size() >= 2;
    const QString intro =
        selectorMode_
            ? QStringLiteral(
                  "Each staff member keeps a personal consultation calendar. Choose a staff member "
                  "below, then add or close the slots students can book with them.")
            : QStringLiteral(
                  "Edit the personal consultation times students can book with you. Add more slots, "
                  "rename them, or temporarily close any time you do not want students to pick.");
    if (intro_->text() != intro)
        intro_->setText(intro);
    choice_->setVisible(selectorMode_);
    banner_->setVisible(!selectorMode_);
    if (selectorMode_) {
        // Rebuilt on each call, since calendars may have been added or renamed in the store; the
        // address is the value and the name is what is shown.
        QList<ui::Choice::Option> options;
        for (const records::StaffConsultationAvailability& calendar : calendars)
            options.append({calendar.staffName, calendar.staffEmail});
        choice_->setOptions(options);
        // Set only when it differs, as after a pick updateDrafts comes back here with the choice
        // already on that address.
        if (choice_->value() != selectedEmail_)
            choice_->setValue(selectedEmail_);
        return;
    }
    // Without an address the name is asked for with no value at all, and the fallback is "Staff
    // member" instead of part of an address.
    const QString fallback =
        selectedEmail_.isEmpty() ? QStringLiteral("Staff member") : emailLocalPart(selectedEmail_);
    const QString banner =
        QStringLiteral("Managing bookings for ") +
        store_->visibleStaffName(selectedEmail_.isEmpty() ? std::nullopt : std::optional(selectedEmail_),
                                 fallback);
    if (banner_->messageLabel()->text() != banner)
        banner_->messageLabel()->setText(banner);
}

// An empty text hides the label. The early return matters because each keystroke in a label calls
// this with an empty text, which would otherwise measure the dialog again every time.
void ConsultationAvailabilityDialog::setError(const QString& error) {
    if (error_->text() == error)
        return;
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    fitHeight();
}

// Closed is what remains after the open ones: five slots with three open show "3 open" and "2
// closed".
void ConsultationAvailabilityDialog::showCounts() {
    const auto open = std::count_if(slots_.begin(), slots_.end(),
                                    [](const EditableConsultationSlotDraft& slot) { return slot.open; });
    openChip_->label()->setText(QString::number(open) + QStringLiteral(" open"));
    closedChip_->label()->setText(QString::number(slots_.size() - open) + QStringLiteral(" closed"));
}

// Does nothing until the dialog is on screen, so calls made earlier have no effect. The width is
// kept; only the height follows the content.
void ConsultationAvailabilityDialog::fitHeight() {
    QWidget* backdrop = parentWidget();
    if (!backdrop || !isVisible())
        return;
    // Brings the layout up to date first; otherwise the size hint could still be that of the
    // content before the change.
    layout()->activate();
    const QSize wanted = sizeHint().boundedTo(maximumSize());
    // At least 32 pixels of the backdrop stay free: with a backdrop 600 high and a wanted height
    // of 640, the dialog becomes 568 high.
    const int height = std::min(wanted.height(), backdrop->height() - 32);
    if (height != this->height())
        resize(width(), height);
}
