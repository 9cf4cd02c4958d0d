/*
 * Builds a student's inbox and keeps it in step with the store. The constructor lays out empty
 * columns once and gives the scope refresh as its callback; refresh then reads the store, updates
 * the counts and fills the columns with rows made by the free functions. A click on a row button
 * or on "Mark all read" starts a detached store coroutine and rewrites no row itself: the new
 * state appears when refresh next reads the store. The lists drawn last, together with refreshed_,
 * decide whether a column is rebuilt.
 */
#include "student/StudentNotificationsPage.h"

#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Circle colours behind a tile's icon. Besides the "Mark read" button, they are what tells an
// unread entry from a read one.
const QColor unreadTone{0xEA, 0xF3, 0xF1};
const QColor readTone{0xF1, 0xF4, 0xF3};

// The match is exact and case-sensitive, so "Support" gets its own icon while "support", an empty
// kind or a new kind falls through to the general one.
ui::Icon notificationIcon(const QString& kind) {
    if (kind == QLatin1String("Application"))
        return ui::icons::assignment;
    if (kind == QLatin1String("Documents"))
        return ui::icons::folder_copy;
    if (kind == QLatin1String("Consultation"))
        return ui::icons::calendar_month;
    if (kind == QLatin1String("Support"))
        return ui::icons::support_agent;
    if (kind == QLatin1String("Broadcast"))
        return ui::icons::campaign;
    return ui::icons::notifications;
}

// Runs the operation with its button disabled until it ends; the page catches nothing, so a failure
// reaches the error capture.
QCoro::Task<void> runDisabling(QWidget* button, QCoro::Task<void> operation) {
    // A QCoro task starts when it is created, so the operation has already run to its first
    // suspension when the button is disabled here. Both happen within the same click handler. The
    // guard lives in the coroutine frame, so it also ends when the operation throws.
    const ui::OnExit busy = ui::disableWhileBusy(button);
    co_await std::move(operation);
}

// Both lists at once: the second starts while the first saves, so the page and the badge change together.
QCoro::Task<void> markEverythingRead(VelmoraStore* store, QString email) {
    // The address is taken by value because the coroutine outlives the call that started it.
    QCoro::Task<void> updates = store->markAllStudentLiveUpdatesReadAndSync(email);
    QCoro::Task<void> notifications = store->markAllStudentNotificationsReadAndSync(email);
    // Both are already running, so the wait is that of the slower one: saves of 300 ms and 500 ms
    // take about 500 ms, not 800. A failure of the first is rethrown here, and the second is then
    // no longer awaited.
    co_await std::move(updates);
    co_await std::move(notifications);
}

// A bordered row: the icon in a circle, the title over the detail, and at the right the age, "Mark read"
// while unread, and the delete button. Each action disables its own button while it runs.
struct InboxEntry {
    // Passed with the student's address to both store operations; it must come from the list those
    // operations work on.
    QString id;
    ui::Icon icon;
    QString title;
    QString detail;
    QDateTime time;
    bool read = false;
    // Also serves as the accessible name, since the delete button has an icon and no text.
    QString deleteTooltip;
};

using EntryOperation = QCoro::Task<void> (VelmoraStore::*)(QString entryId, QString studentEmail);

