/*
 * Frames the staff workspace and swaps its pages. The constructor builds the app bar, banner and
 * empty tab bar; the destinations and the first page wait for the first show, when the window's
 * width decides between the narrow and the wide list. From then on a width change goes through
 * applyWidth(), which rebuilds the tabs, and a tab click through openDestination(); both end in
 * showPage(), which replaces the page only when another one is wanted. index_ is a place in the
 * current list, not a Page, so the list must be known before it means anything.
 */
#include "staff/StaffShell.h"

#include "shell/EmailPill.h"
#include "shell/NavigationTab.h"
#include "shell/NotificationBell.h"
#include "shell/PortalHeader.h"
#include "shell/RouterHandOver.h"
#include "staff/StaffConsultationsTab.h"
#include "staff/StaffMoreTab.h"
#include "staff/StaffOverviewTab.h"
#include "staff/StaffPages.h"
#include "staff/StaffProfilePage.h"
#include "staff/StaffSupportTab.h"
#include "staff/StaffTeamTab.h"
#include "staff/StaffUpdatesPage.h"
#include "store/SupportCases.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The switches over Page have no default, which lets a compiler warn about a value left out. A new
// page needs a case here, in labelOf() and in buildPage(), whose fallback is a null widget that
// showPage() would pass on to the column.
ui::Icon iconOf(StaffShell::Page page) {
    switch (page) {
    case StaffShell::Page::overview:
        return ui::icons::dashboard;
    case StaffShell::Page::students:
        return ui::icons::groups;
    case StaffShell::Page::consults:
        return ui::icons::event_note;
    case StaffShell::Page::support:
        return ui::icons::support_agent;
    case StaffShell::Page::ops:
        return ui::icons::analytics;
    case StaffShell::Page::team:
        return ui::icons::manage_accounts;
    case StaffShell::Page::catalogue:
        return ui::icons::admin_panel_settings;
    case StaffShell::Page::more:
        return ui::icons::grid_view;
    }
    return {};
}

} // namespace

// Only the cases are matched against the address, so the tasks must already be the member's own.
// With three tasks, one of them done, and two open cases assigned to the member, the result is 2 +
// 2 = 4.
int staffBellCount(const QList<records::StaffTaskEntry>& advisorTasks, const QList<records::SupportCase>& cases,
                   const QString& email) {
    // The bell counts what the notifications page lists, less the shared chat requests.
    const auto open = std::count_if(advisorTasks.cbegin(), advisorTasks.cend(), isOpenStaffTask);
    return int(open + openCasesAssignedTo(cases, email).size());
}

