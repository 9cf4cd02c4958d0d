/*
 * Tests the student's profile page as a whole: the order of its sections, the redraw of single
 * sections when the store changes, and the flows that start from its buttons and switches. A test
 * prepares the store, and also the backend where the server side decides, then opens the page and
 * works it with mouse and keys. Saves run asynchronously, so a test waits for the message, the
 * stored value or the control to be enabled again before it goes on. Cards may be rebuilt by a
 * redraw, so they are looked up again after a change, not kept. The comparison cards are built by
 * a static function and tested without a page.
 */
#include "StudentPageFixture.h"

#include "cloud/Clock.h"
#include "shell/ConsultationSlotDate.h"
#include "shell/SectionCard.h"
#include "student/BudgetPlannerDialog.h"
#include "student/ConsultationRescheduleDialog.h"
#include "student/StudentApplicationCaseCard.h"
#include "student/StudentProfilePage.h"
#include "student/StudentSetupTaskRow.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/CardStrip.h"
#include "ui/Dialog.h"
#include "ui/Page.h"
#include "ui/Switch.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const QString monday = QStringLiteral("Monday, 10:00 AM");
const QString tuesday = QStringLiteral("Tuesday, 2:00 PM");
// The button's text: "&&" shows as one "&".
const QString changeTime = QStringLiteral("Change date && time");

// Adds shortcuts for consultations, tasks and application cases to the fixture with the signed-in
// student.
class StudentProfilePageTest : public StudentPageFixture {
protected:
    StudentProfilePage* openPage() {
        auto* page = new StudentProfilePage(QString::fromLatin1(email));
        open(scrollingStudentPage(page));
        return page;
    }
    // The global slots (no staff calendar), open unless closed is set.
    void offer(const QStringList& labels, bool closed = false) {
        // The slots are emptied before filling, so exactly the given labels are on offer and no
        // default can slip in.
        records::ConsultationAvailabilityConfig availability;
        availability.slots.clear();
        for (const QString& label : labels)
            availability.slots.append({records::consultationSlotIdFromLabel(label), label, !closed});
        // Sets the offer the page reads. It has to agree with the backend copy written next: with
        // only one of the two, a slot could be shown and then refused, or the reverse.
        StoreTestAccess::setConsultationAvailability(*store, availability);
        // The backend decides a booking by the stored offer.
        seed(cloud::Path{"publicConfig", "consultationAvailability"}, availability.toMap());
        store->notifyListeners();
        settle();
    }
    // Books through the store's real request, not by writing a record, so the slot must have been
    // put on offer first.
    void bookConsultation(const QString& topic, const QString& timeSlot) {
        VelmoraStore::ConsultationBookingDraft booking{
            .studentEmail = QString::fromLatin1(email),
            .studentName = QStringLiteral("Ada Lovelace"),
            .topic = topic,
            .timeSlot = timeSlot,
            .notes = QString(),
        };
        await(store->addConsultationAndSync(std::move(booking)));
        settle();
    }
    // The card of the booked consultation with this topic.
    QWidget* consultationCard(StudentProfilePage* page, const QString& topic) const {
        // Matches on visible cards only, so a hidden one cannot be returned. The result is null
        // when there is none, and it should be fetched again after a redraw.
        for (auto* card : page->findChildren<ui::GradientFrame*>(QStringLiteral("consultationCard")))
            if (texts(card).contains(topic) && card->isVisibleTo(&window))
                return card;
        return nullptr;
    }
    // The task list as "title=status", in order.
    static QStringList taskStatuses(StudentProfilePage* page) {
        QStringList statuses;
        for (auto* row : page->findChildren<StudentSetupTaskRow*>())
            // The title: neither the icon glyph, the status chip nor the (elided) description.
            for (QLabel* label : row->findChildren<QLabel*>())
                if (label->text().size() > 1 && !qobject_cast<ui::ElidedLabel*>(label) &&
                    label->objectName() != QLatin1String("taskStatusChip"))
                    statuses.append(label->text() + "=" + row->status());
        return statuses;
    }
    // Identifier, names and slug all derive from the two arguments, so cases with different
    // arguments differ in every text a test may look for. The deadline counts from the present,
    // which keeps it in the future for a positive number of days.
    static records::StudentApplicationCase applicationCase(const QString& universityId,
                                                           const QString& courseSlug, int daysToDeadline) {
        records::StudentApplicationCase c;
        c.id = QStringLiteral("case-") + universityId + courseSlug;
        c.universityId = universityId;
        c.universityName = QStringLiteral("University ") + universityId;
        c.courseSlug = courseSlug;
        c.courseName = QStringLiteral("Course ") + courseSlug;
        c.deadline = QDateTime::currentDateTimeUtc().addDays(daysToDeadline);
        return c;
    }
};

