/*
 * Builds the student sign-up form and runs its submission. The constructor creates the fields,
 * wraps them in section cards and hands the finished column to an AuthShell. Two flags,
 * termsAccepted_ and busy_, decide the state of the create button, and refreshAction() is the one
 * place that turns them into button and hint. A click starts registerAccount(), which validates,
 * copies the input, awaits the store and then either replaces the page with a fresh router or
 * shows the failure. Since the page can disappear during that wait, it is reached through a
 * guarded pointer afterwards.
 */
#include "StudentRegisterPage.h"

#include "shell/AuthShell.h"
#include "shell/InfoChip.h"
#include "shell/LegalPages.h"
#include "shell/RouterHandOver.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const QList<QColor> headerGradient{QColor(0x0C, 0x4A, 0x4E), QColor(0x12, 0x3F, 0x3B),
                                   QColor(0x16, 0x30, 0x2B)};

// HexArgb keeps the alpha channel, written first as #AARRGGBB, the order Qt style sheets read;
// opaque white becomes #ffffffff.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The box carries no text of its own; the cards put wrapping labels beside it and set an
// accessible name for screen readers. The fixed size policy keeps the row from stretching the box,
// so its clickable area stays at its natural size.
QCheckBox* checkBox() {
    auto* box = new QCheckBox;
    box->setCursor(Qt::PointingHandCursor);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// The boxed terms row; only its checkbox changes the flag.
class TermsAcceptanceCard : public QFrame {
public:
    TermsAcceptanceCard(bool accepted, std::function<void(bool)> onChanged) {
        setObjectName(QStringLiteral("termsCard"));
        setStyleSheet(
            QStringLiteral("#termsCard { background: white; border: 1px solid %1; border-radius: 18px; }")
                .arg(css(ui::palette::cardBorder)));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 14, 16, 12);
        layout->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        box_ = checkBox();
        box_->setAccessibleName(QStringLiteral("I agree to the Velmora terms and conditions."));
        // Set before the signal is connected, so the initial state does not call onChanged. The
        // page builds this card before its create button exists, and its callback ends in
        // refreshAction(), which uses that button.
        box_->setChecked(accepted);
        connect(box_, &QCheckBox::toggled, this,
                [onChanged = std::move(onChanged)](bool checked) { onChanged(checked); });
        row->addWidget(box_, 0, Qt::AlignTop);
        row->addWidget(
            ui::columnOf({ui::textLabel(QStringLiteral("I agree to the Velmora terms and conditions."),
                                        ui::TextStyle::bodyLarge, 700, ui::palette::ink),
                          ui::textLabel(QStringLiteral("This includes the Privacy Policy, Terms of Use, and "
                                                       "Service Disclaimer. You need to accept these before "
                                                       "creating a student account."),
                                        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk)},
                         4),
            1);
        layout->addLayout(row);
        layout->addWidget(new LegalFooterLinks(true));
    }
    QCheckBox* box() const { return box_; }

private:
    QCheckBox* box_ = nullptr;
};

// A checkbox tile: a press anywhere on it toggles its box.
class CheckboxTile : public QFrame {
public:
    CheckboxTile(const QString& title, const QString& subtitle, std::function<void(bool)> onChanged) {
        setObjectName(QStringLiteral("checkboxTile"));
        setStyleSheet(QStringLiteral("#checkboxTile { background: %1; border-radius: 18px; }")
                          .arg(css(ui::palette::calm)));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 16, 14);
        row->setSpacing(12);
        box_ = checkBox();
        box_->setAccessibleName(title);
        // Listening to toggled rather than clicked means that changes made in code, such as the
        // tile's own toggle(), are reported as well. The box starts unchecked, which matches the
        // initial false of the page's marketingOptIn_.
        connect(box_, &QCheckBox::toggled, this,
                [onChanged = std::move(onChanged)](bool checked) { onChanged(checked); });
        row->addWidget(box_, 0, Qt::AlignTop);
        row->addWidget(
            ui::columnOf({ui::textLabel(title, ui::TextStyle::bodyLarge, 600, ui::palette::ink),
                          ui::textLabel(subtitle, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk)},
                         4),
            1);
    }
    QCheckBox* box() const { return box_; }