// mainAdmin_ is worked out from the member email_, since the parameter has been moved from by
// then. This relies on email_ being declared before mainAdmin_ in the class.
StaffShell::StaffShell(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email))
    , mainAdmin_(isMainAdminEmail(email_)) {
    setObjectName(QStringLiteral("staffShell"));
    // A QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#staffShell { background: %1; }").arg(ui::palette::pageBackground.name()));
    // refresh() uses bell_, which is made further down, so the first count is set by the explicit
    // call at the end of the constructor.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* appBar = new QWidget(this);
    auto* barColumn = new QVBoxLayout(appBar);
    barColumn->setContentsMargins(20, 10, 12, 10);
    barColumn->setSpacing(6);
    barRow_ = new QHBoxLayout;
    barRow_->setSpacing(4);
    barColumn->addLayout(barRow_);
    QLabel* title = ui::textLabel(QStringLiteral("Velmora Staff Hub"), ui::TextStyle::titleLarge, 800);
    barRow_->addWidget(title, 1);

    bell_ = new NotificationBell(appBar);
    connect(bell_->button(), &QToolButton::clicked, this, [this] { pushPage(new StaffUpdatesPage(email_)); });
    barRow_->addWidget(bell_);

    settings_ = ui::iconButton(ui::icons::settings, QStringLiteral("Staff settings"), ui::palette::ink, appBar);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("staffSettingsMenu"));
    QAction* open = menu_->addAction(ui::makeIcon(ui::icons::settings, ui::palette::seed, 20),
                                     QStringLiteral("Open staff settings"));
    connect(open, &QAction::triggered, this, [this] { runHeaderAction(HeaderAction::settings); });
    signOutAction_ = menu_->addAction(ui::makeIcon(ui::icons::logout, ui::palette::seed, 20),
                                      QStringLiteral("Sign out of staff workspace"));
    connect(signOutAction_, &QAction::triggered, this, [this] { runHeaderAction(HeaderAction::signOut); });
    // Shown beside the button without blocking: the menu runs its own keys (arrows, Enter, Escape).
    connect(settings_, &QToolButton::clicked, this, [this] {
        // Lines up the menu's right edge with the button's: a button 40 wide and a menu 240 wide
        // give x = -200, and the button's height puts the menu just below it.
        menu_->popup(settings_->mapToGlobal(
            QPoint(settings_->width() - menu_->sizeHint().width(), settings_->height())));
    });
    barRow_->addWidget(settings_);

    // Put into no layout yet; applyWidth() places it in one of the two rows once the width is
    // known.
    pill_ = new EmailPill(mainAdmin_ ? email_ + QStringLiteral(" · Main Admin") : email_, EmailPill::Look::filled,
                          appBar);
    pillRow_ = new QHBoxLayout;
    pillRow_->setContentsMargins(0, 0, 0, 0);
    barColumn->addLayout(pillRow_);
    column->addWidget(appBar);

    // The banner scrolls away with the page.
    body_ = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(0, 0, 0, 0), 0, this);
    // The column itself has no margins, so the banner brings its own through this slot and each
    // page is left to set its own.
    auto* bannerSlot = new QWidget;
    auto* slot = new QVBoxLayout(bannerSlot);
    slot->setContentsMargins(20, 16, 20, 0);
    banner_ = new PortalHeader(QStringLiteral("Staff workspace"),
                               QStringLiteral("Monitor students, support cases, consultations, and updates in one "
                                              "place."),
                               bannerSlot);
    slot->addWidget(banner_);
    body_->add(bannerSlot);
    column->addWidget(body_, 1);

    tabBar_ = new QWidget(this);
    tabBar_->setObjectName(QStringLiteral("staffTabBar"));
    tabBar_->setAttribute(Qt::WA_StyledBackground);
    tabBar_->setStyleSheet(QStringLiteral("#staffTabBar { background: white; border-top: 1px solid %1; }")
                               .arg(ui::palette::cardBorder.name()));
    auto* tabs = new QHBoxLayout(tabBar_);
    tabs->setContentsMargins(8, 4, 8, 6);
    tabs->setSpacing(4);
    column->addWidget(tabBar_);

    ui::followWindowWidth(this, [this](int width) { applyWidth(width); });
    refresh();
}

// The same index can mean different pages: 2 is Support in the narrow list and Consults in the
// wide one. Catalogue is at 5, or at 6 when Team stands before it.
QList<StaffShell::Page> StaffShell::pagesOf(bool narrow, bool mainAdmin) {
    if (narrow)
        return {Page::overview, Page::students, Page::support, Page::more};
    QList<Page> pages{Page::overview, Page::students, Page::consults, Page::support, Page::ops};
    if (mainAdmin)
        pages.append(Page::team);
    pages.append(Page::catalogue);
    return pages;
}

QString StaffShell::labelOf(Page page) {
    switch (page) {
    case Page::overview:
        return QStringLiteral("Overview");
    case Page::students:
        return QStringLiteral("Students");
    case Page::consults:
        return QStringLiteral("Consults");
    case Page::support:
        return QStringLiteral("Support");
    case Page::ops:
        return QStringLiteral("Ops");
    case Page::team:
        return QStringLiteral("Team");
    case Page::catalogue:
        return QStringLiteral("Catalogue");
    case Page::more:
        return QStringLiteral("More");
    }
    return {};
}

// openDestination() stores any number unchecked, so this is what keeps shownPage() within its
// list. An index of 5 chosen in a wide window gives 0 in a narrow one with its four places, and
// index_ itself stays 5.
int StaffShell::shownIndex() const {
    return index_ >= 0 && index_ < pagesOf(narrow_, mainAdmin_).size() ? index_ : 0;
}

QStringList StaffShell::destinationLabels() const {
    QStringList labels;
    for (Page page : pagesOf(narrow_, mainAdmin_))
        labels.append(labelOf(page));
    return labels;
}

void StaffShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the shell is hidden and shown, but the first layout is made
    // once.
    if (started_)
        return;
    started_ = true;
    applyWidth(window()->width());
}

