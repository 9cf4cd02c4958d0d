/*
 * Drives the student support hub through real widgets and a real store: guide search, event cards
 * and booking, meeting links, and the private chat. A typical test stores its events first, then
 * opens the hub in the fixture's window and reads titles, pills, buttons and messages back from
 * what is on screen. A press returns before the work it starts has run, so tests can look at the
 * button in between and must then wait or settle before judging the result. Cards and booking
 * buttons are found again by title after a change instead of being kept.
 */
#include "ScopedTheme.h"
#include "StudentPageFixture.h"

#include "cloud/Clock.h"
#include "shell/ExternalResourceButton.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "store/SupportCases.h"
#include "student/DirectChatPage.h"
#include "student/StudentStandaloneRoute.h"
#include "student/StudentSupportHub.h"
#include "ui/Button.h"
#include "ui/Form.h"
#include "ui/Page.h"
#include "ui/TextField.h"

namespace {

class StudentSupportHubTest : public StudentPageFixture {
protected:
    // Read once when the fixture is built, so the offsets within a test count from one instant.
    // The test that stops the clock takes its own time instead.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    static records::EventWebinarRecord event(const QString& title, QDateTime startsAt, qint64 capacity = 20) {
        records::EventWebinarRecord e;
        // The id follows from the title, "Visa clinic" giving "visa-clinic". Tests name events by
        // that id when they seed or check bookings, so renaming an event means changing those too,
        // and two events with one title would share a stored path.
        e.id = title.toLower().replace(u' ', u'-');
        e.title = title;
        e.summary = QStringLiteral("Questions answered live.");
        e.category = QStringLiteral("Webinar");
        e.location = QStringLiteral("Online");
        e.startsAt = startsAt;
        e.capacity = capacity;
        e.isPublished = true;
        return e;
    }
    // Stores the events as staff would have published them, and loads them with their counts.
    void publish(const QList<records::EventWebinarRecord>& events) {
        for (const records::EventWebinarRecord& e : events)
            seed(cloud::Path{"events", e.id}, e.toMap());
        await(store->loadEventsFromCloud());
    }
    // Another student's stored bookings, made at another desk.
    void bookedElsewhere(const QString& other, const QStringList& eventIds) {
        cloud::List ids;
        for (const QString& id : eventIds)
            ids.push_back(id);
        // This writes to storage and refreshes nothing itself. A test that wants the hub to open
        // with the new counts calls refreshEventBookingCounts afterwards; the refused booking
        // relies on the card still showing the old count.
        seed(cloud::Path{"students", other}, cloud::Map{{"email", other}, {"bookedEventIds", ids}});
    }

    QList<QWidget*> eventCards() const {
        QList<QWidget*> cards;
        // isVisibleTo asks whether a card would show if the window did, so cards hidden themselves
        // or through a parent below the window are left out. The order is that of the widget tree,
        // which the title checks compare as the display order.
        for (QWidget* card : window.findChildren<QWidget*>(QStringLiteral("eventCard")))
            if (card->isVisibleTo(&window))
                cards.append(card);
        return cards;
    }
    QStringList shownEventTitles() const {
        QStringList titles;
        // The title is taken as the second QLabel in the card's child order, so a label added
        // before it in the card breaks this lookup.
        for (QWidget* card : eventCards())
            titles.append(card->findChildren<QLabel*>().at(1)->text());
        return titles;
    }
    QWidget* eventCard(const QString& title) const {
        for (QWidget* card : eventCards())
            if (label(title, card))
                return card;
        return nullptr;
    }
    // The card's booking button ("Book" or "Cancel").
    QAbstractButton* bookingButton(const QString& title) const {
        QWidget* card = eventCard(title);
        if (!card)
            return nullptr;
        // Which of the two words is found tells whether the student holds a place. The result is
        // null when the card is not shown or has neither button.
        QAbstractButton* found = button(QStringLiteral("Book"), card);
        return found ? found : button(QStringLiteral("Cancel"), card);
    }
    // The card's "<booked>/<capacity> booked" pill.
    QString bookedPill(const QString& title) const {
        QWidget* card = eventCard(title);
        if (!card)
            return {};
        // The match is on the ending, leading space included, so "1/2 booked" is found whatever
        // its numbers and other chips on the card are passed over.
        for (InfoChip* chip : card->findChildren<InfoChip*>())
            if (chip->label()->text().endsWith(QStringLiteral(" booked")))
                return chip->label()->text();
        return {};
    }
    bool chatShown() const { return qobject_cast<DirectChatPage*>(stack->top()) != nullptr; }

