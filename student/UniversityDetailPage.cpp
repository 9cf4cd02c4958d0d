/*
 * Builds and keeps current a student's page for one university: header, facts, course search with
 * cards, and linked accommodation. The constructor lays out the widgets once, and refresh() then
 * looks the university up again and passes the store to the three section refreshers, which fill
 * those widgets. Typing, "Load more" and the callback given to VelmoraScope end in refresh(), so
 * display state is derived in one place. The header, the course cards and the accommodation tiles
 * each remember what they were built from and are rebuilt only when that differs. Saving and
 * course selection are coroutines that may outlive the page or the clicked button, so they hold
 * both through QPointer.
 */
#include "student/UniversityDetailPage.h"

#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/ListingTile.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/CatalogSearch.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/AccommodationDetailPage.h"
#include "student/ConsultationPage.h"
#include "student/ExploreStyle.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using records::Course;
using records::University;

namespace {

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

// Later: the old cards may hold the button whose click led here.
void clearLayout(QLayout* layout) {
    // takeAt() hands the layout item to this loop, and deleting the item leaves its widget alive.
    // The widget stays a child of its parent until deleteLater() runs, so it is hidden first;
    // otherwise it would still be drawn among its replacements.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
}

} // namespace

// The university is copied into opened_ before it is moved into shown_. Members are initialised in
// declaration order, so opened_ must stay declared before shown_, or it would copy a moved-from
// record.
UniversityDetailPage::UniversityDetailPage(QString email, University university, QString initialCourseSearch,
                                           QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email))
    , opened_(university)
    , shown_(std::move(university))
    , query_(initialCourseSearch.trimmed()) {
    auto* content = new QWidget;
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(20, 20, 20, 28);
    blocks->setSpacing(20);

    // A fixed slot at the top of the page. refresh() swaps the header inside it, so a new header
    // can't end up below the other sections.
    headerSlot_ = new QWidget;
    auto* headerColumn = new QVBoxLayout(headerSlot_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    blocks->addWidget(headerSlot_);

    // Facts.
    QWidget* facts = explore::card();
    auto* factsColumn = new QVBoxLayout(facts);
    factsColumn->setContentsMargins(20, 20, 20, 20);
    factsColumn->setSpacing(12);
    note_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    factsColumn->addWidget(note_);
    factsColumn->addWidget(new StatusBanner(
        QStringLiteral(
            "Verify the latest entry requirements, fees, deadlines, and policy details on the official "
            "university course page before making a final decision."),
        StatusBanner::informationTone));
    // The chips get their own widget so refreshFacts() can empty this layout without touching the
    // rest of the card. refreshFacts() casts the layout back to ui::FlowLayout, so the two must
    // change together.
    factChips_ = new QWidget;
    new ui::FlowLayout(factChips_, 8, 8);
    factChips_->layout()->setContentsMargins(0, 0, 0, 0);
    factsColumn->addWidget(factChips_);
    factsColumn->addWidget(ui::textLabel(QStringLiteral("What to verify on the official university website"),
                                         ui::TextStyle::titleMedium, 700));
    for (const char* bullet :
         {"Current entry requirements, English language requirements, and required documents.",
          "Latest tuition fees, study mode, course structure, and available intakes.",
          "Application deadlines, official policy updates, and any course changes for the current cycle."})
        factsColumn->addWidget(new DetailBullet(QString::fromUtf8(bullet)));
    choiceBanner_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 600, ui::palette::seed);
    // The style rule below selects the label by this name. If only one of the two is changed, the
    // banner loses its background, rounding and padding.
    choiceBanner_->setObjectName(QStringLiteral("courseChoiceBanner"));
    choiceBanner_->setStyleSheet(
        QStringLiteral("#courseChoiceBanner { background: %1; border-radius: 14px; padding: 10px 14px; }")
            .arg(explore::visibleTone.name()));
    factsColumn->addWidget(choiceBanner_);
    lockedBanner_ = new StatusBanner(
        QStringLiteral(
            "This university and course choice has already been sent to staff. It stays locked for "
            "review, but you can still save other universities and courses."),
        StatusBanner::informationTone, ui::icons::lock);
    factsColumn->addWidget(lockedBanner_);
    auto* actions = new QWidget;
    auto* actionFlow = new ui::FlowLayout(actions, 10, 10);
    actionFlow->setContentsMargins(0, 0, 0, 0);
    shortlist_ = ui::filledButton(QStringLiteral("Save University"), ui::icons::favorite_border);
    // The click handler only starts the task and returns; the wait for the store happens inside
    // toggleShortlist().
    connect(shortlist_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(toggleShortlist(), QStringLiteral("UniversityDetailPage"),
                                            QStringLiteral("Shortlist change failed"));
    });
    actionFlow->addWidget(shortlist_);
    auto* book = ui::outlinedButton(QStringLiteral("Book Consultation"), ui::icons::calendar_month);
    connect(book, &QPushButton::clicked, this, &UniversityDetailPage::openConsultation);
    actionFlow->addWidget(book);
    actionFlow->addWidget(new ExternalResourceButton(QStringLiteral("Find official university website"),
                                                     buildOfficialUniversitySearchUrl(shown_),
                                                     ui::icons::language));
    factsColumn->addWidget(actions);
    blocks->addWidget(facts);

    // Courses.
    auto* courses = new QWidget;
    auto* coursesColumn = new QVBoxLayout(courses);
    coursesColumn->setContentsMargins(0, 0, 0, 0);
    coursesColumn->setSpacing(12);
    coursesColumn->addWidget(new StatusBanner(
        QStringLiteral(
            "To keep this public student view safer and more up to date, we show light course facts "
            "here. Always verify the latest official details on the university page before relying on "
            "a course choice."),
        StatusBanner::informationTone));
    search_ = new ui::TextField(QStringLiteral("Search courses in this university"), ui::icons::search);
    // The field keeps the text exactly as given, while query_ holds it trimmed. This is set before
    // textChanged is connected, so filling the field does not start the search timer; the
    // refresh() at the end of the constructor runs the first search.
    search_->setText(initialCourseSearch);
    coursesColumn->addWidget(search_);
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(searchDelayMilliseconds);
    connect(searchTimer_, &QTimer::timeout, this, &UniversityDetailPage::applyCourseSearch);
    // start() on a running timer begins the interval again, so a search runs only after a pause in
    // typing. Changes at 0, 100 and 200 ms give one timeout at about 420 ms, not three.
    connect(search_->lineEdit(), &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));
    summary_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 600);
    coursesColumn->addWidget(summary_);
    // Matched and similar cards have separate layouts because they grow differently: matched cards
    // are appended as the window widens, similar ones are built all at once. The button and hint
    // texts between them stay in place when either layout is emptied.
    matchedCards_ = new QVBoxLayout;
    matchedCards_->setSpacing(12);
    coursesColumn->addLayout(matchedCards_);
    loadMore_ = ui::outlinedButton(QString(), ui::icons::expand_more);
    connect(loadMore_, &QPushButton::clicked, this, [this] {
        // With 50 matches the window goes 18, 36, 54. refreshCourses() caps the last at 50, and
        // the button then hides itself.
        window_ += courseWindowStep;
        refresh();
    });
    coursesColumn->addWidget(loadMore_, 0, Qt::AlignLeft);
    noMatch_ = ui::textLabel(QStringLiteral("Try another course keyword, or use the similar courses below."),
                             ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    coursesColumn->addWidget(noMatch_);
    similarTitle_ = ui::textLabel(QStringLiteral("Similar courses"), ui::TextStyle::titleMedium, 700);
    coursesColumn->addWidget(similarTitle_);
    similarCards_ = new QVBoxLayout;
    similarCards_->setSpacing(12);
    coursesColumn->addLayout(similarCards_);
    blocks->addWidget(new SectionCard(QStringLiteral("Courses"), courses));

    // Accommodation linked to the university.
    auto* listings = new QWidget;
    listings_ = new QVBoxLayout(listings);
    listings_->setContentsMargins(0, 0, 0, 0);
    listings_->setSpacing(10);
    blocks->addWidget(new SectionCard(QStringLiteral("Nearby accommodation"), listings));
    blocks->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ui::pageWithAppBar(new ui::AppBar(shown_.name), scrollingStudentPage(content)));

    // Both the callback and the direct call below need each widget above to exist, because the
    // refreshers use them without null checks. The direct call fills the labels that were created
    // empty.
    VelmoraScope::of(this, [this] { refresh(); });
    refresh();
}

