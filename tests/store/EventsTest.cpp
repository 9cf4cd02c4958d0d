/*
 * Tests event booking through VelmoraStore against an embedded backend, checking the session's
 * view, the stored documents and the recorded writes. A test seeds events, signs someone in, loads
 * the events and then toggles bookings; a toggle either completes or fails with a sentence that is
 * compared whole. A second store on the same data folder plays another desk, and separate
 * processes play a real race for the last places. The booked count that a store shows is its own
 * copy and can lag behind the stored bookings, so tests check the two apart.
 */
#include "ChainFixture.h"

#include "store/Formatting.h"

#include "records/MapReader.h"

#include <QFile>
#include <QProcess>

using cloud::Path;
using records::EventWebinarRecord;

namespace {

const QString full = QString::fromUtf8(VelmoraStore::eventFullSentence);
const QString notFound = QString::fromUtf8(VelmoraStore::eventNotFoundSentence);
const QString bob = QStringLiteral("bob@example.com");

class EventsTest : public ChainFixture {
protected:
    // The day offset sets the start relative to now() and with it the event's place in start
    // order. Events are published unless the last argument says otherwise.
    EventWebinarRecord event(const QString& id, qint64 capacity, int day, bool published = true) {
        EventWebinarRecord e;
        e.id = id;
        e.title = "Arrival briefing " + id;
        e.category = "Webinar";
        e.startsAt = now().addDays(day);
        e.location = "Online";
        e.capacity = capacity;
        e.createdAt = now();
        e.isPublished = published;
        return e;
    }
    // The document takes the record's id as its name. A store lists the event after its next load,
    // so seeding comes before loadEventsFromCloud.
    void seedEvent(const EventWebinarRecord& e) { seed(Path{"events", e.id}, e.toMap()); }

    // A second desk: its own backend and store on the same data folder, signed in as Bob.
    std::unique_ptr<cloud::EmbeddedBackend> otherBackend = folder.openChecked();
    // Declared after its backend on purpose: members are destroyed in reverse order, so the store,
    // which was given a raw pointer, goes before the backend it points to.
    std::unique_ptr<VelmoraStore> other = std::make_unique<VelmoraStore>(true, otherBackend.get());
    // The account must exist before the backend can sign it in. The store's session is then set
    // directly, and Bob's name goes into this store's in-memory entry.
    void signInBobElsewhere() {
        provision(bob);
        await(otherBackend->auth().signInWithEmailAndPassword(bob, password));
        StoreTestAccess::setSession(*other, bob, records::UserRole::student);
        other->studentByEmail(bob)->name = "Bob Ray";
    }
};

} // namespace

TEST_F(EventsTest, theCapacityCountsEveryStudentsBookingAcrossDesks) {
    seedEvent(event("ev-1", 1, 3));
    signInStudent();
    signInBobElsewhere();
    await(store->loadEventsFromCloud());
    await(other->loadEventsFromCloud());
    EXPECT_EQ(other->bookedStudentCountForEvent("ev-1"), 0);

    // Taking the recorded writes also empties the record, so the later list holds nothing but what
    // the toggle wrote.
    takeWrites();
    // The leading space and the capitals must be normalised away, because the checks below look
    // the booking up under the plain address.
    await(store->toggleEventBookingAndSync("ev-1", " ANN@example.com"));
    EXPECT_TRUE(store->isBookedIntoEvent("ev-1", student));
    EXPECT_EQ(store->bookedStudentCountForEvent("ev-1"), 1);
    EXPECT_EQ(takeWrites(),
              (QStringList{"merge students", "merge students", "set auditTrail", "set appAnalytics"}))
        << "the save, the notification's save, the audit entry and the analytics event; no live update or "
           "log";
    EXPECT_EQ(records::readTextList(studentDocument(), "bookedEventIds"), QStringList{"ev-1"});
    const auto& notification = store->studentByEmail(student)->notifications.first();
    EXPECT_EQ(notification.title, "Event booked");
    EXPECT_EQ(notification.detail, "You are now booked for Arrival briefing ev-1 on " +
                                       formatCalendarDate(now().addDays(3)) + ".");
    EXPECT_EQ(notification.kind, "Broadcast");
    // The detail is built from the student's name and the event's category in lower case, so
    // "Webinar" becomes "webinar".
    EXPECT_EQ(store->auditTrail().first().detail, "Ann Lee reserved a place for webinar.");

    // Bob's desk still shows the count of its last load, but the toggle counts afresh.
    EXPECT_EQ(other->bookedStudentCountForEvent("ev-1"), 0);
    // One booking is stored and the capacity is 1, so Bob is refused although his desk's own count
    // of 0 would have let him in.
    EXPECT_EQ(failure(other->toggleEventBookingAndSync("ev-1", bob)), full);
    EXPECT_FALSE(other->isBookedIntoEvent("ev-1", bob));
    // Even a refused toggle leaves the fresh count behind: the desk goes from 0 to 1 without
    // loading the events again.
    EXPECT_EQ(other->bookedStudentCountForEvent("ev-1"), 1);
    EXPECT_TRUE(other->studentByEmail(bob)->notifications.isEmpty());

    // A full event still lets its student go, and the place is free again.
    await(store->toggleEventBookingAndSync("ev-1", student));
    EXPECT_EQ(store->studentByEmail(student)->notifications.first().detail,
              "Your place for Arrival briefing ev-1 has been released.");
    EXPECT_EQ(store->auditTrail().first().action, "Cancelled event booking");
    EXPECT_EQ(store->analyticsEvents().first().type, "event_booking_cancelled");
    await(other->toggleEventBookingAndSync("ev-1", bob));
    EXPECT_TRUE(other->isBookedIntoEvent("ev-1", bob));
    // Bob booked at the other desk, so this store learns of his place by counting again; its own
    // student holds none any more.
    await(store->refreshEventBookingCounts());
    EXPECT_EQ(store->bookedStudentCountForEvent("ev-1"), 1);
}