TEST_F(StudentProfilePageTest, SectionsStandInThePageOrderWithEverySectionFilled) {
    // Something in every section, so that each one is redrawn with content after the page opened.
    offer({monday});
    // Has to follow the offer above, since the backend checks the slot.
    bookConsultation("Visa guidance", monday);
    student()->applicationCases = {applicationCase("north", "data", 20), applicationCase("south", "law", 10)};
    // A document still marked "Pending" is what brings up the reminder about missing documents
    // checked further down.
    student()->applicationCases[0].documentChecklist = {{"Passport", "Pending", {}}};
    // As stored by the requests and staff that made them.
    seed(cloud::Path{"students", QString::fromLatin1(email)},
         cloud::Map{{"applicationCases", cloud::List{student()->applicationCases[0].toMap(),
                                                     student()->applicationCases[1].toMap()}}});
    student()->shortlistedUniversityIds.insert("north");
    student()->budgetPlanner.tuitionFee = 18000;
    // Gives the privacy request tracker its entry; awaited so that the request is stored before
    // the page opens.
    await(
        store->submitDataRightsRequestAndSync({QString::fromLatin1(email), "Record correction request", {}}));
    StudentProfilePage* page = openPage();

    EXPECT_EQ(page->layout()->itemAt(0)->widget(), page->header());
    EXPECT_EQ(
        page->sectionTitles(),
        (QStringList{"Application journey", "Applications hub", "Automated reminders",
                     "Scholarship and budget planner", "Compare your university and course options",
                     "Personal details", "Privacy and data controls", "Account security and preferences",
                     "Privacy request tracker", "Student task list", "Arrival and settlement checklist",
                     "Booked consultations", "Saved university and course choices", "Workspace access"}));
    EXPECT_EQ(page->findChildren<StudentApplicationCaseCard*>().size(), 2);
    EXPECT_NE(label("Missing documents for University north"), nullptr);
    EXPECT_EQ(page->comparisonStrip()->cards().size(), 2);
    EXPECT_NE(button(changeTime), nullptr);
    EXPECT_TRUE(texts().contains("Visa guidance"));
    // With an application case there are four tasks; without any there are two, as the next test
    // shows.
    EXPECT_EQ(taskStatuses(page).size(), 4);

    // A change redraws its section in place: the order holds.
    student()->applicationCases.removeLast();
    store->notifyListeners();
    settle();
    // Still 14 titles after a case is gone: a section with less content is redrawn, not removed,
    // and neither the header nor the task list at index 9 has moved.
    EXPECT_EQ(page->sectionTitles().size(), 14);
    EXPECT_EQ(page->sectionTitles()[9], "Student task list");
    EXPECT_EQ(page->layout()->itemAt(0)->widget(), page->header());
}

// Here every open task reads "Next", unlike the home tab, where only the first open step does. The
// number of tasks depends on the data as well: opening a case replaces the invitation by three
// tasks of its own.
TEST_F(StudentProfilePageTest, TheTaskListMarksEveryOpenTaskAsNextAndFollowsTheStore) {
    StudentProfilePage* page = openPage();
    // Without a case: the invitation to open one, then the arrival task.
    EXPECT_EQ(taskStatuses(page),
              (QStringList{"Create your first application case=Next", "Prepare for arrival support=Next"}));

    records::StudentApplicationCase offered = applicationCase("north", "data", 20);
    // The case has an empty document checklist, and its checklist task reads as done. The received
    // offer completes the second task, and the third stays open.
    offered.offerStatus = "Offer received";
    student()->applicationCases = {offered};
    store->notifyListeners();
    settle();
    EXPECT_EQ(taskStatuses(page),
              (QStringList{"Finish your application checklist=Done", "Review offer progress=Done",
                           "Track CAS and visa progress=Next", "Prepare for arrival support=Next"}));

    // Three arrival tasks ticked on the page complete the arrival task.
    for (int i = 0; i < 3; ++i) {
        // On the task's label: the whole row toggles its box.
        QCheckBox* box = page->checklistBoxes()[i];
        // The box carries the task's name as its accessible name, which is also the text of the
        // label to click.
        ASSERT_NE(label(box->accessibleName()), nullptr);
        QTest::mouseClick(label(box->accessibleName()), Qt::LeftButton);
        // The box is disabled while its save runs. Waiting for it keeps the three saves one after
        // another, and the box is fetched anew from the page each time.
        ASSERT_TRUE(waitUntil([&] { return page->checklistBoxes()[i]->isEnabled(); }));
        settle();
    }
    // Three ticks out of seven are enough for the task to count as done.
    EXPECT_EQ(taskStatuses(page).last(), "Prepare for arrival support=Done");
    EXPECT_NE(label("3/7 tasks marked ready"), nullptr);
}

