/*
 * Checks the gateway in a window: its texts, the switch between side-by-side and stacked cards,
 * the way into sign-in, the entrance animations and the warning about an unusable data folder.
 * Positions are compared in coordinates of a common ancestor, because the cards move between
 * layouts and parents. The tests that watch an entrance set the duration scale to 1, so that there
 * are distinct states before, during and after it. One test also fits the launch and startup pages
 * to two window sizes and saves pictures of them.
 */
#include "WindowFixture.h"

#include "shell/AppLaunchExperience.h"
#include "shell/LegalPages.h"
#include "shell/LoginPage.h"
#include "shell/RevealOnEntry.h"
#include "shell/RoleGatewayPage.h"
#include "shell/StartupPage.h"
#include "shell/StatusBanner.h"
#include "ui/Theme.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using records::UserRole;

class GatewayTest : public WindowFixture {
protected:
    RoleGatewayPage* openGateway() { return open(new RoleGatewayPage); }

    // findChildren() searches at any depth, so wrappers nested inside cards are found as well.
    static QList<RevealOnEntry*> entrances(QWidget* root) { return root->findChildren<RevealOnEntry*>(); }

    // Brings widgets with different parents into one coordinate system. The window passed in must
    // be an ancestor of the widget, as mapTo() requires.
    static QRect inWindow(QWidget* widget, QWidget* window) {
        return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    }
};

TEST_F(GatewayTest, ShowsItsIntroductionDoorsAndFooter) {
    openGateway();
    // Neighbouring string literals without a comma between them are joined into one, so a text
    // spread over several source lines is looked up as a single label. A comma lost between two
    // entries would merge them into a text that no label has.
    for (const char* text : {
             "Velmora app",
             "A secure, polished workspace for student guidance, consultations, case handling, and document "
             "progress across Velmora.",
             "Choose the workspace that matches your role and continue into a calmer, clearer app experience "
             "built around live casework.",
             "Universities and courses",
             "Secure documents",
             "Consultations",
             "Support workflow",
             "Choose your workspace",
             "Continue into the part of Velmora that matches your role.",
             "Student access",
             "Student Workspace",
             "Search universities, compare courses, upload documents, and keep your application journey "
             "moving "
             "in one place.",
             "Search and shortlist universities",
             "Upload and manage documents",
             "Book and join consultations",
             "Track your application progress",
             "Staff access",
             "Staff Workspace",
             "Manage student cases, consultations, follow-ups, and operational decisions from the internal "
             "team "
             "workspace.",
             "Handle active student cases",
             "Manage consultations and bookings",
             "Review documents and applications",
             "Coordinate team follow-ups",
             "Before you use Velmora",
             "We aim to keep the platform safer and clearer by linking students to official university pages "
             "for "
             "the latest course details.",
         })
        EXPECT_NE(label(QString::fromUtf8(text)), nullptr) << text;
    EXPECT_NE(button("Enter Student Workspace"), nullptr);
    EXPECT_NE(button("Enter Staff Workspace"), nullptr);
    EXPECT_NE(window.findChild<CookieNoticeCard*>(), nullptr);
    EXPECT_NE(window.findChild<LegalFooterLinks*>(), nullptr);
}

