/*
 * Drives the consultation booking page and its reschedule dialog with clicks and key presses, then
 * compares what the widgets show with what the store holds. Each test first publishes slots with
 * offer(), adds earlier bookings with booked() where it needs them, opens the page with openPage()
 * and only then acts. The order matters, because a booking is decided by the offer that stands
 * when it is made. Store work ends asynchronously, so results are read after bookingEnded(),
 * waitUntil() or settle(). The clock is fixed, so a weekday label always turns into the same
 * calendar date.
 */
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "records/ConsultationAvailabilityConfig.h"
#include "records/StaffAdvisor.h"
#include "shell/HeroSummary.h"
#include "shell/StatusBanner.h"
#include "student/ConsultationPage.h"
#include "student/ConsultationRescheduleDialog.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

using records::ConsultationAvailabilityConfig;
using records::ConsultationRecord;
using records::ConsultationSlotDefinition;
using records::StaffAdvisor;
using records::StaffConsultationAvailability;

namespace {

const QString student = QStringLiteral("ann@example.com");
// These are the labels the store keeps and timeSlot() returns. The "Shown" constants below are
// what tiles, rows and messages display, so store fields are compared with the former and widget
// texts with the latter.
const QString monday = QStringLiteral("Monday, 10:00 AM");
const QString tuesday = QStringLiteral("Tuesday, 2:00 PM");
const QString wednesday = QStringLiteral("Wednesday, 11:30 AM");
// 16 December 2026 at noon, a Wednesday: the slots as a student reads them then, each on the date it
// next falls on (this Wednesday's has passed). The consultancy's London is on the test's UTC then.
constexpr qint64 wednesdayNoon = 1'797'422'400'000'000;
// Five days on from the fixed Wednesday, 16 + 5 = 21. Tuesday is a day later, and Wednesday's
// 11:30 AM is half an hour before the fixed noon, so it moves a whole week to 16 + 7 = 23.
const QString mondayShown = QStringLiteral("Monday 21 December, 10:00 AM");
const QString tuesdayShown = QStringLiteral("Tuesday 22 December, 2:00 PM");
const QString wednesdayShown = QStringLiteral("Wednesday 23 December, 11:30 AM");
// The button's text: "&&" shows as one "&".
const QString changeTime = QStringLiteral("Change date && time");
// Taken from the store's own constant, so a change of wording there needs no change here.
const QString unavailable = QString::fromUtf8(VelmoraStore::slotUnavailableSentence);

// The id is derived from the label alone, so equal labels give equal ids, even in the global list
// and in two staff calendars at once.
ConsultationSlotDefinition slot(const QString& label) {
    return ConsultationSlotDefinition{records::consultationSlotIdFromLabel(label), label, true};
}

// Sets only the address and the name; the other fields keep their defaults. The test with staff
// calendars uses the same addresses for the advisors and for their calendars.
StaffAdvisor advisor(const QString& email, const QString& name) {
    StaffAdvisor a;
    a.email = email;
    a.name = name;
    return a;
}

class ConsultationPageTest : public WindowFixture {
protected:
    // Must stay declared before scopedClock, which is initialised from it: members are built in
    // declaration order and destroyed in reverse.
    cloud::FixedClock clock{wednesdayNoon};
    cloud::ScopedClock scopedClock{clock};

    void SetUp() override {
        // Comes first, because the lines after it already use the store and the sign-in of the
        // base fixture.
        WindowFixture::SetUp();
        provision(student);
        signIn(student);
        // Written straight into the store's record, which must exist by now, hence after
        // provision(). No notification is sent, since no page is open yet to hear it.
        store->studentByEmail(student)->name = QStringLiteral("Ann Lee");
    }

