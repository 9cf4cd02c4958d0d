/*
 * Fills a staff member's support page from the store: summary counts, the inbox of open support
 * cases and a column of community posts to moderate. The free functions choose and order the
 * records, and the tab's methods turn them into rows and cards. refresh() redraws both halves from
 * what the store holds at that moment, starting a community load if one is due. Buttons do not
 * change the widgets themselves: they send the change to the store, and a later refresh() shows
 * the result. Inbox rows are handed over afresh on each refresh, while post cards are reused as
 * long as their key stays the same.
 */
#include "staff/StaffSupportTab.h"

#include "cloud/Clock.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "staff/SupportInboxList.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectChatPage.h"
#include "ui/FlowLayout.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using records::CommunityPost;
using records::SupportCase;

namespace {

QSet<QString> idsOf(const QList<SupportCase>& cases) {
    QSet<QString> ids;
    ids.reserve(cases.size());
    for (const SupportCase& c : cases)
        ids.insert(c.id);
    return ids;
}

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// What a post card shows: a post whose key is unchanged keeps its card.
QString postKey(const CommunityPost& post) {
    // Anything makePostCard() reads from a post, apart from its id, must be in this key, or a
    // change would leave the old card standing. The age goes in as its formatted label, so a card
    // is remade when the wording changes, not with each passing second. The separator keeps
    // neighbouring fields apart: "ab" then "c" differs from "a" then "bc".
    return QStringList{post.groupLabel,
                       post.authorLabel,
                       post.text,
                       QString::number(post.reportCount),
                       formatLastSeen(post.createdAt),
                       post.isHidden ? QStringLiteral("h") : QString(),
                       post.isPinned ? QStringLiteral("p") : QString()}
        .join(QChar(0x1F));
}

} // namespace

// An exact, case-sensitive match on the category text. Rewording that category elsewhere would
// drop the response target, overdue mark and update time from its rows.
bool isPrivacyInboxCase(const SupportCase& supportCase) {
    return supportCase.category == QLatin1String("Privacy & data rights");
}

QList<SupportCase> assignedSupportCases(const QList<SupportCase>& cases, const QString& viewerEmail) {
    QList<SupportCase> assigned;
    for (const SupportCase& c : cases)
        if (c.assignedStaffEmail == viewerEmail && !isClosedSupportStatus(c.status))
            assigned.append(c);
    return assigned;
}

// Builds the inbox in up to three runs, each in the order of the input: open cases assigned to the
// viewer, then open shared chat cases not already listed, then, if nothing is assigned to the
// viewer, the remaining open cases. With shared case A and case B assigned to a colleague, a
// viewer with no cases sees A, B; a viewer assigned D sees D, A.
QList<SupportCase> supportInboxCases(const QList<SupportCase>& cases, const QString& viewerEmail) {
    const QList<SupportCase> assigned = assignedSupportCases(cases, viewerEmail);
    QList<SupportCase> shared;
    for (const SupportCase& c : cases)
        if (isSharedStaffChatCase(c) && !isClosedSupportStatus(c.status))
            shared.append(c);
    QList<SupportCase> inbox = assigned;
    const QSet<QString> assignedIds = idsOf(assigned);
    for (const SupportCase& c : shared)
        if (!assignedIds.contains(c.id))
            inbox.append(c);
    // With nothing assigned, the inbox holds just the shared cases here, so checking against their
    // ids is enough to avoid duplicates.
    if (assigned.isEmpty()) {
        const QSet<QString> sharedIds = idsOf(shared);
        for (const SupportCase& c : cases)
            if (!isClosedSupportStatus(c.status) && !sharedIds.contains(c.id))
                inbox.append(c);
    }
    return inbox;
}

// The target is optional and is tested before it is read. A case without one, or already closed,
// is not overdue, and neither is one whose target equals now.
bool isSupportTargetOverdue(const SupportCase& supportCase, const QDateTime& now) {
    return supportCase.targetResponseAt && !isClosedSupportStatus(supportCase.status) &&
           *supportCase.targetResponseAt < now;
}

