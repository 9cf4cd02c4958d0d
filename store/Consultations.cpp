/*
 * Offers consultation slots, books, moves and cancels consultations, and saves staff availability.
 * Global slots and staff calendars are merged into bookable slots, whose display labels are both
 * what a student picks and what a booking stores as its time. Booking and moving check the label
 * against that list before they change anything. Each of the three actions then runs the same
 * chain: live update, notification, contact log, audit trail, analytics. A booking is written to
 * the backend first, while a move or a cancellation changes the local record first and merges its
 * changed key at the end.
 */
#include "VelmoraStore.h"

#include "RecordOrder.h"
#include "TextHelpers.h"

#include "cloud/Clock.h"
#include "records/MapReader.h"

#include <algorithm>

using records::ConsultationRecord;
using records::ConsultationSlotDefinition;
using records::StaffConsultationAvailability;

namespace {

// Serves as notification kind, log channel, audit target type and analytics category, and is the
// kind looked up in the student's notification preferences. A new wording must fit all of these.
const QString consultationKind = QStringLiteral("Consultation");
// Part of the display labels that bookings store, so a stored time written with another separator
// would no longer equal any label that carries a name.
const QString separator = QStringLiteral(" · ");

// The stored global slots when there is any, else the built-in ones.
QList<ConsultationSlotDefinition>
defaultSlotList(const records::ConsultationAvailabilityConfig& availability) {
    return availability.slots.isEmpty() ? records::defaultConsultationSlots() : availability.slots;
}

// Appends the open slots to what the list already holds, so the calendars can be added one after
// the other. " 10:00 " for "Ada" gets the label "10:00" and the display label "10:00 · Ada"; with
// a blank name the display label is "10:00" alone.
void addOpenSlots(QList<BookableConsultationSlot>& bookable, const QList<ConsultationSlotDefinition>& slots,
                  const QString& staffName) {
    const QString name = staffName.trimmed();
    for (const ConsultationSlotDefinition& slot : slots) {
        if (!slot.isOpen())
            continue;
        // Trimmed because the booking, the move and the lookup by label all trim the text they
        // compare with it.
        const QString label = slot.label.trimmed();
        bookable.append(BookableConsultationSlot{
            .slotLabel = label,
            .displayLabel = name.isEmpty() ? label : label + separator + name,
            .staffName = staffName,
        });
    }
}

// The fields must keep in step with addConsultation, which builds the local record of the same
// booking with the same "Scheduled" status.
cloud::Map bookingDocument(const VelmoraStore::ConsultationBookingDraft& booking) {
    return cloud::Map{
        {"studentEmail", booking.studentEmail},
        {"studentName", booking.studentName},
        {"topic", booking.topic},
        {"timeSlot", booking.timeSlot},
        {"notes", booking.notes},
        {"status", "Scheduled"},
        {"createdAt", cloud::ServerTimestamp{}},
    };
}

// One changed key with the server's time of the change, for a merge that sends none of the
// booking's other keys.
cloud::Map changedKeys(const char* key, const QString& value) {
    return cloud::Map{{QString::fromLatin1(key), value}, {"updatedAt", cloud::ServerTimestamp{}}};
}

cloud::Path bookingPath(const QString& id) {
    return cloud::Path{QStringLiteral("consultations"), id};
}

QString calendarName(const cloud::Value& entry) {
    // An entry that is no map has the empty name and so sorts before the named ones, instead of
    // breaking the sort.
    const cloud::Map* calendar = entry.get<cloud::Map>();
    return calendar ? records::readText(*calendar, "staffName") : QString();
}

// The availability with the member's calendar in place of the ones of that address, sorted with the
// others by name in plain code-unit order, the booking note, and the calendar's slots as the global list
// while that is empty.
records::ConsultationAvailabilityConfig
withStaffCalendar(records::ConsultationAvailabilityConfig availability,
                  const StaffConsultationAvailability& calendar, const QString& note) {
    // Only the other side is normalized here, so the caller must pass a calendar whose address is
    // normalized already; otherwise the member's old calendar would stay beside the new one.
    QList<StaffConsultationAvailability> calendars;
    for (const StaffConsultationAvailability& other : availability.staffCalendars)
        if (normalizedEmail(other.staffEmail) != calendar.staffEmail)
            calendars.append(other);
    calendars.append(calendar);
    // Code-unit order puts capitals first: "Zoe" (Z is 0x5A) comes before "adam" (a is 0x61).
    // Calendars of the same name keep their order, with the new one last.
    std::stable_sort(calendars.begin(), calendars.end(),
                     [](const StaffConsultationAvailability& a, const StaffConsultationAvailability& b) {
                         return a.staffName < b.staffName;
                     });
    availability.guidanceNote = note;
    availability.lastUpdated = cloud::Clock::dateTime();
    // Fills an empty global list only: the first calendar saved provides it, and later calendars
    // leave it alone.
    if (availability.slots.isEmpty())
        availability.slots = calendar.slots;
    availability.staffCalendars = calendars;
    return availability;
}

// The stored calendar entries, each as stored, with the member's replaced by the new one, in the order of
// withStaffCalendar.
cloud::List storedCalendarsWith(const cloud::Map& stored, const StaffConsultationAvailability& calendar) {
    cloud::List entries;
    // If the key is missing or holds no list, the result is the new calendar alone.
    if (const cloud::List* list = stored["staffCalendars"].get<cloud::List>())
        for (const cloud::Value& entry : *list) {
            const cloud::Map* other = entry.get<cloud::Map>();
            // An entry that is no map cannot be this member's, so it is kept as it is.
            if (!other || normalizedEmail(records::readText(*other, "staffEmail")) != calendar.staffEmail)
                entries.push_back(entry);
        }
    entries.emplace_back(calendar.toMap());
    // Uses the same name order and the same stability as withStaffCalendar, so the list written
    // and the list shown agree.
    std::stable_sort(entries.begin(), entries.end(), [](const cloud::Value& a, const cloud::Value& b) {
        return calendarName(a) < calendarName(b);
    });
    return entries;
}

} // namespace

