/*
 * Lists events, counts and changes their bookings, and saves edited events. A booking change goes
 * through a backend transaction when there is one, and its result then replaces the local copy of
 * the student's bookings and the cached count; offline, the local records are changed directly.
 * Notification, audit entry and usage event follow only after a real change. The count cache
 * eventBookingCounts_ is filled by backend answers and takes precedence over counting the loaded
 * students.
 */
#include "Formatting.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "records/MapReader.h"

#include <algorithm>
#include <stdexcept>

using records::EventWebinarRecord;

namespace {

// The stable sort keeps events with the same start in their existing order, so lists don't shuffle
// between calls.
void sortByStart(QList<EventWebinarRecord>& events) {
    std::stable_sort(
        events.begin(), events.end(),
        [](const EventWebinarRecord& a, const EventWebinarRecord& b) { return a.startsAt < b.startsAt; });
}

} // namespace

QList<EventWebinarRecord> VelmoraStore::publishedEvents() const {
    QList<EventWebinarRecord> published;
    for (const EventWebinarRecord& event : events_)
        if (event.isPublished)
            published.append(event);
    sortByStart(published);
    return published;
}

// Starts from the published events, so a booked event that is unpublished or no longer loaded is
// left out, although its id stays in the student's bookings.
QList<EventWebinarRecord> VelmoraStore::bookedEventsForStudent(const QString& studentEmail) const {
    const std::shared_ptr<const records::StudentRecord> student = studentOrDefault(studentEmail);
    QList<EventWebinarRecord> booked = publishedEvents();
    booked.removeIf(
        [&](const EventWebinarRecord& event) { return !student->bookedEventIds.contains(event.id); });
    return booked;
}

bool VelmoraStore::isBookedIntoEvent(const QString& eventId, const QString& studentEmail) const {
    return studentOrDefault(studentEmail)->bookedEventIds.contains(eventId);
}

// The fallback sees only the students loaded here, which in a student's session is far from
// everybody; the backend's count is therefore preferred.
int VelmoraStore::bookedStudentCountForEvent(const QString& eventId) const {
    if (const auto counted = eventBookingCounts_.constFind(eventId);
        counted != eventBookingCounts_.constEnd())
        return *counted;
    return int(std::count_if(students_.begin(), students_.end(),
                             [&](const auto& student) { return student->bookedEventIds.contains(eventId); }));
}

QCoro::Task<int> VelmoraStore::countEventBookings(QString eventId) {
    if (!hasBackend()) {
        // The cached count has to go first, or the call below would return it instead of counting
        // the local students.
        eventBookingCounts_.remove(eventId);
        co_return bookedStudentCountForEvent(eventId);
    }
    // A student's session holds only the student's own record: the backend counts everybody's.
    cloud::ListCount count{cloud::Path{QStringLiteral("students")}, QStringLiteral("bookedEventIds"),
                           eventId};
    const qint64 booked = co_await backend_->database().countContaining(std::move(count));
    eventBookingCounts_.insert(eventId, int(booked));
    co_return int(booked);
}

// The count and the change in one transaction, against the stored bookings: a place taken anywhere
// meanwhile is seen, two students never take the last place, and the other bookings of the student (from
// another window) stay.
QCoro::Task<VelmoraStore::BookingToggle> VelmoraStore::toggleStoredBooking(EventWebinarRecord event,
                                                                           QString email, bool book) {
    // The closure owns copies of its inputs, touches no member of the store and builds its result
    // afresh on each run. The local records are updated by the caller once the transaction has
    // finished.
    auto toggle = [event, email, book](cloud::DocumentTransaction& tx) {
        const cloud::Path own{QStringLiteral("students"), email};
        const cloud::ListCount places{cloud::Path{QStringLiteral("students")},
                                      QStringLiteral("bookedEventIds"), event.id};
        // The stored capacity decides, since the caller's copy of the event may be out of date;
        // that copy serves only when the event has no stored document.
        const cloud::DocumentSnapshot stored = tx.get(cloud::Path{QStringLiteral("events"), event.id});
        const qint64 capacity =
            stored.exists ? EventWebinarRecord::fromMap(event.id, stored.data).capacity : event.capacity;
        BookingToggle toggled;
        toggled.bookedEventIds = records::readTextList(tx.get(own).data, "bookedEventIds");
        toggled.booked = tx.countContaining(places);
        const bool holds = toggled.bookedEventIds.contains(event.id);
        // The student is already in the wanted state, so nothing is written, and changed keeps its
        // default while the list and count still go back to the caller.
        if (book == holds)
            return toggled;
        // Only booking is limited; a release goes through even when the event is full. With a
        // capacity of 20, a count of 19 lets the booking through and 20 sets full.
        if (book && toggled.booked >= capacity) {
            toggled.full = true;
            return toggled;
        }
        if (book)
            toggled.bookedEventIds.append(event.id);
        else
            toggled.bookedEventIds.removeAll(event.id);
        tx.merge(own, cloud::Map{{"bookedEventIds", records::textList(toggled.bookedEventIds)}});
        // The count was read before this change, so it is adjusted by hand: 19 becomes 20 after a
        // booking, and 20 becomes 19 after a release.
        toggled.booked += book ? 1 : -1;
        toggled.changed = true;
        return toggled;
    };
    co_return co_await backend_->database().runTransaction(std::move(toggle));
}

