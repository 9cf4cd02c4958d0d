/*
 * Checks the staff workspace shell: which destinations a width and a role give, which page each
 * shows, when the catalogue load starts, what the bell counts, and how sign-out and the Tab key
 * behave. The window tests sign in through the store, push a shell onto the page stack, then
 * click, resize or change the store and look again once events have settled. The shell keeps the
 * chosen index apart from the one it shows, and the resize test turns on that difference. The
 * bell's rule is also tested as a plain function, and the last test checks the sample data the
 * other staff tests build on.
 */
#include "StaffPageFixture.h"

#include "shell/EmailPill.h"
#include "shell/NavigationTab.h"
#include "shell/NotificationBell.h"
#include "shell/PortalHeader.h"
#include "staff/StaffCatalogAdminSection.h"
#include "staff/StaffMoreTab.h"
#include "staff/StaffProfilePage.h"
#include "staff/StaffShell.h"
#include "staff/StaffStudentsTab.h"
#include "staff/StaffUpdatesPage.h"
#include "store/SupportCases.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/SegmentedControl.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

namespace {

using Page = StaffShell::Page;

class StaffShellTest : public StaffPageFixture {
protected:
    // Microseconds, held still for the whole test. The clock stands before useClock because
    // members are destroyed in reverse order and the scope refers to it.
    cloud::FixedClock clock{1'760'000'000'000'000};
    cloud::ScopedClock useClock{clock};

    StaffShell* openShell(const QString& email) { return open(new StaffShell(email)); }

    // The class of the page the shell (or More) shows.
    static QString classOf(QWidget* page) {
        // Comparing class names lets a test recognise pages whose headers it does not include,
        // such as StaffOverviewTab. A null page gives an empty name, so the comparison fails
        // instead of crashing.
        return page ? QString::fromUtf8(page->metaObject()->className()) : QString();
    }

    // Goes by label because an index means different pages in the two layouts. A label the current
    // layout lacks gives -1 and stops here, before the list is indexed; the failed assertion
    // leaves only this helper.
    void chooseDestination(StaffShell* shell, const QString& label) {
        const int index = int(shell->destinationLabels().indexOf(label));
        ASSERT_GE(index, 0) << label.toStdString();
        click(shell->destinations()[index]);
    }
};

// Labels and icons are paired by position, so both lists need the same length in a row of the
// table.
struct LayoutCase {
    const char* name;
    int width;
    bool admin;
    QStringList labels;
    QList<ui::Icon> icons;
};

// 759 and 760 are the two sides of the breakpoint. Narrow windows give both roles the same four
// destinations, with the rest behind More. Wide ones show six to staff and seven to the main
// administrator, whose Team comes before Catalogue and moves it from index 5 to 6.
TEST_F(StaffShellTest, theDestinationsFollowTheBreakpointAndTheRole) {
    const ui::Icon dashboard = ui::icons::dashboard, groups = ui::icons::groups, note = ui::icons::event_note,
                   agent = ui::icons::support_agent, chart = ui::icons::analytics,
                   team = ui::icons::manage_accounts, shield = ui::icons::admin_panel_settings,
                   grid = ui::icons::grid_view;
    const LayoutCase cases[] = {
        {"staff narrow", 759, false, {"Overview", "Students", "Support", "More"}, {dashboard, groups, agent, grid}},
        {"staff wide",
         760,
         false,
         {"Overview", "Students", "Consults", "Support", "Ops", "Catalogue"},
         {dashboard, groups, note, agent, chart, shield}},
        {"admin narrow", 759, true, {"Overview", "Students", "Support", "More"}, {dashboard, groups, agent, grid}},
        {"admin wide",
         760,
         true,
         {"Overview", "Students", "Consults", "Support", "Ops", "Team", "Catalogue"},
         {dashboard, groups, note, agent, chart, team, shield}},
    };
    // This session serves all four cases. The administrator's rows only pass another address to
    // the shell, so the role tested here comes from that address.
    signInStaff(staffEmail);
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Resized before the shell is made, so that a case tests the layout chosen on opening.
        resizeWindow(c.width, 800);
        const QString email = c.admin ? adminEmail : staffEmail;
        StaffShell* shell = openShell(email);
        EXPECT_EQ(shell->isNarrow(), c.width < 760);
        EXPECT_EQ(shell->destinationLabels(), c.labels);
        // Must hold before the loop below, which indexes the destinations by the number of
        // expected labels.
        ASSERT_EQ(shell->destinations().size(), c.labels.size());
        for (int i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(shell->destinations()[i]->text(), c.labels[i]);
            EXPECT_EQ(shell->destinations()[i]->icon(), c.icons[i]);
            EXPECT_EQ(shell->destinations()[i]->isChecked(), i == 0);
        }
        EXPECT_EQ(shell->identityPill()->text(), c.admin ? email + " · Main Admin" : email);
        EXPECT_TRUE(shell->identityPill()->isVisibleTo(shell));
        EXPECT_EQ(classOf(shell->page()), "StaffOverviewTab") << classOf(shell->page()).toStdString();
        EXPECT_EQ(shell->banner()->titleLabel()->text(), "Staff workspace");
        EXPECT_EQ(shell->banner()->subtitleLabel()->text(),
                  "Monitor students, support cases, consultations, and updates in one place.");
        // The banner and the page scroll together.
        EXPECT_TRUE(shell->body()->isAncestorOf(shell->banner()));
        EXPECT_TRUE(shell->body()->isAncestorOf(shell->page()));
        // Removes this case's shell, so that the next one opens afresh at its own width.
        stack->pop();
        settle();
    }
}

TEST_F(StaffShellTest, theStoredIndexOutlivesANarrowWindowAndAResizeKeepsTheSamePage) {
    signInStaff(staffEmail);
    StaffShell* shell = openShell(staffEmail);
    // Needs a wide window, as the narrow layout has no Catalogue destination of its own.
    chooseDestination(shell, "Catalogue");
    EXPECT_EQ(classOf(shell->page()), "StaffCatalogAdminSection");

    resizeWindow(759, 800);
    // The narrow layout has indexes 0 to 3, so a stored 5 cannot be shown and Overview stands in.
    // The stored value is left alone, which is what brings Catalogue back when the window widens.
    EXPECT_EQ(shell->storedIndex(), 5);
    EXPECT_EQ(shell->shownIndex(), 0);
    EXPECT_TRUE(shell->destinations()[0]->isChecked());
    EXPECT_EQ(classOf(shell->page()), "StaffOverviewTab");

    resizeWindow(1280, 720);
    EXPECT_EQ(shell->shownIndex(), 5);
    EXPECT_TRUE(shell->destinations()[5]->isChecked());
    EXPECT_EQ(classOf(shell->page()), "StaffCatalogAdminSection");

    // Index 2 is Consults when wide and Support when narrow.
    chooseDestination(shell, "Consults");
    EXPECT_EQ(classOf(shell->page()), "StaffConsultationsTab");
    resizeWindow(500, 800);
    // The stored 2 is valid in both layouts, so there is no fallback to Overview; the same index
    // now simply names another page.
    EXPECT_EQ(shell->shownPage(), Page::support);
    EXPECT_EQ(classOf(shell->page()), "StaffSupportTab");

    // Overview is Overview in both layouts: the same widget stays across the breakpoint.
    chooseDestination(shell, "Overview");
    // The QPointer turns null if the page is deleted. That tells a page that was kept from a new
    // one that happens to get the same address.
    const QPointer<QWidget> overview = shell->page();
    resizeWindow(1280, 720);
    resizeWindow(390, 844);
    EXPECT_EQ(shell->page(), overview.data());
    EXPECT_TRUE(overview);
}

TEST_F(StaffShellTest, choosingAnotherDestinationDiscardsThePageAndMoreStartsAgainAtConsults) {
    signInStaff(adminEmail);
    resizeWindow(390, 844);
    StaffShell* shell = openShell(adminEmail);
    const QPointer<QWidget> overview = shell->page();
    chooseDestination(shell, "Students");
    // The page that was left is already deleted once the click has settled, not merely hidden.
    EXPECT_FALSE(overview);
    EXPECT_EQ(classOf(shell->page()), "StaffStudentsTab");
    // Only the shown page exists.
    EXPECT_EQ(shell->findChildren<StaffStudentsTab*>().size(), 1);

    chooseDestination(shell, "More");
    auto* more = qobject_cast<StaffMoreTab*>(shell->page());
    ASSERT_NE(more, nullptr);
    QStringList segments;
    // A value without a button gives null and is written as "-", so a gap shows up in the
    // comparison instead of crashing.
    for (int value : {0, 1, 2, 3})
        segments.append(more->segments()->button(value) ? more->segments()->button(value)->text() : "-");
    EXPECT_EQ(segments, (QStringList{"Consults", "Ops", "Team", "Catalogue"}));
    EXPECT_EQ(more->segments()->selected(), 0);
    EXPECT_EQ(classOf(more->page()), "StaffConsultationsTab");
    // For the main administrator value 2 is Team and 3 is Catalogue; for other staff 2 is already
    // Catalogue, as the next test shows.
    click(more->segments()->button(2));
    EXPECT_EQ(classOf(more->page()), "StaffTeamTab");
    click(more->segments()->button(3));
    EXPECT_EQ(classOf(more->page()), "StaffCatalogAdminSection");
    EXPECT_EQ(shell->findChildren<StaffCatalogAdminSection*>().size(), 1);

    const QPointer<StaffMoreTab> left = more;
    chooseDestination(shell, "Overview");
    EXPECT_FALSE(left);
    chooseDestination(shell, "More");
    more = qobject_cast<StaffMoreTab*>(shell->page());
    ASSERT_NE(more, nullptr);
    // More was left at segment 3. The new tab starts at 0 because the choice goes with the
    // discarded page, unlike the shell's own stored index.
    EXPECT_EQ(more->segments()->selected(), 0);
    EXPECT_EQ(classOf(more->page()), "StaffConsultationsTab");
}

TEST_F(StaffShellTest, moreOffersTeamOnlyToTheMainAdministrator) {
    signInStaff(staffEmail);
    resizeWindow(390, 844);
    StaffShell* shell = openShell(staffEmail);
    chooseDestination(shell, "More");
    auto* more = qobject_cast<StaffMoreTab*>(shell->page());
    ASSERT_NE(more, nullptr);
    // The values have no gap where Team is left out: Catalogue moves up from 3 to 2, and 3 has no
    // button.
    EXPECT_EQ(more->segments()->button(2)->text(), "Catalogue");
    EXPECT_EQ(more->segments()->button(3), nullptr);
    click(more->segments()->button(2));
    EXPECT_EQ(classOf(more->page()), "StaffCatalogAdminSection");
    // A value without a page shows Consults.
    more->choose(7);
    EXPECT_EQ(more->shownValue(), 0);
    EXPECT_EQ(more->segments()->selected(), 0);
    EXPECT_EQ(classOf(more->page()), "StaffConsultationsTab");
}

// Counts catalogue loads by watching the store's change signal for the step from not loading to
// loading. Several notifications during one load count once: loading seen as false, true, true,
// false adds one. loadsStarted therefore tells a second load from a repeated notification.
class StaffShellCatalogueLoad : public StaffShellTest {
protected:
    int loadsStarted = 0;
    bool wasLoading = false;

