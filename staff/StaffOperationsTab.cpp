/*
 * Shows the operations figures above a bar of segments, with one segment's view visible at a time.
 * choose() builds a view on first use, keeps it in built_ and brings it up to date whenever it is
 * shown, while refresh() answers store changes for the header and the visible view only. The views
 * send their requests back here as signals, and this class opens the matching dialog. Dialogs run
 * detached through openDetached(), so no handler waits for one to close.
 */
#include "staff/StaffOperationsTab.h"

#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/SuccessStoriesPage.h"
#include "staff/EventWebinarEditorDialog.h"
#include "staff/IncidentEditorDialog.h"
#include "staff/LeadEditorDialog.h"
#include "staff/OperationsPerformanceSegment.h"
#include "staff/OperationsRecordSegment.h"
#include "staff/OperationsRecoverySegments.h"
#include "staff/OperationsRows.h"
#include "staff/RuntimeServicesDialog.h"
#include "staff/StaffTaskEditorDialog.h"
#include "staff/TestimonialEditorDialog.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/SegmentedControl.h"
#include "ui/Services.h"

#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct SegmentEntry {
    const char* label;
    ui::Icon icon;
};

// Indexed by segment value, so a row's position is its segment's number. Moving a row without
// changing the values would put a label on the wrong view.
const SegmentEntry segmentEntries[StaffOperationsTab::segmentCount] = {
    {"Performance", ui::icons::analytics},
    {"Leads", ui::icons::hub},
    {"Events", ui::icons::event},
    {"Tasks", ui::icons::task_alt},
    {"Comms", ui::icons::forum},
    {"Audit", ui::icons::history},
    {"Stories", ui::icons::workspace_premium},
    {"Incidents", ui::icons::report},
    {"Playbooks", ui::icons::library_books},
    {"Recovery", ui::icons::health_and_safety},
};

// Returns a copy, so an editor can keep the record while the store's list changes. An unknown id
// gives nothing, and the callers then open no dialog.
template <class Record> std::optional<Record> recordWithId(const QList<Record>& records, const QString& id) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const Record& record) { return record.id == id; });
    return found == records.end() ? std::nullopt : std::optional<Record>(*found);
}

// Keeps the order of the records; any sorting or cutting has to happen before the call.
template <class Record>
QList<RecordRow> rowsOf(const QList<Record>& records, RecordRow (*row)(const Record&)) {
    QList<RecordRow> rows;
    rows.reserve(records.size());
    for (const Record& record : records)
        rows.append(row(record));
    return rows;
}

} // namespace

QString StaffOperationsTab::segmentLabel(int segment) {
    // Reads the table without a range check: the segment must lie from 0 to segmentCount - 1.
    return QString::fromLatin1(segmentEntries[segment].label);
}

// Used for the first header and for every refresh, so both show the same figures in the same
// order.
QList<SummaryStat> StaffOperationsTab::headerStats(const VelmoraStore& store) {
    return {
        {QStringLiteral("Active leads"), QString::number(store.activeLeadCount())},
        {QStringLiteral("Open tasks"), QString::number(store.openTaskCount())},
        {QStringLiteral("Overdue tasks"), QString::number(store.overdueTaskCount())},
        {QStringLiteral("Privacy requests"), QString::number(store.openPrivacyRequestCount())},
        {QStringLiteral("Privacy overdue"), QString::number(store.overduePrivacyRequestCount())},
        {QStringLiteral("Published stories"), QString::number(store.publishedTestimonialCount())},
        {QStringLiteral("Open incidents"), QString::number(store.openIncidentCount())},
    };
}

