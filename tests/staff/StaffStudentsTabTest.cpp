/*
 * Exercises the staff's list of students: the search and its count, the contents of the cards, and
 * the dialogs, chat and downloads their buttons lead to. Cards are painted by a delegate and are
 * not widgets, so tests read them from the list's model and the delegate's layout, and press a
 * button by clicking inside the rectangle the list reports for it. The fixture seeds the data
 * folder, signs in and then shows the tab. Many tests edit a record in the store directly and
 * notify by hand, after which the tab refreshes its cards.
 */
#include "HeroStats.h"
#include "cloud/Clock.h"
#include "StaffPageFixture.h"

#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "staff/CommunicationLogDialog.h"
#include "staff/StaffCourseRecommendationDialog.h"
#include "staff/StaffNoteDialog.h"
#include "staff/StaffStudentsTab.h"
#include "staff/StaffTaskEditorDialog.h"
#include "staff/StaffUploadDocumentDialog.h"
#include "staff/StudentApplicationManagerDialog.h"
#include "staff/StudentCaseDialog.h"
#include "staff/StudentDataOperationsDialog.h"
#include "student/DirectChatPage.h"
#include "student/StudentSharedDocumentRow.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/ElidedLabel.h"
#include "ui/Page.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using consultancy::ada;
using consultancy::ben;
using consultancy::chioma;
using consultancy::dev;
using Action = StudentCardAction;
using State = StudentCardDocument::State;

// Adds the students tab to the staff fixture, with helpers that find a card by the student's
// address. They use tab and page, so openTab or showTab has to come first.
class StaffStudentsTabTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    // Ages count in minutes: a minute that passed between two refreshes would make every card new.
    cloud::FixedClock clock{1'760'000'000'000'000};
    cloud::ScopedClock useClock{clock};
    // Starts from the services in force, which already include the recording opener of the base
    // class, because base members are built first. The lambda runs during construction, so the
    // backend must exist before SetUp.
    ui::ScopedServices storage{[this] {
        ui::Services fake = ui::Services::current();
        fake.storageRoot = backend->storage().root();
        return fake;
    }()};
    // Null until showTab sets both pointers. A second showTab moves them to the new tab, and the
    // helpers follow.
    StaffStudentsTab* tab = nullptr;
    ui::ScrollColumn* page = nullptr;

    // The consultancy with Ada's cases, documents, notes and contacts, signed in as email, the tab shown.
    void openTab(const QString& email = staffEmail) {
        // The order matters: the student cases extend the seeded consultancy, and both are in the
        // folder before the sign-in loads from it.
        consultancy::seed(folder);
        consultancy::seedStudentCases(folder);
        await(store->signInStaff(email, QString::fromUtf8(consultancy::password)));
        showTab(email == adminEmail);
    }
    void showTab(bool mainAdmin) {
        // The role is fixed when the tab is made, so a test that changes the role has to show a
        // new tab.
        tab = new StaffStudentsTab(mainAdmin);
        page = scrollingStudentPage(tab);
        open(page);
        window.activateWindow();
        // The keyboard and focus tests need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }

    // The addresses in row order, after the filter, so one comparison checks both which students
    // pass and how they are sorted.
    QStringList shownEmails() const {
        QStringList emails;
        for (const StudentCard& card : tab->list()->cards()->rows())
            emails.append(card.email);
        return emails;
    }
    // The student must be among the rows shown. The result refers into the model, so a test that
    // holds on to it must not let the rows change meanwhile.
    const StudentCard& card(const QString& email) const {
        const StudentCardModel* cards = tab->list()->cards();
        return cards->row(cards->rowOf(email));
    }
    // Every text the card of the student paints, in order.
    QStringList paintedTexts(const QString& email) const {
        // Takes the texts from the layout the delegate computes, so the card need not be on
        // screen.
        QStringList texts;
        for (const StudentCardLayout::Text& text : tab->list()->cardDelegate()->layout(card(email)).texts)
            texts.append(text.text);
        return texts;
    }
    QStringList buttonLabels(const QString& email) const {
        QStringList labels;
        for (const StudentCardLayout::Button& button : tab->list()->cardDelegate()->layout(card(email)).buttons)
            labels.append(button.label);
        return labels;
    }
    // Presses a button of the student's card, brought into view first.
    void press(const QString& email, Action action, int item = 0) {
        // The item picks one of several like buttons, such as the second case's delete button with
        // 1. An empty rectangle means the card has no such button.
        QRect target = tab->list()->actionRect(email, action, item);
        ASSERT_FALSE(target.isEmpty()) << email.toStdString() << " " << int(action);
        // The button's place is in the list's viewport coordinates, while the page scrolls in
        // those of its own widget, so the point is mapped before scrolling to it.
        const QPoint centre = tab->list()->viewport()->mapTo(page->widget(), target.center());
        page->ensureVisible(centre.x(), centre.y(), 10, target.height());
        settle();
        // Asked again because scrolling and settling may have laid the list out anew.
        target = tab->list()->actionRect(email, action, item);
        QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, target.center());
        settle();
    }
    void search(const QString& query) {
        tab->searchField()->lineEdit()->setText(query);
        settle();
    }
    // Edits the store's record in place, which tells nobody, so the notification is sent by hand.
    // No save is involved, which lets a test set up values quickly.
    void changeStudent(const QString& email, const std::function<void(records::StudentRecord&)>& change) {
        change(*store->studentByEmail(email));
        store->notifyListeners();
        settle();
    }
    // Only the loading state holds this back: a row that ended as unavailable is as settled as one
    // that is ready.
    bool documentsSettled(const QString& email) const {
        const StudentCard& shown = card(email);
        for (const QList<StudentCardDocument>* documents : {&shown.uploads, &shown.shared})
            for (const StudentCardDocument& document : *documents)
                if (document.state == State::loading)
                    return false;
        return true;
    }
    ui::Dialog* dialog() const { return ui::openDialog(const_cast<QWidget*>(&window)); }
    void closeDialogs() {
        // Dialogs can lie on top of one another, so this goes on until none is open.
        while (ui::Dialog* open = dialog()) {
            open->finish();
            settle();
        }
    }
};

