/*
 * Builds the form for adding or managing one sales lead and turns it into the record the store
 * saves. The constructor sets the source, status, owner and follow-up date as members, from the
 * lead or from defaults, and shows them in controls; the other entries live in their text widgets.
 * On saving, upsert joins both sets, keeps the id and creation time of an existing lead and stamps
 * the time of the change.
 */
#include "staff/LeadEditorDialog.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "store/Formatting.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

namespace {

// Two days of 86,400 seconds: a lead added on the 1st at 10:00 proposes the 3rd at 10:00.
constexpr qint64 followUpAfterSeconds = 172'800;

} // namespace

const QStringList& LeadEditorDialog::sourceOptions() {
    static const QStringList options = {QStringLiteral("Website"), QStringLiteral("Instagram"),
                                        QStringLiteral("WhatsApp"), QStringLiteral("Walk-in"),
                                        QStringLiteral("Event")};
    return options;
}

// "New" is also written out in the constructor as the default status, as "Website" is for the
// source; a renamed entry has to be changed there as well.
const QStringList& LeadEditorDialog::statusOptions() {
    static const QStringList options = {QStringLiteral("New"),
                                        QStringLiteral("Qualified"),
                                        QStringLiteral("Consultation booked"),
                                        QStringLiteral("Application planning"),
                                        QStringLiteral("Converted"),
                                        QStringLiteral("Lost")};
    return options;
}

// Only the base may test the lead argument, since it is moved into lead_ right after. The later
// members read lead_, so it has to remain the first one declared.
LeadEditorDialog::LeadEditorDialog(std::optional<records::LeadRecord> lead, QWidget* parent)
    : RecordEditorDialog(lead ? QStringLiteral("Manage lead") : QStringLiteral("Add lead"), 640, 28, parent)
    , lead_(std::move(lead))
    , source_(lead_ ? lead_->source : QStringLiteral("Website"))
    , status_(lead_ ? lead_->status : QStringLiteral("New"))
    , ownerEmail_(lead_ ? lead_->counselorOwnerEmail : cloud::Settings::current().mainAdminEmail())
    , followUpDate_(lead_ ? lead_->followUpDate : cloud::Clock::dateTime().addSecs(followUpAfterSeconds)) {
    constexpr FieldWidth half{300, 220};
    name_ = addText(QStringLiteral("Lead name"), lead_ ? lead_->name : QString(), half);
    email_ = addText(QStringLiteral("Email"), lead_ ? lead_->email : QString(), half);
    phone_ = addText(QStringLiteral("Phone"), lead_ ? lead_->phone : QString(), half);
    addChoice(QStringLiteral("Source"), sourceOptions(), source_, half);
    addChoice(QStringLiteral("Status"), statusOptions(), status_, half);
    addStaffChoice(QStringLiteral("Counselor owner"), ownerEmail_, half);
    interest_ = addText(QStringLiteral("Study interest"), lead_ ? lead_->studyInterest : QString(), half);
    // The button shows the day alone, though followUpDate_ is a date with a time and is saved as
    // such.
    addDateButton(
        ui::icons::calendar_today,
        [](const QDateTime& date) { return QStringLiteral("Follow-up ") + formatCalendarDate(date); },
        followUpDate_, QDate(2025, 1, 1), QDate(2030, 1, 1), false, half);
    notes_ = addLines(QStringLiteral("Notes"), 4, lead_ ? lead_->notes : QString(),
                      QStringLiteral("Add source context, urgency, budget notes, or the next call summary."));
    require(name_);
    require(email_);
    finishForm();
}

QCoro::Task<void> LeadEditorDialog::open(QWidget* context, std::optional<records::LeadRecord> lead) {
    auto* dialog = new LeadEditorDialog(std::move(lead), context->window());
    co_await ui::showDialog(context, dialog);
}

// Every field is set on a new record, so one that LeadRecord gains later is lost on an edit unless
// it is added here.
QCoro::Task<void> LeadEditorDialog::upsert(VelmoraStore& store) {
    const QDateTime now = cloud::Clock::dateTime();
    records::LeadRecord lead;
    lead.id = lead_ ? lead_->id : newRecordId(QStringLiteral("lead"));
    lead.name = name_->text().trimmed();
    // Lower case gives one spelling per address, however it was typed; the name and the other
    // texts keep their case and only lose outer blanks.
    lead.email = email_->text().trimmed().toLower();
    lead.phone = phone_->text().trimmed();
    lead.source = source_;
    lead.status = status_;
    lead.followUpDate = followUpDate_;
    lead.counselorOwnerEmail = ownerEmail_;
    // Taken from the owner's address at each save, so a change of owner also replaces the name.
    lead.counselorOwnerName = staffName(store, ownerEmail_);
    lead.studyInterest = interest_->text().trimmed();
    lead.notes = notes_->text().trimmed();
    // Both times come from the one reading above, so they are equal on a new lead and differ once
    // it has been edited.
    lead.createdAt = lead_ ? lead_->createdAt : now;
    lead.lastUpdated = now;
    return store.upsertLeadAndSync(std::move(lead));
}
