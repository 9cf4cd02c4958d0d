/*
 * Checks the staff support tab at two levels. The first tests call the plain rule functions on
 * hand-built records: which cases an inbox holds, which buttons a case gets, when a target is
 * overdue and how posts are ordered for moderation. The others open the real tab in a window, over
 * a store whose documents are seeded into a backend, press its buttons by mouse or keyboard, and
 * read the result both from the tab and from the stored document. Writes and loads finish on later
 * turns, so a test first waits for the stored or loaded state and then settles the window before
 * it looks at rows or cards.
 */
#include "HeroStats.h"
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "shell/HeroSummary.h"
#include "staff/StaffSupportTab.h"
#include "staff/SupportInboxList.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "student/DirectChatPage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Page.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using records::CommunityPost;
using records::SupportCase;

// All lower case on purpose: the rules compare addresses exactly, so the variants with capitals or
// spaces in the tests below count as other people.
const QString viewer = QStringLiteral("lee@velmora.example");
const QString studentEmail = QStringLiteral("ada@student.example");
// In seconds; the fixture multiplies it by 1'000'000 for its clock, while posts take their
// creation times in seconds directly.
constexpr qint64 startSeconds = 1'760'000'000;

// Builds a case without createdAt, updatedAt or targetResponseAt. storeCases sets the creation
// time; a test that needs one of the others sets it before storing.
SupportCase supportCase(const QString& id, const QString& assignee, const QString& status = "Open",
                        const QString& category = "Admissions") {
    SupportCase c;
    c.id = id;
    c.studentEmail = studentEmail;
    c.studentName = QStringLiteral("Ada Lovelace");
    c.category = category;
    c.summary = QStringLiteral("Summary of ") + id;
    c.assignedStaffEmail = assignee;
    // An empty assignee leaves the name empty too, which makes the case a shared one. Any other
    // assignee gets the same name, even Amy, so tell cases apart by address or id and not by this
    // name.
    c.assignedStaffName = assignee.isEmpty() ? QString() : QStringLiteral("Lee Park");
    c.status = status;
    return c;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
QStringList idsOf(const QList<SupportCase>& cases) {
    QStringList ids;
    for (const SupportCase& c : cases)
        ids.append(c.id);
    return ids;
}

// The defaults give a visible, unreported, unpinned post, so a test names only the properties that
// should decide its place.
CommunityPost post(const QString& id, qint64 createdSeconds, bool hidden = false, qint64 reports = 0,
                   bool pinned = false) {
    CommunityPost p;
    p.id = id;
    p.groupId = QStringLiteral("origin-nigeria");
    p.groupLabel = QStringLiteral("Nigeria students");
    p.authorEmail = studentEmail;
    p.authorLabel = QStringLiteral("Ada");
    p.text = QStringLiteral("Post ") + id;
    p.createdAt = QDateTime::fromSecsSinceEpoch(createdSeconds, Qt::UTC);
    p.isHidden = hidden;
    p.reportCount = reports;
    p.isPinned = pinned;
    return p;
}

QStringList postIds(const QList<CommunityPost>& posts) {
    QStringList ids;
    for (const CommunityPost& p : posts)
        ids.append(p.id);
    return ids;
}

// The cases of a consultancy in store order (newest first), as the inbox rules read them.
const QList<SupportCase> consultancyCases = {
    supportCase("mine", viewer),
    supportCase("capitals", QStringLiteral("Lee@velmora.example")),
    supportCase("shared", QString(), "Open", "Staff chat"),
    supportCase("sharedClosed", QString(), "Resolved", "Staff chat"),
    supportCase("amys", QStringLiteral("amy@velmora.example")),
    supportCase("mineClosed", viewer, "closed"),
    supportCase("mineChat", viewer, "In progress", "Staff chat"),
    supportCase("padded", QStringLiteral(" lee@velmora.example ")),
};

// The viewer has "mine" and "mineChat"; "mineClosed" drops out although its status is written
// "closed" in lower case, and "capitals" and "padded" belong to other addresses. "shared" is added
// because it is open and has no assignee, while "sharedClosed" is not.
TEST(SupportInboxRulesTest, TheInboxIsTheViewersOpenCasesAndSharedRequestsOrEveryOpenCase) {
    const struct {
        QString viewer;
        QStringList inbox;
        // Counts the viewer's own open cases without the shared requests: the first row lists
        // three cases but has only two assigned. Zero here is what switches the inbox to every
        // open case.
        qsizetype assigned;
    } cases[] = {
        // Exact addresses only; a shared request follows the viewer's own cases.
        {viewer, {"mine", "mineChat", "shared"}, 2},
        {QStringLiteral("Lee@velmora.example"), {"capitals", "shared"}, 1},
        {QStringLiteral("amy@velmora.example"), {"amys", "shared"}, 1},
        // Nothing assigned: every open case, shared requests first, then store order.
        {QStringLiteral("nobody@velmora.example"),
         {"shared", "mine", "capitals", "amys", "mineChat", "padded"},
         0},
        {QStringLiteral("LEE@VELMORA.EXAMPLE"),
         {"shared", "mine", "capitals", "amys", "mineChat", "padded"},
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(idsOf(supportInboxCases(consultancyCases, c.viewer)), c.inbox) << c.viewer.toStdString();
        EXPECT_EQ(assignedSupportCases(consultancyCases, c.viewer).size(), c.assigned)
            << c.viewer.toStdString();
    }
    // A consultancy without cases gives an empty inbox, also by way of the fallback to every open
    // case.
    EXPECT_TRUE(supportInboxCases({}, viewer).isEmpty());
}

// The category is compared as it stands, so another case of letters or a leading space makes an
// ordinary case with the ordinary buttons.
TEST(SupportInboxRulesTest, PrivacyRequestsAreTheExactCategoryAndGetTheirOwnButtons) {
    const struct {
        const char* category;
        bool privacy;
    } categories[] = {{"Privacy & data rights", true},
                      {"privacy & data rights", false},
                      {" Privacy & data rights", false},
                      {"Admissions", false}};
    for (const auto& c : categories)
        EXPECT_EQ(isPrivacyInboxCase(supportCase("c", viewer, "Open", c.category)), c.privacy) << c.category;

    // Joins each button's label to the status its action sets, so a wrong pairing fails as clearly
    // as a wrong order. An action without a status shows as "chat", which is how Open chat is
    // recognised.
    const auto labels = [](bool privacy) {
        QStringList shown;
        for (const SupportCaseButton& button : supportCaseButtons(privacy))
            shown.append(button.label + "=" + supportCaseStatus(button.action).value_or("chat"));
        return shown;
    };
    EXPECT_EQ(labels(true),
              (QStringList{"Mark In Review=In review", "Mark Export Ready=Export prepared", "Open chat=chat",
                           "Mark In Progress=In progress", "Complete Request=Completed", "Close=Closed"}));
    EXPECT_EQ(labels(false),
              (QStringList{"Open chat=chat", "Mark In Progress=In progress", "Resolve Case=Resolved"}));
}

// Three things must hold together: there is a target, it lies before now, and the status is not a
// closed one. The row with " CLOSED " shows that statuses are matched without regard to case or
// outer spaces, unlike addresses and categories.
TEST(SupportInboxRulesTest, TheTargetIsOverdueOnlyWhilePassedAndOpen) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(startSeconds, Qt::UTC);
    const struct {
        std::optional<QDateTime> target;
        const char* status;
        bool overdue;
    } cases[] = {
        {now.addDays(-2), "In review", true}, {now.addDays(-2), "Completed", false},
        {now.addDays(-2), " CLOSED ", false}, {now.addSecs(60), "In review", false},
        {std::nullopt, "Open", false},
    };
    for (const auto& c : cases) {
        SupportCase request = supportCase("p", viewer, c.status, "Privacy & data rights");
        request.targetResponseAt = c.target;
        EXPECT_EQ(isSupportTargetOverdue(request, now), c.overdue) << c.status;
    }
}

// Each row lets a stronger key win against weaker ones that point the other way. In the first,
// "visible5" is newer and has five reports, yet "hidden0" leads because it is hidden; in the
// fourth, one report beats a pin on a newer post.
TEST(SupportInboxRulesTest, ModerationPutsHiddenThenReportedThenPinnedThenNewestFirst) {
    const struct {
        const char* name;
        QList<CommunityPost> posts;
        QStringList order;
    } cases[] = {
        {"hidden without reports before visible with five",
         {post("visible5", 3, false, 5), post("hidden0", 1, true, 0)},
         {"hidden0", "visible5"}},
        {"more reports first among hidden",
         {post("hidden1", 3, true, 1), post("hidden4", 1, true, 4)},
         {"hidden4", "hidden1"}},
        {"pinned first among equal reports",
         {post("plain", 3, false, 2), post("pinned", 1, false, 2, true)},
         {"pinned", "plain"}},
        {"reports before pinning",
         {post("pinned", 3, false, 0, true), post("reported", 1, false, 1)},
         {"reported", "pinned"}},
        {"newest first otherwise", {post("old", 1), post("new", 3), post("mid", 2)}, {"new", "mid", "old"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(postIds(moderationOrder(c.posts)), c.order) << c.name;
}

// A signed-in staff member with a student, on a fixed clock; the tab in a scroll column of the window.
class StaffSupportTabTest : public WindowFixture {
protected:
    // The clock counts in microseconds. It must be declared before useClock, which is built from
    // it, since members are constructed in the order of their declaration.
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};

    // The base fixture comes first, as the accounts, the sign-in and the store access below build
    // on it. The advisor record is what gives the viewer the name "Lee Park" in a chat; without
    // one the fallback name is used.
    void SetUp() override {
        WindowFixture::SetUp();
        provision(viewer, true, QStringLiteral("Lee Park"));
        provision(studentEmail, false, QStringLiteral("Ada Lovelace"));
        signIn(viewer);
        records::StaffAdvisor lee;
        lee.email = viewer;
        lee.name = QStringLiteral("Lee Park");
        StoreTestAccess::setStaffAdvisors(*store, {lee});
    }

    // Reads the clock that useClock puts in place, so time stands still until a test advances it
    // and expected labels can be worked out exactly.
    QDateTime now() const { return cloud::Clock::dateTime(); }

    // Stores the cases as the backend holds them (created a minute apart, first newest) and loads them.
    void storeCases(QList<SupportCase> cases) {
        // The list is a copy, so the caller's cases keep their own createdAt. The first case is
        // dated 60 seconds before now, the second 120, and so on, which makes the order of the
        // argument the store order. A case dated now() therefore sorts before all of them.
        for (int i = 0; i < cases.size(); ++i) {
            cases[i].createdAt = now().addSecs(-60 * (i + 1));
            seed(cloud::Path{"supportCases", cases[i].id}, cases[i].toMap());
        }
        // Waits for the load, so a tab opened afterwards finds the cases already in the store.
        await(store->loadSupportCasesFromCloud());
    }
    // Only seeds the documents. The posts reach the store when a tab starts the load or a test
    // asks for it, so tests wait for communityLoaded or for a card before they read any.
    void storePosts(const QList<CommunityPost>& posts) {
        for (const CommunityPost& p : posts)
            seed(cloud::Path{"communityPosts", p.id}, p.toMap());
    }

    // The scrolling page around the tab becomes the last page of the stack, where one test looks
    // up its scroll area.
    StaffSupportTab* openTab(const QString& email = viewer) {
        auto* tab = new StaffSupportTab(email);
        open(scrollingStudentPage(tab));
        settle();
        return tab;
    }

    static QStringList shownIds(const StaffSupportTab* tab) {
        QStringList ids;
        for (const SupportInboxRow& row : tab->inbox()->inbox()->rows())
            ids.append(row.caseId);
        return ids;
    }
    // The case must be in the inbox, as a missing row is not checked here. The result is a
    // reference and no copy, so fetch the row again after the list has changed.
    static const SupportInboxRow& rowOf(const StaffSupportTab* tab, const QString& caseId) {
        const SupportInboxModel* model = tab->inbox()->inbox();
        return model->row(model->rowOf(caseId));
    }
    // Presses a button of the case's own card, wherever the case stands in the list.
    void press(StaffSupportTab* tab, const QString& caseId, SupportCaseAction action) {
        // The row is looked up at each press because earlier presses may have removed or moved
        // cards. A failed ASSERT returns from this helper only; the calling test runs on.
        SupportInboxView* view = tab->inbox();
        const int row = view->inbox()->rowOf(caseId);
        ASSERT_GE(row, 0) << caseId.toStdString();
        const QRect target = view->buttonRect(row, action);
        // An empty rectangle means that the case's card has no button for this action.
        ASSERT_FALSE(target.isEmpty());
        // The card buttons are areas of the view and not widgets, so the click goes to the
        // viewport at the centre of the button's rectangle.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center());
        settle();
    }
    // Reads the backend's document rather than the store, so a match proves that the write has
    // arrived.
    QString storedStatus(const QString& caseId) {
        return SupportCase::fromMap(caseId, stored(cloud::Path{"supportCases", caseId}).data).status;
    }
};

TEST_F(StaffSupportTabTest, AViewerWithoutCasesSeesEveryOpenCaseUntilOneIsAssigned) {
    storeCases({supportCase("amys", "amy@velmora.example"), supportCase("shared", "", "Open", "Staff chat"),
                supportCase("capitals", "LEE@velmora.example"), supportCase("done", "", "Resolved")});
    StaffSupportTab* tab = openTab();
    // "shared" moves ahead of "amys" although it was stored second, and "capitals" is listed only
    // because the viewer has no case and so sees them all.
    EXPECT_EQ(shownIds(tab), (QStringList{"shared", "amys", "capitals"}));
    EXPECT_EQ(statsOf(tab->header()),
              (QStringList{"Open cases=3", "Assigned to you=0", "Routing mode=Workload based"}));
    EXPECT_EQ(rowOf(tab, "shared").assignedTo, "Assigned to our team");
    EXPECT_EQ(rowOf(tab, "amys").title, "Ada Lovelace · Admissions");
    EXPECT_FALSE(tab->emptyInbox()->isVisibleTo(tab));

    // One case for the viewer: only the viewer's cases and the shared requests remain.
    SupportCase mine = supportCase("mine", viewer);
    mine.createdAt = now();
    // Dated now(), the new case is newer than the stored ones and comes first once loaded.
    seed(cloud::Path{"supportCases", "mine"}, mine.toMap());
    await(store->loadSupportCasesFromCloud());
    settle();
    EXPECT_EQ(shownIds(tab), (QStringList{"mine", "shared"}));
    // The header still counts every open case of the consultancy, four here, while the list has
    // narrowed to two.
    EXPECT_EQ(statsOf(tab->header()),
              (QStringList{"Open cases=4", "Assigned to you=1", "Routing mode=Workload based"}));
    EXPECT_EQ(rowOf(tab, "mine").assignedTo, "Assigned to Lee Park");
}

TEST_F(StaffSupportTabTest, AnEmptyInboxSaysSoAndTheSameRowsChangeNothing) {
    StaffSupportTab* tab = openTab();
    EXPECT_TRUE(tab->emptyInbox()->isVisibleTo(tab));
    EXPECT_EQ(tab->emptyInbox()->text(), "No escalated cases yet.");
    EXPECT_FALSE(tab->inbox()->isVisibleTo(tab));
    // The mode is put straight into the store; the notification after it makes the tab read the
    // store again.
    StoreTestAccess::setSupportAssignmentMode(*store, records::SupportAssignmentMode::roundRobin);
    store->notifyListeners();
    settle();
    EXPECT_EQ(statsOf(tab->header()),
              (QStringList{"Open cases=0", "Assigned to you=0", "Routing mode=Round robin"}));

    storeCases({supportCase("mine", viewer), supportCase("other", viewer)});
    settle();
    EXPECT_FALSE(tab->emptyInbox()->isVisibleTo(tab));
    // Both spies start after the rows are filled and settled, so they count only what later
    // refreshes do.
    QSignalSpy reset(tab->inbox()->inbox(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(tab->inbox()->inbox(), &QAbstractItemModel::dataChanged);
    // A notification without new data must leave the model silent. A needless reset would cost the
    // list its focus ring and its place.
    store->notifyListeners();
    settle();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    // A case that changes in place changes its row only.
    await(store->updateSupportCaseStatus("other", "In progress"));
    settle();
    EXPECT_EQ(reset.count(), 0);
    // Has to be an ASSERT, as the next line reads the first recorded signal. Its first argument is
    // the top left index, and "other" is the second case stored, hence row 1.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(rowOf(tab, "other").status, "In progress");
}

TEST_F(StaffSupportTabTest, StatusButtonsSetTheStatusAndResolvingLeavesTheInbox) {
    storeCases({supportCase("first", viewer), supportCase("second", viewer, "In progress")});
    StaffSupportTab* tab = openTab();
    EXPECT_EQ(statsOf(tab->header()).first(), "Open cases=2");

    // Always enabled, also for the status the case already has.
    press(tab, "second", SupportCaseAction::markInProgress);
    // The status was "In progress" before the press, so it cannot show that anything was written.
    // The case was stored without updatedAt, and that field getting a value does.
    ASSERT_TRUE(waitUntil([&] {
        return !stored(cloud::Path{"supportCases", "second"}).data["updatedAt"].isNull();
    }));
    EXPECT_EQ(storedStatus("second"), "In progress");

    press(tab, "second", SupportCaseAction::resolveCase);
    // The stored status comes first and the settled window second: the write must be done before
    // the tab can be expected to drop the card.
    ASSERT_TRUE(waitUntil([&] { return storedStatus("second") == "Resolved"; }));
    settle();
    EXPECT_EQ(shownIds(tab), QStringList{"first"});
    EXPECT_EQ(statsOf(tab->header()).first(), "Open cases=1");
    EXPECT_EQ(storedStatus("first"), "Open");
    EXPECT_TRUE(messages().isEmpty()) << "status buttons show no message";
}

TEST_F(StaffSupportTabTest, PrivacyRequestsShowTheirTargetAndLastUpdate) {
    SupportCase late = supportCase("late", viewer, "In review", "Privacy & data rights");
    // Targets and updates are set before storeCases, which writes the whole record to the backend.
    late.targetResponseAt = now().addDays(-3);
    SupportCase due = supportCase("due", viewer, "Open", "Privacy & data rights");
    due.targetResponseAt = now().addDays(10);
    due.updatedAt = now().addSecs(-2 * 3600);
    storeCases({late, due, supportCase("plain", viewer)});
    StaffSupportTab* tab = openTab();

    const SupportInboxRow& overdue = rowOf(tab, "late");
    EXPECT_TRUE(overdue.privacy);
    EXPECT_TRUE(overdue.overdue);
    EXPECT_EQ(overdue.targetLabel,
              "Target response date passed on " + formatCalendarDate(*late.targetResponseAt) + ".");
    // "late" has no updatedAt, so its creation time is shown instead: it is the first case stored
    // and thus dated 60 seconds before now. "due" has an update of its own, two hours old.
    EXPECT_EQ(overdue.lastUpdated, "Last updated " + formatLastSeen(now().addSecs(-60)));
    const SupportInboxRow& onTime = rowOf(tab, "due");
    EXPECT_FALSE(onTime.overdue);
    EXPECT_EQ(onTime.lastUpdated, "Last updated " + formatLastSeen(*due.updatedAt));
    EXPECT_FALSE(rowOf(tab, "plain").privacy);
    EXPECT_TRUE(rowOf(tab, "plain").targetLabel.isEmpty());
    // Row 0 is "late", the first case stored. Mark Export Ready and Close belong to privacy
    // requests, so the plain case has no rectangle for Close.
    EXPECT_FALSE(tab->inbox()->buttonRect(0, SupportCaseAction::markExportReady).isEmpty());
    EXPECT_TRUE(
        tab->inbox()->buttonRect(tab->inbox()->inbox()->rowOf("plain"), SupportCaseAction::close).isEmpty());

    // Completing it closes the request: it leaves the inbox, and its target reads as a past date.
    press(tab, "late", SupportCaseAction::completeRequest);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("late") == "Completed"; }));
    settle();
    EXPECT_EQ(shownIds(tab), (QStringList{"due", "plain"}));
}

TEST_F(StaffSupportTabTest, EveryCaseIsListedAndAChangeKeepsThePageWhereItIs) {
    QList<SupportCase> cases;
    // Two digits with a leading zero give ids from "case-00" to "case-39".
    for (int i = 0; i < 40; ++i)
        cases.append(supportCase(QStringLiteral("case-%1").arg(i, 2, 10, QChar('0')), viewer));
    storeCases(cases);
    StaffSupportTab* tab = openTab();
    ASSERT_EQ(tab->inbox()->inbox()->rowCount(), 40) << "no cap";
    // The window has to be active for a click to give the list the keyboard focus, and that focus
    // change is what might scroll the page.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* area = qobject_cast<QScrollArea*>(stack->pages().last());
    ASSERT_NE(area, nullptr);
    SupportInboxView* view = tab->inbox();
    const int row = view->inbox()->rowOf("case-20");
    // Puts the top of the card for "case-20" at the top of the visible part: its corner is mapped
    // from the list's viewport to the content of the scroll area, whose y is the scroll value.
    area->verticalScrollBar()->setValue(
        view->viewport()->mapTo(area->widget(), view->visualRect(view->inbox()->index(row)).topLeft()).y());
    settle();
    // Read back rather than computed, since a scroll bar limits the value it is given to its
    // range. It must be above zero, or a page that jumped to the top would pass unnoticed.
    const int scrolled = area->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // A click on a card far down gives the list the focus without moving the page, and the card that
    // changes in place leaves the page where it was.
    press(tab, "case-20", SupportCaseAction::markInProgress);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("case-20") == "In progress"; }));
    settle();
    EXPECT_EQ(rowOf(tab, "case-20").status, "In progress");
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
}

