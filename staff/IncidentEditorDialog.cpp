/*
 * Builds the form for logging or managing one incident and makes the record that is saved from it.
 * Type, status and assignee are kept in members that start from the given incident or from
 * defaults, while the title, target area and details stay in their widgets until upsert reads
 * them. An edit carries over the id, the first reporter and the creation time from incident_;
 * everything else is taken from the form or worked out at saving.
 */
#include "staff/IncidentEditorDialog.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "store/TextHelpers.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

// The constructor's default "Content" is spelled out there a second time, so renaming that entry
// means changing both places; the same holds for "Open" among the statuses.
const QStringList& IncidentEditorDialog::typeOptions() {
    static const QStringList options = {QStringLiteral("Content"),   QStringLiteral("Privacy"),
                                        QStringLiteral("Copyright"), QStringLiteral("Trademark"),
                                        QStringLiteral("Safety"),    QStringLiteral("Security"),
                                        QStringLiteral("Other")};
    return options;
}

const QStringList& IncidentEditorDialog::statusOptions() {
    static const QStringList options = {QStringLiteral("Open"), QStringLiteral("In review"),
                                        QStringLiteral("Actioned"), QStringLiteral("Closed")};
    return options;
}

// The dialog's title is chosen from the argument before it is moved into incident_; the members
// after that read incident_, which therefore has to stay declared first. A new incident starts out
// assigned to the main administrator.
IncidentEditorDialog::IncidentEditorDialog(std::optional<records::IncidentRecord> incident, QWidget* parent)
    : RecordEditorDialog(incident ? QStringLiteral("Manage incident") : QStringLiteral("Log incident"), 620,
                         60, parent)
    , incident_(std::move(incident))
    , type_(incident_ ? incident_->type : QStringLiteral("Content"))
    , status_(incident_ ? incident_->status : QStringLiteral("Open"))
    , assignedToEmail_(incident_ ? incident_->assignedToEmail : cloud::Settings::current().mainAdminEmail()) {
    title_ = addText(QStringLiteral("Incident title"), incident_ ? incident_->title : QString(), fullWidth,
                     ui::icons::report);
    constexpr FieldWidth third{180, 170, 3};
    addChoice(QStringLiteral("Type"), typeOptions(), type_, third);
    addChoice(QStringLiteral("Status"), statusOptions(), status_, third);
    addStaffChoice(QStringLiteral("Assigned to"), assignedToEmail_, third);
    targetArea_ =
        addText(QStringLiteral("Target area"), incident_ ? incident_->targetArea : QString(), fullWidth);
    targetArea_->setHint(QStringLiteral("Community, student record, course page, document, etc."));
    detail_ = addLines(
        QStringLiteral("Details"), 5, incident_ ? incident_->detail : QString(),
        QStringLiteral("Describe what happened, what was reported, and what the team needs to review."));
    require(title_);
    require(targetArea_);
    require(detail_);
    finishForm();
}

QCoro::Task<void> IncidentEditorDialog::open(QWidget* context,
                                             std::optional<records::IncidentRecord> incident) {
    auto* dialog = new IncidentEditorDialog(std::move(incident), context->window());
    co_await ui::showDialog(context, dialog);
}

// Fills a fresh record, so each field an edit should keep has to be copied from incident_ by hand.
QCoro::Task<void> IncidentEditorDialog::upsert(VelmoraStore& store) {
    // Read once, so that a new incident gets exactly the same time for createdAt and lastUpdated.
    const QDateTime now = cloud::Clock::dateTime();
    records::IncidentRecord incident;
    incident.id = incident_ ? incident_->id : newRecordId(QStringLiteral("incident"));
    incident.title = title_->text().trimmed();
    incident.type = type_;
    incident.status = status_;
    incident.targetArea = targetArea_->text().trimmed();
    incident.detail = detail_->text().trimmed();
    incident.assignedToEmail = assignedToEmail_;
    // The name is looked up from the address at each save, so the two stay together when the
    // assignee changes.
    incident.assignedToName = staffName(store, assignedToEmail_);
    // The first reporter stays whoever edits it later. Nobody signed in falls back on the main
    // administrator's address, though the access rules refuse such a write anyway.
    const QString reporter = store.currentEmail().value_or(cloud::Settings::current().mainAdminEmail());
    // For a new incident the local part of the reporter's address, the piece before the @, is
    // handed over as the fallback name.
    incident.reportedBy = incident_ ? incident_->reportedBy
                                    : store.visibleStaffName(store.currentEmail(), emailLocalPart(reporter));
    incident.createdAt = incident_ ? incident_->createdAt : now;
    incident.lastUpdated = now;
    return store.upsertIncidentAndSync(std::move(incident));
}
