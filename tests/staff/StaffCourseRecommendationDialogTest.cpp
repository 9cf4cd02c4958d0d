/*
 * Drives the dialog in which a staff member picks a university, ticks some of its courses and
 * sends them to a student as recommendations. Each test starts from the same four stored
 * universities, opens the dialog for Ada and works it through its real widgets: drop-down, search
 * field, check boxes and buttons. What was sent is read back from the student's record in the
 * store, and the outcome shown to the user from the window's messages. Opening and sending run in
 * the event loop, so the helpers settle it, and tests wait for the dialog to close before reading
 * results.
 */
#include "StaffPageFixture.h"

#include "staff/StaffCourseRecommendationDialog.h"
#include "ui/Choice.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The small b is deliberate: by code unit 'Z' (0x5A) comes before 'b' (0x62), so this name sorts
// after "Zeta University", where a dictionary would put it first.
const QString bristol = QStringLiteral("bristol Institute");
const QString zeta = QStringLiteral("Zeta University");

records::Course course(const QString& name, const QString& level, const QString& duration,
                       const QStringList& tags = {}) {
    records::Course made;
    made.name = name;
    made.level = level;
    made.duration = duration;
    // Each course shares this summary, so the word "year" alone would match them all. Its last
    // word and full stop are what the query "year. robotics" joins to the tag that follows.
    made.summary = QStringLiteral("Taught on campus with a placement year.");
    made.tags = tags;
    return made;
}

records::University university(const QString& id, const QString& name, bool published,
                               std::vector<records::Course> courses) {
    records::University made;
    made.id = id;
    made.name = name;
    made.city = QStringLiteral("Bristol");
    made.isPublished = published;
    // The courses are taken by value and moved in, so the caller's list is left unchanged if it
    // was passed as a copy.
    made.courses = std::move(courses);
    return made;
}

// Course 01 to Course 25, in that order: the 23rd is tagged "Robotics", the 24th has no facts at all and
// the 25th only a duration padded with spaces.
std::vector<records::Course> twentyFiveCourses() {
    std::vector<records::Course> courses;
    for (int i = 1; i <= 25; ++i) {
        // Two digits with a leading zero keep "Course 02" out of a search for "course 2", which
        // then finds only 20 to 25.
        const QString name = QStringLiteral("Course %1").arg(i, 2, 10, QLatin1Char('0'));
        if (i == 23)
            courses.push_back(course(name, "MSc", "1 year", {"Robotics"}));
        else if (i == 24)
            courses.push_back(course(name, "", ""));
        else if (i == 25)
            courses.push_back(course(name, " ", "  2 years "));
        else
            courses.push_back(course(name, i % 2 ? "BSc" : "MSc", i % 2 ? "3 years" : "1 year"));
    }
    return courses;
}

// A box is known by its accessible name, as the name a user sees is a label of its own in the same
// row.
QStringList names(const QList<QCheckBox*>& boxes) {
    QStringList shown;
    for (const QCheckBox* box : boxes)
        shown.append(box->accessibleName());
    return shown;
}

// Must pad the numbers as twentyFiveCourses() does, or no expected name would match.
QStringList courseNames(std::initializer_list<int> numbers) {
    QStringList made;
    for (int i : numbers)
        made.append(QStringLiteral("Course %1").arg(i, 2, 10, QLatin1Char('0')));
    return made;
}

// Adds to the staff page fixture a catalogue of four universities and helpers that work the dialog
// as a user would. The helpers that act on the dialog settle the event loop before they return, so
// a test can check the result on its next line.
class StaffCourseRecommendationDialogTest : public StaffPageFixture {
protected:
    // The empty widget the dialog is opened from; openDialog() makes a new one for each call.
    QWidget* page = nullptr;

    // The base set-up comes first because signing in and the store both depend on it.
    void SetUp() override {
        StaffPageFixture::SetUp();
        signInToConsultancy();
        // Published and unpublished universities as the catalogue administration stores them; names
        // whose code-unit order differs from a dictionary's (capitals before small letters).
        for (const records::University& entry :
             {university("zeta", zeta, true, {course("Law", "LLB", "3 years")}),
              university("hidden", QStringLiteral("Hidden College"), false, {course("Art", "BA", "3 years")}),
              university("bristol", bristol, true, twentyFiveCourses()),
              university("aston", QStringLiteral("Aston University"), true, {course("Design", "BA", "3 years")})})
            await(store->upsertUniversity(entry));
        // Waits for all four, the unpublished one included, so a dialog opened next does not start
        // from a partly filled catalogue.
        ASSERT_TRUE(waitUntil([&] { return store->universities().size() == 4; }));
    }