// Reads the layouts, not the child widgets, so cards that clearLayout() has taken out but Qt has
// not yet deleted are left out.
QList<QWidget*> UniversityDetailPage::courseCards() const {
    QList<QWidget*> cards;
    for (QVBoxLayout* layout : {matchedCards_, similarCards_})
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget())
                cards.append(w);
    return cards;
}

// shown_ is replaced first because the header and the section refreshers all read it. The lookup
// uses the id from opened_, which this page does not change, so a university that leaves the
// catalogue and comes back is found again.
void UniversityDetailPage::refresh() {
    VelmoraStore& store = VelmoraScope::store();
    // The catalogue's record when it holds the university, so later courses and edits show.
    shown_ = store.universityById(opened_.id).value_or(opened_);

    const QStringList stats{
        QString::number(shown_.courses.size()),
        QString::number(std::count_if(store.accommodations().cbegin(), store.accommodations().cend(),
                                      [&](const records::AccommodationListing& l) {
                                          // The same test as in refreshListings(), so the "Stays"
                                          // number agrees with the tiles below. Change both
                                          // together.
                                          return l.isPublished && l.universityId == shown_.id;
                                      }))};
    const QString subtitle = shown_.city + QStringLiteral(", ") + shown_.country + QStringLiteral(" | ") +
                             shown_.destination + QStringLiteral(" | ") + shown_.countryGroup;
    // headerStats_ holds four strings: course count, stay count, name and subtitle. A change from
    // 12 to 13 courses builds a new header, while a refresh that alters none of the four keeps the
    // old one.
    if (!header_ || headerStats_ != stats + QStringList{shown_.name, subtitle}) {
        if (header_) {
            // deleteLater() leaves the old header in the slot for a while. A hidden widget takes
            // no room in a layout, so the new header does not appear under it.
            header_->hide();
            header_->deleteLater();
        }
        header_ =
            new HeroSummary(shown_.name, subtitle,
                            {{QStringLiteral("Courses"), stats[0]}, {QStringLiteral("Stays"), stats[1]}});
        headerSlot_->layout()->addWidget(header_);
        headerStats_ = stats + QStringList{shown_.name, subtitle};
    }
    refreshFacts(store);
    refreshCourses(store);
    refreshListings(store);
}