TEST_F(StaffStudentsTabTest, OrdersByCodeUnitsAndFiltersByOneContiguousPieceOfTheJoinedFields) {
    openTab();
    // The small d sorts by its code, 100, after the capital C, 67. The tags give the search and
    // the card some markup to treat as plain text.
    changeStudent(dev, [](records::StudentRecord& s) { s.name = QStringLiteral("dev <b>Patel</b>"); });
    changeStudent(chioma, [](records::StudentRecord& s) { s.studyInterest = QStringLiteral("Law (LLB)"); });
    // A small first letter comes after every capital.
    EXPECT_EQ(shownEmails(), (QStringList{ada, ben, chioma, dev}));

    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"", {ada, ben, chioma, dev}},
        {"   ", {ada, ben, chioma, dev}},
        {"  ADA  ", {ada}},
        {"ada lovelace", {ada}},
        // Two words match only next to each other and in the query's order.
        {"ada nigeria", {}},
        {"nigeria ada@student.example", {}},
        {"ada  lovelace", {}},
        // Name, then e-mail, then country: the fields are joined with single spaces.
        {"lovelace ada@", {ada}},
        {"example nigeria", {ada, chioma}},
        {"nigeria", {ada, chioma}},
        // Intake, interest, counsellor address and stage are searched too.
        {"september 2026", {ada, ben, chioma, dev}},
        {"law (llb)", {chioma}},
        {"grace@velmora", {ada, chioma}},
        {"ready to travel", {dev}},
        // Pattern characters and markup are plain text.
        {".*", {}},
        {"(llb", {chioma}},
        {"[a-z]", {}},
        {"<b>patel", {dev}},
    };
    for (const auto& c : cases) {
        search(QString::fromUtf8(c.query));
        EXPECT_EQ(shownEmails(), c.expected) << c.query;
        // The chip counts the students that pass the filter, unlike the header's figure checked
        // below.
        EXPECT_EQ(tab->countChip()->label()->text(), QStringLiteral("%1 students").arg(c.expected.size()))
            << c.query;
        // The sentence and the list take turns: exactly one of them is visible, whatever the
        // query.
        EXPECT_EQ(tab->emptyLabel()->isVisibleTo(&window), c.expected.isEmpty()) << c.query;
        EXPECT_EQ(tab->list()->isVisibleTo(&window), !c.expected.isEmpty()) << c.query;
        // The header counts every loaded student, whatever passes.
        EXPECT_EQ(statsOf(tab->header()).first(), QStringLiteral("Students=4")) << c.query;
    }
    search(QStringLiteral("patel"));
    // Markup in a name is shown as written.
    EXPECT_EQ(paintedTexts(dev).first(), QStringLiteral("dev <b>Patel</b>"));
}