    // The global slots, which students are offered while no staff calendar exists.
    void offer(QList<ConsultationSlotDefinition> slots, QList<StaffConsultationAvailability> calendars = {},
               const QString& note = {}) {
        // Replaces the whole offer instead of adding to it. A later call with fewer slots
        // therefore withdraws the others, and leaving out the calendars or the note clears them.
        ConsultationAvailabilityConfig availability;
        availability.slots = std::move(slots);
        availability.staffCalendars = std::move(calendars);
        availability.guidanceNote = note;
        StoreTestAccess::setConsultationAvailability(*store, availability);
        // The backend decides a booking by the stored offer.
        seed(cloud::Path{"publicConfig", "consultationAvailability"}, availability.toMap());
        // Sent last, when the store and the backend hold the same offer, so that a page already
        // open refreshes from the new state.
        store->notifyListeners();
        settle();
    }

    // Returns null if the route holds no such page, which the first test asserts against. The page
    // is a descendant of the route and goes with it, so the pointer must not be used after the
    // route is popped.
    ConsultationPage* openPage(std::optional<QString> topic = std::nullopt,
                               std::optional<QString> notes = std::nullopt) {
        QWidget* route = open(buildConsultationBookingRoute(student, std::move(topic), std::move(notes)));
        settle();
        return route->findChild<ConsultationPage*>();
    }

    // A booking made through the store (newest first), cancelled there when asked; its slot must be offered.
    void booked(const QString& topic, const QString& timeSlot, bool cancelled = false) {
        VelmoraStore::ConsultationBookingDraft booking{
            .studentEmail = student,
            .studentName = QStringLiteral("Ann Lee"),
            .topic = topic,
            .timeSlot = timeSlot,
            .notes = QString(),
        };
        // Awaited to the end, so that the new record is in the store before its id is read below
        // and before a test opens a page.
        await(store->addConsultationAndSync(std::move(booking)));
        if (cancelled)
            await(store->cancelConsultationAndSync(store->consultations().first().id, student));
        settle();
    }

