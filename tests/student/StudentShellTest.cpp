/*
 * Runs the student shell inside a test window and checks what it shows as the window width, the
 * stored tab position and the store's data change. Most tests follow one path: sign in a student,
 * put a shell on the page stack, act on it through clicks, resizes or store writes, then read the
 * shell, the stack or the store. Calls to settle() or waitUntil() stand between an action and a
 * check whose result may arrive later. The shell's tab memory outlives a single shell, so several
 * tests open a second one for the same address to see what was kept, and the order of openTab()
 * calls matters.
 */
#include "WindowFixture.h"

#include "shell/HeroSummary.h"
#include "student/StartHereTaskCard.h"
#include "student/StudentHomeTab.h"
#include "student/StudentNotificationsPage.h"
#include "student/StudentShell.h"
#include "student/VerificationBanner.h"
#include "ui/Page.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class StudentShellTest : public WindowFixture {
protected:
    // The shell remembers tabs per address for the whole run: each test has addresses of its own.
    static QString address(const char* who) {
        // Joins the given name, a dot and the lower-cased name of the running test, so two calls
        // with the same name inside one test give the same address. GoogleTest has no current test
        // outside a running one, so call this only from a test or its set-up.
        return QString::fromUtf8(who) + "." +
               QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower() +
               "@student.example";
    }
    // A signed-in student whose address is not verified yet.
    QString signInStudent(const QString& email) {
        // The account is created before the sign-in that uses it. The address is handed back so
        // the call can be nested inside openShell().
        provision(email, false, QStringLiteral("Ada Lovelace"));
        signIn(email);
        return email;
    }
    // Each call makes a new shell, so calling it again with the same address shows what a fresh
    // shell picks up from the earlier one.
    StudentShell* openShell(const QString& email) {
        auto* shell = open(new StudentShell(email));
        settle();
        return shell;
    }
    // Uses the position on display, which can differ from currentPosition() when the kept position
    // has no tab in this layout. An index out of range gives an empty string, so the comparison
    // fails instead of crashing.
    QString shownTab(StudentShell* shell) const { return shell->tabLabels().value(shell->shownPosition()); }
    // The title of the page on top, when it has an app bar.
    QString topTitle() const {
        // An empty stack and a page without an app bar both give an empty title.
        auto* bar = stack->top() ? stack->top()->findChild<ui::AppBar*>() : nullptr;
        return bar ? bar->title() : QString();
    }
};

TEST_F(StudentShellTest, TabSetsFollowTheWindowOnBothSidesOf760) {
    const QString email = signInStudent(address("ada"));
    struct Case {
        int width;
        QStringList tabs;
        bool more;
    };
    // The order crosses the limit in both directions with one shell: 1280 to 759 turns compact,
    // 760 turns wide again, 390 turns compact once more. A width of exactly 760 still counts as
    // wide.
    const Case cases[] = {
        {1280, {"Home", "Explore", "Consult", "Documents", "Stay", "UK Life", "Support"}, false},
        {759, {"Home", "Explore", "Stay", "Documents"}, true},
        {760, {"Home", "Explore", "Consult", "Documents", "Stay", "UK Life", "Support"}, false},
        {390, {"Home", "Explore", "Stay", "Documents"}, true},
    };
    StudentShell* shell = openShell(email);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // One shell through every width: the layout is decided again on each resize.
        resizeWindow(c.width, 800);
        EXPECT_EQ(shell->tabLabels(), c.tabs);
        // An assertion rather than an expectation, because the loop below walks positions up to
        // this size.
        ASSERT_EQ(shell->tabButtons().size(), c.tabs.size());
        EXPECT_EQ(shell->moreButton()->isVisibleTo(shell), c.more);
        // The address label and the More button exclude each other: wide shows the label, compact
        // shows the button.
        EXPECT_EQ(shell->emailPill()->isVisibleTo(shell), !c.more);
        EXPECT_EQ(shell->emailPill()->text(), email);
        // Compact keeps its four pages; wide builds only the selected one.
        for (int position = 0; position < c.tabs.size(); ++position)
            EXPECT_EQ(shell->tabPage(position) != nullptr, c.more || position == 0) << position;
    }
}

