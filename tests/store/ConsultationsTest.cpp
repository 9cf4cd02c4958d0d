/*
 * Checks which consultation times the store offers and what booking, moving, cancelling and
 * calendar saving do to memory and database. A test usually signs someone in, puts an offer in
 * place with offer, acts through the store and then compares three things: the store's list, the
 * stored documents and the order of writes. That order carries meaning, since a step that fails
 * leaves the earlier ones done. Calendars of named staff take precedence over the global slot
 * list, and who may change a calendar depends on the signed-in user.
 */
#include "ChainFixture.h"

#include "records/MapReader.h"

using cloud::Path;
using records::ConsultationAvailabilityConfig;
using records::ConsultationSlotDefinition;
using records::StaffAdvisor;
using records::StaffConsultationAvailability;

namespace {

// The refusal is recognised by its exact sentence, so it is taken from the store's own constant
// and not typed again here.
const QString unavailable = QString::fromUtf8(VelmoraStore::slotUnavailableSentence);
const QString monday = QStringLiteral("Monday, 10:00 AM");
// One document holds the global slots, the staff calendars and the guidance note, so saving a
// single calendar touches what other staff share.
const Path availabilityDocument{"publicConfig", "consultationAvailability"};

StaffAdvisor advisor(const QString& email, const QString& name) {
    StaffAdvisor a;
    a.email = email;
    a.name = name;
    return a;
}

// Derives the id from the label, so slots built here from the same label compare equal.
ConsultationSlotDefinition slot(const QString& label, bool available = true) {
    return ConsultationSlotDefinition{records::consultationSlotIdFromLabel(label), label, available};
}

class ConsultationsTest : public ChainFixture {
protected:
    // Fills the store and the database with the same availability. The store finds slots in its
    // own copy, so changing one side alone would make the two disagree about what can be booked. A
    // test that needs such a difference seeds the document afterwards.
    void offer(QList<ConsultationSlotDefinition> global,
               QList<StaffConsultationAvailability> calendars = {}) {
        ConsultationAvailabilityConfig availability;
        availability.slots = std::move(global);
        availability.staffCalendars = std::move(calendars);
        StoreTestAccess::setConsultationAvailability(*store, availability);
        // The backend decides a booking by the stored offer.
        seed(Path{"publicConfig", "consultationAvailability"}, availability.toMap());
    }
    // One line per calendar: address, name and number of slots. Unavailable and blank slots are
    // counted too, so the number can exceed what students are offered.
    QStringList calendarSummary() {
        QStringList summary;
        for (const StaffConsultationAvailability& c : store->consultationStaffCalendars())
            summary.append(c.staffEmail + " | " + c.staffName + " | " + QString::number(c.slots.size()));
        return summary;
    }
    // Passes label and address on unchanged, so tests can hand in stray blanks or capitals. The
    // fixed name and topic reappear in the expected log and audit sentences.
    VelmoraStore::ConsultationBookingDraft booking(const QString& slotLabel, const QString& email = student) {
        return {.studentEmail = email,
                .studentName = "Ann Lee",
                .topic = "Visa planning",
                .timeSlot = slotLabel,
                .notes = "About my CAS"};
    }
};

} // namespace