    // Joins name and description into one string per tile, in display order. A slot without staff
    // gives "Monday 21 December, 10:00 AM | " with nothing after the bar; a staff slot ends in
    // "With" and the name.
    static QStringList slotTexts(ConsultationPage* page) {
        QStringList texts;
        for (QAbstractButton* tile : page->slotTiles())
            texts.append(tile->accessibleName() + " | " + tile->accessibleDescription());
        return texts;
    }
    // An empty result means that no tile is checked. A checked tile without a description still
    // gives its name and the bar, so the two cases cannot be confused.
    static QString selectedTile(const QList<QAbstractButton*>& tiles) {
        for (QAbstractButton* tile : tiles)
            if (tile->isChecked())
                return tile->accessibleName() + " | " + tile->accessibleDescription();
        return {};
    }
    // Replaces the text instead of adding to it. The new text arrives as key events, as from a
    // user; an empty text sends none and just leaves the field cleared.
    void type(ui::TextField* field, const QString& text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Waits for the booking started by a click to end (the button is enabled again).
    bool bookingEnded(ConsultationPage* page) {
        // Also holds when no booking was started, as the button is then enabled all along. A true
        // result therefore doesn't prove a booking, and the tests go on to check the store or the
        // message.
        return waitUntil([&] { return page->bookButton()->isEnabled(); });
    }
    // Null both when no dialog is open and when the open one is of another kind, such as the
    // question asked before cancelling.
    ConsultationRescheduleDialog* rescheduleDialog() {
        return qobject_cast<ConsultationRescheduleDialog*>(ui::openDialog(&window));
    }
    // Searches one row only, since captions such as "Cancel" can occur in several rows and in a
    // dialog. A row past the end yields a null parent from value() instead of an out-of-range
    // access.
    QAbstractButton* rowButton(ConsultationPage* page, int row, const QString& text) {
        return button(text, page->historyRows().value(row));
    }
};

TEST_F(ConsultationPageTest, OpensWithTheStudentsDetailsTheDefaultTopicAndTheFirstSlot) {
    offer({slot(monday), slot(tuesday)});
    // One booking made before the page opens, which is the "1" expected beside "Booked" in the
    // header.
    booked("Visa guidance", monday);
    ConsultationPage* page = openPage();
    ASSERT_NE(page, nullptr);

    EXPECT_EQ(page->nameField()->text(), "Ann Lee");
    EXPECT_EQ(page->emailField()->text(), student);
    EXPECT_EQ(page->consultationType(), "University & course guidance");
    EXPECT_EQ(selectedTile(page->topicTiles()), "University & course guidance | ");
    EXPECT_EQ(page->topicTiles().size(), 6);
    // The global slots carry no staff name: label and display label are one.
    EXPECT_EQ(slotTexts(page), (QStringList{mondayShown + " | ", tuesdayShown + " | "}));
    // The page hands out the stored label, not the dated text of the tile.
    EXPECT_EQ(page->timeSlot(), monday);
    // Asks whether the banner would show if the page did, so the answer doesn't depend on the
    // state of the window around it.
    EXPECT_FALSE(page->noSlotsBanner()->isVisibleTo(page));
    // Without a guidance note there is no banner at all, as opposed to a hidden one.
    EXPECT_EQ(page->guidanceBanner(), nullptr);

    // contains() on the list compares whole texts, so "6" and "1" must each be a text of their own
    // and are not found inside a longer one.
    const QStringList header = texts(page->header());
    for (const char* shown : {"Book a consultation", "Formats", "Online", "Topics", "6", "Booked", "1"})
        EXPECT_TRUE(header.contains(shown)) << shown;
}

TEST_F(ConsultationPageTest, OpenerFillsTopicAndNotesAndAnUnlistedTopicIsBookedUnshown) {
    offer({slot(monday)});
    ConsultationPage* fromUniversity =
        openPage(QStringLiteral("University & course guidance"),
                 QStringLiteral("I want to discuss University of Leeds in Leeds."));
    EXPECT_EQ(selectedTile(fromUniversity->topicTiles()), "University & course guidance | ");
    EXPECT_EQ(fromUniversity->notesField()->text(), "I want to discuss University of Leeds in Leeds.");

    ConsultationPage* page = openPage(QStringLiteral("Scholarship planning"));
    // Empty, not the default topic: a topic passed in that has no tile leaves all tiles unchecked,
    // and the booking below still carries it.
    EXPECT_EQ(selectedTile(page->topicTiles()), "");
    click(page->bookButton());
    ASSERT_TRUE(bookingEnded(page));
    ASSERT_EQ(store->consultations().size(), 1);
    EXPECT_EQ(store->consultations().first().topic, "Scholarship planning");
}

TEST_F(ConsultationPageTest, ValidationSentencesShowUnderTheFieldsAndBlockTheBooking) {
    offer({slot(monday)});
    struct Case {
        QString name;
        QString email;
        QString nameError;
        QString emailError;
    };
    // The name of blanks shows that the text is trimmed before it is checked, and the last case
    // that both sentences can show at once, not only the first one found.
    const Case cases[] = {
        {"", student, "Enter the student name.", ""},
        {"   ", student, "Enter the student name.", ""},
        {"Ann Lee", "ann.example.com", "", "Enter a valid email."},
        {"", "", "Enter the student name.", "Enter a valid email."},
    };
    // One page serves all cases, so a sentence left from the case before would be noticed: the
    // third expects no name error right after the second has raised one.
    ConsultationPage* page = openPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(("name '" + c.name + "', e-mail '" + c.email + "'").toStdString());
        type(page->nameField(), c.name);
        type(page->emailField(), c.email);
        click(page->bookButton());
        // Gives a booking started by mistake the time to reach the store or show a message before
        // both are checked to be empty.
        settle();
        EXPECT_EQ(page->nameField()->error(), c.nameError);
        EXPECT_EQ(page->emailField()->error(), c.emailError);
        EXPECT_TRUE(store->consultations().isEmpty());
        EXPECT_TRUE(messages().isEmpty());
    }
    // An edit clears the sentence of its field.
    QTest::keyClicks(page->nameField()->lineEdit(), "A");
    // The last case left the name empty and both sentences showing, so a single typed letter is
    // the edit that must clear this one.
    EXPECT_EQ(page->nameField()->error(), "");
}

TEST_F(ConsultationPageTest, BookingIsMadeForThePagesEmailWithTrimmedTextsAndKeepsTheForm) {
    offer({slot(monday), slot(tuesday)});
    ConsultationPage* page = openPage();
    type(page->nameField(), "  Ann B. Lee  ");
    type(page->emailField(), "someone.else@example.org");
    QTest::keyClicks(page->notesField()->editor(), "  London and visa  ");
    // The fifth topic and the second slot, neither of them the page's default, so the record below
    // can only match if the clicks were taken over.
    click(page->topicTiles()[4]);
    click(page->slotTiles()[1]);
    EXPECT_EQ(page->consultationType(), "Visa guidance");
    EXPECT_EQ(page->timeSlot(), tuesday);

    // Enter in a field books as the button does.
    QTest::keyClick(page->nameField()->lineEdit(), Qt::Key_Return);
    // While the booking runs the button is disabled: a second press books nothing more.
    EXPECT_FALSE(page->bookButton()->isEnabled());
    click(page->bookButton());
    // The page refuses the second press, so this waits for the one booking started by Enter; the
    // size of one below would show a double.
    ASSERT_TRUE(bookingEnded(page));
    settle();

    ASSERT_EQ(store->consultations().size(), 1);
    const ConsultationRecord& booked = store->consultations().first();
    // The booking belongs to the address the page was opened for, whatever was typed into the
    // e-mail field. Name and notes come from the form, without their outer blanks.
    EXPECT_EQ(booked.studentEmail, student);
    EXPECT_EQ(booked.studentName, "Ann B. Lee");
    EXPECT_EQ(booked.topic, "Visa guidance");
    EXPECT_EQ(booked.timeSlot, tuesday);
    EXPECT_EQ(booked.notes, "London and visa");
    // The sentence names the dated text, while the record above keeps the plain label.
    EXPECT_EQ(message(), "Consultation booked for " + tuesdayShown +
                             " on Visa guidance. Velmora will send a confirmation email to your inbox "
                             "automatically, and you can change the date and time later from your portal if "
                             "needed.");
    // The form is not cleared, and the new booking heads the history.
    EXPECT_EQ(page->emailField()->text(), "someone.else@example.org");
    EXPECT_EQ(page->notesField()->text(), "  London and visa  ");
    EXPECT_EQ(page->timeSlot(), tuesday);
    ASSERT_EQ(page->historyRows().size(), 1);
    EXPECT_TRUE(texts(page->historyRows()[0]).contains("Visa guidance"));
    EXPECT_TRUE(texts(page->header()).contains("1"));
}

TEST_F(ConsultationPageTest, SlotsOfSeveralStaffCalendarsAreTilesOfTheirOwnEachBookingItsLabel) {
    // Set before offer(), whose notification then finds the advisors and their calendars together.
    StoreTestAccess::setStaffAdvisors(
        *store, {advisor("amy@velmora.example", "Amy Shaw"), advisor("bo@velmora.example", "Bo Chen")});
    // The global Monday slot is offered too but gets no tile of its own, because staff calendars
    // exist. The tiles are one from the first calendar and two from the second, three in all.
    offer({slot(monday)},
          {StaffConsultationAvailability{"amy@velmora.example", "Amy Shaw", {slot(monday)}},
           StaffConsultationAvailability{"bo@velmora.example", "Bo Chen", {slot(monday), slot(tuesday)}}},
          QStringLiteral("Sessions run on video calls."));
    ConsultationPage* page = openPage();
    EXPECT_EQ(slotTexts(page), (QStringList{mondayShown + " | With Amy Shaw", mondayShown + " | With Bo Chen",
                                            tuesdayShown + " | With Bo Chen"}));
    ASSERT_NE(page->guidanceBanner(), nullptr);
    EXPECT_EQ(page->guidanceBanner()->messageLabel()->text(), "Sessions run on video calls.");

    // Enter on a focused tile chooses it as a click does.
    QTest::keyClick(page->slotTiles()[2], Qt::Key_Return);
    EXPECT_EQ(selectedTile(page->slotTiles()), tuesdayShown + " | With Bo Chen");
    click(page->slotTiles()[1]);
    EXPECT_EQ(selectedTile(page->slotTiles()), mondayShown + " | With Bo Chen");
    click(page->bookButton());
    ASSERT_TRUE(bookingEnded(page));
    ASSERT_EQ(store->consultations().size(), 1);
    // Both Monday tiles share the same time, so the label booked gets the staff name added, which
    // tells whose slot it is.
    EXPECT_EQ(store->consultations().first().timeSlot, monday + " · Bo Chen");
}

TEST_F(ConsultationPageTest, RefreshKeepsTheFormAndMovesADisappearedSlotToTheFirstOffered) {
    offer({slot(monday), slot(tuesday), slot(wednesday)});
    ConsultationPage* page = openPage();
    type(page->emailField(), "typed@example.com");
    QTest::keyClicks(page->notesField()->editor(), "Keep me");
    click(page->topicTiles()[2]);
    click(page->slotTiles()[2]);
    page->slotTiles()[2]->setFocus();
    // Becomes null if the tile is destroyed. That is how the test tells a refresh that kept the
    // tiles from one that rebuilt them with the same texts.
    QPointer<QAbstractButton> focused = page->slotTiles()[2];

    // A notification that changes nothing the page shows keeps every choice, the tiles and the focus.
    store->notifyListeners();
    settle();
    EXPECT_EQ(page->timeSlot(), wednesday);
    EXPECT_EQ(page->consultationType(), "Part-time jobs & student life");
    EXPECT_EQ(page->emailField()->text(), "typed@example.com");
    EXPECT_EQ(page->notesField()->text(), "Keep me");
    ASSERT_FALSE(focused.isNull());
    EXPECT_EQ(window.focusWidget(), focused.data());

    // The chosen slot is withdrawn: the first remaining one is chosen.
    offer({slot(tuesday), slot(monday)});
    EXPECT_EQ(slotTexts(page), (QStringList{tuesdayShown + " | ", mondayShown + " | "}));
    EXPECT_EQ(page->timeSlot(), tuesday);
    EXPECT_EQ(selectedTile(page->slotTiles()), tuesdayShown + " | ");
    EXPECT_EQ(page->consultationType(), "Part-time jobs & student life");

    // With nothing published the banner shows and a booking does nothing beyond validation.
    offer({});
    EXPECT_TRUE(page->slotTiles().isEmpty());
    EXPECT_TRUE(page->noSlotsBanner()->isVisibleTo(page));
    // Name and e-mail are valid here, so validation lets the click pass and only the missing slot
    // stops it.
    click(page->bookButton());
    settle();
    // The button must not stay disabled, since no booking is running that would enable it again.
    EXPECT_TRUE(page->bookButton()->isEnabled());
    EXPECT_TRUE(store->consultations().isEmpty());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ConsultationPageTest, EmptiedNameAndEmailAreRefilledOnTheNextNotificationOnly) {
    offer({slot(monday)});
    ConsultationPage* page = openPage();
    type(page->nameField(), "");
    type(page->emailField(), "");
    // Lets pending events run without a notification, to show that emptying a field doesn't refill
    // it by itself.
    settle();
    EXPECT_EQ(page->nameField()->text(), "");
    // The new name proves that the refill reads the current record, not the value the page opened
    // with.
    store->studentByEmail(student)->name = QStringLiteral("Ann Renamed");
    store->notifyListeners();
    settle();
    EXPECT_EQ(page->nameField()->text(), "Ann Renamed");
    EXPECT_EQ(page->emailField()->text(), student);
    // A name that is not empty stays as typed.
    type(page->nameField(), "Mine");
    store->notifyListeners();
    settle();
    EXPECT_EQ(page->nameField()->text(), "Mine");
}

TEST_F(ConsultationPageTest, StoreFailureOfABookingShowsItsSentenceAndEnablesTheButton) {
    offer({slot(monday)});
    ConsultationPage* page = openPage();
    // Armed just before the click, so that the first write counted from here belongs to the
    // booking and not to the preparation.
    owner().failNthWrite(1);
    click(page->bookButton());
    ASSERT_TRUE(bookingEnded(page));
    EXPECT_EQ(message(), "The write was interrupted.");
    // The form keeps its values after a failure, so the student can press the button again.
    EXPECT_EQ(page->nameField()->text(), "Ann Lee");
    EXPECT_EQ(page->timeSlot(), monday);
}

TEST_F(ConsultationPageTest, AClosedPageGetsNoMessageWhenItsBookingEnds) {
    offer({slot(monday)});
    // A plain page underneath, so that the later pop() has something to go back to.
    open(new QWidget);
    ConsultationPage* page = openPage();
    // The raw pointer dangles once the route is gone; this guard turns null instead and tells when
    // the page has been destroyed.
    QPointer<ConsultationPage> guard = page;
    // Pressed and closed in one turn of the event loop, before the store's first write can complete.
    QTest::mouseClick(page->bookButton(), Qt::LeftButton);
    // Proves that the booking is under way before the page is closed. Without it the test could
    // pass with nothing having been started.
    ASSERT_FALSE(page->bookButton()->isEnabled());
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return guard.isNull(); }));
    // The booking runs to its end, its document written last; only the page's confirmation is left out.
    ASSERT_TRUE(waitUntil([&] { return store->consultations().size() == 1; }));
    // The record appears in the store before its document is written, so its id is taken from
    // there to know which document to wait for.
    const cloud::Path document{QStringLiteral("consultations"), store->consultations().first().id};
    ASSERT_TRUE(waitUntil([&] { return stored(document).exists; }));
    // Leaves time for a late confirmation after the last write, as the check below is for
    // something that must not appear.
    settle();
    EXPECT_TRUE(messages().isEmpty()) << messages().join(" / ").toStdString();
}