    // The sign-in comes before the connection, so its own notifications are not counted. The two
    // assertions make sure it has not loaded the catalogue already, which would leave the pages
    // nothing to start.
    void SetUp() override {
        StaffShellTest::SetUp();
        signInStaff(staffEmail);
        ASSERT_FALSE(store->catalogLoaded());
        ASSERT_FALSE(store->catalogLoading());
        // The window is the connection's context object, so Qt drops the connection when the
        // window is destroyed.
        QObject::connect(store.get(), &VelmoraStore::changed, &window, [this] {
            if (store->catalogLoading() && !wasLoading)
                ++loadsStarted;
            wasLoading = store->catalogLoading();
        });
    }
    // The loads started so far have ended (an empty catalogue ends unloaded).
    bool loadEnded() { return waitUntil([&] { return loadsStarted > 0 && !store->catalogLoading(); }); }
};

TEST_F(StaffShellCatalogueLoad, onlyTheCataloguePageStartsItAfterItsFirstFrame) {
    StaffShell* shell = openShell(staffEmail);
    for (const char* label : {"Students", "Consults", "Support", "Ops", "Overview"})
        chooseDestination(shell, label);
    // Gives work put off by the visited pages time to run, so that the zero below means no load
    // was started and not that one was still to come.
    settle();
    EXPECT_EQ(loadsStarted, 0);
    chooseDestination(shell, "Catalogue");
    ASSERT_TRUE(loadEnded());
    EXPECT_EQ(loadsStarted, 1);
}

// In a narrow window the catalogue is reached through More, which opens on Consults. Opening More
// must therefore start nothing; only its Catalogue segment does.
TEST_F(StaffShellCatalogueLoad, theCatalogueSegmentOfMoreStartsItAndTwoChoicesStartOne) {
    resizeWindow(390, 844);
    StaffShell* shell = openShell(staffEmail);
    chooseDestination(shell, "More");
    auto* more = qobject_cast<StaffMoreTab*>(shell->page());
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(classOf(more->page()), "StaffConsultationsTab");
    settle();
    EXPECT_EQ(loadsStarted, 0);
    // The Catalogue segment twice, the second while the first one's load runs.
    QTest::mouseClick(more->segments()->button(more->catalogueSegment()), Qt::LeftButton);
    // Follows the first click with no settling between. A load of an empty catalogue ends
    // unloaded, so a click after its end might start another and spoil the count.
    QTest::mouseClick(more->segments()->button(more->catalogueSegment()), Qt::LeftButton);
    ASSERT_TRUE(loadEnded());
    EXPECT_EQ(loadsStarted, 1);
}

TEST_F(StaffShellCatalogueLoad, aCataloguePageThatLeavesBeforeItsFirstFrameStartsNothing) {
    open(new QWidget);
    StaffShell* shell = openShell(staffEmail);
    // Index 5 is Catalogue in the wide staff layout. The direct call and the pop leave no turn of
    // the event loop between them, so the page goes before it has been painted.
    shell->openDestination(5);
    stack->pop();
    settle();
    EXPECT_EQ(loadsStarted, 0);
}

// One row for the bell's counting function: the statuses of the viewer's tasks, the support cases,
// and the number expected from both together.
struct BellCase {
    const char* name;
    QStringList taskStatuses;
    // Assignee and status of each case.
    QList<QPair<QString, QString>> cases;
    int count;
};

// A status counts as closed only when the whole text matches, apart from case and outer spaces: "
// done " is closed, while "Done soon" and an empty status are open, so the third row gives 5.
// Support cases count when they are open and assigned to the viewer.
TEST(StaffBellCount, countsOpenTasksAndTheViewersOpenCases) {
    const QString viewer = QStringLiteral("lee@velmora.example");
    const BellCase cases[] = {
        {"nothing", {}, {}, 0},
        {"closed tasks", {"Completed", " done ", "DONE", "completed "}, {}, 0},
        {"open tasks", {"Open", "Waiting", "In progress", "", "Done soon"}, {}, 5},
        {"own cases in any spelling", {}, {{" LEE@velmora.example ", "Open"}, {viewer, "In progress"}}, 2},
        {"closed and other cases", {}, {{viewer, "Closed"}, {viewer, "Resolved"}, {"grace@velmora.example", "Open"}}, 0},
        {"shared chat requests", {}, {{"", "Open"}}, 0},
        {"both", {"Open", "Completed"}, {{viewer, "Open"}}, 2},
    };
    for (const BellCase& c : cases) {
        QList<records::StaffTaskEntry> tasks;
        for (const QString& status : c.taskStatuses) {
            records::StaffTaskEntry task;
            // All tasks belong to the viewer, so the rows vary only the status.
            task.assignedToEmail = viewer;
            task.status = status;
            tasks.append(task);
        }
        QList<records::SupportCase> supportCases;
        for (const auto& [assignee, status] : c.cases) {
            records::SupportCase supportCase;
            // A case without an assignee gets the staff chat category, which makes it a shared
            // request; it is open but belongs to nobody, so the viewer's count leaves it out.
            supportCase.category = assignee.isEmpty() ? QStringLiteral("Staff chat") : QStringLiteral("Visas");
            supportCase.assignedStaffEmail = assignee;
            supportCase.status = status;
            supportCases.append(supportCase);
        }
        // The viewer's address is given with a leading space and another case, so a match needs
        // both sides brought to one spelling.
        EXPECT_EQ(staffBellCount(tasks, supportCases, QStringLiteral(" Lee@Velmora.example")), c.count) << c.name;
    }
}

TEST_F(StaffShellTest, theBellCountsWhatTheConsultancyGivesTheViewerAndFollowsTheStore) {
    signInToConsultancy(staffEmail);
    StaffShell* shell = openShell(staffEmail);
    NotificationBell* bell = shell->bell();
    // The bell adds both kinds into one number. The constants describe the sample data, so a
    // change to its tasks or cases has to change them too.
    const int start = consultancy::staffOpenTasks + consultancy::staffOpenCases;
    ASSERT_TRUE(bell->badge()->isVisibleTo(shell));
    EXPECT_EQ(bell->badge()->text(), QString::number(start));

    // Open tasks up to nine, then one more.
    for (int n = start; n < 10; ++n) {
        // The pass for n raises the count to n + 1, so the last one, n = 9, makes ten and the
        // badge turns to "9+". The id contains n because an upsert under an existing id would
        // replace a task instead of adding one.
        await(store->upsertStaffTaskAndSync(consultancy::task(QStringLiteral("task-extra-%1").arg(n), "Call back",
                                                              staffEmail, "Open", consultancy::ada, 1)));
        settle();
        EXPECT_EQ(bell->badge()->text(), n + 1 < 10 ? QString::number(n + 1) : QStringLiteral("9+"));
    }
    // All closed: no badge.
    for (records::StaffTaskEntry task : store->tasksForAdvisor(staffEmail)) {
        // The loop variable is a copy; the store learns of the new status only through the upsert.
        task.status = QStringLiteral("Completed");
        await(store->upsertStaffTaskAndSync(task));
    }
    for (const records::SupportCase& supportCase : store->supportCases())
        if (supportCase.assignedStaffEmail == staffEmail)
            await(store->updateSupportCaseStatus(supportCase.id, QStringLiteral("Closed")));
    settle();
    EXPECT_FALSE(bell->badge()->isVisibleTo(shell));

    click(bell->button());
    QWidget* top = stack->pages().last();
    // The stack's top may be the page itself or a wrapper around it, so both are accepted.
    EXPECT_TRUE(qobject_cast<StaffUpdatesPage*>(top) || top->findChild<StaffUpdatesPage*>());
}

TEST_F(StaffShellTest, theSettingsMenuOpensTheProfileAndSignsOutToAFreshRouter) {
    signInStaff(staffEmail);
    StaffShell* shell = openShell(staffEmail);
    EXPECT_EQ(shell->settingsButton()->toolTip(), "Staff settings");
    const QList<QAction*> entries = shell->settingsMenu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "Open staff settings");
    EXPECT_EQ(entries[1]->text(), "Sign out of staff workspace");