TEST_F(StudentProfilePageTest, AnArrivalTaskToggledFromTheKeyboardKeepsTheFocus) {
    StudentProfilePage* page = openPage();
    window.activateWindow();
    // A widget reports focus only in the active window, so without this wait the focus check below
    // would fail whatever the page did.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QCheckBox* box = page->checklistBoxes()[1];
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return student()->arrivalChecklist.value(box->accessibleName(), false); }));
    // Qt takes the focus away from a widget that is disabled, and the box is disabled during the
    // save. The page therefore has to give the focus back once the box is enabled again.
    ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }));
    settle();
    // The same box, flipped in place, with the focus back on it for the next key.
    EXPECT_EQ(page->checklistBoxes()[1], box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->hasFocus());
    EXPECT_NE(label("1/7 tasks marked ready"), nullptr);
    QTest::keyClick(box, Qt::Key_Space);
    // The default is true here and false above, so that a missing entry satisfies neither wait:
    // the value must really have been stored each time.
    ASSERT_TRUE(waitUntil([&] { return !student()->arrivalChecklist.value(box->accessibleName(), true); }));
}

// Qt appends newly created widgets to the end of the focus chain. A section redrawn after the page
// was built would thus be reached last by Tab unless the page puts its widgets back in place,
// which is what this test watches.
TEST_F(StudentProfilePageTest, TabFollowsThePageOrderAlsoThroughRedrawnSections) {
    StudentProfilePage* page = openPage();
    // Drawn after the page was built: a booking, then a verified address.
    offer({monday});
    bookConsultation("Visa guidance", monday);
    // The address is verified in the backend only; the refresh on the next line brings it into the
    // store and has the security section redrawn.
    owner().setVerified(QString::fromLatin1(email));
    await(store->refreshCurrentUserVerificationStatus());
    settle();
    QList<QWidget*> expected;
    // One control from each of nine places, listed from top to bottom as the page shows them.
    expected << button("Update planner") << page->profileFields()[0]->lineEdit() << page->saveProfileButton()
             << button("Request correction") << button("Refresh status") << page->marketingSwitch()->control()
             << page->checklistBoxes().first() << button(changeTime)
             << button("Sign out of student workspace");
    // A button that was not found is null and would never be met in the walk below; this names the
    // cause early.
    ASSERT_FALSE(expected.contains(nullptr));
    QList<QWidget*> reached;
    QWidget* at = expected.first();
    // The chain is a ring through all widgets of the window, not only those Tab stops at, so
    // unlisted ones are passed over and each listed one is noted once. The limit of 200 steps ends
    // the walk if one is missing.
    for (int step = 0; step < 200 && reached.size() < expected.size(); ++step, at = at->nextInFocusChain())
        if (expected.contains(at) && !reached.contains(at))
            reached.append(at);
    EXPECT_EQ(reached, expected);
}