// Sorts its own copy by hidden, then report count, then pinned, then newest. A hidden post with 0
// reports precedes a visible one with 5, which precedes a pinned one with 2. The sort is stable,
// so full ties keep the store's order and do not shuffle cards between refreshes.
QList<CommunityPost> moderationOrder(QList<CommunityPost> posts) {
    std::stable_sort(posts.begin(), posts.end(), [](const CommunityPost& a, const CommunityPost& b) {
        if (a.isHidden != b.isHidden)
            return a.isHidden;
        if (a.reportCount != b.reportCount)
            return a.reportCount > b.reportCount;
        if (a.isPinned != b.isPinned)
            return a.isPinned;
        return a.createdAt > b.createdAt;
    });
    return posts;
}

StaffSupportTab::StaffSupportTab(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("staffSupportTab"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    hero_ = new HeroSummary(
        QStringLiteral("Support inbox and staff handoff"),
        QStringLiteral("Review open student support cases, shared staff chat requests, and continue each "
                       "case manually until the student is fully supported."),
        {});
    column->addWidget(hero_);

    auto* inbox = ui::columnOf({}, 0);
    inbox_ = new SupportInboxView;
    connect(inbox_, &SupportInboxView::actionRequested, this, &StaffSupportTab::runAction);
    emptyInbox_ = muted(QStringLiteral("No escalated cases yet."));
    // These casts hold only while ui::columnOf() lays out with a QVBoxLayout; refreshModeration()
    // relies on the same for posts_.
    static_cast<QVBoxLayout*>(inbox->layout())->addWidget(emptyInbox_);
    static_cast<QVBoxLayout*>(inbox->layout())->addWidget(inbox_);
    column->addWidget(new SectionCard(QStringLiteral("Support inbox"), inbox));

    auto* moderation = ui::columnOf({}, 0);
    communityState_ = muted(QString());
    posts_ = ui::columnOf({}, 12);
    static_cast<QVBoxLayout*>(moderation->layout())->addWidget(communityState_);
    static_cast<QVBoxLayout*>(moderation->layout())->addWidget(posts_);
    column->addWidget(new SectionCard(QStringLiteral("Community moderation"), moderation));
    column->addStretch(1);
    // The first fill comes last because refresh() writes to the widgets created above.
    refresh();
}

// Reads the cards in layout order, which refreshModeration() compares with the wanted order to see
// whether anything has to move.
QList<QWidget*> StaffSupportTab::postCards() const {
    QList<QWidget*> cards;
    for (int i = 0; i < posts_->layout()->count(); ++i)
        cards.append(posts_->layout()->itemAt(i)->widget());
    return cards;
}

QWidget* StaffSupportTab::postCard(const QString& postId) const {
    const auto found = shownPosts_.constFind(postId);
    return found == shownPosts_.constEnd() ? nullptr : found->card.data();
}

// Does not wait for the load it may start: both halves are drawn at once from the store's present
// state, so the moderation half can show its loading text meanwhile.
void StaffSupportTab::refresh() {
    // The store answers at once while the posts are loaded or a load runs; after a failure every page
    // waits out the store's pause, so the failure's own notification does not start the next load.
    if (!store_->communityLoaded() && !store_->communityLoading() && !store_->communityLoadPaused())
        store_->startDetached(store_->ensureCommunityLoaded(), QStringLiteral("StaffSupportTab"),
                              QStringLiteral("Community posts could not be loaded"));
    refreshInbox();
    refreshModeration();
}

// The "Assigned to you" count covers assigned cases alone, while the list may hold more. A viewer
// with no cases of their own and three open ones elsewhere sees a count of 0 above three rows.
void StaffSupportTab::refreshInbox() {
    const QList<SupportCase>& cases = store_->supportCases();
    const QList<SupportCase> inbox = supportInboxCases(cases, email_);
    const bool roundRobin = store_->supportAssignmentMode() == records::SupportAssignmentMode::roundRobin;
    hero_->setStats({
        {QStringLiteral("Open cases"), QString::number(store_->openSupportCasesCount())},
        {QStringLiteral("Assigned to you"), QString::number(assignedSupportCases(cases, email_).size())},
        {QStringLiteral("Routing mode"),
         roundRobin ? QStringLiteral("Round robin") : QStringLiteral("Workload based")},
    });

    // Taken once, so that all rows are judged overdue against the same moment.
    const QDateTime now = cloud::Clock::dateTime();
    // Many cases share an advisor: each name is looked up once.
    QHash<QString, QString> names;
    const auto assignedTo = [&](const QString& email) {
        auto found = names.find(email);
        if (found == names.end())
            found = names.insert(email, QStringLiteral("Assigned to ") +
                                            store_->visibleStaffName(email, QStringLiteral("our team")));
        // Returns a copy, so a later insert that rehashes the table cannot disturb a label already
        // handed out.
        return *found;
    };
    QList<SupportInboxRow> rows;
    rows.reserve(inbox.size());
    for (const SupportCase& c : inbox) {
        // Privacy cases alone carry a target, an overdue mark and an update time, which falls back
        // to the creation time if the case was never updated. Other rows leave these empty.
        const bool privacy = isPrivacyInboxCase(c);
        rows.append(SupportInboxRow{
            .caseId = c.id,
            .studentEmail = c.studentEmail,
            .title = c.studentName + QStringLiteral(" · ") + c.category,
            .status = c.status,
            .assignedTo = assignedTo(c.assignedStaffEmail),
            .summary = c.summary,
            .privacy = privacy,
            .targetLabel = privacy ? formatSupportTargetLabel(c) : QString(),
            .overdue = privacy && isSupportTargetOverdue(c, now),
            .lastUpdated =
                privacy ? QStringLiteral("Last updated ") + formatLastSeen(c.updatedAt.value_or(c.createdAt))
                        : QString(),
        });
    }
    inbox_->inbox()->setRows(std::move(rows));
    // Asks inbox, not rows, which has been moved from by now. Either the list or the empty label
    // is shown, not both.
    inbox_->setVisible(!inbox.isEmpty());
    emptyInbox_->setVisible(inbox.isEmpty());
}

void StaffSupportTab::refreshModeration() {
    // The cut comes after the sort, so hidden and heavily reported posts are the last to fall off
    // when there are more than shownPosts.
    const QList<CommunityPost> shown = moderationOrder(store_->communityPosts()).mid(0, shownPosts);
    const bool loading = store_->communityLoading() && store_->communityPosts().isEmpty();
    communityState_->setText(loading ? QStringLiteral("Loading community feed...")
                                     : QStringLiteral("No community posts yet."));
    communityState_->setVisible(shown.isEmpty());

    auto* layout = static_cast<QVBoxLayout*>(posts_->layout());
    // Accepts null, since a post new to the column has no old card. Deletion is deferred because
    // the refresh may have been set off by a click on a button of this very card, which must
    // outlive its own signal.
    const auto drop = [layout](QWidget* card) {
        if (!card)
            return;
        layout->removeWidget(card);
        card->hide();
        card->deleteLater();
    };
    // A button pressed from the keyboard keeps the focus on its card made again.
    QWidget* focus = QApplication::focusWidget();
    QPushButton* refocus = nullptr;
    QHash<QString, ShownPost> kept;
    QList<QWidget*> wanted;
    bool redrawn = false;
    for (const CommunityPost& post : shown) {
        // Taking the entry out leaves in shownPosts_ just the posts no longer shown, which the
        // loop further down drops.
        ShownPost entry = shownPosts_.take(post.id);
        const QString key = postKey(post);
        if (!entry.card || entry.key != key) {
            // Remembers the focused button by position, not label, as a press may change the
            // label: "Pin post" comes back as "Unpin". It is -1 when the focus is elsewhere.
            const qsizetype focused = entry.card && entry.card->isAncestorOf(focus)
                                          ? entry.card->findChildren<QPushButton*>().indexOf(focus)
                                          : -1;
            drop(entry.card);
            entry = ShownPost{makePostCard(post), key};
            if (focused >= 0)
                refocus = entry.card->findChildren<QPushButton*>().value(focused);
            redrawn = true;
        }
        wanted.append(entry.card);
        kept.insert(post.id, entry);
    }
    for (const ShownPost& gone : std::as_const(shownPosts_))
        drop(gone.card);
    shownPosts_ = std::move(kept);
    // Dropped cards have already left the layout, so losing the last of A, B, C leaves A, B, which
    // matches, and nothing is laid out again.
    if (!redrawn && postCards() == wanted)
        return;
    // Cards that stay are moved, not made again; the column comes back once with all of them.
    const bool visible = posts_->isVisible();
    if (visible)
        posts_->hide();
    // The layout gives up ownership of each item it returns. Deleting the item frees the layout's
    // wrapper and not the card inside it.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    for (QWidget* card : wanted)
        layout->addWidget(card);
    if (visible)
        posts_->show();
    // Qt's default tab order follows creation, so a remade card would otherwise be reached after
    // older cards that stand below it.
    ui::orderTabsAlongLayouts(this);
    // Comes after the column is back on screen, because hiding a widget takes the focus away from
    // it.
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
}

// The card is made without a parent and gets one when refreshModeration() adds it to the column.
// It is a snapshot: it is not updated in place but replaced when its key changes.
QWidget* StaffSupportTab::makePostCard(const CommunityPost& post) {
    auto* card = new ui::GradientFrame({ui::palette::neutralCard});
    card->setRadius(18);
    card->setBorder(ui::palette::cardBorder);
    card->setProperty("postId", post.id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    // The name wraps beside its chips, which stay whole at its right.
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(ui::textLabel(post.groupLabel + QStringLiteral(" · ") + post.authorLabel,
                                  ui::TextStyle::titleMedium, 700),
                    1);
    if (post.isHidden)
        head->addWidget(new InfoChip({}, QStringLiteral("Hidden")), 0, Qt::AlignTop);
    if (post.isPinned)
        head->addWidget(new InfoChip({}, QStringLiteral("Pinned")), 0, Qt::AlignTop);
    column->addLayout(head);
    column->addWidget(ui::textLabel(QStringLiteral("Reports: ") + QString::number(post.reportCount) +
                                        QStringLiteral(" · ") + formatLastSeen(post.createdAt),
                                    ui::TextStyle::bodySmall, 500, ui::palette::mutedInk));
    column->addWidget(ui::textLabel(post.text, ui::TextStyle::bodyMedium));

    // Copied for the click handlers, which run long after the post reference has ended. They also
    // capture the flag as drawn, and send its opposite: a card showing a hidden post asks for
    // isHidden false.
    const QString id = post.id;
    QPushButton* hide =
        ui::outlinedButton(post.isHidden ? QStringLiteral("Restore post") : QStringLiteral("Hide post"));
    connect(hide, &QPushButton::clicked, this, [this, id, hidden = post.isHidden] {
        VelmoraStore::CommunityModeration moderation{.postId = id, .isHidden = !hidden};
        store_->startDetached(store_->moderateCommunityPostAndSync(std::move(moderation)),
                              QStringLiteral("StaffSupportTab"),
                              QStringLiteral("Community moderation failed"));
    });
    QPushButton* pin = ui::filledButton(post.isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin post"));
    connect(pin, &QPushButton::clicked, this, [this, id, pinned = post.isPinned] {
        VelmoraStore::CommunityModeration moderation{.postId = id, .isPinned = !pinned};
        store_->startDetached(store_->moderateCommunityPostAndSync(std::move(moderation)),
                              QStringLiteral("StaffSupportTab"),
                              QStringLiteral("Community moderation failed"));
    });
    column->addWidget(ui::flowOf({hide, pin}, 10));
    return card;
}

// Actions that map to a status update the case in the store; the others open a chat with the
// student.
void StaffSupportTab::runAction(const QString& caseId, SupportCaseAction action) {
    if (const std::optional<QString> status = supportCaseStatus(action)) {
        store_->startDetached(store_->updateSupportCaseStatus(caseId, *status),
                              QStringLiteral("StaffSupportTab"),
                              QStringLiteral("Support case update failed"));
        return;
    }
    // The student's address comes from the row on display. If the case has since left the inbox,
    // or the tab is not inside a page stack, the action does nothing.
    const int row = inbox_->inbox()->rowOf(caseId);
    ui::PageStack* stack = ui::PageStack::of(this);
    if (row < 0 || !stack)
        return;
    stack->push(DirectChatPage::forStaff(*store_, inbox_->inbox()->row(row).studentEmail, email_));
}
