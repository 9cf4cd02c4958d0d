#include "VelmoraStore.h"

#include "records/MapReader.h"

#include "cloud/Clock.h"

namespace {

constexpr qsizetype maxLiveUpdates = 12;

// The e-mails the delivery process has templates for.
const char* const brandedEmailKinds[] = {
    "welcome",         "application_submitted", "missing_documents",        "offer_received",
    "visa_next_steps", "arrival_checklist",     "consultation_rescheduled",
};

bool knownEmailKind(const QString& kind) {
    for (const char* known : brandedEmailKinds)
        if (kind == QLatin1String(known))
            return true;
    return false;
}

// Built outside the coroutine: g++ 12 rejects some map literals inside one.
cloud::Map brandedEmailRequest(const QString& recipient, const QString& recipientName,
                               const QString& templateKind, const records::TextMap& context,
                               const QString& createdBy) {
    return cloud::Map{
        {"toEmail", recipient},
        {"recipientName", recipientName},
        {"templateKind", templateKind},
        {"context", records::textMapValue(context)},
        {"createdBy", createdBy},
        {"status", "queued"},
        {"createdAt", cloud::ServerTimestamp{}},
    };
}

} // namespace

void VelmoraStore::addStudentLiveUpdate(const QString& detail, const QString& studentEmail,
                                        const QString& title) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    records::StudentUpdateEntry entry;
    entry.id = records::liveUpdateId(cloud::Ids::uniqueMicros(QStringLiteral("live-update")), title);
    entry.title = title;
    entry.detail = detail;
    entry.timestamp = cloud::Clock::dateTime();
    entry.isRead = false;
    student->liveUpdates.prepend(entry);
    if (student->liveUpdates.size() > maxLiveUpdates)
        student->liveUpdates.resize(maxLiveUpdates);
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::queueBrandedEmailAndSync(records::TextMap context, QString recipientName,
                                                         QString templateKind, QString recipientEmail) {
    if (!hasBackend() || !knownEmailKind(templateKind))
        co_return;
    const QString recipient = recipientEmail.trimmed().toLower();
    cloud::Map request = brandedEmailRequest(recipient, recipientName, templateKind, context,
                                             currentEmail_.value_or(recipient));
    cloud::Path queue{QStringLiteral("outboundEmails")};
    co_await backend_->database().add(std::move(queue), std::move(request));
}