// Only the exact status "Scheduled" offers the two buttons; the same word in small letters counts
// as another status and is shown as stored.
TEST_F(StudentProfilePageTest, OnlyAScheduledConsultationOffersItsActions) {
    const struct {
        const char* status;
        bool actions;
    } cases[] = {{"Scheduled", true}, {"Cancelled", false}, {"Rescheduled", false}, {"scheduled", false}};
    QList<records::ConsultationRecord> consultations;
    for (const auto& c : cases) {
        records::ConsultationRecord consultation;
        consultation.id = QStringLiteral("consultation-") + c.status;
        consultation.studentEmail = QString::fromLatin1(email);
        consultation.topic = QStringLiteral("Topic ") + c.status;
        consultation.timeSlot = monday;
        consultation.status = c.status;
        consultations.append(consultation);
    }
    // Written straight into the store, since booking would not yield these four statuses, and four
    // records may share one slot this way.
    StoreTestAccess::setConsultations(*store, consultations);
    StudentProfilePage* page = openPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        QWidget* card = consultationCard(page, QStringLiteral("Topic ") + c.status);
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(texts(card).contains(QString::fromLatin1(c.status)));
        // Searched within the card, because the scheduled consultation's buttons are on the same
        // page and would be found for the others too.
        EXPECT_EQ(button(changeTime, card) != nullptr, c.actions);
        EXPECT_EQ(button("Cancel", card) != nullptr, c.actions);
        // A scheduled one reads with the date its slot next falls on; the others as they were booked.
        EXPECT_TRUE(
            texts(card).contains(c.actions ? datedSlotLabel(monday, cloud::Clock::dateTime()) : monday));
        // Guards the check above: if the dated and the plain label were equal, it could not tell
        // the two forms apart.
        EXPECT_NE(datedSlotLabel(monday, cloud::Clock::dateTime()), monday);
    }
}

TEST_F(StudentProfilePageTest, AConsultationIsMovedThroughTheChangeTimeFlowAndCancelledAfterAsking) {
    offer({monday, tuesday});
    bookConsultation("Visa guidance", monday);
    StudentProfilePage* page = openPage();

    // With no slot on offer the button does nothing.
    offer({monday, tuesday}, /*closed*/ true);
    // Closing the slots does not remove the button, so it is still there to be clicked; neither a
    // dialog nor a message may follow.
    click(button(changeTime, consultationCard(page, "Visa guidance")));
    EXPECT_EQ(ui::openDialog(&window), nullptr);
    EXPECT_TRUE(messages().isEmpty());

    offer({monday, tuesday});
    click(button(changeTime, consultationCard(page, "Visa guidance")));
    auto* dialog = qobject_cast<ConsultationRescheduleDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    // The dialog opens on the slot already booked, so saving without a choice would keep the time.
    // Index 1 on the next line is Tuesday, the second label on offer.
    EXPECT_EQ(dialog->selectedSlot(), monday);
    dialog->slotChoice()->setCurrentIndex(1);
    click(button("Save new time", dialog));
    // The save runs in the background and its message comes at the end, so the store is read only
    // after this wait.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Visa guidance has been moved to " +
                             datedSlotLabel(tuesday, cloud::Clock::dateTime()) +
                             ". A confirmation email will be sent automatically.");
    EXPECT_EQ(store->consultations().first().timeSlot, tuesday);
    settle();
    EXPECT_TRUE(texts(consultationCard(page, "Visa guidance"))
                    .contains(datedSlotLabel(tuesday, cloud::Clock::dateTime())));

    click(button("Cancel", consultationCard(page, "Visa guidance")));
    ASSERT_NE(ui::openDialog(&window), nullptr) << "cancelling asks first";
    click(button("Cancel consultation", ui::openDialog(&window)));
    // Messages add up over the test: the first was about the move, so the second one is awaited
    // here.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(message(), "Visa guidance has been cancelled.");
    // Cancelling changes the status and keeps the record. The card therefore stays on the page,
    // now without its actions.
    EXPECT_EQ(store->consultations().first().status, "Cancelled");
    settle();
    QWidget* cancelled = consultationCard(page, "Visa guidance");
    EXPECT_TRUE(texts(cancelled).contains("Cancelled"));
    EXPECT_EQ(button(changeTime, cancelled), nullptr);
}

