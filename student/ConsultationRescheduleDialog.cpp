/*
 * Lets a student move one scheduled consultation to another offered slot, or cancel it, from the
 * page that shows it. The dialog only collects a choice: it keeps selectedSlot_ in step with the
 * combo box and finishes with that label or with no value. The two coroutines ask the user first,
 * then call the store, and then report on the page if it still exists and is shown. A slot is
 * passed around as its plain display label; the dated form is made only for text the user reads.
 */
#include "student/ConsultationRescheduleDialog.h"

#include "cloud/Clock.h"
#include "shell/ConfirmAction.h"
#include "shell/ConsultationSlotDate.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;

} // namespace

QComboBox* ConsultationRescheduleDialog::slotChoice() const {
    return choice_->comboBox();
}

ConsultationRescheduleDialog::ConsultationRescheduleDialog(const records::ConsultationRecord& consultation,
                                                           QStringList slots, QSizeF windowSize,
                                                           QWidget* parent)
    : ui::Dialog(QStringLiteral("Change date and time"), parent) {
    const int cardWidth = int(responsiveDialogWidth(windowSize, preferredWidth));
    // The card keeps inside the window when the window is resized while it is open.
    followWindowWidth(int(windowSize.width()),
                      [](int width) { return int(responsiveDialogWidth(QSizeF(width, 0), preferredWidth)); });
    // For example, with slots B and C on offer, a consultation at C opens on C and one at A opens
    // on B. On an empty list value(0) gives an empty string, where at(0) would assert.
    selectedSlot_ = slots.contains(consultation.timeSlot) ? consultation.timeSlot : slots.value(0);

    auto* items = new QWidget;
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(ui::textLabel(QStringLiteral("Move ") + consultation.topic +
                                        QStringLiteral(" to another available consultation slot."),
                                    ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    column->addSpacing(8);
    choice_ = new ui::Choice(QStringLiteral("New date and time"), ui::icons::event);
    // Labels come from data: shown as they are, never as markup (a combo box never reads rich text). Each
    // reads with its next date; its value stays the display label.
    const QDateTime now = cloud::Clock::dateTime();
    // The options are all dated against the same now, so two of them cannot disagree about the
    // current day when the list is built around midnight.
    QList<ui::Choice::Option> options;
    for (const QString& slot : slots)
        options.append({datedSlotLabel(slot, now), slot});
    choice_->setOptions(options);
    choice_->setValue(selectedSlot_);
    // Connected after the initial value is set, since selectedSlot_ already holds it. The slot is
    // read from the item's data because the item's text carries the date as well. Index -1 means
    // that the combo box has no current item; the last chosen slot is kept then.
    connect(choice_->comboBox(), &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            selectedSlot_ = choice_->comboBox()->itemData(index).toString();
    });
    column->addWidget(choice_);
    column->addSpacing(8);
    column->addWidget(
        ui::textLabel(QStringLiteral("Velmora will confirm the updated slot in your portal and by email."),
                      ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
    column->addStretch(1);
    // The content gets the card's width less the padding on both sides: a card of 420 leaves 420 -
    // 2 * 24 = 372.
    setContent(ui::scrollingContent(items, cardWidth - 2 * cardPadding));

    // Finishing without a value gives the waiting coroutine an invalid QVariant, which is how it
    // tells this from a saved slot.
    addAction(QStringLiteral("Cancel"), [this] { finish(); });
    addAction(
        QStringLiteral("Save new time"), [this] { finish(selectedSlot_); }, true);
}

// The e-mail and the record are taken by value so that the coroutine's frame owns them across its
// suspensions; references could dangle by the time the dialog closes.
QCoro::Task<void> changeConsultationTime(QWidget* page, QString studentEmail,
                                         records::ConsultationRecord consultation) {
    VelmoraStore& store = VelmoraScope::store();
    const QStringList slots = store.availableConsultationSlots();
    // Ending here also keeps the dialog's rule that it is never built with an empty list.
    if (slots.isEmpty())
        co_return;
    QPointer<QWidget> self = page;
    auto* dialog = new ConsultationRescheduleDialog(consultation, slots, page->window()->size());
    const QVariant result = co_await ui::showDialog(page, dialog);
    // Saving the slot the consultation already has counts as no change, so the store is not
    // called. This is the usual outcome when the dialog opened on that slot and the user saved at
    // once.
    if (!result.isValid() || result.toString() == consultation.timeSlot)
        co_return;

    const QString chosen = result.toString();
    QString message;
    // A handler cannot contain co_await and should stay short, so both outcomes only fill in the
    // message, and one place below shows it. A failed move therefore ends this coroutine normally,
    // without passing the exception on.
    try {
        VelmoraStore::ConsultationRescheduleDraft move{
            .consultationId = consultation.id,
            .newTimeSlot = chosen,
            .studentEmail = studentEmail,
        };
        co_await store.rescheduleConsultationAndSync(std::move(move));
        message = consultation.topic + QStringLiteral(" has been moved to ") +
                  datedSlotLabel(chosen, cloud::Clock::dateTime()) +
                  QStringLiteral(". A confirmation email will be sent automatically.");
    } catch (...) {
        message = readableFailure(std::current_exception());
    }
    // The page may have been destroyed during either wait, which leaves self null. The move itself
    // stands regardless; only the message is dropped.
    if (self && ui::PageStack::isShown(self))
        ui::showMessage(self, message);
}

// Asks, cancels and reports in that order. Unlike the time change, it does not catch a failure of
// the store: the exception leaves through the co_await, so the success message is never reached.
QCoro::Task<void> cancelConsultationAfterAsking(QWidget* page, QString studentEmail,
                                                records::ConsultationRecord consultation) {
    QPointer<QWidget> self = page;
    const QString title = QStringLiteral("Cancel this consultation?");
    const QString sentence =
        consultation.topic + QStringLiteral(" on ") +
        datedSlotLabel(consultation.timeSlot, cloud::Clock::dateTime()) +
        QStringLiteral(" will be cancelled. You can book another consultation at any time.");
    const QString cancelText = QStringLiteral("Cancel consultation");
    const QString keepText = QStringLiteral("Keep consultation");
    const bool confirmed = co_await confirmAction(page, title, sentence, cancelText, keepText);
    // The page is checked before the store is called: if it went away while the question was open,
    // the consultation is not cancelled, even after a yes.
    if (!confirmed || !self)
        co_return;
    co_await VelmoraScope::store().cancelConsultationAndSync(consultation.id, studentEmail);
    if (self && ui::PageStack::isShown(self))
        ui::showMessage(self, consultation.topic + QStringLiteral(" has been cancelled."));
}