    StaffCourseRecommendationDialog* openDialog() {
        page = open(new QWidget);
        // Started detached and not awaited, so the test goes on while the dialog is still up and
        // can act on it.
        store->startDetached(StaffCourseRecommendationDialog::open(page, consultancy::ada,
                                                                   QStringLiteral("Ada Lovelace")),
                             QStringLiteral("test"), QStringLiteral("dialog"));
        settle();
        // Null when no dialog is open or it is of another type, which is why each test asserts the
        // result before using it.
        return qobject_cast<StaffCourseRecommendationDialog*>(ui::openDialog(&window));
    }

    // The method is const, which makes the window const here too, while ui::openDialog takes a
    // plain QWidget pointer; the cast only bridges that.
    bool closed() const { return ui::openDialog(const_cast<QWidget*>(&window)) == nullptr; }

    // Picks the university from the drop-down as a user would.
    static void choose(StaffCourseRecommendationDialog* dialog, const QString& name) {
        QComboBox* box = dialog->universityChoice()->comboBox();
        const int index = box->findText(name);
        // A failed ASSERT leaves only this helper, not the test that called it, so later checks
        // may fail as well. The message names the university that was not offered.
        ASSERT_GE(index, 0) << name.toStdString();
        // Setting the index in code does not send activated, which Qt keeps for a user's choice,
        // so it is emitted by hand. It is also sent when the index stays the same, as when a user
        // picks the entry already shown.
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        settle();
    }

    static void search(StaffCourseRecommendationDialog* dialog, const QString& query) {
        QLineEdit* edit = dialog->searchField()->lineEdit();
        // With everything selected, the first key typed replaces the old query. An empty query has
        // no key to type, so Backspace removes the selection instead.
        edit->selectAll();
        if (query.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, query);
        settle();
    }

    // Null means that the course has no row at present, because the search hides it or because it
    // lies beyond the first twenty. Tests rely on that to check hiding.
    static QCheckBox* box(StaffCourseRecommendationDialog* dialog, const QString& name) {
        for (QCheckBox* shown : dialog->courseBoxes())
            if (shown->accessibleName() == name)
                return shown;
        return nullptr;
    }

    // Needs Ada's record loaded in the store. The names come in stored order, which puts the
    // recommendation added last at the front.
    QStringList recommendedToAda() const {
        QStringList recommended;
        for (const records::StaffCourseRecommendation& entry :
             store->loadedStudent(consultancy::ada)->staffCourseRecommendations)
            recommended.append(entry.courseName);
        return recommended;
    }
};

TEST_F(StaffCourseRecommendationDialogTest, OffersThePublishedUniversitiesInCodeUnitOrderWithNothingChosen) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Recommend courses");
    EXPECT_NE(label("Pick a university and a few courses to recommend to Ada Lovelace.", dialog), nullptr);
    QStringList offered;
    for (const ui::Choice::Option& option : dialog->universityChoice()->options())
        offered.append(option.text);
    // Three of the four stored: "Hidden College" is unpublished and left out. The order is by
    // first code unit, 'A', 'Z', then 'b'.
    EXPECT_EQ(offered, (QStringList{"Aston University", zeta, bristol}));
    EXPECT_EQ(dialog->universityChoice()->options().first().value, "aston");
    // Index -1 is a combo box with no entry chosen, so the user has to pick a university even
    // though the first one is known.
    EXPECT_EQ(dialog->universityChoice()->comboBox()->currentIndex(), -1);
    // Without a university there is no search, no list and no note, and nothing to send.
    EXPECT_FALSE(dialog->searchField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->noteField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
}