QList<ConsultationRecord> VelmoraStore::consultationsForStudent(const QString& studentEmail) const {
    // Both sides are normalized, so records stored with other capitals or outer spaces are found
    // too.
    const QString key = normalizedEmail(studentEmail);
    QList<ConsultationRecord> found;
    for (const ConsultationRecord& consultation : consultations_)
        if (normalizedEmail(consultation.studentEmail) == key)
            found.append(consultation);
    return found;
}

// Built in three steps: each known advisor, in the order of staffAdvisors_; then stored calendars
// whose address is not among them; and, if that gives nothing, the signed-in staff member alone.
QList<StaffConsultationAvailability> VelmoraStore::consultationStaffCalendars() const {
    const QList<ConsultationSlotDefinition> defaults = defaultSlotList(consultationAvailability_);
    const QList<StaffConsultationAvailability>& stored = consultationAvailability_.staffCalendars;
    QList<StaffConsultationAvailability> calendars;
    QSet<QString> seen;

    for (const records::StaffAdvisor& advisor : staffAdvisors_) {
        const QString email = normalizedEmail(advisor.email);
        auto own = std::find_if(stored.begin(), stored.end(), [&](const StaffConsultationAvailability& c) {
            return normalizedEmail(c.staffEmail) == email;
        });
        // A calendar with an empty slot list counts as none, and the default slots are used. A
        // calendar whose slots are all closed is not empty: it stays in force, and addOpenSlots
        // then takes nothing from it.
        const bool hasOwnSlots = own != stored.end() && !own->slots.isEmpty();
        calendars.append(
            StaffConsultationAvailability{email, advisor.name, hasOwnSlots ? own->slots : defaults});
        seen.insert(email);
    }
    for (const StaffConsultationAvailability& calendar : stored) {
        const QString email = normalizedEmail(calendar.staffEmail);
        // An address already listed, whether by an advisor or by an earlier stored calendar, is
        // not listed twice; an entry without an address is dropped.
        if (email.isEmpty() || seen.contains(email))
            continue;
        QString name = calendar.staffName;
        // A blank stored name would leave the display label without a person, so the advisor's
        // name is used or, failing that, the local part of the address.
        if (name.trimmed().isEmpty()) {
            const std::optional<records::StaffAdvisor> advisor = staffAdvisorByEmail(email);
            name = advisor ? advisor->name : emailLocalPart(email);
        }
        calendars.append(
            StaffConsultationAvailability{email, name, calendar.slots.isEmpty() ? defaults : calendar.slots});
        seen.insert(email);
    }
    // The address is dereferenced below without a check of its own, so signedInAsStaff() must hold
    // only while one is set.
    if (!calendars.isEmpty() || !signedInAsStaff())
        return calendars;
    // A staff member with nobody else on the calendars offers the default slots under their own name.
    const QString own = normalizedEmail(*currentEmail_);
    calendars.append(
        StaffConsultationAvailability{own, visibleStaffName(own, emailLocalPart(own)), defaults});
    return calendars;
}

