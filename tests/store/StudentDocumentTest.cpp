/*
 * Exercises how a student's record travels between memory and its stored document. A typical test
 * seeds a document, runs a load or save through the store, and compares the record or the stored
 * map. A first save writes the full set of keys, while a save after a load writes what the session
 * changed, so two sessions do not undo each other. A load reads the document first and the
 * sub-collections after it; with no document, the record in memory is written instead. The access
 * rules apply, so a test signs in before a cloud call that is meant to succeed.
 */
#include "StoreFixture.h"

#include "cloud/CloudError.h"
#include "records/MapReader.h"

#include <QSignalSpy>

using cloud::Map;
using cloud::Path;
using cloud::Timestamp;
using records::StudentRecord;

namespace {

// Already trimmed and in lower case, the form in which addresses serve as document ids and map
// keys.
const QString studentEmail = QStringLiteral("sam@student.example");
const QString staffEmail = QStringLiteral("amy@velmora.example");

// A fixed base keeps the times repeatable; at(5) is 1'750'000'005'000 ms. The widening to qint64
// comes before the multiplication, so a large count of seconds does not overflow an int.
QDateTime at(int seconds) {
    return QDateTime::fromMSecsSinceEpoch(1'750'000'000'000 + qint64(seconds) * 1000);
}

// The same instant as at(), in microseconds: stamp(1) holds 1'750'000'001'000'000.
Timestamp stamp(int seconds) {
    return Timestamp{at(seconds).toMSecsSinceEpoch() * 1000};
}

class StudentDocumentTest : public StoreFixture {
protected:
    void signInStudent() {
        provision(studentEmail);
        signIn(studentEmail);
    }
    void signInStaff() {
        provision(staffEmail, true);
        signIn(staffEmail);
    }
    // Gives null when the list is empty, after recording the failure, so that a caller can stop
    // with ASSERT_NE instead of reading the head of an empty list.
    std::shared_ptr<StudentRecord> onlyStudent() {
        EXPECT_EQ(store->students().size(), 1);
        return store->students().isEmpty() ? nullptr : store->students().first();
    }
};

// --- ensureStudent and studentByEmail ---

TEST_F(StudentDocumentTest, EnsureStudentCreatesWithDefaultsAtTheHeadUnderTheNormalisedAddress) {
    // Connected before the first call, so the spy counts one signal for each of the two creations.
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    store->ensureStudent("first@student.example");
    auto student = store->ensureStudent("  Sam@Student.EXAMPLE ");
    ASSERT_EQ(store->students().size(), 2);
    EXPECT_EQ(store->students().first(), student);
    EXPECT_EQ(student->email, studentEmail);
    EXPECT_EQ(student->name, "New Student");
    EXPECT_EQ(student->countryOfOrigin, "Not set");
    EXPECT_EQ(student->intake, "Upcoming intake");
    EXPECT_EQ(student->phone, "");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(StudentDocumentTest, EnsureStudentReplacesOnlyGivenNonEmptyDetailsAndAlwaysNotifies) {
    auto created = store->ensureStudent(studentEmail, {.country = "Kenya", .name = "Sam", .phone = "0700"});
    EXPECT_EQ(created->name, "Sam");
    EXPECT_EQ(created->countryOfOrigin, "Kenya");
    EXPECT_EQ(created->intake, "Upcoming intake");

    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    // An empty name counts as not given and leaves Sam in place, the phone is replaced, and the
    // country, which this call does not mention, stays Kenya. The address differs in case and
    // spacing but finds the same object.
    auto found = store->ensureStudent(" SAM@student.example", {.name = "", .phone = "0711"});
    EXPECT_EQ(found, created);
    EXPECT_EQ(found->name, "Sam");
    EXPECT_EQ(found->phone, "0711");
    EXPECT_EQ(found->countryOfOrigin, "Kenya");
    // Changes nothing and still signals: the spy was attached after the creation, so the two
    // counted signals are the update above and this call.
    store->ensureStudent(studentEmail);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(store->students().size(), 1);
}

TEST_F(StudentDocumentTest, StudentByEmailFindsOrCreatesAndNotifiesOnlyWhenCreating) {
    auto existing = store->ensureStudent(studentEmail);
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    // Unlike ensureStudent, finding an existing student here is silent, which lets it serve as a
    // plain lookup.
    EXPECT_EQ(store->studentByEmail("  Sam@student.example "), existing);
    EXPECT_EQ(changed.count(), 0);

    // An unknown address does create a student, at the head of the list and with the default name,
    // so a lookup can change the store.
    auto created = store->studentByEmail(" New@Student.example");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->email, "new@student.example");
    EXPECT_EQ(created->name, "New Student");
    EXPECT_EQ(store->students().first(), created);
    EXPECT_EQ(changed.count(), 1);
}

// --- The stored document ---

void fill(StudentRecord& s) {
    // Gives values to the fields that the stored document carries, for the round trip below.
    // Sorted lists have to be in the order a load produces (updates newest first, for one), or the
    // comparison fails although nothing was lost.
    s.name = "Sam Doe";
    s.phone = "+44 7000";
    s.countryOfOrigin = "Kenya";
    s.currentCity = "Nairobi";
    s.studyInterest = "Law";
    s.budgetRange = "GBP 20k";
    s.intake = "September";
    s.acceptedPolicies = true;
    s.marketingOptIn = true;
    s.assignedCounselor = "Amy";
    s.applicationStage = "Applying";
    s.visaStatus = "Ready";
    s.accommodationStatus = "Searching";
    s.jobSupportStatus = "Asked";
    s.communityOptIn = true;
    s.communityNickname = "sammy";
    s.notificationPreferences.pushEnabled = true;
    s.notificationPreferences.offerAlerts = false;
    s.budgetPlanner.tuitionFee = 15000;
    s.budgetPlanner.notes = "tight";
    records::PushSubscriptionRecord push;
    push.token = "t1";
    push.createdAt = at(1);
    push.updatedAt = at(2);
    s.pushSubscriptions = {push};
    s.shortlistedUniversityIds = {"u-b", "u-a"};
    s.selectedCourseByUniversity.set("u-b", "law-llb");
    s.applicationRequestUniversityIds = {"u-b"};
    s.selectedAccommodationIds = {"acc-2", "acc-1"};
    s.accommodationRequestListingIds = {"acc-2"};
    s.bookedEventIds = {"event-1"};
    s.uploadedDocuments.set("Passport", "passport.pdf");
    records::StudentUpdateEntry newer;
    newer.id = "up-2";
    newer.title = "Newer";
    newer.timestamp = at(20);
    records::StudentUpdateEntry older;
    older.id = "up-1";
    older.title = "Older";
    older.timestamp = at(10);
    s.liveUpdates = {newer, older};
    records::StaffCourseRecommendation recommendation;
    recommendation.createdAt = at(5);
    s.staffCourseRecommendations = {recommendation};
    // A load sorts cases by deadline, earliest first: at(100) before at(200). lastUpdated is the
    // same in both, so it cannot be what decides the order.
    records::StudentApplicationCase early;
    early.id = "case-early";
    early.deadline = at(100);
    early.lastUpdated = at(3);
    records::StudentApplicationCase late;
    late.id = "case-late";
    late.deadline = at(200);
    late.lastUpdated = at(3);
    s.applicationCases = {early, late};
    records::StudentNotificationEntry note;
    note.createdAt = at(7);
    s.notifications = {note};
    s.arrivalChecklist.set("Book travel to the UK", true);
    s.arrivalChecklist.set("Find a gym", false);
}

// Compares the 32 fields that have a key in the document; the caller checks the remaining two,
// role and updatedAt. Chats, direct messages and shared documents are left out, since they live in
// sub-collections. A new stored field needs a line here, a value in fill() and a key in the
// expected list.
void expectSameDocumentFields(const StudentRecord& a, const StudentRecord& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.email, b.email);
    EXPECT_EQ(a.phone, b.phone);
    EXPECT_EQ(a.countryOfOrigin, b.countryOfOrigin);
    EXPECT_EQ(a.currentCity, b.currentCity);
    EXPECT_EQ(a.studyInterest, b.studyInterest);
    EXPECT_EQ(a.budgetRange, b.budgetRange);
    EXPECT_EQ(a.intake, b.intake);
    EXPECT_EQ(a.acceptedPolicies, b.acceptedPolicies);
    EXPECT_EQ(a.marketingOptIn, b.marketingOptIn);
    EXPECT_EQ(a.assignedCounselor, b.assignedCounselor);
    EXPECT_EQ(a.applicationStage, b.applicationStage);
    EXPECT_EQ(a.visaStatus, b.visaStatus);
    EXPECT_EQ(a.accommodationStatus, b.accommodationStatus);
    EXPECT_EQ(a.jobSupportStatus, b.jobSupportStatus);
    EXPECT_EQ(a.communityOptIn, b.communityOptIn);
    EXPECT_EQ(a.communityNickname, b.communityNickname);
    EXPECT_TRUE(a.notificationPreferences.toMap() == b.notificationPreferences.toMap());
    EXPECT_TRUE(a.budgetPlanner.toMap() == b.budgetPlanner.toMap());
    EXPECT_EQ(a.pushSubscriptions, b.pushSubscriptions);
    EXPECT_EQ(a.shortlistedUniversityIds, b.shortlistedUniversityIds);
    EXPECT_EQ(a.selectedCourseByUniversity, b.selectedCourseByUniversity);
    EXPECT_EQ(a.applicationRequestUniversityIds, b.applicationRequestUniversityIds);
    EXPECT_EQ(a.selectedAccommodationIds, b.selectedAccommodationIds);
    EXPECT_EQ(a.accommodationRequestListingIds, b.accommodationRequestListingIds);
    EXPECT_EQ(a.bookedEventIds, b.bookedEventIds);
    EXPECT_EQ(a.uploadedDocuments, b.uploadedDocuments);
    EXPECT_EQ(a.liveUpdates, b.liveUpdates);
    EXPECT_EQ(a.staffCourseRecommendations, b.staffCourseRecommendations);
    EXPECT_EQ(a.applicationCases, b.applicationCases);
    EXPECT_EQ(a.notifications, b.notifications);
    EXPECT_EQ(a.arrivalChecklist, b.arrivalChecklist);
}

