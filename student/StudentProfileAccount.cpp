// The account sections of the student profile: personal details, privacy controls, security and
// preferences, the privacy request tracker (sign-out is built with the page).
#include "student/StudentProfilePage.h"

#include "cloud/Clock.h"
#include "records/LegalDocumentKind.h"
#include "shell/InfoChip.h"
#include "shell/LegalPages.h"
#include "shell/RouterHandOver.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/VerificationBanner.h"
#include "ui/Dialog.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Switch.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

using Preferences = records::NotificationPreferenceProfile;

// Ties one switch to the preference it edits. The member pointer lets building, refreshing and
// saving share one piece of code for every switch; on and off are the messages shown after a
// successful save.
struct AlertSwitch {
    bool Preferences::*field;
    const char* title;
    const char* subtitle;
    const char* on;
    const char* off;
};

// The row number is the switch's identity: it indexes alertSwitches_ and is what saveAlert
// receives. The first two rows are laid out at full width, and refreshPreferences rewrites the
// subtitle of row 1, so the push row must stay second. A new preference belongs at the end.
const AlertSwitch alertTable[] = {
    {&Preferences::emailEnabled, "Allow scheduled email alerts",
     "Use this for non-critical reminders such as event notices and progress nudges.",
     "Email alert preference enabled.", "Email alert preference disabled."},
    {&Preferences::pushEnabled, "Push alerts", "", "Push preference saved for this account.",
     "Push preference disabled."},
    {&Preferences::consultationAlerts, "Consultation alerts", "", "Consultation alert preference updated.",
     "Consultation alert preference updated."},
    {&Preferences::documentAlerts, "Document alerts", "", "Document alert preference updated.",
     "Document alert preference updated."},
    {&Preferences::offerAlerts, "Offer and application alerts", "", "Application alert preference updated.",
     "Application alert preference updated."},
    {&Preferences::supportReplyAlerts, "Support reply alerts", "", "Support reply alert preference updated.",
     "Support reply alert preference updated."},
    {&Preferences::broadcastAlerts, "Broadcast and event alerts", "", "Broadcast alert preference updated.",
     "Broadcast alert preference updated."},
};

// The button's text, then the kind of request. The kind becomes the dialog's title and the
// requestType that is sent, so changing it alters the stored request and not only the wording.
const char* const privacyKinds[][2] = {
    {"Request correction", "Record correction request"},
    {"Request data copy", "Data copy or export request"},
    {"Request deletion review", "Account or data deletion review"},
};

// The order is shared with storedProfile and with the indexes in saveProfile. Index 4, for
// example, is "Current city" here, student.currentCity there and draft.currentCity on saving; a
// label moved alone would put a value into the wrong field.
const char* const profileLabels[] = {"Full name",    "Email",           "Phone number", "Country of origin",
                                     "Current city", "Study interests", "Budget range", "Target intake"};

// Returns one value per label, in label order. The list is both the text for the fields and the
// snapshot that tells whether they need refilling.
QStringList storedProfile(const records::StudentRecord& student) {
    return {student.name,        student.email,         student.phone,       student.countryOfOrigin,
            student.currentCity, student.studyInterest, student.budgetRange, student.intake};
}

// Ignores case and outer spaces, so " Resolved " counts as closed. A closed request is never shown
// as overdue.
bool isClosedStatus(const QString& status) {
    const QString lower = status.trimmed().toLower();
    return lower == QLatin1String("resolved") || lower == QLatin1String("completed") ||
           lower == QLatin1String("closed");
}

// Compares the status exactly as stored, without trimming or changing case; a status not listed
// gets the general privacy icon.
ui::Icon privacyStatusIcon(const QString& status) {
    if (status == QLatin1String("Completed") || status == QLatin1String("Closed"))
        return ui::icons::task_alt;
    if (status == QLatin1String("In review"))
        return ui::icons::manage_search;
    if (status == QLatin1String("Export prepared"))
        return ui::icons::download_done;
    return ui::icons::privacy_tip;
}

} // namespace