// The listed widths fit the window's width less 72, held between 220 and 340: 412 gives exactly
// 340, 400 gives 328, and 250 would give 178 and is raised to 220.
TEST_F(StaffStudentsTabTest, TheSearchFieldFollowsTheWindowWithinTheCard) {
    const struct {
        int window;
        int width;
    } rule[] = {{1280, 340}, {412, 340}, {400, 328}, {300, 228}, {250, 220}};
    for (const auto& r : rule)
        EXPECT_EQ(StaffStudentsTab::searchWidthFor(r.window), r.width) << r.window;

    signInStaff();
    showTab(false);
    for (const int width : {1280, 700, 390}) {
        resizeWindow(width, 800);
        // The field sits in a wrapper inside the row, so the row is two parents up. Its width is
        // the limit where the rule asks for more than there is.
        QWidget* row = tab->searchField()->parentWidget()->parentWidget();
        EXPECT_EQ(tab->searchField()->width(), std::min(StaffStudentsTab::searchWidthFor(width), row->width()))
            << width;
        // On a phone the card leaves less room than the rule asks: the field takes the room, the card
        // stays inside the window and the chip goes under the field.
        EXPECT_LE(tab->width(), page->viewport()->width()) << width;
    }
    // The window is still 390 wide from the last pass, the case in which the chip has to wrap.
    EXPECT_GT(tab->countChip()->y(), tab->searchField()->parentWidget()->y());
}

TEST_F(StaffStudentsTabTest, WithNoStudentsTheCountsAreZeroAndTheSentenceShows) {
    // Provisions the staff accounts without the sample consultancy, so the store has no students
    // at all.
    signInStaff();
    showTab(false);
    EXPECT_EQ(statsOf(tab->header()), (QStringList{"Students=0", "Applications=0", "Offers live=0"}));
    EXPECT_EQ(tab->countChip()->label()->text(), QStringLiteral("0 students"));
    EXPECT_TRUE(tab->emptyLabel()->isVisibleTo(&window));
    // An empty store and a search without matches share this sentence.
    EXPECT_EQ(tab->emptyLabel()->text(), QStringLiteral("No students matched the current search."));
    EXPECT_FALSE(tab->list()->isVisibleTo(&window));
}