TEST_F(StudentProfilePageTest, AFailedCancelShowsNothingAndReachesTheErrorCapture) {
    offer({monday});
    bookConsultation("Visa guidance", monday);
    StudentProfilePage* page = openPage();
    // Counted before the click, so that an error recorded earlier cannot satisfy the wait below.
    const qsizetype errors = store->appErrors().size();
    // Makes the next backend write fail, which is the one the cancellation needs. It is set after
    // the booking, whose own writes have to succeed.
    owner().failNthWrite(1);
    QAbstractButton* cancel = button("Cancel", consultationCard(page, "Visa guidance"));
    click(cancel);
    click(button("Cancel consultation", ui::openDialog(&window)));
    // The error list is the only sign of the failure to wait for, because no message is shown for
    // it.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(StudentProfilePageTest, RefreshStatusReloadsTheUserAndRedrawsTheVerificationRow) {
    StudentProfilePage* page = openPage();
    EXPECT_NE(label("Email address not verified yet", page), nullptr);
    EXPECT_NE(button("Resend", page), nullptr);

    click(button("Refresh status", page));
    // The refresh succeeds here too, it just finds nothing new; the button must be usable again
    // for a second try.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Still waiting for email verification.");
    EXPECT_TRUE(button("Refresh status", page)->isEnabled());

    // Verified through the admin tool: the next refresh reads it from the backend.
    owner().setVerified(QString::fromLatin1(email));
    click(button("Refresh status", page));
    // Waits for the second message, as the first is still in the list and would end a simpler wait
    // at once.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(message(), "Your email is now verified.");
    settle();
    EXPECT_NE(label("Email address verified", page), nullptr);
    EXPECT_NE(label("Your sign-in email has been verified.", page), nullptr);
    // "Resend" goes with the verification it asks for, while "Refresh status" stays.
    EXPECT_EQ(button("Resend", page), nullptr);
    EXPECT_NE(button("Refresh status", page), nullptr);
}

// Nothing may reach the store unless "Send request" is pressed. The details are optional, so blank
// ones must not hold the request back.
TEST_F(StudentProfilePageTest, APrivacyRequestIsSentOnlyFromItsDialogAndEmptyDetailsStillOpenTheCase) {
    StudentProfilePage* page = openPage();
    EXPECT_TRUE(texts(page).contains("If you ask for a correction, data copy, or deletion review, the status "
                                     "will appear here so you can track it later."));
    // Asks for the open dialog anew on each use, since each click opens another one and a kept
    // pointer would outlive its dialog.
    const auto dialog = [&] { return ui::openDialog(&window); };

    // Escape and "Cancel" store nothing, whatever was typed.
    for (const bool escape : {true, false}) {
        click(button("Request data copy", page));
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->title(), "Data copy or export request");
        EXPECT_LE(dialog()->width(), 480);
        EXPECT_TRUE(
            texts(dialog()).contains("Add any details that will help Velmora review this request quickly."));
        auto* details = dialog()->findChild<QPlainTextEdit*>();
        ASSERT_NE(details, nullptr);
        QTest::keyClicks(details, "My bank letters");
        if (escape)
            QTest::keyClick(details, Qt::Key_Escape);
        else
            click(button("Cancel", dialog()));
        settle();
        EXPECT_EQ(dialog(), nullptr);
    }
    EXPECT_TRUE(store->privacyRequestsForStudent(QString::fromLatin1(email)).isEmpty());
    EXPECT_TRUE(button("Request data copy", page)->isEnabled());

    // Details of spaces are sent empty: the case opens all the same.
    click(button("Request correction", page));
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClicks(dialog()->findChild<QPlainTextEdit*>(), "   ");
    click(button("Send request", dialog()));
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Your Record correction request has been sent to Velmora.");
    const QList<records::SupportCase> requests = store->privacyRequestsForStudent(QString::fromLatin1(email));
    ASSERT_EQ(requests.size(), 1);
    // The summary ends after the student's name, with no trace of the spaces typed as details.
    EXPECT_EQ(requests.first().summary, "Record correction request submitted by Ada Lovelace.");
    // The notice about the request is expected at the front of the list of live updates.
    EXPECT_TRUE(student()->liveUpdates.first().detail.startsWith(
        "Your Record correction request has been sent to Velmora for review."));
    settle();
    EXPECT_NE(label(requests.first().summary, page), nullptr);
    EXPECT_TRUE(texts(page).contains(requests.first().status));
}

// Signing out ends asynchronously, and the page may have left the stack by then. Shown to the end,
// it hands the window to a new router; popped before, it must leave the stack alone, though the
// session still ends.
TEST_F(StudentProfilePageTest, SigningOutHandsTheWindowToAFreshRouterOnlyWhileThePageIsShown) {
    open(new QWidget);
    openPage();
    click(button("Sign out of student workspace"));
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_FALSE(store->currentEmail().has_value());

    // Gone from the stack before the sign-out ends: the stack is left as it is.
    signIn(email);
    // Leaves a single known page on the stack, so that the final comparison has something exact to
    // hold against.
    stack->replaceAll(new QWidget);
    auto* under = stack->top();
    openPage();
    QAbstractButton* signOut = button("Sign out of student workspace");
    ASSERT_NE(signOut, nullptr);
    // Clicked directly and popped on the next line, without settling in between, so that the page
    // is gone while the sign-out is still running.
    QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return !store->currentEmail().has_value(); }));
    settle();
    // The same page object as before, and nothing beside it: no router has replaced the stack.
    EXPECT_EQ(stack->pages(), QList<QWidget*>{under});
}

