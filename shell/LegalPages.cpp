/*
 * Holds the wording of the legal documents in constant tables and builds the page, the row of
 * links and the cookie notice that present them. A document's kind is turned into a position, and
 * that number picks both the page's text and the link's caption, so both tables must follow the
 * order of the kinds. A clicked link pushes a new page onto the page stack around it, and that
 * page ends in the same row of links, which lets a reader move from one document to another. The
 * contact address comes from the settings while a page is being built.
 */
#include "LegalPages.h"

#include "cloud/Settings.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <span>

using records::LegalDocumentKind;

namespace {

// One titled section of a legal page. A body may name the contact address as %1.
struct LegalSectionData {
    // Shown exactly as written: only the body has its marker replaced, so a %1 in a title would
    // appear as it stands.
    const char* title;
    // Both members point at string literals, which last as long as the program, so copying an
    // entry is cheap and nothing has to be freed.
    const char* body;
};

// The array takes its length from its entries, and the page shows one card for each in this order,
// so a section can be added or moved here without touching other code. Two bodies, on privacy
// rights and on choices, carry the %1 marker and show the contact address in its place.
constexpr std::array privacySections{
    LegalSectionData{
        "What we collect",
        "Velmora may collect lead details, account details, profile information, uploaded documents, "
        "consultation bookings, application progress, communication history, support requests, reminder "
        "data and optional community preferences. We collect what you give us when you enquire, register, "
        "complete your profile or use the workspace, and what the service records as your case moves on."},
    LegalSectionData{
        "Why we use it",
        "We use this information to provide education guidance, support your university applications, "
        "handle your documents, arrange consultations, send automated reminders and email updates, run "
        "moderated support, and help you settle in after you arrive in the UK."},
    LegalSectionData{
        "Service providers we rely on",
        "Velmora runs the platform on its own Velmora backend: your information and files are kept in "
        "this computer's Velmora data folder, or on the consultancy's own Velmora server. No outside "
        "provider hosts or processes them for us; responsibility for how your information is used stays "
        "with Velmora."},
    LegalSectionData{
        "Communications, reminders, and logs",
        "When you use consultations, staff chat, support requests, or application workflows, Velmora keeps "
        "records of messages, notes, calls, status changes, reminders and service emails. These records are "
        "retained so that staff can follow your case and pick it up where a colleague left off."},
    LegalSectionData{
        "Who can access it",
        "Your information is available to relevant Velmora staff who need it to support your case. "
        "Students do not see each other's private contact details, and the app offers no private "
        "student-to-student messaging."},
    LegalSectionData{
        "Community and testimonials",
        "Community participation is optional. When you take part, your visible community profile is "
        "limited to your display name and your intake or university grouping. Before we publish a "
        "testimonial that includes identifying details, we may ask for your permission."},
    LegalSectionData{
        "How long we keep it",
        "Velmora keeps personal information for as long as it is reasonably needed to provide the service, "
        "support your case, meet legal and operational obligations and answer questions that come up later. "
        "No single fixed retention period applies to every record; each kind of record is kept for as long "
        "as its purpose requires."},
    LegalSectionData{
        "Your privacy rights",
        "Students can update profile details in the app. You can also ask Velmora to correct your "
        "information, to send you a copy of your personal data, or to review it for deletion. Each request "
        "is tracked against the one-month response target shown in the app. To make a request, contact %1 "
        "or use the privacy controls in the app."},
    LegalSectionData{
        "Marketing preferences",
        "Service emails about your account, consultations, applications, reminders, and case progress are "
        "different from promotional updates. Optional marketing updates are chosen separately, and changing "
        "that choice never stops the service emails about your case."},
    LegalSectionData{
        "Your choices",
        "You can update your profile, leave community groups, ask about your data, and decide whether to "
        "receive marketing updates. For any question about your information, contact %1. Please keep your "
        "account details accurate so that Velmora can reach you and support your case."},
};

// None of these bodies holds the marker, so they reach the page unchanged. One that is to name the
// contact address needs only a %1 in its text.
constexpr std::array termsSections{
    LegalSectionData{
        "Use of the platform",
        "Velmora is for education guidance, application support, document exchange, consultations and "
        "student support. When you use it, you agree to give accurate information, keep your login details "
        "secure, and use the service lawfully and respectfully."},
    LegalSectionData{
        "Community rules",
        "Community spaces are optional, group-only, and staff-moderated. Do not post personal contact "
        "details, harassment, abuse, misleading advice, spam, or material that infringes someone else's "
        "rights."},
    LegalSectionData{
        "Student content, uploads, and messaging",
        "You should only upload documents, messages, images, and files that you own or are authorised to "
        "share. Velmora may review, restrict or remove content that is unsafe, misleading, unlawful, "
        "confidential or reported by others."},
    LegalSectionData{
        "Records, reminders, and operations",
        "Velmora may keep internal records of consultations, support cases, staff notes, communication "
        "logs, reminders, tasks and application status changes. These records are used to manage your "
        "case, keep support consistent between staff members, and run the service."},
    LegalSectionData{
        "Official sources and independent service",
        "Velmora is an independent consultancy platform. It is not a university, an admissions service, a "
        "visa authority, a government body or an accommodation provider, and the decisions of those "
        "organisations remain their own."},
    LegalSectionData{
        "Service controls",
        "Velmora may suspend access, moderate content, reassign staff support, or change how a feature "
        "works where this is needed for safety, service delivery, operations, account recovery or "
        "compliance."},
    LegalSectionData{
        "Marketing communications",
        "Operational emails and reminders about your active case can still be sent when marketing is "
        "switched off. Marketing updates are switched on or off through your student preferences."},
};

// The heading of this page and the caption of the link to it are kept in separate tables and
// differ in wording, so renaming the document means changing both.
constexpr std::array disclaimerSections{
    LegalSectionData{
        "Course and university information",
        "Course names, fees, entry requirements, deadlines and other course details can change without "
        "notice. Always confirm the latest position on the official course page of the university before "
        "you apply or pay."},
    LegalSectionData{
        "Advice and support",
        "Velmora provides consultancy guidance and support, but final decisions stay with the institutions, "
        "providers, employers, landlords and authorities involved. Guidance from Velmora does not guarantee "
        "an offer, a visa, a place or any other outcome."},
    LegalSectionData{
        "Third-party links",
        "Where the app links to external websites, such as university pages, accommodation partners or "
        "official services, those sites answer for their own content, availability and privacy practices. "
        "Velmora does not control them."},
    LegalSectionData{
        "Automated messages and reminders",
        "Automatic reminders, confirmation emails, and status updates help you keep track of your case, "
        "but they may not capture every change instantly. Check the app and the official sources for the "
        "current position."},
};

// The first body carries the %1 marker, so the address for reports follows the settings and is not
// written into the text.
constexpr std::array takedownSections{
    LegalSectionData{
        "How to report a concern",
        "If you believe content in Velmora infringes copyright, trade marks, privacy rights, or is "
        "otherwise unsafe or unlawful, report it to %1. Tell us the page or area of the app, the content "
        "concerned, and the reason for your concern."},
    LegalSectionData{
        "What to include",
        "Please include your name, organisation if relevant, the content location, a short description of "
        "the concern and any evidence that supports it, such as proof of ownership or a link to the "
        "original work."},
    LegalSectionData{
        "How we respond",
        "Velmora may temporarily hide or remove reported content while reviewing it. We may contact you or "
        "the person who uploaded the content for more information before deciding what to do."},
};

// Ties a document's heading to its sections. The span only views an array, which lets tables of
// 10, 7, 4 and 3 sections share one type without copying. The arrays viewed must outlive it, as
// those above do by lasting for the whole program.
struct LegalDocumentText {
    const char* title;
    const char* subtitle;
    std::span<const LegalSectionData> sections;
};

// By the kind's position: privacy, terms, disclaimer, takedown.
const std::array<LegalDocumentText, 4> documents{
    LegalDocumentText{"Privacy Policy",
                      "How Velmora collects, uses, stores, and protects lead, student, communication, and "
                      "support data across the app.",
                      privacySections},
    LegalDocumentText{"Terms of Use",
                      "The rules for using Velmora services, uploads, community features, communication "
                      "tools, and support workflows.",
                      termsSections},
    LegalDocumentText{"Service Disclaimer",
                      "Important notes about course information, official sources, student support, and "
                      "third-party links.",
                      disclaimerSections},
    LegalDocumentText{"Content & Takedown Contact",
                      "How to report copyright, trademark, content, or safety concerns to Velmora.",
                      takedownSections},
};

// Asks the settings on each call and keeps no copy. A page built after the address has changed
// shows the new one, while a page already open keeps the text it was built with.
QString contactAddress() {
    return cloud::Settings::current().contactEmail();
}

// The marker is looked for first because QString::arg prints a warning when the text has no place
// to fill. When it is there, arg fills each %1 in the body, so the address may be named more than
// once.
QString sectionBody(const LegalSectionData& section) {
    QString body = QString::fromUtf8(section.body);
    return body.contains(QLatin1String("%1")) ? body.arg(contactAddress()) : body;
}

// A section body: large body text at a line height of 1.6, never cut.
QLabel* bodyText(const QString& text) {
    // The 0 stands for no limit on the number of lines. The label has no parent yet, so the caller
    // must hand it to something that takes it over.
    auto* label = new ui::ElidedLabel(text, 0);
    ui::styleLabel(label, ui::TextStyle::bodyLarge);
    label->setLineHeight(1.6);
    return label;
}

// Returns the card and, through the reference, the column to fill; whatever the caller's pointer
// held before is overwritten. The column belongs to the card, but the card has no parent until the
// caller puts it into a layout. The spacing argument is the padding on all four sides; the gaps
// between items are 12 px unless the caller sets them afterwards.
ui::GradientFrame* whiteCard(int spacing, QVBoxLayout*& column) {
    auto* card = new ui::GradientFrame({ui::palette::white});
    card->setRadius(24);
    card->setBorder(ui::palette::cardBorder);
    column = new QVBoxLayout(card);
    column->setContentsMargins(spacing, spacing, spacing, spacing);
    column->setSpacing(12);
    return card;
}

} // namespace