// Always gives a calendar. With a blank address it has no address, the given name and the default
// slots. If the address is listed, that entry is returned and staffName is ignored; otherwise the
// default slots are offered under the given name.
StaffConsultationAvailability VelmoraStore::consultationCalendarForStaff(const QString& staffEmail,
                                                                         const QString& staffName) const {
    const QString email = normalizedEmail(staffEmail);
    const QList<ConsultationSlotDefinition> defaults = defaultSlotList(consultationAvailability_);
    if (email.isEmpty())
        return StaffConsultationAvailability{QString(), staffName.trimmed(), defaults};
    for (const StaffConsultationAvailability& calendar : consultationStaffCalendars())
        if (normalizedEmail(calendar.staffEmail) == email)
            return calendar;
    // The given name goes first, and the visible staff name stands in only when it is blank.
    const QString name =
        staffName.trimmed().isEmpty() ? visibleStaffName(email, emailLocalPart(email)) : staffName.trimmed();
    return StaffConsultationAvailability{email, name, defaults};
}

QList<BookableConsultationSlot> VelmoraStore::bookableConsultationSlots() const {
    QList<BookableConsultationSlot> bookable;
    const QList<StaffConsultationAvailability> calendars = consultationStaffCalendars();
    // With no calendar at all, the stored global slots are taken as they are, without the built-in
    // ones: an empty global list offers nothing here.
    if (calendars.isEmpty()) {
        addOpenSlots(bookable, consultationAvailability_.slots, QString());
        return bookable;
    }
    for (const StaffConsultationAvailability& calendar : calendars)
        addOpenSlots(bookable, calendar.slots, calendar.staffName);
    return bookable;
}

// These labels are what addConsultationAndSync and rescheduleConsultationAndSync accept as a time.
QStringList VelmoraStore::availableConsultationSlots() const {
    QStringList labels;
    for (const BookableConsultationSlot& slot : bookableConsultationSlots())
        labels.append(slot.displayLabel);
    return labels;
}

std::optional<BookableConsultationSlot>
VelmoraStore::bookableConsultationSlotByDisplayLabel(const QString& label) const {
    // A blank label matches nothing, and the loop is not run for it.
    const QString wanted = label.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    // The first match wins, so two slots with the same label and the same staff name cannot be
    // told apart here.
    for (const BookableConsultationSlot& slot : bookableConsultationSlots())
        if (slot.displayLabel == wanted)
            return slot;
    return std::nullopt;
}

// Changes the local list only. The newest booking goes to the front, and the caller is responsible
// for having written it.
void VelmoraStore::addConsultation(const QString& id, const ConsultationBookingDraft& booking) {
    ConsultationRecord record;
    record.id = id;
    record.studentEmail = normalizedEmail(booking.studentEmail);
    record.studentName = booking.studentName;
    record.topic = booking.topic;
    record.timeSlot = booking.timeSlot;
    record.notes = booking.notes;
    record.status = QStringLiteral("Scheduled");
    consultations_.prepend(record);
    notifyListeners();
}

