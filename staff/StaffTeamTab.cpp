/*
 * Shows the advisor team and its case routing, and starts the changes an administrator makes
 * there. The constructor builds the lasting widgets and ends with refresh(), which is also the
 * callback given to the store's scope and copies the store's current state into them. User actions
 * go the other way: a chosen mode runs chooseMode(), and the add button or a row's manage request
 * opens the advisor dialog. These run as detached tasks of the store, each with its own failure
 * text.
 */
#include "staff/StaffTeamTab.h"

#include "shell/ActionItem.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "staff/AdvisorAdminDialog.h"
#include "staff/AdvisorList.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/Choice.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString source = QStringLiteral("StaffTeamTab");
constexpr int cardWidth = 460;
const QColor pauseColour{0xE0, 0x7A, 0x5F};
const QColor paleTeal = ui::palette::calm;
const QColor palePeach{0xFB, 0xEA, 0xE4};

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// Builds one live row for an advisor who is online. Availability picks the icon, its colours and
// the chip together, so an online advisor who takes no cases reads "Busy hold" and not "Offline".
QWidget* liveRowWidget(const QString& name, const QString& subtitle, bool available) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(available ? ui::iconTile(ui::icons::radar, 20, 40, ui::palette::seed, paleTeal, 20)
                                : ui::iconTile(ui::icons::pause, 20, 40, pauseColour, palePeach, 20),
                      0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::textLabel(name, ui::TextStyle::titleMedium, 700));
    texts->addWidget(muted(subtitle));
    layout->addLayout(texts, 1);
    layout->addWidget(new InfoChip({}, available ? QStringLiteral("Online") : QStringLiteral("Busy hold")), 0,
                      Qt::AlignTop);
    return row;
}

} // namespace

StaffTeamTab::StaffTeamTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("staffTeamTab"));
    // The callback uses the widgets created below, so the explicit refresh() waits until the end
    // of the constructor, when they all exist except hero_, which refresh() makes itself.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    // Assignment logic and live status, side by side where they fit.
    auto* cards = new QWidget;
    auto* flow = new ui::FlowLayout(cards, 16, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setItemWidth(cardWidth);

    mode_ = new ui::Choice(QStringLiteral("Assignment mode"), ui::icons::route);
    QList<ui::Choice::Option> modes;
    // Each option pairs the label people read with the mode's name. The name is what comes back in
    // chosen() and what refresh() passes to setValue(), so both must use records::name().
    for (const records::SupportAssignmentMode mode : records::supportAssignmentModeValues)
        modes.append({supportAssignmentModeLabel(mode), records::name(mode)});
    mode_->setOptions(modes);
    connect(mode_, &ui::Choice::chosen, this, [this](const QString& value) {
        // A value that names no known mode is dropped here and the store is not asked to change
        // anything.
        if (const auto mode = records::supportAssignmentModeFromName(value))
            store_->startDetached(chooseMode(*mode), source, QStringLiteral("Support routing update failed"));
    });
    auto* logic = new QWidget;
    auto* logicColumn = new QVBoxLayout(logic);
    logicColumn->setContentsMargins(0, 0, 0, 0);
    logicColumn->setSpacing(0);
    logicColumn->addWidget(mode_);
    logicColumn->addSpacing(16);
    const struct {
        const char* title;
        const char* detail;
    } explanations[] = {
        {"Specialty match first", "Cases always look for an online and available advisor in the matching "
                                  "specialty before using the wider team pool."},
        {"Round robin",
         "Rotate cases evenly across the eligible advisor pool when you want simple fair distribution."},
        {"Workload based", "Send the case to the eligible advisor with the fewest open support cases, using "
                           "last assignment time to break ties."},
    };
    for (const auto& explanation : explanations)
        logicColumn->addWidget(new ActionItem(QString::fromUtf8(explanation.title),
                                              QString::fromUtf8(explanation.detail), ui::palette::neutralCard));
    flow->addWidget(new SectionCard(QStringLiteral("Assignment logic"), logic));

    live_ = ui::columnOf({}, 8);
    flow->addWidget(new SectionCard(QStringLiteral("Live team status"), live_));
    column->addWidget(cards);

    add_ = ui::filledButton(QStringLiteral("Add advisor"), ui::icons::person_add);
    connect(add_, &QPushButton::clicked, this, [this] {
        // No advisor is passed, which is what sets adding apart from manage(), where the row's
        // record goes along.
        store_->startDetached(AdvisorAdminDialog::open(this, std::nullopt), source,
                              QStringLiteral("Advisor dialog failed"));
    });
    auto* manageColumn = new QWidget;
    auto* manageLayout = new QVBoxLayout(manageColumn);
    manageLayout->setContentsMargins(0, 0, 0, 0);
    manageLayout->setSpacing(0);
    noAdvisors_ = muted(QStringLiteral("No advisors found in Velmora backend staff records yet."));
    manageLayout->addWidget(noAdvisors_);
    advisors_ = new AdvisorListView;
    connect(advisors_, &AdvisorListView::manageRequested, this, &StaffTeamTab::manage);
    manageLayout->addWidget(advisors_);
    column->addWidget(new SectionCard(QStringLiteral("Manage advisors"), manageColumn, add_));
    column->addStretch(1);
    // Must stay last: it writes to mode_, live_, noAdvisors_ and advisors_, and puts the header
    // above the cards already in the column.
    refresh();
}