// Unlike the header and the cards, this section is redone on each refresh, chips included. A lock
// outranks the shortlist: a locked university shows "Locked with staff" whether or not it is
// shortlisted.
void UniversityDetailPage::refreshFacts(VelmoraStore& store) {
    note_->setText(buildStudentFacingUniversityNote(shown_));
    auto* chips = static_cast<ui::FlowLayout*>(factChips_->layout());
    clearLayout(chips);
    chips->addWidget(new InfoChip(ui::icons::home_work, shown_.accommodation));
    chips->addWidget(new InfoChip(ui::icons::verified_user, shown_.visaSupport));

    const bool locked = store.isApplicationChoiceLocked(email_, shown_.id);
    const std::optional<Course> chosen = store.selectedCourseForUniversity(email_, shown_.id);
    // Without a chosen course the label keeps its earlier text but is hidden, so only the visible
    // case needs to set it.
    choiceBanner_->setVisible(chosen.has_value());
    if (chosen)
        choiceBanner_->setText((locked ? QStringLiteral("Locked with staff review: ")
                                       : QStringLiteral("Selected course for application support: ")) +
                               chosen->name);
    lockedBanner_->setVisible(locked);
    if (locked) {
        shortlist_->setText(QStringLiteral("Locked with staff"));
        shortlist_->setGlyph(ui::icons::lock);
    } else if (store.isShortlisted(email_, shown_.id)) {
        shortlist_->setText(QStringLiteral("Saved"));
        shortlist_->setGlyph(ui::icons::favorite);
    } else {
        shortlist_->setText(QStringLiteral("Save University"));
        shortlist_->setGlyph(ui::icons::favorite_border);
    }
    // The busy flag matters here because a refresh can arrive while toggleShortlist() is still
    // waiting. Without it, that refresh would enable the button again in the middle of the change.
    shortlist_->setEnabled(!locked && !shortlistBusy_);
}