// The draft is taken by value: it is normalized in place and must last through every wait below.
QCoro::Task<void> VelmoraStore::addConsultationAndSync(ConsultationBookingDraft booking) {
    booking.studentEmail = normalizedEmail(booking.studentEmail);
    booking.timeSlot = booking.timeSlot.trimmed();
    // The whole display label is compared: where the slot is offered as "10:00 · Ada", a bare
    // "10:00" is refused. The throw comes before the first write, so nothing has to be undone.
    if (!availableConsultationSlots().contains(booking.timeSlot))
        throw std::runtime_error(slotUnavailableSentence);

    // The booking is written before anything announces it: a booking the backend refuses leaves no
    // word of it behind.
    QString id = cloud::Ids::millisId(QStringLiteral("consultation"));
    if (hasBackend()) {
        cloud::Map document = bookingDocument(booking);
        // The identifier that comes back is the one in use from here on; without a backend the one
        // made from the clock stands.
        id = co_await backend_->database().createUnderNewId(bookingPath(id), std::move(document));
    }
    addConsultation(id, booking);
    // References into the draft, which lives in the coroutine's frame and so outlasts the waits.
    // The draft must not be moved from while they are in use.
    const QString& email = booking.studentEmail;
    const QString& topic = booking.topic;
    const QString& slot = booking.timeSlot;

    // This variant is not awaited; one of the two saves below stores the update together with the
    // student.
    addStudentLiveUpdate(LiveUpdateDraft{
        .studentEmail = email,
        .title = QStringLiteral("Consultation booked"),
        .detail = topic + QStringLiteral(" is booked for ") + slot +
                  QStringLiteral(". Our team will review your note before the session."),
    });
    // The notification step saves the student only when the consultation alerts are on; otherwise the
    // live update is saved here, so it survives the next start.
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    // Read before the notification is added, so that the choice is settled before the wait. The
    // shared pointer keeps the record alive meanwhile, even if the store drops its own.
    const bool notificationSaves = student->notificationPreferences.allowsKind(consultationKind);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = consultationKind,
        .title = QStringLiteral("Consultation booked"),
        .detail = topic + QStringLiteral(" has been booked for ") + slot +
                  QStringLiteral(". Check your profile any time for the latest booking status."),
    };
    co_await addStudentNotificationAndSync(notification);
    if (!notificationSaves)
        co_await saveStudentToCloud(*student);

    // The student acts here, but the log entry also names a staff member; actingStaffSide finds
    // one from the student's address and name.
    const StaffSide staff = actingStaffSide(email, booking.studentName);
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = booking.studentName,
        .channel = consultationKind,
        .direction = QStringLiteral("Inbound"),
        .staffEmail = staff.email,
        .staffName = staff.name,
        .summary = QStringLiteral("Consultation booked for ") + topic + QStringLiteral(" at ") + slot + u'.',
        .nextStep = QStringLiteral("Review the consultation note before the session."),
    };
    co_await addCommunicationLogAndSync(log);
    // The actor is the student, whoever is named as the staff side of the log.
    const AuditTrailDraft audit{
        .action = QStringLiteral("Booked consultation"),
        .detail =
            booking.studentName + QStringLiteral(" booked ") + topic + QStringLiteral(" for ") + slot + u'.',
        .targetLabel = topic,
        .targetType = consultationKind,
        .actorEmail = email,
        .actorLabel = booking.studentName,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(consultationKind, topic, QStringLiteral("consultation_booked"),
                                        std::move(context));
}

