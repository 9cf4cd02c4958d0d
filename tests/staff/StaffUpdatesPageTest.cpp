/*
 * Checks how a staff member's open cases and tasks are chosen, ordered, worded and shown. The
 * first group calls the rule functions directly with records built in memory. The second writes
 * such records to the backend, signs the viewer in so that the store loads them, and opens the
 * page on top of an empty one. Both groups run on a fixed clock, from which the record builders
 * derive their times, so ages and due dates in the expected texts stay constant.
 */
#include "HeroStats.h"
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "staff/StaffUpdatesPage.h"
#include "student/DirectChatPage.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"

#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

const QString lee = QStringLiteral("lee@velmora.example");
const QString grace = QStringLiteral("grace@velmora.example");
const QString admin = QStringLiteral("admin@velmora.example");
const QString ada = QStringLiteral("ada@student.example");
const QString ben = QStringLiteral("ben@student.example");
// Counted in seconds; the fixtures multiply it by 1'000'000 for the clock they install.
constexpr qint64 startSeconds = 1'760'000'000;

QDateTime minutesAgo(int minutes) {
    // The minutes are widened before the multiplication, so it is done in 64 bits. Five minutes
    // gives -300 seconds.
    return cloud::Clock::dateTime().addSecs(-60 * qint64(minutes));
}

// The assignee, status and category are stored exactly as passed, so tests can hand in stray
// spaces and capitals. The student is Ada unless the caller changes the record. Without the last
// argument updatedAt stays unset, and the creation time is then what orders the case.
records::SupportCase supportCase(const QString& id, const QString& assignee, const QString& status = "Open",
                                 const QString& category = "Admissions", int createdMinutesAgo = 60,
                                 std::optional<int> updatedMinutesAgo = std::nullopt) {
    records::SupportCase c;
    c.id = id;
    c.studentEmail = ada;
    c.studentName = QStringLiteral("Ada Lovelace");
    c.category = category;
    c.summary = QStringLiteral("Summary of ") + id;
    c.assignedStaffEmail = assignee;
    c.status = status;
    c.createdAt = minutesAgo(createdMinutesAgo);
    if (updatedMinutesAgo)
        c.updatedAt = minutesAgo(*updatedMinutesAgo);
    return c;
}

// The task belongs to Lee unless the caller reassigns it. The deadline is counted in days from the
// fixed clock, so a smaller dueInDays means an earlier place in the list.
records::StaffTaskEntry staffTask(const QString& id, const QString& status,
                                  const QString& priority = "Medium", int dueInDays = 3) {
    records::StaffTaskEntry t;
    t.id = id;
    t.title = QStringLiteral("Task ") + id;
    t.detail = QStringLiteral("Detail of ") + id;
    t.assignedToEmail = lee;
    t.status = status;
    t.priority = priority;
    t.deadline = cloud::Clock::dateTime().addDays(dueInDays);
    t.createdAt = cloud::Clock::dateTime();
    t.lastUpdated = t.createdAt;
    return t;
}

QStringList idsOf(const QList<records::SupportCase>& cases) {
    QStringList ids;
    for (const records::SupportCase& c : cases)
        ids.append(c.id);
    return ids;
}

class StaffAlertRules : public ::testing::Test {
protected:
    // The clock is declared before the guard that refers to it. Members are built in this order
    // and destroyed in reverse, so the clock outlives its use.
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};
};

TEST_F(StaffAlertRules, TheViewerSeesOpenCasesAssignedToThemAndOpenSharedRequests) {
    // Assignee and status are compared without regard to case or surrounding spaces. An unassigned
    // case is listed only in the staff chat category: the unassigned "Visa" row stays out, and so
    // does a staff chat that Grace has taken.
    const struct {
        const char* assignee;
        const char* category;
        const char* status;
        bool listed;
    } rows[] = {
        {"lee@velmora.example", "Visa", "Open", true},
        {"  LEE@Velmora.Example ", "Visa", "In progress", true},
        {"lee@velmora.example", "Visa", "Resolved", false},
        {"lee@velmora.example", "Visa", "completed", false},
        {"lee@velmora.example", "Visa", " CLOSED ", false},
        {"grace@velmora.example", "Visa", "Open", false},
        {"", "Visa", "Open", false},
        // Shared staff-chat requests: no assignee, category "staff chat" however written.
        {"", "Staff chat", "Open", true},
        {"", " STAFF CHAT ", "Waiting", true},
        {"", "Staff chat", "Resolved", false},
        {"grace@velmora.example", "Staff chat", "Open", false},
        // Assigned to the viewer, it is listed once, as an assigned case.
        {"lee@velmora.example", "Staff chat", "Open", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.assignee) + "|" + row.category + "|" + row.status);
        const QList<records::SupportCase> alerts =
            staffAlertCases({supportCase("c", row.assignee, row.status, row.category)}, lee);
        // The exact size matters, not just whether the list is empty: a staff chat assigned to the
        // viewer fits both groups, and counting it twice would give 2.
        EXPECT_EQ(alerts.size(), row.listed ? 1 : 0);
    }
}

