/*
 * Checks the student's notification page, which gathers live updates, personal notifications and
 * broadcasts. A test puts entries into the student's record, opens the page over the store and
 * compares header counts, tiles and buttons with what was put in. Clicks are saved asynchronously,
 * so each check waits for the store to change and then settles the window, because the redraw
 * follows the store. The lists show only part of long data while the counts take in all of it, and
 * the tests keep the two apart.
 */
#include "StudentPageFixture.h"

#include "shell/SectionCard.h"
#include "student/StudentNotificationsPage.h"

#include <QToolButton>

namespace {

class StudentNotificationsPageTest : public StudentPageFixture {
protected:
    // Entry i is i minutes old and counts as read while i is below readFrom, so (12, 8) gives
    // updates 0 to 7 read and the four oldest, 8 to 11, unread. Nothing is announced here; the
    // entries are meant to be in place before the page opens.
    void addUpdates(int count, int readFrom) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < count; ++i)
            student()->liveUpdates.append(records::StudentUpdateEntry{
                QStringLiteral("update-%1").arg(i), QStringLiteral("Update %1").arg(i),
                QStringLiteral("Detail %1").arg(i), now.addSecs(-60 * i), i < readFrom});
    }
    // The id becomes part of the title, so a test can find the tile of one entry by its text.
    void addNotification(const QString& id, const QString& kind, bool read) {
        student()->notifications.append(
            records::StudentNotificationEntry{id, QStringLiteral("Notice ") + id, QStringLiteral("Detail"),
                                              QDateTime::currentDateTimeUtc(), kind, read});
    }
    StudentNotificationsPage* openPage() {
        auto* page = new StudentNotificationsPage(QString::fromLatin1(email));
        open(page);
        return page;
    }
    // The tiles of a section card: the rows that carry a delete button.
    static int tilesIn(const QString& tooltip, QWidget* root) {
        int count = 0;
        for (auto* button : root->findChildren<QToolButton*>())
            count += button->toolTip() == tooltip;
        return count;
    }
};

TEST_F(StudentNotificationsPageTest, ListsKeepTheirWindowsWhileTheCountsCoverEveryEntry) {
    // Twelve updates, the four oldest (beyond the eighth) unread; eight announcements for everyone.
    addUpdates(12, 8);
    addNotification("n1", "Documents", false);
    addNotification("n2", "Something else", true);
    QList<records::BroadcastMessage> broadcasts;
    // Broadcast i is i days old, so the higher numbers are the ones to fall out of the list.
    for (int i = 0; i < 8; ++i)
        broadcasts.append(records::BroadcastMessage{QStringLiteral("Broadcast %1").arg(i),
                                                    QStringLiteral("Detail"),
                                                    QDateTime::currentDateTimeUtc().addDays(-i)});
    StoreTestAccess::setBroadcasts(*store, broadcasts);

    StudentNotificationsPage* page = openPage();
    // Unread adds both kinds: four updates and one notification make 5. Broadcasts have no share
    // in it.
    EXPECT_EQ(statsOf(page->header()), (QStringList{"Unread=5", "Updates=12", "Broadcasts=8"}));
    // Only 8 of the 12 updates get a tile. Broadcasts stop at six, numbers 0 to 5, which the two
    // label checks below show from both sides of the limit.
    EXPECT_EQ(tilesIn("Delete activity", page), 8);
    EXPECT_EQ(tilesIn("Delete notification", page), 2);
    EXPECT_TRUE(page->announcementsSection()->isVisibleTo(page));
    EXPECT_NE(label("Broadcast 5"), nullptr);
    EXPECT_EQ(label("Broadcast 6"), nullptr);
    // The unread updates beyond the window count, and the one "Mark all read" marks them with the
    // notification.
    ASSERT_TRUE(page->markAllButton()->isVisibleTo(page));
    click(page->markAllButton());
    // This sum reaches zero only when both kinds are marked; the separate counts below then show
    // which one failed, if any.
    ASSERT_TRUE(waitUntil([&] { return unreadInboxCount(*store, email) == 0; }));
    settle();
    EXPECT_EQ(store->unreadLiveUpdateCount(email), 0);
    EXPECT_EQ(store->unreadNotificationCount(email), 0);
    EXPECT_FALSE(page->markAllButton()->isVisibleTo(page));
    EXPECT_EQ(statsOf(page->header()).first(), "Unread=0");
}