// Does nothing, without an error, for an unknown booking, for one that is no longer "Scheduled",
// for a blank slot or for the slot already held. A slot that is not on offer throws.
QCoro::Task<void> VelmoraStore::rescheduleConsultationAndSync(ConsultationRescheduleDraft move) {
    const auto found = std::find_if(consultations_.begin(), consultations_.end(),
                                    [&](const ConsultationRecord& c) { return c.id == move.consultationId; });
    if (found == consultations_.end())
        co_return;
    const QString newSlot = move.newTimeSlot.trimmed();
    if (found->status != QLatin1String("Scheduled") || newSlot.isEmpty())
        co_return;
    // This check comes before the comparison with the present slot, so asking for the slot already
    // held throws too once it is no longer offered.
    if (!availableConsultationSlots().contains(newSlot))
        throw std::runtime_error(slotUnavailableSentence);
    if (newSlot == found->timeSlot)
        co_return;

    // Copied before the record changes and before the first wait: the messages below need the old
    // time, and the iterator may not outlive a change to the list.
    const QString oldSlot = found->timeSlot;
    const QString topic = found->topic;
    ConsultationRecord moved = *found;
    moved.timeSlot = newSlot;
    *found = moved;
    notifyListeners();

    const QString email = normalizedEmail(move.studentEmail);
    // Held through the waits, since the record is used again for the e-mail's recipient.
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    const QString name = student->name;

    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Consultation updated"),
        .detail = topic + QStringLiteral(" has been moved from ") + oldSlot + QStringLiteral(" to ") +
                  newSlot + u'.',
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = consultationKind,
        .title = QStringLiteral("Consultation rescheduled"),
        .detail = topic + QStringLiteral(" now takes place at ") + newSlot +
                  QStringLiteral(". You can still change the date and time from your portal if needed."),
    };
    co_await addStudentNotificationAndSync(notification);
    // The contact log and the audit trail both name the old and the new time, because the booking
    // itself keeps the new one only.
    const StaffSide staff = actingStaffSide(email, name);
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = name,
        .channel = consultationKind,
        .direction = QStringLiteral("Inbound"),
        .staffEmail = staff.email,
        .staffName = staff.name,
        .summary = QStringLiteral("Consultation rescheduled: ") + topic + QStringLiteral(" moved from ") +
                   oldSlot + QStringLiteral(" to ") + newSlot + u'.',
        .nextStep = QStringLiteral(
            "Review the updated consultation time and keep the student note in view before the session."),
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Rescheduled consultation"),
        .detail = name + QStringLiteral(" moved ") + topic + QStringLiteral(" from ") + oldSlot +
                  QStringLiteral(" to ") + newSlot + u'.',
        .targetLabel = topic,
        .targetType = consultationKind,
        .actorEmail = email,
        .actorLabel = name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(consultationKind, topic, QStringLiteral("consultation_rescheduled"),
                                        std::move(context));
    // Of the three booking actions here, the move is the one that also queues a branded e-mail.
    // The template gets its values by the key names set below, so those names must match what it
    // reads.
    BrandedEmailDraft rescheduled{
        .recipientEmail = student->email,
        .recipientName = name,
        .templateKind = QStringLiteral("consultation_rescheduled"),
        .context = {},
    };
    rescheduled.context.set(QStringLiteral("topic"), topic);
    rescheduled.context.set(QStringLiteral("oldTimeSlot"), oldSlot);
    rescheduled.context.set(QStringLiteral("newTimeSlot"), newSlot);
    co_await queueBrandedEmailAndSync(std::move(rescheduled));

    if (!hasBackend())
        co_return;
    // Writes the slot and the time of the change under the booking's identifier; its status, topic
    // and notes are not sent.
    co_await backend_->database().merge(bookingPath(move.consultationId), changedKeys("timeSlot", newSlot));
}

