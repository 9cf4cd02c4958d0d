/*
 * Shows a student either the invitation to a moderated community or, after joining, the groups,
 * composer and feed. The constructor builds both halves once, and refresh() then decides what is
 * visible and fills it from the store, whose changes call it again. Button clicks start coroutines
 * that go through the store; after each wait they check that the page still exists before touching
 * it. The selected group's id is shared by the chips, the feed and send(), and refresh() keeps it
 * pointing at a group on offer.
 */
#include "student/StudentCommunityPage.h"

#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/CommunityFeed.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString postBlocked =
    QStringLiteral("Post blocked. Community is group-only and personal contact details are not allowed.");

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// takeAt() hands over only the layout item, so the widget it stands for has to be deleted as well,
// or it would stay behind as a child of the holder. The loop ends when the emptied layout returns
// null.
void clearFlow(QWidget* holder) {
    while (QLayoutItem* item = holder->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The acknowledgement's box beside its sentence, which wraps on a narrow window (a check box's own text
// never does) and ticks the box when clicked.
class AcknowledgementRow : public QWidget {
public:
    AcknowledgementRow(QCheckBox* box, const QString& sentence)
        : box_(box) {
        setCursor(Qt::PointingHandCursor);
        box->setAccessibleName(sentence);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(box, 0, Qt::AlignTop);
        row->addWidget(ui::textLabel(sentence, ui::TextStyle::bodyMedium), 1);
    }

protected:
    // The release must still be inside the row, so dragging away before letting go changes
    // nothing. A click on the box itself is handled by the box and does not arrive here to toggle
    // it a second time.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            box_->toggle();
    }

private:
    QCheckBox* box_;
};

// A key for what the groups show, compared to skip rebuilding their widgets. Each group adds four
// parts, so two groups give eight, joined by a control character that ordinary text does not
// contain; texts that merely split differently therefore give different keys. An empty list gives
// an empty string, the same as a key that was never set.
QString groupsKey(const QList<CommunityGroup>& groups) {
    QStringList parts;
    for (const CommunityGroup& group : groups)
        parts << group.id << group.label << group.description << group.kind;
    return parts.join(QChar(0x1F));
}

} // namespace