// The search matches one piece of the lower-cased name, level, duration, summary and tags joined by
// single spaces; the list shows at most twenty, in catalogue order.
TEST_F(StaffCourseRecommendationDialogTest, TheListShowsTwentyMatchingCoursesAndTheSearchReachesTheRest) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    ASSERT_TRUE(dialog->searchField()->isVisibleTo(dialog));
    // The university has 25 courses, so the last five can be reached only by searching.
    EXPECT_EQ(names(dialog->courseBoxes()), courseNames({1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_LE(dialog->courseBox()->height(), 280);

    // The query is trimmed, put in small letters and taken literally: read as a pattern, "(.*)"
    // would match everything, but it finds nothing. "msc 1 year" finds the even courses up to 22
    // and also 23, yet not 24, which has no level or duration. A query of blanks counts as no
    // search and brings the first twenty back.
    const struct {
        const char* query;
        QStringList shown;
    } cases[] = {
        {"course 2", courseNames({20, 21, 22, 23, 24, 25})},
        {"  ROBOTICS ", courseNames({23})},
        // Across fields: the level, then the duration.
        {"msc 1 year", courseNames({2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 23})},
        {"year. robotics", courseNames({23})},
        {"(.*)", {}},
        {"<b>course</b>", {}},
        {"   ", courseNames({1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                             11, 12, 13, 14, 15, 16, 17, 18, 19, 20})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.query);
        search(dialog, QString::fromUtf8(row.query));
        EXPECT_EQ(names(dialog->courseBoxes()), row.shown);
        // The empty label exists exactly when no row is shown, so it is checked in both directions
        // for each query.
        EXPECT_EQ(dialog->emptyLabel() != nullptr, row.shown.isEmpty());
    }
    // The last query of the table lists courses again, so an empty result has to be made once more
    // before the label can be read.
    search(dialog, "(.*)");
    ASSERT_NE(dialog->emptyLabel(), nullptr);
    EXPECT_EQ(dialog->emptyLabel()->text(), "No matching courses found for this search.");
    EXPECT_TRUE(dialog->emptyLabel()->isVisibleTo(dialog));
}

TEST_F(StaffCourseRecommendationDialogTest, ARowShowsTheNameOverItsTrimmedFactsAndAClickOnTheTextsTicksIt) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    // Courses 23 to 25 lie past the first twenty, so without this search they would have no rows
    // to look at.
    search(dialog, "course 2");
    // Facts are trimmed and blank ones dropped before they are joined. Course 25 has the level " "
    // and the duration "  2 years ", which leaves "2 years" with no separator in front; course 24
    // has nothing left and so no second text.
    const struct {
        int course;
        QStringList texts;
    } rows[] = {{23, {"Course 23", "MSc · 1 year"}}, {24, {"Course 24"}}, {25, {"Course 25", "2 years"}}};
    for (const auto& row : rows) {
        QCheckBox* shown = box(dialog, courseNames({row.course}).first());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(texts(shown->parentWidget()), row.texts);
        // Plain text keeps markup in a stored name or fact from being drawn as formatting.
        for (QLabel* text : shown->parentWidget()->findChildren<QLabel*>())
            EXPECT_EQ(text->textFormat(), Qt::PlainText);
    }

    QCheckBox* target = box(dialog, "Course 23");
    QLabel* name = label("Course 23", target->parentWidget());
    ASSERT_NE(name, nullptr);
    // The click lands on the label and not on the box, so the row itself has to pass it on. The
    // second click below must untick again, which shows that one click toggles once.
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    settle();
    EXPECT_TRUE(target->isChecked());
    // The selection is kept as slugs made from the names, "Course 23" becoming "course-23", and
    // not as the boxes, which come and go with the search.
    EXPECT_EQ(dialog->selectedSlugs(), QSet<QString>{"course-23"});
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    settle();
    EXPECT_FALSE(target->isChecked());
    EXPECT_TRUE(dialog->selectedSlugs().isEmpty());
}

// Ticked courses stay ticked while the search hides them and are sent, in catalogue order, whatever the
// order they were ticked in; the note goes trimmed and the dialog closes with its sentence.
TEST_F(StaffCourseRecommendationDialogTest, SendsEveryTickedCourseAlsoThoseTheSearchHides) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    // Ticked as 03, 01, 25, so neither the order sent nor the order stored can be mistaken for the
    // order of ticking.
    click(box(dialog, "Course 03"));
    click(box(dialog, "Course 01"));
    search(dialog, "course 2");
    ASSERT_EQ(box(dialog, "Course 03"), nullptr);
    click(box(dialog, "Course 25"));
    search(dialog, "");
    EXPECT_TRUE(box(dialog, "Course 03")->isChecked());
    EXPECT_TRUE(box(dialog, "Course 01")->isChecked());
    // At the moment of sending only Course 23 is listed, so none of the three ticked courses has a
    // row.
    search(dialog, "robotics");
    QTest::keyClicks(dialog->noteField()->editor(), "  Strong fit for your portfolio.  ");

    click(dialog->sendButton());
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    // The store puts each one first in the order given: catalogue order reads backwards.
    EXPECT_EQ(recommendedToAda(), (QStringList{"Course 25", "Course 03", "Course 01"}));
    // The first entry is Course 25, the last one the store added. It carries the university's name
    // and the note without its outer spaces.
    const auto& stored = store->loadedStudent(consultancy::ada)->staffCourseRecommendations;
    EXPECT_EQ(stored.first().universityName, bristol);
    EXPECT_EQ(stored.first().note, "Strong fit for your portfolio.");
    EXPECT_EQ(message(), "Recommended 3 course(s) for Ada Lovelace.");
}