TEST_F(ConsultationsTest, calendarsComeFromAdvisorsThenStoredCalendarsOfOtherAddresses) {
    // Amy's stored address matches her advisor entry once blanks and case are ignored, so the two
    // become one calendar. The entry with no address is dropped. "GUEST@" repeats "guest@", and
    // the first one is kept; otherwise the third row would be named Twice.
    offer(
        records::defaultConsultationSlots(),
        {
            StaffConsultationAvailability{" Amy@Velmora.example ", "Amy stored", {slot("Tuesday, 9:00 AM")}},
            StaffConsultationAvailability{"guest@partner.example", "", {slot("Friday, 3:00 PM")}},
            StaffConsultationAvailability{"named@partner.example", "Named Host", {}},
            StaffConsultationAvailability{"", "Nobody", {slot("Sunday, 1:00 PM")}},
            StaffConsultationAvailability{"GUEST@partner.example", "Twice", {slot("Saturday")}},
        });
    StoreTestAccess::setStaffAdvisors(
        *store, {advisor("amy@velmora.example", "Amy"), advisor("bo@velmora.example", "Bo")});
    EXPECT_EQ(calendarSummary(),
              (QStringList{
                  "amy@velmora.example | Amy | 1",          // its own stored slots, the advisor's name
                  "bo@velmora.example | Bo | 5",            // the default slots
                  "guest@partner.example | guest | 1",      // blank stored name: the local part
                  "named@partner.example | Named Host | 5", // no slots of its own: the defaults
              }));
    QStringList labels = store->availableConsultationSlots();
    EXPECT_EQ(labels.first(), "Tuesday, 9:00 AM · Amy");
    EXPECT_EQ(labels.count(monday + " · Bo"), 1);
    // Amy's one slot, Bo's five defaults, guest's one and Named Host's five make 12 labels. No two
    // collide, because the host's name is part of the label.
    EXPECT_EQ(labels.size(), 1 + 5 + 1 + 5);
    // Every advisor offers the same weekly time under a label of its own; the global list is not used.
    EXPECT_FALSE(labels.contains(monday));
}

TEST_F(ConsultationsTest, withoutCalendarsOnlyAStaffSessionOffersItsOwnAndStudentsGetTheGlobalSlots) {
    // Two of the four can be offered: "Closed" is not available and the blank label is skipped,
    // while Thursday's loses its outer blanks. All four still belong to the list, as the
    // calendar's count of 4 further down shows.
    offer({slot(monday), slot("Closed", false), slot("   "), slot(" Thursday, 2:00 PM ")});
    EXPECT_TRUE(store->consultationStaffCalendars().isEmpty());
    EXPECT_EQ(store->availableConsultationSlots(), (QStringList{monday, "Thursday, 2:00 PM"}));

    signInStudent();
    EXPECT_TRUE(store->consultationStaffCalendars().isEmpty()) << "no calendar under the student's address";
    EXPECT_EQ(store->availableConsultationSlots(), (QStringList{monday, "Thursday, 2:00 PM"}));

    // Switches the store's session alone; the backend still has the student signed in. That is
    // enough here, as nothing below waits for the backend.
    StoreTestAccess::setSession(*store, QString(staff), records::UserRole::staff);
    // With no advisor entry the name comes from the part of the address before the @, and the
    // slots are those of the global list.
    EXPECT_EQ(calendarSummary(), QStringList{"lee@velmora.example | lee | 4"});
    EXPECT_EQ(store->availableConsultationSlots(),
              (QStringList{monday + " · lee", "Thursday, 2:00 PM · lee"}));
    // The session's own calendar already exists and keeps its name, so "Other" is ignored. For an
    // address without a calendar a blank name falls back to the local part, and with no address at
    // all the typed name is used, trimmed.
    EXPECT_EQ(store->consultationCalendarForStaff(" LEE@velmora.example", "Other").staffName, "lee");
    EXPECT_EQ(store->consultationCalendarForStaff("new@velmora.example", "  ").staffName, "new");
    EXPECT_EQ(store->consultationCalendarForStaff("", " Typed ").staffName, "Typed");
    EXPECT_EQ(store->consultationCalendarForStaff("", " Typed ").slots.size(), 4);
}

TEST_F(ConsultationsTest, aSlotIsFoundByItsTrimmedDisplayLabel) {
    offer({slot(monday)});
    const auto found = store->bookableConsultationSlotByDisplayLabel("  Monday, 10:00 AM ");
    ASSERT_TRUE(found);
    // A global slot has no host's name after its label, so both texts are the same and the last
    // field is empty.
    EXPECT_EQ(*found, (BookableConsultationSlot{monday, monday, ""}));
    EXPECT_FALSE(store->bookableConsultationSlotByDisplayLabel("   "));
    // The whole label must match; a beginning such as "Monday" finds nothing.
    EXPECT_FALSE(store->bookableConsultationSlotByDisplayLabel("Monday"));
}