// Builds the whole page at once, from top to bottom in the order of the add calls: header, notice,
// one card per section, help card. Nothing is refreshed later, so another kind or another address
// needs a new page.
LegalDocumentPage::LegalDocumentPage(LegalDocumentKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind) {
    // The checked access throws for a position beyond the table, where plain indexing would read
    // past its end; a new kind therefore needs its own entry in the table.
    const LegalDocumentText& document = documents.at(records::position(kind));
    const QString title = QString::fromUtf8(document.title);
    // Read once for the header and the help card; a section body that names the address fetches it
    // for itself.
    const QString contact = contactAddress();

    auto* body = new ui::ScrollColumn(1080);
    // These tiles are the same for each document apart from the address, which is read from the
    // settings. The update date is a plain literal shared by all kinds, so it has to be edited by
    // hand when any wording changes.
    body->add(new HeroSummary(title, QString::fromUtf8(document.subtitle),
                              {{QStringLiteral("Last updated"), QStringLiteral("29 Mar 2026")},
                               {QStringLiteral("Scope"), QStringLiteral("UK-first")},
                               {QStringLiteral("Contact"), contact}}));
    body->add(new StatusBanner(QStringLiteral("These pages are here to make the service clearer and safer, "
                                              "but they do not replace professional legal advice."),
                               StatusBanner::informationTone, ui::icons::info));
    // A section becomes a card of its own, with the address already filled into its body.
    for (const LegalSectionData& section : document.sections)
        body->add(new SectionCard(QString::fromUtf8(section.title), bodyText(sectionBody(section))));
    // Closes the page whatever its kind. The links in it cover all kinds, including the one being
    // read.
    body->add(new SectionCard(
        QStringLiteral("Need help?"),
        ui::columnOf(
            {ui::textLabel(QStringLiteral("For privacy, content, or rights concerns, contact Velmora "
                                          "directly."),
                           ui::TextStyle::bodyLarge),
             ui::textLabel(QStringLiteral("Email: ") + contact, ui::TextStyle::bodyLarge, 700),
             new LegalFooterLinks(true)},
            10)));
    // Takes up the height a short document leaves over, so that its cards stay together at the top
    // and are not spread out.
    body->column()->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    // The page runs to the edges of this widget; a layout would otherwise add the style's default
    // margins around the app bar.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::pageWithAppBar(new ui::AppBar(title), body));
}

