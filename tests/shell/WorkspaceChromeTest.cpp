/*
 * Checks three small widgets of the window's chrome: the bell's count badge, the navigation tab's
 * input and selected look, and the email pill's plain text. Each test builds its widget alone,
 * drives it by method calls or simulated input, and reads the result back from Qt properties or
 * grabbed pixels.
 */
#include "shell/EmailPill.h"
#include "shell/NavigationTab.h"
#include "shell/NotificationBell.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct BadgeCase {
    int count;
    bool shown;
    const char* text;
};

TEST(NotificationBell, TheBadgeShowsAboveZeroWithTheCountUpToNineThenNinePlus) {
    // One bell takes these counts in turn, so the closing 0 after 250 also shows that a visible
    // badge goes away again. The text is checked while the badge is hidden too.
    const BadgeCase cases[] = {{0, false, "0"}, {1, true, "1"}, {9, true, "9"}, {10, true, "9+"},
                               {250, true, "9+"}, {0, false, "0"}};
    NotificationBell bell;
    bell.show();
    for (const BadgeCase& c : cases) {
        bell.setCount(c.count);
        EXPECT_EQ(bell.badge()->isVisibleTo(&bell), c.shown) << c.count;
        EXPECT_EQ(bell.badge()->text(), c.text) << c.count;
        EXPECT_EQ(badgeText(c.count), c.text);
        // On the button's corner, inside it.
        EXPECT_TRUE(bell.button()->rect().contains(bell.badge()->geometry())) << c.count;
    }
    EXPECT_EQ(bell.button()->toolTip(), "Notifications");
    EXPECT_TRUE(bell.badge()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(NavigationTab, ChosenByClickEnterOrReturnAndShowsTheSelectionAsAPillInTheSeedColour) {
    NavigationTab tab(QStringLiteral("Overview"), ui::icons::dashboard);
    tab.resize(100, 68);
    tab.show();
    QSignalSpy clicks(&tab, &QAbstractButton::clicked);
    QTest::keyClick(&tab, Qt::Key_Return);
    QTest::keyClick(&tab, Qt::Key_Enter);
    QTest::mouseClick(&tab, Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 3);
    EXPECT_EQ(tab.accessibleName(), "Overview");
    EXPECT_EQ(tab.focusPolicy(), Qt::StrongFocus);

    // The pill behind the icon shows only while selected; the owner decides what is selected.
    const QPoint pillEdge(50 - 26, 23);
    // The sampled point is (24, 23), 26 px left of the middle of a 100 px wide tab. Setting the
    // state outright keeps the three presses above from deciding the first sample.
    tab.setChecked(false);
    const QColor off = tab.grab().toImage().pixelColor(pillEdge);
    tab.setChecked(true);
    const QColor on = tab.grab().toImage().pixelColor(pillEdge);
    EXPECT_NE(on, off);
    // Judges the hue alone: more blue than red.
    EXPECT_GT(on.blue(), on.red());
}

TEST(EmailPill, ShowsItsTextPlainAndIsNeverAControl) {
    for (EmailPill::Look look : {EmailPill::Look::plain, EmailPill::Look::filled}) {
        EmailPill pill(QStringLiteral("<b>lee@velmora.example</b> · Main Admin"), look);
        EXPECT_EQ(pill.textFormat(), Qt::PlainText);
        EXPECT_EQ(pill.focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(pill.cursor().shape(), Qt::ArrowCursor);
    }
}

} // namespace