StudentCommunityPage::StudentCommunityPage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentCommunityPage"));
    // refresh() reads the widgets made below, and the call at the end of the constructor fills
    // them for the first time; after that the store's changes drive it.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    column->addWidget(new StatusBanner(
        QStringLiteral(
            "Community is optional. We only add you if you accept, contact details stay hidden, and "
            "Velmora staff can review the space for safety."),
        ui::palette::calm, ui::icons::shield));

    // Not opted in: the invitation.
    auto* invitation = ui::columnOf({}, 10);
    auto* invite = static_cast<QVBoxLayout*>(invitation->layout());
    invite->addWidget(
        muted(QStringLiteral("This is completely optional. If you accept, we will place you into "
                             "relevant student groups based on your university choices or place of "
                             "origin.")));
    for (const char* rule :
         {"You will only appear in Velmora groups if you accept.",
          "Other students will only see your first name or nickname, never your email or phone "
          "number.",
          "Private student-to-student messaging is not available in the community.",
          "Velmora staff can review, pin, or remove misleading or unsafe content."})
        invite->addWidget(new DetailBullet(QString::fromUtf8(rule)));
    suggestions_ = ui::columnOf({}, 8);
    invite->addWidget(suggestions_);
    nickname_ = new ui::TextField(QStringLiteral("Nickname or first name"), ui::icons::badge);
    nickname_->setMaximumWidth(420);
    connect(nickname_->lineEdit(), &QLineEdit::textChanged, this, [this] { updateJoinButton(); });
    invite->addWidget(nickname_);
    acknowledge_ = new QCheckBox;
    connect(acknowledge_, &QCheckBox::toggled, this, [this] { updateJoinButton(); });
    invite->addWidget(new AcknowledgementRow(
        acknowledge_, QStringLiteral("I understand this is optional, staff-moderated, and does not allow "
                                     "personal contact sharing or private student-to-student messaging.")));
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    join_ = ui::filledButton(QStringLiteral("Accept and Join"), ui::icons::groups);
    connect(join_, &QPushButton::clicked, this, [this] {
        store_->startDetached(join(), QStringLiteral("StudentCommunityPage"),
                              QStringLiteral("Community join failed"));
    });
    // Submitting the nickname presses the button rather than calling join(). click() does nothing
    // on a disabled button, so the conditions of updateJoinButton() hold here too.
    connect(nickname_, &ui::TextField::submitted, join_, &QPushButton::click);
    QPushButton* notNow = ui::textButton(QStringLiteral("Not now"));
    connect(notNow, &QPushButton::clicked, this, [this] {
        ui::showMessage(
            this, QStringLiteral("No problem. You can join the Velmora community later whenever you are "
                                 "ready."));
    });
    actions->addWidget(join_);
    actions->addWidget(notNow);
    actions->addStretch(1);
    invite->addLayout(actions);
    invitation_ =
        new SectionCard(QStringLiteral("Would you like to join the Velmora community?"), invitation);
    column->addWidget(invitation_);

    // Opted in: groups, composer, and the way out.
    auto* groups = ui::columnOf({}, 12);
    auto* groupColumn = static_cast<QVBoxLayout*>(groups->layout());
    noGroups_ =
        muted(QStringLiteral("Add your university choices or place of origin in your profile to unlock "
                             "relevant community groups."));
    groupColumn->addWidget(noGroups_);
    groupChips_ = ui::flowOf({}, 8);
    groupColumn->addWidget(groupChips_);
    groupDescription_ = muted(QString());
    groupColumn->addWidget(groupDescription_);
    composerRow_ = new QWidget;
    auto* composerLayout = new QHBoxLayout(composerRow_);
    composerLayout->setContentsMargins(0, 0, 0, 0);
    composerLayout->setSpacing(8);
    composer_ = new ui::TextArea(QStringLiteral("Share a message with this group"), 3);
    composerLayout->addWidget(composer_, 1);
    post_ = ui::filledButton(QStringLiteral("Post"), ui::icons::send);
    connect(post_, &QPushButton::clicked, this, [this] {
        store_->startDetached(send(), QStringLiteral("StudentCommunityPage"),
                              QStringLiteral("Community post failed"));
    });
    composerLayout->addWidget(post_, 0, Qt::AlignBottom);
    groupColumn->addWidget(composerRow_);
    leave_ = ui::outlinedButton(QStringLiteral("Leave Community"), ui::icons::logout);
    connect(leave_, &QPushButton::clicked, this, [this] {
        store_->startDetached(leave(), QStringLiteral("StudentCommunityPage"),
                              QStringLiteral("Community leave failed"));
    });
    groupColumn->addWidget(leave_, 0, Qt::AlignLeft);
    member_ = new SectionCard(QStringLiteral("Your community groups"), groups);
    column->addWidget(member_);

    loading_ = new StatusBanner(QStringLiteral("Loading community posts..."), QColor(0xE9, 0xEE, 0xF8),
                                ui::icons::hourglass_empty);
    column->addWidget(loading_);
    loadFailure_ = new QWidget;
    auto* failureRow = new QHBoxLayout(loadFailure_);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->setSpacing(12);
    failureRow->addWidget(new StatusBanner(QStringLiteral("Community posts could not be loaded right now."),
                                           StatusBanner::warningTone, ui::icons::error_outline),
                          1);
    retry_ = ui::outlinedButton(QStringLiteral("Try again"), ui::icons::refresh);
    connect(retry_, &QPushButton::clicked, this, [this] { loadCommunity(true); });
    failureRow->addWidget(retry_, 0, Qt::AlignVCenter);
    loadFailure_->hide();
    column->addWidget(loadFailure_);

    auto* feedColumn = ui::columnOf({}, 8);
    feed_ = new CommunityFeedView;
    connect(feed_, &CommunityFeedView::reportRequested, this, [this](const QString& id) {
        store_->startDetached(report(id), QStringLiteral("StudentCommunityPage"),
                              QStringLiteral("Community report failed"));
    });
    noPosts_ =
        muted(QStringLiteral("No posts yet. Start the conversation with a question or a tip for the group."));
    static_cast<QVBoxLayout*>(feedColumn->layout())->addWidget(noPosts_);
    static_cast<QVBoxLayout*>(feedColumn->layout())->addWidget(feed_);
    feedSection_ = new SectionCard(QStringLiteral("feed"), feedColumn);
    column->addWidget(feedSection_);
    column->addStretch(1);
    refresh();
}