// A booking already cancelled ends here, so a second request does not repeat the messages, the log
// entry or the audit entry. Any other status can be cancelled.
QCoro::Task<void> VelmoraStore::cancelConsultationAndSync(QString consultationId, QString studentEmail) {
    const auto found = std::find_if(consultations_.begin(), consultations_.end(),
                                    [&](const ConsultationRecord& c) { return c.id == consultationId; });
    if (found == consultations_.end() || found->status == QLatin1String("Cancelled"))
        co_return;
    // This copy serves the rest of the method, so nothing after the first wait depends on the
    // iterator.
    ConsultationRecord cancelled = *found;
    cancelled.status = QStringLiteral("Cancelled");
    *found = cancelled;
    notifyListeners();

    const QString email = normalizedEmail(studentEmail);
    const QString name = studentByEmail(email)->name;
    // The phrase the messages share, for example "Visa advice at 10:00 · Ada".
    const QString at = cancelled.topic + QStringLiteral(" at ") + cancelled.timeSlot;

    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Consultation cancelled"),
        .detail = at + QStringLiteral(" has been cancelled from your portal."),
    };
    co_await addStudentLiveUpdateAndSync(update);
    const NotificationDraft notification{
        .studentEmail = email,
        .kind = consultationKind,
        .title = QStringLiteral("Consultation cancelled"),
        .detail =
            at + QStringLiteral(" has been cancelled. You can book another slot whenever you are ready."),
    };
    co_await addStudentNotificationAndSync(notification);
    const StaffSide staff = actingStaffSide(email, name);
    const CommunicationLogDraft log{
        .studentEmail = email,
        .studentName = name,
        .channel = consultationKind,
        .direction = QStringLiteral("Inbound"),
        .staffEmail = staff.email,
        .staffName = staff.name,
        .summary = QStringLiteral("Consultation cancelled: ") + at + u'.',
        .nextStep = QString(),
    };
    co_await addCommunicationLogAndSync(log);
    const AuditTrailDraft audit{
        .action = QStringLiteral("Cancelled consultation"),
        .detail = name + QStringLiteral(" cancelled ") + at + u'.',
        .targetLabel = cancelled.topic,
        .targetType = consultationKind,
        .actorEmail = email,
        .actorLabel = name,
    };
    co_await appendAuditTrailAndSync(audit);
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(consultationKind, cancelled.topic,
                                        QStringLiteral("consultation_cancelled"), std::move(context));

    if (!hasBackend())
        co_return;
    // Takes the status from the changed record, so the list and the stored document hold the same
    // word.
    co_await backend_->database().merge(bookingPath(consultationId), changedKeys("status", cancelled.status));
}

// Saves one member's calendar together with the shared guidance note. The local availability
// changes at once; with a backend, the transaction's result then replaces it.
QCoro::Task<void> VelmoraStore::updateConsultationAvailabilityForStaffAndSync(StaffCalendarDraft draft) {
    const QString email = normalizedEmail(draft.staffEmail);
    if (email.isEmpty())
        co_return;
    // Another member's calendar is the main administrator's to change (the backend refuses it too).
    if (!currentUserIsMainAdmin() && email != normalizedEmail(currentEmail_.value_or(QString())))
        throw cloud::permissionDenied();
    const QString name = draft.staffName.trimmed().isEmpty() ? visibleStaffName(email, emailLocalPart(email))
                                                             : draft.staffName.trimmed();
    // Carries the normalized address, on which withStaffCalendar and storedCalendarsWith rely when
    // they replace the member's old entry.
    const StaffConsultationAvailability calendar{email, name, draft.slots};
    consultationAvailability_ = withStaffCalendar(consultationAvailability_, calendar, draft.guidanceNote);
    notifyListeners();

    if (!hasBackend())
        co_return;
    // Against what is stored: a calendar another window saved meanwhile stays, as stored.
    auto save = [calendar, note = draft.guidanceNote](cloud::DocumentTransaction& tx) {
        const cloud::Path document{QStringLiteral("publicConfig"),
                                   QStringLiteral("consultationAvailability")};
        // The base is read inside the transaction rather than taken from the local availability,
        // which may be older than what is stored.
        const cloud::Map stored = tx.get(document).data;
        records::ConsultationAvailabilityConfig base =
            records::ConsultationAvailabilityConfig::fromMap(stored);
        // A document without a global list of its own reads as the built-in one; it takes the saved slots.
        if (records::readList(stored, "slots").empty() && records::readList(stored, "availableSlots").empty())
            base.slots.clear();
        const records::ConsultationAvailabilityConfig updated = withStaffCalendar(base, calendar, note);
        cloud::Map data = updated.toMap();
        // Replaces the list that toMap() wrote. The other members' entries go back just as they
        // were read, so keys the record type does not know are not lost.
        data.set("staffCalendars", storedCalendarsWith(stored, calendar));
        tx.merge(document, std::move(data));
        return updated;
    };
    // The result also holds calendars saved elsewhere, hence the second notice to listeners.
    consultationAvailability_ = co_await backend_->database().runTransaction(std::move(save));
    notifyListeners();
}
