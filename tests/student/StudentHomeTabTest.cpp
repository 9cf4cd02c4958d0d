/*
 * Checks the student's home tab from three sides: the figures worked out from the store, the cards
 * and tiles that show them, and the sizes these take at given widths. Tests of the whole tab fill
 * the store, open the tab over it and read the result back through the tab's accessors, settling
 * the window first so that layout and redraw are done. The actions handed to the tab only append
 * their key to one list, so comparing that list tells where a card leads. Records are shared with
 * the store and changed in place, so a change made while the tab is open has to be announced
 * before the tab can follow it.
 */
#include "StudentFixture.h"
#include "WindowFixture.h"

#include "shell/AdaptiveWrapGrid.h"
#include "shell/HomeWorkspaceMetricCard.h"
#include "shell/SectionCard.h"
#include "student/StartHereTaskCard.h"
#include "student/StudentHomeTab.h"
#include "student/StudentSetupTaskRow.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Button.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString email = QStringLiteral("ada@student.example");

// Adds the list of run actions and the shortcuts for reading the tab to the window fixture.
// googletest builds a new fixture object for each test, so the list starts empty every time; a
// test that taps several cards in a row clears it between taps.
class StudentHomeTabTest : public WindowFixture {
protected:
    ScopedTheme theme;
    // Which action ran, by its key.
    QStringList ran;