QList<QPushButton*> StudentCommunityPage::groupChips() const {
    return groupChips_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Runs at each showing, so coming back to the page retries a load that failed earlier, once the
// store's pause is over.
void StudentCommunityPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadCommunity();
}

void StudentCommunityPage::loadCommunity(bool explicitRetry) {
    if (loadRunning_ || store_->communityLoaded())
        return;
    // After a failure the page waits out the pause before it tries on its own; "Try again" is the
    // student's own choice and goes at once.
    if (!explicitRetry && store_->communityLoadPaused())
        return;
    // A QCoro task runs at once up to its first real wait, so loadRunning_ is already set when a
    // second call could come in.
    store_->startDetached(runLoad(), QStringLiteral("StudentCommunityPage"),
                          QStringLiteral("Community posts could not be loaded"));
}

// Waits for the store's load and records only a failure. On success the redraw is left to the
// store's change callback; loadFailed_ belongs to this page, so after a failure it calls refresh()
// itself to bring up the retry row.
QCoro::Task<void> StudentCommunityPage::runLoad() {
    QPointer<StudentCommunityPage> self = this;
    loadRunning_ = true;
    loadFailed_ = false;
    loadFailure_->hide();
    // Runs on every way out, including an exception, so a failed load cannot leave loadRunning_
    // set and block later ones. The QPointer turns null if the page is deleted during the wait.
    const ui::OnExit done([self] {
        if (self)
            self->loadRunning_ = false;
    });
    const ui::OnExit busy = ui::disableWhileBusy(retry_);
    co_await store_->ensureCommunityLoaded();
    if (!self)
        co_return;
    if (!store_->communityLoaded()) {
        loadFailed_ = true;
        refresh();
    }
}

// Joining needs a nickname that is more than blanks, the ticked box and no join under way; join()
// checks the first two again.
void StudentCommunityPage::updateJoinButton() {
    join_->setEnabled(!joining_ && !nickname_->text().trimmed().isEmpty() && acknowledge_->isChecked());
}