TEST_F(ConsultationPageTest, HistoryFollowsTheStoresOrderAndCancellingAsksFirst) {
    offer({slot(monday), slot(tuesday)});
    // Booked first and so the older one: it lands in row 1, and the booking made next heads the
    // list in row 0.
    booked("Visa guidance", monday, /*cancelled*/ true);
    booked("Application documentation", tuesday);
    ConsultationPage* page = openPage();
    ASSERT_EQ(page->historyRows().size(), 2);
    const QStringList newest = texts(page->historyRows()[0]);
    EXPECT_TRUE(newest.contains("Application documentation"));
    EXPECT_TRUE(newest.contains(tuesdayShown)) << "a scheduled one with its next date";
    EXPECT_TRUE(newest.contains("Scheduled"));
    EXPECT_NE(rowButton(page, 0, changeTime), nullptr);
    // A cancelled consultation shows the student's name in place of the actions.
    const QStringList older = texts(page->historyRows()[1]);
    EXPECT_TRUE(older.contains("Cancelled"));
    EXPECT_TRUE(older.contains("Ann Lee"));
    EXPECT_TRUE(older.contains(monday)) << "a cancelled one as it was booked";
    EXPECT_EQ(rowButton(page, 1, "Cancel"), nullptr);

    // Escape and "Keep consultation" leave it booked; only "Cancel consultation" cancels it.
    for (const bool escape : {true, false}) {
        // The question is opened anew in each pass, because the pass before has closed it.
        click(rowButton(page, 0, "Cancel"));
        ui::Dialog* ask = ui::openDialog(&window);
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->title(), "Cancel this consultation?");
        EXPECT_TRUE(
            texts(ask).contains("Application documentation on " + tuesdayShown +
                                " will be cancelled. You can book another consultation at any time."));
        if (escape)
            QTest::keyClick(ask, Qt::Key_Escape);
        else
            click(button("Keep consultation", ask));
        settle();
        EXPECT_EQ(ui::openDialog(&window), nullptr);
        EXPECT_EQ(store->consultations().first().status, "Scheduled");
    }
    EXPECT_TRUE(messages().isEmpty());
    click(rowButton(page, 0, "Cancel"));
    // Looked up inside the dialog, whose confirming caption differs from the plain "Cancel" of the
    // row.
    click(button("Cancel consultation", ui::openDialog(&window)));
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Application documentation has been cancelled.");
    EXPECT_EQ(store->consultations().first().status, "Cancelled");
    settle();
    EXPECT_EQ(rowButton(page, 0, "Cancel"), nullptr);
    EXPECT_TRUE(texts(page->historyRows()[0]).contains("Cancelled"));
}

