/*
 * Shows one advisor's details in a dialog and saves them through the store. The constructor fills
 * the controls; specialty and availability are mirrored into specialty_ and isAvailable_ as the
 * user changes them, while name and e-mail are read from their fields when save() runs. save() is
 * a coroutine started detached by the Save button, so the dialog may close or be destroyed while
 * it waits. Whether advisor_ holds a record decides between adding and editing.
 */
#include "staff/AdvisorAdminDialog.h"

#include "cloud/Settings.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;

int cardWidthFor(int windowWidth) {
    return int(responsiveDialogWidth(QSizeF(windowWidth, 0), AdvisorAdminDialog::preferredWidth));
}

// The suffix, "@" included, that every staff address ends with, as the session rules read it.
QString staffDomain() {
    // Trimmed and lower-cased like the typed address in save(), so that the two compare without
    // regard to case or stray spaces.
    return cloud::Settings::current().staffEmailDomain().trimmed().toLower();
}

} // namespace

const QStringList& AdvisorAdminDialog::specialtyOptions() {
    static const QStringList options = {QStringLiteral("Admissions"), QStringLiteral("Visa"),
                                        QStringLiteral("Accommodation"), QStringLiteral("Jobs"),
                                        QStringLiteral("Documents")};
    return options;
}

// The heading is chosen from advisor before its value moves into advisor_; the members after that
// read advisor_, so their declaration order matters. A new advisor starts with Admissions and as
// available.
AdvisorAdminDialog::AdvisorAdminDialog(std::optional<records::StaffAdvisor> advisor, int windowWidth,
                                       QWidget* parent)
    : ui::Dialog(advisor ? QStringLiteral("Manage Advisor") : QStringLiteral("Add Advisor"), parent)
    , advisor_(std::move(advisor))
    , specialty_(advisor_ ? advisor_->specialty : QStringLiteral("Admissions"))
    , isAvailable_(advisor_ ? advisor_->isAvailable : true) {
    followWindowWidth(windowWidth, cardWidthFor);

    auto* items = new QWidget;
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    name_ = new ui::TextField(QStringLiteral("Advisor name"), ui::icons::person);
    name_->setText(advisor_ ? advisor_->name : QString());
    column->addWidget(name_);
    column->addSpacing(14);
    email_ = new ui::TextField(QStringLiteral("Staff email"), ui::icons::mail);
    email_->setHint(QStringLiteral("name") + staffDomain());
    email_->setText(advisor_ ? advisor_->email : QString());
    // Editing always writes the same advisor's record.
    email_->setEnabled(isAdding());
    column->addWidget(email_);
    column->addSpacing(14);
    specialtyChoice_ = new ui::Choice(QStringLiteral("Specialty"), ui::icons::work);
    specialtyChoice_->setOptions(specialtyOptions());
    specialtyChoice_->setValue(specialty_);
    connect(specialtyChoice_, &ui::Choice::chosen, this, [this](const QString& value) { specialty_ = value; });
    column->addWidget(specialtyChoice_);
    column->addSpacing(10);
    available_ = new ui::SwitchTile(QStringLiteral("Available for assignment"),
                                    QStringLiteral("Keep this on only when the advisor should receive new cases."));
    available_->control()->setChecked(isAvailable_);
    connect(available_->control(), &QAbstractButton::toggled, this, [this](bool on) { isAvailable_ = on; });
    column->addWidget(available_);
    if (advisor_) {
        column->addSpacing(8);
        presence_ = ui::textLabel(QStringLiteral("Presence: ") +
                                      (advisor_->isOnline ? QStringLiteral("Online") : QStringLiteral("Offline")) +
                                      QStringLiteral(" · Last active ") + formatLastSeen(advisor_->lastSeenAt),
                                  ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
        column->addWidget(presence_);
    }
    column->addStretch(1);
    // The content is as wide as the card less its padding on both sides: a 540 px card leaves 540
    // - 2 * 24 = 492 px.
    setContent(ui::scrollingContent(items, cardWidthFor(windowWidth) - 2 * cardPadding));

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    save_ = addAction(
        QStringLiteral("Save"),
        [this] {
            // The click handler cannot wait for the coroutine, so the store runs it detached,
            // under the given name and failure text.
            VelmoraScope::store().startDetached(save(), QStringLiteral("AdvisorAdminDialog"),
                                                QStringLiteral("Advisor save failed"));
        },
        true);
}

QCoro::Task<void> AdvisorAdminDialog::save() {
    // Turns null if the dialog is destroyed during the wait below; after the wait, members may be
    // touched only once this has been checked.
    QPointer<AdvisorAdminDialog> self = this;
    const QString email = email_->text().trimmed().toLower();
    const QString domain = staffDomain();
    if (!email.endsWith(domain)) {
        ui::showMessage(this, QStringLiteral("Advisor email must use the ") + domain + QStringLiteral(" domain."));
        co_return;
    }
    const bool adding = isAdding();
    // The address the record was stored under, exactly as it was, beside the normalised one in
    // email; a new advisor has none.
    const std::optional<QString> previous = advisor_ ? std::optional(advisor_->email) : std::nullopt;
    VelmoraStore::AdvisorDraft draft{
        .email = email,
        .previousEmail = previous,
        .name = name_->text(),
        .specialty = specialty_,
        .isAvailable = isAvailable_,
    };
    // A failure leaves the dialog open for another try; the error capture records it.
    const ui::OnExit busy = ui::disableWhileBusy(save_);
    // If this throws, the lines below are skipped, so the dialog is neither closed nor confirmed.
    co_await VelmoraScope::store().upsertAdvisorAdminAndSync(std::move(draft));
    // Cancel is not disabled during the save, so the dialog may have closed by now; the
    // confirmation is then left out.
    if (!self || isFinished())
        co_return;
    // Looked up before finish(), since the message belongs on the window that stays once the
    // dialog has closed.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    finish(true);
    if (window)
        ui::showMessage(window, adding ? QStringLiteral("Advisor added to the team.")
                                       : QStringLiteral("Advisor record updated."));
}

QCoro::Task<void> AdvisorAdminDialog::open(QWidget* context, std::optional<records::StaffAdvisor> advisor) {
    QWidget* window = context->window();
    auto* dialog = new AdvisorAdminDialog(std::move(advisor), window->width(), window);
    co_await ui::showDialog(context, dialog);
}