TEST_F(GatewayTest, WindowWidthAbove800IsWideAndEverythingElseNarrowAtEveryResize) {
    auto* gateway = openGateway();
    WorkspaceColumn* student = gateway->studentCard();
    WorkspaceColumn* staff = gateway->staffCard();
    // 801 and 800 are the two sides of the limit. The order alternates, so each step crosses it,
    // and 801 comes back at the end to show that the wide layout is restored after narrow ones.
    const struct {
        int width;
        bool wide;
    } widths[] = {{801, true}, {800, false}, {1280, true}, {390, false}, {801, true}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        resizeWindow(w.width, 844);
        EXPECT_EQ(gateway->wide(), w.wide);
        // The same cards move between the layouts.
        EXPECT_EQ(gateway->studentCard(), student);
        // The pointers were taken before the first resize. Cards rebuilt by a layout switch would
        // differ from them, and connections or state held on the old ones would be lost.
        EXPECT_EQ(gateway->staffCard(), staff);
        const QRect studentBox = inWindow(student, &window);
        const QRect staffBox = inWindow(staff, &window);
        WorkspaceDivider* divider = gateway->divider();
        ASSERT_TRUE(divider->isVisibleTo(&window));
        EXPECT_EQ(divider->vertical(), w.wide);
        const QRect dividerBox = inWindow(divider, &window);
        const QList<FeatureTab*> tabs = gateway->featureTabs();
        ASSERT_EQ(tabs.size(), 4);
        if (w.wide) {
            // Side by side, equal in size, the vertical divider between them.
            EXPECT_EQ(studentBox.top(), staffBox.top());
            // The room left beside the divider can be an odd number of pixels: 759 would split
            // into 379 and 380, hence the tolerance of one.
            EXPECT_NEAR(studentBox.width(), staffBox.width(), 1);
            EXPECT_EQ(studentBox.height(), staffBox.height());
            // QRect::right() is the last pixel inside, left + width - 1. A card at 10 that is 300
            // wide ends at 309 and the divider may start at 310.
            EXPECT_LE(studentBox.right(), dividerBox.left());
            EXPECT_LE(dividerBox.right(), staffBox.left());
            EXPECT_EQ(dividerBox.width(), 42);
            // One row of four expanded tabs of equal width.
            for (FeatureTab* tab : tabs) {
                EXPECT_TRUE(tab->expanded());
                EXPECT_TRUE(tab->isVisibleTo(&window));
                EXPECT_EQ(tab->y(), tabs.first()->y());
                EXPECT_NEAR(tab->width(), tabs.first()->width(), 1);
            }
        } else {
            // Stacked, full width, the horizontal divider between them.
            EXPECT_EQ(studentBox.left(), staffBox.left());
            EXPECT_EQ(studentBox.width(), staffBox.width());
            EXPECT_LE(studentBox.bottom(), dividerBox.top());
            EXPECT_LE(dividerBox.bottom(), staffBox.top());
            EXPECT_EQ(dividerBox.height(), 38 + 2 * 24);
            // A strip of tabs at their natural width that scrolls sideways where they do not fit.
            for (FeatureTab* tab : tabs) {
                EXPECT_FALSE(tab->expanded());
                EXPECT_TRUE(tab->isVisibleTo(&window));
                EXPECT_EQ(tab->width(), tab->sizeHint().width());
            }
            // A tab sits in the strip's content widget, that in the viewport, and that in the
            // scroll area: three parents up. An extra wrapper in between makes the cast null and
            // the assertion below reports it.
            auto* strip =
                qobject_cast<QScrollArea*>(tabs.first()->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(strip, nullptr);
            // Overflow is demanded at 390 alone; at 800 the tabs may fit, and the test makes no
            // claim there.
            if (w.width == 390) {
                EXPECT_GT(strip->horizontalScrollBar()->maximum(), 0);
            }
        }
    }
}

// The four feature tabs tell; they do nothing: no focus, the plain pointer, the same look under it.
TEST_F(GatewayTest, FeatureTabsAreInformationNotControls) {
    ScopedTheme theme;
    auto* gateway = openGateway();
    for (const int width : {1280, 390}) {
        SCOPED_TRACE(width);
        resizeWindow(width, 844);
        const QList<FeatureTab*> tabs = gateway->featureTabs();
        ASSERT_EQ(tabs.size(), 4);
        // Climbs from a tab to the nearest RevealOnEntry, which wraps the introduction card, so
        // the focus check covers that card and not the rest of the page.
        QWidget* hero = tabs.first()->parentWidget();
        while (hero && !qobject_cast<RevealOnEntry*>(hero))
            hero = hero->parentWidget();
        ASSERT_NE(hero, nullptr);
        // Nothing in the introduction card takes the focus, the sideways strip included.
        QList<QWidget*> inside = hero->findChildren<QWidget*>();
        // findChildren() leaves out the widget it is called on, so the wrapper is added by hand.
        inside.append(hero);
        for (QWidget* widget : inside)
            if (widget->isVisibleTo(&window)) {
                EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->metaObject()->className();
            }
        for (FeatureTab* tab : tabs) {
            SCOPED_TRACE(tab->label().toStdString());
            QList<QWidget*> parts = tab->findChildren<QWidget*>();
            parts.append(tab);
            for (QWidget* part : parts)
                EXPECT_EQ(part->cursor().shape(), Qt::ArrowCursor);
            // Scrolled (in the narrow strip, or the page) to where it can be pointed at.
            for (QWidget* up = tab->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    // Only the nearest scroll area is moved, then the climb stops. For the narrow
                    // layout that is the sideways strip.
                    area->ensureWidgetVisible(tab, 0, 0);
                    break;
                }
            settle();
            // Taken before the pointer arrives, as the picture that the hovered tab must equal
            // pixel for pixel.
            const QImage before = tab->grab().toImage();
            QTest::mouseMove(tab, QPoint(20, tab->height() / 2));
            // In a real window the pointer's arrival comes back from the display server.
            EXPECT_TRUE(waitUntil([&] { return tab->underMouse(); }, 2000));
            settle();
            EXPECT_EQ(tab->grab().toImage(), before) << "no hover change";
            // Moves the pointer off the tab, so the next tab's first picture is not taken with the
            // pointer still on it.
            QTest::mouseMove(gateway, QPoint(2, 2));
            settle();
        }
    }
}

// Runs each combination of width, card and click target on one gateway, going back after each
// click, so a card that works just once would fail too.
TEST_F(GatewayTest, ClickAnywhereOnAWorkspaceCardOpensTheSignInPageOfItsRole) {
    auto* gateway = openGateway();
    const struct {
        WorkspaceColumn* card;
        UserRole role;
    } doors[] = {{gateway->studentCard(), UserRole::student}, {gateway->staffCard(), UserRole::staff}};
    for (int width : {1280, 390}) {
        resizeWindow(width, 844);
        for (const auto& door : doors) {
            SCOPED_TRACE(records::textForm(door.role).toStdString() + " at " + std::to_string(width));
            // The card's padding, its title and its button all open the page.
            QLabel* title = nullptr;
            // Labels are matched by text, because the card gives its title as a string and not as
            // a widget.
            for (auto* l : door.card->findChildren<QLabel*>())
                if (l->text() == door.card->title())
                    title = l;
            ASSERT_NE(title, nullptr);
            // The first point lies 8 px from the left edge at half height, on the card itself; the
            // other two clicks go straight to child widgets, which must lead to the same page.
            const struct {
                QWidget* target;
                QPoint at;
            } taps[] = {
                {door.card, QPoint(8, door.card->height() / 2)},
                {title, title->rect().center()},
                {door.card->button(), door.card->button()->rect().center()},
            };
            for (const auto& tap : taps) {
                QTest::mouseClick(tap.target, Qt::LeftButton, {}, tap.at);
                settle();
                auto* login = qobject_cast<LoginPage*>(stack->top());
                ASSERT_NE(login, nullptr) << "tap on " << tap.target->metaObject()->className();
                EXPECT_EQ(login->role(), door.role);
                // One click opens exactly one page. If both the button and the card around it
                // reacted to the same click, the depth would be 3.
                ASSERT_EQ(stack->depth(), 2);
                EXPECT_EQ(stack->pages().first(), gateway);
                // Leaves the same gateway on top, so the card pointers collected at the start stay
                // usable for the next click.
                stack->pop();
                settle();
                EXPECT_EQ(stack->top(), gateway);
            }
        }
    }
}

TEST_F(GatewayTest, CardsEnterOnceAndBackFromSignInDoesNotReplayThem) {
    // At scale 1 the entrance takes time, so the states "not yet revealed" and "entering" can be
    // told apart.
    ui::ScopedDurationScale real(1);
    auto* gateway = new RoleGatewayPage;
    // Pushed directly and examined at once: the reveals must still be waiting, and a helper that
    // lets events run first could already have started them.
    stack->push(gateway);
    const QList<RevealOnEntry*> reveals = entrances(gateway);
    // Hero, choice card and the two wide columns.
    ASSERT_EQ(reveals.size(), 4);
    // The offsets are compared as a set, so the order in which findChildren() returns the wrappers
    // does not matter. Four wrappers and four different values mean that each value occurs once.
    QList<QPointF> offsets;
    for (RevealOnEntry* reveal : reveals) {
        EXPECT_FALSE(reveal->revealed());
        offsets.append(reveal->startOffset());
    }
    EXPECT_TRUE(offsets.contains(QPointF(0, 0.04)));
    EXPECT_TRUE(offsets.contains(QPointF(0, 0.03)));
    EXPECT_TRUE(offsets.contains(QPointF(-0.03, 0)));
    EXPECT_TRUE(offsets.contains(QPointF(0.03, 0)));
    // Two waits, because revealed() can be true while the entrance is still running. Waiting for
    // entering() to be false alone could succeed before anything has started.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(reveals.begin(), reveals.end(), [](RevealOnEntry* r) { return r->revealed(); });
    }));
    ASSERT_TRUE(waitUntil([&] {
        return std::none_of(reveals.begin(), reveals.end(), [](RevealOnEntry* r) { return r->entering(); });
    }));

    // A resize that switches the layout back and forth replays nothing.
    resizeWindow(700, 720);
    // 700 lies below the limit of 800 and 1280 above it, so the layout switches twice and the
    // cards change places each time.
    resizeWindow(1280, 720);
    for (RevealOnEntry* reveal : reveals)
        EXPECT_FALSE(reveal->entering());

    gateway->studentCard()->button()->click();
    ASSERT_NE(qobject_cast<LoginPage*>(stack->top()), nullptr);
    // The gateway is covered (and hidden) once the sign-in page has come in.
    ASSERT_TRUE(waitUntil([&] { return !gateway->isVisible(); }));
    QAbstractButton* back = button("Back to Velmora App");
    ASSERT_NE(back, nullptr);
    back->click();
    ASSERT_TRUE(waitUntil([&] { return stack->top() == gateway && stack->depth() == 1; }));
    // An entrance that starts again would do so after the page is shown, so it gets 100 ms to
    // begin before the flags are read.
    QTest::qWait(100);
    for (RevealOnEntry* reveal : reveals) {
        EXPECT_TRUE(reveal->revealed());
        EXPECT_FALSE(reveal->entering());
    }
}