TEST_F(StudentDocumentTest, SavesTheThirtyFourKeysInOrderAndReadsThemBack) {
    // Staff, who may set every field (a student's session writes the staff-set ones only as stored).
    signInStaff();
    auto student = store->ensureStudent(studentEmail);
    // There is no stored document and nothing was loaded, so the save has no earlier state to
    // compare with and writes the full set.
    fill(*student);
    await(store->saveStudentToCloud(*student));

    const cloud::DocumentSnapshot document = stored(Path{"students", studentEmail});
    ASSERT_TRUE(document.exists);
    QStringList keys;
    // The map gives its keys in stored order, and comparing string lists makes that order part of
    // the test, not just the set of names.
    for (const auto& [key, value] : document.data)
        keys << key;
    const QStringList expected{"name",
                               "email",
                               "phone",
                               "countryOfOrigin",
                               "currentCity",
                               "studyInterest",
                               "budgetRange",
                               "intake",
                               "acceptedPolicies",
                               "marketingOptIn",
                               "assignedCounselor",
                               "applicationStage",
                               "visaStatus",
                               "accommodationStatus",
                               "jobSupportStatus",
                               "communityOptIn",
                               "communityNickname",
                               "notificationPreferences",
                               "budgetPlanner",
                               "pushSubscriptions",
                               "role",
                               "shortlistedUniversityIds",
                               "selectedCourseByUniversity",
                               "applicationRequestUniversityIds",
                               "selectedAccommodationIds",
                               "accommodationRequestListingIds",
                               "bookedEventIds",
                               "uploadedDocuments",
                               "liveUpdates",
                               "staffCourseRecommendations",
                               "applicationCases",
                               "notifications",
                               "arrivalChecklist",
                               "updatedAt"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(document.data["role"], cloud::Value("student"));
    EXPECT_EQ(document.data["email"], cloud::Value(studentEmail));
    EXPECT_NE(document.data["updatedAt"].get<Timestamp>(), nullptr) << "the server time is filled in";
    EXPECT_EQ(document.data["shortlistedUniversityIds"], cloud::Value(cloud::List{"u-b", "u-a"}));

    // A second session reads it back into a fresh aggregate.
    VelmoraStore other(true, backend.get());
    // This store shares the backend but has its own memory, so what it shows can only have come
    // through the stored document.
    StoreTestAccess::setSession(other, studentEmail, records::UserRole::student);
    await(other.loadStudentFromCloud(studentEmail));
    ASSERT_EQ(other.students().size(), 1);
    expectSameDocumentFields(*other.students().first(), *student);
}

TEST_F(StudentDocumentTest, SavingMergesSoOtherStoredKeysStay) {
    signInStudent();
    // The store has not loaded this document, so it knows nothing of referralCode; the key
    // survives because the save merges instead of replacing the document.
    seed(Path{"students", studentEmail}, Map{{"name", "Old"}, {"referralCode", "R-1"}});
    auto student = store->ensureStudent(studentEmail, {.name = "New"});
    await(store->saveStudentToCloud(*student));
    const auto document = stored(Path{"students", studentEmail});
    EXPECT_EQ(document.data["name"], cloud::Value("New"));
    EXPECT_EQ(document.data["referralCode"], cloud::Value("R-1"));
}

TEST_F(StudentDocumentTest, SavingWithoutTheCloudWritesNothingAndAFailedWriteReachesTheCaller) {
    // With the cloud off a save ends without an error, so a caller need not ask first whether
    // there is a backend.
    VelmoraStore offline(false, nullptr);
    auto student = offline.ensureStudent(studentEmail);
    await(offline.saveStudentToCloud(*student));

    // Nobody signed in: the access rules refuse the write.
    auto refused = store->ensureStudent(studentEmail);
    // The error has to come through the awaited call; a swallowed one would leave the caller
    // believing that the record was stored.
    EXPECT_THROW(await(store->saveStudentToCloud(*refused)), cloud::CloudError);
    EXPECT_FALSE(stored(Path{"students", studentEmail}).exists);
}

// A staff desk on the same data folder changes the student's document while the student is signed in:
// each session writes only what it changed, so neither locks the other out or takes back its change.
TEST_F(StudentDocumentTest, StudentAndStaffSessionsEachWriteOnlyWhatTheyChanged) {
    signInStudent();
    // No document exists yet, so this load writes one from memory, and the desk below then has
    // something to read.
    await(store->loadStudentFromCloud(studentEmail));

    // A second backend on the same folder stands for another desk. It is declared before the store
    // that is given a plain pointer to it, so it is destroyed after that store.
    const auto desk = folder.open();
    VelmoraStore staffStore(true, desk.get());
    // The main administrator's desk: it assigns the counsellor too.
    StoreTestAccess::setSession(staffStore, cloud::Settings::current().mainAdminEmail(),
                                records::UserRole::staff);
    await(staffStore.loadStudentFromCloud(studentEmail));
    records::University university;
    university.id = "leeds";
    university.name = "University of Leeds";
    records::Course course;
    course.name = "MSc Computer Science";
    university.courses = {course};
    const VelmoraStore::StudentCaseDraft caseUpdate{
        .studentEmail = studentEmail,
        .applicationStage = "Offer",
        .counselor = staffEmail,
        .visaStatus = "Visa approved",
        .accommodationStatus = "Booked",
        .jobSupportStatus = "Not started",
    };
    await(staffStore.updateStudentCaseAndSync(caseUpdate));
    VelmoraStore::CourseRecommendationDraft recommendation{studentEmail, university, {course}, "A good fit."};
    await(staffStore.addStaffCourseRecommendationsAndSync(std::move(recommendation)));

    // The student's session still holds the values it loaded for every staff-set field.
    VelmoraStore::ConsultationBookingDraft booking{
        .studentEmail = studentEmail,
        .studentName = "Sam",
        .topic = "Visa",
        .timeSlot = store->availableConsultationSlots().value(0),
        .notes = "",
    };
    // Student-side actions made on a copy older than the desk's update. If one of them wrote the
    // whole record, the old stage, visa status and counsellor would replace the desk's values;
    // writing only changed keys leaves them alone.
    await(store->addConsultationAndSync(std::move(booking)));
    await(store->saveCourseSelectionAndSync(course, studentEmail, university));
    await(store->updateCommunityPreferenceAndSync(true, "Sammy", studentEmail));

    // The desk, in turn, has not seen the student's changes.
    VelmoraStore::StudentCaseDraft visa = caseUpdate;
    // The draft repeats the earlier case values and changes one, so only visaStatus differs from
    // what the desk last wrote. Its copy of the community preference is out of date and must not
    // be written along.
    visa.visaStatus = "Visa refused";
    await(staffStore.updateStudentCaseAndSync(visa));

    const Map document = stored(Path{"students", studentEmail}).data;
    EXPECT_EQ(document["assignedCounselor"], cloud::Value(staffEmail));
    EXPECT_EQ(document["visaStatus"], cloud::Value("Visa refused"));
    EXPECT_EQ(document["applicationStage"], cloud::Value("Offer"));
    EXPECT_EQ(document["accommodationStatus"], cloud::Value("Booked"));
    EXPECT_EQ(records::readMapEntries(document, "staffCourseRecommendations").size(), 1u);
    EXPECT_EQ(document["communityOptIn"], cloud::Value(true));
    EXPECT_EQ(document["communityNickname"], cloud::Value("Sammy"));
    EXPECT_EQ(document["selectedCourseByUniversity"], cloud::Value(Map{{"leeds", course.slug()}}));
    const auto bookings = await(desk->database().query(cloud::Query(Path{"consultations"})));
    ASSERT_EQ(bookings.size(), 1u);
    EXPECT_EQ(bookings.front().data["studentEmail"], cloud::Value(studentEmail));
}

// A save writes the keys that differ from what the session last loaded or wrote, and the time of the save.
TEST_F(StudentDocumentTest, ASaveWritesOnlyTheKeysThisSessionChanged) {
    signInStudent();
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}, {"phone", "0700"}, {"visaStatus", "Planning"}});
    await(store->loadStudentFromCloud(studentEmail));
    // Changed behind the session's back.
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}, {"phone", "0711"}, {"visaStatus", "Visa approved"}});

    auto student = onlyStudent();
    await(store->saveStudentToCloud(*student));
    // Three seeded keys plus updatedAt. The record in memory has values for the other keys too,
    // but they are as the load left them and so are not written.
    EXPECT_EQ(stored(Path{"students", studentEmail}).data.size(), 4) << "nothing but the time of the save";

    student->name = "Samuel";
    await(store->saveStudentToCloud(*student));
    const Map document = stored(Path{"students", studentEmail}).data;
    EXPECT_EQ(document["name"], cloud::Value("Samuel"));
    // Memory still has 0700 and Planning; the stored values stay because this session did not
    // touch them.
    EXPECT_EQ(document["phone"], cloud::Value("0711"));
    EXPECT_EQ(document["visaStatus"], cloud::Value("Visa approved"));
    // The record has a default intake, which the document never had; a default is not a change and
    // is not written.
    EXPECT_FALSE(document.contains("intake"));
}