TEST_F(ConsultationsTest, aBookingIsWrittenFirstThenAnnounced) {
    signInStudent();
    offer({slot(monday)});
    // Blanks around the slot and capitals in the address are passed in to show that the record
    // keeps the normalised forms.
    await(store->addConsultationAndSync(booking(" Monday, 10:00 AM ", " Ann@Example.com ")));

    ASSERT_EQ(store->consultations().size(), 1);
    const records::ConsultationRecord& booked = store->consultations().first();
    EXPECT_TRUE(isGeneratedId(booked.id, "consultation-" + QString::number(startMicros / 1000)));
    EXPECT_EQ(booked.studentEmail, student);
    EXPECT_EQ(booked.timeSlot, monday);
    EXPECT_EQ(booked.status, "Scheduled");
    // The booking document comes first, so that a refusal there leaves no message, log or audit
    // entry about a booking that does not exist. What follows depends on it having succeeded.
    EXPECT_EQ(takeWrites(), (QStringList{"set consultations", "merge students",
                                         "set students/ann@example.com/communicationLog", "set auditTrail",
                                         "set appAnalytics"}));
    const cloud::Map document = stored(Path{"consultations", booked.id}).data;
    // Equality of the whole record shows that storing and reading back loses no field that is
    // compared.
    EXPECT_EQ(records::ConsultationRecord::fromMap(booked.id, document), booked);
    EXPECT_EQ(records::readMapEntries(studentDocument(), "liveUpdates").size(), 1)
        << "saved by the notification";

    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.summary, "Consultation booked for Visa planning at Monday, 10:00 AM.");
    EXPECT_EQ(log.staffEmail, student) << "the acting user is the signed-in student";
    EXPECT_EQ(log.staffName, "ann");
    EXPECT_EQ(store->auditTrail().first().detail, "Ann Lee booked Visa planning for Monday, 10:00 AM.");
    EXPECT_EQ(store->consultationsForStudent("ANN@example.com ").size(), 1);

    // The slot stays bookable: the same student and anybody else may name it again.
    await(store->addConsultationAndSync(booking(monday)));
    EXPECT_EQ(store->consultations().size(), 2);
    // The ids must differ even for the same student, topic and time, or the second booking would
    // overwrite the first one's document.
    EXPECT_NE(store->consultations()[0].id, store->consultations()[1].id);
}

TEST_F(ConsultationsTest, withConsultationAlertsOffTheLiveUpdateIsSavedAllTheSame) {
    signInStudent();
    offer({slot(monday)});
    // Set on the record in memory. The switch holds back the notification entry but not the live
    // update, which is why a student save still follows the booking.
    store->studentByEmail(student)->notificationPreferences.consultationAlerts = false;
    await(store->addConsultationAndSync(booking(monday)));
    EXPECT_TRUE(store->studentByEmail(student)->notifications.isEmpty());
    // The first two writes suffice here; the rest of the chain is covered by the booking test.
    EXPECT_EQ(takeWrites().mid(0, 2), (QStringList{"set consultations", "merge students"}));
    const auto updates = records::readMapEntries(studentDocument(), "liveUpdates");
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(records::readText(updates.front(), "title"), "Consultation booked");
}

