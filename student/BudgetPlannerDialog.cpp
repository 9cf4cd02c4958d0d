/*
 * Builds a scrolling form from a stored budget planner, keeps its size in step with the window
 * around it, and saves what was typed through a callback. One order of the seven amounts runs
 * through the label table, the constructor's stored values and the indexes read back for saving.
 * Saving is a coroutine: it locks the buttons, awaits the callback, and then either closes the
 * dialog with a message on the parent window or unlocks it with the failure shown. Because the
 * dialog may close or be destroyed during that wait, its state is checked before the coroutine
 * touches it again.
 */
#include "student/BudgetPlannerDialog.h"

#include "records/MapReader.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double preferredWidth = 720;

// The position is the only link between a label and its amount: this order must match stored in
// the constructor and the indexes in editedPlanner, or an amount is saved under another name.
const char* const amountLabels[] = {"Estimated tuition",   "Estimated living costs", "Deposit target",
                                    "Visa costs",          "Scholarship target",     "Monthly budget",
                                    "Accommodation budget"};

double readAmount(const ui::TextField* field) {
    return records::coerceDouble(cloud::Value(field->text()));
}

} // namespace

// Only exactly 0 gives an empty field; 0.4 is not 0 and shows as "0". Since editedPlanner reads
// the text back, a stored 99.6 shows as 100 and is saved as 100 even when nobody edits it.
QString BudgetPlannerDialog::amountText(double amount) {
    return amount == 0 ? QString() : QString::number(std::llround(amount));
}

BudgetPlannerDialog::BudgetPlannerDialog(const records::BudgetPlannerProfile& planner, SaveAction save,
                                         QWidget* parent)
    : ui::Dialog(QStringLiteral("Scholarship and budget planner"), parent)
    , saveAction_(std::move(save)) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* fields = new QWidget;
    fieldFlow_ = new ui::FlowLayout(fields, 12, 12);
    fieldFlow_->setContentsMargins(0, 0, 0, 0);
    const double stored[] = {planner.tuitionFee,         planner.livingCost,        planner.depositAmount,
                             planner.visaCost,           planner.scholarshipTarget, planner.monthlyBudget,
                             planner.accommodationBudget};
    // The 7 is the length of both amountLabels and stored; a new amount needs an entry in each, a
    // higher count here and a line in editedPlanner.
    for (int i = 0; i < 7; ++i) {
        auto* field = new ui::TextField(QString::fromUtf8(amountLabels[i]));
        // This is a hint for on-screen keyboards and does not validate: any text can still be
        // typed or pasted, so the reading side has to cope with it.
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setText(amountText(stored[i]));
        fieldFlow_->addWidget(field);
        amounts_.append(field);
    }
    column->addWidget(fields);
    notes_ = new ui::TextArea(QStringLiteral("Planner notes"), 4);
    notes_->setHint(
        QStringLiteral("Add scholarship ideas, sponsor details, or notes to discuss with Velmora."));
    notes_->setText(planner.notes);
    column->addWidget(notes_);
    failure_ = new StatusBanner(QString(), StatusBanner::warningTone, ui::icons::error_outline);
    failure_->hide();
    column->addWidget(failure_);
    column->addStretch(1);
    // The fields scroll when the window is too low for them.
    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll_->setWidget(content);
    setContent(scroll_);
    // fitWindow uses the flow, the amount fields, the notes and the scroll area's widget, so it
    // can run only after all of them exist. The direct call below gives the first size; the
    // callback repeats it as the window changes.
    ui::followWindowWidth(this, [this](int) { fitWindow(); });
    fitWindow();

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    save_ = addAction(
        QStringLiteral("Save"),
        [this] {
            // The flag keeps a second save from starting while one is awaited. The save runs
            // detached because a click handler cannot await it.
            if (!saving_)
                VelmoraScope::store().startDetached(saveEdits(), QStringLiteral("BudgetPlannerDialog"),
                                                    QStringLiteral("Budget planner save failed"));
        },
        true);
}