// The link falls back step by step with what the catalogue holds: the course's own page, a search
// for that page, the university's website, and no link at all. The static function is called with
// a catalogue made here, so neither page nor store takes part.
TEST_F(StudentProfilePageTest, ComparisonLinksFollowWhatTheCatalogueKnows) {
    records::University university;
    university.id = "north";
    university.name = "Northbridge University";
    university.city = "Leeds";
    // The two courses differ in where their source lies: this one on a host named after the
    // university, the other on a foreign site, which is not accepted as the official page and
    // leads to the search.
    records::Course official;
    official.name = "MSc Data Science";
    official.sourceUrl = "https://www.northbridge.example/courses/data-science";
    records::Course guided;
    guided.name = "MSc Robotics";
    guided.sourceUrl = "https://www.topuniversities.com/robotics";
    university.courses = {official, guided};
    const QList<records::University> catalogue{university};

    auto link = [&](const records::StudentApplicationCase& c) {
        const auto card = StudentProfilePage::comparisonCard(c, catalogue);
        // Only the scheme is joined to the label, which is enough to show that an address is
        // present and of the expected kind.
        return card.linkLabel + " " + QUrl(card.linkAddress).scheme();
    };
    EXPECT_EQ(link(applicationCase("north", official.slug(), 10)), "Open official course page https");
    const auto search =
        StudentProfilePage::comparisonCard(applicationCase("north", guided.slug(), 10), catalogue);
    EXPECT_EQ(search.linkLabel, "Find official course page");
    // The search words sit encoded in the address. Percent signs are decoded and plus signs turned
    // into spaces, so that the phrase can be compared as plain text.
    const QString decoded = QUrl::fromPercentEncoding(search.linkAddress.toUtf8()).replace(u'+', u' ');
    EXPECT_TRUE(decoded.contains("\"MSc Robotics\" \"Northbridge University\" official course"))
        << decoded.toStdString();
    // The slug "gone" belongs to no course, but the university is known, so the link still leads
    // to something about it.
    EXPECT_EQ(StudentProfilePage::comparisonCard(applicationCase("north", "gone", 10), catalogue).linkLabel,
              "Find official university website");
    const auto missing = StudentProfilePage::comparisonCard(applicationCase("gone", "gone", 10), catalogue);
    EXPECT_TRUE(missing.linkAddress.isEmpty());
    // With an unknown university the lines keep their places and carry advice instead of data, so
    // reading them by index still works.
    EXPECT_EQ(missing.lines[0], "City: Verify on official page");
    EXPECT_EQ(missing.lines[4], "Placement: Speak with Velmora for placement guidance");
}

TEST_F(StudentProfilePageTest, TheFormIsRefilledOnlyWhenTheStoredValuesChange) {
    student()->phone = "0100";
    StudentProfilePage* page = openPage();
    ui::TextField* phone = page->profileFields()[2];
    EXPECT_EQ(phone->text(), "0100");
    // Field 1 is shown but cannot be edited; field 2 is the phone.
    EXPECT_FALSE(page->profileFields()[1]->isEnabled());
    // Changes only the text in the field. The record still holds "0100" until the form is saved.
    phone->setText("0200");
    // An unrelated change (an alert switch) keeps what is being typed.
    click(static_cast<QAbstractButton*>(page->alertSwitches()[3]->control()));
    ASSERT_TRUE(waitUntil([&] { return !student()->notificationPreferences.documentAlerts; }));
    settle();
    EXPECT_EQ(phone->text(), "0200");
    // Waits for the end of the alert save before the form is saved, so the two do not overlap.
    ASSERT_TRUE(waitUntil([&] { return message() == "Document alert preference updated."; }));
    click(page->saveProfileButton());
    ASSERT_TRUE(waitUntil([&] { return student()->phone == "0200"; }));
}

