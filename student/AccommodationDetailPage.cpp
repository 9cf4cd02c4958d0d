/*
 * Lays out the full page of one listing and lets a known student ask staff for help with it. The
 * constructor builds the sections once from the page's own copy of the listing; after that,
 * refresh touches only the support button. The state of that button is derived from the student's
 * support cases in the store: requestSupport writes the listing's id into the summary of a new
 * case, and hasOpenAccommodationRequest finds the case again by that text.
 */
#include "student/AccommodationDetailPage.h"

#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/AccommodationCard.h"
#include "student/AccommodationImage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using records::AccommodationListing;

namespace {

// One bullet per entry, under each other.
void addBullets(QVBoxLayout* column, const QStringList& entries) {
    for (const QString& entry : entries)
        column->addWidget(new DetailBullet(entry));
}

// A section card of one bullet per entry.
SectionCard* detailListCard(const QString& title, const QStringList& entries) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    addBullets(column, entries);
    return new SectionCard(title, body);
}

} // namespace

bool hasOpenAccommodationRequest(const QList<records::SupportCase>& cases, const QString& listingId) {
    // The wording must stay the same as in the summary written by requestSupport, letter case
    // included. Otherwise an open request would go unseen and the button would offer to send it
    // again.
    const QString named = QStringLiteral("Listing ID: ") + listingId + u'.';
    // A closed case is passed over, so the student can ask again once the earlier request is
    // closed.
    for (const records::SupportCase& supportCase : cases)
        if (supportCase.category.trimmed().toLower() == QLatin1String("accommodation") &&
            supportCase.status.trimmed().toLower() != QLatin1String("closed") &&
            supportCase.summary.contains(named))
            return true;
    return false;
}