TEST_F(ConsultationsTest, aFailedStepEndsTheBookingWithWhatCameBeforeItDoneAndNoWordOfARefusedOne) {
    // A row gives the number of the write that fails, counted from 1, the expected error text,
    // which is empty when the operation succeeds, and whether the booking and the contact log are
    // in the database afterwards.
    struct Row {
        int failingWrite;
        QString failure;
        bool bookingWritten, logWritten;
    };
    // Writes: booking, student save, contact log, audit entry, analytics event.
    const Row rows[] = {
        {1, "aborted", false, false}, // refused at the backend: nothing announced, nothing kept
        {2, "aborted", true, false},  {3, "aborted", true, false},
        {4, "aborted", true, true}, // the audit write fails with the backend's own error
        {5, "", true, true},        // analytics never fails an operation
    };
    signInStudent();
    offer({slot(monday)});
    for (const Row& row : rows) {
        // The rows share one store and build on each other, so each compares differences. Over all
        // five, four bookings (rows 2 to 5) and two log entries (rows 4 and 5) are added.
        const qsizetype logs = count(Path{"students", student, "communicationLog"});
        const qsizetype bookings = count(Path{"consultations"});
        const qsizetype inMemory = store->consultations().size();
        const qsizetype updates = store->studentByEmail(student)->liveUpdates.size();
        // Counts from this call, so the number refers to the writes of this one booking.
        failWrite(row.failingWrite);
        EXPECT_EQ(failure(store->addConsultationAndSync(booking(monday))), row.failure) << row.failingWrite;
        // Switches the failure off before anything is checked, and so that the next row starts
        // from a working database.
        failWrite(0);
        EXPECT_EQ(count(Path{"consultations"}) - bookings, row.bookingWritten ? 1 : 0) << row.failingWrite;
        EXPECT_EQ(store->consultations().size(), inMemory + (row.bookingWritten ? 1 : 0)) << row.failingWrite;
        EXPECT_EQ(count(Path{"students", student, "communicationLog"}) - logs, row.logWritten ? 1 : 0)
            << row.failingWrite;
        // Every announcement names a booking that is there.
        EXPECT_EQ(store->studentByEmail(student)->liveUpdates.size() - updates, row.bookingWritten ? 1 : 0)
            << row.failingWrite;
        EXPECT_LE(count(Path{"students", student, "communicationLog"}), count(Path{"consultations"}));
    }
    for (const cloud::Map& saved : records::readMapEntries(studentDocument(), "liveUpdates"))
        EXPECT_EQ(records::readText(saved, "title"), "Consultation booked");
    // An upper bound, not an equality: a stored update without its booking would be wrong, a
    // booking whose update was not saved is possible.
    EXPECT_LE(records::readMapEntries(studentDocument(), "liveUpdates").size(),
              std::size_t(count(Path{"consultations"})));
}

TEST_F(ConsultationsTest, aSlotThatIsNotOfferedIsRefusedWithNothingChanged) {
    signInStudent();
    offer({slot(monday), slot("Closed", false)});
    // Four ways of not being offered: switched off, unknown, empty, and a label with the name of a
    // host who has no calendar. All end in the same sentence, before the first write.
    for (const QString& label :
         {QString("Closed"), QString("Sunday"), QString(""), QString(monday + " · Amy")})
        EXPECT_EQ(failure(store->addConsultationAndSync(booking(label))), unavailable) << label.toStdString();
    EXPECT_TRUE(store->consultations().isEmpty());
    EXPECT_TRUE(store->studentByEmail(student)->liveUpdates.isEmpty());
    EXPECT_TRUE(takeWrites().isEmpty());
}