// Does nothing when no page stack is found for the context. The page is created only once there is
// a stack, so none is built with nowhere to go. Each call makes a new page, even for a kind that
// is already open.
void openLegalDocument(QWidget* context, LegalDocumentKind kind) {
    if (ui::PageStack* stack = ui::PageStack::of(context))
        stack->push(new LegalDocumentPage(kind));
}

namespace {

// Indexed by the kind's position, like the documents above, so the two must be reordered together.
// The captions are kept apart from the page titles so that they can be shorter.
const std::array<const char*, 4> linkTexts{"Privacy Policy", "Terms of Use", "Disclaimer",
                                           "Content / Takedown"};

} // namespace

// Makes one button per kind, in the order of the list of kinds. The compact flag changes only the
// size of the text; the flow layout moves links that do not fit onto a further row.
LegalFooterLinks::LegalFooterLinks(bool compact, QWidget* parent)
    : QWidget(parent) {
    auto* row = new ui::FlowLayout(this, 4, 0);
    row->setContentsMargins(0, 0, 0, 0);
    for (LegalDocumentKind kind : records::legalDocumentKindValues) {
        auto* button = ui::textButton(QString::fromUtf8(linkTexts.at(records::position(kind))));
        // Starts from the button's own font and changes just the pixel size, so its family and
        // weight stay as they were.
        QFont font = button->font();
        font.setPixelSize(ui::pixelSize(compact ? ui::TextStyle::bodySmall : ui::TextStyle::bodyMedium));
        button->setFont(font);
        button->setCursor(Qt::PointingHandCursor);
        // Marks the button with its kind as a number, which is how link() finds it again without a
        // list of buttons being kept.
        button->setProperty("legalKind", records::position(kind));
        // The kind is captured by value because the loop variable is gone by the time of a click.
        // The stack is looked up from this row at that moment too, so the row may be built before
        // it is placed in a page.
        connect(button, &QPushButton::clicked, this, [this, kind] { openLegalDocument(this, kind); });
        row->addWidget(button);
    }
}