TEST_F(StaffSupportTabTest, OpenChatOpensTheCaseStudentsChatForTheViewer) {
    // A second case with another student, so a chat opened for the first card or for the usual
    // student would fail.
    SupportCase other = supportCase("other", viewer);
    other.studentEmail = QStringLiteral("bo@student.example");
    other.studentName = QStringLiteral("Bo Chen");
    storeCases({supportCase("ada", viewer), other});
    StaffSupportTab* tab = openTab();
    press(tab, "other", SupportCaseAction::openChat);
    // The chat is pushed on top of the stack; the cast gives null if some other page is there.
    auto* chat = qobject_cast<DirectChatPage*>(stack->pages().last());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->studentEmail(), "bo@student.example");
    EXPECT_EQ(chat->viewerEmail(), viewer);
    EXPECT_EQ(chat->viewerName(), "Lee Park");
    EXPECT_TRUE(chat->viewerIsStaff());
}

TEST_F(StaffSupportTabTest, AViewerWithoutAnAdvisorRecordChatsAsTheStaffFallback) {
    storeCases({supportCase("shared", "", "Open", "Staff chat")});
    // The tab takes its viewer from this argument and not from the sign-in, which is still Lee's.
    // This address has no advisor record, and with no cases of its own it sees the shared request.
    StaffSupportTab* tab = openTab(QStringLiteral("kim@velmora.example"));
    press(tab, "shared", SupportCaseAction::openChat);
    auto* chat = qobject_cast<DirectChatPage*>(stack->pages().last());
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->viewerEmail(), "kim@velmora.example");
    EXPECT_EQ(chat->viewerName(), "Velmora Staff");
}