TEST_F(StudentNotificationsPageTest, MarkReadAndDeleteChangeTheRecordAndTheTile) {
    addNotification("n1", "Application", false);
    addNotification("n2", "Support", false);
    StudentNotificationsPage* page = openPage();
    ASSERT_EQ(buttons("Mark read").size(), 2);
    QAbstractButton* markFirst = nullptr;
    // Looks for the button by the title beside it, so the test does not depend on the order in
    // which the tiles are drawn.
    for (QAbstractButton* mark : buttons("Mark read"))
        if (texts(mark->parentWidget()).contains("Notice n1"))
            markFirst = mark;
    click(markFirst);
    ASSERT_TRUE(waitUntil([&] { return store->unreadNotificationCount(email) == 1; }));
    settle();
    // The marked tile loses its button while the other keeps its own.
    EXPECT_EQ(buttons("Mark read").size(), 1);
    EXPECT_TRUE(student()->notifications.first().isRead);

    QToolButton* remove = nullptr;
    // No break: the last match wins. Which of the two is deleted does not matter to the checks
    // that follow, as they only count what is left.
    for (auto* button : page->findChildren<QToolButton*>())
        if (button->toolTip() == "Delete notification")
            remove = button;
    ASSERT_NE(remove, nullptr);
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return student()->notifications.size() == 1; }));
    settle();
    EXPECT_EQ(tilesIn("Delete notification", page), 1);

    click(page->markAllButton());
    ASSERT_TRUE(waitUntil([&] { return store->unreadNotificationCount(email) == 0; }));
    settle();
    EXPECT_FALSE(page->markAllButton()->isVisibleTo(page));
}

// Both lists explain themselves when empty, while the announcements section disappears altogether
// and "Mark all read" has nothing to offer. The second half fills the same open page, so the
// section must also come back without a new page.
TEST_F(StudentNotificationsPageTest, EmptyListsSayWhatWillAppearAndAnnouncementsStayAway) {
    StudentNotificationsPage* page = openPage();
    EXPECT_EQ(statsOf(page->header()), (QStringList{"Unread=0", "Updates=0", "Broadcasts=0"}));
    EXPECT_NE(label("As soon as you save courses, upload documents, or staff update your case, the latest "
                    "progress will appear here."),
              nullptr);
    EXPECT_NE(label("New consultation updates, document requests, and support replies will appear here."),
              nullptr);
    EXPECT_FALSE(page->announcementsSection()->isVisibleTo(page));
    EXPECT_FALSE(page->markAllButton()->isVisibleTo(page));

    // A pinned announcement from last year stands above a newer one; a new update shows at once.
    StoreTestAccess::setBroadcasts(*store, {{"Newer", "Detail", QDateTime::currentDateTimeUtc()},
                                            {"Pinned", "Detail", QDateTime::currentDateTimeUtc().addYears(-1),
                                             "All", "All", "All", true}});
    // Awaiting the call runs the store's own way of adding an update, in contrast to the direct
    // list changes elsewhere.
    await(store->addStudentLiveUpdateAndSync({email, "Fresh", "Detail"}));
    settle();
    EXPECT_TRUE(page->announcementsSection()->isVisibleTo(page));
    const QStringList shown = texts(page->announcementsSection());
    // By date alone the pinned entry would come last, being a year older, so this order shows that
    // the pin is weighed before the date.
    EXPECT_LT(shown.indexOf("Pinned"), shown.indexOf("Newer"));
    EXPECT_NE(label("Fresh"), nullptr);
}

} // namespace
