/*
 * Holds the student's workspace together: fixed bars at top and bottom and a body that is rebuilt
 * whenever the window changes between compact and wide. The constructor makes only the bars; the
 * first show restores the remembered position and then builds the body, in that order, so the
 * right tab appears at once. After that, openTab records a position and showTab brings buttons and
 * pages in line with it. Tabs are addressed by position in the current layout's list, so the same
 * number can mean different pages. Pages outside the tabs go onto the surrounding page stack.
 */
#include "student/StudentShell.h"

#include "shell/EmailPill.h"
#include "shell/NavigationTab.h"
#include "shell/NotificationBell.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/ConsultationPage.h"
#include "student/DirectChatPage.h"
#include "student/DocumentSupportPage.h"
#include "student/StudentHomeTab.h"
#include "student/StudentNotificationsPage.h"
#include "student/StudentPages.h"
#include "student/StudentPlaceholderPage.h"
#include "student/StudentStandaloneRoute.h"
#include "student/VerificationBanner.h"
#include "ui/Effects.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

// The last tab of each student in this run; it outlives sign-out and later sign-ins.
QHash<QString, int>& tabMemory() {
    static QHash<QString, int> memory;
    return memory;
}

struct TabLook {
    const char* label;
    ui::Icon icon;
};

} // namespace