TEST_F(ConsultationsTest, reschedulingMovesOnlyAScheduledConsultationToAnotherOfferedSlot) {
    signInStudent();
    offer({slot(monday), slot("Wednesday, 4:00 PM"), slot("Gone", false)});
    await(store->addConsultationAndSync(booking(monday)));
    const QString id = store->consultations().first().id;
    // Clears the writes of the booking itself, so the emptiness check below speaks of the four
    // attempts to move it.
    takeWrites();

    // Nothing for an unknown id, an empty slot or the current slot; a slot not offered is refused.
    await(store->rescheduleConsultationAndSync({"consultation-0", "Wednesday, 4:00 PM", student}));
    await(store->rescheduleConsultationAndSync({id, "   ", student}));
    await(store->rescheduleConsultationAndSync({id, " Monday, 10:00 AM", student}));
    EXPECT_EQ(failure(store->rescheduleConsultationAndSync({id, "Gone", student})), unavailable);
    EXPECT_TRUE(takeWrites().isEmpty());

    await(store->rescheduleConsultationAndSync({id, " Wednesday, 4:00 PM ", " ANN@example.com"}));
    EXPECT_EQ(store->consultations().first().timeSlot, "Wednesday, 4:00 PM");
    // Unlike a booking, a move writes its own document last, after the announcements and the
    // email. A failure in between would therefore leave the stored consultation at its old time.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students",
                                         "set students/ann@example.com/communicationLog", "set auditTrail",
                                         "set appAnalytics", "add outboundEmails", "merge consultations"}));
    const cloud::Map email = documents(Path{"outboundEmails"}).front().data;
    EXPECT_EQ(email["templateKind"], cloud::Value("consultation_rescheduled"));
    // The email names both times, so the old one has to be kept before the record takes the new
    // one.
    EXPECT_EQ(email["context"], cloud::Value(cloud::Map{{"topic", "Visa planning"},
                                                        {"oldTimeSlot", monday},
                                                        {"newTimeSlot", "Wednesday, 4:00 PM"}}));
    EXPECT_EQ(stored(Path{"consultations", id}).data["timeSlot"], cloud::Value("Wednesday, 4:00 PM"));
    EXPECT_EQ(store->auditTrail().first().detail,
              "Ann Lee moved Visa planning from Monday, 10:00 AM to Wednesday, 4:00 PM.");

    // A cancelled consultation stays in the list and neither moves nor cancels again.
    await(store->cancelConsultationAndSync(id, student));
    // The same chain as for a move, but without the email.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students",
                                         "set students/ann@example.com/communicationLog", "set auditTrail",
                                         "set appAnalytics", "merge consultations"}));
    EXPECT_EQ(stored(Path{"consultations", id}).data["status"], cloud::Value("Cancelled"));
    await(store->cancelConsultationAndSync(id, student));
    // Monday is still offered and differs from the current slot, so the cancelled status alone is
    // what stops this move.
    await(store->rescheduleConsultationAndSync({id, monday, student}));
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_EQ(store->consultations().first().status, "Cancelled");
    EXPECT_EQ(store->consultations().first().timeSlot, "Wednesday, 4:00 PM");
}

TEST_F(ConsultationsTest, savingACalendarReplacesTheStaffMembersOwnAndSortsByName) {
    signInStaff();
    // Inside this test the array's name hides the fixture's stored() helper. The entries are
    // seeded out of name order, and Lee's has a leading blank, capitals and an outdated name.
    const StaffConsultationAvailability stored[] = {
        {"zed@velmora.example", "zed", {slot("A")}},
        {" LEE@velmora.example", "Old name", {slot("Old")}},
        {"bo@velmora.example", "Bo", {slot("B")}},
    };
    // Stores calendars without a global slot list, which the later check of saved.slots depends
    // on.
    seed(availabilityDocument, cloud::Map{{"staffCalendars", cloud::List{stored[0].toMap(), stored[1].toMap(),
                                                                         stored[2].toMap()}}});
    await(store->loadConsultationAvailabilityFromCloud());
    const QList<ConsultationSlotDefinition> mine{slot("Monday, 9:00 AM"), slot("Tuesday", false)};
    // The address matches Lee's entry after trimming and ignoring case, so that entry is replaced
    // instead of a fourth being added. The blank name becomes "lee", from the address.
    await(store->updateConsultationAvailabilityForStaffAndSync(
        {"Lee@Velmora.example ", "  ", mine, "Bring your CAS."}));

    const ConsultationAvailabilityConfig& saved = store->consultationAvailability();
    QStringList names;
    for (const auto& c : saved.staffCalendars)
        names.append(c.staffName);
    EXPECT_EQ(names, (QStringList{"Bo", "lee", "zed"})) << "code-unit order: upper case first";
    // The slots are kept as given, including Tuesday, which is not available.
    EXPECT_EQ(saved.staffCalendars[1].slots, mine);
    EXPECT_EQ(saved.slots, mine) << "an empty global list takes the saved slots";
    EXPECT_EQ(saved.guidanceNote, "Bring your CAS.");
    EXPECT_EQ(saved.lastUpdated, now());
    EXPECT_EQ(takeWrites(), QStringList{"merge publicConfig"});

    // A blank address ends the save quietly: no error, and the note "x" is not taken over.
    await(store->updateConsultationAvailabilityForStaffAndSync({"  ", "Nobody", mine, "x"}));
    EXPECT_EQ(store->consultationAvailability().guidanceNote, "Bring your CAS.");
}