TEST_F(ConsultationPageTest, AFailedCancelShowsNothingAndReachesTheErrorCapture) {
    offer({slot(monday)});
    booked("Visa guidance", monday);
    ConsultationPage* page = openPage();
    // Compared as a growth and not with zero, so errors captured during the preparation don't
    // matter.
    const qsizetype errors = store->appErrors().size();
    owner().failNthWrite(1);
    click(rowButton(page, 0, "Cancel"));
    click(button("Cancel consultation", ui::openDialog(&window)));
    // With no message to wait for, the captured error is the sign that the cancelling has ended.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ConsultationPageTest, RescheduleDialogOpensOnTheCurrentSlotAndAnUnchangedSaveDoesNothing) {
    offer({slot(monday), slot(tuesday)});
    // The second slot is booked, so a dialog that simply opened on the first one would be noticed.
    booked("Visa guidance", tuesday);
    ConsultationPage* page = openPage();
    click(rowButton(page, 0, changeTime));
    ConsultationRescheduleDialog* dialog = rescheduleDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Change date and time");
    EXPECT_EQ(dialog->selectedSlot(), tuesday);
    EXPECT_EQ(dialog->slotChoice()->currentText(), tuesdayShown);
    EXPECT_EQ(dialog->slotChoice()->count(), 2);
    EXPECT_TRUE(texts(dialog).contains("Move Visa guidance to another available consultation slot."));
    EXPECT_LE(dialog->width(), 420);

    // Saving the slot it already has: no store call (the store's write would fail) and no message.
    owner().failNthWrite(1);
    click(button("Save new time", dialog));
    settle();
    EXPECT_EQ(rescheduleDialog(), nullptr);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->consultations().first().timeSlot, tuesday);
    // No write came to use up the armed failure, so it is taken back before the fixture is torn
    // down.
    owner().failNthWrite(0);
}