    // The hub in its scrolling column, as the shell shows it.
    StudentSupportHub* openHub() {
        auto* hub = new StudentSupportHub(QString::fromLatin1(email));
        // Replaces whatever pages the stack held, so a test can call this once per round or window
        // size and start from a fresh hub.
        stack->replaceAll(scrollingStudentPage(hub));
        settle();
        return hub;
    }
    // Scrolls the control into view and presses it, without letting the press's work run yet.
    static void press(QAbstractButton* control) {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_NE(control, nullptr);
        // Layouts settle first so that both the scrolling and the click point use the final
        // geometry.
        ui::settleLayouts();
        ui::bringIntoView(control);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
    }
};

TEST(StudentSupportHubSearch, MatchesTitleCategorySummaryAndStepsOnly) {
    // The empty search returns the whole catalogue. "  VISA " shows that outer spaces and case do
    // not matter, and "%$#" that a search without letters or digits finds nothing instead of
    // counting as empty.
    const struct {
        const char* search;
        QStringList titles;
    } cases[] = {
        {"",
         {"Visa readiness checklist", "Accommodation planning basics", "Student jobs and work-readiness",
          "Banking and money setup", "Arrival and settling in", "Document quality and upload guidance",
          "Scholarship and budget planning"}},
        {"  VISA ",
         {"Visa readiness checklist", "Banking and money setup", "Scholarship and budget planning"}},
        {"kb-jobs", {}},
        {"docx", {"Document quality and upload guidance"}},
        {"%$#", {}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const KnowledgeArticle& article :
             StudentSupportHub::matchingArticles(QString::fromUtf8(c.search)))
            titles.append(article.title);
        // The lists are compared in order, so reordering the catalogue fails here too.
        EXPECT_EQ(titles, c.titles) << c.search;
    }
}

TEST_F(StudentSupportHubTest, TheCommunitySectionFollowsTheWindowWidth) {
    auto* hub = open(new StudentSupportHub(QString::fromLatin1(email)));
    EXPECT_TRUE(hub->communitySection()->isVisibleTo(hub));
    // The same hub stays open while the window narrows, so the section has to react to the resize
    // itself. The search below then runs at this narrow width.
    resizeWindow(759, 800);
    EXPECT_FALSE(hub->communitySection()->isVisibleTo(hub));
    hub->searchField()->setText("zzzz");
    settle();
    EXPECT_NE(
        label("No guide matches that search yet. Try a broader term like visa, banking, jobs, or arrival."),
        nullptr);
}