// The save changes the stored availability, not this window's copy of it: a calendar another member saved
// meanwhile stays. Another member's calendar only the main administrator changes.
TEST_F(ConsultationsTest, savingACalendarKeepsOthersSavedMeanwhileAndOnlyTheMainAdministratorSavesAnothers) {
    signInStaff();
    // Leaves this window knowing no calendars. The seeding below then changes the database behind
    // its back, as another window would.
    offer({}, {});
    const cloud::Map amy =
        StaffConsultationAvailability{"amy@velmora.example", "Amy", {slot("Friday")}}.toMap();
    seed(availabilityDocument,
         cloud::Map{{"staffCalendars", cloud::List{amy}}, {"guidanceNote", "Old note"}});

    // Lee saves from a window that has not seen Amy's calendar. If the store wrote its own copy,
    // the stored list would hold Lee alone; it must read the stored list and put Lee's calendar
    // into it.
    await(store->updateConsultationAvailabilityForStaffAndSync(
        {"lee@velmora.example", "Lee", {slot("Monday, 9:00 AM")}, "New note"}));
    const cloud::Map saved = stored(availabilityDocument).data;
    // Points into saved and is null if the value is no list, so it is checked before use. It is
    // read until the end of the test, which works because saved stays in scope and the edits go to
    // a copy.
    const cloud::List* calendars = saved["staffCalendars"].get<cloud::List>();
    ASSERT_TRUE(calendars && calendars->size() == 2) << cloud::toText(saved).toStdString();
    EXPECT_EQ((*calendars)[0], cloud::Value(amy)) << "as the other window stored it";
    EXPECT_EQ(saved["guidanceNote"], cloud::Value("New note"));
    // After the save this window knows Amy's calendar too. The filter limits the comparison to the
    // staff domain.
    EXPECT_EQ(calendarSummary().filter("@velmora.example"),
              (QStringList{"amy@velmora.example | Amy | 1", "lee@velmora.example | Lee | 1"}));

    // Lee may not change Amy's calendar: the store refuses before anything changes, and so does the backend.
    takeWrites();
    // The leading blank and capital do not disguise whose calendar it is: the comparison uses the
    // normalised address.
    EXPECT_EQ(failure(store->updateConsultationAvailabilityForStaffAndSync(
                  {" Amy@velmora.example", "Amy", {}, "x"})),
              "permission-denied");
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_EQ(store->consultationAvailability().guidanceNote, "New note");
    // Goes round the store and writes to the database directly as Lee. Lee's own calendar is
    // passed unchanged and Amy's without slots, so the change to Amy's calendar is what the
    // backend has to notice.
    cloud::Map emptied = saved;
    emptied.set("staffCalendars",
                cloud::List{StaffConsultationAvailability{"amy@velmora.example", "Amy", {}}.toMap(),
                            (*calendars)[1]});
    EXPECT_EQ(failure(backend->database().merge(availabilityDocument, emptied)), "permission-denied");
    EXPECT_EQ(stored(availabilityDocument).data, saved);

    // The main administrator may.
    const QString admin = backend->settings().mainAdminEmail();
    provision(admin, true, "Admin");
    signIn(admin);
    await(store->updateConsultationAvailabilityForStaffAndSync({"amy@velmora.example", "Amy", {}, "x"}));
    const cloud::Map byAdmin = stored(availabilityDocument).data;
    const cloud::List* changed = byAdmin["staffCalendars"].get<cloud::List>();
    ASSERT_TRUE(changed && changed->size() == 2) << cloud::toText(byAdmin).toStdString();
    // The same content that was refused to Lee is now stored. A calendar without slots stays in
    // the list and is not removed.
    EXPECT_EQ((*changed)[0], cloud::Value(emptied["staffCalendars"].get<cloud::List>()->front()));
    EXPECT_EQ((*changed)[1], (*calendars)[1]);
}