TEST_F(StaffSupportTabTest, TheKeyboardWalksTheCardButtonsAndPressesTheOneWithTheRing) {
    storeCases({supportCase("first", viewer), supportCase("second", viewer)});
    // A post below the inbox gives Tab a button to move on to when it leaves the list.
    storePosts({post("tip", startSeconds - 60)});
    StaffSupportTab* tab = openTab();
    ASSERT_TRUE(waitUntil([&] { return tab->postCard("tip") != nullptr; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tab->inbox()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(tab->inbox()->hasFocus());
    // A button place is the card's row and then the button within it, both from zero. Arriving by
    // Tab puts the ring on the first button of the first card.
    EXPECT_EQ(tab->inbox()->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}));
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    EXPECT_EQ(tab->inbox()->focusedButton(), (ui::FittedListView::ButtonPlace{1, 0}))
        << "past the first card's three buttons";
    // Two steps right lead from Open chat at {1, 0} to Resolve Case at {1, 2}, which Return then
    // presses.
    QTest::keyClick(tab->inbox(), Qt::Key_Right);
    QTest::keyClick(tab->inbox(), Qt::Key_Right);
    QTest::keyClick(tab->inbox(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedStatus("second") == "Resolved"; }));
    EXPECT_EQ(storedStatus("first"), "Open");
    settle();
    EXPECT_EQ(shownIds(tab), QStringList{"first"});
    EXPECT_EQ(tab->inbox()->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}))
        << "the ring moves to the card left";

    // Shift+Tab from below comes back to the last button.
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    // The ring started at {0, 0}, so two presses reach the last button at {0, 2} and this third
    // one leaves the list.
    QTest::keyClick(tab->inbox(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button("Hide post", tab->postCard("tip")))
        << "Tab leaves the list after its last button";
    // Going backwards must enter the list at its end, {0, 2}; the first button would be wrong
    // here.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(tab->inbox()->hasFocus());
    EXPECT_EQ(tab->inbox()->focusedButton(), (ui::FittedListView::ButtonPlace{0, 2}));
}

