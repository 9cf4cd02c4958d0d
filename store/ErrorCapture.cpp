/*
 * Records application errors, usage events and audit entries, first in memory and then in the
 * backend. Each coroutine builds a record, puts it at the front of a bounded list and notifies the
 * listeners before it waits for anything, so views show it without the network. The backend may
 * store the document under another id, and the local entry is then renamed to match. Failed writes
 * of errors and usage events are swallowed, while a failed audit write is thrown to the awaiting
 * caller.
 */
#include "VelmoraStore.h"

#include "RecordOrder.h"
#include "TextHelpers.h"

#include "cloud/Clock.h"

namespace {

constexpr qsizetype maxAppErrors = 60;
constexpr qsizetype maxAnalyticsEvents = 240;
constexpr qsizetype maxAuditEntries = 250;

// Keeps the newest record first and drops the oldest from the end. With a bound of 60, a 61st
// record makes the list 61 long and the resize cuts the last one.
template <class T> void prependBounded(QList<T>& list, T record, qsizetype bound) {
    list.prepend(std::move(record));
    if (list.size() > bound)
        list.resize(bound);
}

} // namespace

QString VelmoraStore::roleLabel() const {
    return currentRole_ ? records::name(*currentRole_) : QStringLiteral("guest");
}

// The parameters are taken by value because the coroutine can outlive the caller's arguments,
// above all when it is started detached.
QCoro::Task<void> VelmoraStore::captureAppError(std::exception_ptr error, QString source, QString title,
                                                records::TextMap context, std::optional<QString> stackTrace,
                                                bool writeToCloud) {
    records::AppErrorRecord record;
    record.actorEmail = currentEmail_.value_or(QString()).trimmed().toLower();
    record.id = cloud::Ids::microsId(QStringLiteral("app-error"));
    record.title = title;
    record.source = source;
    record.severity = QStringLiteral("Error");
    record.detail = truncateText(errorText(error), 1200);
    record.stackTrace = truncateText(stackTrace.value_or(QString()), 2200);
    record.roleLabel = roleLabel();
    record.occurredAt = cloud::Clock::dateTime();
    record.context = std::move(context);

    // The id, path and map are taken now because the record is moved into the list below and must
    // not be read afterwards.
    const QString actor = record.actorEmail;
    const QString id = record.id;
    cloud::Path path{QStringLiteral("appErrors"), record.id};
    cloud::Map data = record.toMap();
    prependBounded(appErrors_, std::move(record), maxAppErrors);
    notifyListeners();

    // Errors of nobody in particular stay on this machine.
    if (!writeToCloud || !hasBackend() || actor.isEmpty())
        co_return;
    try {
        // A new document: the access rules let a student create error records but not change existing ones.
        const QString written =
            co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
        // Other records may have been prepended during the wait, so the entry is found by its old
        // id and not by its position.
        if (renameEntry(appErrors_, id, written))
            notifyListeners();
    } catch (...) {
        // The record stays in memory only.
    }
}

QCoro::Task<void> VelmoraStore::trackAnalyticsEventAndSync(QString category, QString label, QString type,
                                                           records::TextMap context,
                                                           std::optional<qint64> durationMs) {
    const QString actor = currentEmail_.value_or(QString()).trimmed().toLower();
    // Usage is recorded only while somebody is signed in.
    if (actor.isEmpty())
        co_return;

    records::AnalyticsEventRecord event;
    event.id = cloud::Ids::microsId(QStringLiteral("analytics"));
    event.type = type;
    event.category = category;
    event.label = truncateText(label, 200);
    event.actorEmail = actor;
    event.roleLabel = roleLabel();
    event.occurredAt = cloud::Clock::dateTime();
    event.durationMs = durationMs;
    event.context = std::move(context);

    // As with errors, everything the write needs is copied out before the event is moved away.
    const QString id = event.id;
    cloud::Path path{QStringLiteral("appAnalytics"), event.id};
    cloud::Map data = event.toMap();
    prependBounded(analyticsEvents_, std::move(event), maxAnalyticsEvents);
    notifyListeners();

    // Without a backend the event still counts locally, under the id made here.
    if (!hasBackend())
        co_return;
    try {
        const QString written =
            co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
        if (renameEntry(analyticsEvents_, id, written))
            notifyListeners();
    } catch (...) {
        // The event stays in memory only.
    }
}

QCoro::Task<void> VelmoraStore::appendAuditTrailAndSync(AuditTrailDraft draft) {
    const cloud::Settings settings = cloud::Settings::current();
    // The draft's own actor wins, then the signed-in user, then the system actor from the
    // settings, which covers work done with nobody signed in.
    const QString actor =
        normalizedEmail(draft.actorEmail.value_or(currentEmail_.value_or(settings.systemActorEmail())));

    QString label;
    if (draft.actorLabel) {
        label = *draft.actorLabel;
    } else {
        const QString staffDomain = settings.staffEmailDomain().trimmed().toLower();
        // The test for an empty domain matters: every string ends with the empty string, so
        // without it each actor would be labelled as staff.
        const bool staffActor = !staffDomain.isEmpty() && actor.endsWith(staffDomain);
        label = staffActor ? visibleStaffName(actor, emailLocalPart(actor)) : emailLocalPart(actor);
    }

    records::AuditTrailEntry entry;
    entry.id = cloud::Ids::millisId(QStringLiteral("audit"), slugify(draft.action));
    entry.actorEmail = actor;
    entry.actorLabel = label;
    entry.action = draft.action;
    entry.targetType = draft.targetType;
    entry.targetLabel = draft.targetLabel;
    entry.detail = draft.detail;
    entry.createdAt = cloud::Clock::dateTime();

    const QString id = entry.id;
    cloud::Path path{QStringLiteral("auditTrail"), entry.id};
    cloud::Map data = entry.toMap();
    // The entry is listed before the write and is not taken back if the write fails.
    prependBounded(auditTrail_, std::move(entry), maxAuditEntries);
    notifyListeners();

    // A failed write reaches the caller as the backend's own error.
    if (!hasBackend())
        co_return;
    const QString written = co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
    if (renameEntry(auditTrail_, id, written))
        notifyListeners();
}