TEST_F(StudentSupportHubTest, UpcomingEventsAreTheSixEarliestFromNowAndBookingFollowsEveryStudentsCount) {
    // Nine events go in, out of date order. The one already started and the draft fall away, which
    // leaves seven; sorted by start, the first six are shown and "Seventh" drops out although it
    // was stored third.
    publish({
        event("Started an hour ago", now.addSecs(-3600)),
        [&] {
            // Half an hour ahead, the draft would come first of all if unpublished events were
            // shown.
            auto draft = event("Draft briefing", now.addSecs(1800));
            draft.isPublished = false;
            return draft;
        }(),
        event("Seventh", now.addDays(7)),
        event("Full open day", now.addDays(1), 1),
        event("Visa clinic", now.addDays(2), 2),
        event("Third", now.addDays(3)),
        event("Fourth", now.addDays(4)),
        event("Fifth", now.addDays(5)),
        event("Sixth", now.addDays(6)),
    });
    bookedElsewhere("bea@student.example", {"full-open-day", "visa-clinic"});
    // The bookings were seeded after publish had loaded the counts, so they are counted again
    // here: 1 of 1 for the open day and 1 of 2 for the clinic.
    await(store->refreshEventBookingCounts());
    StudentSupportHub* hub = openHub();
    EXPECT_EQ(shownEventTitles(),
              (QStringList{"Full open day", "Visa clinic", "Third", "Fourth", "Fifth", "Sixth"}));
    // Events counts the six cards shown, not the seven upcoming or the nine stored. Guides is the
    // full catalogue of seven.
    EXPECT_EQ(statsOf(hub->header()), (QStringList{"Open cases=0", "Guides=7", "Events=6"}));

    // Another student's booking counts: a full event cannot be booked, one with room can.
    EXPECT_EQ(bookedPill("Full open day"), "1/1 booked");
    EXPECT_FALSE(bookingButton("Full open day")->isEnabled());
    EXPECT_EQ(bookedPill("Visa clinic"), "1/2 booked");
    QAbstractButton* book = bookingButton("Visa clinic");
    ASSERT_EQ(book->text(), "Book");
    ASSERT_TRUE(book->isEnabled());

    press(book);
    EXPECT_FALSE(book->isEnabled()) << "disabled while its booking runs";
    // The store and the card are awaited one after the other, since the pill may follow the stored
    // booking a little later.
    ASSERT_TRUE(waitUntil([&] { return store->isBookedIntoEvent("visa-clinic", email); }));
    ASSERT_TRUE(waitUntil([&] { return bookedPill("Visa clinic") == "2/2 booked"; }));
    // Full now, but the student who holds a place can still give it up.
    QAbstractButton* cancel = bookingButton("Visa clinic");
    ASSERT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(cancel->isEnabled());
    EXPECT_TRUE(messages().isEmpty()) << "a booking shows no message";

    press(cancel);
    EXPECT_FALSE(cancel->isEnabled());
    // Giving the place up takes 2/2 back to 1/2: the other student's booking remains.
    ASSERT_TRUE(waitUntil([&] { return bookedPill("Visa clinic") == "1/2 booked"; }));
    EXPECT_FALSE(store->isBookedIntoEvent("visa-clinic", email));
    EXPECT_EQ(bookingButton("Visa clinic")->text(), "Book");
    EXPECT_TRUE(bookingButton("Visa clinic")->isEnabled());
}

TEST_F(StudentSupportHubTest, AnEventStartingThisMomentIsStillUpcoming) {
    // The clock is declared before the scope that uses it, so it is destroyed after that scope has
    // ended.
    cloud::FixedClock clock{cloud::Clock::micros()};
    const cloud::ScopedClock stopped{clock};
    // Read from the stopped clock, so the second event's start equals the hub's current time
    // exactly and tests the boundary itself.
    const QDateTime at = cloud::Clock::dateTime();
    publish({event("A second ago", at.addSecs(-1)), event("Starting now", at)});
    StudentSupportHub* hub = openHub();
    EXPECT_EQ(shownEventTitles(), QStringList{"Starting now"});
    EXPECT_EQ(statsOf(hub->header()).last(), "Events=1");

    // The clock counts microseconds, so this is one millisecond, the smallest step a QDateTime
    // holds.
    clock.advance(1000);
    // Moving the clock changes nothing in the store, so its listeners are told by hand and the hub
    // compares the start times again.
    store->notifyListeners();
    settle();
    EXPECT_TRUE(shownEventTitles().isEmpty());
    EXPECT_NE(label("Open days, visa briefings, and pre-departure events will appear here once Velmora "
                    "publishes them."),
              nullptr);
}