    // Each lambda keeps a pointer to the fixture and appends its own key, so the list shows order
    // and repeats as well: two taps on the same card would leave its key twice, and comparing with
    // a one-entry list also proves that nothing else ran.
    StudentHomeActions actions() {
        StudentHomeActions actions;
        actions.openProfile = [this] { ran << "profile"; };
        actions.openExplore = [this] { ran << "explore"; };
        actions.openDocuments = [this] { ran << "documents"; };
        actions.openConsultation = [this] { ran << "consultation"; };
        actions.openCommunity = [this] { ran << "community"; };
        return actions;
    }
    // A student with a name and nothing else (the store's own new record says "Not set" for the country).
    std::shared_ptr<records::StudentRecord> freshStudent() {
        // The session comes first, so that the record read on the next line is that of a signed-in
        // student.
        StoreTestAccess::setSession(*store, email, records::UserRole::student);
        auto student = store->studentByEmail(email);
        student->name = QStringLiteral("Ada Lovelace");
        student->countryOfOrigin.clear();
        // The assignments above went straight into the store's own record and raised no signal. A
        // tab that is already open learns of them only through this call.
        store->notifyListeners();
        return student;
    }
    // Settling before returning matters to the callers: widths, positions and visibility read
    // earlier would be those of widgets that have not been laid out yet.
    StudentHomeTab* openHome() {
        auto* home = new StudentHomeTab(email, actions());
        open(scrollingStudentPage(home));
        settle();
        return home;
    }
    static QStringList tileValues(StudentHomeTab* home) {
        QStringList values;
        // Values come in the order of the tiles, which the tests compare as one list: profile
        // fields, saved choices, applications, next consultation, documents ready, assigned
        // counsellor.
        for (HomeWorkspaceMetricCard* tile : home->metricTiles()->tiles())
            values << tile->valueLabel()->text();
        return values;
    }
    static QStringList statuses(StudentHomeTab* home) {
        QStringList words;
        // The tab hands its cards out as plain widgets; the static cast holds only as long as each
        // of them is a StartHereTaskCard.
        for (QWidget* card : home->taskCards())
            words << static_cast<StartHereTaskCard*>(card)->status();
        return words;
    }
    // Sends a real mouse click to the centre of a widget that need not be a button, so the
    // widget's own mouse handling is what gets tested. The settle lets anything the click has
    // queued run before the test looks.
    void tap(QWidget* target) {
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
};

TEST_F(StudentHomeTabTest, FiguresOfAFreshAndABusyStudent) {
    freshStudent();
    StudentHomeTab* home = openHome();
    EXPECT_NE(label("Welcome back, Ada"), nullptr);
    EXPECT_EQ(tileValues(home), (QStringList{"2/5", "0", "0", "Not booked", "0/7", "Unassigned"}));
    EXPECT_EQ(home->readyChip(), "0% ready");
    EXPECT_EQ(home->nextStepTitle(), "Complete your profile");
    // Exactly one step is "Next" although all five are open: the first in order takes it and the
    // rest wait as "Pending".
    EXPECT_EQ(statuses(home), (QStringList{"Next", "Pending", "Pending", "Pending", "Pending"}));
    ASSERT_NE(home->nextStepButton(), nullptr);
    EXPECT_EQ(home->nextStepButton()->text(), "Open profile");
    EXPECT_NE(label("0/5 done"), nullptr);

    // The same tab follows the store in place: now the busy student, three of five steps done.
    seedBusyStudent(*store, email);
    settle();
    EXPECT_EQ(tileValues(home),
              (QStringList{"5/5", "1", "1", "Tuesday, 2:00 PM · Grace Hopper", "2/7", "Grace Hopper"}));
    // Three of five steps are done, and 3 / 5 gives the 60%. The chip counts steps, not profile
    // fields, which already stand at 5/5 here.
    EXPECT_EQ(home->readyChip(), "60% ready");
    EXPECT_NE(label("3/5 done"), nullptr);
    // The next step is the first open one in order, not the one after the last done. Step four is
    // done already, yet step three is still open and is chosen, while step five stays "Pending".
    EXPECT_EQ(home->nextStepTitle(), "Upload key documents");
    EXPECT_EQ(statuses(home), (QStringList{"Done", "Done", "Next", "Done", "Pending"}));
    EXPECT_EQ(home->nextStepButton()->text(), "Upload documents");
    click(home->nextStepButton());
    EXPECT_EQ(ran, QStringList{"documents"});
}

TEST_F(StudentHomeTabTest, FiguresCountWhatTheyName) {
    const auto student = seedBusyStudent(*store, email);
    // One row changes the busy student in one respect and reads one figure, so a failure points to
    // a single rule. The figures are turned into text so that counts and names fit the same
    // column.
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<QString(const StudentHomeFigures&)> figure;
        QString expected;
    };
    // The list is a copy, so the new statuses reach the store only when the whole list is set
    // back.
    const auto cancelAll = [this](const char* status) {
        auto consultations = store->consultationsForStudent(email);
        for (auto& consultation : consultations)
            consultation.status = QString::fromUtf8(status);
        StoreTestAccess::setConsultations(*store, consultations);
    };
    // The rows pin how strictly each figure matches. A status counts only when spelled "Scheduled"
    // with that capital. A counsellor has to be stored as the address of a known advisor, so even
    // the right name gives "Unassigned". The first name is the text before the first space,
    // untrimmed, so " Ada Lovelace" gives an empty one. A phone of three spaces counts as unfilled
    // and takes the profile from 5 to 4, while the cleared city and budget take nothing away.
    const Case cases[] = {
        {"a cancelled consultation is not the next one", [&] { cancelAll("Cancelled"); },
         [](const StudentHomeFigures& f) { return f.nextConsultation; }, "Not booked"},
        {"nor one scheduled in other letters", [&] { cancelAll("scheduled"); },
         [](const StudentHomeFigures& f) { return f.nextConsultation; }, "Not booked"},
        {"a counsellor stored as a name", [&] { student->assignedCounselor = "Grace Hopper"; },
         [](const StudentHomeFigures& f) { return f.counsellor; }, "Unassigned"},
        {"a counsellor address no advisor has",
         [&] { student->assignedCounselor = "nobody@velmora.example"; },
         [](const StudentHomeFigures& f) { return f.counsellor; }, "Unassigned"},
        {"a name that begins with a space", [&] { student->name = " Ada Lovelace"; },
         [](const StudentHomeFigures& f) { return f.firstName; }, ""},
        // City, budget and intake are not among the five; the completion score is not the figure.
        {"profile fields are the five named",
         [&] {
             student->currentCity.clear();
             student->budgetRange.clear();
             student->phone = "   ";
         },
         [](const StudentHomeFigures& f) { return QString::number(f.profileFieldCount); }, "4"},
        {"course choices, not shortlisted universities", [&] { student->shortlistedUniversityIds.clear(); },
         [](const StudentHomeFigures& f) { return QString::number(f.courseChoiceCount); }, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding again undoes the previous row's change. The rows write through the pointer taken
        // at the top of the test, so this relies on the seeding refilling the same record; with a
        // new record in its place the changes would go unseen.
        seedBusyStudent(*store, email);
        c.change();
        EXPECT_EQ(c.figure(StudentHomeFigures::of(*store, email)), c.expected);
    }
}

// Starts from the busy student, whose open steps are the documents and the last one, and closes
// both: one more document and one requested university. Then the next-step panel keeps a title and
// a text but has no button, so code that uses the button must expect null.
TEST_F(StudentHomeTabTest, EverythingDoneLeavesNoNextStep) {
    const auto student = seedBusyStudent(*store, email);
    student->uploadedDocuments.set("English test result", "ielts_result.pdf");
    student->applicationRequestUniversityIds = {"leeds"};
    store->notifyListeners();
    StudentHomeTab* home = openHome();
    EXPECT_EQ(home->readyChip(), "100% ready");
    EXPECT_NE(label("5/5 done"), nullptr);
    EXPECT_NE(label("100%"), nullptr);
    EXPECT_EQ(home->nextStepTitle(), "Setup complete");
    EXPECT_NE(label("You have completed the key setup steps. Review your profile and continue where needed."),
              nullptr);
    EXPECT_EQ(home->nextStepButton(), nullptr);
    // The highlight belongs to open steps only, so with none left no card may carry it.
    EXPECT_FALSE(statuses(home).contains("Next"));
    // A done step can still be opened.
    tap(home->taskCards()[0]);
    EXPECT_EQ(ran, QStringList{"profile"});
}

TEST_F(StudentHomeTabTest, TaskCardsOpenWhereTheirStepIsDone) {
    freshStudent();
    StudentHomeTab* home = openHome();
    const QStringList footers{"Open profile", "Choose a course", "Upload documents", "Book consultation",
                              "Open selected courses"};
    // Steps two and five lead to the same place under different footers, so the footer alone does
    // not tell the action; this list, in card order, does.
    const QStringList keys{"profile", "explore", "documents", "consultation", "explore"};
    // An assertion that ends the test, because the loop below indexes five cards, footers and keys
    // without further checks.
    ASSERT_EQ(home->taskCards().size(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* card = static_cast<StartHereTaskCard*>(home->taskCards()[i]);
        EXPECT_EQ(card->footer(), footers[i]);
        ran.clear();
        tap(card);
        EXPECT_EQ(ran, QStringList{keys[i]});
    }
    // The keyboard opens a card too.
    ran.clear();
    home->taskCards()[3]->setFocus();
    // The key goes to the card itself, which was given the focus just before, so no mouse event is
    // involved. Card 3 is the consultation step.
    QTest::keyClick(home->taskCards()[3], Qt::Key_Return);
    EXPECT_EQ(ran, QStringList{"consultation"});
}

// Needs no window: a task and the set of actions go in, and a label with a function to run comes
// out, or nothing. The key alone decides whether there is an action. The label only replaces the
// default wording, so a task with the label "Open step" but no key still resolves to nothing.
TEST(StudentHomeTaskAction, KeyChoosesTheActionAndTheTaskLabelWins) {
    QStringList ran;
    // Filled by position, so the order of the lambdas must match the order of the fields in
    // StudentHomeActions. Two swapped entries would still compile and show up only as wrong keys
    // in the list.
    StudentHomeActions actions{[&] { ran << "profile"; }, [&] { ran << "explore"; },
                               [&] { ran << "documents"; }, [&] { ran << "consultation"; },
                               [&] { ran << "community"; }};
    // A null action means that nothing may be resolved; the shown label is not looked at in that
    // case. Keys match exactly, which is why "Profile" with a capital is among the rows without an
    // action.
    struct Case {
        std::optional<QString> key;
        std::optional<QString> label;
        const char* action;
        const char* shownLabel;
    };
    const Case cases[] = {
        {"profile", std::nullopt, "profile", "Open profile"},
        {"explore", std::nullopt, "explore", "Find universities"},
        {"documents", std::nullopt, "documents", "Upload documents"},
        {"consultation", std::nullopt, "consultation", "Book consultation"},
        {"community", std::nullopt, "community", "Open community"},
        {"explore", "Open selected courses", "explore", "Open selected courses"},
        {"Profile", "Open profile", nullptr, nullptr},
        {"support", std::nullopt, nullptr, nullptr},
        {std::nullopt, "Open step", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.value_or("(none)").toStdString());
        const StudentSetupTask task("Task", "Description", false, "school", c.label, c.key);
        const auto resolved = resolveTaskAction(task, actions);
        // Has to be an assertion, not an expectation: it stops the test when an action is missing,
        // before the result is dereferenced below.
        ASSERT_EQ(resolved.has_value(), c.action != nullptr);
        if (!resolved)
            continue;
        EXPECT_EQ(resolved->label, c.shownLabel);
        ran.clear();
        resolved->run();
        EXPECT_EQ(ran, QStringList{c.action});
    }
}

TEST_F(StudentHomeTabTest, CardsAndRowsShowTheirStatus) {
    // An invalid border colour marks a row whose border is not checked, which is so for the
    // pending ones.
    struct Case {
        bool done;
        bool highlighted;
        bool action;
        const char* status;
        const char* footer;
        QColor border;
    };
    // Done outranks everything for the status, then the highlight gives "Next", and the rest is
    // "Pending". The footer follows another rule: with an action it shows the action's label even
    // on a done card, and without one it reads "Completed" or "Open step".
    const Case cases[] = {
        {true, false, false, "Done", "Completed", QColor(0xB9, 0xD9, 0xD3)},
        {false, true, false, "Next", "Open step", QColor(0xE7, 0xC7, 0x90)},
        {false, false, false, "Pending", "Open step", QColor()},
        {true, false, true, "Done", "Book consultation", QColor(0xB9, 0xD9, 0xD3)},
        {false, false, true, "Pending", "Book consultation", QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.action ? " with action" : ""));
        // The task carries neither label nor key, so whatever the card can do comes from the
        // function and label given to its constructor.
        const StudentSetupTask task("Book a consultation", "Use a consultation.", c.done, "calendar_month",
                                    std::nullopt, std::nullopt);
        int runs = 0;
        // The card has no parent and lives on the stack, so it ends with each round. The counter
        // is declared before it because the card's function refers to the counter.
        StartHereTaskCard card(task, c.highlighted,
                               c.action ? std::function<void()>([&] { ++runs; }) : nullptr,
                               c.action ? std::optional<QString>("Book consultation") : std::nullopt);
        // A fixed size makes the centre that the tap aims at a definite point inside the card.
        card.resize(280, 230);
        card.show();
        settle();
        EXPECT_EQ(card.status(), c.status);
        EXPECT_EQ(card.footer(), c.footer);
        EXPECT_EQ(card.hasAction(), c.action);
        tap(&card);
        EXPECT_EQ(runs, c.action ? 1 : 0) << "only a card with an action is tappable";

        // The row takes no action, only the task and the highlight, and has to agree with the card
        // on the status and, where one is given, the border.
        StudentSetupTaskRow row(task, c.highlighted);
        EXPECT_EQ(row.status(), c.status);
        if (c.border.isValid()) {
            EXPECT_EQ(card.borderColor(), c.border);
            EXPECT_EQ(row.borderColor(), c.border);
        }
    }
}

TEST_F(StudentHomeTabTest, TaskGridColumnsAndTilesFollowItsWidthAndNothingIsCut) {
    freshStudent();
    StudentHomeTab* home = openHome();
    AdaptiveWrapGrid* grid = home->taskGrid();
    struct Case {
        int width;
        int columns;
        double aspect;
    };
    // Each pair of rows stands on both sides of a limit: four columns from 1240, three from 860,
    // two from 420, one below. The ratio changes with the column count, but three and four columns
    // share 1.28.
    const Case cases[] = {
        {1240, 4, 1.28}, {1239, 3, 1.28}, {860, 3, 1.28}, {859, 2, 1.18}, {420, 2, 1.18}, {419, 1, 1.42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(grid->columnsAt(c.width), c.columns);
        // The gaps of 12 lie only between columns. At 1240 with four columns that is (1240 - 36) /
        // 4 = 301.
        EXPECT_DOUBLE_EQ(grid->tileWidthAt(c.width), (c.width - (c.columns - 1) * 12.0) / c.columns);
        // Integer division rounded up: five cards in four columns make (5 + 3) / 4 = 2 rows. At
        // width 1240 the least height is then 2 * 235 + 12 = 482, as 301 / 1.28 rounds to 235.
        const int rows = (5 + c.columns - 1) / c.columns;
        // At least the ratio's height per row; more only where a card's text needs it.
        EXPECT_GE(grid->heightForWidth(c.width),
                  rows * std::lround(grid->tileWidthAt(c.width) / c.aspect) + (rows - 1) * 12);
    }
    // In the window, the cards sit on that arrangement of the grid's own width.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        settle();
        // The page leaves the grid less than the window's width, so the column count is asked for
        // the grid's own width and not derived from the window.
        const int width = grid->width();
        const int columns = grid->columnsAt(width);
        const QList<QWidget*> cards = home->taskCards();
        // Widgets have whole-pixel sizes while the computed tile width is a fraction, hence the
        // tolerance of one.
        EXPECT_NEAR(cards[0]->width(), grid->tileWidthAt(width), 1);
        // The first card of the second row starts it at the left, below the first row.
        EXPECT_EQ(cards[columns]->x(), 0);
        EXPECT_EQ(cards[columns]->y(), cards[0]->height() + 12);
        // Picks the same ratio per column count as the table above. The height may be greater,
        // because a card grows when its text needs the room.
        EXPECT_GE(cards[0]->height(), std::lround(grid->tileWidthAt(width) / (columns == 1   ? 1.42
                                                                              : columns == 2 ? 1.18
                                                                                             : 1.28)));
        // Nothing of the overview is cut: each metric tile lies inside the card that holds it.
        for (HomeWorkspaceMetricCard* tile : home->metricTiles()->tiles()) {
            QWidget* card = home->metricTiles()->parentWidget();
            // A tile's own position is relative to its parent, so it is mapped into the card's
            // coordinates before the two rectangles can be compared.
            const QRect inCard(tile->mapTo(card, QPoint()), tile->size());
            EXPECT_TRUE(card->rect().contains(inCard)) << inCard.bottom() << " in " << card->height();
        }
    }
}

TEST_F(StudentHomeTabTest, MetricTilesFollowTheirWidthAndTheWindow) {
    seedBusyStudent(*store, email);
    struct Case {
        int window;
        int width;
        double tileWidth;
        int perRow;
        // The height the ratio gives, before a tile's content asks for more.
        double ratioHeight;
    };
    // Rows wrap at every width: no tile is left out of view. Wrapped rows of a wide window are as high
    // as a 172 px tile, however wide their tiles.
    const Case cases[] = {
        {1280, 1080, (1080 - 60) / 6.0, 6, (1080 - 60) / 6.0 / 1.18},
        {1280, 1079, (1079 - 24) / 3.0, 3, 172 / 1.18},
        {1024, 900, (900 - 24) / 3.0, 3, 172 / 1.18},
        {760, 540, (540 - 24) / 3.0, 3, 172 / 1.18},
        {760, 539, (539 - 12) / 2.0, 2, 172 / 1.18},
        {759, 700, (700 - 12) / 2.0, 2, (700 - 12) / 2.0 / 1.45},
        {390, 300, (300 - 12) / 2.0, 2, (300 - 12) / 2.0 / 1.45},
    };
    // Window and tile width vary separately because both count. In one row, or in a window
    // narrower than 760, the ratio applies to the real tile width: (700 - 12) / 2 = 344, and 344 /
    // 1.45 gives 237. Wrapped rows in a window of 760 or more use 172 / 1.18, so 146, even when
    // the tiles are 351 wide.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + " / " + std::to_string(c.width));
        resizeWindow(c.window, 800);
        auto* page = open(new QWidget);
        QList<HomeWorkspaceMetricCard*> cards;
        for (const char* name : {"Profile", "Saved choices", "Applications", "Next consultation",
                                 "Documents ready", "Assigned counsellor"})
            cards << new HomeWorkspaceMetricCard(name, "3", ui::icons::folder_copy);
        auto* tiles = new HomeMetricTiles(cards, page);
        tiles->resize(c.width, tiles->heightForWidth(c.width));
        tiles->show();
        settle();
        // The height is asked for a second time because the first answer was given before the
        // tiles were shown, and a tile's content height may differ once it is.
        tiles->resize(c.width, tiles->heightForWidth(c.width));
        settle();
        EXPECT_EQ(tiles->columnsAt(c.width), c.perRow);
        for (int i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(cards[i]->width(), c.tileWidth, 1);
            // Tiles fill row by row. With three per row tile 4 has column 4 % 3 = 1 and row 4 / 3
            // = 1, so it stands one tile and one gap in from the left and one row down.
            EXPECT_NEAR(cards[i]->x(), (i % c.perRow) * (c.tileWidth + 12), 1);
            EXPECT_EQ(cards[i]->y(), (i / c.perRow) * (cards[0]->height() + 12));
            EXPECT_EQ(cards[i]->height(), cards[0]->height());
            EXPECT_GE(cards[i]->height(), std::lround(c.ratioHeight));
            EXPECT_LE(cards[i]->geometry().right(), c.width) << "inside the width, none scrolled away";
            // The label whole: not cut, its lines all shown.
            EXPECT_FALSE(cards[i]->label()->isElided()) << cards[i]->label()->text().toStdString();
        }
        // The ratio holds unless the content needs more; then no more than the content needs.
        int needed = int(std::lround(c.ratioHeight));
        // The tallest content decides for all tiles, since they share one height. It is measured
        // at the tile width cut to whole pixels.
        for (HomeWorkspaceMetricCard* card : cards)
            needed = std::max(needed, AdaptiveWrapGrid::contentHeight(card, int(c.tileWidth)));
        EXPECT_EQ(cards[0]->height(), needed);
        // Takes this round's page away, so the next one starts from the same stack.
        stack->pop();
        settle();
    }
}