TEST_F(ConsultationPageTest, EscapeCancelAndAClickOutsideCloseTheDialogWithoutAMove) {
    offer({slot(monday), slot(tuesday)});
    booked("Visa guidance", monday);
    ConsultationPage* page = openPage();
    // The ways to leave the dialog without saving, all with one signature so that the loop can
    // treat them alike; the last needs only the window and ignores its argument.
    const std::function<void(ConsultationRescheduleDialog*)> closers[] = {
        [](ConsultationRescheduleDialog* dialog) { QTest::keyClick(dialog->slotChoice(), Qt::Key_Escape); },
        [this](ConsultationRescheduleDialog* dialog) { click(button("Cancel", dialog)); },
        [this](ConsultationRescheduleDialog*) {
            auto* backdrop = window.findChild<QWidget*>(QStringLiteral("dialogBackdrop"));
            // A fatal assertion returns from this lambda only. The loop goes on and then reports
            // the dialog as still open.
            ASSERT_NE(backdrop, nullptr);
            // A point near the top left corner, to hit the backdrop and not the dialog above it.
            QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(4, 4));
        },
    };
    for (const auto& close : closers) {
        click(rowButton(page, 0, changeTime));
        ConsultationRescheduleDialog* dialog = rescheduleDialog();
        ASSERT_NE(dialog, nullptr);
        // Another slot is chosen first, so that a closer which saved by mistake would change the
        // stored slot checked at the end.
        dialog->slotChoice()->setCurrentIndex(1);
        EXPECT_EQ(dialog->selectedSlot(), tuesday);
        close(dialog);
        settle();
        EXPECT_EQ(rescheduleDialog(), nullptr);
    }
    EXPECT_EQ(store->consultations().first().timeSlot, monday);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(ConsultationPageTest, AnotherSlotMovesTheConsultationAndAWithdrawnOneIsRefused) {
    const QString friday = QStringLiteral("Friday, 1:00 PM");
    // Friday is offered only long enough to book it; the next offer() replaces it and leaves the
    // consultation on a slot no longer available.
    offer({slot(friday)});
    booked("Visa guidance", friday);
    offer({slot(monday), slot(tuesday), slot(wednesday)});
    ConsultationPage* page = openPage();

    // Its own slot is no longer offered: the dialog opens on the first offered one.
    click(rowButton(page, 0, changeTime));
    ConsultationRescheduleDialog* dialog = rescheduleDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedSlot(), monday);
    dialog->slotChoice()->setCurrentIndex(2);
    click(button("Save new time", dialog));
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Visa guidance has been moved to " + wednesdayShown +
                             ". A confirmation email will be sent automatically.");
    EXPECT_EQ(store->consultations().first().timeSlot, wednesday);
    settle();
    EXPECT_TRUE(texts(page->historyRows()[0]).contains(wednesdayShown));

    // The chosen slot is withdrawn while the dialog is open: the store refuses and the slot stays.
    click(rowButton(page, 0, changeTime));
    dialog = rescheduleDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedSlot(), wednesday);
    dialog->slotChoice()->setCurrentIndex(1);
    // Tuesday is taken out after it was chosen. The save still asks for it, and the refusal comes
    // from the store's check.
    offer({slot(monday), slot(wednesday)});
    click(button("Save new time", dialog));
    // Two, because the message of the successful move above is still counted.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(message(), unavailable);
    EXPECT_EQ(store->consultations().first().timeSlot, wednesday);
}