TEST_F(GatewayTest, StackedCardsHaveNoEntranceOfTheirOwn) {
    ui::ScopedDurationScale real(1);
    // The window is narrowed before the gateway exists, so the cards are stacked from the start
    // and do not get there by a resize.
    resizeWindow(390, 844);
    auto* gateway = new RoleGatewayPage;
    stack->push(gateway);
    for (QWidget* card :
         {static_cast<QWidget*>(gateway->studentCard()), static_cast<QWidget*>(gateway->staffCard())}) {
        // The wrapper stays the card's direct parent in the stacked layout too; it merely has to
        // be revealed at once. In the wide layout the same check right after push() finds
        // revealed() false.
        auto* reveal = qobject_cast<RevealOnEntry*>(card->parentWidget());
        ASSERT_NE(reveal, nullptr);
        EXPECT_TRUE(reveal->revealed());
        EXPECT_FALSE(reveal->entering());
    }
}

// A plain coloured block to watch an entrance on.
class Block : public QWidget {
public:
    Block() {
        // With this set, Qt fills the widget with its palette's Window colour. Otherwise the red
        // would not be painted and a pixel test could not tell a shown block from a hidden one.
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::red);
        setPalette(colours);
        setMinimumSize(200, 100);
    }
};

TEST_F(GatewayTest, EntranceFadesInOnceAfterTheFirstFrameAndNeverAgain) {
    ui::ScopedDurationScale real(1);
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    // The page is the parent and so deletes the wrapper with itself. Its position is set by hand
    // because the page has no layout.
    auto* reveal = new RevealOnEntry(new Block, QPointF(0, 0.03), page);
    reveal->setGeometry(40, 40, 200, 100);
    stack->push(page);
    // Drawn invisible before the first frame.
    EXPECT_FALSE(reveal->revealed());
    // For a rectangle at 40,40 of 200x100 the centre is 139,89. After the later resize to 260x120
    // the same point is still inside, so one pixel serves for all three pictures.
    const QPoint centre = reveal->geometry().center();
    EXPECT_NE(page->grab().toImage().pixelColor(centre), QColor(Qt::red));
    // Both conditions are needed: entering() alone can be false before the start, and revealed()
    // alone can be true while the block is still half transparent.
    ASSERT_TRUE(waitUntil([&] { return reveal->revealed() && !reveal->entering(); }));
    EXPECT_EQ(page->grab().toImage().pixelColor(centre), QColor(Qt::red));

    // A new size and a new start offset are the changes that could tempt the wrapper to play
    // again; after its one entrance they must leave the block fully drawn.
    reveal->resize(260, 120);
    reveal->setStartOffset(QPointF(0.5, 0.5));
    settle();
    EXPECT_FALSE(reveal->entering());
    EXPECT_EQ(page->grab().toImage().pixelColor(centre), QColor(Qt::red));
}

