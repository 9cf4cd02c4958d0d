/*
 * Lays out the support page once and then keeps its changing sections in step with the store. The
 * constructor builds the fixed sections and some empty containers, then fills these through
 * showArticles() and refresh(). Guides are built in and depend on the search text alone, while
 * cases and events are read from the store for the page's email, so the two fills run
 * independently. refresh() is also the store callback, and it redraws the cases or events only
 * when a key joined from their data has changed. Chat and booking run as detached coroutines that
 * check that the page still exists after waiting.
 */
#include "student/StudentSupportHub.h"

#include "cloud/Clock.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "shell/SupportStep.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectChatPage.h"
#include "student/GuideLinks.h"
#include "student/StudentPages.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// Shared by the guide, case and event cards, so a change of radius, border or colour here shows in
// all three. The frame comes without a layout, which the caller adds.
ui::GradientFrame* card() {
    auto* frame = new ui::GradientFrame({ui::palette::white, ui::palette::neutralCard});
    frame->setRadius(20);
    frame->setBorder(ui::palette::cardBorder);
    return frame;
}

// Shows a shortened guide with at most two steps and two links. matchingArticles() still searches
// all the steps, so a guide can be found by words its card leaves out: "unclear" occurs only in
// the third step of the visa guide.
QWidget* articleCard(const KnowledgeArticle& article) {
    auto* frame = card();
    // shownArticleTitles() finds the cards by this name, so the string must be the same in both
    // places.
    frame->setObjectName(QStringLiteral("knowledgeArticleCard"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(new InfoChip({}, article.category), 0, Qt::AlignLeft);
    column->addWidget(ui::textLabel(article.title, ui::TextStyle::titleMedium, 700));
    auto* summary = new ui::ElidedLabel(article.summary, 3);
    ui::styleLabel(summary, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(summary);
    // mid() returns what there is when the list is shorter than two, so a guide with one step or
    // none needs no check of its own.
    for (const QString& step : article.steps.mid(0, 2))
        column->addWidget(new DetailBullet(step));
    // Takes up the spare height, which keeps the link panel at the bottom edge when the card is
    // taller than its contents.
    column->addStretch(1);
    // Without this test a guide with no links would show an empty bordered panel; among the
    // built-in guides only the visa one has a link.
    if (!article.links.isEmpty()) {
        auto* panel = new ui::GradientFrame({ui::palette::neutralCard});
        panel->setRadius(14);
        panel->setBorder(ui::palette::cardBorder);
        auto* links = new QVBoxLayout(panel);
        links->setContentsMargins(10, 10, 10, 10);
        for (const ResourceLink& link : article.links.mid(0, 2))
            links->addWidget(new ExternalResourceButton(link.label, link.address, ui::icons::open_in_new));
        column->addWidget(panel);
    }
    return frame;
}

} // namespace

const QList<KnowledgeArticle>& StudentSupportHub::knowledgeArticles() {
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // reference. The number of entries is repeated as the literal "7" in the stats of refresh(),
    // so adding or removing a guide means changing both places.
    static const QList<KnowledgeArticle> articles = {
        {QStringLiteral("kb-visa-readiness"),
         QStringLiteral("Visa"),
         QStringLiteral("Visa readiness checklist"),
         QStringLiteral(
             "Use this guide to stay clear on the usual visa-preparation steps before submission."),
         {QStringLiteral("Check offer stage, CAS timing, passport validity, and financial evidence early."),
          QStringLiteral("Keep documents consistent across names, dates, and course details before upload."),
          QStringLiteral("Ask Velmora to review unclear gaps before you submit anything important.")},
         {{QStringLiteral("UK student visa overview"), guide_links::studentVisa}}},
        {QStringLiteral("kb-accommodation"),
         QStringLiteral("Accommodation"),
         QStringLiteral("Accommodation planning basics"),
         QStringLiteral(
             "Compare university and private options with distance, budget, and move-in timing in mind."),
         {QStringLiteral("Check whether bills, deposit, contract length, and transport costs are included."),
          QStringLiteral("Try to align accommodation choices with your university city and arrival date."),
          QStringLiteral("Use Velmora support if you want a second check before paying or confirming.")},
         {}},
        {QStringLiteral("kb-jobs"),
         QStringLiteral("Jobs"),
         QStringLiteral("Student jobs and work-readiness"),
         QStringLiteral("Build a practical picture of part-time work expectations before and after arrival."),
         {QStringLiteral("Prepare a simple CV, local phone access, and the right work-readiness documents."),
          QStringLiteral("Focus on realistic local roles near your university and schedule."),
          QStringLiteral("Ask staff to guide you if you are unsure about eligibility or timing.")},
         {}},
        {QStringLiteral("kb-banking"),
         QStringLiteral("Banking"),
         QStringLiteral("Banking and money setup"),
         QStringLiteral(
             "Plan how you will manage funds, living costs, and proof-of-address needs after arrival."),
         {QStringLiteral("Keep identity documents, immigration evidence, and UK address details ready."),
          QStringLiteral(
              "Compare practical student-friendly account options rather than rushing into the first "
              "one."),
          QStringLiteral(
              "Track tuition, living, deposit, and visa costs in your planner before making payments.")},
         {}},
        {QStringLiteral("kb-arrival"),
         QStringLiteral("Arrival"),
         QStringLiteral("Arrival and settling in"),
         QStringLiteral("Use this guide to organize the first practical tasks after reaching the UK."),
         {QStringLiteral(
              "Plan accommodation check-in, SIM setup, GP registration, and local travel cards early."),
          QStringLiteral("Keep important documents accessible during travel and first-week appointments."),
          QStringLiteral(
              "Use the arrival checklist in your profile so staff can see what still needs support.")},
         {}},
        {QStringLiteral("kb-documents"),
         QStringLiteral("Documents"),
         QStringLiteral("Document quality and upload guidance"),
         QStringLiteral(
             "Upload documents in safer approved formats and make sure names, dates, and clarity are "
             "visible."),
         {QStringLiteral("PDF, JPG, JPEG, PNG, DOC, and DOCX are the supported student upload formats."),
          QStringLiteral("Executable and archive files stay blocked for security and case-quality reasons."),
          QStringLiteral(
              "Name files clearly so Velmora can route them to the right review checklist faster.")},
         {}},
        {QStringLiteral("kb-budget"),
         QStringLiteral("Budgeting"),
         QStringLiteral("Scholarship and budget planning"),
         QStringLiteral("Use the planner to estimate your study budget and highlight funding gaps early."),
         {QStringLiteral(
              "Track tuition, living, accommodation, deposit, visa, and monthly spending together."),
          QStringLiteral("Set a scholarship target so you can see the remaining funding gap clearly."),
          QStringLiteral("Always confirm final amounts on official university and government pages.")},
         {}},
    };
    return articles;
}

// Keeps the order of knowledgeArticles() and looks for the text as one unbroken phrase. " VISA "
// becomes "visa" and finds three guides: the visa guide by its title, banking and budgeting by one
// of their steps. "visa checklist" finds none, because the title reads "Visa readiness checklist".
QList<KnowledgeArticle> StudentSupportHub::matchingArticles(const QString& search) {
    const QString needle = search.trimmed().toLower();
    // A string that is blank after trimming counts as no search, so typing only spaces keeps the
    // full list on screen.
    if (needle.isEmpty())
        return knowledgeArticles();
    QList<KnowledgeArticle> found;
    for (const KnowledgeArticle& article : knowledgeArticles()) {
        bool matches = article.title.toLower().contains(needle) ||
                       article.category.toLower().contains(needle) ||
                       article.summary.toLower().contains(needle);
        // A match can only be gained here, not lost: once matches is true, the short circuit skips
        // the remaining text searches.
        for (const QString& step : article.steps)
            matches = matches || step.toLower().contains(needle);
        if (matches)
            found.append(article);
    }
    return found;
}

// Adds the sections from top to bottom, apart from the hero summary, which refresh() inserts
// because it needs counts from the store. The two fills at the end need all the containers to
// exist.
StudentSupportHub::StudentSupportHub(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentSupportHub"));
    // store_ must be set before refresh() runs. The callback also uses casePill_, cases_ and
    // events_, which are created further down.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* chat = ui::columnOf({}, 12);
    // The cast is unchecked: it relies on columnOf() giving its widget a QVBoxLayout, as do the
    // similar casts below.
    auto* chatColumn = static_cast<QVBoxLayout*>(chat->layout());
    chatColumn->addWidget(
        muted(QStringLiteral("Message the Velmora team directly when you want a human reply about "
                             "applications, accommodation, documents, arrival planning, or general "
                             "student support.")));
    auto* chatRow = new QHBoxLayout;
    chatRow->setSpacing(12);
    QPushButton* openChat = ui::filledButton(QStringLiteral("Open private chat"), ui::icons::support_agent);
    connect(openChat, &QPushButton::clicked, this, [this, openChat] {
        // The coroutine takes the page and the button as parameters instead of captures.
        // Parameters are copied into the coroutine's frame, while captures would live in the
        // lambda object, a temporary that is gone after this statement although the coroutine may
        // still be waiting. A QPointer turns null when its object is deleted.
        store_->startDetached(
            [](QPointer<StudentSupportHub> hub, QPointer<QPushButton> button) -> QCoro::Task<void> {
                // The guard lives until the coroutine ends, so the button stays busy for the whole
                // of openStaffChat(), including the wait for the chat page's result.
                const ui::OnExit busy = ui::disableWhileBusy(button);
                if (hub)
                    co_await hub->openStaffChat();
            }(this, openChat),
            QStringLiteral("StudentSupportHub"), QStringLiteral("Private chat could not be opened"));
    });
    chatRow->addWidget(openChat);
    // Created without text: refresh() writes the number of cases into it and hides it while there
    // are none.
    casePill_ = ui::textLabel(QString(), ui::TextStyle::labelLarge, 600, ui::palette::seed);
    casePill_->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px; padding: 6px 12px;")
                                 .arg(ui::palette::calm.name()));
    chatRow->addWidget(casePill_);
    chatRow->addStretch(1);
    chatColumn->addLayout(chatRow);
    column->addWidget(new SectionCard(QStringLiteral("Private chat with Velmora staff"), chat));

    // The numbers are written by hand, so inserting a step means renumbering those after it.
    const struct {
        const char* number;
        const char* title;
        const char* text;
    } steps[] = {
        {"1", "Offer and CAS planning",
         "Confirm the university offer and prepare the documents required before CAS issuance."},
        {"2", "Financial evidence",
         "Prepare funds, statements, and supporting documents to match student visa requirements."},
        {"3", "Visa application",
         "Submit the online application with correct details and all supporting files."},
        {"4", "Biometrics and follow-up",
         "Complete biometrics, track updates, and respond if the embassy requires more information."},
        {"5", "Travel preparation",
         "Plan accommodation, arrival, and document checks before departure to the UK."},
    };
    QList<QWidget*> stepWidgets;
    for (const auto& step : steps)
        stepWidgets.append(new SupportStep(QString::fromUtf8(step.number), QString::fromUtf8(step.title),
                                           QString::fromUtf8(step.text)));
    column->addWidget(new SectionCard(QStringLiteral("Visa process"), ui::columnOf(stepWidgets, 10)));

    // Stays empty until refresh() puts in either a grid of cards or the message for a student
    // without cases.
    cases_ = ui::columnOf({}, 0);
    column->addWidget(new SectionCard(QStringLiteral("Open support cases"), cases_));

    auto* knowledge = ui::columnOf({}, 12);
    auto* knowledgeColumn = static_cast<QVBoxLayout*>(knowledge->layout());
    knowledgeColumn->addWidget(
        muted(QStringLiteral("Use Velmora guides for visa, accommodation, jobs, banking, "
                             "budgeting, and arrival questions before or after you speak with a "
                             "counselor.")));
    search_ = new ui::TextField(QStringLiteral("Search guides"), ui::icons::search);
    search_->setMaximumWidth(480);
    // textChanged also fires when code sets the text, unlike textEdited, so the guides follow the
    // field however its text was changed.
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this] { showArticles(); });
    knowledgeColumn->addWidget(search_);
    articles_ = ui::columnOf({}, 0);
    knowledgeColumn->addWidget(articles_);
    column->addWidget(new SectionCard(QStringLiteral("Knowledge base"), knowledge));

    events_ = ui::columnOf({}, 0);
    column->addWidget(new SectionCard(QStringLiteral("Events and webinars"), events_));

    auto* community = ui::columnOf({}, 12);
    static_cast<QVBoxLayout*>(community->layout())
        ->addWidget(
            muted(QStringLiteral("Join moderated group communities by university and place of origin. No "
                                 "private student-to-student messaging and no personal contact sharing are "
                                 "allowed.")));
    QPushButton* openCommunity = ui::outlinedButton(QStringLiteral("Open Community"), ui::icons::groups);
    // Makes a new community page for each press. If the hub is not inside a PageStack, the press
    // does nothing.
    connect(openCommunity, &QPushButton::clicked, this, [this] {
        if (ui::PageStack* stack = ui::PageStack::of(this))
            stack->push(
                buildStudentStandaloneRoute(makeStudentCommunityPage(email_), QStringLiteral("Community")));
    });
    static_cast<QVBoxLayout*>(community->layout())->addWidget(openCommunity, 0, Qt::AlignLeft);
    // Must be assigned before followWindowWidth() is called below, because the callback given to
    // it dereferences community_.
    community_ = new SectionCard(QStringLiteral("Student community"), community);
    column->addWidget(community_);
    // The window's width decides, not the page's: below 760 px the shell's menu reaches the community.
    ui::followWindowWidth(this, [this](int width) { community_->setVisible(!ui::isCompactWidth(width)); });
    column->addStretch(1);
    // The search field is still empty here, so this first call draws all the guides.
    showArticles();
    refresh();
}