// Staff move a case on while the student uploads: the upload marks its item on the stored case.
TEST_F(StudentDocumentTest, AStudentsCaseChangesGoOnTopOfWhatStaffDidMeanwhile) {
    signInStudent();
    // Builds the case from the two values that staff change, casStatus and the transcript's
    // status. The passport item is Pending in each version, so a Received there can only come from
    // the upload.
    const auto applicationCase = [](const char* casStatus, const char* transcript) {
        return Map{{"id", "case-leeds"},
                   {"universityId", "leeds"},
                   {"stage", "Planning"},
                   {"casStatus", casStatus},
                   {"documentChecklist",
                    cloud::List{Map{{"label", "Passport copy"}, {"status", "Pending"}, {"note", ""}},
                                Map{{"label", "Academic transcripts"}, {"status", transcript}, {"note", ""}}}}};
    };
    seed(Path{"students", studentEmail},
         Map{{"name", "Sam"}, {"applicationCases", cloud::List{applicationCase("Not started", "Pending")}}});
    await(store->loadStudentFromCloud(studentEmail));
    const Map staffCase = applicationCase("CAS issued", "Accepted");
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}, {"applicationCases", cloud::List{staffCase}}});

    // The session's copy still has casStatus Not started and both checklist items Pending; the
    // upload turns just the passport item to Received.
    store->uploadDocument("Passport copy", "passport.pdf", studentEmail);
    // The list of cases is a single key, so writing the session's list as it stands would wipe out
    // the staff's work. The save has to put the session's change on top of the stored case
    // instead, down to the checklist item.
    await(store->saveStudentToCloud(*onlyStudent()));

    const Map document = stored(Path{"students", studentEmail}).data;
    const cloud::List* cases = document["applicationCases"].get<cloud::List>();
    ASSERT_TRUE(cases && cases->size() == 1);
    const Map& saved = *cases->front().get<Map>();
    EXPECT_EQ(saved["casStatus"], cloud::Value("CAS issued"));
    const cloud::List& checklist = *saved["documentChecklist"].get<cloud::List>();
    ASSERT_EQ(checklist.size(), 2u);
    EXPECT_EQ((*checklist[0].get<Map>())["status"], cloud::Value("Received"));
    EXPECT_EQ((*checklist[1].get<Map>())["status"], cloud::Value("Accepted"));
    EXPECT_EQ(onlyStudent()->applicationCases.value(0).casStatus, "CAS issued") << "the session shows it too";
}

