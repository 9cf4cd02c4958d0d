/*
 * Builds the dialog that gives the user a new authenticator secret and takes back a code, and the
 * card that lists, adds and removes the account's second factors. The card's coroutines change
 * loading_, busy_, errorText_ and factors_ and then call redraw(), which derives the heading, the
 * buttons and the status from them and the store. Enrolment runs from the store's secret through
 * the dialog to the store's completion step, then reloads the factors through refresh(), as
 * removal does. After waiting, each coroutine tests a QPointer before it touches the card again.
 */
#include "StaffMfaManagementCard.h"

#include "cloud/Settings.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/ActionItem.h"
#include "student/SectionCard.h"
#include "ui/Effects.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>

#include <QUrl>
#include <cmath>
#include <memory>

namespace {

const char* const errorSource = "StaffMfaManagementCard";
const char* const errorTitle = "Staff MFA action failed";
// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;

// The secret in groups of four characters, as people read it into an authenticator app.
QString groupedForReading(const QString& secret) {
    // The last group may be shorter, since mid() stops at the end: "ABCDEFGHIJ" gives "ABCD EFGH
    // IJ", and an empty secret gives an empty text. The blanks are for display only; the copy
    // button takes the secret without them.
    QStringList groups;
    for (qsizetype at = 0; at < secret.size(); at += 4)
        groups.append(secret.mid(at, 4));
    return groups.join(QLatin1Char(' '));
}

// Buttons side by side, wrapping onto further rows when the width runs out.
QWidget* buttonRow(const QList<QPushButton*>& buttons) {
    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : buttons)
        flow->addWidget(button);
    return row;
}

// Selectable plain text that wraps at word boundaries and, for a secret or an address without blanks,
// anywhere (a label would push such a line past the dialog's edge).
class SelectableText : public QTextEdit {
public:
    explicit SelectableText(const QString& text) {
        setReadOnly(true);
        setAcceptRichText(false);
        // Set as plain text, so characters such as < or & in a link or an account address show as
        // they are and are not read as markup.
        setPlainText(text);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        document()->setDocumentMargin(0);
        QFont shown = font();
        shown.setPixelSize(ui::pixelSize(ui::TextStyle::bodyMedium));
        shown.setWeight(QFont::Medium);
        setFont(shown);
        setStyleSheet(
            QStringLiteral("QTextEdit { background: transparent; color: %1; }").arg(ui::palette::ink.name()));
        viewport()->setAutoFillBackground(false);
        viewport()->setCursor(Qt::IBeamCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures a copy of the document, since setting the text width on the live one would disturb
    // what is on screen. The floor of 1 keeps the width positive, because a negative text width
    // means no wrapping at all. The height is rounded up, so 33.2 becomes 34 and the last line is
    // not cut.
    int heightForWidth(int width) const override {
        std::unique_ptr<QTextDocument> measured(document()->clone());
        measured->setTextWidth(std::max(1, width - 2 * frameWidth()));
        return int(std::ceil(measured->size().height())) + 2 * frameWidth();
    }
    // 240 stands in while the widget has no width; resizeEvent() has the height corrected later.
    // The width of 0 keeps a long link from asking for a wider dialog.
    QSize sizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 240)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    // The real width is known only here, and a narrower one needs more lines. updateGeometry()
    // makes the layout ask for the height again; once the height fits the text, no further request
    // follows and the exchange ends.
    void resizeEvent(QResizeEvent* event) override {
        QTextEdit::resizeEvent(event);
        const int wanted = heightForWidth(event->size().width());
        if (wanted != event->size().height())
            updateGeometry();
    }
};

// Grows with its content (laid out at the given width) up to what the window allows, then scrolls.
class ContentScroll : public QScrollArea {
public:
    explicit ContentScroll(int contentWidth)
        : contentWidth_(contentWidth) {}
    // Measures the content at the width it is going to have, not its present one, because wrapped
    // text grows taller as it narrows: a 720 px card passes 720 - 2 * 24 = 672.
    QSize sizeHint() const override {
        QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        const int height = content->hasHeightForWidth() ? content->heightForWidth(contentWidth_)
                                                        : content->sizeHint().height();
        // The card's own width decides the width.
        return QSize(0, height + 2 * frameWidth());
    }

private:
    int contentWidth_;
};

} // namespace