protected:
    // Toggles on release and only inside the tile, so a press can still be cancelled by dragging
    // off it. Labels pass the mouse event up to the tile, whereas the checkbox accepts a click on
    // itself, so such a click does not toggle twice.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            box_->toggle();
        QFrame::mouseReleaseEvent(event);
    }

private:
    QCheckBox* box_ = nullptr;
};

} // namespace

StudentRegisterPage::StudentRegisterPage(QWidget* parent)
    : QWidget(parent) {
    name_ = new ui::TextField(QStringLiteral("Full name"), ui::icons::person_outline);
    email_ = new ui::TextField(QStringLiteral("Email address"), ui::icons::mail_outline);
    // Input hints only advise on-screen keyboards which layout to offer; they do not check the
    // text. The checks happen in validate().
    email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    phone_ = new ui::TextField(QStringLiteral("Phone number"), ui::icons::phone);
    phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    password_ = new ui::TextField(QStringLiteral("Password"), ui::icons::lock_outline);
    password_->setPassword(true);
    country_ = new ui::TextField(QStringLiteral("Current country"), ui::icons::public_);
    intake_ = new ui::TextField(QStringLiteral("Preferred intake"), ui::icons::event);
    intake_->setText(QStringLiteral("Next available intake"));

    // The card receives the current flag and reports changes through setTermsAccepted(), so the
    // button follows at once. The marketing tile below only stores its flag, because that choice
    // has no influence on whether an account can be created.
    auto* terms =
        new TermsAcceptanceCard(termsAccepted_, [this](bool accepted) { setTermsAccepted(accepted); });
    termsBox_ = terms->box();
    auto* marketing = new CheckboxTile(
        QStringLiteral(
            "I would like to receive optional Velmora updates, new-service announcements, and relevant "
            "promotional guidance by email."),
        QStringLiteral("This is optional and separate from service emails about your account, consultations, "
                       "reminders, and application progress."),
        [this](bool optIn) { marketingOptIn_ = optIn; });
    marketingBox_ = marketing->box();

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(buildHeader());
    layout->addWidget(buildSectionCard(
        QStringLiteral("ESSENTIAL DETAILS"), QStringLiteral("Account details"),
        QStringLiteral("Use the contact details you want Velmora to use when managing your case and "
                       "consultation reminders."),
        ui::columnOf({name_, email_, phone_, password_}, 16), ui::icons::person_add));
    layout->addWidget(buildSectionCard(
        QStringLiteral("STUDY PLANNING"), QStringLiteral("Student profile"),
        QStringLiteral(
            "These details help Velmora prepare the right university guidance and intake support from "
            "the beginning."),
        ui::columnOf({country_, intake_}, 16), ui::icons::school));
    layout->addWidget(buildSectionCard(
        QStringLiteral("CONSENT & COMMUNICATION"), QStringLiteral("Permissions"),
        QStringLiteral(
            "Review the platform terms and choose whether you want optional updates beyond essential "
            "service messages."),
        ui::columnOf({terms, marketing}, 14), ui::icons::verified));
    // This call assigns create_ and actionHint_. It has to come before the form, which is given
    // create_, and before refreshAction(), which uses both.
    layout->addWidget(buildActionCard());
    layout->addWidget(new CookieNoticeCard(true));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new AuthShell(QStringLiteral("Create student account"), content, this));
    form_ = new ui::Form({name_, email_, phone_, password_, country_, intake_}, create_, this);
    refreshAction();
}

