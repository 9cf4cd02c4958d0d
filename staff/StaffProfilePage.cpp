/*
 * Fills a small form from the member's stored advisor record and writes it back through the store.
 * Store notifications lead to refresh(), which refills the inputs only when storedProfile()
 * differs from filled_. The hero's figures are read from the inputs, not from the store, so they
 * follow edits that are not saved yet. Saving and signing out are coroutines started detached;
 * each holds a QPointer to the page and tests it after its wait, because the page may be gone by
 * then.
 */
#include "staff/StaffProfilePage.h"

#include "shell/HeroSummary.h"
#include "shell/RouterHandOver.h"
#include "shell/SectionCard.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString pageSource = QStringLiteral("StaffProfilePage");
const QString defaultSpecialty = QStringLiteral("Admissions");

} // namespace

StaffProfilePage::StaffProfilePage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("staffProfilePage"));
    // The callback reaches hero_ and the inputs, which are still null at this point. The first
    // fill is the explicit refresh() at the end of the constructor, once they all exist.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* scroll = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(16, 16, 16, 24), 20);
    hero_ = new HeroSummary(QStringLiteral("Advisor profile"),
                            QStringLiteral("Control how support cases are assigned by keeping your name, "
                                           "specialty, and availability accurate."),
                            {});
    scroll->add(hero_);

    auto* card = new ui::GradientFrame({ui::palette::white});
    card->setRadius(24);
    card->setBorder(ui::palette::cardBorder);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(20, 20, 20, 20);
    cardColumn->setSpacing(16);
    auto* inputs = new QWidget;
    auto* wrap = new ui::FlowLayout(inputs, 16, 16);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->setItemWidth(320);
    name_ = new ui::TextField(QStringLiteral("Advisor name"), ui::icons::person);
    wrap->addWidget(name_);
    emailField_ = new ui::TextField(QStringLiteral("Staff email"), ui::icons::mail);
    emailField_->setText(email_);
    emailField_->setEnabled(false);
    wrap->addWidget(emailField_);
    specialty_ = new ui::Choice(QStringLiteral("Specialty"), ui::icons::category);
    specialty_->setOptions(specialtyOptions);
    connect(specialty_, &ui::Choice::chosen, this, [this] { showStats(); });
    wrap->addWidget(specialty_);
    available_ = new ui::SwitchTile(QStringLiteral("Available for assignment"));
    connect(available_->control(), &QAbstractButton::toggled, this, [this] { showStats(); });
    wrap->addWidget(available_);
    cardColumn->addWidget(inputs);
    save_ = ui::filledButton(QStringLiteral("Save Staff Settings"), ui::icons::save);
    // As wide as the two inputs beside each other, or the card where that is narrower.
    save_->setMaximumWidth(656);
    // Expanding lets the button grow up to its maximum of 656, which is two inputs of 320 plus the
    // 16 between them.
    save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(save_, &QPushButton::clicked, this, [this] {
        store_->startDetached(save(), pageSource, QStringLiteral("Staff profile save failed"));
    });
    cardColumn->addWidget(save_);
    new ui::Form({name_}, save_, this);
    scroll->add(card);

    signOut_ = ui::textButton(QStringLiteral("Sign out of staff workspace"), ui::icons::logout);
    connect(signOut_, &QPushButton::clicked, this,
            [this] { store_->startDetached(signOut(), pageSource, QStringLiteral("Sign-out failed")); });
    auto* access = new QWidget;
    auto* accessRow = new QHBoxLayout(access);
    accessRow->setContentsMargins(0, 0, 0, 0);
    accessRow->addWidget(signOut_);
    accessRow->addStretch(1);
    scroll->add(new SectionCard(QStringLiteral("Workspace access"), access));
    scroll->column()->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::pageWithAppBar(new ui::AppBar(QStringLiteral("Staff Settings")), scroll));
    refresh();
}

// A record with a blank specialty gets the default one, but any other text is returned as stored:
// "  " becomes "Admissions", while " Visa " keeps its spaces. The name is taken unchanged, even
// when empty.
StaffProfilePage::Profile StaffProfilePage::storedProfile() const {
    const std::optional<records::StaffAdvisor> advisor = store_->staffAdvisorByEmail(email_);
    if (!advisor)
        return {emailLocalPart(email_), defaultSpecialty, true};
    return {advisor->name, advisor->specialty.trimmed().isEmpty() ? defaultSpecialty : advisor->specialty,
            advisor->isAvailable};
}

void StaffProfilePage::refresh() {
    // Refilled only when the stored values change: an unrelated notification keeps what is being typed.
    const Profile stored = storedProfile();
    // An empty optional equals no Profile, so the first call always gets past this test and fills
    // the inputs.
    if (filled_ == stored)
        return;
    filled_ = stored;
    name_->setText(stored.name);
    specialty_->setValue(stored.specialty);
    available_->control()->setChecked(stored.available);
    // Needed although the switch is connected to showStats(): toggled is emitted only when the
    // checked state changes, so a new specialty with the same availability could leave the old
    // figures standing.
    showStats();
}

void StaffProfilePage::showStats() {
    // Read from the input, so a choice shows in the hero before it is saved. The fallback below
    // serves the display only; save() takes the input's value as it is.
    const QString specialty = specialty_->value();
    hero_->setStats({
        {QStringLiteral("Availability"),
         available_->control()->isChecked() ? QStringLiteral("Available") : QStringLiteral("Offline")},
        {QStringLiteral("Specialty"), specialty.isEmpty() ? defaultSpecialty : specialty},
        {QStringLiteral("Source"), QStringLiteral("Velmora backend")},
    });
}

QCoro::Task<void> StaffProfilePage::save() {
    QPointer<StaffProfilePage> self = this;
    // Held until the coroutine ends, on an early return or an exception too, so a second click
    // cannot start another save meanwhile.
    const ui::OnExit busy = ui::disableWhileBusy(save_);
    // The inputs are copied before the wait: what is typed while the save runs is not part of it.
    VelmoraStore::StaffProfileDraft draft;
    draft.email = email_;
    draft.name = name_->text();
    draft.specialty = specialty_->value();
    draft.isAvailable = available_->control()->isChecked();
    co_await store_->updateStaffProfileAndSync(std::move(draft));
    // Reached only when the store's call did not throw. The message is left out when the page has
    // been destroyed or is no longer the one shown.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, QStringLiteral("Staff profile updated."));
}

QCoro::Task<void> StaffProfilePage::signOut() {
    QPointer<StaffProfilePage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(signOut_);
    co_await store_->signOut();
    // Only a page still shown hands the window over.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    replaceWithFreshRouter(self);
}