    click(shell->settingsButton());
    // The menu has to be visible before the keys are sent, as they act on the open popup.
    ASSERT_TRUE(waitUntil([&] { return shell->settingsMenu()->isVisible(); }));
    // Nothing is selected in a freshly opened menu, so Down goes to the first entry and Return
    // triggers it.
    QTest::keyClick(shell->settingsMenu(), Qt::Key_Down);
    QTest::keyClick(shell->settingsMenu(), Qt::Key_Return);
    settle();
    QWidget* top = stack->pages().last();
    EXPECT_TRUE(qobject_cast<StaffProfilePage*>(top) || top->findChild<StaffProfilePage*>());
    stack->pop();
    settle();

    shell->runHeaderAction(StaffShell::HeaderAction::signOut);
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_FALSE(store->currentEmail().has_value());
    // Both sides must be signed out: the store's current email and the backend's own session.
    EXPECT_FALSE(backend->auth().currentUser().has_value());
}

TEST_F(StaffShellTest, aSignOutThatEndsAfterTheShellLeftLeavesThePageStackAlone) {
    signInStaff(staffEmail);
    QWidget* beneath = open(new QWidget);
    StaffShell* shell = openShell(staffEmail);
    shell->runHeaderAction(StaffShell::HeaderAction::signOut);
    // Popped with no waiting, so that the shell is gone by the time the sign-out ends.
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return !store->currentEmail().has_value(); }));
    settle();
    EXPECT_FALSE(handedOverToFreshRouter());
    // The page beneath is still on top: the late end of the sign-out neither replaced nor removed
    // it.
    EXPECT_EQ(stack->pages().last(), beneath);
}