// --- The enrolment dialog ---

StaffTotpEnrollmentDialog::StaffTotpEnrollmentDialog(cloud::TotpSecret secret, QString setupAddress,
                                                     QString accountLabel, QSizeF windowSize, QWidget* parent)
    : ui::Dialog(QStringLiteral("Set up staff MFA"), parent)
    , secret_(std::move(secret))
    , setupAddress_(std::move(setupAddress)) {
    const int cardWidth = int(responsiveDialogWidth(windowSize, preferredWidth));
    setCardWidth(cardWidth);

    auto* items = new QWidget;
    auto* column = new QVBoxLayout(items);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StatusBanner(
        QStringLiteral("Add Velmora to your authenticator app using the setup link or secret key below, then "
                       "enter the current code to finish enrollment."),
        StatusBanner::informationTone, ui::icons::info));
    column->addWidget(new SelectableText(
        QStringLiteral("Staff account: ") +
        (accountLabel.isEmpty() ? QStringLiteral("Current staff session") : accountLabel)));
    column->addWidget(
        new SelectableText(QStringLiteral("Secret key: ") + groupedForReading(secret_.secretKey)));
    column->addWidget(new SelectableText(QStringLiteral("Setup link: ") + setupAddress_));

    auto* copySecret = ui::outlinedButton(QStringLiteral("Copy secret"), ui::icons::content_copy);
    connect(copySecret, &QPushButton::clicked, this, [this] {
        ui::copyToClipboard(secret_.secretKey);
        ui::showMessage(this, QStringLiteral("Secret key") + QStringLiteral(" copied."));
    });
    auto* copyLink = ui::outlinedButton(QStringLiteral("Copy setup link"), ui::icons::link);
    connect(copyLink, &QPushButton::clicked, this, [this] {
        ui::copyToClipboard(setupAddress_);
        ui::showMessage(this, QStringLiteral("Setup link") + QStringLiteral(" copied."));
    });
    openButton_ = ui::outlinedButton(QStringLiteral("Open authenticator app"), ui::icons::open_in_new);
    connect(openButton_, &QPushButton::clicked, this, [this] { openAuthenticator(); });
    column->addWidget(buttonRow({copySecret, copyLink, openButton_}));

    codeField_ = new ui::TextField(QStringLiteral("Current authenticator code"), ui::icons::pin);
    codeField_->setHint(QStringLiteral("6-digit code"));
    codeField_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(codeField_);
    column->addStretch(1);

    auto* scroll = new ContentScroll(cardWidth - 2 * cardPadding);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(items);
    scroll->viewport()->setAutoFillBackground(false);
    items->setAutoFillBackground(false);
    setContent(scroll);

    // Cancel finishes with no value, which startEnrollment() sees as an invalid QVariant. The
    // other action passes the field's text untrimmed, even when it is empty, and leaves the
    // trimming and the blank case to startEnrollment().
    addAction(QStringLiteral("Cancel"), [this] { finish(); });
    addAction(
        QStringLiteral("Verify and enable"), [this] { finish(codeField_->text()); }, true);
}

// Searches the QTextEdit children, so the rows need no members of their own. The first match comes
// back whole, with the prefix and with the secret still grouped, as in "Secret key: ABCD EFGH IJ".
QString StaffTotpEnrollmentDialog::selectableText(const QString& prefix) const {
    for (const QTextEdit* text : findChildren<QTextEdit*>())
        if (text->toPlainText().startsWith(prefix))
            return text->toPlainText();
    return {};
}

void StaffTotpEnrollmentDialog::openAuthenticator() {
    opening_ = true;
    openButton_->setText(QStringLiteral("Opening..."));
    openButton_->setEnabled(false);
    QPointer<StaffTotpEnrollmentDialog> self = this;
    const bool opened = ui::openUrl(QUrl(setupAddress_));
    // The dialog may be gone or out of view once openUrl() returns, so its button and state are
    // touched only after this test.
    if (!self || !ui::PageStack::isShown(self))
        return;
    if (!opened)
        ui::showMessage(this, QStringLiteral("Could not open an authenticator app automatically. Copy the "
                                             "setup link or secret key instead."));
    opening_ = false;
    openButton_->setText(QStringLiteral("Open authenticator app"));
    openButton_->setEnabled(true);
}