// --- Reading a stored document ---

TEST_F(StudentDocumentTest, AbsentProfileMapsGiveTheirDefaultsNotThePreviousValues) {
    signInStudent();
    // These values are in memory before the load, and the seeded document has none of their keys.
    // An absent key must bring back the default, otherwise old values would linger in the session.
    auto student = store->ensureStudent(studentEmail);
    student->notificationPreferences.emailEnabled = false;
    student->budgetPlanner.notes = "kept in memory";
    student->shortlistedUniversityIds = {"u-1"};
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}});
    await(store->loadStudentFromCloud(studentEmail));
    EXPECT_TRUE(student->notificationPreferences.toMap() == records::NotificationPreferenceProfile{}.toMap());
    EXPECT_TRUE(student->budgetPlanner.toMap() == records::BudgetPlannerProfile{}.toMap());
    EXPECT_TRUE(student->shortlistedUniversityIds.isEmpty());
    EXPECT_EQ(student->name, "Sam");
}

TEST_F(StudentDocumentTest, ChecklistKeepsTheSevenDefaultsInOrderThenExtraTasks) {
    signInStudent();
    // The extra task is stored first but must come last, and the number 1 for the travel task is
    // not true, so of the three stored tasks only the GP one counts as done. A number stored as a
    // file name is turned into text: 3 becomes "3".
    seed(Path{"students", studentEmail},
         Map{{"arrivalChecklist",
              Map{{"Extra task", false}, {"Register with a GP", true}, {"Book travel to the UK", 1}}},
             {"uploadedDocuments", Map{{"Transcript", 3}}},
             {"selectedCourseByUniversity", Map{{"u-1", "law"}}}});
    await(store->loadStudentFromCloud(studentEmail));
    auto student = onlyStudent();
    ASSERT_NE(student, nullptr);
    QStringList tasks;
    QStringList done;
    for (const auto& [task, flag] : student->arrivalChecklist) {
        tasks << task;
        if (flag)
            done << task;
    }
    QStringList expected;
    for (const auto& [task, flag] : records::defaultArrivalChecklistStatus())
        expected << task;
    expected << "Extra task";
    EXPECT_EQ(tasks, expected);
    EXPECT_EQ(done, QStringList{"Register with a GP"}) << "only a stored true counts as done";
    EXPECT_EQ(student->uploadedDocuments.value("Transcript"), "3");
    EXPECT_EQ(student->selectedCourseByUniversity.value("u-1"), "law");
}