TEST_F(StudentSupportHubTest, ARefusedOrFailedBookingShowsItsSentenceAndTheButtonComesBack) {
    const struct {
        const char* name;
        // Runs after the page showed "Book" enabled, before the press.
        std::function<void()> meanwhile;
        QString sentence;
        QString pill;
        bool bookable;
    } cases[] = {
        {"the last place was taken at another desk",
         [&] { bookedElsewhere("bea@student.example", {"last-place"}); },
         QString::fromUtf8(VelmoraStore::eventFullSentence), "1/1 booked", false},
        // The booking is one transaction: a failed write books nothing, here or in memory.
        {"the student's record cannot be saved", [&] { owner().failNthWrite(1); },
         QStringLiteral("The write was interrupted."), "0/1 booked", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one store, so bookings are cleared in memory and in storage before
        // publish loads the counts. Otherwise the place taken in the first round would open the
        // second at 1/1.
        student()->bookedEventIds.clear();
        seed(cloud::Path{"students", "bea@student.example"}, cloud::Map{});
        publish({event("Last place", now.addDays(2), 1)});
        openHub();
        // Messages pile up across rounds, so the checks look at what was added after this point.
        const QStringList before = messages();
        ASSERT_EQ(bookedPill("Last place"), "0/1 booked");
        ASSERT_TRUE(bookingButton("Last place")->isEnabled());

        // The card has already offered the place at 0/1, so the press meets a state the page has
        // not seen: a place now taken, or a next write that fails.
        c.meanwhile();
        press(bookingButton("Last place"));
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before.size(); }));
        settle();
        // Comparing the whole tail also proves that the failure is told once.
        EXPECT_EQ(messages().mid(before.size()), QStringList{c.sentence});
        EXPECT_FALSE(store->isBookedIntoEvent("last-place", email));
        EXPECT_EQ(bookedPill("Last place"), c.pill) << "the card shows the count the press found";
        QAbstractButton* after = bookingButton("Last place");
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->text(), "Book");
        EXPECT_EQ(after->isEnabled(), c.bookable) << "a full event stays closed to a new booking";
    }
}

TEST_F(StudentSupportHubTest, MeetingLinksOpenOnlyAsWebAddressesAndAFailedOpenSaysSo) {
    const struct {
        const char* title;
        const char* meetingUrl;
        const char* opens; // nullptr: never handed to the opener
    } cases[] = {
        {"Secure", "https://meet.example/visa-briefing", "https://meet.example/visa-briefing"},
        {"Plain", "  http://meet.example/open-day  ", "http://meet.example/open-day"},
        {"Script", "javascript:alert(1)", nullptr},
        {"Authenticator", "otpauth://totp/Velmora:ada?secret=ABC", nullptr},
        {"No scheme", "meet.example/visa-briefing", nullptr},
        {"Local file", "file:///etc/passwd", nullptr},
    };
    QList<records::EventWebinarRecord> events;
    int day = 1;
    for (const auto& c : cases) {
        // One day apart, the six events fill the six places the hub shows. A seventh case would
        // have no card to press.
        records::EventWebinarRecord e = event(QString::fromUtf8(c.title), now.addDays(day++));
        e.meetingUrl = QString::fromUtf8(c.meetingUrl);
        events.append(e);
    }
    publish(events);
    openHub();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        opened.clear();
        const QStringList before = messages();
        QWidget* card = eventCard(QString::fromUtf8(c.title));
        ASSERT_NE(card, nullptr);
        press(button(QStringLiteral("Open link"), card));
        settle();
        if (c.opens) {
            // For "Plain" the spaces around the stored address are gone by the time it reaches the
            // opener.
            EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromUtf8(c.opens))});
            EXPECT_EQ(messages(), before);
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(messages().mid(before.size()), QStringList{ExternalResourceButton::failureMessage});
        }
    }

    // A web address the system does not open.
    opens = false;
    opened.clear();
    const QStringList before = messages();
    press(button(QStringLiteral("Open link"), eventCard("Secure")));
    settle();
    // Here the address does reach the opener, which declines it; the refused addresses above were
    // stopped before that. The student reads the same message either way.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(messages().mid(before.size()), QStringList{ExternalResourceButton::failureMessage});
}