// Searches the child buttons for the number stored by the constructor and gives null when none has
// it. Every button in this row must carry that property: a missing one reads as 0 and would pass
// for the kind at position 0.
QAbstractButton* LegalFooterLinks::link(LegalDocumentKind kind) const {
    for (auto* button : findChildren<QAbstractButton*>())
        if (button->property("legalKind").toInt() == records::position(kind))
            return button;
    return nullptr;
}

// The compact flag sets the padding and, at half of it, the gaps: 16 and 8 px when compact, 20 and
// 10 otherwise.
CookieNoticeCard::CookieNoticeCard(bool compact, QWidget* parent)
    : QWidget(parent) {
    const int spacing = compact ? 16 : 20;
    // Filled in by whiteCard, so it may be used only after that call.
    QVBoxLayout* column = nullptr;
    auto* card = whiteCard(spacing, column);
    // Replaces the 12 px gap that whiteCard sets.
    column->setSpacing(spacing / 2);
    column->addWidget(
        ui::textLabel(QStringLiteral("Cookie and storage notice"), ui::TextStyle::titleMedium, 700));
    column->addWidget(ui::textLabel(
        QStringLiteral("Velmora currently relies on essential cookies or secure browser storage for sign-in, "
                       "session continuity, uploads, and core portal functions. If non-essential analytics "
                       "or marketing tools are added later, Velmora should ask for separate consent before "
                       "turning them on."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // The links keep their small text in both sizes of the card.
    column->addWidget(new LegalFooterLinks(true));
    // The card is the only item and there are no margins, so it fills this widget. Adding it to
    // the layout also gives it its parent, which it lacked until here.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
}