TEST_F(StaffAlertRules, CasesComeNewestActivityFirstAndEqualTimesKeepAssignedBeforeShared) {
    // The input is mixed on purpose. "assigned-updated" is the oldest by creation, 300 minutes,
    // but its update 5 minutes ago puts it first. Three cases tie at 50 minutes: the two assigned
    // ones keep their input order, and "shared-tie" comes last although it was passed in first.
    const QList<records::SupportCase> cases = {
        supportCase("shared-tie", "", "Open", "Staff chat", 50),
        supportCase("assigned-old", lee, "Open", "Visa", 50),
        supportCase("assigned-updated", lee, "Open", "Visa", 300, 5),
        supportCase("shared-new", "", "Open", "Staff chat", 20),
        supportCase("assigned-tie", lee, "Open", "Visa", 50),
    };
    EXPECT_EQ(idsOf(staffAlertCases(cases, lee)),
              QStringList({"assigned-updated", "shared-new", "assigned-old", "assigned-tie", "shared-tie"}));
    // This function only filters: the result keeps the order of the input and leaves out shared
    // requests. The viewer's address is normalised too, as the leading space and the capital show.
    EXPECT_EQ(idsOf(openCasesAssignedTo(cases, " Lee@velmora.example")),
              QStringList({"assigned-old", "assigned-updated", "assigned-tie"}));
}