TEST_F(EventsTest, refusalsChangeNothingAndUnpublishedEventsAreNotListed) {
    // Capacity 0 means no places rather than no limit: with 0 bookings the event is already full.
    seedEvent(event("none", 0, 1));
    seedEvent(event("late", 5, 9));
    seedEvent(event("draft", 5, 2, false));
    signInStudent();
    await(store->loadEventsFromCloud());
    takeWrites();

    EXPECT_EQ(failure(store->toggleEventBookingAndSync("none", student)), full) << "capacity 0";
    EXPECT_EQ(failure(store->toggleEventBookingAndSync("missing", student)), notFound);
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_TRUE(store->studentByEmail(student)->bookedEventIds.isEmpty());

    // Publication governs listing, not booking. The draft can be booked by its id, yet it appears
    // neither among the published events nor in the student's list of booked events.
    await(store->toggleEventBookingAndSync("draft", student));
    await(store->toggleEventBookingAndSync("late", student));
    EXPECT_TRUE(store->isBookedIntoEvent("draft", student));
    QStringList published;
    for (const EventWebinarRecord& e : store->publishedEvents())
        published.append(e.id);
    // Start order decides: "none" begins in 1 day and "late" in 9.
    EXPECT_EQ(published, (QStringList{"none", "late"}));
    ASSERT_EQ(store->bookedEventsForStudent(student).size(), 1);
    EXPECT_EQ(store->bookedEventsForStudent(student).first().id, "late");
}

TEST_F(EventsTest, withBroadcastAlertsOffABookingSendsNoNotificationAndOfflineCountsTheLoadedStudents) {
    // Without a backend the store works on its in-memory records, so the event is added by an
    // upsert instead of being seeded and loaded.
    VelmoraStore offline(false, nullptr);
    await(offline.upsertEventAndSync(event("ev-1", 2, 3)));
    offline.studentByEmail(student)->notificationPreferences.broadcastAlerts = false;
    await(offline.toggleEventBookingAndSync("ev-1", student));
    await(offline.toggleEventBookingAndSync("ev-1", bob));
    EXPECT_EQ(offline.bookedStudentCountForEvent("ev-1"), 2);
    EXPECT_TRUE(offline.studentByEmail(student)->notifications.isEmpty());
    EXPECT_EQ(offline.studentByEmail(bob)->notifications.size(), 1);
    // Two loaded students hold the two places, so the third is refused by the same rule as online.
    EXPECT_EQ(failure(offline.toggleEventBookingAndSync("ev-1", "carl@example.com")), full);
}

TEST_F(EventsTest, anUpsertKeepsStartOrderAuditsAndMergesTheEvent) {
    signInStaff();
    await(store->upsertEventAndSync(event("b", 10, 5)));
    await(store->upsertEventAndSync(event("a", 10, 2)));
    EXPECT_EQ(store->events().first().id, "a");
    EXPECT_EQ(store->auditTrail().first().action, "Created event");
    EXPECT_EQ(store->auditTrail().first().detail,
              "Webinar scheduled for " + formatCalendarDate(now().addDays(2)) + " at Online.");
    // Each upsert writes its audit entry before it merges the event, which makes four writes for
    // two events. The failing write further down depends on this order.
    EXPECT_EQ(takeWrites(),
              (QStringList{"set auditTrail", "merge events", "set auditTrail", "merge events"}));

    // The same id with a later start replaces the entry instead of adding one. Moving from day 2
    // to day 8 takes it past "b" on day 5, so it goes from first to last.
    EventWebinarRecord moved = event("a", 10, 8);
    await(store->upsertEventAndSync(moved));
    ASSERT_EQ(store->events().size(), 2);
    EXPECT_EQ(store->events().last().id, "a");
    EXPECT_EQ(store->auditTrail().first().action, "Updated event");
    EXPECT_EQ(EventWebinarRecord::fromMap("a", stored(Path{"events", "a"}).data), moved);

    // A failed write ends the upsert after the local change and the audit entry.
    failWrite(2);
    // The audit entry is write 1 and the event is write 2, so the failure hits the event. Starting
    // on day 1, "c" still heads the local list.
    EXPECT_EQ(failure(store->upsertEventAndSync(event("c", 10, 1))), "aborted");
    EXPECT_EQ(store->events().first().id, "c");
    EXPECT_EQ(store->auditTrail().first().targetLabel, "Arrival briefing c");
}