TEST_F(ConsultationPageTest, AFailedMoveShowsTheStoreSentenceAndNoSlotsMeansNoDialog) {
    offer({slot(monday), slot(tuesday)});
    booked("Visa guidance", monday);
    ConsultationPage* page = openPage();
    click(rowButton(page, 0, changeTime));
    ConsultationRescheduleDialog* dialog = rescheduleDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->slotChoice()->setCurrentIndex(1);
    owner().failNthWrite(1);
    click(button("Save new time", dialog));
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "The write was interrupted.");
    owner().failNthWrite(0);

    offer({});
    click(rowButton(page, 0, changeTime));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    // Still the one from the failed move: without slots the button opens no dialog and shows no
    // message either.
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(ConsultationPageTest, PanelAndTilesFollowTheInnerWidth) {
    offer({slot(monday)});
    struct Case {
        int window;
        bool beside;
        int columns;
    };
    // Window widths well away from the thresholds, whatever the scroll bar takes.
    const Case cases[] = {
        {1280, true, 3}, {1000, false, 3}, {800, false, 2}, {520, false, 1}, {390, false, 1}};
    // The same page is resized from wide to narrow, so the layout has to follow a change of width
    // and not just its first size.
    ConsultationPage* page = openPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        resizeWindow(c.window, 800);
        settle();
        // The panel and the tiles change at different widths: at 1000 the panel is no longer
        // beside the form, yet the tiles keep three columns until the window is narrower still.
        EXPECT_EQ(page->introBesideForm(), c.beside);
        EXPECT_EQ(page->tileColumns(), c.columns);
    }
}

} // namespace
