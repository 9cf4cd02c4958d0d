/*
 * Builds the form for one contact with a student and turns what was entered into two store writes.
 * The constructor offers the two option lists and keeps the picks in members; upsert combines them
 * with the student given at construction and the signed-in member. The contact entry is awaited
 * before the audit entry, so a first write that throws leaves no audit line behind.
 */
#include "staff/CommunicationLogDialog.h"

#include "cloud/Settings.h"
#include "store/VelmoraStore.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. It must keep "Phone call", the value the constructor starts channel_ on.
const QStringList& CommunicationLogDialog::channelOptions() {
    static const QStringList options = {QStringLiteral("Phone call"),  QStringLiteral("WhatsApp"),
                                        QStringLiteral("Email"),       QStringLiteral("Consultation"),
                                        QStringLiteral("Portal chat"), QStringLiteral("Internal note")};
    return options;
}

const QStringList& CommunicationLogDialog::directionOptions() {
    static const QStringList options = {QStringLiteral("Outbound"), QStringLiteral("Inbound"),
                                        QStringLiteral("Internal")};
    return options;
}

// The two picks get their starting values before the fields are made, because addChoice is handed
// these members and upsert reads the picks from them, not from a control.
CommunicationLogDialog::CommunicationLogDialog(QString studentEmail, QString studentName, QWidget* parent)
    : RecordEditorDialog(QStringLiteral("Log communication"), 560, 8, parent)
    , studentEmail_(std::move(studentEmail))
    , studentName_(std::move(studentName))
    , channel_(QStringLiteral("Phone call"))
    , direction_(QStringLiteral("Outbound")) {
    constexpr FieldWidth half{270, 200, 2};
    addChoice(QStringLiteral("Channel"), channelOptions(), channel_, half);
    addChoice(QStringLiteral("Direction"), directionOptions(), direction_, half);
    summary_ = addLines(
        QStringLiteral("What happened?"), 4, QString(),
        QStringLiteral(
            "Example: Called the student and confirmed missing English evidence and backup university "
            "plan."));
    nextStep_ = addText(QStringLiteral("Next step"), QString(), fullWidth);
    nextStep_->setHint(QStringLiteral("Example: Student to upload IELTS result before Friday."));
    // Only the account of the contact is required; a blank next step is saved as an empty text.
    require(summary_);
    finishForm();
}

QCoro::Task<void> CommunicationLogDialog::open(QWidget* context, QString studentEmail, QString studentName) {
    auto* dialog =
        new CommunicationLogDialog(std::move(studentEmail), std::move(studentName), context->window());
    co_await ui::showDialog(context, dialog);
}

QCoro::Task<void> CommunicationLogDialog::upsert(VelmoraStore& store) {
    // Everything is taken from the form before the first wait: the dialog may be gone after it. Nobody
    // signed in falls back on the main administrator's address, though the access rules refuse such a
    // write anyway.
    const QString staffEmail = store.currentEmail().value_or(cloud::Settings::current().mainAdminEmail());
    // Looked up from the address settled above, so the contact entry and the audit entry name the
    // same person.
    const QString name = staffName(store, staffEmail);
    const VelmoraStore::CommunicationLogDraft entry{
        .studentEmail = studentEmail_,
        .studentName = studentName_,
        .channel = channel_,
        .direction = direction_,
        .staffEmail = staffEmail,
        .staffName = name,
        .summary = summary_->text().trimmed(),
        .nextStep = nextStep_->text().trimmed(),
    };
    // The detail uses the trimmed summary: channel "Email" and summary "Sent the form" give "Email
    // note added: Sent the form".
    const VelmoraStore::AuditTrailDraft audit{
        .action = QStringLiteral("Logged communication"),
        .detail = entry.channel + QStringLiteral(" note added: ") + entry.summary,
        .targetLabel = studentName_,
        .targetType = QStringLiteral("Communication"),
        .actorEmail = staffEmail,
        .actorLabel = name,
    };
    // Both drafts are locals of the coroutine and so outlive the waits; no member is read from
    // here on.
    co_await store.addCommunicationLogAndSync(entry);
    co_await store.appendAuditTrailAndSync(audit);
}