// The parameter is moved into listing_ and must not be read afterwards, so the body uses the
// member throughout.
AccommodationDetailPage::AccommodationDetailPage(AccommodationListing listing, const QString& studentEmail,
                                                 QWidget* parent)
    : QWidget(parent)
    , listing_(std::move(listing))
    , email_(studentEmail.trimmed().toLower()) {
    setObjectName(QStringLiteral("accommodationDetailPage"));
    // Registered before the support button exists; refresh returns early as long as support_ is
    // null.
    VelmoraScope::of(this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* picture = new AccommodationResolvedImage(listing_, 1600, this);
    picture->setFixedHeight(220);
    column->addWidget(picture);

    // The header names the lease in any case, so an empty one gets a text here, while its chip
    // further down is simply left out.
    const QString lease =
        listing_.leaseDuration.isEmpty() ? QStringLiteral("Check listing") : listing_.leaseDuration;
    column->addWidget(new HeroSummary(listing_.title,
                                      listing_.city + QStringLiteral(" | ") + listing_.type +
                                          QStringLiteral(" | ") + listing_.price,
                                      {{QStringLiteral("Distance"), listing_.walkingDistance},
                                       {QStringLiteral("Room"), listing_.roomType},
                                       {QStringLiteral("Lease"), lease}},
                                      this));

    auto* overview = new QWidget;
    auto* body = new QVBoxLayout(overview);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    body->addWidget(ui::textLabel(listing_.summary, ui::TextStyle::bodyLarge, 400, ui::palette::mutedInk));

    auto* chips = new QWidget;
    auto* chipFlow = new ui::FlowLayout(chips, 10, 10);
    const struct {
        ui::Icon icon;
        QString text;
    } optionalChips[] = {
        {ui::icons::location_on, listing_.address},
        {ui::icons::public_, listing_.country},
        {ui::icons::account_balance_wallet, listing_.deposit},
        {ui::icons::calendar_today, listing_.availability},
        {ui::icons::timelapse, listing_.leaseDuration},
    };
    for (const auto& chip : optionalChips)
        if (!chip.text.isEmpty())
            chipFlow->addWidget(new InfoChip(chip.icon, chip.text));
    // Booking support is always named, even when the listing leaves it empty.
    chipFlow->addWidget(new InfoChip(ui::icons::verified, listing_.bookingSupport));
    body->addWidget(chips);

    if (!listing_.facts.isEmpty() || !listing_.features.isEmpty()) {
        auto* bullets = new QVBoxLayout;
        bullets->setSpacing(0);
        // Facts and features go into the same column and read as one list, facts first.
        addBullets(bullets, listing_.facts);
        addBullets(bullets, listing_.features);
        body->addLayout(bullets);
    }

    // Without a student neither button is made, and select_ and support_ stay null for the life of
    // the page.
    if (!email_.isEmpty()) {
        auto* actions = new QWidget;
        auto* actionFlow = new ui::FlowLayout(actions, 10, 10);
        select_ = new AccommodationSelectButton(listing_, email_);
        actionFlow->addWidget(select_);
        support_ = ui::outlinedButton(QStringLiteral("Request support"), ui::icons::house);
        // requestSupport shows a failed store call to the student itself, so startDetached gets
        // only what escapes from it.
        connect(support_, &QPushButton::clicked, this, [this] {
            VelmoraScope::store().startDetached(requestSupport(), QStringLiteral("AccommodationDetailPage"),
                                                QStringLiteral("Accommodation support request failed"));
        });
        actionFlow->addWidget(support_);
        body->addWidget(actions);
    }
    column->addWidget(new SectionCard(QStringLiteral("Overview"), overview));

    const struct {
        const char* title;
        // A reference into listing_ saves copying the lists. It is used only inside this
        // constructor, while the member is alive.
        const QStringList& entries;
    } lists[] = {
        {"Nearby campuses and city", listing_.distances}, {"Room and tenancy options", listing_.unitOptions},
        {"Common amenities", listing_.commonAmenities},   {"Room amenities", listing_.roomAmenities},
        {"Bills included", listing_.billsIncluded},
    };
    for (const auto& list : lists)
        if (!list.entries.isEmpty())
            column->addWidget(detailListCard(QString::fromUtf8(list.title), list.entries));
    column->addStretch(1);
    // Gives the support button its first real state, for instance "Support requested" when the
    // store already holds an open case for this listing.
    refresh();
}

void AccommodationDetailPage::refresh() {
    if (!support_)
        return;
    // An open case changes the text and disables the button, while a request under way only
    // disables it. If a request fails and leaves no case in the store, the button can be pressed
    // again.
    const bool open =
        hasOpenAccommodationRequest(VelmoraScope::store().supportCasesForStudent(email_), listing_.id);
    support_->setText(open ? QStringLiteral("Support requested") : QStringLiteral("Request support"));
    support_->setGlyph(open ? ui::icons::check_circle : ui::icons::house);
    support_->setEnabled(!open && !requesting_);
}

QCoro::Task<void> AccommodationDetailPage::requestSupport() {
    if (requesting_)
        co_return;
    // The page may be closed and deleted during the wait; self tells afterwards whether its
    // members can still be used.
    QPointer<AccommodationDetailPage> self = this;
    requesting_ = true;
    refresh();
    // Covers success, failure and the early return below alike. requesting_ is cleared first,
    // because refresh reads it to decide whether the button is enabled.
    const ui::OnExit done([self] {
        if (self) {
            self->requesting_ = false;
            self->refresh();
        }
    });
    const QString title = listing_.title;
    // The draft is complete before the wait starts and holds its own texts. Its category and the
    // "Listing ID: acc-1." form at the end of the summary are what hasOpenAccommodationRequest
    // looks for, so neither can be reworded alone.
    VelmoraStore::SupportCaseDraft draft{
        .studentEmail = email_,
        .category = QStringLiteral("Accommodation"),
        .summary = QStringLiteral("Accommodation help requested for ") + title + QStringLiteral(" in ") +
                   listing_.city + QStringLiteral(". Listing ID: ") + listing_.id + u'.',
        .liveUpdateTitle = QStringLiteral("Accommodation support opened"),
        .liveUpdateDetail = QStringLiteral("Velmora opened a housing support case for ") + title +
                            QStringLiteral(". Your advisor can now help with room options, availability, "
                                           "and booking support."),
        .notificationTitle = QStringLiteral("Accommodation request sent"),
        .notificationDetail = QStringLiteral("Your accommodation support request for ") + title +
                              QStringLiteral(" was sent to staff."),
    };
    // Stays empty when the request goes through, which is how the message at the end is chosen.
    QString failure;
    try {
        co_await VelmoraScope::store().createSupportCaseAndSync(std::move(draft));
    } catch (...) {
        // current_exception yields the error only while it is being handled, so the text has to be
        // made inside the catch block.
        failure = readableFailure(std::current_exception());
    }
    // Success and failure both stay silent when the page is gone or no longer shown; the request
    // itself is not taken back.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(this,
                    failure.isEmpty()
                        ? QStringLiteral("Accommodation support request sent to staff.")
                        : QStringLiteral("Could not send the accommodation request right now: ") + failure);
}

void openAccommodationDetailPage(QWidget* from, const AccommodationListing& listing,
                                 const QString& studentEmail) {
    // Without a page stack around from, no page is built at all. The page takes its own copy of
    // the listing, so it does not depend on the card that opened it.
    if (ui::PageStack* stack = ui::PageStack::of(from))
        stack->push(
            buildStudentStandaloneRoute(new AccommodationDetailPage(listing, studentEmail), listing.title));
}
