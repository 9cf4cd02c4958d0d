/*
 * Keeps what a student is told and what is logged about them: live updates, in-app notifications,
 * queued pushes and e-mails, the communication log and broadcasts. Changes are made to the shared
 * in-memory record first, then listeners are notified, then the cloud is written. Pushes and
 * e-mails are not sent here but added as "queued" documents to outbound collections. The read and
 * delete methods lean on small templates that report whether there was something to do, so a call
 * without effect causes neither a notification nor a save.
 */
#include "VelmoraStore.h"

#include "RecordOrder.h"
#include "TextHelpers.h"

#include "records/MapReader.h"

#include "cloud/Clock.h"

#include <algorithm>

namespace {

// New entries go to the front, so cutting a list to its limit drops the oldest: the 13th live
// update pushes out the first.
constexpr qsizetype maxLiveUpdates = 12;
constexpr qsizetype maxNotifications = 24;

// The e-mails the delivery process has templates for.
const char* const brandedEmailKinds[] = {
    "welcome",         "application_submitted", "missing_documents",        "offer_received",
    "visa_next_steps", "arrival_checklist",     "consultation_rescheduled",
};

// Exact comparison against the table above. A template kind not listed there makes
// queueBrandedEmailAndSync return without queuing anything, so a new template needs its name added
// first.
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
    // createdAt is a server timestamp marker instead of a time from the local clock.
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

cloud::Map pushRequest(const QString& recipient, const VelmoraStore::NotificationDraft& notification,
                       const QString& createdBy) {
    // The link is read from the settings when the request is queued, so a later change of the
    // setting does not alter requests already written.
    return cloud::Map{
        {"recipientEmail", recipient},
        {"title", notification.title},
        {"body", notification.detail},
        {"kind", notification.kind},
        {"link", cloud::Settings::current().value(QStringLiteral("app/web_url"))},
        {"status", "queued"},
        {"createdAt", cloud::ServerTimestamp{}},
        {"createdBy", createdBy},
    };
}

// Works for both entry types because each has an isRead member.
template <class Entry> int unreadCount(const QList<Entry>& entries) {
    return int(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.isRead; }));
}

// The first entry with the id marked read (also when it was read already); false when there is none.
template <class Entry> bool markRead(QList<Entry>& entries, const QString& id) {
    for (Entry& entry : entries) {
        if (entry.id == id) {
            // Entries are replaced by a changed copy at the same position, so the list order stays
            // as it was.
            entry = entry.copyWith(true);
            return true;
        }
    }
    return false;
}

// False means that nothing was unread, which includes an empty list; the callers then skip the
// notification and the save.
template <class Entry> bool markAllRead(QList<Entry>& entries) {
    bool changed = false;
    for (Entry& entry : entries) {
        if (!entry.isRead) {
            entry = entry.copyWith(true);
            changed = true;
        }
    }
    return changed;
}

// Removes every entry with the id, where markRead stops at the first, and reports whether there
// was one.
template <class Entry> bool removeEntries(QList<Entry>& entries, const QString& id) {
    return entries.removeIf([&](const Entry& entry) { return entry.id == id; }) > 0;
}

// "All" matches as stored, without trimming or case folding.
bool filterMatches(const QString& filter, const QString& value) {
    // The filter is trimmed and lowercased here but the value is not, so the caller must pass it
    // already in that form: filter " India " matches "india" but not "India".
    return filter == QLatin1String("All") || filter.trimmed().toLower() == value;
}

} // namespace

// Changes memory alone; addStudentLiveUpdateAndSync adds the save.
void VelmoraStore::addStudentLiveUpdate(const LiveUpdateDraft& update) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(update.studentEmail);
    records::StudentUpdateEntry entry;
    // The id combines a value from the identifier source with the title.
    entry.id = records::liveUpdateId(cloud::Ids::uniqueMicros(QStringLiteral("live-update")), update.title);
    entry.title = update.title;
    entry.detail = update.detail;
    entry.timestamp = cloud::Clock::dateTime();
    entry.isRead = false;
    // Prepending comes before the cut: a full list of 12 grows to 13 and then loses its last,
    // oldest entry. Cutting first would leave 13.
    student->liveUpdates.prepend(entry);
    if (student->liveUpdates.size() > maxLiveUpdates)
        student->liveUpdates.resize(maxLiveUpdates);
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::addStudentLiveUpdateAndSync(LiveUpdateDraft update) {
    addStudentLiveUpdate(update);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(update.studentEmail);
    co_await saveStudentToCloud(*student);
}