QWidget* StudentRegisterPage::buildHeader() {
    auto* header = new ui::GradientFrame(headerGradient);
    header->setRadius(24);
    // Marks the frame for resizeEvent(), which replaces the margins set here with ones that suit
    // the page width. A frame marked this way must have a layout, because resizeEvent() uses it
    // without a check.
    header->setProperty("paddedSection", true);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addWidget(AuthShell::pill(QStringLiteral("Student onboarding"),
                                      ui::withOpacity(ui::palette::white, 0.16), ui::palette::white),
                      0, Qt::AlignLeft);
    layout->addWidget(ui::textLabel(QStringLiteral("Start your Velmora workspace the right way."),
                                    ui::TextStyle::headlineSmall, 800, ui::palette::white));
    layout->addWidget(
        ui::textLabel(QStringLiteral("Add the details Velmora will use for case support, consultation "
                                     "planning, application updates, and document reminders."),
                      ui::TextStyle::bodyLarge, 400, ui::withOpacity(ui::palette::white, 0.78)));
    auto* chips = new QWidget;
    auto* wrap = new ui::FlowLayout(chips, 8, 8);
    wrap->addWidget(new InfoChip(ui::icons::verified_user, QStringLiteral("Secure sign-in")));
    wrap->addWidget(new InfoChip(ui::icons::folder_open, QStringLiteral("Documents ready")));
    wrap->addWidget(new InfoChip(ui::icons::support_agent, QStringLiteral("Advisor support")));
    layout->addSpacing(4);
    layout->addWidget(chips);
    return header;
}