TEST_F(StaffStudentsTabTest, ACardShowsOnlyTheSectionsWithEntriesAndCapsNotesAndContactsButNotTheCount) {
    openTab();
    EXPECT_EQ(statsOf(tab->header()), (QStringList{"Students=4", "Applications=2", "Offers live=0"}));
    const QStringList adaTexts = paintedTexts(ada);
    for (const char* heading : {"Application cases", "Uploaded documents", "Documents sent by staff",
                                "Internal staff notes", "Recent communication"})
        EXPECT_TRUE(adaTexts.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_TRUE(adaTexts.contains(QStringLiteral("Nigeria | Intake: September 2026")));
    // The seed's own contacts (the chat, the booking, the privacy request) come on top of the four.
    const QList<records::CommunicationLogEntry> log = store->communicationLogForStudent(ada);
    // Makes sure the seed's own contacts are in the log, so that the figure in the summary line is
    // the log's full size and not just the constant.
    ASSERT_GT(log.size(), consultancy::adaContacts);
    EXPECT_TRUE(adaTexts.contains(
        QStringLiteral("Saved universities: 0 | Applications: 2 | Uploaded docs: 1 | Private chat: 1 | "
                       "Contact log: %1")
            .arg(log.size())));
    EXPECT_TRUE(adaTexts.contains(QStringLiteral("Visa: Not started | Accommodation: Not started | Jobs: Not started")));

    // Cases in the student's own order, with their lines.
    const StudentCard& adaCard = card(ada);
    // Has to hold before the two cases are indexed below.
    ASSERT_EQ(adaCard.cases.size(), 2);
    EXPECT_EQ(adaCard.cases[0].title, QStringLiteral("University of Bristol \u00B7 MSc Data Science"));
    EXPECT_EQ(adaCard.cases[1].status,
              QStringLiteral("Stage: Submitted | Offer: Conditional offer | CAS: Not started | Visa: Not started"));
    EXPECT_TRUE(adaCard.cases[1].deadline.endsWith(QStringLiteral(" | Documents ready: 1/2")));
    // A case with no documents to count keeps this part of its line and reads 0/0.
    EXPECT_TRUE(adaCard.cases[0].deadline.endsWith(QStringLiteral(" | Documents ready: 0/0")));

    // The newest three of four, though the count says four.
    QStringList notes;
    for (const StudentCardEntry& note : adaCard.notes)
        notes.append(note.text);
    // Newest first and cut at three, so "Note 1" is the one left out.
    EXPECT_EQ(notes, (QStringList{"Note 4", "Note 3", "Note 2"}));
    QStringList contacts;
    for (const StudentCardEntry& contact : adaCard.contacts)
        contacts.append(contact.title + " / " + contact.text);
    QStringList newest;
    // The log is read from its start, so the card has to show the log's first three entries in the
    // same order.
    for (int i = 0; i < 3; ++i)
        newest.append(log[i].summary + " / " + log[i].channel + " \u00B7 " + log[i].direction + " \u00B7 " +
                      log[i].staffName);
    EXPECT_EQ(contacts, newest);

    // A student with nothing but a record: a contact-free newcomer.
    const QString eve = QStringLiteral("eve@student.example");
    // Eve is not among the four seeded students, so studentByEmail has to supply a new record for
    // her address. loadedStudent, used by the delete tests, gives null for an absent student
    // instead.
    store->studentByEmail(eve)->name = QStringLiteral("Eve Newcomer");
    store->notifyListeners();
    settle();
    const QStringList benTexts = paintedTexts(eve);
    for (const char* heading : {"Saved choices", "Requested for application", "Application cases",
                                "Uploaded documents", "Documents sent by staff", "Internal staff notes",
                                "Recent communication"})
        EXPECT_FALSE(benTexts.contains(QString::fromUtf8(heading))) << heading;
}

// The stored value is matched as an address, without regard to case or outer spaces. A plain name
// is not an address, so "Grace Hopper" shows as Unassigned even though an advisor has that name.
TEST_F(StaffStudentsTabTest, TheCounsellorChipNamesOnlyAKnownAdvisorAddress) {
    openTab();
    const struct {
        const char* stored;
        const char* chip;
    } cases[] = {
        {"grace@velmora.example", "Counselor: Grace Hopper"},
        {" Grace@Velmora.example ", "Counselor: Grace Hopper"},
        {"Grace Hopper", "Counselor: Unassigned"},
        {"nobody@velmora.example", "Counselor: Unassigned"},
        {"Unassigned", "Counselor: Unassigned"},
        {"", "Counselor: Unassigned"},
    };
    for (const auto& c : cases) {
        changeStudent(ben, [&](records::StudentRecord& s) { s.assignedCounselor = QString::fromUtf8(c.stored); });
        // The counsellor's chip is the second of three, so the count is checked before it is read.
        ASSERT_EQ(card(ben).chips.size(), 3);
        EXPECT_EQ(card(ben).chips[1], QString::fromUtf8(c.chip)) << c.stored;
    }
}

TEST_F(StaffStudentsTabTest, OnlyTheMainAdministratorHasDeleteAndUpdateCase) {
    const QStringList actions{"Open Chat",   "Upload to Student", "Recommend Courses", "Manage Applications",
                              "Add Staff Note", "Log Contact",     "Assign Task",       "Data Tools"};
    openTab(staffEmail);
    // Ben's card has nothing but these actions, which allows an exact comparison; Ada's adds
    // buttons for her cases and documents.
    EXPECT_EQ(buttonLabels(ben), QStringList{"Update Progress"} + actions);
    EXPECT_TRUE(tab->list()->actionRect(ada, Action::deleteStudent).isEmpty());
    // Deleting a single application case is open to both roles; only deleting the student is
    // reserved.
    EXPECT_FALSE(tab->list()->actionRect(ada, Action::deleteCase, 1).isEmpty());

    await(store->signOut());
    await(store->signInStaff(adminEmail, QString::fromUtf8(consultancy::password)));
    // A new tab, because the role was given to the old one when it was made.
    showTab(true);
    EXPECT_EQ(buttonLabels(ben), QStringList({"Delete", "Update Case"}) + actions);
    EXPECT_FALSE(tab->list()->actionRect(ada, Action::deleteCase, 1).isEmpty());
}

// How a confirmation is answered.
enum class Answer { yes, cancel, dismiss };

// Dismissing finishes the dialog without pressing anything. The other answers look for the button
// by its text, and yes takes that text from the dialog's primary action, so the helper serves both
// "Delete" and "Delete student".
void answer(ui::Dialog* dialog, Answer answer) {
    ASSERT_NE(dialog, nullptr);
    if (answer == Answer::dismiss) {
        dialog->finish();
    } else {
        const QString text = answer == Answer::cancel ? QStringLiteral("Cancel") : dialog->primaryAction()->text();
        QAbstractButton* button = nullptr;
        for (auto* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == text)
                button = b;
        ASSERT_NE(button, nullptr) << text.toStdString();
        // Does not settle afterwards; the callers wait for the outcome themselves.
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

TEST_F(StaffStudentsTabTest, DeletingACaseAsksFirstAndOnlyYesRemovesIt) {
    openTab();
    // Yes comes last because it removes the case that the two refusals need to find still in
    // place.
    for (Answer given : {Answer::cancel, Answer::dismiss, Answer::yes}) {
        press(ada, Action::deleteCase, 1);
        ui::Dialog* asked = dialog();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->title(), QStringLiteral("Delete application case?"));
        EXPECT_TRUE(texts(asked).contains(
            QStringLiteral("Remove University of Leeds \u00B7 MSc Computer Science from Ada Lovelace?")));
        EXPECT_EQ(asked->primaryAction()->text(), QStringLiteral("Delete"));
        answer(asked, given);
        if (given != Answer::yes) {
            settle();
            // Cancelling and dismissing must both leave the store's two cases as they were and
            // show no message.
            EXPECT_EQ(store->loadedStudent(ada)->applicationCases.size(), 2);
            EXPECT_TRUE(messages().isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return message() == "University of Leeds \u00B7 MSc Computer Science was removed."; }));
        EXPECT_EQ(store->loadedStudent(ada)->applicationCases.size(), 1);
        EXPECT_EQ(card(ada).cases.size(), 1);
    }
}

TEST_F(StaffStudentsTabTest, DeletingAStudentAsksWithARedButtonAndOnlyYesDeletes) {
    // Only the main administrator's cards have this button.
    openTab(adminEmail);
    for (Answer given : {Answer::cancel, Answer::dismiss, Answer::yes}) {
        press(ben, Action::deleteStudent);
        ui::Dialog* asked = dialog();
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(asked->title(), QStringLiteral("Delete student record?"));
        EXPECT_TRUE(texts(asked).contains(
            QStringLiteral("This will remove Ben Okafor from student records, applications, support cases, "
                           "consultations, notes, chat, and linked staff logs. This action cannot be undone.")));
        EXPECT_EQ(asked->primaryAction()->text(), QStringLiteral("Delete student"));
        // The property stands for the red button here; no colour is compared.
        EXPECT_EQ(asked->primaryAction()->property("destructive").toBool(), true);
        answer(asked, given);
        if (given != Answer::yes) {
            settle();
            EXPECT_NE(store->loadedStudent(ben), nullptr);
            EXPECT_TRUE(messages().isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return message() == "Ben Okafor was deleted from student records."; }));
        // loadedStudent gives null once the record is gone, and the card leaves the list with it.
        EXPECT_EQ(store->loadedStudent(ben), nullptr);
        EXPECT_EQ(shownEmails(), (QStringList{ada, chioma, dev}));
    }
}