TEST_F(StaffSupportTabTest, ModerationShowsTheFirstPostsAndRedrawsOnlyTheCardThatChanged) {
    QList<CommunityPost> posts;
    // Later numbers are newer by a second each, so without pins and reports the order would run
    // from p29 down to p00.
    for (int i = 0; i < 30; ++i)
        posts.append(post(QStringLiteral("p%1").arg(i, 2, 10, QChar('0')), startSeconds - 1000 + i));
    posts[3].isPinned = true;
    posts[5].reportCount = 2;
    storePosts(posts);
    StaffSupportTab* tab = openTab();
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    settle();
    const QList<QWidget*> cards = tab->postCards();
    ASSERT_EQ(cards.size(), StaffSupportTab::shownPosts);
    EXPECT_FALSE(tab->communityState()->isVisibleTo(tab));
    // Sorted first and cut afterwards, so a reported or pinned post is shown however old it is.
    // p05 leads by its reports, p03 follows by its pin, then p29 as the newest.
    const QStringList expected = postIds(moderationOrder(posts).mid(0, StaffSupportTab::shownPosts));
    QStringList shown;
    for (QWidget* card : cards)
        shown.append(card->property("postId").toString());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{"p05", "p03", "p29"}));

    // A reload where one post gained reports redraws that card alone.
    QPointer<QWidget> reported = tab->postCard("p10");
    QPointer<QWidget> same = tab->postCard("p11");
    CommunityPost more = posts[10];
    more.reportCount = 1;
    // Seeding the same id replaces the stored document. The explicit load below is needed because
    // the posts are loaded already.
    storePosts({more});
    await(store->loadCommunityPostsFromCloud());
    settle();
    EXPECT_TRUE(reported.isNull());
    // The same widget is kept even though p10, now with a report, moves up past it.
    EXPECT_EQ(tab->postCard("p11"), same.data());
    ASSERT_NE(tab->postCard("p10"), nullptr);
    EXPECT_NE(label("Reports: 1 · " + formatLastSeen(more.createdAt), tab->postCard("p10")), nullptr);

    // Hiding one post redraws its card alone, which moves to the top.
    QPointer<QWidget> hiddenCard = tab->postCard("p20");
    QPointer<QWidget> untouched = tab->postCard("p29");
    click(button("Hide post", hiddenCard));
    ASSERT_TRUE(waitUntil([&] {
        return stored(cloud::Path{"communityPosts", "p20"}).data["isHidden"] == cloud::Value(true);
    }));
    settle();
    EXPECT_TRUE(hiddenCard.isNull()) << "the changed card is made again";
    EXPECT_EQ(tab->postCard("p29"), untouched.data()) << "the others are kept";
    // Being hidden outranks the reports of p05, so the post goes from the middle of the list to
    // the first place.
    EXPECT_EQ(tab->postCards().first(), tab->postCard("p20"));
    EXPECT_NE(button("Restore post", tab->postCard("p20")), nullptr);
    EXPECT_NE(label("Hidden", tab->postCard("p20")), nullptr);

    click(button("Pin post", tab->postCard("p29")));
    ASSERT_TRUE(waitUntil([&] {
        return stored(cloud::Path{"communityPosts", "p29"}).data["isPinned"] == cloud::Value(true);
    }));
    settle();
    EXPECT_NE(button("Unpin", tab->postCard("p29")), nullptr);
    // Hiding only sets a flag: the post stays in the store, so staff can still restore it.
    EXPECT_EQ(store->communityPosts().size(), 30);
}