// Redraws the page from the store and can be repeated at little cost, since chips are rebuilt only
// when their groups changed. The selection is settled first, because the post count, the chips'
// checked state, the composer and the feed all depend on it.
void StudentCommunityPage::refresh() {
    const std::shared_ptr<records::StudentRecord> student = store_->studentByEmail(email_);
    const bool member = student->communityOptIn;
    const QList<CommunityGroup> suggestions = store_->communityGroupSuggestions(email_);
    const QList<CommunityGroup> groups = store_->recommendedCommunityGroups(email_);

    // The selected group: the remembered one while it is offered, else the first.
    std::optional<CommunityGroup> selected;
    for (const CommunityGroup& group : groups)
        if (group.id == selectedGroupId_)
            selected = group;
    // With two groups on offer and the second remembered, the second stays. When it is no longer
    // offered, the first takes over, and with no groups the id becomes empty and the composer and
    // feed are hidden.
    if (!selected && !groups.isEmpty())
        selected = groups.first();
    selectedGroupId_ = selected ? selected->id : QString();
    const QList<records::CommunityPost> posts =
        selected ? store_->communityPostsForGroup(selected->id) : QList<records::CommunityPost>();

    const QList<SummaryStat> stats = {
        member ? SummaryStat{QStringLiteral("Groups"), QString::number(groups.size())}
               : SummaryStat{QStringLiteral("Suggested"), QString::number(suggestions.size())},
        {QStringLiteral("Posts"), QString::number(posts.size())},
        {QStringLiteral("Safety"), QStringLiteral("Staff reviewed")},
    };
    // Created here on the first pass because the hero takes its figures when constructed; index 0
    // puts it above the banner that the constructor had already added.
    if (!hero_) {
        hero_ = new HeroSummary(
            QStringLiteral("Moderated student community"),
            QStringLiteral(
                "Join only if you want to. Students can post in shared groups for the same university or "
                "place of origin, but there is no personal student-to-student messaging and Velmora staff "
                "can review all content."),
            stats);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, hero_);
    }
    hero_->setStats(stats);

    invitation_->setVisible(!member);
    member_->setVisible(member);
    if (!member) {
        refreshInvitation(suggestions);
        // Only an empty field takes the stored nickname, or the first name.
        if (nickname_->text().isEmpty()) {
            // section() takes the text before the first space, so "Sam Lee" gives "Sam". Since any
            // empty field is filled, one the student has cleared is filled again at the next
            // refresh.
            const QString stored = student->communityNickname.trimmed();
            nickname_->setText(stored.isEmpty() ? student->name.section(u' ', 0, 0) : stored);
        }
        updateJoinButton();
    } else {
        refreshGroups(groups);
    }
    groupDescription_->setVisible(member && selected.has_value());
    composerRow_->setVisible(member && selected.has_value());
    if (selected)
        groupDescription_->setText(selected->description);

    loading_->setVisible(member && store_->communityLoading() && !store_->communityLoaded());
    // Like the loading banner, only for a member: the invitation has no feed to wait for.
    loadFailure_->setVisible(member && loadFailed_ && !store_->communityLoaded());
    feedSection_->setVisible(member && selected.has_value());
    // Without a selection the old rows stay in the view, hidden with their section. Otherwise
    // either the rows or the sentence for an empty group is shown, not both.
    if (selected) {
        feedSection_->titleLabel()->setText(selected->label + QStringLiteral(" feed"));
        feed_->feed()->setRows(posts);
        feed_->setVisible(!posts.isEmpty());
        noPosts_->setVisible(posts.isEmpty());
    }
}

void StudentCommunityPage::refreshInvitation(const QList<CommunityGroup>& suggestions) {
    const QString key = groupsKey(suggestions);
    // The key of no suggestions is empty, just like the key before the first call. The layout
    // check makes that first call go on, so that the advice banner is built at all.
    if (key == shownSuggestions_ && !suggestions_->layout()->isEmpty())
        return;
    shownSuggestions_ = key;
    QList<QWidget*> items;
    if (suggestions.isEmpty()) {
        items.append(
            new StatusBanner(QStringLiteral("Add your university choices or place of origin in your profile "
                                            "first, and we will suggest the right groups for you here."),
                             StatusBanner::informationTone, ui::icons::info));
    } else {
        items.append(ui::textLabel(QStringLiteral("You would be added to groups like:"),
                                   ui::TextStyle::titleMedium, 700));
        QWidget* chips = ui::flowOf({}, 8);
        // At most four groups are named here, while the hero counts them all: with six suggestions
        // it says 6 above four chips.
        for (const CommunityGroup& group : suggestions.mid(0, 4))
            chips->layout()->addWidget(new InfoChip(
                group.kind == QLatin1String("origin") ? ui::icons::public_ : ui::icons::school, group.label));
        items.append(chips);
    }
    ui::replaceColumnItems(suggestions_, items);
}