TEST_F(GatewayTest, EntranceRemovedBeforeItsFirstFrameDoesNothing) {
    ui::ScopedDurationScale real(1);
    auto* page = open(new QWidget);
    // QPointer turns null when the object is destroyed, so the last check can ask about the
    // wrapper without touching freed memory.
    QPointer<RevealOnEntry> reveal = new RevealOnEntry(new Block, QPointF(0, 0.04), page);
    // The page is already on screen, and Qt does not show a child added later by itself.
    reveal->show();
    // Deleted before control returns to the event loop, so no frame can have been drawn in
    // between.
    delete reveal.data();
    // Lets a start that was scheduled for the first frame come due. If it still reached for the
    // deleted wrapper, it would do so here, within the test.
    QTest::qWait(50);
    settle();
    EXPECT_TRUE(reveal.isNull());
}

TEST_F(GatewayTest, PagesFitTheirTextAtBothWindowSizes) {
    ScopedTheme theme;
    // Pictures go beside the test program. mkpath() creates missing parents and accepts a folder
    // that is already there.
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots/";
    QDir().mkpath(folder);
    const struct {
        const char* name;
        std::function<QWidget*()> build;
    } pages[] = {
        {"launch", [] { return new AppLaunchExperience; }},
        {"startup", [] { return new StartupPage; }},
        {"gateway", [] { return new RoleGatewayPage; }},
    };
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        resizeWindow(size.width(), size.height());
        for (const auto& p : pages) {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(size.width()));
            QWidget* page = open(p.build());
            settle();
            EXPECT_EQ(page->size(), size);
            for (auto* l : page->findChildren<QLabel*>()) {
                if (!l->isVisibleTo(page) || l->text().isEmpty())
                    continue;
                // A wrapped label's height depends on its width, so it is asked for the width it
                // was given. If the text needs 60 px at 300 px wide, a label laid out 40 px high
                // is reported as clipped.
                const int needed = l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
                EXPECT_GE(l->height(), needed) << "clipped: " << l->text().toStdString();
                // A label without wrapping cannot grow downwards, so its width is checked as well.
                if (!l->wordWrap()) {
                    EXPECT_GE(l->width(), l->minimumSizeHint().width()) << "cut: " << l->text().toStdString();
                }
            }
            // Pages without a scroll area skip this part. Where there is one, a horizontal maximum
            // of 0 means that the content is no wider than the viewport.
            if (auto* scroll = page->findChild<QScrollArea*>()) {
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
                // The whole scrolling column too, to look at what lies below the fold.
                scroll->widget()->grab().save(
                    folder + QString("%1-%2x%3-full.png").arg(p.name).arg(size.width()).arg(size.height()));
            }
            page->grab().save(folder +
                              QString("%1-%2x%3.png").arg(p.name).arg(size.width()).arg(size.height()));
            // Takes the page off the stack before the next one is built, so that each page is
            // measured alone.
            stack->replaceAll(new QWidget);
            settle();
        }
    }
}

} // namespace