TEST_F(StaffCourseRecommendationDialogTest, ChoosingAUniversityDropsTheTicksAndTheSearch) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    // Finds 10 to 19, which puts Course 12 in the list, and leaves text in the field that the next
    // choice has to clear.
    search(dialog, "course 1");
    click(box(dialog, "Course 12"));
    ASSERT_TRUE(dialog->sendButton()->isEnabled());

    choose(dialog, zeta);
    EXPECT_TRUE(dialog->searchField()->text().isEmpty());
    EXPECT_TRUE(dialog->selectedSlugs().isEmpty());
    EXPECT_EQ(names(dialog->courseBoxes()), QStringList{"Law"});
    EXPECT_FALSE(dialog->sendButton()->isEnabled());

    // Back to the first, and also choosing the university already shown: nothing stays ticked.
    for (int pass = 0; pass < 2; ++pass) {
        choose(dialog, bristol);
        EXPECT_EQ(dialog->courseBoxes().size(), 20);
        for (QCheckBox* shown : dialog->courseBoxes())
            EXPECT_FALSE(shown->isChecked()) << shown->accessibleName().toStdString();
        click(box(dialog, "Course 02"));
    }
    // One slug and not two or three: only the tick made after the last choice is left.
    EXPECT_EQ(dialog->selectedSlugs(), QSet<QString>{"course-02"});
}

TEST_F(StaffCourseRecommendationDialogTest, SendIsEnabledOnlyWithAUniversityAndATickedCourse) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    choose(dialog, bristol);
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    click(box(dialog, "Course 05"));
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    click(box(dialog, "Course 05"));
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    // Ticked a third time because the click before had unticked it, and Enter needs something to
    // send.
    click(box(dialog, "Course 05"));
    // Enter in the search presses Send as the button would.
    QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(recommendedToAda(), QStringList{"Course 05"});
}

// A university that stops being published while the dialog is open takes its courses and Send with it.
TEST_F(StaffCourseRecommendationDialogTest, AUniversityNoLongerPublishedIsNoLongerSelected) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, zeta);
    click(box(dialog, "Law"));
    ASSERT_TRUE(dialog->sendButton()->isEnabled());
    // Stored under the same id, so it replaces the published entry instead of adding a fifth
    // university.
    records::University hidden = university("zeta", zeta, false, {course("Law", "LLB", "3 years")});
    await(store->upsertUniversity(hidden));
    // Three universities were on offer; the wait ends when the open dialog has dropped Zeta and
    // two are left.
    ASSERT_TRUE(waitUntil([&] { return dialog->universityChoice()->options().size() == 2; }));
    EXPECT_EQ(dialog->universityChoice()->comboBox()->currentIndex(), -1);
    EXPECT_FALSE(dialog->searchField()->isVisibleTo(dialog));
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
}

// While the store works both actions are off and Send says so; a failure reaches the error capture
// without a sentence and leaves both actions working again.
TEST_F(StaffCourseRecommendationDialogTest, AFailedSendLeavesTheDialogOpenWithCancelWorking) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    click(box(dialog, "Course 07"));
    const qsizetype errors = store->appErrors().size();
    // Armed only now, after the writes of the set-up, so the write that fails is the first one
    // made by sending.
    owner().failNthWrite(1);
    // Uses the bare mouse click with no settling after it, so the checks below see the dialog
    // while the send is still under way.
    QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isSending());
    EXPECT_EQ(dialog->sendButton()->text(), "Sending...");
    EXPECT_FALSE(dialog->sendButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());

    // The captured error is the sign that the send has failed; the count taken before the click
    // keeps earlier errors from ending the wait.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_FALSE(closed());
    EXPECT_FALSE(dialog->isSending());
    EXPECT_EQ(dialog->sendButton()->text(), "Send recommendations");
    EXPECT_TRUE(dialog->sendButton()->isEnabled());
    // The tick outlives the failure, so the user can press Send again without choosing anew.
    EXPECT_TRUE(box(dialog, "Course 07")->isChecked());
    EXPECT_TRUE(messages().isEmpty());
    click(dialog->cancelButton());
    EXPECT_TRUE(closed());
    EXPECT_TRUE(messages().isEmpty());
}

// The content keeps its width; on a phone the card stays inside the window and the content scrolls
// sideways within it.
TEST_F(StaffCourseRecommendationDialogTest, OnANarrowWindowTheCardStaysInsideAndTheContentScrollsSideways) {
    StaffCourseRecommendationDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    choose(dialog, bristol);
    // Goes narrow and then wide again, so the sideways scroll bar has to disappear as well as
    // appear.
    for (const int width : {1280, 390, 900}) {
        SCOPED_TRACE(width);
        resizeWindow(width, 844);
        // The card's place in window coordinates; a dialog pushed past the left edge would give a
        // negative left.
        const QRect card(dialog->mapTo(&window, QPoint()), dialog->size());
        EXPECT_GE(card.left(), 0);
        EXPECT_LE(card.right(), width);
        auto* scroll = qobject_cast<QScrollArea*>(dialog->content());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->width(), StaffCourseRecommendationDialog::contentWidth);
        const bool sideways = scroll->horizontalScrollBar()->maximum() > 0;
        // Of the three widths only 390 is below 700, so only there may the content be wider than
        // the space the card gives it.
        EXPECT_EQ(sideways, width < 700);
    }
}

} // namespace