void StudentCommunityPage::refreshGroups(const QList<CommunityGroup>& groups) {
    noGroups_->setVisible(groups.isEmpty());
    groupChips_->setVisible(!groups.isEmpty());
    // "Leave Community" whenever the student is in, also without groups: joining is optional both ways.
    leave_->setVisible(true);
    const QString key = groupsKey(groups);
    // A click on a chip changes only the selection, so the keys match and the chips stay; when the
    // groups themselves change, all chips are made anew.
    if (key != shownGroups_) {
        shownGroups_ = key;
        clearFlow(groupChips_);
        for (const CommunityGroup& group : groups) {
            QPushButton* chip = ui::outlinedButton(group.label);
            chip->setCheckable(true);
            chip->setProperty("groupId", group.id);
            const QString id = group.id;
            connect(chip, &QPushButton::clicked, this, [this, id] {
                selectedGroupId_ = id;
                refresh();
            });
            groupChips_->layout()->addWidget(chip);
        }
    }
    // Done at each call, even when the chips were kept: a checkable button flips itself when
    // clicked, so clicking the selected chip would leave it unchecked. setChecked() does not emit
    // clicked(), so this does not lead back into refresh().
    for (QPushButton* chip : groupChips())
        chip->setChecked(chip->property("groupId").toString() == selectedGroupId_);
}

QCoro::Task<void> StudentCommunityPage::join() {
    if (nickname_->text().trimmed().isEmpty() || !acknowledge_->isChecked())
        co_return;
    QPointer<StudentCommunityPage> self = this;
    joining_ = true;
    updateJoinButton();
    // The order inside matters: joining_ is cleared before the button is worked out again, since
    // updateJoinButton() reads it.
    const ui::OnExit done([self] {
        if (self) {
            self->joining_ = false;
            self->updateJoinButton();
        }
    });
    co_await store_->updateCommunityPreferenceAndSync(true, nickname_->text(), email_);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(
        self, QStringLiteral("You joined the optional Velmora community. Group-only posting is on, staff "
                             "can review posts, and private contact sharing stays blocked."));
    loadCommunity();
}

// Uses the same store call as join(), with false. The switch back to the invitation comes from
// refresh(), which reads communityOptIn again, and not from this method.
QCoro::Task<void> StudentCommunityPage::leave() {
    QPointer<StudentCommunityPage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(leave_);
    co_await store_->updateCommunityPreferenceAndSync(false, nickname_->text(), email_);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, QStringLiteral("You left the student community."));
}

QCoro::Task<void> StudentCommunityPage::send() {
    const QString text = composer_->text().trimmed();
    if (text.isEmpty())
        co_return;
    // The group is looked up again at the moment of sending, as it may have dropped out of the
    // offered ones; then nothing is sent and the text stays in the composer.
    std::optional<CommunityGroup> group;
    for (const CommunityGroup& candidate : store_->recommendedCommunityGroups(email_))
        if (candidate.id == selectedGroupId_)
            group = candidate;
    if (!group)
        co_return;
    QPointer<StudentCommunityPage> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(post_);
    const bool posted = co_await store_->createCommunityPostAndSync(*group, email_, text);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // Only an accepted post clears the composer. A refused one leaves the text there for the
    // student to change.
    if (posted)
        composer_->setText(QString());
    else
        ui::showMessage(self, postBlocked);
}

// The id is taken by value so that the coroutine keeps its own copy; a reference to the signal's
// argument could end while the store is waited for. A false result is shown as the sentence for an
// already reported post.
QCoro::Task<void> StudentCommunityPage::report(QString postId) {
    QPointer<StudentCommunityPage> self = this;
    const bool reported = co_await store_->reportCommunityPostAndSync(postId);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, reported ? QStringLiteral("Reported to Velmora staff for review.")
                                   : QString::fromUtf8(VelmoraStore::alreadyReportedSentence));
}