void UniversityDetailPage::refreshCourses(VelmoraStore& store) {
    const UniversityCourseResults& results = cache_.resolve(shown_, store.catalogRevision(), query_);
    const std::optional<Course> chosen = store.selectedCourseForUniversity(email_, shown_.id);
    // Gathers what the cards depend on. Anything new that alters how a card looks must be added to
    // this key, or cards already on the page keep their old look. The window is left out on
    // purpose, since widening it must not rebuild them.
    const CoursesShown shown{store.catalogRevision(), shown_.id, query_.toLower(),
                             chosen ? chosen->slug() : QString(),
                             store.isApplicationChoiceLocked(email_, shown_.id)};
    const int matched = int(results.matched.size());
    // With a window of 18, 50 matches give 18 visible and 32 left to load; 5 matches give 5
    // visible and no "Load more" button.
    const int visible = std::min(window_, matched);

    // coursesShown_ is empty before the first refresh and so differs from any key, which makes the
    // first call build the cards.
    if (coursesShown_ != shown) {
        clearLayout(matchedCards_);
        clearLayout(similarCards_);
        // Must go back to zero together with the clearing above, because the loop below starts
        // from this index. A leftover 18 would skip the first 18 matches.
        matchedShown_ = 0;
        // Similar courses are not limited by the window. The extra test of chosen covers an empty
        // slug: with no choice the key's slug is empty too, and comparing slugs alone would mark
        // such a course as selected.
        for (const Course& course : results.similar)
            similarCards_->addWidget(
                courseCard(course, shown.chosenSlug == course.slug() && chosen, shown.locked));
        coursesShown_ = shown;
    }
    // A longer window adds the cards it uncovers; those shown stay.
    for (; matchedShown_ < visible; ++matchedShown_) {
        // matchedShown_ is both the number of matched cards built and the index of the next one.
        // When the window grows from 18 to 36 with enough matches, this adds indexes 18 to 35.
        const Course& course = results.matched[size_t(matchedShown_)];
        matchedCards_->addWidget(
            courseCard(course, chosen && shown.chosenSlug == course.slug(), shown.locked));
    }

    // The branches below set a text even for an empty query, but the line is hidden then, so the
    // empty quotes are not seen.
    summary_->setVisible(!query_.isEmpty());
    if (matched > 0 && visible < matched)
        summary_->setText(QStringLiteral("Showing ") + QString::number(visible) + QStringLiteral(" of ") +
                          QString::number(matched) + QStringLiteral(" matching courses for ") +
                          quoted(query_) + u'.');
    else if (matched > 0)
        summary_->setText(QStringLiteral("Showing ") + QString::number(matched) +
                          QStringLiteral(" matching courses for ") + quoted(query_) + u'.');
    else
        summary_->setText(QStringLiteral("No exact course match for ") + quoted(query_) + u'.');
    loadMore_->setVisible(visible < matched);
    loadMore_->setText(QStringLiteral("Load more courses (") + QString::number(matched - visible) +
                       QStringLiteral(" left)"));
    noMatch_->setVisible(matched == 0);
    similarTitle_->setVisible(!results.similar.empty());
}