namespace {

TEST_F(GatewayTest, ADataFolderThatCouldNotBeOpenedIsNamedWithItsReasonAboveTheIntroduction) {
    // Opened before any failure is set, so a banner that is created regardless would be noticed
    // here.
    EXPECT_EQ(openGateway()->backendFailureBanner(), nullptr);

    // Has to come before the next gateway is opened, since the banner is looked for on that new
    // page and not on the one already open.
    store->setBackendFailure(
        {"/home/ana/.local/share/velmora", {}, "The database file in the data folder is damaged."});
    RoleGatewayPage* gateway = openGateway();
    StatusBanner* banner = gateway->backendFailureBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisibleTo(&window));
    EXPECT_EQ(banner->tone(), StatusBanner::warningTone);
    // The reason carries its own full stop and is placed after the folder and a colon, so the
    // sentence that follows it needs only a space.
    EXPECT_EQ(
        banner->messageLabel()->text(),
        "Velmora cannot open its data folder /home/ana/.local/share/velmora: The database file in the data "
        "folder is damaged. Sign-in and registration need it, so they are not available until Velmora is "
        "started again with a usable folder.");
    QLabel* badge = label("Velmora app", gateway);
    ASSERT_NE(badge, nullptr);
    // Both tops are measured from the gateway's own origin, where a smaller y is further up.
    EXPECT_LT(banner->mapTo(gateway, QPoint(0, 0)).y(), badge->mapTo(gateway, QPoint(0, 0)).y());
}

} // namespace