void StaffShell::applyWidth(int width) {
    if (!started_)
        return;
    const bool narrow = ui::isCompactWidth(width);
    // narrow_ starts as false, so without the test for empty tabs a first call in a wide window
    // would return here and build nothing.
    if (!tabs_.isEmpty() && narrow == narrow_)
        return;
    narrow_ = narrow;
    // Beside the actions when there is room, else on its own line below them.
    barRow_->removeWidget(pill_);
    // Taken out of both rows because either may hold it, or neither on the first call; removing a
    // widget that a layout does not hold does nothing.
    pillRow_->removeWidget(pill_);
    if (narrow_)
        pillRow_->addWidget(pill_, 0, Qt::AlignLeft);
    else
        barRow_->addWidget(pill_);
    // The tabs come first, since showPage() marks the chosen one among them.
    rebuildDestinations();
    showPage();
}

void StaffShell::rebuildDestinations() {
    // Deleted at once rather than later: this runs from a show or a width change, not from the
    // click of one of these tabs.
    qDeleteAll(tabs_);
    tabs_.clear();
    const QList<Page> pages = pagesOf(narrow_, mainAdmin_);
    for (int index = 0; index < pages.size(); ++index) {
        auto* tab = new NavigationTab(labelOf(pages[index]), iconOf(pages[index]), tabBar_);
        // The index is captured by value and fits the list just built, which is why the tabs are
        // made anew whenever the list changes.
        connect(tab, &QAbstractButton::clicked, this, [this, index] { openDestination(index); });
        tabBar_->layout()->addWidget(tab);
        tabs_.append(tab);
    }
}

void StaffShell::showPage() {
    const int shown = shownIndex();
    for (int i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setChecked(i == shown);
    const Page wanted = shownPage();
    // builtPage_ starts as overview, so the first overview page is built only because page_ is
    // still null.
    if (!page_ || builtPage_ != wanted) {
        if (page_) {
            // Hidden first so that the old page takes no room beside the new one until
            // deleteLater() removes it, after the current event has been handled.
            page_->hide();
            page_->deleteLater();
        }
        page_ = buildPage(wanted);
        builtPage_ = wanted;
        body_->add(page_);
        // The scroll bar is shared by all pages; without this a new page would open at the old
        // one's position.
        body_->verticalScrollBar()->setValue(0);
    }
    ui::orderTabsAlongLayouts(this);
}

// Makes a page without a parent, which showPage() then adds to the scrolling column. Team needs no
// check here, because pagesOf() lists it only for the main administrator.
QWidget* StaffShell::buildPage(Page page) {
    switch (page) {
    case Page::overview:
        return new StaffOverviewTab(mainAdmin_);
    case Page::students:
        return makeStaffStudentsTab(mainAdmin_);
    case Page::consults:
        return new StaffConsultationsTab;
    case Page::support:
        return new StaffSupportTab(email_);
    case Page::ops:
        return makeStaffOperationsTab(email_);
    case Page::team:
        return new StaffTeamTab;
    case Page::catalogue:
        return makeStaffCatalogAdminSection();
    case Page::more:
        return new StaffMoreTab(mainAdmin_, email_);
    }
    return nullptr;
}

// Before the first show this only stores the index, and applyWidth() shows its page later.
void StaffShell::openDestination(int index) {
    index_ = index;
    if (started_)
        showPage();
}

// Only the bell depends on the store here; the pages are not touched.
void StaffShell::refresh() {
    bell_->setCount(staffBellCount(store_->tasksForAdvisor(email_), store_->supportCases(), email_));
}

void StaffShell::runHeaderAction(HeaderAction action) {
    switch (action) {
    case HeaderAction::settings:
        pushPage(new StaffProfilePage(email_));
        return;
    case HeaderAction::signOut:
        store_->startDetached(signOut(), QStringLiteral("StaffShell"), QStringLiteral("Sign-out failed"));
        return;
    }
}

// Expects a page without a parent. With no stack around the shell nobody would own it, so it is
// deleted.
void StaffShell::pushPage(QWidget* page) {
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(page);
    else
        delete page;
}

QCoro::Task<void> StaffShell::signOut() {
    QPointer<StaffShell> self = this;
    VelmoraStore* store = store_;
    // Disabled before the wait, so the menu cannot start a second sign-out while the first is
    // running.
    signOutAction_->setEnabled(false);
    // Enabled again whatever the outcome, while the shell is there to show it.
    const ui::OnExit reenable([self] {
        if (self)
            self->signOutAction_->setEnabled(true);
    });
    co_await store->signOut();
    // Tests only that the shell still exists, not that it is shown, so the window is handed over
    // even when a page pushed from here covers the shell.
    if (self)
        replaceWithFreshRouter(self);
}