// Chosen and locked are fixed when the card is built, and the card does not follow the store
// itself. A change in either reaches the student through a new key in refreshCourses(), which
// replaces the cards.
QWidget* UniversityDetailPage::courseCard(const Course& course, bool chosen, bool locked) {
    QWidget* frame = explore::card();
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    column->addWidget(ui::textLabel(course.name, ui::TextStyle::titleMedium, 700));
    column->addWidget(ui::textLabel(course.level + QStringLiteral(" | ") + course.duration +
                                        QStringLiteral(" | ") + course.fee,
                                    ui::TextStyle::bodySmall, 500, ui::palette::mutedInk));
    // Collects only the parts that exist, so no separator is left dangling. An intake of
    // "September" with no campus gives "Intake: September"; with both empty the line is not added.
    QStringList where;
    if (!course.intake.isEmpty())
        where << QStringLiteral("Intake: ") + course.intake;
    if (!course.campus.isEmpty())
        where << QStringLiteral("Campus: ") + course.campus;
    if (!where.isEmpty())
        column->addWidget(ui::textLabel(where.join(QStringLiteral(" | ")), ui::TextStyle::bodySmall, 400,
                                        ui::palette::mutedInk));
    column->addWidget(new StatusBanner(
        QStringLiteral("For the latest entry requirements, required documents, fees, and detailed module "
                       "information, open the university page for this course."),
        StatusBanner::informationTone));

    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    ui::Button* select = nullptr;
    // The lock is tested before the choice, because it applies to every course of the university:
    // the chosen one reads "Sent to staff", the others "Locked after submission".
    if (locked)
        select = ui::filledButton(chosen ? QStringLiteral("Sent to staff")
                                         : QStringLiteral("Locked after submission"),
                                  ui::icons::lock);
    else if (chosen)
        select = ui::filledButton(QStringLiteral("Selected for application"), ui::icons::check);
    else
        select = ui::filledButton(QStringLiteral("Select this course"), ui::icons::bookmark_border);
    select->setEnabled(!locked);
    // The course is captured by value because the reference points into search results that a
    // later refresh may replace. The raw button pointer is fine here: the handler runs only on
    // that button's click, and selectCourse() receives it as a QPointer.
    connect(select, &QPushButton::clicked, this, [this, course, select] {
        VelmoraScope::store().startDetached(selectCourse(course, select),
                                            QStringLiteral("UniversityDetailPage"),
                                            QStringLiteral("Course choice failed"));
    });
    flow->addWidget(select);
    // The same condition as in openCourseSource(), so the label promises "Open" exactly when the
    // click goes to the course's own address. Keep the two in step.
    const bool official = hasVerifiedOfficialCourseSource(course) && ui::isWebAddress(course.sourceUrl.trimmed());
    auto* source = ui::outlinedButton(official ? QStringLiteral("Open official course page")
                                               : QStringLiteral("Find official course page"),
                                      ui::icons::open_in_new);
    connect(source, &QPushButton::clicked, this, [this, course] { openCourseSource(course); });
    flow->addWidget(source);
    if (chosen)
        flow->addWidget(
            locked
                ? explore::pill(QStringLiteral("Locked with staff"), explore::lockedTone, ui::palette::ink)
                : explore::pill(QStringLiteral("Visible to staff"), explore::visibleTone, ui::palette::seed));
    column->addWidget(row);
    return frame;
}