QCoro::Task<void> VelmoraStore::addStudentNotificationAndSync(NotificationDraft notification) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(notification.studentEmail);
    // A kind the student has switched off is dropped entirely: no entry in the list, no save and
    // no push.
    if (!student->notificationPreferences.allowsKind(notification.kind))
        co_return;

    records::StudentNotificationEntry entry;
    // From the identifier source, so two notifications of one millisecond keep their own ids.
    entry.id = cloud::Ids::millisId(QStringLiteral("notification"));
    entry.title = notification.title;
    entry.detail = notification.detail;
    entry.createdAt = cloud::Clock::dateTime();
    entry.kind = notification.kind;
    entry.isRead = false;
    student->notifications.prepend(entry);
    if (student->notifications.size() > maxNotifications)
        student->notifications.resize(maxNotifications);
    notifyListeners();

    if (!hasBackend())
        co_return;
    // The entry is saved before the push is attempted, so it is kept even if queuing fails.
    co_await saveStudentToCloud(*student);
    // C++ does not allow co_await inside a catch handler, so the exception is stored there and
    // reported after the handler has ended.
    std::exception_ptr pushFailure;
    try {
        co_await queuePushNotificationAndSync(notification);
    } catch (...) {
        pushFailure = std::current_exception();
    }
    // A failed push is reported through captureAppError and not thrown on, so the caller still
    // sees the notification as added.
    if (pushFailure) {
        records::TextMap context;
        context.set(QStringLiteral("studentEmail"), student->email);
        context.set(QStringLiteral("kind"), notification.kind);
        context.set(QStringLiteral("title"), notification.title);
        co_await captureAppError(pushFailure, QStringLiteral("addStudentNotificationAndSync"),
                                 QStringLiteral("Push queue write failed"), std::move(context));
    }
}

// Three gates must be open before something is written: push delivery in the runtime
// configuration, the student's push preference, and at least one enabled subscription.
QCoro::Task<void> VelmoraStore::queuePushNotificationAndSync(NotificationDraft notification) {
    if (!hasBackend() || !runtimeServiceConfig_.pushDeliveryEnabled)
        co_return;
    const QString recipient = normalizedEmail(notification.studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(recipient);
    // Subscriptions are only tested for existence. One request is queued per notification,
    // addressed by e-mail, not one per device.
    const bool subscribed =
        std::any_of(student->pushSubscriptions.begin(), student->pushSubscriptions.end(),
                    [](const records::PushSubscriptionRecord& subscription) { return subscription.enabled; });
    if (!student->notificationPreferences.pushEnabled || !subscribed)
        co_return;
    // With nobody signed in, the recipient is entered as the creator.
    cloud::Map request = pushRequest(recipient, notification, currentEmail_.value_or(recipient));
    cloud::Path queue{QStringLiteral("outboundPushNotifications")};
    co_await backend_->database().add(std::move(queue), std::move(request));
}

QCoro::Task<void> VelmoraStore::queueBrandedEmailAndSync(BrandedEmailDraft email) {
    if (!hasBackend() || !knownEmailKind(email.templateKind))
        co_return;
    const QString recipient = normalizedEmail(email.recipientEmail);
    cloud::Map request = brandedEmailRequest(recipient, email.recipientName, email.templateKind,
                                             email.context, currentEmail_.value_or(recipient));
    cloud::Path queue{QStringLiteral("outboundEmails")};
    co_await backend_->database().add(std::move(queue), std::move(request));
}

// The normalized e-mail is the key of the local log, the student part of the cloud path and the
// entry's own address. communicationLogForStudent normalizes its argument in the same way, so
// different spellings of an address reach the same log.
QCoro::Task<void> VelmoraStore::addCommunicationLogAndSync(CommunicationLogDraft draft) {
    const QString key = normalizedEmail(draft.studentEmail);
    records::CommunicationLogEntry entry;
    entry.id = cloud::Ids::millisId(QStringLiteral("comm"));
    entry.channel = draft.channel;
    entry.direction = draft.direction;
    entry.summary = draft.summary;
    entry.staffEmail = draft.staffEmail;
    entry.staffName = draft.staffName;
    entry.occurredAt = cloud::Clock::dateTime();
    entry.studentEmail = key;
    entry.studentName = draft.studentName;
    entry.nextStep = draft.nextStep;
    // operator[] creates an empty list for a student's first entry.
    communicationLogByStudent_[key].prepend(entry);
    notifyListeners();

    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("students"), key, QStringLiteral("communicationLog"), entry.id};
    cloud::Map data = entry.toMap();
    // The returned id is the one the entry was written under, which may differ from the one
    // proposed in the path.
    const QString written = co_await backend_->database().createUnderNewId(std::move(path), std::move(data));
    // Brings the local entry in line with the id in the cloud and notifies again only if
    // renameEntry reports a change. The list is looked up anew because a reference taken before
    // the co_await could have become invalid if the container changed meanwhile.
    if (renameEntry(communicationLogByStudent_[key], entry.id, written))
        notifyListeners();
}