// Recomputes everything shown from the store and keeps no figures of its own. The online advisors
// are gathered once and serve both the header count and the live rows; the managed list takes all
// advisors, online or not.
void StaffTeamTab::refresh() {
    const QList<records::StaffAdvisor>& advisors = store_->staffAdvisors();
    QList<records::StaffAdvisor> online;
    for (const records::StaffAdvisor& advisor : advisors)
        if (advisor.isOnline)
            online.append(advisor);

    const QList<SummaryStat> stats = {
        {QStringLiteral("Total advisors"), QString::number(advisors.size())},
        {QStringLiteral("Online now"), QString::number(online.size())},
        {QStringLiteral("Routing mode"), supportAssignmentModeLabel(store_->supportAssignmentMode())},
    };
    // The header is made on the first pass, when its figures are known, and inserted at index 0
    // because the cards are already in the layout. Later passes change its figures alone. The cast
    // holds because the constructor gives this widget a QVBoxLayout.
    if (!hero_) {
        hero_ = new HeroSummary(QStringLiteral("Advisor team management"),
                                QStringLiteral("Manage the support team, keep advisor status current, and let "
                                               "assignments follow live availability and workload."),
                                stats);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, hero_);
    }
    hero_->setStats(stats);
    // The choice follows the mode held by the store, so a change that arrives from elsewhere shows
    // here too.
    mode_->setValue(records::name(store_->supportAssignmentMode()));
    refreshLiveStatus(online);

    QList<AdvisorListRow> rows;
    rows.reserve(advisors.size());
    for (const records::StaffAdvisor& advisor : advisors) {
        const QString cases = QString::number(store_->activeCasesForAdvisor(advisor.email));
        // With the specialty "Visas", an advisor who is offline but available reads "Visas ·
        // Available · Offline": the two flags are independent and both are spelled out.
        rows.append({advisor,
                     advisor.specialty + QStringLiteral(" · ") +
                         (advisor.isAvailable ? QStringLiteral("Available") : QStringLiteral("Unavailable")) +
                         QStringLiteral(" · ") +
                         (advisor.isOnline ? QStringLiteral("Online") : QStringLiteral("Offline")),
                     QStringLiteral("Open cases: ") + cases + QStringLiteral(" · Last active: ") +
                         formatLastSeen(advisor.lastSeenAt)});
    }
    advisors_->advisors()->setRows(std::move(rows));
    // Exactly one of the two is visible: the text for an empty team, the list otherwise.
    noAdvisors_->setVisible(advisors.isEmpty());
    advisors_->setVisible(!advisors.isEmpty());
}

// Turns the online advisors into plain row values first and builds widgets when those differ from
// the last ones shown. The case count and last-seen text are part of the comparison, so a change
// in either rebuilds the whole column.
void StaffTeamTab::refreshLiveStatus(const QList<records::StaffAdvisor>& online) {
    QList<LiveRow> rows;
    for (const records::StaffAdvisor& advisor : online)
        rows.append({advisor.name,
                     advisor.specialty + QStringLiteral(" · ") +
                         QString::number(store_->activeCasesForAdvisor(advisor.email)) +
                         QStringLiteral(" open cases · ") + formatLastSeen(advisor.lastSeenAt),
                     advisor.isAvailable});
    // shownLive_ starts without a value, and that is unequal even to an empty list. So a first
    // pass with nobody online still gets past this test and puts the "No staff" text in place; a
    // second such pass stops here.
    if (shownLive_ == rows)
        return;
    shownLive_ = rows;
    QList<QWidget*> items;
    for (const LiveRow& row : rows)
        items.append(liveRowWidget(row.name, row.subtitle, row.available));
    if (items.isEmpty())
        items.append(muted(QStringLiteral("No staff are marked online right now.")));
    ui::replaceColumnItems(live_, items);
}

// Finds the advisor among the rows now in the list, by exact address. An address that has left the
// list in the meantime opens nothing.
void StaffTeamTab::manage(const QString& email) {
    for (const AdvisorListRow& row : advisors_->advisors()->rows())
        if (row.advisor.email == email) {
            store_->startDetached(AdvisorAdminDialog::open(this, row.advisor), source,
                                  QStringLiteral("Advisor dialog failed"));
            // Stops at the first match, so one request cannot open two dialogs, and the loop does
            // not go on over rows that may change while the dialog runs.
            return;
        }
}

// Runs as a coroutine, so the tab may be destroyed while the store is still working. If the update
// throws, the confirmation is skipped and the exception goes on to the detached task's handling.
QCoro::Task<void> StaffTeamTab::chooseMode(records::SupportAssignmentMode mode) {
    // Taken before the wait, because a check made through this afterwards would be invalid once
    // the tab is gone.
    QPointer<StaffTeamTab> self = this;
    // Held in a local so that the combo box stays disabled across the wait and is released on
    // leaving the coroutine, by return or by exception.
    const ui::OnExit busy = ui::disableWhileBusy(mode_->comboBox());
    co_await store_->updateSupportAssignmentMode(mode);
    // self must be tested first: it becomes null when the tab is destroyed, and the message needs
    // a living widget on a page still in view.
    if (self && ui::PageStack::isShown(self))
        ui::showMessage(self, QStringLiteral("Support routing updated to ") + supportAssignmentModeLabel(mode) +
                                  u'.');
}