TEST_F(StudentDocumentTest, AWrongKindStopsTheApplyAtThatKey) {
    signInStudent();
    auto student = store->ensureStudent(studentEmail);
    // Keys are applied in the order name, phone, country. The name is already set when the number
    // stored as phone throws, and the country is not reached. A caller that catches this error
    // holds a partly updated record.
    seed(Path{"students", studentEmail},
         Map{{"name", "Stored"}, {"phone", 447000}, {"countryOfOrigin", "Kenya"}});
    EXPECT_THROW(await(store->loadStudentFromCloud(studentEmail)), records::RecordTypeError);
    EXPECT_EQ(student->name, "Stored");
    EXPECT_EQ(student->countryOfOrigin, "Not set");
}

TEST_F(StudentDocumentTest, ListsOfRecordsSkipNonMapsAndAreSorted) {
    signInStudent();
    // Both record lists are stored in the opposite order to the one expected: updates are sorted
    // newest first (b at 5 before a at 1) and cases by earliest deadline (2 before 9). The string
    // between the updates is dropped without an error.
    seed(Path{"students", studentEmail},
         Map{{"liveUpdates", cloud::List{Map{{"id", "a"}, {"timestamp", stamp(1)}}, "not a map",
                                         Map{{"id", "b"}, {"timestamp", stamp(5)}}}},
             {"applicationCases", cloud::List{Map{{"id", "late"}, {"deadline", stamp(9)}},
                                              Map{{"id", "early"}, {"deadline", stamp(2)}}}},
             {"bookedEventIds", cloud::List{"e1", "e2"}}});
    await(store->loadStudentFromCloud(studentEmail));
    auto student = onlyStudent();
    ASSERT_NE(student, nullptr);
    ASSERT_EQ(student->liveUpdates.size(), 2);
    EXPECT_EQ(student->liveUpdates[0].id, "b");
    ASSERT_EQ(student->applicationCases.size(), 2);
    EXPECT_EQ(student->applicationCases[0].id, "early");
    EXPECT_EQ(student->bookedEventIds.values(), (QStringList{"e1", "e2"}));
}