StaffOperationsTab::StaffOperationsTab(QString viewerEmail, QWidget* parent)
    : QWidget(parent)
    , viewerEmail_(std::move(viewerEmail)) {
    setObjectName(QStringLiteral("staffOperationsTab"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    hero_ = new HeroSummary(
        QStringLiteral("Business operations"),
        QStringLiteral("Run Velmora like a live consultancy system with performance tracking, "
                       "lead management, task discipline, communication history, reminders, "
                       "audit control, and a branded success wall."),
        headerStats(*store_));
    column->addWidget(hero_);

    segments_ = new ui::SegmentedControl;
    QList<ui::SegmentedControl::Segment> entries;
    // The loop index serves as the segment's value, which is what the chosen signal hands to
    // choose().
    for (int segment = 0; segment < segmentCount; ++segment)
        entries.append({segmentLabel(segment), segmentEntries[segment].icon, segment});
    segments_->setSegments(entries);
    segments_->setSelected(selected_);
    connect(segments_, &ui::SegmentedControl::chosen, this, &StaffOperationsTab::choose);
    column->addWidget(segments_);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(content_);
    column->addStretch(1);
    // Builds and shows the starting segment by the same path as a click. It needs content_ and
    // segments_, so it comes last.
    choose(selected_);
}

void StaffOperationsTab::choose(int segment) {
    // A value outside the table is ignored and the current segment stays.
    if (segment < 0 || segment >= segmentCount)
        return;
    selected_ = segment;
    segments_->setSelected(segment);
    // Gives null for a segment not visited yet. Views are built on demand and then kept, so
    // returning to one finds the same widget again.
    OperationsSegment* shown = built_.value(segment);
    if (!shown) {
        shown = build(segment);
        built_.insert(segment, shown);
        content_->addWidget(shown);
    }
    for (OperationsSegment* other : std::as_const(built_))
        if (other != shown)
            other->hide();
    // refresh() skips hidden views, so one coming back may hold old data. It is brought up to date
    // before it is shown, so the old rows do not flash up.
    shown->refresh(*store_);
    shown->show();
    // A view built late is created after its neighbours, and Qt's default tab order follows
    // creation, so the order is set again after each change.
    ui::orderTabsAlongLayouts(this);
}

void StaffOperationsTab::refresh() {
    hero_->setStats(headerStats(*store_));
    // There may be no segment yet, and hidden ones wait for choose().
    if (OperationsSegment* shown = shownSegment())
        shown->refresh(*store_);
}

OperationsSegment* StaffOperationsTab::build(int segment) {
    switch (segment) {
    case performance: {
        auto* view = new OperationsPerformanceSegment(detailsShown_);
        // The open or closed state lives in this class and the view only reports the click. The
        // flag is flipped, handed to the view, and the view is then refreshed to draw with it.
        connect(view, &OperationsPerformanceSegment::detailsToggled, this, [this, view] {
            detailsShown_ = !detailsShown_;
            view->setDetailsShown(detailsShown_);
            view->refresh(*store_);
        });
        connect(view, &OperationsPerformanceSegment::manageRuntimeRequested, this,
                &StaffOperationsTab::openRuntimeServices);
        return view;
    }
    case playbooks:
        return new OperationsPlaybooksSegment;
    case recovery: {
        auto* view = new OperationsRecoverySegment;
        connect(view, &OperationsRecoverySegment::runtimeServicesRequested, this,
                &StaffOperationsTab::openRuntimeServices);
        return view;
    }
    // The remaining segments are all lists of records and differ only in their content.
    default:
        return buildRecords(segment);
    }
}

OperationsSegment* StaffOperationsTab::buildRecords(int segment) {
    using Action = OperationsRecordSegment::Action;
    // Each case fills this in the same field order; an empty pair of braces leaves that field
    // empty. The row function gets the store as an argument at each call and captures nothing, so
    // it keeps no copy of old data.
    OperationsRecordSegment::Content content;
    switch (segment) {
    case leads:
        content = {QStringLiteral("Lead CRM"),
                   QStringLiteral("Track every student before they become a portal user. Keep source, owner, "
                                  "follow-up date, and status in one place."),
                   {},
                   {Action{QStringLiteral("Add lead"), ui::icons::person_add,
                           [this] { openDetached(LeadEditorDialog::open(this, std::nullopt)); }}},
                   [](const VelmoraStore& store) { return rowsOf(store.leads(), &leadRow); }};
        break;
    case events:
        content = {
            QStringLiteral("Events and webinars"),
            {},
            QStringLiteral("Open days, visa briefings, and pre-departure sessions will appear here once the "
                           "team publishes them."),
            {Action{QStringLiteral("Add event"), ui::icons::event_available,
                    [this] { openDetached(EventWebinarEditorDialog::open(this, std::nullopt)); }}},
            [](const VelmoraStore& store) {
                // Sorted on a copy, earliest start first. Events that start at the same moment
                // keep the store's order.
                QList<records::EventWebinarRecord> sorted = store.events();
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return a.startsAt < b.startsAt; });
                QList<RecordRow> rows;
                // Written as a loop instead of rowsOf() because each row also needs the event's
                // booking count from the store.
                for (const records::EventWebinarRecord& event : sorted)
                    rows.append(eventRow(event, store.bookedStudentCountForEvent(event.id)));
                return rows;
            }};
        break;
    case tasks:
        content = {QStringLiteral("Staff task assignment"),
                   {},
                   {},
                   {Action{QStringLiteral("Add task"), ui::icons::checklist,
                           [this] {
                               // A new task starts with no record and no student, while the
                               // viewer's address is passed on to the editor.
                               openDetached(
                                   StaffTaskEditorDialog::open(this, viewerEmail_, std::nullopt, {}, {}));
                           }}},
                   [](const VelmoraStore& store) { return rowsOf(store.staffTasks(), &taskRow); }};
        break;
    case comms:
        content = {QStringLiteral("Communication log"),
                   {},
                   QStringLiteral(
                       "Calls, WhatsApp notes, portal chats, consultations, and emails will appear here as "
                       "the team uses the platform."),
                   {},
                   [](const VelmoraStore& store) {
                       // The log is kept per student, so it is first merged into one list of at
                       // most shownContacts entries.
                       return rowsOf(newestContactLog(store.communicationLogByStudent(), shownContacts),
                                     &contactRow);
                   }};
        break;
    case audit:
        content = {QStringLiteral("Admin audit trail"), {}, {}, {}, [](const VelmoraStore& store) {
                       // mid() copes with a shorter trail: with fewer entries than the limit it
                       // returns them all.
                       return rowsOf(store.recentAuditTrail().mid(0, shownAuditEntries), &auditRow);
                   }};
        break;
    case stories:
        content = {
            QStringLiteral("Student testimonials and success wall"),
            {},
            QStringLiteral("No success stories have been added yet. Add only real student outcomes that the "
                           "student has approved for use."),
            {Action{QStringLiteral("Add story"), ui::icons::add_comment,
                    [this] { openDetached(TestimonialEditorDialog::open(this, std::nullopt)); }},
             Action{QStringLiteral("Preview page"), ui::icons::open_in_new,
                    [this] {
                        // Does nothing when the tab does not stand inside a page stack.
                        if (ui::PageStack* stack = ui::PageStack::of(this))
                            stack->push(new SuccessStoriesPage);
                    }}},
            [](const VelmoraStore& store) { return rowsOf(store.testimonials(), &storyRow); }};
        break;
    case incidents:
        content = {QStringLiteral("Incident and takedown workflow"),
                   {},
                   QStringLiteral(
                       "Content, privacy, takedown, safety, and security issues will appear here when staff "
                       "log them."),
                   {Action{QStringLiteral("Log incident"), ui::icons::report,
                           [this] { openDetached(IncidentEditorDialog::open(this, std::nullopt)); }}},
                   [](const VelmoraStore& store) { return rowsOf(store.incidents(), &incidentRow); }};
        break;
    }
    auto* view = new OperationsRecordSegment(std::move(content));
    // The segment is captured by value, so a press is matched with the right kind of record even
    // though all these views share one handler.
    connect(view, &OperationsRecordSegment::buttonPressed, this,
            [this, segment](const QString& key, int action) { openRecord(segment, key, action); });
    return view;
}