// --- The card ---

StaffMfaManagementCard::StaffMfaManagementCard(bool fullWidth, QWidget* parent)
    : QWidget(parent)
    , fullWidth_(fullWidth) {
    // redraw() uses the slots and buttons made below, so they must exist before a store change or
    // the constructor's own call gets there.
    store_ = &VelmoraScope::of(this, [this] { redraw(); });
    if (!fullWidth_)
        setMaximumWidth(compactWidth);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    actionSlot_ = new QVBoxLayout;
    actionSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(actionSlot_);

    setUpButton_ = ui::filledButton(QStringLiteral("Set up authenticator"), ui::icons::shield);
    connect(setUpButton_, &QPushButton::clicked, this, [this] {
        store_->startDetached(startEnrollment(), QString::fromUtf8(errorSource),
                              QString::fromUtf8(errorTitle));
    });
    refreshButton_ = ui::outlinedButton(QStringLiteral("Refresh security state"), ui::icons::refresh);
    connect(refreshButton_, &QPushButton::clicked, this, [this] { startRefresh(); });
    column->addWidget(buttonRow({setUpButton_, refreshButton_}));
    column->addSpacing(16);

    statusSlot_ = new QVBoxLayout;
    statusSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(statusSlot_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionCard(QStringLiteral("Staff MFA"), body));

    // loading_ starts as true, so this pass shows the progress bar, and the first load is left
    // until after the first frame. The card may be gone by then, hence the guarded pointer.
    redraw();
    QPointer<StaffMfaManagementCard> self = this;
    ui::afterFirstFrame(this, [self] {
        if (self)
            self->startRefresh();
    });
}

// The first match wins: the factor's own name, then a fixed title for "totp", then a general one.
// A "totp" factor named "Phone" shows as "Phone", an unnamed one as "Authenticator app".
QString StaffMfaManagementCard::factorTitle(const cloud::MultiFactorInfo& factor) {
    if (!factor.displayName.isEmpty())
        return factor.displayName;
    if (factor.factorId == QLatin1String("totp"))
        return QStringLiteral("Authenticator app");
    return QStringLiteral("Second factor");
}

// Starts a reload without waiting for it, for the button and the first load. startEnrollment() and
// remove() await refresh() directly, because their message comes after the new list.
void StaffMfaManagementCard::startRefresh() {
    store_->startDetached(refresh(), QString::fromUtf8(errorSource), QString::fromUtf8(errorTitle));
}

// Reloads the factors and then the session's security state. The outcome stays in locals during
// the waits and reaches the members only after the check that the card still exists and is shown.
// A failed load ends as errorText_, not as an exception, so a caller awaiting this carries on.
QCoro::Task<void> StaffMfaManagementCard::refresh() {
    QPointer<StaffMfaManagementCard> self = this;
    VelmoraStore& store = *store_;
    loading_ = true;
    errorText_.reset();
    redraw();
    std::optional<std::vector<cloud::MultiFactorInfo>> loaded;
    std::optional<QString> failure;
    try {
        std::vector<cloud::MultiFactorInfo> factors = co_await store.loadCurrentStaffMfaFactors();
        co_await store.refreshCurrentStaffSecurityState();
        // Reached only when both calls succeeded. If the second one throws, the list just fetched
        // is dropped and factors_ keeps its former content beside the error.
        loaded = std::move(factors);
    } catch (const std::exception& error) {
        failure = readableUnexpectedError(error);
    } catch (...) {
        failure = readableUnexpectedError(std::current_exception());
    }
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    if (loaded)
        factors_ = std::move(*loaded);
    else
        errorText_ = failure;
    loading_ = false;
    redraw();
}