TEST_F(StudentSupportHubTest, EventsWithoutAMeetingLinkOfferNone) {
    records::EventWebinarRecord blank = event("In person", now.addDays(1));
    // Spaces instead of an empty string, so a link that is blank once trimmed counts as none.
    blank.meetingUrl = QStringLiteral("   ");
    publish({blank});
    openHub();
    // Without this check a missing card would look the same as a card without the button.
    ASSERT_NE(eventCard("In person"), nullptr);
    EXPECT_EQ(button(QStringLiteral("Open link"), eventCard("In person")), nullptr);
}

TEST_F(StudentSupportHubTest, AnEventCardsCountAndButtonsKeepTheirWordsOnOneLine) {
    // Set before any card is built, because the theme's font and padding decide the heights
    // measured below.
    ScopedTheme theme;
    records::EventWebinarRecord linked = event("Student visa briefing", now.addDays(1), 40);
    // The card offers "Open link" because the event has a link; without one there would be no
    // second button to measure.
    linked.meetingUrl = QStringLiteral("https://meet.example/visa-briefing");
    publish({linked});
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        openHub();
        ui::settleLayouts();
        QWidget* card = eventCard("Student visa briefing");
        ASSERT_NE(card, nullptr);
        for (const char* text : {"Book", "Open link"}) {
            auto* control = qobject_cast<ui::Button*>(button(QString::fromUtf8(text), card));
            ASSERT_NE(control, nullptr) << text;
            // Text wrapped onto a second line would be about two font heights tall or more. With a
            // line of 17 pixels, for example, the label has to stay under 34.
            EXPECT_LT(control->content().label.height(), 2 * control->fontMetrics().height()) << text;
        }
        ui::ElidedLabel* pill = nullptr;
        for (InfoChip* chip : card->findChildren<InfoChip*>())
            if (chip->label()->text() == "0/40 booked")
                pill = chip->label();
        ASSERT_NE(pill, nullptr);
        EXPECT_LT(pill->height(), 2 * pill->fontMetrics().height()) << "the count stays on one line";
    }
}

TEST_F(StudentSupportHubTest, ThePrivateChatReusesTheOpenSharedCaseAndTheButtonWaitsForTheChat) {
    StudentSupportHub* hub = openHub();
    QAbstractButton* openChat = button(QStringLiteral("Open private chat"), hub);
    ASSERT_NE(openChat, nullptr);

    QString firstCase;
    // The first round creates the case and the second must find it again, so the count stays at
    // one and the id is the same.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        press(openChat);
        ASSERT_TRUE(waitUntil([&] { return chatShown(); }));
        EXPECT_FALSE(openChat->isEnabled()) << "the press lasts as long as the chat page is open";
        const QList<records::SupportCase> cases = store->supportCasesForStudent(email);
        ASSERT_EQ(cases.size(), 1) << "the open shared case is reused";
        EXPECT_TRUE(isSharedStaffChatCase(cases.first()));
        if (round == 0)
            firstCase = cases.first().id;
        EXPECT_EQ(cases.first().id, firstCase);

        stack->pop();
        // The hub sits inside a scrolling page, so the top of the stack is checked for containing
        // it, not for being it.
        ASSERT_TRUE(waitUntil([&] { return stack->top()->isAncestorOf(hub) && openChat->isEnabled(); }));
        settle();
        EXPECT_NE(label("1 support case open", hub), nullptr);
        EXPECT_EQ(statsOf(hub->header()).first(), "Open cases=1");
    }

    // Once staff close it, the next press opens a fresh shared case.
    QList<records::SupportCase> all = store->supportCases();
    all.first().status = QStringLiteral("Closed");
    // The closed status is put straight into the store's list, without going through a staff
    // member's update.
    StoreTestAccess::setSupportCases(*store, all);
    press(openChat);
    ASSERT_TRUE(waitUntil([&] { return chatShown(); }));
    const QList<records::SupportCase> cases = store->supportCasesForStudent(email);
    ASSERT_EQ(cases.size(), 2);
    // The fresh case comes first in the list, ahead of the closed one.
    EXPECT_NE(cases.first().id, firstCase);
    EXPECT_EQ(cases.first().status, "Open");
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return openChat->isEnabled(); }));
    settle();
    EXPECT_NE(label("2 support cases open", hub), nullptr);
}

} // namespace