TEST_F(StaffStudentsTabTest, DocumentRowsAskForTheirAddressOnceAndDownloadThroughTheOpener) {
    openTab();
    // A blank file name is never asked for; a file storage does not have has no address.
    changeStudent(ada, [](records::StudentRecord& s) {
        // Beside the seeded passport, one upload names a file that storage lacks and one has a
        // blank name, so the three rows take three different paths.
        s.uploadedDocuments.set(QStringLiteral("Academic transcripts"), QStringLiteral("missing.pdf"));
        s.uploadedDocuments.set(QStringLiteral("CV / Resume"), QStringLiteral("  "));
    });
    // Checked before any waiting: a blank name is unavailable from the start and does not pass
    // through loading.
    EXPECT_EQ(card(ada).uploads[2].state, State::unavailable);
    // repaint() draws at once instead of at the next turn of the event loop. The wait below then
    // lasts until no row is loading.
    tab->list()->viewport()->repaint();
    ASSERT_TRUE(waitUntil([&] { return documentsSettled(ada); }));
    const StudentCard& shown = card(ada);
    ASSERT_EQ(shown.uploads.size(), 3);
    EXPECT_EQ(shown.uploads[0].label, QStringLiteral("Passport copy"));
    EXPECT_EQ(shown.uploads[0].state, State::ready);
    EXPECT_EQ(shown.uploads[1].state, State::unavailable);
    ASSERT_EQ(shown.shared.size(), 1);
    EXPECT_EQ(shown.shared[0].label, consultancy::adaOfferLetterTitle);
    EXPECT_TRUE(shown.shared[0].detail.endsWith(QStringLiteral(" \u00B7 from Main Admin")));
    EXPECT_EQ(shown.shared[0].state, State::ready);
    const int asked = tab->addressRequests();
    // Three requests: the passport, the missing transcript and the shared offer letter. The blank
    // CV adds none.
    EXPECT_EQ(asked, 3);
    QStringList controls = buttonLabels(ada);
    // Document buttons come last on the card, the three uploads before the one shared file.
    EXPECT_EQ(controls.mid(controls.size() - 4),
              (QStringList{"Download", "Unavailable", "Unavailable", "Download"}));

    // Refreshes and repaints ask nothing again.
    for (int i = 0; i < 3; ++i) {
        // The value differs on each pass, so the card really changes and the tab cannot skip the
        // refresh.
        changeStudent(ada, [i](records::StudentRecord& s) { s.visaStatus = QStringLiteral("Step %1").arg(i); });
        tab->list()->viewport()->repaint();
        settle();
    }
    EXPECT_EQ(tab->addressRequests(), asked);

    press(ada, Action::uploadedDocument, 0);
    ASSERT_EQ(opened.size(), 1);
    // The address is a local file, as the storage root is a folder.
    EXPECT_TRUE(opened.first().isLocalFile());
    EXPECT_TRUE(opened.first().toLocalFile().endsWith(consultancy::adaPassportFile));
    press(ada, Action::sharedDocument, 0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened.last().toLocalFile().endsWith(QStringLiteral("leeds_offer.pdf")));
    EXPECT_TRUE(messages().isEmpty());

    // From here the opener still records the address but answers that it failed, which has to
    // bring up the failure message.
    opens = false;
    press(ada, Action::sharedDocument, 0);
    EXPECT_EQ(message(), ExternalResourceButton::failureMessage);
    press(ada, Action::uploadedDocument, 1);
    EXPECT_EQ(message(), StaffStudentsTab::uploadNotReadyMessage);
    // Two successful openings and the refused one make three. The unavailable upload showed its
    // message without calling the opener.
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(StaffStudentsTabTest, AStoreChangeKeepsTheScrollAndTheSearchFieldsTextFocusAndCaret) {
    openTab();
    resizeWindow(1280, 600);
    QLineEdit* field = tab->searchField()->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("e"));
    // Puts the caret before the "e". Setting the text again would move it to the end, so position
    // 0 at the end of the test shows the field was left alone.
    QTest::keyClick(field, Qt::Key_Home);
    ASSERT_EQ(shownEmails().size(), 4);
    QScrollBar* scroll = page->verticalScrollBar();
    // Without this much range the scroll bar would cut 300 down to its maximum and the later
    // comparison would mean nothing.
    ASSERT_GT(scroll->maximum(), 300);
    scroll->setValue(300);
    settle();
    const QString before = card(ada).shown();

    // A real write through the store this time, so the refresh arrives the way it does in use.
    await(store->addStaffNoteAndSync({.studentEmail = ada,
                                      .authorEmail = staffEmail,
                                      .authorName = QStringLiteral("Lee Chen"),
                                      .note = QStringLiteral("Called about the deposit.")}));
    ASSERT_TRUE(waitUntil([&] { return card(ada).shown() != before; }));
    settle();
    EXPECT_EQ(card(ada).notes.first().text, QStringLiteral("Called about the deposit."));
    EXPECT_EQ(scroll->value(), 300);
    EXPECT_EQ(field->text(), QStringLiteral("e"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->cursorPosition(), 0);
}

TEST_F(StaffStudentsTabTest, AStoreChangeRedrawsOnlyTheCardsItChanges) {
    openTab();
    // Ada's document addresses arrive from the backend on their own; under load, after the spy starts.
    ASSERT_TRUE(waitUntil([&] { return documentsSettled(ada); }));
    settle();
    const StudentCardModel* cards = tab->list()->cards();
    // The spies start only after the addresses have settled, since those would add changes of
    // their own.
    QSignalSpy changed(cards, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(cards, &QAbstractItemModel::modelReset);
    changeStudent(ben, [](records::StudentRecord& s) { s.visaStatus = QStringLiteral("Biometrics booked"); });
    ASSERT_EQ(changed.size(), 1);
    // The signal's first argument is the top left index of the changed range, which gives the row.
    EXPECT_EQ(changed.first().first().value<QModelIndex>().row(), cards->rowOf(ben));
    EXPECT_EQ(card(ben).lastLine,
              QStringLiteral("Visa: Biometrics booked | Accommodation: Not started | Jobs: Not started"));

    // A notification that changes nothing shown, and a change of something no card shows.
    store->notifyListeners();
    settle();
    changeStudent(chioma, [](records::StudentRecord& s) { s.marketingOptIn = !s.marketingOptIn; });
    // Still the one signal from Ben's change: the tab compares what a card shows, so neither
    // notification reaches the view.
    EXPECT_EQ(changed.size(), 1);
    // A reset would redraw all the cards, even if their contents were the same.
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(StaffStudentsTabTest, EachButtonOpensItsDialogOrTheChat) {
    openTab();
    const struct {
        Action action;
        int item;
        std::function<bool(ui::Dialog*)> opened;
    } cases[] = {
        {Action::updateCase, 0, [](ui::Dialog* d) { return qobject_cast<StudentCaseDialog*>(d) != nullptr; }},
        {Action::uploadToStudent, 0,
         [](ui::Dialog* d) { return qobject_cast<StaffUploadDocumentDialog*>(d) != nullptr; }},
        {Action::recommendCourses, 0,
         [](ui::Dialog* d) { return qobject_cast<StaffCourseRecommendationDialog*>(d) != nullptr; }},
        {Action::manageApplications, 0,
         [](ui::Dialog* d) { return qobject_cast<StudentApplicationManagerDialog*>(d) != nullptr; }},
        {Action::addStaffNote, 0, [](ui::Dialog* d) { return qobject_cast<StaffNoteDialog*>(d) != nullptr; }},
        {Action::logContact, 0, [](ui::Dialog* d) { return qobject_cast<CommunicationLogDialog*>(d) != nullptr; }},
        {Action::assignTask, 0, [](ui::Dialog* d) { return qobject_cast<StaffTaskEditorDialog*>(d) != nullptr; }},
        {Action::dataTools, 0,
         [](ui::Dialog* d) { return qobject_cast<StudentDataOperationsDialog*>(d) != nullptr; }},
        {Action::editCase, 1,
         [](ui::Dialog* d) { return qobject_cast<StudentApplicationManagerDialog*>(d) != nullptr; }},
    };
    // The last row of the table edits one case and expects the same dialog as managing them all;
    // its item 1 selects the second case.
    for (const auto& c : cases) {
        press(ada, c.action, c.item);
        // With no dialog open the cast of null gives null, so the row fails without crashing.
        EXPECT_TRUE(c.opened(dialog())) << int(c.action);
        closeDialogs();
    }
    // Comes last because the chat is a page pushed over the tab, not a dialog that closeDialogs
    // could remove.
    press(ada, Action::openChat);
    auto* chat = qobject_cast<DirectChatPage*>(stack->pages().last());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->studentEmail(), ada);
}

TEST_F(StaffStudentsTabTest, TheKeyboardWalksTheCardButtonsAndKeepsTheRingThroughARefresh) {
    openTab();
    StudentCaseList* list = tab->list();
    tab->searchField()->lineEdit()->setFocus();
    // The list is a single stop for Tab; inside it the arrow keys move a ring between the painted
    // buttons.
    QTest::keyClick(tab->searchField()->lineEdit(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    // The pair is row and button, so this is the first button on the first card.
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}));
    // Ada's first button is "Update Progress": Enter opens the case dialog.
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_NE(qobject_cast<StudentCaseDialog*>(dialog()), nullptr);
    closeDialogs();
    // Focus is given back by hand after the dialog. The ring is still on button 0, so five steps
    // right reach button 5, "Add Staff Note".
    list->setFocus(Qt::OtherFocusReason);

    // Along the actions to "Add Staff Note", then Space.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(list, Qt::Key_Right);
    QTest::keyClick(list, Qt::Key_Space);
    settle();
    EXPECT_NE(qobject_cast<StaffNoteDialog*>(dialog()), nullptr);
    closeDialogs();
    list->setFocus(Qt::OtherFocusReason);

    // A change that puts a student before Ada keeps the ring on Ada's button.
    changeStudent(ben, [](records::StudentRecord& s) { s.name = QStringLiteral("Aaron Okafor"); });
    // "Aaron" sorts before "Ada", so Ada moves from row 0 to row 1. The ring follows the student
    // and keeps button 5; tied to the row number it would now be on Ben.
    EXPECT_EQ(list->focusedButton(), (ui::FittedListView::ButtonPlace{1, 5}));
    // Down reaches the next card's buttons.
    QTest::keyClick(list, Qt::Key_Down);
    // The order is now Ben, Ada, Chioma, Dev, so row 2 is Chioma's card.
    EXPECT_EQ(list->focusedButton().row, 2);
}

} // namespace