TEST_F(StudentShellTest, CompactPagesStayAliveAndWidePagesStartAfresh) {
    const QString email = signInStudent(address("ada"));
    resizeWindow(390, 844);
    StudentShell* shell = openShell(email);
    // QPointer becomes null when its widget is destroyed. A rebuilt page therefore cannot pass the
    // comparison below by landing on the old memory address, as it could with a raw pointer.
    QPointer<QWidget> home = shell->tabPage(0);
    click(static_cast<QAbstractButton*>(shell->tabButtons()[3]));
    EXPECT_EQ(shownTab(shell), "Documents");
    click(static_cast<QAbstractButton*>(shell->tabButtons()[0]));
    EXPECT_EQ(shell->tabPage(0), home.data()) << "the compact Home page was rebuilt";

    resizeWindow(1280, 720);
    QPointer<QWidget> wideHome = shell->tabPage(0);
    // Proves the page existed first; otherwise a null pointer after the click would not show that
    // leaving the tab destroyed it.
    ASSERT_FALSE(wideHome.isNull());
    click(static_cast<QAbstractButton*>(shell->tabButtons()[3]));
    EXPECT_TRUE(wideHome.isNull()) << "a page left on a wide window stays";
    click(static_cast<QAbstractButton*>(shell->tabButtons()[0]));
    EXPECT_NE(shell->tabPage(0), nullptr);
}

TEST_F(StudentShellTest, RememberedPositionMeansItsRawIndexInEachLayout) {
    const QString email = signInStudent(address("ada"));
    resizeWindow(390, 844);
    {
        StudentShell* compact = openShell(email);
        click(static_cast<QAbstractButton*>(compact->tabButtons()[2]));
        EXPECT_EQ(shownTab(compact), "Stay");
    }
    // Read through the class, without a shell: the position belongs to the address, not to one
    // widget.
    EXPECT_EQ(StudentShell::rememberedTab(email), 2);

    // The same position on a wide window is Consult.
    resizeWindow(1280, 720);
    // This shell was never told a tab. It starts from the remembered 2, which is Stay among the
    // four compact tabs and Consult among the seven wide ones.
    StudentShell* wide = openShell(email);
    EXPECT_EQ(shownTab(wide), "Consult");
    wide->openTab(5);
    settle();

    // UK Life does not exist on a compact window: Home shows, the position stays and no catalogue
    // load starts; widening the window shows UK Life again.
    resizeWindow(390, 844);
    // Compact positions run from 0 to 3, so 5 has no tab here. The shell displays position 0 but
    // must not overwrite the 5, or widening the window could not bring UK Life back.
    StudentShell* narrow = openShell(email);
    EXPECT_EQ(narrow->currentPosition(), 5);
    EXPECT_EQ(shownTab(narrow), "Home");
    EXPECT_FALSE(store->catalogLoading());
    EXPECT_FALSE(store->catalogLoaded());
    resizeWindow(1280, 720);
    EXPECT_EQ(shownTab(narrow), "UK Life");

    // Another student starts on Home.
    StudentShell* other = openShell(signInStudent(address("grace")));
    EXPECT_EQ(other->currentPosition(), 0);
}