TEST_F(StaffAlertRules, ATaskIsOpenUnlessCompletedOrDone) {
    // The whole status has to match after trimming and ignoring case, so " done " closes a task
    // while "Done today" leaves it open.
    const struct {
        const char* status;
        bool open;
    } rows[] = {
        {"Open", true},       {"Waiting", true}, {"In progress", true}, {"Completed", false},
        {"completed", false}, {" done ", false}, {"DONE", false},       {"Done today", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(isOpenStaffTask(staffTask("t", row.status)), row.open);
    }
}

TEST_F(StaffAlertRules, RowsShowTheirBadgeTextsAndHighlight) {
    // The highlight marks a shared request, not the category: the same "Staff chat" loses both the
    // highlight and the chat badge once it has an assignee.
    const struct {
        const char* assignee;
        const char* category;
        ui::Icon badge;
        bool highlighted;
    } cases[] = {
        {"lee@velmora.example", "Privacy & data rights", ui::icons::privacy_tip, false},
        {"lee@velmora.example", " privacy & DATA rights", ui::icons::privacy_tip, false},
        {"", "Staff chat", ui::icons::chat_bubble, true},
        {"lee@velmora.example", "Staff chat", ui::icons::support_agent, false},
        {"lee@velmora.example", "Visa", ui::icons::support_agent, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.category);
        const StaffAlertRow shown = supportCaseAlertRow(supportCase("c", row.assignee, "Open", row.category));
        EXPECT_EQ(shown.badge, row.badge);
        EXPECT_EQ(shown.highlighted, row.highlighted);
        EXPECT_EQ(shown.studentEmail, ada);
    }
    // Created 300 minutes ago and updated 120 minutes ago: the age shown is "2h ago", from the
    // update, where the creation time would have given five hours.
    const StaffAlertRow shown = supportCaseAlertRow(supportCase("c7", lee, "Waiting", "Visa", 300, 120));
    EXPECT_EQ(shown.title, "Ada Lovelace · Visa");
    EXPECT_EQ(shown.subtitle, "Summary of c7\nStatus: Waiting");
    EXPECT_EQ(shown.trailing, "2h ago");

    // Unlike the category above, the priority is matched exactly, so lower-case "high" gets the
    // ordinary task badge.
    const struct {
        const char* priority;
        ui::Icon badge;
    } tasks[] = {
        {"High", ui::icons::priority_high},
        {"high", ui::icons::task},
        {"Medium", ui::icons::task},
    };
    for (const auto& row : tasks) {
        SCOPED_TRACE(row.priority);
        EXPECT_EQ(staffTaskAlertRow(staffTask("t", "Open", row.priority)).badge, row.badge);
    }
    const StaffAlertRow task = staffTaskAlertRow(staffTask("t1", "Waiting", "High"));
    EXPECT_EQ(task.title, "Task t1");
    // The due date is the fixed clock's day plus the builder's default of three days, so it
    // changes if either of them does.
    EXPECT_EQ(task.subtitle, "Detail of t1\nDue 12 Oct 2025 · High priority");
    EXPECT_EQ(task.trailing, "Waiting");
    // A task row carries no student, which is the address a case row needs to open a chat.
    EXPECT_TRUE(task.studentEmail.isEmpty());
}

// A window over a real data folder: the cases and tasks are documents of the backend, as the students'
// and colleagues' sessions wrote them, and the viewer's staff sign-in loads them.
class StaffUpdatesPageTest : public WindowFixture {
protected:
    ScopedTheme theme;
    // The base fixture is built before these members, so its own construction does not run on the
    // fixed clock. Within the class, the clock again has to come before its guard.
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};

    // Both overloads store the record under its own id, so writing a second record with the same
    // id addresses the same document.
    void write(const records::SupportCase& c) { seed(cloud::Path{"supportCases", c.id}, c.toMap()); }
    void write(const records::StaffTaskEntry& t) { seed(cloud::Path{"staffTasks", t.id}, t.toMap()); }
    // The account has to exist before the sign-in. Tests write their records before calling this,
    // since the sign-in is what brings them into the store.
    void signInStaff(const QString& email, const QString& name) {
        provision(email, true, name);
        await(store->signInStaff(email, password));
    }
    // Over a page of its own, so that the chat can be pushed above it and closed again.
    StaffUpdatesPage* openPage(const QString& email = lee) {
        // The stack takes the empty widget first, so the tested page is never the bottom one.
        open(new QWidget);
        return open(new StaffUpdatesPage(email));
    }
    // The row of the page's case list that opens this student's chat.
    static QWidget* caseRowOf(StaffUpdatesPage* page, const QString& student) {
        // Rows and shown cases are parallel lists, matched by index. The result is null when the
        // student has no row, and the pointer lasts only until the list is next redrawn.
        const QList<QWidget*> rows = page->caseRows();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (page->shownCases()[i].studentEmail == student)
                return rows[i];
        return nullptr;
    }
    // Null when the page on top is something other than a chat, so tests assert on it before
    // reading from it.
    DirectChatPage* shownChat() const { return qobject_cast<DirectChatPage*>(stack->top()); }
};

TEST_F(StaffUpdatesPageTest, TheListsShowEightEachWhileTheHeaderCountsEverything) {
    // Every second case carries a differently written address for Lee, which must still count. The
    // ages run from 10 to 18 minutes, so "assigned-0" is the newest and leads the list.
    for (int i = 0; i < 9; ++i)
        write(supportCase(QStringLiteral("assigned-%1").arg(i), i % 2 ? " LEE@velmora.example" : lee, "Open",
                          "Visa", 10 + i));
    // Nine assigned and three shared cases make the 12 in the header. The resolved case and
    // Grace's are left out of it.
    for (int i = 0; i < 3; ++i)
        write(supportCase(QStringLiteral("shared-%1").arg(i), "", "Open", "Staff chat", 30 + i));
    write(supportCase("closed", lee, "Resolved"));
    write(supportCase("theirs", grace));
    // Deadlines run from one to nine days ahead, so "task-0" comes first. The two finished tasks
    // written below are not counted, which leaves 9.
    for (int i = 0; i < 9; ++i)
        write(staffTask(QStringLiteral("task-%1").arg(i), i % 2 ? "Waiting" : "Open", "Medium", i + 1));
    write(staffTask("completed", "Completed"));
    write(staffTask("done", " done "));
    signInStaff(lee, "Lee Chen");
    StaffUpdatesPage* page = openPage();

    EXPECT_EQ(statsOf(page->header()), QStringList({"Open cases=12", "Open tasks=9", "Access=Staff"}));
    // The limit cuts each list separately, and after sorting: eight of twelve cases and eight of
    // nine tasks remain.
    EXPECT_EQ(page->caseRows().size(), StaffUpdatesPage::shownRows);
    EXPECT_EQ(page->taskRows().size(), StaffUpdatesPage::shownRows);
    // Newest activity first; the earliest deadline first.
    EXPECT_EQ(page->shownCases().first().subtitle, "Summary of assigned-0\nStatus: Open");
    EXPECT_EQ(page->shownTasks().first().title, "Task task-0");
    EXPECT_EQ(label(StaffUpdatesPage::noCasesText), nullptr);
    EXPECT_EQ(label(StaffUpdatesPage::noTasksText), nullptr);
    EXPECT_EQ(page->casesSection()->titleLabel()->text(), "Support cases");
    EXPECT_EQ(page->tasksSection()->titleLabel()->text(), "Staff tasks");
    EXPECT_NE(label("Staff notifications"), nullptr);
}