TEST_F(StaffShellTest, signingOutInOneWindowLeavesAnotherOnTheSameDataFolderSignedIn) {
    signInStaff(staffEmail);
    // A second window with a backend and store of its own over the same folder. signInStaff above
    // provisioned the administrator's account too, so this window can sign in with it.
    consultancy::Window other(folder);
    await(other->signInStaff(adminEmail, password));
    StaffShell* shell = openShell(staffEmail);
    shell->runHeaderAction(StaffShell::HeaderAction::signOut);
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_FALSE(backend->auth().currentUser().has_value());

    // Checked first because the next line dereferences the optional.
    ASSERT_TRUE(other.backend->auth().currentUser().has_value());
    EXPECT_EQ(other.backend->auth().currentUser()->email, adminEmail);
    EXPECT_EQ(other->currentEmail(), adminEmail);
    // And its session still writes as the main administrator.
    await(other->upsertStaffTaskAndSync(
        consultancy::task("task-after", "Still signed in", adminEmail, "Open", consultancy::ada, 1)));
    // Read back from this fixture's side, which shows that the other window's write reached the
    // shared folder.
    EXPECT_TRUE(stored(cloud::Path{"staffTasks", "task-after"}).exists);
}

TEST_F(StaffShellTest, tabWalksTheAppBarThenTheDestinationsInOrderAfterASwitch) {
    signInStaff(staffEmail);
    window.activateWindow();
    // Key events and the focus widget depend on an active window, so the test cannot go on without
    // one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    StaffShell* shell = openShell(staffEmail);
    chooseDestination(shell, "Support");
    shell->bell()->button()->setFocus();
    QList<QWidget*> walked{QApplication::focusWidget()};
    // The starting widget and seven steps make eight: the bell, the settings button and the six
    // destinations of the wide staff layout.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.append(QApplication::focusWidget());
    }
    QList<QWidget*> expected{shell->bell()->button(), shell->settingsButton()};
    for (NavigationTab* tab : shell->destinations())
        expected.append(tab);
    EXPECT_EQ(walked, expected.mid(0, 8));
}