TEST_F(StaffSupportTabTest, TheCommunityCardSaysWhileLoadingAndWhenThereAreNoPosts) {
    // The first build starts the load; the backend answers on a later turn.
    auto* tab = new StaffSupportTab(viewer);
    // The tab is built by hand here because openTab settles the window, which would give the load
    // time to finish. No events have run yet, so the loading text must already be set by the
    // constructor.
    EXPECT_TRUE(store->communityLoading());
    EXPECT_EQ(tab->communityState()->text(), "Loading community feed...");
    open(scrollingStudentPage(tab));
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    settle();
    EXPECT_TRUE(tab->communityState()->isVisibleTo(tab));
    EXPECT_EQ(tab->communityState()->text(), "No community posts yet.");
    EXPECT_TRUE(tab->postCards().isEmpty());
}

TEST_F(StaffSupportTabTest, AfterAFailedLoadTheTabAsksAgainAtMostOnceEveryThirtySeconds) {
    int attempts = 0;
    bool wasLoading = false;
    // Serves as the context of the connection, which ends when this object is destroyed. It is
    // declared after the two variables the lambda refers to, so it goes before them and the store
    // cannot call into dead locals.
    const QObject counting;
    QObject::connect(store.get(), &VelmoraStore::changed, &counting, [&] {
        // The changed signal comes for many reasons, so only the step from not loading to loading
        // counts as an attempt.
        if (store->communityLoading() && !wasLoading)
            ++attempts;
        wasLoading = store->communityLoading();
    });
    // Signed out underneath, the backend refuses to read the posts.
    await(backend->auth().signOut());
    StaffSupportTab* tab = openTab();
    // Both conditions are needed: not loading is also true before a load has begun.
    ASSERT_TRUE(waitUntil([&] { return !store->communityLoading() && attempts == 1; }));
    settle();
    // A failed load leaves the store not loaded, which is what allows a later try, but the text is
    // the same as for an empty feed.
    EXPECT_FALSE(store->communityLoaded());
    EXPECT_EQ(tab->communityState()->text(), "No community posts yet.");

    // Refreshes within the pause start nothing, also from a tab made again (the shell makes a new one
    // on every switch).
    const auto refreshes = [&] {
        for (int i = 0; i < 5; ++i) {
            store->notifyListeners();
            settle();
        }
    };
    refreshes();
    stack->pop();
    settle();
    openTab();
    // One second short of the pause, in the microseconds of the clock. The tab was made anew just
    // before, so this also shows that the pause outlives the tab.
    clock.advance((VelmoraStore::communityRetryPauseSeconds - 1) * 1'000'000LL);
    refreshes();
    EXPECT_EQ(attempts, 1);

    // After the pause the next refresh asks once; it fails again and the pause starts over.
    clock.advance(2'000'000);
    refreshes();
    ASSERT_TRUE(waitUntil([&] { return attempts == 2 && !store->communityLoading(); }));
    refreshes();
    EXPECT_EQ(attempts, 2);

    signInBackend(viewer);
    storePosts({post("tip", startSeconds - 60)});
    // The clock has not moved since the second failure, so exactly the full pause has passed, and
    // that is enough. The backend sign-in and the post come first, so this attempt succeeds.
    clock.advance(VelmoraStore::communityRetryPauseSeconds * 1'000'000LL);
    store->notifyListeners();
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    EXPECT_EQ(attempts, 3);
}