QList<records::CommunicationLogEntry>
VelmoraStore::communicationLogForStudent(const QString& studentEmail) const {
    // value() gives an empty list for an unknown student without inserting one, as operator[]
    // would.
    return newestFirst(communicationLogByStudent_.value(normalizedEmail(studentEmail)),
                       &records::CommunicationLogEntry::occurredAt);
}

// An unknown student gives an empty list here, as findStudent may return null and is checked.
QList<records::StudentUpdateEntry> VelmoraStore::liveUpdatesForStudent(const QString& studentEmail) const {
    const std::shared_ptr<records::StudentRecord> student = findStudent(studentEmail);
    if (!student)
        return {};
    return newestFirst(student->liveUpdates, &records::StudentUpdateEntry::timestamp);
}

QList<records::StudentNotificationEntry>
VelmoraStore::notificationsForStudent(const QString& studentEmail) const {
    const std::shared_ptr<records::StudentRecord> student = findStudent(studentEmail);
    if (!student)
        return {};
    return newestFirst(student->notifications, &records::StudentNotificationEntry::createdAt);
}

// Counts the stored entries directly, since sorting them would not change the number.
int VelmoraStore::unreadLiveUpdateCount(const QString& studentEmail) const {
    const std::shared_ptr<records::StudentRecord> student = findStudent(studentEmail);
    return student ? unreadCount(student->liveUpdates) : 0;
}

int VelmoraStore::unreadNotificationCount(const QString& studentEmail) const {
    const std::shared_ptr<records::StudentRecord> student = findStudent(studentEmail);
    return student ? unreadCount(student->notifications) : 0;
}

// An unknown id ends the call with no notification and no save. An entry that was read already
// still counts as found and is saved again.
QCoro::Task<void> VelmoraStore::markStudentLiveUpdateReadAndSync(QString entryId, QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!markRead(student->liveUpdates, entryId))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

QCoro::Task<void> VelmoraStore::markStudentNotificationReadAndSync(QString entryId, QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!markRead(student->notifications, entryId))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

// The cloud copy loses the entry because the whole student record is saved without it; there is no
// separate delete request.
QCoro::Task<void> VelmoraStore::deleteStudentLiveUpdateAndSync(QString entryId, QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!removeEntries(student->liveUpdates, entryId))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

QCoro::Task<void> VelmoraStore::deleteStudentNotificationAndSync(QString entryId, QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!removeEntries(student->notifications, entryId))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

// Saves once for the whole list, however many entries were changed.
QCoro::Task<void> VelmoraStore::markAllStudentLiveUpdatesReadAndSync(QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!markAllRead(student->liveUpdates))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

QCoro::Task<void> VelmoraStore::markAllStudentNotificationsReadAndSync(QString studentEmail) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    if (!markAllRead(student->notifications))
        co_return;
    notifyListeners();
    co_await saveStudentToCloud(*student);
}

QList<records::BroadcastMessage> VelmoraStore::broadcastsForStudent(const QString& studentEmail) const {
    const std::shared_ptr<const records::StudentRecord> found = studentOrDefault(studentEmail);
    const records::StudentRecord& student = *found;
    // The student's three values are normalized once before the loop, in the form filterMatches
    // expects.
    const QString stage = student.applicationStage.trimmed().toLower();
    const QString country = student.countryOfOrigin.trimmed().toLower();
    const QString intake = student.intake.trimmed().toLower();

    QList<records::BroadcastMessage> kept;
    for (const records::BroadcastMessage& broadcast : broadcasts_) {
        // The intake test is looser than the other two: the student's text merely has to contain
        // the filter. Filter "September" fits the intake "September 2030", but filter "September
        // 2030" does not fit the intake "September".
        const bool intakeMatches = broadcast.intakeFilter == QLatin1String("All") ||
                                   intake.contains(broadcast.intakeFilter.trimmed().toLower());
        if (filterMatches(broadcast.stageFilter, stage) && filterMatches(broadcast.countryFilter, country) &&
            intakeMatches)
            kept.append(broadcast);
    }
    // Pinned broadcasts come first, and within each group the newest leads. Equal creation times
    // keep the order of broadcasts_.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const records::BroadcastMessage& a, const records::BroadcastMessage& b) {
                         // Dates are compared only within the same group, so an old pinned
                         // broadcast still stands above a new unpinned one.
                         if (a.pinned != b.pinned)
                             return a.pinned;
                         return a.createdAt > b.createdAt;
                     });
    return kept;
}