QStringList StudentSupportHub::shownArticleTitles() const {
    QStringList titles;
    // The title is read as the second QLabel inside the card, after the one in the category chip.
    // Putting another label above the title in articleCard(), or changing their order, would make
    // this return the wrong text.
    for (QWidget* card : articles_->findChildren<QWidget*>(QStringLiteral("knowledgeArticleCard")))
        titles.append(card->findChildren<QLabel*>().at(1)->text());
    return titles;
}

// Swaps the whole grid for one built from the current search text, or for a hint when no guide
// matches.
void StudentSupportHub::showArticles() {
    const QString search = search_->text();
    // The layout test lets the very first call through, when the search text and shownSearch_ are
    // both empty. Afterwards an unchanged text draws nothing. The untrimmed texts are compared, so
    // going from "visa" to "visa " does redraw, with the same guides.
    if (!articles_->layout()->isEmpty() && search == shownSearch_)
        return;
    shownSearch_ = search;
    const QList<KnowledgeArticle> articles = matchingArticles(search);
    QList<QWidget*> cards;
    for (const KnowledgeArticle& article : articles)
        cards.append(articleCard(article));
    if (cards.isEmpty())
        ui::replaceColumnItems(articles_,
                               {muted(QStringLiteral("No guide matches that search yet. Try a broader term "
                                                     "like visa, banking, jobs, or arrival."))});
    else
        ui::replaceColumnItems(articles_, {new AdaptiveWrapGrid(cards, 300, 356)});
}