// Creates the widgets of these sections once and connects them. The parts that depend on the store
// start empty or unset and are filled by refreshPersonalDetails, refreshPreferences and
// refreshPrivacyTracker, so this has to run before any of those.
void StudentProfilePage::buildAccountSections() {
    // Section 7: the personal details.
    auto* form = new QWidget;
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(12);
    auto* fields = new QWidget;
    auto* wrap = new ui::FlowLayout(fields, 16, 12);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->setItemWidth(320);
    // Appending in label order is what makes the indexes in profileFields_ match those of
    // profileLabels.
    for (const char* label : profileLabels) {
        auto* field = new ui::TextField(QString::fromUtf8(label));
        wrap->addWidget(field);
        profileFields_.append(field);
    }
    // Index 1 is the e-mail address. It is shown but cannot be edited, because the page finds the
    // student's record by it; saveProfile skips this field and sends email_.
    profileFields_[1]->setEnabled(false);
    formColumn->addWidget(fields);
    saveProfile_ = ui::filledButton(QStringLiteral("Save Profile"), ui::icons::save);
    // The width of two fields and the gap between them: 320 + 16 + 320 = 656. It has to follow if
    // the item width or the spacing above changes.
    saveProfile_->setMaximumWidth(656);
    saveProfile_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(saveProfile_, &QPushButton::clicked, this, [this] {
        store_->startDetached(saveProfile(), QStringLiteral("StudentProfilePage"),
                              QStringLiteral("Profile save failed"));
    });
    formColumn->addWidget(saveProfile_, 0, Qt::AlignLeft);
    addSection(QStringLiteral("Personal details"), form);
    // Submitting from a field goes through the button instead of calling saveProfile directly.
    // QAbstractButton::click does nothing on a disabled button, so pressing Enter while a save is
    // running starts no second one.
    for (ui::TextField* field : profileFields_)
        connect(field, &ui::TextField::submitted, saveProfile_, &QPushButton::click);

    // Section 8: privacy and data controls.
    auto* privacy = ui::columnOf({}, 12);
    auto* privacyColumn = static_cast<QVBoxLayout*>(privacy->layout());
    privacyColumn->addWidget(new StatusBanner(
        QStringLiteral(
            "You can update the profile fields above at any time. For data copies, corrections to "
            "staff-held records, or deletion reviews, send a request here and Velmora will handle it "
            "through the support workflow. Where appropriate, Velmora targets a tracked response "
            "cycle within one month and shows that date in your request tracker."),
        StatusBanner::informationTone, ui::icons::privacy_tip));
    auto* requests = new QWidget;
    auto* requestFlow = new ui::FlowLayout(requests, 8, 8);
    requestFlow->setContentsMargins(0, 0, 0, 0);
    // Each button opens the same dialog and differs only in the kind it passes on.
    for (const auto& kind : privacyKinds) {
        QPushButton* button = ui::outlinedButton(QString::fromUtf8(kind[0]));
        // Captured by value in the click handler, so the text outlives this loop iteration.
        const QString kindText = QString::fromUtf8(kind[1]);
        connect(button, &QPushButton::clicked, this, [this, button, kindText] {
            store_->startDetached(run(button, requestPrivacyAction(kindText)),
                                  QStringLiteral("StudentProfilePage"),
                                  QStringLiteral("Privacy request failed"));
        });
        requestFlow->addWidget(button);
    }
    QPushButton* policy = ui::textButton(QStringLiteral("Open Privacy Policy"), ui::icons::policy);
    connect(policy, &QPushButton::clicked, this,
            [this] { openLegalDocument(this, records::LegalDocumentKind::privacy); });
    requestFlow->addWidget(policy);
    privacyColumn->addWidget(requests);
    addSection(QStringLiteral("Privacy and data controls"), privacy);

    // Section 9: account security and preferences.
    auto* preferences = ui::columnOf({}, 12);
    auto* preferenceColumn = static_cast<QVBoxLayout*>(preferences->layout());
    // Only a holder: refreshPreferences puts the row in and replaces it when the verified state
    // changes.
    verification_ = ui::columnOf({}, 0);
    preferenceColumn->addWidget(verification_);
    marketingSwitch_ = new ui::SwitchTile(
        QStringLiteral("Receive optional Velmora updates"),
        QStringLiteral("This controls optional promotional updates only. Service emails about your account, "
                       "reminders, and applications still arrive when needed."));
    // Listens to clicked, not toggled. refreshPreferences calls setChecked, which can emit toggled
    // but not clicked, so showing a stored value does not save it again.
    connect(marketingSwitch_->control(), &QAbstractButton::clicked, this, [this](bool on) {
        store_->startDetached(saveMarketing(on), QStringLiteral("StudentProfilePage"),
                              QStringLiteral("Marketing preference failed"));
    });
    preferenceColumn->addWidget(marketingSwitch_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(ui::palette::cardBorder.name()));
    preferenceColumn->addWidget(divider);
    // Another holder, for the banner whose text depends on whether push delivery is enabled.
    pushNotice_ = ui::columnOf({}, 0);
    preferenceColumn->addWidget(pushNotice_);
    auto* switches = new QWidget;
    auto* switchFlow = new ui::FlowLayout(switches, 16, 4);
    switchFlow->setContentsMargins(0, 0, 0, 0);
    switchFlow->setItemWidth(320);
    // The handlers capture the index rather than the member pointer, because saveAlert needs the
    // row's messages as well as its field.
    for (int i = 0; i < int(std::size(alertTable)); ++i) {
        auto* tile = new ui::SwitchTile(QString::fromUtf8(alertTable[i].title),
                                        QString::fromUtf8(alertTable[i].subtitle));
        // The e-mail and push switches span the row; the five kinds are 320 px wide and wrap.
        connect(tile->control(), &QAbstractButton::clicked, this, [this, i, tile](bool on) {
            store_->startDetached(saveAlert(i, on, tile->control()), QStringLiteral("StudentProfilePage"),
                                  QStringLiteral("Alert preference failed"));
        });
        // Appended for both layouts, so position i in this list is row i of alertTable wherever
        // the tile is placed.
        alertSwitches_.append(tile);
        if (i < 2)
            preferenceColumn->addWidget(tile);
        else
            switchFlow->addWidget(tile);
    }
    preferenceColumn->addWidget(switches);
    addSection(QStringLiteral("Account security and preferences"), preferences);

    // Section 10: the privacy request tracker.
    privacyTracker_ = ui::columnOf({}, 10);
    addSection(QStringLiteral("Privacy request tracker"), privacyTracker_);
}