StudentShell::StudentShell(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentShell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#studentShell { background: %1; }").arg(ui::palette::pageBackground.name()));
    store_ = &VelmoraScope::of(this, [this] { refreshChrome(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    appBar_ = new QWidget(this);
    appBar_->setObjectName(QStringLiteral("studentAppBar"));
    auto* bar = new QHBoxLayout(appBar_);
    bar->setContentsMargins(20, 10, 12, 10);
    bar->setSpacing(4);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(ui::textLabel(QStringLiteral("Velmora"), ui::TextStyle::titleLarge, 800));
    titles->addWidget(ui::textLabel(QStringLiteral("Student workspace"), ui::TextStyle::bodySmall, 500,
                                    ui::palette::mutedInk));
    bar->addLayout(titles, 1);

    bell_ = new NotificationBell(appBar_);
    connect(bell_->button(), &QToolButton::clicked, this, [this] { pushPage(makeStudentNotificationsPage(email_)); });
    bar->addWidget(bell_);
    profile_ =
        ui::iconButton(ui::icons::person_outline, QStringLiteral("Profile"), ui::palette::ink, appBar_);
    connect(profile_, &QToolButton::clicked, this, [this] { pushPage(makeStudentProfilePage(email_)); });
    bar->addWidget(profile_);

    more_ = ui::iconButton(ui::icons::menu, QStringLiteral("More"), ui::palette::ink, appBar_);
    moreMenu_ = new QMenu(this);
    moreMenu_->setObjectName(QStringLiteral("studentMoreMenu"));
    const struct {
        const char* label;
        ui::Icon icon;
        MoreAction action;
    } entries[] = {
        {"Consultation booking", ui::icons::calendar_month, MoreAction::consultation},
        {"Chat", ui::icons::chat_bubble_outline, MoreAction::chat},
        {"Community", ui::icons::groups, MoreAction::community},
        {"UK Life", ui::icons::location_city, MoreAction::ukLife},
        {"Support", ui::icons::support_agent, MoreAction::support},
    };
    for (const auto& entry : entries) {
        QAction* item = moreMenu_->addAction(ui::makeIcon(entry.icon, ui::palette::seed, 20),
                                             QString::fromUtf8(entry.label));
        // Copied by value because entry refers to an array that is gone once the constructor
        // returns, while the connection lives on.
        const MoreAction action = entry.action;
        connect(item, &QAction::triggered, this, [this, action] {
            store_->startDetached(openMoreAction(action), QStringLiteral("StudentShell"),
                                  QStringLiteral("More menu page failed"));
        });
    }
    // Shown beside the button without blocking: the menu runs its own keys (arrows, Enter, Escape).
    connect(more_, &QToolButton::clicked, this, [this] {
        // Lines up the right edges of menu and button: with a button 40 wide and a menu 200 wide,
        // the menu starts at x = -160 relative to the button.
        moreMenu_->popup(
            more_->mapToGlobal(QPoint(more_->width() - moreMenu_->sizeHint().width(), more_->height())));
    });
    bar->addWidget(more_);

    // No frame that would make it look like a button.
    emailPill_ = new EmailPill(email_, EmailPill::Look::plain, appBar_);
    bar->addSpacing(6);
    bar->addWidget(emailPill_);
    column->addWidget(appBar_);

    // Not put into the column here: rebuildBody gives the slot its place, which differs between
    // the two layouts.
    bannerSlot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(bannerSlot_);
    slot->setContentsMargins(20, 12, 20, 0);
    banner_ = new VerificationBanner(bannerSlot_);
    slot->addWidget(banner_);

    body_ = new QWidget(this);
    column->addWidget(body_, 1);
    tabBar_ = new QWidget(this);
    tabBar_->setObjectName(QStringLiteral("studentTabBar"));
    tabBar_->setAttribute(Qt::WA_StyledBackground);
    tabBar_->setStyleSheet(QStringLiteral("#studentTabBar { background: white; border-top: 1px solid %1; }")
                               .arg(ui::palette::cardBorder.name()));
    auto* tabs = new QHBoxLayout(tabBar_);
    tabs->setContentsMargins(8, 4, 8, 6);
    tabs->setSpacing(4);
    column->addWidget(tabBar_);

    // Until the first show only the width is noted. Building earlier would use position 0, as the
    // remembered one has not been restored yet.
    ui::followWindowWidth(this, [this](int width) {
        windowWidth_ = width;
        if (started_)
            applyWidthClass();
    });
    // The bell and banner slot exist by now, so the unread count is right before the window first
    // appears.
    refreshChrome();
}

QString StudentShell::pageStorageKey(const QString& email) {
    return QStringLiteral("student-shell-tab-") + email;
}

std::optional<int> StudentShell::rememberedTab(const QString& email) {
    const auto found = tabMemory().constFind(email);
    return found == tabMemory().constEnd() ? std::nullopt : std::optional<int>(*found);
}

// The order here defines what a position means. The home tab's actions, openConsultation and
// maybeLoadCatalog use these positions as plain numbers, so moving or inserting a tab means
// changing them too.
const QList<StudentShell::Tab>& StudentShell::tabsOf(bool compact) {
    static const QList<Tab> compactTabs{Tab::home, Tab::explore, Tab::stay, Tab::documents};
    static const QList<Tab> wideTabs{Tab::home, Tab::explore, Tab::consult, Tab::documents,
                                     Tab::stay, Tab::ukLife,  Tab::support};
    return compact ? compactTabs : wideTabs;
}

namespace {

// Indexed by the Tab value, not by position, so the entries must follow the order of the enum. On
// a compact window position 2 is Tab::stay, whose value 4 gives "Stay".
TabLook lookOf(int tab) {
    static const TabLook looks[] = {
        {"Home", ui::icons::home},
        {"Explore", ui::icons::travel_explore},
        {"Consult", ui::icons::calendar_month},
        {"Documents", ui::icons::folder_copy},
        {"Stay", ui::icons::apartment},
        {"UK Life", ui::icons::location_city},
        {"Support", ui::icons::support_agent},
    };
    return looks[tab];
}

} // namespace

QStringList StudentShell::tabLabels() const {
    QStringList labels;
    for (Tab tab : tabsOf(compact_))
        labels.append(QString::fromUtf8(lookOf(int(tab)).label));
    return labels;
}

// Example: position 5 (UK Life) was chosen on a wide window and the window shrinks to four tabs.
// Home is shown as 0, position_ stays 5, and widening the window brings UK Life back.
int StudentShell::shownPosition() const {
    return position_ >= 0 && position_ < tabsOf(compact_).size() ? position_ : 0;
}

QWidget* StudentShell::tabPage(int position) const {
    return pages_.value(position);
}

bool StudentShell::showsVerificationBanner() const {
    // Asks for the slot's own hidden flag; isVisible would also be false whenever the shell or a
    // parent is not on screen.
    return !bannerSlot_->isHidden();
}

void StudentShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time the shell reappears, for example after being hidden;
    // restoring again would be wrong then, so this happens once.
    if (started_)
        return;
    started_ = true;
    restorePosition();
    applyWidthClass();
    ui::afterFirstFrame(this, [this] {
        if (ui::PageStack::isShown(this))
            maybeLoadCatalog();
    });
}

void StudentShell::restorePosition() {
    position_ = rememberedTab(email_).value_or(0);
    // The page storage wins over the run's memory; only a whole number of 0 or more counts.
    const QVariant stored = ui::PageStack::storedValue(this, pageStorageKey(email_));
    // The type is checked first because QVariant would also convert a text such as "3" or a
    // fraction to a number.
    const int type = stored.typeId();
    const bool whole = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                       type == QMetaType::ULongLong;
    // Compared as a 64-bit value before narrowing: 3000000000 doesn't fit an int and is ignored,
    // which leaves the position from the run's memory.
    if (whole && stored.toLongLong() >= 0 && stored.toLongLong() <= std::numeric_limits<int>::max()) {
        position_ = stored.toInt();
        tabMemory().insert(email_, position_);
    }
}

void StudentShell::applyWidthClass() {
    const bool compact = ui::isCompactWidth(windowWidth_);
    // compact_ starts as false, so without built_ a wide window would look unchanged on the first
    // call and its body would never be built.
    if (built_ && compact == compact_)
        return;
    compact_ = compact;
    built_ = true;
    rebuildBody();
}

void StudentShell::rebuildBody() {
    more_->setVisible(compact_);
    emailPill_->setVisible(!compact_);
    banner_->setCompact(compact_);

    // The banner moves to the new layout; everything else of the old one goes.
    bannerSlot_->setParent(this);
    pages_.clear();
    compactPages_ = nullptr;
    wideFrame_ = nullptr;
    // A widget takes a new layout only once the old one is gone. Deleting a layout leaves its
    // widgets alive, so the direct children are deleted separately, and their own children go with
    // them. The banner slot must have left body_ by then, or it would be destroyed too.
    delete body_->layout();
    for (QWidget* child : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (compact_) {
        column->addWidget(bannerSlot_);
        // All four pages at once, one above the other: each keeps its scroll and inputs while hidden.
        compactPages_ = new QStackedWidget(body_);
        for (int position = 0; position < tabsOf(true).size(); ++position) {
            ui::ScrollColumn* scroll = scrollingStudentPage(nullptr);
            compactPages_->addWidget(scroll);
            QWidget* page = buildTabPage(tabsOf(true)[position], scroll->content());
            pages_.insert(position, page);
            scroll->add(page);
        }
        column->addWidget(compactPages_, 1);
    } else {
        wideFrame_ = scrollingStudentPage(nullptr);
        wideFrame_->add(bannerSlot_);
        column->addWidget(wideFrame_, 1);
    }
    // Changing a widget's parent hides it, so the slot's visibility is set anew after each move.
    bannerSlot_->setVisible(!store_->currentUserEmailVerified());

    auto* tabs = static_cast<QHBoxLayout*>(tabBar_->layout());
    // The two layouts differ in number and meaning of tabs, and each button's connection holds its
    // position, so the buttons are made anew.
    qDeleteAll(tabButtons_);
    tabButtons_.clear();
    for (int position = 0; position < tabsOf(compact_).size(); ++position) {
        const TabLook look = lookOf(int(tabsOf(compact_)[position]));
        auto* button = new NavigationTab(QString::fromUtf8(look.label), look.icon, tabBar_);
        connect(button, &QAbstractButton::clicked, this, [this, position] { openTab(position); });
        tabs->addWidget(button, 1);
        tabButtons_.append(button);
    }
    // Last, because it needs the new buttons and either the filled stack or the wide frame. On a
    // wide window this call also builds the selected page.
    showTab();
}

QWidget* StudentShell::buildTabPage(Tab tab, QWidget* parent) {
    switch (tab) {
    case Tab::home: {
        StudentHomeActions actions;
        actions.openProfile = [this] { pushPage(makeStudentProfilePage(email_)); };
        // Explore is position 1 and Documents position 3 in both layouts, so these numbers hold at
        // either width. Consult has no tab on compact windows and therefore goes through
        // openConsultation.
        actions.openExplore = [this] { openTab(1); };
        actions.openDocuments = [this] { openTab(3); };
        actions.openConsultation = [this] { openConsultation(); };
        actions.openCommunity = [this] { pushPage(buildMorePage(MoreAction::community)); };
        return new StudentHomeTab(email_, std::move(actions), parent);
    }
    case Tab::explore:
        return makeStudentExplorePage(email_, parent);
    case Tab::consult:
        return new ConsultationPage(email_, std::nullopt, std::nullopt, parent);
    case Tab::documents:
        return new DocumentSupportPage(email_, parent);
    case Tab::stay:
        return makeAccommodationPage(email_, parent);
    case Tab::ukLife:
        return makePostArrivalSupportPage(email_, parent);
    case Tab::support:
        return makeStudentSupportHub(email_, parent);
    }
    return nullptr;
}

// Brings buttons and pages in line with the shown position, not the remembered one. Compact
// windows just turn to a page that already exists; wide ones replace the page.
void StudentShell::showTab() {
    const int shown = shownPosition();
    for (int i = 0; i < tabButtons_.size(); ++i)
        static_cast<QAbstractButton*>(tabButtons_[i])->setChecked(i == shown);
    if (compactPages_) {
        compactPages_->setCurrentIndex(shown);
        return;
    }
    // Wide: only the selected page exists; leaving a tab discards its page.
    if (QWidget* old = pages_.value(shown); old && pages_.size() == 1)
        return;
    for (const QPointer<QWidget>& old : std::as_const(pages_))
        if (old)
            old->deleteLater();
    pages_.clear();
    QWidget* page = buildTabPage(tabsOf(false)[shown], wideFrame_->content());
    pages_.insert(shown, page);
    wideFrame_->add(page);
    // All wide tabs share one scroll area, so a new page would otherwise open at the previous
    // one's offset.
    wideFrame_->verticalScrollBar()->setValue(0);
}

// The position is stored unchecked, even if the current layout lacks it; shownPosition deals with
// that when drawing.
void StudentShell::openTab(int position) {
    tabMemory().insert(email_, position);
    ui::PageStack::storeValue(this, pageStorageKey(email_), position);
    position_ = position;
    // Before the first show there is nothing to switch; restorePosition later starts from the
    // run's memory written above.
    if (built_)
        showTab();
    QPointer<StudentShell> self = this;
    ui::afterFirstFrame(this, [self] {
        if (self && ui::PageStack::isShown(self))
            self->maybeLoadCatalog();
    });
}

void StudentShell::maybeLoadCatalog() {
    // The positions stand for Explore and Stay on compact windows, and for Explore, Stay and UK
    // Life on wide ones. A remembered position that the compact layout lacks, such as 5, is not in
    // its list, so Home shown in its place starts no load.
    const QList<int> needsCatalog = compact_ ? QList<int>{1, 2} : QList<int>{1, 4, 5};
    if (needsCatalog.contains(position_))
        store_->startDetached(store_->ensureCatalogLoaded(), QStringLiteral("StudentShell"),
                              QStringLiteral("Catalogue load failed"));
}

void StudentShell::refreshChrome() {
    bell_->setCount(unreadInboxCount(*store_, email_));
    // Before the body is built the banner has no place yet; rebuildBody sets its visibility
    // itself.
    if (built_)
        bannerSlot_->setVisible(!store_->currentUserEmailVerified());
}

// Takes over the page in either case. Callers build it without a parent, so with no stack to hold
// it, it must be deleted here or it would leak.
void StudentShell::pushPage(QWidget* page) {
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(page);
    else
        delete page;
}

void StudentShell::openConsultation() {
    // Position 2 is Consult only in the wide layout. On a compact window it would open Stay, so
    // the booking page is pushed instead.
    if (!compact_) {
        openTab(2);
        return;
    }
    pushPage(buildConsultationBookingRoute(email_));
}

QWidget* StudentShell::buildMorePage(MoreAction action) {
    switch (action) {
    case MoreAction::consultation:
        return buildConsultationBookingRoute(email_);
    case MoreAction::chat:
        return DirectChatPage::forStudent(*store_, email_);
    case MoreAction::community:
        return buildStudentStandaloneRoute(makeStudentCommunityPage(email_), QStringLiteral("Community"));
    case MoreAction::ukLife:
        return buildStudentStandaloneRoute(makePostArrivalSupportPage(email_), QStringLiteral("UK Life"));
    case MoreAction::support:
        return buildStudentStandaloneRoute(makeStudentSupportHub(email_), QStringLiteral("Support"));
    }
    return nullptr;
}

QCoro::Task<void> StudentShell::openMoreAction(MoreAction action) {
    ui::PageStack* stack = ui::PageStack::of(this);
    // Tested before buildMorePage runs, so no page is made that nobody would own.
    if (!stack)
        co_return;
    QPointer<StudentShell> self = this;
    co_await stack->pushForResult(buildMorePage(action));
    // Nothing follows the page's close; a shell that went meanwhile is left alone.
    if (!self)
        co_return;
}