// --- Loading the signed-in student ---

TEST_F(StudentDocumentTest, LoadReadsTheSubCollectionsInTheirOrders) {
    signInStudent();
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}});
    // Created as 2, 1, 3, so neither the order of creation nor its reverse can pass for a sorted
    // result.
    for (int i : {2, 1, 3}) {
        const QString id = QString("x%1").arg(i);
        seed(Path{"students", studentEmail, "chats", id}, Map{{"text", id}, {"createdAt", stamp(i)}});
        seed(Path{"students", studentEmail, "directMessages", id},
             Map{{"text", id}, {"createdAt", stamp(i)}});
        seed(Path{"students", studentEmail, "staffDocuments", id}, Map{{"uploadedAt", stamp(i)}});
        seed(Path{"students", studentEmail, "communicationLog", id},
             Map{{"summary", id}, {"occurredAt", stamp(i)}});
    }
    QSignalSpy changed(store.get(), &VelmoraStore::changed);
    await(store->loadStudentFromCloud(studentEmail));
    auto student = onlyStudent();
    ASSERT_NE(student, nullptr);
    QStringList chats, messages, shared, log;
    for (const auto& m : student->chatMessages)
        chats << m.text;
    for (const auto& m : student->directMessages)
        messages << m.text;
    for (const auto& d : student->sharedDocuments)
        shared << d.id;
    for (const auto& e : store->communicationLogByStudent().value(studentEmail))
        log << e.summary;
    // Conversations are kept oldest first, while shared documents and the contact log are kept
    // newest first.
    EXPECT_EQ(chats, (QStringList{"x1", "x2", "x3"}));
    EXPECT_EQ(messages, (QStringList{"x1", "x2", "x3"}));
    EXPECT_EQ(shared, (QStringList{"x3", "x2", "x1"}));
    EXPECT_EQ(log, (QStringList{"x3", "x2", "x1"}));
    EXPECT_GE(changed.count(), 2) << "once for ensureStudent, once at the end";
}