// The record is looked up by its key at the moment of the press. The editor therefore starts from
// the store's current data, and a press on a row whose record has gone does nothing. Communication
// and audit rows have no case here, so nothing opens for them.
void StaffOperationsTab::openRecord(int segment, const QString& key, int action) {
    switch (segment) {
    case leads:
        if (auto lead = recordWithId(store_->leads(), key))
            openDetached(LeadEditorDialog::open(this, std::move(lead)));
        break;
    case events: {
        const auto event = recordWithId(store_->events(), key);
        if (!event)
            break;
        // Only events tell the actions apart: this one opens the meeting link and any other opens
        // the editor. The remaining segments open their editor whatever the action.
        if (action == int(RecordAction::openLink)) {
            // Typed by staff: only a web address opens, and a refusal reads as the opener's failure.
            if (!ui::openUrl(QUrl(ui::webAddressOrNothing(event->meetingUrl))) &&
                ui::PageStack::isShown(this))
                ui::showMessage(this, ExternalResourceButton::failureMessage);
            break;
        }
        openDetached(EventWebinarEditorDialog::open(this, event));
        break;
    }
    case tasks:
        // The editor keeps the task's own student.
        if (auto task = recordWithId(store_->staffTasks(), key))
            openDetached(StaffTaskEditorDialog::open(this, viewerEmail_, std::move(task), {}, {}));
        break;
    case stories:
        if (auto story = recordWithId(store_->testimonials(), key))
            openDetached(TestimonialEditorDialog::open(this, std::move(story)));
        break;
    case incidents:
        if (auto incident = recordWithId(store_->incidents(), key))
            openDetached(IncidentEditorDialog::open(this, std::move(incident)));
        break;
    }
}

// Shared by the performance and recovery views, which both offer this dialog.
void StaffOperationsTab::openRuntimeServices() {
    openDetached(RuntimeServicesDialog::open(this));
}

// Every dialog of this tab is started here, so a failure in any of them carries the same source
// name and message.
void StaffOperationsTab::openDetached(QCoro::Task<void> dialog) {
    store_->startDetached(std::move(dialog), QStringLiteral("StaffOperationsTab"),
                          QStringLiteral("Operations dialog failed"));
}