// Compares the stored values with those last put into the fields, not with the fields' current
// text; that is how it can tell a change in the store from the student's typing.
void StudentProfilePage::refreshPersonalDetails() {
    // Refilled only when the stored values change: an unrelated notification keeps what is being typed.
    const QStringList stored = storedProfile(*store_->studentByEmail(email_));
    // On the first call filledProfile_ has no items while the stored list has eight, so the fields
    // are filled even for a record whose values are all blank.
    if (stored == filledProfile_)
        return;
    filledProfile_ = stored;
    // One changed value refills all eight fields. If only the stored city changes, text typed into
    // the other fields and not yet saved is replaced too.
    for (int i = 0; i < profileFields_.size(); ++i)
        profileFields_[i]->setText(stored[i]);
}

// Reads the fields into a draft, saves it and confirms. It does not touch the fields afterwards;
// saved values come back through refreshPersonalDetails.
QCoro::Task<void> StudentProfilePage::saveProfile() {
    // The page can be deleted while the coroutine is suspended, which leaves this dangling. The
    // QPointer turns null in that case and is what gets tested after the wait.
    QPointer<StudentProfilePage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(saveProfile_);
    // The draft is complete before the first suspension, so text typed during the save is not part
    // of it. Values are trimmed: "  Leeds " is sent as "Leeds", and a field of spaces only is sent
    // as an empty one.
    VelmoraStore::StudentProfileDraft draft;
    draft.studentEmail = email_;
    draft.name = profileFields_[0]->text().trimmed();
    draft.phone = profileFields_[2]->text().trimmed();
    draft.countryOfOrigin = profileFields_[3]->text().trimmed();
    draft.currentCity = profileFields_[4]->text().trimmed();
    draft.studyInterest = profileFields_[5]->text().trimmed();
    draft.budgetRange = profileFields_[6]->text().trimmed();
    draft.intake = profileFields_[7]->text().trimmed();
    co_await store_->updateStudentProfileAndSync(std::move(draft));
    // The null test has to come first, since isShown is given the page. A page that still exists
    // but is no longer shown stays silent, so the confirmation does not appear over another
    // screen. A failed save throws out of the wait above and does not get here.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, QStringLiteral("Student profile updated."));
}