TEST_F(StudentShellTest, PageStorageWinsOnlyWithAWholeNumberOfZeroOrMore) {
    const QString email = signInStudent(address("ada"));
    struct Case {
        const char* name;
        QVariant stored;
        int position;
    };
    // A rejected value falls back to the remembered position, which is 1 in each round. The
    // accepted values are 3 and 0, so the result tells which source was used. The text "3" is
    // refused although it could be converted to a number.
    const Case cases[] = {
        {"whole number", 3, 3},           {"zero", 0, 0},       {"negative", -1, 1},
        {"text", QStringLiteral("3"), 1}, {"fraction", 2.5, 1}, {"nothing stored", QVariant(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudentShell* previous = openShell(email);
        // Resets the remembered position to 1, because the round before ended with openTab(2).
        previous->openTab(1);
        // The page that will hold the next shell already carries the value.
        auto* page = new QWidget;
        stack->push(page);
        if (c.stored.isValid())
            ui::PageStack::storeValue(page, StudentShell::pageStorageKey(email), c.stored);
        // Built only after the value is stored on the page, since the shell takes its starting tab
        // from there.
        auto* shell = new StudentShell(email, page);
        shell->show();
        settle();
        EXPECT_EQ(shell->currentPosition(), c.position);
        // A position taken from page storage also replaces the remembered one: in the first case 3
        // takes the place of 1.
        EXPECT_EQ(StudentShell::rememberedTab(email), c.position);
        // Selecting a tab writes it to the page storage too.
        shell->openTab(2);
        EXPECT_EQ(ui::PageStack::storedValue(shell, StudentShell::pageStorageKey(email)), QVariant(2));
    }
}

TEST_F(StudentShellTest, BadgeCountsUnreadNotificationsAndLiveUpdates) {
    const QString email = signInStudent(address("ada"));
    StudentShell* shell = openShell(email);
    struct Case {
        int notifications;
        int updates;
        const char* badge;
    };
    // The badge shows the sum of both kinds up to 9: 6 + 3 gives "9", while 7 + 3 = 10 gives "9+".
    // A null badge means it must be hidden.
    const Case cases[] = {{0, 0, nullptr}, {6, 3, "9"}, {7, 3, "9+"}, {1, 0, "1"}, {30, 0, "9+"}};
    for (const Case& c : cases) {
        // Folds both counts into one number for the failure message: 6 notifications and 3 updates
        // read as 603.
        SCOPED_TRACE(c.notifications * 100 + c.updates);
        auto student = store->studentByEmail(email);
        student->notifications.clear();
        student->liveUpdates.clear();
        for (int i = 0; i < c.notifications; ++i)
            student->notifications.append(
                {QString::number(i), "Note", "Detail", QDateTime(), "General", false});
        // A read one counts for nothing.
        student->notifications.append({"read", "Note", "Detail", QDateTime(), "General", true});
        for (int i = 0; i < c.updates; ++i)
            student->liveUpdates.append({QString::number(i), "Update", "Detail", QDateTime(), false});
        // The lists were edited directly, so the store has to be told to announce the change
        // before the shell can recount.
        store->notifyListeners();
        settle();
        // In the first case the list still holds the one read notification, and the badge must
        // stay hidden all the same.
        EXPECT_EQ(shell->unreadBadge()->isVisibleTo(shell), c.badge != nullptr);
        if (c.badge) {
            EXPECT_EQ(shell->unreadBadge()->text(), c.badge);
        }
    }
}

TEST_F(StudentShellTest, TheEmailInTheAppBarReadsAsTextAndNotAsAButton) {
    const QString email = signInStudent(address("ada"));
    // The label shows only in the wide layout, so the width is set before the shell opens.
    resizeWindow(1280, 800);
    StudentShell* shell = openShell(email);
    QLabel* pill = shell->emailPill();
    ASSERT_TRUE(pill->isVisibleTo(shell));
    EXPECT_EQ(pill->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(pill->testAttribute(Qt::WA_Hover));
    EXPECT_EQ(pill->focusPolicy(), Qt::NoFocus);
    // No frame or fill of its own: its edge shows the bar behind it.
    QWidget* bar = pill->parentWidget();
    const QImage shot = bar->grab().toImage();
    // geometry() is relative to the parent, which is the widget grabbed, so both points lie in the
    // bar's coordinates. One is a pixel inside the label's corner, the other 4 pixels left of the
    // label on the same row.
    const QPoint edge = pill->geometry().topLeft() + QPoint(1, 1);
    EXPECT_EQ(shot.pixelColor(edge), shot.pixelColor(pill->geometry().left() - 4, edge.y()));
}

TEST_F(StudentShellTest, TheBadgeCountsWhatTheBellsPageShowsUnreadAndOneMarkAllReadClearsIt) {
    const QString email = signInStudent(address("ada"));
    StudentShell* shell = openShell(email);
    // The student's own actions write an activity entry and a notification each.
    for (int i = 0; i < 3; ++i) {
        await(store->addStudentLiveUpdateAndSync({email, QStringLiteral("Privacy request sent"), "Detail"}));
        await(store->addStudentNotificationAndSync(
            {email, QStringLiteral("Support"), QStringLiteral("Privacy request received"), "Detail"}));
    }
    settle();
    ASSERT_TRUE(shell->unreadBadge()->isVisibleTo(shell));
    // Three rounds with one live update and one notification each make 6.
    EXPECT_EQ(shell->unreadBadge()->text(), "6");

    click(shell->notificationsButton());
    auto* page = window.findChild<StudentNotificationsPage*>();
    ASSERT_NE(page, nullptr);
    const QStringList shown = texts(page->header());
    EXPECT_TRUE(shown.contains("6")) << shown.join(" | ").toStdString();
    // Gathers the matching visible buttons afresh on each call, so the same check proves there is
    // exactly one before the click and none after it.
    const auto markAll = [page] {
        QList<QAbstractButton*> found;
        for (auto* button : page->findChildren<QAbstractButton*>())
            if (button->text() == "Mark all read" && button->isVisibleTo(page))
                found.append(button);
        return found;
    };
    ASSERT_EQ(markAll().size(), 1);
    click(markAll().first());
    // The badge goes away some time after the click, so the test waits for it before reading the
    // store's counts.
    ASSERT_TRUE(waitUntil([&] { return !shell->unreadBadge()->isVisibleTo(shell); }));
    EXPECT_EQ(store->unreadLiveUpdateCount(email) + store->unreadNotificationCount(email), 0);
    settle();
    EXPECT_TRUE(markAll().isEmpty());
}

TEST_F(StudentShellTest, AppBarOpensNotificationsProfileAndTheMoreMenuPages) {
    const QString email = signInStudent(address("ada"));
    resizeWindow(390, 844);
    StudentShell* shell = openShell(email);

    click(shell->notificationsButton());
    EXPECT_EQ(topTitle(), "Notifications");
    stack->pop();
    settle();
    click(shell->profileButton());
    EXPECT_EQ(topTitle(), "Student Profile");
    stack->pop();
    settle();

    QStringList entries;
    // The menu order is part of the check, because the loop below triggers entries by index.
    for (QAction* action : shell->moreMenu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{"Consultation booking", "Chat", "Community", "UK Life", "Support"}));
    click(shell->moreButton());
    EXPECT_TRUE(shell->moreMenu()->isVisible());
    shell->moreMenu()->close();
    // The blank stands in the place of Chat, so that index i still matches the menu's action i.
    // The loop skips it.
    const QStringList framed{"Consultation booking", "", "Community", "UK Life", "Support"};
    for (int i = 0; i < framed.size(); ++i) {
        if (framed[i].isEmpty())
            continue;
        SCOPED_TRACE(framed[i].toStdString());
        shell->moreMenu()->actions()[i]->trigger();
        settle();
        // The shell plus one pushed page; a higher number would mean pages pile up from one entry
        // to the next.
        EXPECT_EQ(stack->depth(), 2);
        EXPECT_EQ(topTitle(), framed[i]);
        // The way back leaves the shell as it was.
        click(stack->top()->findChild<ui::AppBar*>()->backButton());
        EXPECT_EQ(stack->top(), shell);
    }
}

TEST_F(StudentShellTest, HomeTaskCardsOpenTheirTabOrPageInEachLayout) {
    const QString email = signInStudent(address("ada"));
    // Each case fills either tab or title and leaves the other null, and the checks below branch
    // on that. The consultation card differs by layout: wide has a Consult tab, compact has none
    // and pushes a page.
    struct Case {
        int width;
        int card;
        const char* tab;   // the tab shown afterwards, when the card opens a tab
        const char* title; // the page pushed, when it opens a page
    };
    // Cards: profile, course, documents, consultation, send choices.
    const Case cases[] = {
        {1280, 0, nullptr, "Student Profile"}, {390, 0, nullptr, "Student Profile"},
        {1280, 1, "Explore", nullptr},         {390, 4, "Explore", nullptr},
        {1280, 2, "Documents", nullptr},       {390, 2, "Documents", nullptr},
        {1280, 3, "Consult", nullptr},         {390, 3, nullptr, "Consultation booking"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " card " + std::to_string(c.card));
        resizeWindow(c.width, 800);
        StudentShell* shell = openShell(email);
        // The cases share one address, so a new shell may start on the tab the last case opened,
        // such as Explore. Home has to be selected before its cards can be found.
        shell->openTab(0);
        settle();
        // findChild() searches only below the tab page, so the cast that follows covers the case
        // where the tab page is itself the home widget.
        auto* home = shell->tabPage(0)->findChild<StudentHomeTab*>();
        if (!home)
            home = qobject_cast<StudentHomeTab*>(shell->tabPage(0));
        ASSERT_NE(home, nullptr);
        QWidget* card = home->taskCards().value(c.card);
        ASSERT_NE(card, nullptr);
        // The card is handled as a plain widget, so the click is sent as a mouse event at its
        // centre.
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
        settle();
        if (c.tab) {
            EXPECT_EQ(stack->top(), shell);
            EXPECT_EQ(shownTab(shell), c.tab);
        } else {
            EXPECT_EQ(topTitle(), c.title);
            stack->pop();
            settle();
        }
        // Removes this case's shell, after any page above it was popped, so the stack does not
        // grow between cases.
        stack->pop();
        settle();
    }
}

TEST_F(StudentShellTest, CatalogueLoadStartsOnlyForTabsThatNeedIt) {
    const QString email = signInStudent(address("ada"));
    // Seeded before the shell opens, so there is a published university for the catalogue load to
    // find.
    seed(cloud::Path{QStringLiteral("universities"), QStringLiteral("leeds")},
         cloud::Map{{"name", QStringLiteral("University of Leeds")}, {"isPublished", true}});
    resizeWindow(390, 844);
    StudentShell* shell = openShell(email);
    shell->openTab(3);
    // Here running out of time is the pass: a load could start late, so the test keeps looking for
    // a while. This check has to come before Stay is opened, which loads the catalogue.
    EXPECT_FALSE(waitUntil([&] { return store->catalogLoading() || store->catalogLoaded(); }, 300))
        << "Documents loaded the catalogue";
    shell->openTab(2);
    EXPECT_TRUE(waitUntil([&] { return store->catalogLoaded(); })) << "Stay did not load the catalogue";
}

TEST_F(StudentShellTest, VerificationBannerResendsAndRefreshes) {
    const QString email = signInStudent(address("ada"));
    StudentShell* shell = openShell(email);
    ASSERT_TRUE(shell->showsVerificationBanner());
    EXPECT_NE(label(VerificationBanner::reason, shell), nullptr);

    click(shell->verificationBanner()->resendButton());
    // Messages add up through the test, so each later step waits for the next total, 2 and then 3,
    // before reading the text.
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "Verification email sent again. Check your inbox and spam.");
    EXPECT_TRUE(shell->verificationBanner()->resendButton()->isEnabled());

    click(shell->verificationBanner()->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(message(), "Still waiting for email verification.");
    EXPECT_TRUE(shell->showsVerificationBanner());

    // The account changes behind the shell's back; the refresh click is what makes the shell find
    // out.
    owner().setVerified(email);
    click(shell->verificationBanner()->refreshButton());
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 3; }));
    EXPECT_EQ(message(), "Your email is now verified.");
    settle();
    EXPECT_FALSE(shell->showsVerificationBanner());
}