// Builds the list and its signature in one pass, then compares signatures before touching any
// tile. The signature follows the store's order, so reordered listings also rebuild the tiles.
void UniversityDetailPage::refreshListings(VelmoraStore& store) {
    QList<records::AccommodationListing> linked;
    QStringList signature;
    for (const records::AccommodationListing& listing : store.accommodations())
        if (listing.isPublished && listing.universityId == shown_.id) {
            linked.append(listing);
            // The id and the four texts shown on a tile. A further text on the tile must be added
            // here, or a change to it alone would not rebuild the list.
            signature << listing.id + u'\n' + listing.title + u'\n' + listing.type + u'\n' +
                             listing.walkingDistance + u'\n' + listing.price;
        }
    // An unset listingsShown_ is not equal to an empty list. On the first refresh of a university
    // without listings the code therefore goes on and adds the "No live accommodation" line; later
    // refreshes stop here.
    if (listingsShown_ == signature)
        return;
    listingsShown_ = signature;
    clearLayout(listings_);
    if (linked.isEmpty()) {
        listings_->addWidget(
            ui::textLabel(QStringLiteral("No live accommodation listings are linked to this university yet."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        return;
    }
    for (const records::AccommodationListing& listing : linked)
        listings_->addWidget(new ListingTile(
            listing.title, listing.type + QStringLiteral(" | ") + listing.walkingDistance, listing.price,
            [this, listing] { openAccommodationDetailPage(this, listing, email_); }));
}

// Runs when the search timer fires, and does nothing if the page is not the one shown by then.
void UniversityDetailPage::applyCourseSearch() {
    if (!ui::PageStack::isShown(this))
        return;
    const QString text = search_->text().trimmed();
    // Compares trimmed text, so typing a space after "law" neither resets the window nor emits the
    // signal.
    if (text == query_)
        return;
    query_ = text;
    // A new query starts from the first 18 matches again, however far the previous one was
    // expanded. Both values must be set before refresh(), which reads them; the signal comes last,
    // so listeners find the page already updated.
    window_ = courseWindowStep;
    refresh();
    Q_EMIT courseSearchApplied(query_);
}

QCoro::Task<void> UniversityDetailPage::toggleShortlist() {
    if (shortlistBusy_)
        co_return;
    // The page may be destroyed while the store call is awaited. The exit handler therefore goes
    // through this pointer, and nothing after the await uses a member.
    QPointer<UniversityDetailPage> self = this;
    VelmoraStore& store = VelmoraScope::store();
    shortlistBusy_ = true;
    shortlist_->setEnabled(false);
    const ui::OnExit done([self] {
        if (!self)
            return;
        // Cleared before refresh(), because refreshFacts() enables the button from this flag. In
        // the other order the button would stay disabled until some later refresh.
        self->shortlistBusy_ = false;
        self->refresh();
    });
    co_await store.toggleShortlistAndSync(email_, shown_.id);
}

// The course is taken by value so that it lives in the coroutine while it waits. The button is a
// QPointer because a refresh during the save can replace the cards and delete it.
QCoro::Task<void> UniversityDetailPage::selectCourse(Course course, QPointer<ui::Button> button) {
    QPointer<UniversityDetailPage> self = this;
    VelmoraStore& store = VelmoraScope::store();
    if (button)
        button->setEnabled(false);
    const ui::OnExit done([button] {
        if (button)
            button->setEnabled(true);
    });
    // A copy, since a refresh may replace shown_ during the wait. The message then names the
    // university the choice was saved for.
    const University university = shown_;
    co_await store.saveCourseSelectionAndSync(course, email_, university);
    // Checks that the page still exists before asking whether it is shown. Leaving the page
    // suppresses only the message, as the save has finished by this point.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, course.name + QStringLiteral(" saved for ") + university.name +
                              QStringLiteral(". Staff can now see this choice and help apply."));
}

void UniversityDetailPage::openCourseSource(const Course& course) {
    const QString source = course.sourceUrl.trimmed();
    // A source that is not a web address is never opened: the search stands in for it.
    const QString address = hasVerifiedOfficialCourseSource(course) && ui::isWebAddress(source)
                                ? source
                                : buildOfficialCourseSearchUrl(shown_, course);
    // The failure message is shown only while the page is, so it can't appear over another page.
    if (!ui::openUrl(QUrl(address)) && ui::PageStack::isShown(this))
        ui::showMessage(this, QStringLiteral("Could not open the course link right now."));
}

void UniversityDetailPage::openConsultation() {
    // Without an enclosing page stack the click does nothing. The prefilled sentence is built from
    // shown_ at click time, so it carries the name and city from the latest refresh.
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(buildConsultationBookingRoute(email_, QStringLiteral("University & course guidance"),
                                                QStringLiteral("I want to discuss ") + shown_.name +
                                                    QStringLiteral(" in ") + shown_.city + u'.'));
}