// Asks for details in a dialog, then sends the request. The kind is taken by value because it is
// used again after two suspensions, when the caller's string may be gone.
QCoro::Task<void> StudentProfilePage::requestPrivacyAction(QString kind) {
    QPointer<StudentProfilePage> self = this;
    auto* dialog = new ui::Dialog(kind, window());
    auto* content = ui::columnOf({}, 12);
    static_cast<QVBoxLayout*>(content->layout())
        ->addWidget(ui::textLabel(
            QStringLiteral("Add any details that will help Velmora review this request quickly."),
            ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    auto* details = new ui::TextArea(QStringLiteral("Details"), 4);
    details->setHint(QStringLiteral("Add context or specific documents if needed."));
    static_cast<QVBoxLayout*>(content->layout())->addWidget(details);
    dialog->setContent(content);
    // The width is worked out by a function of the window's width, so it can be computed again for
    // another width. The height is passed as 0 because this callback receives only a width.
    dialog->followWindowWidth(window()->width(),
                              [](int width) { return int(responsiveDialogWidth(QSizeF(width, 0), 480)); });
    // Finishes without a value, which the isValid test below treats as "send nothing".
    dialog->addAction(QStringLiteral("Cancel"), [dialog] { dialog->finish(); });
    // Finishes with the trimmed text, even when it is empty. A QVariant holding an empty string is
    // still valid, so a request without details is sent, unlike a cancelled one.
    dialog->addAction(
        QStringLiteral("Send request"), [dialog, details] { dialog->finish(details->text().trimmed()); },
        true);
    // The dialog can stay open for any length of time, so the page may be gone when it closes.
    // self is therefore tested before email_ and store_ are used.
    const QVariant result = co_await ui::showDialog(this, dialog);
    if (!result.isValid() || !self)
        co_return;
    VelmoraStore::DataRightsRequestDraft request;
    request.studentEmail = email_;
    request.requestType = kind;
    request.details = result.toString();
    // Sending does not depend on the page being in front; only the confirmation after it does.
    co_await store_->submitDataRightsRequestAndSync(std::move(request));
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, QStringLiteral("Your ") + requestPhrase(kind) +
                              QStringLiteral(" has been sent to Velmora."));
}

// Works in two ways. The verification row and the push banner are rebuilt only when their state
// changes, so their buttons are not replaced on every refresh; the switches are set from the
// stored record every time. The keys given to changed keep the two states apart, and apart from
// the tracker's.
void StudentProfilePage::refreshPreferences() {
    const bool verified = store_->currentUserEmailVerified();
    const bool pushDelivery = store_->runtimeServiceConfig().pushDeliveryEnabled;
    if (changed(QStringLiteral("verification"), verified ? QStringLiteral("1") : QStringLiteral("0"))) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(verified ? ui::iconTile(ui::icons::verified_user, 22, 44, ui::palette::seed,
                                                  QColor(0xDC, 0xED, 0xEA), 22)
                                   : ui::iconTile(ui::icons::mark_email_unread, 22, 44, ui::palette::gold,
                                                  ui::palette::caution, 22),
                          0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::textLabel(verified ? QStringLiteral("Email address verified")
                                                : QStringLiteral("Email address not verified yet"),
                                       ui::TextStyle::titleMedium, 700));
        texts->addWidget(
            ui::textLabel(verified ? QStringLiteral("Your sign-in email has been verified.")
                                   : QStringLiteral("Please verify your email so account recovery and "
                                                    "service updates are more reliable."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        // "Resend" has a purpose only while the address is unverified; "Refresh status" is there
        // in both states.
        if (!verified) {
            QPushButton* resend = ui::outlinedButton(QStringLiteral("Resend"));
            connect(resend, &QPushButton::clicked, this, [this, resend] {
                store_->startDetached(resendVerificationEmail(this, resend),
                                      QStringLiteral("StudentProfilePage"),
                                      QStringLiteral("Verification resend failed"));
            });
            buttons->addWidget(resend);
        }
        QPushButton* refresh = ui::textButton(QStringLiteral("Refresh status"));
        connect(refresh, &QPushButton::clicked, this, [this, refresh] {
            store_->startDetached(refreshVerificationStatus(this, refresh),
                                  QStringLiteral("StudentProfilePage"),
                                  QStringLiteral("Verification refresh failed"));
        });
        buttons->addWidget(refresh);
        buttons->addStretch(1);
        texts->addLayout(buttons);
        layout->addLayout(texts, 1);
        // Replacing the content also removes the previous row with its buttons, so each handler
        // belongs to the row now on show.
        ui::replaceColumnItems(verification_, {row});
    }
    // The banner and the push switch's subtitle depend on the same flag and are changed together
    // so that they agree.
    if (changed(QStringLiteral("push"), pushDelivery ? QStringLiteral("1") : QStringLiteral("0"))) {
        ui::replaceColumnItems(
            pushNotice_,
            {new StatusBanner(pushDelivery
                                  ? QStringLiteral("Push delivery has been enabled in Velmora, but this "
                                                   "device still needs the final push setup to register "
                                                   "properly. Scheduled email alerts remain live.")
                                  : QStringLiteral("Portal alerts and scheduled email preferences are live. "
                                                   "Device push will activate once Velmora finishes the "
                                                   "push-delivery setup."),
                              StatusBanner::informationTone, ui::icons::notifications_active)});
        // Index 1 is the push row of alertTable. Its subtitle is empty in the table because the
        // text depends on the configuration.
        alertSwitches_[1]->setSubtitle(
            pushDelivery
                ? QStringLiteral("Push is being prepared for this device. Finish the device/browser "
                                 "permission flow once setup is complete.")
                : QStringLiteral("Push delivery is still waiting for final Velmora configuration, so only "
                                 "your preference can be saved for now."));
    }
    const std::shared_ptr<records::StudentRecord> student = store_->studentByEmail(email_);
    // Setting the switches outside the guards above brings them back to what is stored: one that
    // was flipped but whose save failed returns to its old position at the next refresh.
    marketingSwitch_->control()->setChecked(student->marketingOptIn);
    // The row's member pointer picks the value, so i = 3 reads documentAlerts. Both sides use the
    // table's row order.
    for (int i = 0; i < alertSwitches_.size(); ++i)
        alertSwitches_[i]->control()->setChecked(student->notificationPreferences.*(alertTable[i].field));
}

// The field argument is a row of alertTable and must lie within it, as it does for the indexes
// captured when the switches were built.
QCoro::Task<void> StudentProfilePage::saveAlert(int field, bool on, QWidget* control) {
    QPointer<StudentProfilePage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(control);
    // A copy of the stored profile with this one switch changed; the push switch stores the preference only.
    records::NotificationPreferenceProfile preferences =
        store_->studentByEmail(email_)->notificationPreferences;
    // The store takes the whole set of preferences, so the copy carries the others along. With
    // field = 3 and on = false, documentAlerts becomes false and the other values go back as they
    // were stored.
    preferences.*(alertTable[field].field) = on;
    co_await store_->updateStudentNotificationPreferencesAndSync(email_, preferences);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // Only the e-mail and push rows have different texts for on and off; the other five give the
    // same confirmation both ways.
    ui::showMessage(self, QString::fromUtf8(on ? alertTable[field].on : alertTable[field].off));
}

// The marketing choice is a value of the student record itself, not one of the notification
// preferences, so it has its own store call and no row in alertTable.
QCoro::Task<void> StudentProfilePage::saveMarketing(bool on) {
    QPointer<StudentProfilePage> self = this;
    // Stays disabled until the save ends, so a second click cannot start an opposite save
    // meanwhile.
    const ui::OnExit busy = ui::disableWhileBusy(marketingSwitch_->control());
    co_await store_->updateStudentMarketingPreferenceAndSync(email_, on);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, on ? QStringLiteral("Optional Velmora updates are now enabled.")
                             : QStringLiteral("Optional Velmora updates are now disabled."));
}

// Collects what the cards show into one key and rebuilds all of them when that key changes,
// instead of updating single cards.
void StudentProfilePage::refreshPrivacyTracker() {
    const QList<records::SupportCase> requests = store_->privacyRequestsForStudent(email_);
    // Read once, so every card is judged against the same moment.
    const QDateTime now = cloud::Clock::dateTime();
    // The key holds the formatted age and target label rather than the raw times, so cards are
    // redrawn when the visible wording changes and not for a difference nobody can see. A new
    // displayed value should be added here, or a change in it alone would not redraw the card.
    QStringList key;
    for (const records::SupportCase& request : requests)
        key << request.id << request.status << request.summary << request.assignedStaffEmail
            << formatSupportTargetLabel(request) << request.resolutionNote
            << formatLastSeen(request.updatedAt.value_or(request.createdAt));
    // The separator is a control character that ordinary text does not contain. Without it, "ab"
    // followed by "c" and "a" followed by "bc" would both give "abc" and a change could go
    // unnoticed.
    if (!changed(QStringLiteral("privacy"), key.join(QChar(0x1F))))
        return;
    QList<QWidget*> cards;
    for (const records::SupportCase& request : requests) {
        auto* card = new ui::GradientFrame({ui::palette::white});
        card->setRadius(18);
        card->setBorder(ui::palette::cardBorder);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto* head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(
            ui::iconTile(privacyStatusIcon(request.status), 20, 36, ui::palette::seed, ui::palette::calm, 18),
            0, Qt::AlignTop);
        head->addWidget(ui::textLabel(request.summary, ui::TextStyle::titleMedium, 700), 1);
        head->addWidget(new InfoChip({}, request.status), 0, Qt::AlignTop);
        column->addLayout(head);
        // The first test guards the dereference, because a request may have no target. A target
        // two days ago is overdue for "In review" but not for "Completed", and a target equal to
        // now is not overdue yet.
        const bool overdue =
            request.targetResponseAt && !isClosedStatus(request.status) && *request.targetResponseAt < now;
        auto* chips = new QWidget;
        auto* flow = new ui::FlowLayout(chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->addWidget(
            new InfoChip(ui::icons::support_agent, QStringLiteral("Assigned to ") +
                                                       store_->visibleStaffName(request.assignedStaffEmail,
                                                                                request.assignedStaffName)));
        // The label is the same call in both cases; being overdue changes only the chip's icon.
        flow->addWidget(new InfoChip(overdue ? ui::icons::warning_amber : ui::icons::schedule,
                                     formatSupportTargetLabel(request)));
        column->addWidget(chips);
        // A request that has never been updated has no updatedAt, so its creation time stands in
        // for it, as it does in the key.
        column->addWidget(ui::textLabel(QStringLiteral("Requested ") + formatCalendarDate(request.createdAt) +
                                            QStringLiteral(" · Last updated ") +
                                            formatLastSeen(request.updatedAt.value_or(request.createdAt)),
                                        ui::TextStyle::bodySmall, 500, ui::palette::mutedInk));
        // Trimmed before the test, so a note made of spaces adds no blank line to the card.
        if (!request.resolutionNote.trimmed().isEmpty())
            column->addWidget(ui::textLabel(request.resolutionNote.trimmed(), ui::TextStyle::bodyMedium, 400,
                                            ui::palette::mutedInk));
        cards.append(card);
    }
    // Keeps the section from being an empty box by explaining what will appear in it.
    if (cards.isEmpty())
        cards.append(
            ui::textLabel(QStringLiteral("If you ask for a correction, data copy, or deletion review, the "
                                         "status will appear here so you can track it later."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    ui::replaceColumnItems(privacyTracker_, cards);
}

// Ends the session in the store first and changes the window only afterwards. If signing out
// throws, the lines after the wait are skipped and the page stays where it is.
QCoro::Task<void> StudentProfilePage::signOut(QWidget* button) {
    QPointer<StudentProfilePage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(button);
    co_await store_->signOut();
    // Only a page still shown hands the window over.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // Comes last because it replaces the screen this page belongs to; nothing after it relies on
    // the page.
    replaceWithFreshRouter(self);
}