// Students at their own desks, each in a process of its own, press "Book" on the last places together:
// exactly the capacity gets booked, and everyone else hears that the event is full.
TEST_F(EventsTest, studentsRacingFromTheirOwnProcessesBookExactlyTheCapacity) {
    seedEvent(event("ev-last", 5, 3));
    constexpr int desks = 12;
    // The signal file lies beside the data folder, not in it, and must not exist until every peer
    // has reported ready.
    const QString go = folder.path() + "-go";
    std::vector<std::unique_ptr<QProcess>> peers;
    // One desk after the other signs in; then all book at once.
    for (int i = 0; i < desks; ++i) {
        const QString email = QStringLiteral("desk%1@example.com").arg(i);
        provision(email);
        peers.push_back(std::make_unique<QProcess>());
        // The reference stays valid while the vector grows, because growth moves the pointers and
        // not the processes.
        QProcess& peer = *peers.back();
        peer.start(STORE_PEER_PROGRAM, {folder.path(), "book", email, password, "ev-last", go});
        // Waits for a whole line, since output may arrive in pieces. A peer that exits early ends
        // the loop as well, and the assertion then prints its error output.
        while (!peer.canReadLine() && peer.state() != QProcess::NotRunning)
            peer.waitForReadyRead(60000);
        ASSERT_EQ(peer.readLine().trimmed(), "ready") << peer.readAllStandardError().toStdString();
    }
    QFile signal(go);
    ASSERT_TRUE(signal.open(QIODevice::WriteOnly));
    signal.close();
    QStringList outcomes;
    for (auto& peer : peers) {
        // A plain expectation lets the loop go on after a failure, so the outcomes of all desks
        // are gathered for the messages below. "ready" was read earlier, which leaves just the
        // outcome in the output.
        EXPECT_TRUE(peer->waitForFinished(60000));
        outcomes << QString::fromUtf8(peer->readAllStandardOutput()).trimmed();
    }
    EXPECT_EQ(outcomes.count("ok"), 5) << outcomes.join(" | ").toStdString();
    EXPECT_EQ(outcomes.count(full), desks - 5) << outcomes.join(" | ").toStdString();
    // Counts the students whose stored list holds the event, so the result does not rest on what
    // the peers reported.
    EXPECT_EQ(owner().countContaining({Path{"students"}, "bookedEventIds", "ev-last"}), 5);
}

// The booking changes the stored bookings, not the session's copy of them: what another window booked
// stays, and the session cannot add an event to its document except by booking it.
TEST_F(EventsTest, aBookingKeepsTheBookingsOfAnotherWindowAndIsTheOnlyWayToBook) {
    seedEvent(event("ev-1", 5, 3));
    seedEvent(event("ev-2", 5, 4));
    signInStudent();
    await(store->loadEventsFromCloud());
    // Seeded after the load, so the session still believes nothing is booked while the stored
    // document already holds "ev-2".
    seed(Path{"students", student}, cloud::Map{{"email", student}, {"bookedEventIds", cloud::List{"ev-2"}}});

    await(store->toggleEventBookingAndSync("ev-1", student));
    EXPECT_EQ(records::readTextList(studentDocument(), "bookedEventIds"), (QStringList{"ev-2", "ev-1"}));
    EXPECT_TRUE(store->isBookedIntoEvent("ev-2", student)) << "the session shows what is stored";

    // The session never booked "ev-2" itself; the toggle finds it in the stored list and therefore
    // releases it.
    await(store->toggleEventBookingAndSync("ev-2", student));
    EXPECT_EQ(records::readTextList(studentDocument(), "bookedEventIds"), QStringList{"ev-1"});

    cloud::Path own{"students", student};
    // Writes past the store, straight to the student's document. Adding "ev-2" to the stored
    // "ev-1" is refused, whereas the empty list below takes a booking away and is allowed; an
    // empty failure text means success.
    cloud::Map direct{{"bookedEventIds", cloud::List{"ev-1", "ev-2"}}};
    EXPECT_EQ(failure(backend->database().merge(own, direct)), "permission-denied");
    cloud::Map leaving{{"bookedEventIds", cloud::List{}}};
    EXPECT_EQ(failure(backend->database().merge(own, leaving)), "");
}