// One tile serves both lists; the two member pointers decide which list its buttons act on. They
// share one signature, so the compiler accepts a live update's id paired with the notification
// operations: the caller has to pass the matching pair.
QFrame* inboxTile(VelmoraStore* store, const QString& email, const InboxEntry& entry, EntryOperation markRead,
                  EntryOperation remove) {
    auto* tile = new ui::GradientFrame({ui::palette::white});
    tile->setRadius(18);
    tile->setBorder(ui::palette::cardBorder);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(
        ui::iconTile(entry.icon, 20, 40, ui::palette::seed, entry.read ? readTone : unreadTone, 20), 0,
        Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::textLabel(entry.title, ui::TextStyle::titleMedium, 700));
    texts->addWidget(ui::textLabel(entry.detail, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // The stretch gives the texts the spare width, so the side column keeps to the right edge.
    row->addLayout(texts, 1);
    auto* side = new QVBoxLayout;
    side->setSpacing(2);
    QLabel* age =
        ui::textLabel(formatLastSeen(entry.time), ui::TextStyle::bodySmall, 500, ui::palette::mutedInk);
    age->setAlignment(Qt::AlignRight);
    side->addWidget(age, 0, Qt::AlignRight);
    // Captures copies of the address and the id, because both parameters are references and the
    // click comes long after this function has returned.
    const auto action = [store, email, id = entry.id](QAbstractButton* button, EntryOperation operation) {
        // The button is also the context object, so the connection ends when a rebuild of the
        // column deletes the tile.
        QObject::connect(button, &QAbstractButton::clicked, button, [store, email, id, button, operation] {
            store->startDetached(runDisabling(button, (store->*operation)(id, email)),
                                 QStringLiteral("StudentNotificationsPage"),
                                 QStringLiteral("Inbox action failed"));
        });
    };
    // A read entry gets no such button, only the delete one. The tile never changes in place;
    // marking it read shows once refresh builds a new tile.
    if (!entry.read) {
        QPushButton* mark = ui::textButton(QStringLiteral("Mark read"));
        action(mark, markRead);
        side->addWidget(mark, 0, Qt::AlignRight);
    }
    auto* removeButton = new QToolButton;
    removeButton->setIcon(ui::makeIcon(ui::icons::delete_outline, ui::palette::mutedInk, 20));
    removeButton->setAutoRaise(true);
    removeButton->setCursor(Qt::PointingHandCursor);
    removeButton->setToolTip(entry.deleteTooltip);
    removeButton->setAccessibleName(entry.deleteTooltip);
    action(removeButton, remove);
    side->addWidget(removeButton, 0, Qt::AlignRight);
    // Takes up the spare height, so the age and the buttons stay at the top beside a long text.
    side->addStretch(1);
    row->addLayout(side);
    return tile;
}

// Announcements have no read state and no buttons here, which is why this row needs neither the
// store nor the student's address.
QWidget* announcementRow(const records::BroadcastMessage& broadcast) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    // A pinned announcement differs only in its icon and colours; its place in the list is the one
    // the store gave it.
    layout->addWidget(
        broadcast.pinned
            ? ui::iconTile(ui::icons::push_pin, 20, 40, ui::palette::gold, ui::palette::caution, 20)
            : ui::iconTile(ui::icons::campaign, 20, 40, ui::palette::seed, ui::palette::calm, 20),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::textLabel(broadcast.title, ui::TextStyle::titleMedium, 700));
    texts->addWidget(ui::textLabel(broadcast.detail, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    layout->addLayout(texts, 1);
    layout->addWidget(ui::textLabel(formatLastSeen(broadcast.createdAt), ui::TextStyle::bodySmall, 500,
                                    ui::palette::mutedInk),
                      0, Qt::AlignTop);
    return row;
}

} // namespace

// Announcements are not part of the sum: 2 unread live updates and 3 unread notifications give 5,
// however many broadcasts there are. refresh uses the same sum for the "Unread" figure and for
// showing the mark-all button, so those two cannot disagree.
int unreadInboxCount(const VelmoraStore& store, const QString& email) {
    return store.unreadLiveUpdateCount(email) + store.unreadNotificationCount(email);
}

StudentNotificationsPage::StudentNotificationsPage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentNotificationsPage"));
    // store_ has to be set before the first refresh, which reads everything through it.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);

    // One button for everything the badge counts, above both lists.
    markAll_ = ui::outlinedButton(QStringLiteral("Mark all read"), ui::icons::done_all);
    connect(markAll_, &QPushButton::clicked, this, [this] {
        store_->startDetached(runDisabling(markAll_, markEverythingRead(store_, email_)),
                              QStringLiteral("StudentNotificationsPage"),
                              QStringLiteral("Marking the inbox read failed"));
    });
    column->addWidget(markAll_, 0, Qt::AlignRight);
    // The columns start empty; refresh puts in either tiles or an explanatory text.
    updatesColumn_ = ui::columnOf({}, 10);
    column->addWidget(new SectionCard(QStringLiteral("Recent activity"), updatesColumn_));
    notificationsColumn_ = ui::columnOf({}, 10);
    column->addWidget(new SectionCard(QStringLiteral("Notifications"), notificationsColumn_));

    // The section is kept in a member as well as its column, because refresh hides the whole card,
    // title included, when there is nothing to announce.
    announcementsColumn_ = ui::columnOf({}, 8);
    announcements_ = new SectionCard(QStringLiteral("Velmora announcements"), announcementsColumn_);
    column->addWidget(announcements_);
    column->addStretch(1);
    // The first fill comes last, since refresh dereferences the button, the three columns and the
    // announcements section created above.
    refresh();
}

// Reads the full lists first, because the counts need every entry while the columns may show
// fewer. It can run any number of times: the header is made once and each column is rebuilt on its
// own condition.
void StudentNotificationsPage::refresh() {
    const QList<records::StudentUpdateEntry> updates = store_->liveUpdatesForStudent(email_);
    const QList<records::StudentNotificationEntry> notifications = store_->notificationsForStudent(email_);
    const QList<records::BroadcastMessage> broadcasts = store_->broadcastsForStudent(email_);
    const int unread = unreadInboxCount(*store_, email_);

    const QList<SummaryStat> stats = {
        {QStringLiteral("Unread"), QString::number(unread)},
        {QStringLiteral("Updates"), QString::number(updates.size())},
        {QStringLiteral("Broadcasts"), QString::number(broadcasts.size())},
    };
    // The header is made on the first pass because its constructor takes the counts; later passes
    // only set new ones.
    if (!hero_) {
        hero_ = new HeroSummary(
            QStringLiteral("Live updates and alerts"),
            QStringLiteral("Keep track of application activity, staff replies, consultations, and Velmora "
                           "announcements in one place."),
            stats);
        // Index 0 puts it above the button and the sections, which the constructor has already
        // added. The cast holds because the constructor installs a QVBoxLayout on this page.
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, hero_);
    }
    hero_->setStats(stats);
    markAll_->setVisible(unread > 0);

    // Takes entries from the front, so the store's order decides which are shown. With 20 updates
    // the column gets 8 tiles while "Updates" says 20; with 3, mid returns just those 3.
    const QList<records::StudentUpdateEntry> recent = updates.mid(0, shownLiveUpdates);
    // The flag matters for an empty inbox: on the first pass both lists are empty and equal, and
    // without it the text for the empty case would not be drawn.
    if (!refreshed_ || recent != shownUpdates_) {
        shownUpdates_ = recent;
        QList<QWidget*> tiles;
        for (const records::StudentUpdateEntry& update : recent)
            tiles.append(inboxTile(store_, email_,
                                   {update.id, ui::icons::bolt, update.title, update.detail, update.timestamp,
                                    update.isRead, QStringLiteral("Delete activity")},
                                   &VelmoraStore::markStudentLiveUpdateReadAndSync,
                                   &VelmoraStore::deleteStudentLiveUpdateAndSync));
        if (tiles.isEmpty())
            tiles.append(
                ui::textLabel(QStringLiteral("As soon as you save courses, upload documents, or staff "
                                             "update your case, the latest progress will appear here."),
                              ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        ui::replaceColumnItems(updatesColumn_, tiles);
    }

    // This list is compared and drawn without a limit, so a change in any notification rebuilds
    // the whole column.
    if (!refreshed_ || notifications != shownNotifications_) {
        shownNotifications_ = notifications;
        QList<QWidget*> tiles;
        for (const records::StudentNotificationEntry& notification : notifications)
            tiles.append(inboxTile(store_, email_,
                                   {notification.id, notificationIcon(notification.kind), notification.title,
                                    notification.detail, notification.createdAt, notification.isRead,
                                    QStringLiteral("Delete notification")},
                                   &VelmoraStore::markStudentNotificationReadAndSync,
                                   &VelmoraStore::deleteStudentNotificationAndSync));
        if (tiles.isEmpty())
            tiles.append(
                ui::textLabel(QStringLiteral("New consultation updates, document requests, and support "
                                             "replies will appear here."),
                              ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        ui::replaceColumnItems(notificationsColumn_, tiles);
    }

    // Cut before comparing, so a change beyond the sixth announcement leaves the rows as they are.
    const QList<records::BroadcastMessage> shown = broadcasts.mid(0, shownAnnouncements);
    if (!refreshed_ || shown != shownAnnouncements_) {
        shownAnnouncements_ = shown;
        QList<QWidget*> rows;
        for (const records::BroadcastMessage& broadcast : shown)
            rows.append(announcementRow(broadcast));
        ui::replaceColumnItems(announcementsColumn_, rows);
    }
    // An empty list needs no replacement text here, unlike the two lists above, because the whole
    // section disappears.
    announcements_->setVisible(!broadcasts.isEmpty());
    // Set only after all three lists have been handled, so that the first pass builds each of
    // them.
    refreshed_ = true;
}