QCoro::Task<void> VelmoraStore::refreshEventBookingCounts() {
    // The ids are copied first because events_ may change while a count is awaited, which would
    // break a loop running over it.
    QStringList ids;
    for (const EventWebinarRecord& event : events_)
        ids.append(event.id);
    // The counts are fetched one after another, each with its own guard, so one failure doesn't
    // stop the rest. Listeners are told once, at the end.
    for (const QString& id : ids) {
        try {
            co_await countEventBookings(id);
        } catch (...) {
            // Signed out, or the backend failed: the event keeps the count it had.
        }
    }
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::toggleEventBookingAndSync(QString eventId, QString studentEmail) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    const auto found = std::find_if(events_.begin(), events_.end(),
                                    [&](const EventWebinarRecord& event) { return event.id == eventId; });
    if (found == events_.end())
        throw std::runtime_error(eventNotFoundSentence);
    // A copy, because the iterator may no longer be valid after the first wait, and the event is
    // still needed for the texts below.
    const EventWebinarRecord event = *found;
    // Fixed before anything changes: it sets the direction of the toggle and the wording of every
    // message after it.
    const bool wasBooked = student->bookedEventIds.contains(eventId);

    if (hasBackend()) {
        const BookingToggle toggled = co_await toggleStoredBooking(event, email, !wasBooked);
        // The whole stored list replaces the local set, so bookings made in another window show up
        // here too.
        student->bookedEventIds.clear();
        for (const QString& id : toggled.bookedEventIds)
            student->bookedEventIds.insert(id);
        eventBookingCounts_.insert(eventId, int(toggled.booked));
        notifyListeners();
        // Thrown after the local update, so views already show the true count when the caller
        // reports that the event is full.
        if (toggled.full)
            throw std::runtime_error(eventFullSentence);
        if (!toggled.changed)
            co_return; // booked or released meanwhile in another window
    } else {
        // Offline, the same capacity rule is applied to the local count before anything is
        // changed.
        if (!wasBooked && bookedStudentCountForEvent(eventId) >= event.capacity)
            throw std::runtime_error(eventFullSentence);
        if (wasBooked)
            student->bookedEventIds.remove(eventId);
        else
            student->bookedEventIds.insert(eventId);
        notifyListeners();
    }

    const NotificationDraft notification{
        .studentEmail = email,
        .kind = QStringLiteral("Broadcast"),
        .title = wasBooked ? QStringLiteral("Event booking removed") : QStringLiteral("Event booked"),
        .detail = wasBooked ? QStringLiteral("Your place for ") + event.title +
                                  QStringLiteral(" has been released.")
                            : QStringLiteral("You are now booked for ") + event.title +
                                  QStringLiteral(" on ") + formatCalendarDate(event.startsAt) + u'.',
    };
    // These steps run in order, and an error from the notification or the audit entry ends the
    // coroutine with the booking already made.
    co_await addStudentNotificationAndSync(notification);
    const AuditTrailDraft audit{
        .action = wasBooked ? QStringLiteral("Cancelled event booking") : QStringLiteral("Booked event"),
        .detail = student->name + (wasBooked ? QStringLiteral(" released") : QStringLiteral(" reserved")) +
                  QStringLiteral(" a place for ") + event.category.toLower() + u'.',
        .targetLabel = event.title,
        .targetType = QStringLiteral("Event"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    const QString type =
        wasBooked ? QStringLiteral("event_booking_cancelled") : QStringLiteral("event_booked");
    co_await trackAnalyticsEventAndSync(QStringLiteral("Events"), event.title, type, std::move(context));
}

QCoro::Task<void> VelmoraStore::upsertEventAndSync(EventWebinarRecord event) {
    const auto found = std::find_if(events_.begin(), events_.end(),
                                    [&](const EventWebinarRecord& stored) { return stored.id == event.id; });
    // Kept as a flag because append can invalidate the iterator and the sort moves records, while
    // the audit text still needs to know which case it was.
    const bool created = found == events_.end();
    if (created)
        events_.append(event);
    else
        *found = event;
    sortByStart(events_);
    notifyListeners();

    const AuditTrailDraft audit{
        .action = created ? QStringLiteral("Created event") : QStringLiteral("Updated event"),
        .detail = event.category + QStringLiteral(" scheduled for ") + formatCalendarDate(event.startsAt) +
                  QStringLiteral(" at ") + event.location + u'.',
        .targetLabel = event.title,
        .targetType = QStringLiteral("Event"),
    };
    co_await appendAuditTrailAndSync(audit);
    if (!hasBackend())
        co_return;
    cloud::Path path{QStringLiteral("events"), event.id};
    cloud::Map data = event.toMap();
    co_await backend_->database().merge(std::move(path), std::move(data));
}