TEST_F(StaffShellTest, theConsultancyFillsEveryStaffSection) {
    signInToConsultancy();
    QStringList stages;
    for (const auto& student : store->students())
        stages.append(student->applicationStage);
    // Sorted so that the check does not depend on the order in which the store lists the students.
    stages.sort();
    EXPECT_EQ(stages, (QStringList{"Enrolled", "Planning", "Ready to travel", "Submitted"}));
    EXPECT_EQ(store->staffTasks().size(), 5);
    EXPECT_EQ(store->broadcasts().size(), 2);
    EXPECT_EQ(store->consultations().size(), 2);
    int privacy = 0, shared = 0, closed = 0;
    for (const records::SupportCase& c : store->supportCases()) {
        // Each test yields true or false and so adds 1 or 0. The three tallies are independent, so
        // one case may count in more than one.
        privacy += isPrivacySupportCase(c);
        shared += isSharedStaffChatCase(c);
        closed += isClosedSupportStatus(c.status);
    }
    EXPECT_EQ(privacy, 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(store->supportCases().size(), 5);
    QStringList online;
    for (const records::StaffAdvisor& advisor : store->staffAdvisors())
        if (advisor.isOnline)
            online.append(advisor.email);
    online.sort();
    EXPECT_EQ(online, (QStringList{consultancy::onlineAdvisor, consultancy::staff}));
    // The posts are requested separately here, before the loop below reads them.
    await(store->ensureCommunityLoaded());
    int hidden = 0, pinned = 0, reported = 0;
    for (const records::CommunityPost& post : store->communityPosts()) {
        hidden += post.isHidden;
        pinned += post.isPinned;
        // Counts reported posts, not reports: a post with several adds one.
        reported += post.reportCount > 0;
    }
    EXPECT_EQ(store->communityPosts().size(), 4);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(reported, 1);
}

} // namespace