// Frames one group of fields under an icon, a small upper-case caption, a title and a subtitle. It
// uses no page state, and the child becomes part of the card through the layout. A null icon,
// which is the default argument, is replaced by auto_awesome.
QWidget* StudentRegisterPage::buildSectionCard(const QString& eyebrow, const QString& title,
                                               const QString& subtitle, QWidget* child, ui::Icon icon) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("registerSection"));
    card->setStyleSheet(
        QStringLiteral("#registerSection { background: %1; border: 1px solid %2; border-radius: 22px; }")
            .arg(css(ui::palette::neutralCard), css(ui::palette::cardBorder)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 22);
    layout->setSpacing(10);
    card->setProperty("paddedSection", true);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("sectionIconTile"));
    tile->setStyleSheet(QStringLiteral("#sectionIconTile { background: %1; border-radius: 14px; }")
                            .arg(css(ui::palette::calm)));
    tile->setFixedSize(44, 44);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        ui::iconLabel(icon.isNull() ? ui::icons::auto_awesome : icon, 22, ui::palette::seed), 0,
        Qt::AlignCenter);
    heading->addWidget(tile, 0, Qt::AlignVCenter);
    QLabel* caption = ui::textLabel(eyebrow.toUpper(), ui::TextStyle::labelSmall, 800, ui::palette::gold);
    // font() hands out a value, so the changed spacing takes effect only once the copy is set on
    // the label again.
    QFont spaced = caption->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    caption->setFont(spaced);
    heading->addWidget(
        ui::columnOf({caption, ui::textLabel(title, ui::TextStyle::titleLarge, 800, ui::palette::ink)}, 2),
        1);
    layout->addLayout(heading);
    layout->addWidget(ui::textLabel(subtitle, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    layout->addSpacing(6);
    layout->addWidget(child);
    return card;
}

QWidget* StudentRegisterPage::buildActionCard() {
    auto* card = new ui::GradientFrame({ui::mixWithWhite(ui::palette::featured, 0.35), ui::palette::white});
    card->setRadius(22);
    card->setBorder(ui::palette::cardBorder);
    card->setProperty("paddedSection", true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    create_ = ui::filledButton(QStringLiteral("Create Student Account"), ui::icons::how_to_reg);
    create_->setMinimumHeight(48);
    // Calling registerAccount() already runs it up to its first suspension, so field errors appear
    // within the click itself. The store is then handed the task with a name and a failure text,
    // as nothing here awaits it.
    connect(create_, &QPushButton::clicked, this, [this] {
        if (!busy_)
            VelmoraScope::store().startDetached(registerAccount(), QStringLiteral("StudentRegisterPage"),
                                                QStringLiteral("Registration failed"));
    });
    layout->addWidget(create_);
    actionHint_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    actionHint_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(actionHint_);
    QPushButton* signIn =
        ui::textButton(QStringLiteral("Already have an account? Sign in"), ui::icons::login);
    connect(signIn, &QPushButton::clicked, this, [this] { ui::PageStack::popFrom(this); });
    layout->addWidget(signIn, 0, Qt::AlignHCenter);
    return card;
}

// Sets the same margins on every marked section, however deeply it is nested, from the width of
// the page and not of the section. A narrow page gets 14 with 16 at the bottom, a wider one 20
// with 22.
void StudentRegisterPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int padding = ui::isNarrowWidth(width()) ? 14 : 20;
    for (QFrame* section : findChildren<QFrame*>())
        if (section->property("paddedSection").toBool())
            section->layout()->setContentsMargins(padding, padding, padding, padding + 2);
}

void StudentRegisterPage::setTermsAccepted(bool accepted) {
    termsAccepted_ = accepted;
    refreshAction();
}

void StudentRegisterPage::setBusy(bool busy) {
    busy_ = busy;
    refreshAction();
}

// Derives the button and hint from the two flags, so each setter calls it after a change. The
// button is enabled only when terms are accepted and nothing is running: accepted and busy gives a
// disabled "Creating account...", while idle without acceptance gives a disabled "Create Student
// Account" and the hint to accept the terms.
void StudentRegisterPage::refreshAction() {
    create_->setEnabled(!busy_ && termsAccepted_);
    create_->setText(busy_ ? QStringLiteral("Creating account...")
                           : QStringLiteral("Create Student Account"));
    actionHint_->setText(termsAccepted_
                             ? QStringLiteral("Your account will be created as soon as you submit.")
                             : QStringLiteral("Accept the terms above to enable account creation."));
}

// Writes an error or an empty string to each checked field on every call, so a corrected field
// loses its old message. Phone, country and intake get no error here and may stay empty. The
// result of reportErrors() decides whether registerAccount() goes on.
bool StudentRegisterPage::validate() {
    const QString email = email_->text().trimmed().toLower();
    name_->setError(name_->text().trimmed().isEmpty() ? QStringLiteral("Enter your full name.") : QString());
    // The empty case is tested first, so an address of blanks, which trims to nothing, asks for an
    // address instead of calling it invalid.
    email_->setError(email.isEmpty()                     ? QStringLiteral("Enter your email address.")
                     : !email.contains(QLatin1Char('@')) ? QStringLiteral("Enter a valid email address.")
                                                         : QString());
    // Counts the text as typed, without trimming, just as registerAccount() passes it on: two
    // spaces and four letters make six characters and are accepted.
    password_->setError(password_->text().size() < 6
                            ? QStringLiteral("Password should be at least 6 characters.")
                            : QString());
    return form_->reportErrors();
}

// Returns without any change while another registration runs or when a field has an error. The
// terms are checked after the fields, so field errors are shown first.
QCoro::Task<void> StudentRegisterPage::registerAccount() {
    if (busy_ || !validate())
        co_return;
    if (!termsAccepted_) {
        ui::showMessage(this,
                        QStringLiteral("Please review and accept the privacy, terms, and disclaimer notes "
                                       "before creating an account."));
        co_return;
    }
    // All input is copied into the registration before the wait, so edits made while the request
    // runs do not affect it. Text is trimmed and the email lowered as in validate(), but the
    // password stays exactly as typed.
    VelmoraStore::StudentRegistration registration;
    registration.country = country_->text().trimmed();
    registration.email = email_->text().trimmed().toLower();
    registration.intake = intake_->text().trimmed();
    registration.marketingOptIn = marketingOptIn_;
    registration.name = name_->text().trimmed();
    registration.password = password_->text();
    registration.phone = phone_->text().trimmed();
    // Becomes null if the page is destroyed during the wait. After the co_await the members may
    // only be used once this pointer has been checked.
    QPointer<StudentRegisterPage> self = this;
    setBusy(true);
    std::exception_ptr failure;
    try {
        co_await VelmoraScope::store().registerStudent(std::move(registration));
        if (self)
            replaceWithFreshRouter(self);
    } catch (...) {
        // Kept for later so that success and failure share the checks below. This also catches an
        // exception thrown while the router is being replaced.
        failure = std::current_exception();
    }
    // A page that is destroyed or no longer shown gets neither a message nor a reset, so busy_
    // stays true on one that still exists. A page still shown becomes usable again, after a
    // failure with the form as it was filled in.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    if (failure)
        ui::showMessage(this, readableFailure(failure));
    setBusy(false);
}