// Reads the student's cases and the upcoming events afresh, updates the hero and the pill each
// time, and rebuilds the case and event cards only when their keys differ from those in drawn_.
// This keeps store changes that don't concern the page from replacing cards the student is using.
void StudentSupportHub::refresh() {
    const QList<records::SupportCase> cases = store_->supportCasesForStudent(email_);
    // Read once, so that all the events are compared with the same moment.
    const QDateTime now = cloud::Clock::dateTime();
    QList<records::EventWebinarRecord> upcoming;
    // Takes events starting now or later, in the order the store lists them, until there are six.
    // With eight such events the first six are shown and the hero's count also says 6. An event
    // that starts while the page is open stays on it until the next refresh().
    for (const records::EventWebinarRecord& event : store_->publishedEvents())
        if (event.startsAt >= now && upcoming.size() < shownEvents)
            upcoming.append(event);

    const QList<SummaryStat> stats = {
        {QStringLiteral("Open cases"), QString::number(cases.size())},
        {QStringLiteral("Guides"), QStringLiteral("7")},
        {QStringLiteral("Events"), QString::number(upcoming.size())},
    };
    // Made by the first refresh() and inserted at index 0, above the sections the constructor has
    // already added. Later calls only change its numbers.
    if (!hero_) {
        hero_ = new HeroSummary(
            QStringLiteral("Support from Velmora staff"),
            QStringLiteral(
                "Open a private chat with our team, review your support cases, and use trusted guides for "
                "visas, documents, accommodation, jobs, budgeting, and UK arrival questions."),
            stats);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, hero_);
    }
    hero_->setStats(stats);
    // One case reads "1 support case open" and two read "2 support cases open". With none the text
    // is still set, but the pill is hidden.
    casePill_->setVisible(!cases.isEmpty());
    casePill_->setText(
        QStringLiteral("%1 support case%2 open").arg(cases.size()).arg(cases.size() == 1 ? "" : "s"));

    // Holds what a case card displays, plus the id. A field newly shown on the card must be added
    // here as well, or a change in that field alone would leave the old card standing. The staff
    // name goes in as displayed, so a changed name redraws too.
    QStringList casesKey;
    for (const records::SupportCase& supportCase : cases)
        casesKey << supportCase.id << supportCase.status << supportCase.category << supportCase.summary
                 << store_->visibleStaffName(supportCase.assignedStaffEmail, QStringLiteral("our team"));
    // The separator keeps neighbouring fields apart: "ab", "c" and "a", "bc" give different keys.
    // Without cases the key is empty, and so is the default that value() returns for a missing
    // entry, so it takes contains() to get the empty-state message drawn the first time.
    if (const QString key = casesKey.join(QChar(0x1F));
        !drawn_.contains("cases") || drawn_.value("cases") != key) {
        drawn_.insert("cases", key);
        QList<QWidget*> cards;
        for (const records::SupportCase& supportCase : cases) {
            auto* frame = card();
            auto* cardColumn = new QVBoxLayout(frame);
            cardColumn->setContentsMargins(16, 16, 16, 16);
            cardColumn->setSpacing(8);
            auto* head = new QHBoxLayout;
            head->addWidget(
                ui::iconTile(ui::icons::support_agent, 20, 40, ui::palette::seed, ui::palette::calm, 12));
            head->addStretch(1);
            head->addWidget(new InfoChip({}, supportCase.status), 0, Qt::AlignTop);
            cardColumn->addLayout(head);
            cardColumn->addWidget(ui::textLabel(supportCase.category, ui::TextStyle::titleMedium, 700));
            cardColumn->addWidget(
                muted(QStringLiteral("Assigned to ") +
                      store_->visibleStaffName(supportCase.assignedStaffEmail, QStringLiteral("our team"))));
            cardColumn->addWidget(ui::textLabel(supportCase.summary, ui::TextStyle::bodyMedium));
            cardColumn->addStretch(1);
            cards.append(frame);
        }
        // The two branches create different widget classes, and the conditional operator needs one
        // common type, hence the cast to QWidget*.
        ui::replaceColumnItems(
            cases_,
            {cards.isEmpty() ? static_cast<QWidget*>(muted(QStringLiteral(
                                   "No open support cases yet. When you ask Velmora staff for help, your "
                                   "active cases will appear here.")))
                             : new AdaptiveWrapGrid(cards, 280, 206)});
    }

    // Besides the event's own fields, the key holds the number of booked students and whether this
    // student is among them. A booking or cancellation therefore changes the key and redraws the
    // cards with a new count and button.
    QStringList eventsKey;
    for (const records::EventWebinarRecord& event : upcoming)
        eventsKey << event.id << event.title << event.summary << event.category << event.location
                  << event.notes << event.meetingUrl << event.startsAt.toString(Qt::ISODate)
                  << QString::number(event.capacity)
                  << QString::number(store_->bookedStudentCountForEvent(event.id))
                  << (store_->isBookedIntoEvent(event.id, email_) ? "1" : "0");
    if (const QString key = eventsKey.join(QChar(0x1F));
        !drawn_.contains("events") || drawn_.value("events") != key) {
        drawn_.insert("events", key);
        QList<QWidget*> cards;
        for (const records::EventWebinarRecord& event : upcoming) {
            auto* frame = card();
            frame->setObjectName(QStringLiteral("eventCard"));
            auto* cardColumn = new QVBoxLayout(frame);
            cardColumn->setContentsMargins(16, 16, 16, 16);
            cardColumn->setSpacing(8);
            // The category is compared exactly, including case; a category other than these two
            // gets the general event icon.
            const ui::Icon icon = event.category == QLatin1String("Visa briefing")   ? ui::icons::flight
                                  : event.category == QLatin1String("Pre-departure") ? ui::icons::luggage
                                                                                     : ui::icons::event;
            cardColumn->addWidget(ui::iconTile(icon, 20, 40, ui::palette::seed, ui::palette::calm, 12), 0,
                                  Qt::AlignLeft);
            cardColumn->addWidget(ui::textLabel(event.title, ui::TextStyle::titleMedium, 700));
            cardColumn->addWidget(muted(event.category + QStringLiteral(" · ") +
                                        formatCalendarDate(event.startsAt) + QStringLiteral(" · ") +
                                        event.location));
            cardColumn->addWidget(ui::textLabel(event.summary, ui::TextStyle::bodyMedium));
            // Notes made up only of spaces count as none, so they add no blank line to the card.
            if (!event.notes.trimmed().isEmpty())
                cardColumn->addWidget(
                    ui::textLabel(event.notes, ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
            cardColumn->addStretch(1);
            // The count, the booking and the link keep their own widths and wrap on a narrow card.
            auto* actionRow = new QWidget;
            auto* actions = new ui::FlowLayout(actionRow, 8, 8);
            actions->setContentsMargins(0, 0, 0, 0);
            const int booked = store_->bookedStudentCountForEvent(event.id);
            const bool mine = store_->isBookedIntoEvent(event.id, email_);
            actions->addWidget(
                new InfoChip({}, QStringLiteral("%1/%2 booked").arg(booked).arg(event.capacity)));
            QPushButton* toggle = mine ? ui::outlinedButton(QStringLiteral("Cancel"))
                                       : ui::filledButton(QStringLiteral("Book"));
            // A full event blocks new bookings but not cancelling. At 30 of 30 booked, a student
            // without a place sees "Book" disabled, while one with a place can still press
            // "Cancel".
            toggle->setEnabled(mine || booked < event.capacity);
            // Copied for the click handler, because event refers to an entry of the local list
            // upcoming, which is gone when the click comes.
            const QString id = event.id;
            connect(toggle, &QPushButton::clicked, this, [this, id, toggle] {
                store_->startDetached(toggleBooking(id, toggle), QStringLiteral("StudentSupportHub"),
                                      QStringLiteral("Event booking failed"));
            });
            actions->addWidget(toggle);
            // Typed by staff: only a web address opens.
            if (!event.meetingUrl.trimmed().isEmpty())
                actions->addWidget(new ExternalResourceButton(QStringLiteral("Open link"),
                                                              ui::webAddressOrNothing(event.meetingUrl),
                                                              ui::icons::open_in_new));
            cardColumn->addWidget(actionRow);
            cards.append(frame);
        }
        ui::replaceColumnItems(
            events_,
            {cards.isEmpty() ? static_cast<QWidget*>(muted(QStringLiteral(
                                   "Open days, visa briefings, and pre-departure events will appear here "
                                   "once Velmora publishes them.")))
                             : new AdaptiveWrapGrid(cards, 340, 304)});
    }
}

// Serves both "Book" and "Cancel", since the store call toggles the booking. The id is taken by
// value so that the coroutine keeps its own copy, even if a redraw replaces the button whose
// handler held it.
QCoro::Task<void> StudentSupportHub::toggleBooking(QString eventId, QWidget* button) {
    // Turns null if the page is deleted during the wait, which a plain this would not reveal.
    QPointer<StudentSupportHub> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(button);
    QString failure;
    try {
        co_await store_->toggleEventBookingAndSync(eventId, email_);
    } catch (...) {
        // current_exception() gives the exception only while it is being handled, so the text is
        // made inside the catch block and shown after it.
        failure = readableFailure(std::current_exception());
    }
    // The page is checked first, because refresh() below would otherwise run on a deleted object.
    // On success nothing is drawn here; that is left to the store callback set in the constructor.
    if (!self || failure.isEmpty())
        co_return;
    // A refusal counted the places afresh without a notification: the card shows the count it found.
    refresh();
    // If another page covers this one by now, the counts are still corrected but no message
    // appears.
    if (ui::PageStack::isShown(self))
        ui::showMessage(self, failure);
}

// Makes sure the shared staff chat case exists before opening the chat page on it. An exception
// from the store passes to the caller; for the chat button that is startDetached(), which was
// given a text for this failure.
QCoro::Task<void> StudentSupportHub::openStaffChat() {
    QPointer<StudentSupportHub> self = this;
    co_await store_->ensureSharedStaffChatCaseAndSync(email_);
    // During the wait the page may have been deleted or the student may have moved on. In both
    // cases the chat is not opened, so it can't cover whatever is on screen now.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::PageStack* stack = ui::PageStack::of(self);
    if (!stack)
        co_return;
    // Nothing of this page is used after this wait, so no further check of self is needed.
    co_await stack->pushForResult(DirectChatPage::forStudent(*store_, email_));
}