// Compares the whole set of preferences after each click, so a switch that also touched a
// neighbouring field would be noticed.
TEST_F(StudentProfilePageTest, EachSwitchSavesItsOneFieldAndSaysSo) {
    using Preferences = records::NotificationPreferenceProfile;
    // A pointer to member names the field that belongs to each switch. The rows must stand in the
    // order of the switches on the page, since both are read with the same index.
    const struct {
        bool Preferences::*field;
        const char* message;
    } alerts[] = {
        {&Preferences::emailEnabled, "Email alert preference disabled."},
        {&Preferences::pushEnabled, "Push preference saved for this account."},
        {&Preferences::consultationAlerts, "Consultation alert preference updated."},
        {&Preferences::documentAlerts, "Document alert preference updated."},
        {&Preferences::offerAlerts, "Application alert preference updated."},
        {&Preferences::supportReplyAlerts, "Support reply alert preference updated."},
        {&Preferences::broadcastAlerts, "Broadcast alert preference updated."},
    };
    StudentProfilePage* page = openPage();
    // Also protects the loop: with more switches than rows the index would run past the end of the
    // table.
    ASSERT_EQ(page->alertSwitches().size(), std::size(alerts));
    for (qsizetype i = 0; i < page->alertSwitches().size(); ++i) {
        SCOPED_TRACE(alerts[i].message);
        // A copy taken before the click, with one field turned over, is what the record must equal
        // afterwards. It is taken anew each round because the earlier switches stay changed.
        Preferences expected = student()->notificationPreferences;
        expected.*alerts[i].field = !(expected.*alerts[i].field);
        auto* control = static_cast<QAbstractButton*>(page->alertSwitches()[i]->control());
        // Clicked without settling, so that the next line can still see the control disabled while
        // the save is under way.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        EXPECT_FALSE(control->isEnabled()) << "disabled while its save runs";
        ASSERT_TRUE(waitUntil([&] { return message() == QLatin1String(alerts[i].message); }));
        EXPECT_EQ(student()->notificationPreferences, expected);
        EXPECT_TRUE(waitUntil([&] { return control->isEnabled(); }));
    }
    // The push switch stored the preference only: no device was registered.
    EXPECT_TRUE(student()->pushSubscriptions.isEmpty());

    auto* marketing = static_cast<QAbstractButton*>(page->marketingSwitch()->control());
    // The marketing consent is stored apart from the alert preferences, which therefore have to
    // come out unchanged.
    const Preferences alertsBefore = student()->notificationPreferences;
    click(marketing);
    ASSERT_TRUE(waitUntil([&] { return message() == "Optional Velmora updates are now enabled."; }));
    EXPECT_TRUE(student()->marketingOptIn);
    EXPECT_EQ(student()->notificationPreferences, alertsBefore);
}

} // namespace

// Repeated dismissals matter because the button is disabled while the planner is open: a way out
// that failed to enable it again would lock the planner until the page is reopened.
TEST_F(StudentProfilePageTest, ThePlannerOpensAgainAfterEachWayOfDismissingItAndStillSavesForTheStudent) {
    openPage();
    QAbstractButton* update = button("Update planner");
    ASSERT_NE(update, nullptr);
    auto openPlanner = [&] {
        click(update);
        EXPECT_TRUE(waitUntil([&] { return ui::openDialog(&window) != nullptr; }));
        return static_cast<BudgetPlannerDialog*>(ui::openDialog(&window));
    };
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        BudgetPlannerDialog* dialog = openPlanner();
        ASSERT_NE(dialog, nullptr);
        // The three ways are the dialog's own button, Escape, and a click in the corner of the
        // widget around the dialog. The last two go to the dialog's parent, so they do not depend
        // on what has the focus inside.
        if (way == 0)
            click(dialog->cancelButton());
        else if (way == 1)
            QTest::keyClick(dialog->parentWidget(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(4, 4));
        // Both conditions are needed: the dialog may be gone a moment before the button accepts
        // the next click.
        ASSERT_TRUE(waitUntil([&] { return ui::openDialog(&window) == nullptr && update->isEnabled(); }));
    }

    BudgetPlannerDialog* dialog = openPlanner();
    ASSERT_NE(dialog, nullptr);
    // The first amount field is the tuition fee, as the stored value below confirms.
    dialog->amountFields()[0]->setText("2500");
    click(dialog->saveButton());
    ASSERT_TRUE(waitUntil([&] { return student()->budgetPlanner.tuitionFee == 2500; }));
    ASSERT_TRUE(waitUntil([&] { return ui::openDialog(&window) == nullptr; }));
    // Read once more by address, to show that the amount belongs to this student's record in the
    // store.
    EXPECT_EQ(store->studentByEmail(QString::fromLatin1(email))->budgetPlanner.tuitionFee, 2500);
}