TEST_F(StudentShellTest, FailedResendNamesTheStoreSentence) {
    const QString email = signInStudent(address("ada"));
    StudentShell* shell = openShell(email);
    // The backend no longer knows a signed-in user.
    await(backend->auth().signOut());
    click(shell->verificationBanner()->resendButton());
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    // The shell's own sentence comes first and the reason follows it in the same message.
    EXPECT_EQ(message(),
              "Verification email could not be sent right now. No signed-in user email is available "
              "for verification.");
}

TEST_F(StudentShellTest, OfflineStudentsNeverSeeTheBanner) {
    VelmoraStore offline(false, nullptr);
    // Declared after the store it refers to, so it is destroyed first.
    VelmoraScope offlineScope(offline);
    StoreTestAccess::setSession(offline, address("ada"), records::UserRole::student);
    StudentShell* shell = openShell(address("ada"));
    EXPECT_FALSE(shell->showsVerificationBanner());
}

TEST_F(StudentShellTest, ProfileSignOutLeavesOneFreshRouter) {
    const QString email = address("ada");
    provision(email);
    await(store->signInStudent(email, password));
    // A page under the shell, to show that signing out clears the whole stack and not just the
    // shell and the profile page.
    auto* below = open(new QWidget);
    StudentShell* shell = openShell(email);
    click(shell->profileButton());
    click(button("Sign out of student workspace"));
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    // Only the pointer value is compared, so this works even if the widget has been deleted.
    EXPECT_FALSE(stack->pages().contains(below));
    EXPECT_FALSE(store->currentEmail().has_value());
}

} // namespace