// Works from the parent's window, or from 1280 x 720 when there is no parent. If the card comes
// out 720 wide, the content gets 720 - 48 - 16 = 656 and three across are (656 - 24) / 3 = 210
// each. A suggested field width of 220 would need 684 and wrap to two, so it is cut to 210.
void BudgetPlannerDialog::fitWindow() {
    QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
    const QSizeF view = host ? QSizeF(host->size()) : QSizeF(1280, 720);
    const int cardWidth = int(responsiveDialogWidth(view, preferredWidth));
    // The card's margins (24 px each side) and the scroll bar's room come off the fields' width.
    const int contentWidth = cardWidth - 48 - 16;
    int fieldWidth = int(responsiveDialogFieldWidth(view, preferredWidth, 220, 180, 3));
    // Three across whenever they fit at their least width.
    if (const int threeAcross = (contentWidth - 2 * 12) / 3; fieldWidth > threeAcross && threeAcross >= 180)
        fieldWidth = threeAcross;
    // In a narrow window a field may not be wider than the content, as the horizontal scroll bar
    // is switched off and the cut part could not be reached.
    fieldWidth = std::min(fieldWidth, contentWidth);
    fieldFlow_->setItemWidth(fieldWidth);
    for (ui::TextField* field : amounts_)
        field->setFixedWidth(fieldWidth);
    notes_->setMaximumWidth(std::min(contentWidth, int(responsiveDialogFullWidth(view, preferredWidth, 36))));
    scroll_->widget()->setFixedWidth(contentWidth);
    const int most = int(responsiveDialogMaxHeight(view)) - 170;
    // The area asks for the content's natural height so that short forms do not scroll. Capping it
    // at the same limit as the maximum keeps the minimum from exceeding the maximum.
    scroll_->setMinimumHeight(std::min(scroll_->widget()->sizeHint().height(), most));
    scroll_->setMaximumHeight(most);
    setCardWidth(cardWidth);
}

// Starts from a default planner and not from the one the dialog was opened with, so a field of the
// record that is not set here is not carried over from it.
records::BudgetPlannerProfile BudgetPlannerDialog::editedPlanner() const {
    records::BudgetPlannerProfile planner;
    planner.tuitionFee = readAmount(amounts_[0]);
    planner.livingCost = readAmount(amounts_[1]);
    planner.depositAmount = readAmount(amounts_[2]);
    planner.visaCost = readAmount(amounts_[3]);
    planner.scholarshipTarget = readAmount(amounts_[4]);
    planner.monthlyBudget = readAmount(amounts_[5]);
    planner.accommodationBudget = readAmount(amounts_[6]);
    planner.notes = notes_->text().trimmed();
    return planner;
}

void BudgetPlannerDialog::setSaving(bool saving) {
    saving_ = saving;
    save_->setEnabled(!saving);
    cancel_->setEnabled(!saving);
    save_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

// Runs in three stages: lock and collect the edits, await the callback, then settle the outcome.
// An empty failure string stands for success, and the try block also covers errors thrown while
// the planner is built or the callback is called.
QCoro::Task<void> BudgetPlannerDialog::saveEdits() {
    QPointer<BudgetPlannerDialog> self = this;
    setSaving(true);
    failure_->hide();
    QString failure;
    try {
        records::BudgetPlannerProfile edited = editedPlanner();
        co_await saveAction_(std::move(edited));
    } catch (...) {
        failure = readableFailure(std::current_exception());
    }
    // The null test must come first, since isFinished would otherwise be called on a destroyed
    // dialog. A save that ends after the dialog has closed shows neither its failure nor the
    // success message.
    if (!self || isFinished())
        co_return;
    if (!failure.isEmpty()) {
        // The edits stay for another try.
        setSaving(false);
        failure_->messageLabel()->setText(failure);
        failure_->show();
        co_return;
    }
    // Looked up before finish, so that nothing of the dialog is read once it has closed; the
    // message goes on the window that stays.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    finish(true);
    if (window)
        ui::showMessage(window, QStringLiteral("Budget planner updated."));
}

QCoro::Task<void> BudgetPlannerDialog::open(QWidget* context, records::BudgetPlannerProfile planner,
                                            SaveAction save) {
    // Parented to the context's window, which is therefore the window fitWindow measures and the
    // one that shows the success message.
    auto* dialog = new BudgetPlannerDialog(planner, std::move(save), context->window());
    co_await ui::showDialog(context, dialog);
}