TEST_F(StaffUpdatesPageTest, WithNothingOpenBothSectionsSayItAndTheAdministratorIsNamed) {
    write(supportCase("closed", admin, "Closed"));
    records::StaffTaskEntry done = staffTask("done", "Done");
    // The builder assigns tasks to Lee. Without this line the task would be missing because it
    // belongs to someone else, and the test would say nothing about finished ones.
    done.assignedToEmail = admin;
    write(done);
    signInStaff(admin, "Main Admin");
    StaffUpdatesPage* page = openPage(admin);
    EXPECT_EQ(statsOf(page->header()), QStringList({"Open cases=0", "Open tasks=0", "Access=Admin"}));
    EXPECT_TRUE(page->caseRows().isEmpty());
    EXPECT_TRUE(page->taskRows().isEmpty());
    EXPECT_NE(label(StaffUpdatesPage::noCasesText), nullptr);
    EXPECT_NE(label(StaffUpdatesPage::noTasksText), nullptr);
}

TEST_F(StaffUpdatesPageTest, ACaseRowOpensTheChatOfItsStudentForTheViewer) {
    // Five minutes old against ten for Ada's case, so Ben's row comes first. The keyboard steps
    // below depend on that order.
    records::SupportCase bens = supportCase("ben-case", "", "Open", "Staff chat", 5);
    bens.studentEmail = ben;
    bens.studentName = QStringLiteral("Ben Okafor");
    write(bens);
    write(supportCase("ada-case", lee, "Open", "Visa", 10));
    write(staffTask("task", "Open"));
    signInStaff(lee, "Lee Chen");
    StaffUpdatesPage* page = openPage();
    ASSERT_EQ(page->caseRows().size(), 2);

    QWidget* row = caseRowOf(page, ben);
    ASSERT_NE(row, nullptr);
    // The click goes to the middle of the row in the row's own coordinates, so the row as a whole
    // must react, not just one of its labels.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    DirectChatPage* chat = shownChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->studentEmail(), ben);
    EXPECT_EQ(chat->viewerEmail(), lee);
    // The name is the one given at provisioning, which the staff sign-in made available to the
    // store.
    EXPECT_EQ(chat->viewerName(), "Lee Chen");
    EXPECT_TRUE(chat->viewerIsStaff());

    stack->pop();
    // Leaving the chat may take a moment, so the test waits until it is off the top before it
    // sends keys to the page below.
    ASSERT_TRUE(waitUntil([&] { return stack->top() != chat; }));
    // By keyboard: Tab walks the rows in the order shown, and Enter opens the focused one.
    window.activateWindow();
    // Qt reports a focused widget only while its window is active. Without this wait focusWidget()
    // could be null and the key presses would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    page->caseRows()[0]->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Looked up again by student, then compared with the second place, so that both the order of
    // the rows and the target of Tab are checked.
    row = caseRowOf(page, ada);
    ASSERT_EQ(page->caseRows()[1], row);
    EXPECT_TRUE(row->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_NE(shownChat(), nullptr);
    EXPECT_EQ(shownChat()->studentEmail(), ada);

    // A task opens nothing.
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<StaffUpdatesPage*>(stack->top()) == page; }));
    ASSERT_EQ(page->taskRows().size(), 1);
    QTest::mouseClick(page->taskRows()[0], Qt::LeftButton, {}, page->taskRows()[0]->rect().center());
    settle();
    // A page that had been pushed would now be on top, so an unchanged top means that the click
    // opened nothing.
    EXPECT_EQ(stack->top(), page);
}

