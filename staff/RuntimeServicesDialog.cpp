/*
 * Edits the live service settings in a dialog: push delivery, the Web Push key and the staff MFA
 * requirement, with a button that sends a test push to one student. The first show copies the
 * store's settings into the controls; from then on the switches are mirrored in members, the key
 * is read from its field, and editedConfig() lays both over the store's current settings. Save and
 * the test each write that result through the store, as coroutines started detached. Either may
 * still be waiting when the dialog goes away, so they check a guarded pointer before touching it
 * again.
 */
#include "staff/RuntimeServicesDialog.h"

#include "cloud/Settings.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>

namespace {

const char* const errorSource = "RuntimeServicesDialog";

int cardWidthFor(int windowWidth) {
    return int(responsiveDialogWidth(QSizeF(windowWidth, 0), RuntimeServicesDialog::preferredWidth));
}

int innerWidthFor(int windowWidth) {
    return int(responsiveDialogFullWidth(QSizeF(windowWidth, 0), RuntimeServicesDialog::preferredWidth,
                                         RuntimeServicesDialog::itemInset));
}

// Below this the text beside the set-up button would be squeezed into a narrow column.
constexpr int leastTextBesideButton = 220;

} // namespace

RuntimeServicesDialog::RuntimeServicesDialog(QWidget* parent)
    : ui::Dialog(QStringLiteral("Runtime services"), parent) {
    // Nothing shown follows the store: the settings are read once, when the dialog is first shown.
    store_ = &VelmoraScope::store();
    QWidget* window = parent ? parent->window() : nullptr;
    const int windowWidth = window ? window->width() : 1280;
    followWindowWidth(windowWidth, cardWidthFor);
    // The items span the card's inner width: its width less the inset, half of it on each side.
    const int side = int(itemInset / 2);
    layout()->setContentsMargins(side, 24, side, 18);

    auto* items = new QWidget;
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    banner_ = new StatusBanner(
        QStringLiteral(
            "Use these live settings to control push delivery and enforced staff MFA without another "
            "code change. Web push needs the Velmora backend Web Push certificate key before browser "
            "registrations can complete."),
        StatusBanner::informationTone, ui::icons::info);
    column->addWidget(banner_);

    setupButton_ =
        ui::outlinedButton(QStringLiteral("Open Velmora backend messaging setup"), ui::icons::open_in_new);
    // Its label wraps rather than pushing the card wider on a phone.
    setupButton_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(setupButton_, &QPushButton::clicked, this, [this] { openCloudMessagingSetup(); });
    setupText_ = ui::textLabel(
        QStringLiteral(
            "Generate the Web Push certificate key for your Velmora backend (the push settings in the README), "
            "paste it below, then test a live push against a student account."),
        ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
    auto* setup = new QWidget;
    setupRow_ = new QBoxLayout(QBoxLayout::LeftToRight, setup);
    setupRow_->setContentsMargins(0, 0, 0, 0);
    setupRow_->setSpacing(12);
    setupRow_->addWidget(setupButton_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    setupRow_->addWidget(setupText_, 1);
    column->addWidget(setup);
    // The choice between side by side and stacked follows the row's own width rather than the
    // window's, since the card's responsive width and its inset lie in between.
    ui::followOwnWidth(setup, [this](int width) { placeSetupRow(width); });

    pushSwitch_ =
        new ui::SwitchTile(QStringLiteral("Enable push delivery"),
                           QStringLiteral("Turns on the live push queue for students who register this "
                                          "device."));
    // This runs for the user's flips and for setChecked() in fillFromStore() alike, but only when
    // the state changes.
    connect(pushSwitch_->control(), &QAbstractButton::toggled, this, [this](bool on) {
        pushDeliveryEnabled_ = on;
        updateTestButton();
    });
    column->addWidget(pushSwitch_);

    vapidKey_ =
        new ui::TextField(QStringLiteral("Velmora backend Web Push certificate key (VAPID)"), ui::icons::key);
    vapidKey_->setHint(QStringLiteral("Paste the Web Push certificate key from Velmora backend messaging."));
    // The test button follows the key at every keystroke.
    connect(vapidKey_->lineEdit(), &QLineEdit::textChanged, this, [this] { updateTestButton(); });
    column->addWidget(vapidKey_);

    testRecipient_ = new ui::TextField(QStringLiteral("Student email for live push test"), ui::icons::mail);
    testRecipient_->setHint(QStringLiteral("student@example.com"));
    column->addWidget(testRecipient_);

    testButton_ = ui::outlinedButton(QStringLiteral("Send live push test"), ui::icons::notifications_active);
    connect(testButton_, &QPushButton::clicked, this, [this] {
        store_->startDetached(sendTestPush(), QString::fromUtf8(errorSource),
                              QStringLiteral("Live push test failed"));
    });
    column->addWidget(testButton_, 0, Qt::AlignLeft);

    mfaSwitch_ =
        new ui::SwitchTile(QStringLiteral("Require staff MFA"),
                           QStringLiteral("Blocks staff workspace access until the Velmora backend reports "
                                          "a valid second factor on the active sign-in session."));
    connect(mfaSwitch_->control(), &QAbstractButton::toggled, this,
            [this](bool on) { staffMfaRequired_ = on; });
    column->addWidget(mfaSwitch_);
    column->addStretch(1);

    QScrollArea* scroll = ui::scrollingContent(items, innerWidthFor(windowWidth));
    // Not a Tab stop of its own: Tab goes from control to control, each scrolled into view as it is reached.
    scroll->setFocusPolicy(Qt::NoFocus);
    setContent(scroll);

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    save_ = addAction(
        QStringLiteral("Save"),
        [this] {
            // A failed write is not caught here: it reaches the error capture.
            store_->startDetached(save(), QString::fromUtf8(errorSource),
                                  QStringLiteral("Runtime service settings save failed"));
        },
        true);
    updateTestButton();
}

QCoro::Task<void> RuntimeServicesDialog::open(QWidget* context) {
    auto* dialog = new RuntimeServicesDialog(context->window());
    co_await ui::showDialog(context, dialog);
}

// Only the first show fills the controls, so a later show event does not overwrite what the user
// has edited.
void RuntimeServicesDialog::showEvent(QShowEvent* event) {
    ui::Dialog::showEvent(event);
    if (!filled_)
        fillFromStore();
}

void RuntimeServicesDialog::fillFromStore() {
    filled_ = true;
    const records::RuntimeServiceConfig& config = store_->runtimeServiceConfig();
    // Setting a switch to the state it already has emits nothing, so the members are assigned here
    // as well instead of being left to the toggled handlers. For the same reason
    // updateTestButton() is called at the end: when no control changes, no handler runs.
    pushSwitch_->control()->setChecked(config.pushDeliveryEnabled);
    pushDeliveryEnabled_ = config.pushDeliveryEnabled;
    vapidKey_->setText(config.pushWebVapidKey);
    mfaSwitch_->control()->setChecked(config.staffMfaRequired);
    staffMfaRequired_ = config.staffMfaRequired;
    updateTestButton();
}

// Puts the explanation beside the button only if at least 220 px remain for it: with a button 300
// px wide and the spacing of 12 px that takes a row of 532 px, and at 531 the text goes
// underneath.
void RuntimeServicesDialog::placeSetupRow(int width) {
    const bool beside =
        width - setupButton_->sizeHint().width() - setupRow_->spacing() >= leastTextBesideButton;
    const QBoxLayout::Direction direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (setupRow_->direction() != direction)
        setupRow_->setDirection(direction);
}

// Starts from a copy of the store's settings, so that a setting this dialog has no control for
// keeps its current value when the result is written. Spaces around the key, easily picked up when
// pasting, are dropped.
records::RuntimeServiceConfig RuntimeServicesDialog::editedConfig() const {
    records::RuntimeServiceConfig config = store_->runtimeServiceConfig();
    config.pushDeliveryEnabled = pushDeliveryEnabled_;
    config.pushWebVapidKey = vapidKey_->text().trimmed();
    config.staffMfaRequired = staffMfaRequired_;
    return config;
}

// To be called whenever one of its inputs changes: the running test, the push switch or the key. A
// key of spaces alone counts as missing, in line with the trimming in editedConfig().
void RuntimeServicesDialog::updateTestButton() {
    testButton_->setText(sendingTest_ ? QStringLiteral("Sending test...")
                                      : QStringLiteral("Send live push test"));
    testButton_->setEnabled(!sendingTest_ && pushDeliveryEnabled_ && !vapidKey_->text().trimmed().isEmpty());
}

void RuntimeServicesDialog::setSaving(bool saving) {
    saving_ = saving;
    save_->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save"));
}

// Writes the edited settings and closes the dialog once the store is done. An exception from the
// store skips the closing steps and leaves through the guards, which restore the label and the
// buttons.
QCoro::Task<void> RuntimeServicesDialog::save() {
    QPointer<RuntimeServicesDialog> self = this;
    VelmoraStore& store = *store_;
    setSaving(true);
    // Whatever the outcome, both actions work again (a failed save leaves the dialog open for another try).
    const ui::OnExit done([self] {
        if (self)
            self->setSaving(false);
    });
    // Both buttons are held for the length of the write: a second Save would start another one,
    // and Cancel would close the dialog in the middle of it.
    const ui::OnExit cancelBusy = ui::disableWhileBusy(cancel_);
    const ui::OnExit saveBusy = ui::disableWhileBusy(save_);
    records::RuntimeServiceConfig config = editedConfig();
    co_await store.updateRuntimeServiceConfigAndSync(std::move(config));
    if (!self || isFinished())
        co_return;
    // Looked up before finish(), because the message is shown on the window beneath, which stays
    // when this dialog closes.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    finish(true);
    if (window)
        ui::showMessage(window, QStringLiteral("Runtime service settings updated."));
}

// Checks the address, writes the settings on screen, then queues a notification for the student.
// The two early returns come before sendingTest_ is set, so they leave the button as it was.
QCoro::Task<void> RuntimeServicesDialog::sendTestPush() {
    QPointer<RuntimeServicesDialog> self = this;
    VelmoraStore& store = *store_;
    // The comparison below is exact, so a match relies on the student records holding their
    // addresses in lower case.
    const QString recipient = testRecipient_->text().trimmed().toLower();
    if (recipient.isEmpty()) {
        ui::showMessage(this, QStringLiteral("Enter a student email first."));
        co_return;
    }
    // Only the loaded list: a lookup that creates a missing student must not run here.
    const QList<std::shared_ptr<records::StudentRecord>>& students = store.students();
    if (std::none_of(students.begin(), students.end(),
                     [&recipient](const auto& student) { return student && student->email == recipient; })) {
        ui::showMessage(this, QStringLiteral("That email does not match a student account in Velmora."));
        co_return;
    }

    // Disables the button, so that a second test cannot start before this one ends; the guard
    // below undoes it on every way out, including an exception.
    sendingTest_ = true;
    updateTestButton();
    const ui::OnExit done([self] {
        if (!self)
            return;
        self->sendingTest_ = false;
        self->updateTestButton();
    });
    QString failure;
    try {
        // The test runs with the settings on screen.
        records::RuntimeServiceConfig config = editedConfig();
        // The settings go first, so that the notification is queued with push delivery already
        // switched on; if this write throws, no notification is added. It stores the MFA switch as
        // well, and a later Cancel does not take that back.
        co_await store.updateRuntimeServiceConfigAndSync(std::move(config));
        VelmoraStore::NotificationDraft notification{
            .studentEmail = recipient,
            .kind = QStringLiteral("Support"),
            .title = QStringLiteral("Velmora push test"),
            .detail =
                QStringLiteral("This is a live push delivery test from Runtime services. If you are seeing "
                               "this, browser push is working on this device."),
        };
        co_await store.addStudentNotificationAndSync(std::move(notification));
    } catch (...) {
        // Caught here to be shown to the user, so a failure of either call does not reach the
        // error handling given to startDetached().
        failure = readableFailure(std::current_exception());
    }
    if (!self || isFinished())
        co_return;
    ui::showMessage(this, failure.isEmpty() ? QStringLiteral("Queued a live push test for ") + recipient +
                                                  QStringLiteral(".")
                                            : failure);
}

void RuntimeServicesDialog::openCloudMessagingSetup() {
    QPointer<RuntimeServicesDialog> self = this;
    // Only a web address is handed to the opener, which would also take authenticator and storage addresses.
    const QString address = ui::webAddressOrNothing(cloud::Settings::current().messagingSetupUrl());
    // An empty address skips the opener and ends in the same message as an opener that reports
    // failure.
    const bool opened = !address.isEmpty() && ui::openUrl(QUrl(address));
    if (!opened && self && !isFinished())
        ui::showMessage(this, QStringLiteral("Could not open Velmora backend messaging right now."));
}