// Takes one enrolment from the new secret to the reloaded list. busy_ keeps the set-up, refresh
// and Remove buttons disabled during the waits, so no second action starts from the card in
// between.
QCoro::Task<void> StaffMfaManagementCard::startEnrollment() {
    QPointer<StaffMfaManagementCard> self = this;
    VelmoraStore& store = *store_;
    busy_ = true;
    redraw();
    std::optional<QString> message;
    try {
        std::optional<cloud::AuthUser> user;
        if (store.backend())
            user = store.backend()->auth().currentUser();
        const QString email = user ? user->email : QString();
        // Kept in the coroutine's frame while the dialog works on its own copy, because completing
        // the enrolment needs this same secret together with the code.
        const cloud::TotpSecret secret = co_await store.startCurrentStaffTotpEnrollment();
        const QString address = secret.generateQrCodeUrl(email, cloud::Settings::current().issuerName());
        if (!self || !ui::PageStack::isShown(self))
            co_return;
        auto* dialog = new StaffTotpEnrollmentDialog(secret, address, email, window()->size());
        const QVariant result = co_await ui::showDialog(this, dialog, /*dismissible*/ false);
        // An invalid result and a field of blanks both end as an empty code, and " 123456 "
        // becomes "123456".
        const QString code = result.isValid() ? result.toString().trimmed() : QString();
        // Cancelled or left blank: nothing to enrol and nothing to say.
        if (!code.isEmpty()) {
            // Named first: the secret must not be a temporary of the co_await expression.
            auto completion = store.completeCurrentStaffTotpEnrollment(code, secret);
            co_await std::move(completion);
            // refresh() turns its own load failures into errorText_, so a failed reload shows in
            // the status area and the success message still follows: the enrolment itself is done
            // by now.
            if (self)
                co_await refresh();
            message = QStringLiteral(
                "Authenticator MFA is enrolled. Sign out and sign back in to satisfy staff MFA "
                "enforcement on the next session.");
        }
    } catch (...) {
        message = readableFailure(std::current_exception());
    }
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    if (message)
        ui::showMessage(this, *message);
    busy_ = false;
    redraw();
}

// Takes its arguments by value. refresh() rebuilds the rows, which disposes of the clicked button
// and the handler holding the originals, while the name is still needed for the message.
QCoro::Task<void> StaffMfaManagementCard::remove(QString factorUid, QString displayName) {
    QPointer<StaffMfaManagementCard> self = this;
    VelmoraStore& store = *store_;
    busy_ = true;
    redraw();
    QString message;
    try {
        co_await store.unenrollCurrentStaffMfaFactor(factorUid);
        if (self)
            co_await refresh();
        message = (displayName.isEmpty() ? QStringLiteral("Authenticator factor") : displayName) +
                  QStringLiteral(" has been removed.");
    } catch (...) {
        message = readableFailure(std::current_exception());
    }
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(this, message);
    busy_ = false;
    redraw();
}

// Writes the button texts and enabled states on each call but replaces widgets only when their
// content differs. A verified session decides the heading first, whatever factors_ holds; only
// then does it matter whether the list is empty.
void StaffMfaManagementCard::redraw() {
    QString title;
    QString detail;
    if (store_->mfaSatisfied()) {
        title = QStringLiteral("Current staff session is MFA verified");
        detail = QStringLiteral("This sign-in session already includes a valid second factor.");
    } else if (factors_.empty()) {
        title = QStringLiteral("Staff MFA is not enrolled yet");
        detail =
            QStringLiteral("Set up an authenticator app now so the staff workspace can enforce MFA safely.");
    } else {
        title = QStringLiteral("Staff MFA is enrolled but this session is not verified");
        detail = QStringLiteral("You already have an enrolled factor. Sign out and sign back in with the "
                                "authenticator code to satisfy enforced MFA.");
    }
    // Each title goes with one fixed detail and colour, so comparing titles is enough to tell
    // whether the item must be replaced.
    if (!actionItem_ || title != actionTitle_) {
        if (actionItem_) {
            actionItem_->hide();
            actionItem_->deleteLater();
        }
        actionItem_ =
            new ActionItem(title, detail, store_->mfaSatisfied() ? ui::palette::calm : ui::palette::caution);
        actionTitle_ = title;
        actionSlot_->addWidget(actionItem_);
    }

    setUpButton_->setText(busy_ ? QStringLiteral("Working...") : QStringLiteral("Set up authenticator"));
    setUpButton_->setEnabled(!busy_);
    refreshButton_->setEnabled(!busy_);
    rebuildStatus();
    // Rows that rebuildStatus() left in place still have the enabled state they were built with,
    // so it is brought up to date here.
    for (const QPointer<QPushButton>& button : removeButtons_)
        if (button)
            button->setEnabled(!busy_);
}