TEST_F(StaffUpdatesPageTest, WithoutAnAdvisorRecordTheChatGoesOutUnderTheStaffFallbackName) {
    provision(lee, true, "Lee Chen");
    // The backend session alone: no advisor list was loaded.
    signIn(lee);
    // The case is put into the store directly, because the staff sign-in that would load it is
    // left out here.
    StoreTestAccess::setSupportCases(*store, {supportCase("ada-case", lee)});
    StaffUpdatesPage* page = openPage();
    ASSERT_EQ(page->caseRows().size(), 1);
    QTest::mouseClick(page->caseRows()[0], Qt::LeftButton, {}, page->caseRows()[0]->rect().center());
    settle();
    ASSERT_NE(shownChat(), nullptr);
    EXPECT_EQ(shownChat()->viewerName(), "Velmora Staff");
    // Only the name falls back. The viewer still counts as staff in the chat, so the missing
    // record does not turn Lee into a student.
    EXPECT_TRUE(shownChat()->viewerIsStaff());
}

TEST_F(StaffUpdatesPageTest, AListIsRedrawnOnlyWhenItsRowsChange) {
    write(supportCase("first", lee, "Open", "Visa", 10));
    write(supportCase("second", lee, "Open", "Visa", 20));
    write(staffTask("task", "Open"));
    signInStaff(lee, "Lee Chen");
    StaffUpdatesPage* page = openPage();
    // QPointer turns null when its widget is destroyed. A plain address would not be enough, as a
    // new row could be created at the address of the old one.
    const QList<QPointer<QWidget>> cases = {page->caseRows()[0], page->caseRows()[1]};
    const QPointer<QWidget> task = page->taskRows()[0];

    // Listeners are told of a change although the data is the same, so the page has to compare the
    // rows itself before it redraws.
    store->notifyListeners();
    settle();
    EXPECT_EQ(page->caseRows()[0], cases[0]);
    EXPECT_EQ(page->caseRows()[1], cases[1]);
    EXPECT_EQ(page->taskRows()[0], task);

    await(store->updateSupportCaseStatus("second", "Resolved"));
    settle();
    EXPECT_EQ(statsOf(page->header()).first(), "Open cases=1");
    ASSERT_EQ(page->caseRows().size(), 1);
    // This row belongs to "first", whose own case did not change. It is destroyed all the same,
    // because a case list with any difference is rebuilt as a whole.
    EXPECT_TRUE(cases[0].isNull()) << "the changed list is drawn anew";
    EXPECT_EQ(page->taskRows()[0], task) << "the unchanged list keeps its rows";
}

TEST_F(StaffUpdatesPageTest, TextsFromDataAreShownAsWritten) {
    // The markup is in the status as well. It matches no closing word, so the case still counts as
    // open and gets a row.
    records::SupportCase marked = supportCase("marked", lee, "<b>Open</b>", "<i>Visa</i>");
    marked.studentName = QStringLiteral("<b>Ada</b>");
    marked.summary = QStringLiteral("<a href=\"https://x.example\">link</a> &amp; more");
    write(marked);
    records::StaffTaskEntry task = staffTask("task", "<u>Waiting</u>");
    task.title = QStringLiteral("<h1>Call</h1>");
    write(task);
    signInStaff(lee, "Lee Chen");
    StaffUpdatesPage* page = openPage();
    // The expected texts keep each tag and the "&amp;" letter for letter. A label that rendered or
    // decoded them would show something else than what was stored.
    for (const QString& text :
         {QStringLiteral("<b>Ada</b> · <i>Visa</i>"),
          QStringLiteral("<a href=\"https://x.example\">link</a> &amp; more\nStatus: <b>Open</b>"),
          QStringLiteral("<h1>Call</h1>"), QStringLiteral("<u>Waiting</u>")}) {
        SCOPED_TRACE(text.toStdString());
        QLabel* shown = label(text, page);
        ASSERT_NE(shown, nullptr);
        // Checked in addition to the text, since text() returns the markup unchanged even from a
        // label that draws it as rich text.
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    }
}

} // namespace