TEST_F(StaffSupportTabTest, TextsFromDataAreShownAsWritten) {
    SupportCase marked = supportCase("marked", viewer);
    marked.studentName = QStringLiteral("<b>Ada</b>");
    marked.summary = QStringLiteral("<a href='x'>link</a> & more");
    storeCases({marked});
    CommunityPost p = post("marked", startSeconds - 60);
    p.authorLabel = QStringLiteral("<i>Ada</i>");
    p.text = QStringLiteral("<img src='x'> hello");
    storePosts({p});
    StaffSupportTab* tab = openTab();
    ASSERT_TRUE(waitUntil([&] { return tab->postCard("marked") != nullptr; }));
    // The model keeps the markup characters as they were typed, neither stripped nor escaped.
    EXPECT_EQ(rowOf(tab, "marked").title, "<b>Ada</b> · Admissions");
    EXPECT_EQ(rowOf(tab, "marked").summary, "<a href='x'>link</a> & more");
    QWidget* card = tab->postCard("marked");
    for (const QString& text :
         {QStringLiteral("Nigeria students · <i>Ada</i>"), QStringLiteral("<img src='x'> hello")}) {
        QLabel* shown = label(text, card);
        ASSERT_NE(shown, nullptr) << text.toStdString();
        // Finding the label by its text is not enough, since QLabel returns the text it was given
        // in either format. By default it guesses the format and would render these strings as
        // rich text, so plain text has to be set on the label.
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    }
}

} // namespace