TEST_F(StudentDocumentTest, AStudentWithoutADocumentIsWrittenAndNoSubCollectionIsRead) {
    signInStudent();
    // A message in a sub-collection whose parent document does not exist. Its absence from the
    // record afterwards shows that the load wrote the document and did not go on to the chats.
    seed(Path{"students", studentEmail, "chats", "orphan"}, Map{{"text", "orphan"}, {"createdAt", stamp(1)}});
    auto student = store->ensureStudent(studentEmail, {.name = "Sam"});
    await(store->loadStudentFromCloud(studentEmail));
    const auto document = stored(Path{"students", studentEmail});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data["name"], cloud::Value("Sam"));
    EXPECT_EQ(document.data.size(), 34);
    EXPECT_TRUE(student->chatMessages.isEmpty());
}

TEST_F(StudentDocumentTest, ARefusedContactLogLeavesItsEntryAndTheLoadCompletes) {
    signInStudent();
    seed(Path{"students", studentEmail}, Map{{"name", "Sam"}});
    seed(Path{"students", studentEmail, "directMessages", "m1"},
         Map{{"text", "hi"}, {"createdAt", stamp(1)}});
    // A number where the summary's text belongs cannot be read. The same kind of mistake in the
    // student document ends the load with an error; in the contact log it costs just the log.
    seed(Path{"students", studentEmail, "communicationLog", "bad"},
         Map{{"summary", 5}, {"occurredAt", stamp(1)}});
    await(store->loadStudentFromCloud(studentEmail));
    auto student = onlyStudent();
    ASSERT_NE(student, nullptr);
    EXPECT_EQ(student->directMessages.size(), 1);
    EXPECT_FALSE(store->communicationLogByStudent().contains(studentEmail));
}

TEST_F(StudentDocumentTest, AFailedReadEndsTheLoadWithTheError) {
    // Nobody signed in: the document read is refused.
    EXPECT_THROW(await(store->loadStudentFromCloud(studentEmail)), cloud::CloudError);
    // The record is created after the document read, so a refused load leaves no default student
    // in the list.
    EXPECT_TRUE(store->students().isEmpty());
}

TEST_F(StudentDocumentTest, StaffSavesAnyStudentsDocument) {
    signInStaff();
    // Creates the student in memory without a load. The save goes through although the document
    // belongs to someone else, because a staff session may write it.
    auto student = store->studentByEmail(studentEmail);
    student->applicationStage = "Offer";
    await(store->saveStudentToCloud(*student));
    EXPECT_EQ(stored(Path{"students", studentEmail}).data["applicationStage"], cloud::Value("Offer"));
}

} // namespace
