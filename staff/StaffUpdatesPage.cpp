/*
 * Collects a staff member's open support cases and tasks and shows them as two columns of alert
 * tiles. refresh() runs at the end of construction and as the callback given to the store's scope:
 * it filters and sorts the records, turns them into plain row values and rebuilds a column when
 * its rows differ from those last shown. The free functions do the choosing and wording without
 * touching widgets. A tap on a case tile leads to openChat() with that student; task tiles have no
 * action.
 */
#include "staff/StaffUpdatesPage.h"

#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/DirectChatPage.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const QColor highlightTone{0xF6, 0xEE, 0xE0};

// One alert in a bordered tile: the round badge, the title over the two-line subtitle, and the trailing
// text (above an open-in-new mark when the row opens a chat). A row with a tap action takes the focus and
// answers a click, Enter or Space.
class AlertRowTile : public ui::GradientFrame {
public:
    // An empty onTap makes a tile for reading only: no open mark, no hand cursor, no keyboard
    // focus.
    AlertRowTile(const StaffAlertRow& row, std::function<void()> onTap)
        : ui::GradientFrame({row.highlighted ? highlightTone : ui::palette::white})
        , onTap_(std::move(onTap)) {
        setRadius(18);
        setBorder(ui::palette::cardBorder);
        setAccessibleName(row.title);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 12, 12);
        layout->setSpacing(12);
        // The selected look of a highlighted row: the title in the seed colour, the badge on white.
        const QColor badgeTone = row.highlighted ? ui::palette::white : ui::palette::calm;
        layout->addWidget(ui::iconTile(row.badge, 20, 40, ui::palette::seed, badgeTone, 20), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::textLabel(row.title, ui::TextStyle::titleMedium, 700,
                                       row.highlighted ? ui::palette::seed : ui::palette::ink));
        texts->addWidget(ui::textLabel(row.subtitle, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        layout->addLayout(texts, 1);
        auto* side = new QVBoxLayout;
        side->setSpacing(4);
        QLabel* trailing = ui::textLabel(row.trailing, ui::TextStyle::bodySmall, 600, ui::palette::mutedInk);
        trailing->setWordWrap(false);
        trailing->setAlignment(Qt::AlignRight);
        side->addWidget(trailing, 0, Qt::AlignRight);
        // Tests the member, since the parameter has been moved from and no longer tells whether
        // there is an action.
        if (onTap_) {
            side->addWidget(ui::iconLabel(ui::icons::open_in_new, 16, ui::palette::mutedInk), 0,
                            Qt::AlignRight);
            setCursor(Qt::PointingHandCursor);
            setFocusPolicy(Qt::StrongFocus);
        }
        side->addStretch(1);
        layout->addLayout(side);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Arms a tap for the left button and a tile with an action; mouseReleaseEvent() relies on
        // this and does not check onTap_ again.
        pressed_ = onTap_ && event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must land inside the tile, so pressing and then dragging off it cancels the
        // tap.
        const bool tap =
            pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Cleared before the action runs, so the tile is back at rest when another page opens over
        // it.
        pressed_ = false;
        event->accept();
        if (tap)
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        // Key_Return is the main key and Key_Enter the one on the keypad; both are needed. Without
        // an action these keys go to the base class like any other.
        if (onTap_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            onTap_();
            return;
        }
        ui::GradientFrame::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        ui::GradientFrame::focusInEvent(event);
        // The thicker seed-coloured border marks the focused tile for keyboard users;
        // focusOutEvent() puts back the border set in the constructor.
        setBorder(ui::palette::seed, 2);
    }
    void focusOutEvent(QFocusEvent* event) override {
        ui::GradientFrame::focusOutEvent(event);
        setBorder(ui::palette::cardBorder);
    }

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// Lists the alert tiles of a column in layout order. The cast yields null for the text shown in an
// empty column and for layout items without a widget, so an empty column gives an empty list.
QList<QWidget*> rowsOf(const QWidget* column) {
    QList<QWidget*> rows;
    const QLayout* layout = column->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (auto* row = dynamic_cast<AlertRowTile*>(layout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}

} // namespace

// Normalises the given address once and compares each case with it, skipping closed cases. The
// result keeps the order of the input.
QList<records::SupportCase> openCasesAssignedTo(const QList<records::SupportCase>& cases,
                                                const QString& email) {
    const QString wanted = normalizedEmail(email);
    QList<records::SupportCase> assigned;
    for (const records::SupportCase& supportCase : cases)
        if (equalsTrimmedLower(supportCase.assignedStaffEmail, wanted) &&
            !isClosedSupportStatus(supportCase.status))
            assigned.append(supportCase);
    return assigned;
}

// Joins the member's own open cases with the open shared staff-chat cases, latest activity first.
QList<records::SupportCase> staffAlertCases(const QList<records::SupportCase>& cases, const QString& email) {
    QList<records::SupportCase> alerts = openCasesAssignedTo(cases, email);
    // A shared case may also be assigned to this member. Its id is then already in the set and the
    // second loop passes over it; otherwise it would appear and be counted twice.
    QSet<QString> assignedIds;
    for (const records::SupportCase& supportCase : alerts)
        assignedIds.insert(supportCase.id);
    for (const records::SupportCase& supportCase : cases)
        if (isSharedStaffChatCase(supportCase) && !isClosedSupportStatus(supportCase.status) &&
            !assignedIds.contains(supportCase.id))
            alerts.append(supportCase);
    // Stable, so cases with the same activity time keep their earlier order: assigned ones before
    // shared ones, and input order within each group.
    std::stable_sort(alerts.begin(), alerts.end(),
                     [](const records::SupportCase& a, const records::SupportCase& b) {
                         return lastSupportActivity(a) > lastSupportActivity(b);
                     });
    return alerts;
}

// A case created on 1 May and never updated counts as active on 1 May; once updated on 3 May it
// counts as 3 May.
QDateTime lastSupportActivity(const records::SupportCase& supportCase) {
    return supportCase.updatedAt.value_or(supportCase.createdAt);
}

// Tests for the two finished states, so an empty or unfamiliar status counts as open and the task
// stays in view.
bool isOpenStaffTask(const records::StaffTaskEntry& task) {
    return !equalsTrimmedLower(task.status, u"completed") && !equalsTrimmedLower(task.status, u"done");
}

StaffAlertRow supportCaseAlertRow(const records::SupportCase& supportCase) {
    const bool shared = isSharedStaffChatCase(supportCase);
    StaffAlertRow row;
    // Privacy is tested first: a shared case that is also a privacy case gets the privacy badge,
    // while its highlight below still marks it as shared.
    row.badge = isPrivacySupportCase(supportCase) ? ui::icons::privacy_tip
                : shared                          ? ui::icons::chat_bubble
                                                  : ui::icons::support_agent;
    row.title = supportCase.studentName + QStringLiteral(" · ") + supportCase.category;
    row.subtitle = supportCase.summary + QStringLiteral("\nStatus: ") + supportCase.status;
    row.trailing = formatLastSeen(lastSupportActivity(supportCase));
    row.highlighted = shared;
    // Not shown in the tile; refresh() passes it to openChat().
    row.studentEmail = supportCase.studentEmail;
    return row;
}

StaffAlertRow staffTaskAlertRow(const records::StaffTaskEntry& task) {
    StaffAlertRow row;
    // An exact comparison: "High" gets the urgent badge, whereas "high" or any other text gets the
    // plain task badge.
    row.badge = task.priority == QLatin1String("High") ? ui::icons::priority_high : ui::icons::task;
    row.title = task.title;
    row.subtitle = task.detail + QStringLiteral("\nDue ") + formatCalendarDate(task.deadline) +
                   QStringLiteral(" · ") + task.priority + QStringLiteral(" priority");
    row.trailing = task.status;
    return row;
}

// Builds the fixed frame of header and two cards. The header starts without figures, and the
// closing refresh() fills it and both columns, so it has to come after they are created.
StaffUpdatesPage::StaffUpdatesPage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("staffUpdatesPage"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* scroll = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(16, 16, 16, 24), 20);
    hero_ = new HeroSummary(
        QStringLiteral("Operational alerts"),
        QStringLiteral(
            "Keep track of open support cases, staff tasks, and the latest internal casework activity."),
        {});
    scroll->add(hero_);
    casesColumn_ = ui::columnOf({}, 10);
    casesCard_ = new SectionCard(QStringLiteral("Support cases"), casesColumn_);
    scroll->add(casesCard_);
    tasksColumn_ = ui::columnOf({}, 10);
    tasksCard_ = new SectionCard(QStringLiteral("Staff tasks"), tasksColumn_);
    scroll->add(tasksCard_);
    scroll->column()->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::pageWithAppBar(new ui::AppBar(QStringLiteral("Staff notifications")), scroll));
    refresh();
}

QList<QWidget*> StaffUpdatesPage::caseRows() const {
    return rowsOf(casesColumn_);
}

QList<QWidget*> StaffUpdatesPage::taskRows() const {
    return rowsOf(tasksColumn_);
}

void StaffUpdatesPage::refresh() {
    // Both lists are kept whole here. The header counts all of them, while the columns below take
    // the first shownRows, so the figure can be larger than the number of tiles.
    const QList<records::SupportCase> cases = staffAlertCases(store_->supportCases(), email_);
    QList<records::StaffTaskEntry> tasks = store_->tasksForAdvisor(email_);
    // The store's result is held by value, so dropping finished tasks changes this list alone.
    tasks.removeIf([](const records::StaffTaskEntry& task) { return !isOpenStaffTask(task); });

    hero_->setStats({
        {QStringLiteral("Open cases"), QString::number(cases.size())},
        {QStringLiteral("Open tasks"), QString::number(tasks.size())},
        {QStringLiteral("Access"),
         isMainAdminEmail(email_) ? QStringLiteral("Admin") : QStringLiteral("Staff")},
    });

    QList<StaffAlertRow> caseRows;
    for (const records::SupportCase& supportCase : cases.mid(0, shownRows))
        caseRows.append(supportCaseAlertRow(supportCase));
    // Leaves the tiles alone, with their keyboard focus, while the rows are unchanged. refreshed_
    // is needed for the first pass: with no cases, caseRows equals the still empty shownCases_,
    // and without the flag the empty text would never be put in.
    if (!refreshed_ || caseRows != shownCases_) {
        shownCases_ = caseRows;
        QList<QWidget*> tiles;
        // The lambda keeps its own copy of the address, because row refers into a local list that
        // is gone by the time of a tap.
        for (const StaffAlertRow& row : caseRows)
            tiles.append(new AlertRowTile(row, [this, student = row.studentEmail] { openChat(student); }));
        if (tiles.isEmpty())
            tiles.append(ui::textLabel(noCasesText, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        ui::replaceColumnItems(casesColumn_, tiles);
    }

    QList<StaffAlertRow> taskRows;
    for (const records::StaffTaskEntry& task : tasks.mid(0, shownRows))
        taskRows.append(staffTaskAlertRow(task));
    // Compared separately from the cases, so a changed task does not rebuild the case tiles.
    if (!refreshed_ || taskRows != shownTasks_) {
        shownTasks_ = taskRows;
        QList<QWidget*> tiles;
        // The empty action makes these tiles plain: they take no focus and answer no click.
        for (const StaffAlertRow& row : taskRows)
            tiles.append(new AlertRowTile(row, {}));
        if (tiles.isEmpty())
            tiles.append(ui::textLabel(noTasksText, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        ui::replaceColumnItems(tasksColumn_, tiles);
    }
    // Set after both columns, since each of them tests it on the first pass.
    refreshed_ = true;
}

// Opens the chat between this staff member and the student on the page stack that holds this page.
// Outside a stack there is nowhere to push it, and the tap does nothing.
void StaffUpdatesPage::openChat(const QString& studentEmail) {
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(DirectChatPage::forStaff(*store_, studentEmail, email_));
}