TEST_F(StudentHomeTabTest, ChatCardOnWideWindowsPreviewsTheOldestThree) {
    // The fifth message is appended at the end of the list, and the preview below must not change
    // for it: it shows the first three entries, not the latest ones.
    const auto student = seedBusyStudent(*store, email);
    student->directMessages.append({"grace@velmora.example",
                                    "Grace Hopper",
                                    "A fifth message.",
                                    cloud::Clock::dateTime(),
                                    true,
                                    {},
                                    {}});
    store->notifyListeners();
    resizeWindow(759, 800);
    StudentHomeTab* home = openHome();
    // Asks whether the card itself is hidden inside the tab, whatever the state of the window
    // around it. The limit lies between 759 and 760, and the card has to follow a resize without
    // the tab being opened again.
    EXPECT_FALSE(home->chatCard()->isVisibleTo(home));
    resizeWindow(760, 800);
    EXPECT_TRUE(home->chatCard()->isVisibleTo(home));

    QStringList shown;
    for (QWidget* row : home->chatCard()->findChildren<QWidget*>("chatPreviewRow"))
        for (QLabel* text : row->findChildren<QLabel*>())
            if (text->text().contains(' '))
                shown << text->text();
    EXPECT_EQ(shown, (QStringList{"Ada Lovelace",
                                  "Hello! Could you check whether my transcript is enough for the MSc?",
                                  "2h ago", "Grace Hopper",
                                  "It is. Please also send the English test result when you have it.",
                                  "1h ago", "Ada Lovelace", "Here it is.", "30m ago"}));
    EXPECT_NE(label("Chat directly with your assigned staff member about documents, offers, and next steps."),
              nullptr);
    click(button("Open Private Chat"));
    // The tab and the chat opened over it make two pages; the pop below returns to the tab for the
    // empty case.
    EXPECT_EQ(stack->depth(), 2);

    stack->pop();
    student->directMessages.clear();
    store->notifyListeners();
    settle();
    EXPECT_NE(label("No direct staff messages yet."), nullptr);
    // The rows of the earlier messages must be gone, not just joined by the text for an empty
    // list.
    EXPECT_TRUE(home->chatCard()->findChildren<QWidget*>("chatPreviewRow").isEmpty());
}

} // namespace