void StaffMfaManagementCard::rebuildStatus() {
    // Rebuilt only when what it shows changes.
    QString key;
    // The key follows the same order of cases as the widgets below, and the two must change
    // together. One factor with uid "a1", no name, "totp" and time 1700000000.5 gives
    // "a1||totp|1700000000.500" and a line break. busy_ is not part of it, so a change of busy_
    // alone keeps the rows.
    if (loading_)
        key = QStringLiteral("loading");
    else if (errorText_)
        key = QStringLiteral("error:") + *errorText_;
    else if (factors_.empty())
        key = QStringLiteral("empty");
    else
        for (const cloud::MultiFactorInfo& factor : factors_)
            key += factor.uid + QLatin1Char('|') + factor.displayName + QLatin1Char('|') + factor.factorId +
                   QLatin1Char('|') + QString::number(factor.enrollmentTime, 'f', 3) + QLatin1Char('\n');
    if (status_ && key == statusKey_)
        return;
    if (status_) {
        // Hidden at once so that old and new status are not seen together. The deletion waits for
        // the event loop, since a Remove button inside the old rows may still be handling its
        // click.
        status_->hide();
        status_->deleteLater();
    }
    removeButtons_.clear();
    statusKey_ = key;

    if (loading_) {
        auto* progress = new QProgressBar;
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        status_ = progress;
    } else if (errorText_) {
        status_ = new StatusBanner(*errorText_, StatusBanner::warningTone, ui::icons::info);
    } else if (factors_.empty()) {
        status_ =
            ui::textLabel(QStringLiteral("No second-factor methods are enrolled on this staff account yet."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    } else {
        auto* rows = new QWidget;
        auto* list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(8);
        for (const cloud::MultiFactorInfo& factor : factors_)
            list->addWidget(factorRow(factor));
        status_ = rows;
    }
    statusSlot_->addWidget(status_);
}

QWidget* StaffMfaManagementCard::factorRow(const cloud::MultiFactorInfo& factor) {
    auto* row = new ui::GradientFrame({ui::palette::neutralCard});
    row->setRadius(16);
    row->setBorder(ui::palette::cardBorder);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->setSpacing(14);
    layout->addWidget(ui::iconLabel(ui::icons::verified_user, 24, ui::palette::seed), 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(ui::textLabel(factorTitle(factor), ui::TextStyle::titleMedium, 600, ui::palette::ink));
    // enrollmentTime counts seconds with a fraction and Qt takes milliseconds: 1700000000.5
    // becomes 1700000000500.
    const QDateTime enrolled = QDateTime::fromMSecsSinceEpoch(qint64(factor.enrollmentTime * 1000.0));
    text->addWidget(ui::textLabel(factor.factorId.toUpper() + QStringLiteral(" · enrolled ") +
                                      formatCalendarDate(enrolled),
                                  ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
    layout->addLayout(text, 1);

    auto* removeButton = ui::textButton(QStringLiteral("Remove"));
    // Rows are also built by the refresh inside an enrolment or a removal, while busy_ is still
    // true. They start disabled, and the redraw() that ends the action enables them through
    // removeButtons_.
    removeButton->setEnabled(!busy_);
    // Copied for the handler, because factor refers to an element of factors_, which the next
    // successful refresh() replaces.
    const QString uid = factor.uid;
    const QString displayName = factor.displayName;
    connect(removeButton, &QPushButton::clicked, this, [this, uid, displayName] {
        store_->startDetached(remove(uid, displayName), QString::fromUtf8(errorSource),
                              QString::fromUtf8(errorTitle));
    });
    layout->addWidget(removeButton, 0, Qt::AlignVCenter);
    removeButtons_.append(removeButton);
    return row;
}
