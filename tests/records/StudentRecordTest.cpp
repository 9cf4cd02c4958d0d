/*
 * Pins down how a student record and the smaller records embedded in it start out, change, score
 * and convert to and from cloud maps. Most conversion tests are tables: each row pairs a record or
 * a stored value with the expected result, and one loop runs them. Missing keys fall back to
 * defaults, while a present value of the wrong kind throws, except for budget amounts, which are
 * read leniently. Where a default is the current time, a fixed clock is installed before the first
 * read so that exact comparison is possible.
 */
#include "records/StudentRecord.h"

#include "RecordMapTesting.h"

#include <cmath>
#include <limits>

using namespace cloud;
using namespace records;
using namespace recordtesting;

namespace {

// The phone is the only argument a caller can vary, because it alone earns completion points in an
// otherwise untouched record. With the default number a new student scores 10, with an empty one
// 0.
StudentRecord newStudent(const QString& phone = "+44 7700 900000") {
    return StudentRecord("Ana Silva", "ana@example.com", phone, "Brazil", "September 2026");
}

// Collects the keys in iteration order, so comparing the result checks the order of the checklist
// as well as its content.
QStringList keysOf(const OrderedMap<bool>& map) {
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    return keys;
}

} // namespace

TEST(StudentRecord, NewRecordStartsWithTheDefaultsAndOwnCollections) {
    StudentRecord first = newStudent();
    EXPECT_EQ(first.name, "Ana Silva");
    EXPECT_EQ(first.intake, "September 2026");
    EXPECT_EQ(first.assignedCounselor, "Unassigned");
    EXPECT_EQ(first.applicationStage, "Discovery");
    // Pointers let one loop check three separate members without copying their texts.
    for (const QString* status : {&first.visaStatus, &first.accommodationStatus, &first.jobSupportStatus})
        EXPECT_EQ(*status, "Not started");
    EXPECT_FALSE(first.acceptedPolicies || first.marketingOptIn || first.communityOptIn);
    EXPECT_EQ(first.notificationPreferences, NotificationPreferenceProfile{});
    EXPECT_FALSE(first.budgetPlanner.hasAnyData());
    // The comparison is by exact text and position. Rewording or moving a task changes the key
    // under which its done flag is kept, so this list has to change along with the defaults.
    EXPECT_EQ(keysOf(first.arrivalChecklist),
              (QStringList{"Secure your accommodation plan", "Book travel to the UK",
                           "Set up your UK SIM and mobile data", "Register with a GP",
                           "Open a UK bank account", "Apply for your local travel card or railcard",
                           "Prepare right-to-work or NI number guidance"}));
    for (const auto& [task, done] : first.arrivalChecklist)
        EXPECT_FALSE(done) << task.toStdString();

    // Changing one record's checklist or sets leaves a second record and the defaults alone.
    StudentRecord second = newStudent();
    first.arrivalChecklist.set("Register with a GP", true);
    first.shortlistedUniversityIds.insert("uni-a");
    // Both checks would fail if the collections were shared between records: the task would read
    // as done and the set would hold uni-a.
    EXPECT_FALSE(second.arrivalChecklist.value("Register with a GP"));
    EXPECT_TRUE(second.shortlistedUniversityIds.isEmpty());
    // Asks for the defaults again after the change, which shows that a record works on its own
    // copy and cannot alter what later records start with.
    EXPECT_FALSE(defaultArrivalChecklistStatus().value("Register with a GP"));
}

TEST(StudentRecord, SetsAndMapsKeepTheOrderOfFirstInsertion) {
    StudentRecord student = newStudent();
    // The repeated "a" is ignored and does not move the first one, so four inserts leave three
    // values in the order c, a, b.
    for (const QString id : {"c", "a", "b", "a"})
        student.shortlistedUniversityIds.insert(id);
    EXPECT_EQ(student.shortlistedUniversityIds.values(), (QStringList{"c", "a", "b"}));
    student.shortlistedUniversityIds.remove("a");
    // Removing a value forgets its place. Inserting "a" again puts it at the end, giving c, b, a.
    student.shortlistedUniversityIds.insert("a");
    EXPECT_EQ(student.shortlistedUniversityIds.values(), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(student.shortlistedUniversityIds.contains("b"));

    student.uploadedDocuments.set("Passport", "passport.pdf");
    student.uploadedDocuments.set("CV", "cv.pdf");
    student.uploadedDocuments.set("Passport", "passport-2.pdf"); // replaced in place
    QStringList entries;
    // Iteration yields label and file pairs. Passport stays first although its file was set last,
    // because setting an existing key changes only the value.
    for (const auto& [label, file] : student.uploadedDocuments)
        entries << label + "=" + file;
    EXPECT_EQ(entries, (QStringList{"Passport=passport-2.pdf", "CV=cv.pdf"}));
    student.uploadedDocuments.remove("Passport");
    EXPECT_FALSE(student.uploadedDocuments.contains("Passport"));
    EXPECT_EQ(student.uploadedDocuments.size(), 1);
}

TEST(StudentRecord, CompletionScoreAddsPointsAndStopsAtOneHundred) {
    // Each row holds a change that is applied to a fresh student with a phone number, so scores do
    // not build up from row to row and include the 10 points for the phone unless the change
    // blanks it.
    struct Case {
        const char* name;
        std::function<void(StudentRecord&)> change;
        int score;
    };
    // Fills every scoring area at once to go past the limit. The phone gives 10, a changed stage
    // 10, planner data 10 and a shortlist with a document 40, which leaves 50 of the 120 points
    // for the other five entries.
    const auto everything = [](StudentRecord& s) {
        s.currentCity = "London";
        s.studyInterest = "Law";
        s.budgetRange = "GBP 20k";
        s.shortlistedUniversityIds.insert("uni-a");
        s.selectedCourseByUniversity.set("uni-a", "llb-law");
        s.uploadedDocuments.set("Passport", "passport.pdf");
        s.applicationStage = "Applying";
        s.applicationCases << StudentApplicationCase{};
        s.budgetPlanner.tuitionFee = 1;
    };
    // Expected scores are totals, not gains. A shortlist and a document give 10 + 40 = 50, and a
    // stage spelled "discovery" gives 10 + 10 = 20 because the comparison with the default is
    // case-sensitive. Texts made of blanks earn nothing, neither as phone nor as planner notes.
    const std::vector<Case> cases = {
        {"only the phone", [](StudentRecord&) {}, 10},
        {"blank phone", [](StudentRecord& s) { s.phone = "   "; }, 0},
        {"lower-case stage differs from Discovery",
         [](StudentRecord& s) { s.applicationStage = "discovery"; }, 20},
        {"a shortlist and a document",
         [](StudentRecord& s) {
             s.shortlistedUniversityIds.insert("uni-a");
             s.uploadedDocuments.set("CV", "cv.pdf");
         },
         50},
        {"budget notes of blanks only", [](StudentRecord& s) { s.budgetPlanner.notes = "  "; }, 10},
        {"budget notes", [](StudentRecord& s) { s.budgetPlanner.notes = "x"; }, 20},
        {"everything (120 points)", everything, 100},
    };
    for (const Case& c : cases) {
        StudentRecord student = newStudent();
        c.change(student);
        EXPECT_EQ(student.completionScore(), c.score) << c.name;
    }
    // With no phone nothing else in a new record may score, so the default stage, checklist and
    // empty planner are all worth 0.
    EXPECT_EQ(newStudent("").completionScore(), 0);
}

TEST(StudentEmbeddedRecords, MapFormsKeepKeyOrderAndReadBackEveryField) {
    // Neighbouring switches differ, so reading one from the key next to it would not give back an
    // equal profile.
    NotificationPreferenceProfile preferences{false, true, false, true, false, true, false};

    // Mixes a fractional amount with whole ones. The whole amounts matter for the kind check at
    // the end of the test, since they could otherwise be stored as integers.
    BudgetPlannerProfile budget{9000.5, 12000, 500, 490, 2000, 1100, 750, "Family support"};

    PushSubscriptionRecord push{"token-1", "windows", at(1'700'000'000'001), at(1'700'000'100'002), false};

    StudentUpdateEntry update{"live-update-1", "Offer", "You have an offer", at(1'700'000'000'003), true};

    StudentNotificationEntry notification{"n-1",          "Slot booked", "Monday", at(1'700'000'000'004),
                                          "Consultation", true};

    StaffCourseRecommendation recommendation{"uni-a",
                                             "Uni A",
                                             "llb-law",
                                             "LLB Law",
                                             "staff@velmora.example",
                                             "Sam",
                                             "Strong fit",
                                             at(1'700'000'000'005)};

    StudentApplicationCase applicationCase;
    applicationCase.id = "uni-a-llb-law";
    applicationCase.universityId = "uni-a";
    applicationCase.universityName = "Uni A";
    applicationCase.courseSlug = "llb-law";
    applicationCase.courseName = "LLB Law";
    applicationCase.stage = "Submitted";
    applicationCase.offerStatus = "Conditional";
    applicationCase.depositStatus = "Paid";
    applicationCase.casStatus = "Requested";
    applicationCase.visaStatus = "Preparing";
    applicationCase.deadline = at(1'800'000'000'006);
    applicationCase.lastUpdated = at(1'700'000'000'007);
    // Two items, one with an empty note, so the nested list has to keep its order and its empty
    // texts to read back equal.
    applicationCase.documentChecklist = {{"Passport", "Received", "Scanned"}, {"Transcript", "Pending", ""}};
    applicationCase.statusNote = "Waiting for the university";

    struct Case {
        const char* record;
        // Carries the outcome of a finished conversion: the keys as written and whether the map
        // read back equal. This lets records of different types share one table.
        RoundTrip trip;
        QStringList keys;
    };
    const std::vector<Case> cases = {
        {"NotificationPreferenceProfile",
         roundTrip(preferences),
         {"emailEnabled", "pushEnabled", "consultationAlerts", "documentAlerts", "offerAlerts",
          "supportReplyAlerts", "broadcastAlerts"}},
        {"BudgetPlannerProfile",
         roundTrip(budget),
         {"tuitionFee", "livingCost", "depositAmount", "visaCost", "scholarshipTarget", "monthlyBudget",
          "accommodationBudget", "notes"}},
        {"PushSubscriptionRecord",
         roundTrip(push),
         {"token", "platform", "createdAt", "updatedAt", "enabled"}},
        {"StudentUpdateEntry", roundTrip(update), {"id", "title", "detail", "timestamp", "isRead"}},
        {"StudentNotificationEntry",
         roundTrip(notification),
         {"id", "title", "detail", "createdAt", "kind", "isRead"}},
        {"StaffCourseRecommendation",
         roundTrip(recommendation),
         {"universityId", "universityName", "courseSlug", "courseName", "recommendedByEmail",
          "recommendedByName", "note", "createdAt"}},
        {"StudentApplicationCase",
         roundTrip(applicationCase),
         {"id", "universityId", "universityName", "courseSlug", "courseName", "stage", "offerStatus",
          "depositStatus", "casStatus", "visaStatus", "deadline", "lastUpdated", "documentChecklist",
          "statusNote"}},
        {"ApplicationChecklistItem",
         roundTrip(applicationCase.documentChecklist[0]),
         {"label", "status", "note"}},
    };
    for (const Case& c : cases) {
        // Key order is checked separately from equality, because a record could read back equal
        // from a map whose keys were written in another order.
        EXPECT_EQ(c.trip.keys, c.keys) << c.record;
        EXPECT_TRUE(c.trip.readsBackEqual) << c.record;
    }

    // Amounts are written as reals even when whole or zero; dates as backend timestamps.
    const Map plan = BudgetPlannerProfile{}.toMap();
    // A default planner is all zeros, the case where a writer that picks the kind from the value
    // would most easily produce an integer.
    EXPECT_EQ(plan["tuitionFee"].kind(), Value::Kind::Double);
    EXPECT_EQ(budget.toMap()["livingCost"].kind(), Value::Kind::Double);
    // Dates are built from milliseconds and stored as microseconds, so 1'800'000'000'006 becomes
    // 1'800'000'000'006'000.
    EXPECT_EQ(applicationCase.toMap()["deadline"], Value(Timestamp{1'800'000'000'006'000}));
}

TEST(StudentEmbeddedRecords, EmptyMapsReadAsTheDefaults) {
    // The clock is declared before the object that installs it. Locals are destroyed in reverse
    // order, so the clock outlives its installation.
    FixedClock fixed(nowMicros);
    ScopedClock installed(fixed);

    const NotificationPreferenceProfile preferences = NotificationPreferenceProfile::fromMap({});
    // Push is the one switch that starts off; the other six start on. A document without these
    // keys must not turn push on.
    EXPECT_EQ(preferences, (NotificationPreferenceProfile{true, false, true, true, true, true, true}));

    EXPECT_EQ(BudgetPlannerProfile::fromMap({}), (BudgetPlannerProfile{0, 0, 0, 0, 0, 0, 0, ""}));

    // An empty platform reads as "unknown", but an empty token stays empty, and the subscription
    // counts as enabled unless the map says otherwise.
    EXPECT_EQ(PushSubscriptionRecord::fromMap({}),
              (PushSubscriptionRecord{"", "unknown", now(), now(), true}));

    const StudentNotificationEntry notification = StudentNotificationEntry::fromMap({});
    EXPECT_EQ(notification, (StudentNotificationEntry{"", "", "", now(), "General", false}));

    // The fallback for the staff name is compared exactly, including its letter case, while the
    // staff email has no fallback and stays empty.
    EXPECT_EQ(StaffCourseRecommendation::fromMap({}),
              (StaffCourseRecommendation{"", "", "", "", "", "Velmora staff", "", now()}));

    const StudentApplicationCase applicationCase = StudentApplicationCase::fromMap({});
    for (const QString& text :
         {applicationCase.id, applicationCase.universityId, applicationCase.universityName,
          applicationCase.courseSlug, applicationCase.courseName, applicationCase.statusNote})
        EXPECT_EQ(text, "");
    EXPECT_EQ(applicationCase.stage, "Planning");
    for (const QString& status : {applicationCase.offerStatus, applicationCase.depositStatus,
                                  applicationCase.casStatus, applicationCase.visaStatus})
        EXPECT_EQ(status, "Not started");
    // Without a stored deadline the case is due 2'592'000 seconds after the read, which is 30 x
    // 86'400 or thirty days.
    EXPECT_EQ(applicationCase.deadline, now().addSecs(2'592'000));
    EXPECT_EQ(applicationCase.lastUpdated, now());
    EXPECT_TRUE(applicationCase.documentChecklist.isEmpty());

    EXPECT_EQ(ApplicationChecklistItem::fromMap({}), (ApplicationChecklistItem{"", "Pending", ""}));

    const StudentUpdateEntry update = StudentUpdateEntry::fromMap({});
    EXPECT_EQ(update.title, "");
    EXPECT_EQ(update.detail, "");
    EXPECT_EQ(update.timestamp, now());
    EXPECT_FALSE(update.isRead);
    // With neither id, time nor title stored, the id is built from the time of reading and the
    // empty title, so it is not empty like the other texts.
    EXPECT_EQ(update.id, liveUpdateId(nowMicros, ""));

    // Null values count as missing.
    const Map nulls{{"platform", Value()}, {"enabled", Value()}, {"createdAt", Value()}};
    // Compares against a read of an empty map instead of repeating the defaults. It covers a text,
    // a flag and a date, three kinds that each have their own fallback.
    EXPECT_EQ(PushSubscriptionRecord::fromMap(nulls), PushSubscriptionRecord::fromMap({}));
}

TEST(StudentEmbeddedRecords, WrongKindsFailTheRead) {
    // These wrappers give every reader the same shape, taking a map and dropping the result, so
    // that one table can hold them. Only the exception matters here.
    const auto prefs = [](const Map& m) { NotificationPreferenceProfile::fromMap(m); };
    const auto budget = [](const Map& m) { BudgetPlannerProfile::fromMap(m); };
    const auto push = [](const Map& m) { PushSubscriptionRecord::fromMap(m); };
    const auto update = [](const Map& m) { StudentUpdateEntry::fromMap(m); };
    const auto notification = [](const Map& m) { StudentNotificationEntry::fromMap(m); };
    const auto recommendation = [](const Map& m) { StaffCourseRecommendation::fromMap(m); };
    const auto applicationCase = [](const Map& m) { StudentApplicationCase::fromMap(m); };
    const auto item = [](const Map& m) { ApplicationChecklistItem::fromMap(m); };
    // Each row puts one bad value under one key. Nothing is converted: "true" and 0 are not
    // booleans, and neither a date text nor an integer of seconds is a timestamp. For the planner
    // only the notes appear, since its amounts accept other kinds.
    expectEveryWrongKindFails({
        {"NotificationPreferenceProfile", "emailEnabled", Value("true"), prefs},
        {"NotificationPreferenceProfile", "broadcastAlerts", Value(0), prefs},
        {"BudgetPlannerProfile", "notes", Value(12), budget},
        {"PushSubscriptionRecord", "token", Value(1), push},
        {"PushSubscriptionRecord", "createdAt", Value(1'700'000'000), push},
        {"PushSubscriptionRecord", "enabled", Value("yes"), push},
        {"StudentUpdateEntry", "isRead", Value("false"), update},
        {"StudentUpdateEntry", "title", Value(7), update},
        {"StudentUpdateEntry", "id", Value(7), update},
        {"StudentUpdateEntry", "timestamp", Value("2026-01-01"), update},
        {"StudentNotificationEntry", "kind", Value(List{}), notification},
        {"StudentNotificationEntry", "createdAt", Value(Map{}), notification},
        {"StaffCourseRecommendation", "courseSlug", Value(false), recommendation},
        {"StaffCourseRecommendation", "createdAt", Value("now"), recommendation},
        {"StudentApplicationCase", "deadline", Value("2026-09-01"), applicationCase},
        {"StudentApplicationCase", "documentChecklist", Value(Map{}), applicationCase},
        {"StudentApplicationCase", "stage", Value(2), applicationCase},
        {"ApplicationChecklistItem", "status", Value(true), item},
    });
    // A wrong value inside a checklist map fails the whole case.
    EXPECT_THROW(StudentApplicationCase::fromMap(Map{{"documentChecklist", List{Map{{"label", 3}}}}}),
                 RecordTypeError);
}

TEST(StudentEmbeddedRecords, BudgetAmountsAreReadLeniently) {
    // Text amounts lose everything but digits and dots before they are parsed, so "1,250.50 GBP"
    // becomes 1250.50 and "-300" becomes 300, without its sign. What still does not form a number,
    // such as "1.2.3" or a lone dot, gives 0, as do booleans, null and blanks.
    const std::vector<std::pair<Value, double>> cases = {
        {Value("£12,000"), 12000}, {Value("1,250.50 GBP"), 1250.5},
        {Value("-300"), 300},      {Value("1.2.3"), 0},
        {Value(true), 0},          {Value(), 0},
        {Value(450), 450},         {Value(99.5), 99.5},
        {Value("   "), 0},         {Value("."), 0},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_DOUBLE_EQ(BudgetPlannerProfile::fromMap(Map{{"tuitionFee", stored}}).tuitionFee, expected)
            << toText(stored).toStdString();
}

TEST(StudentEmbeddedRecords, FundingGapAndHasAnyData) {
    struct Case {
        BudgetPlannerProfile plan;
        double gap;
        bool hasData;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The gap is tuition, living cost, deposit and visa cost minus the scholarship target, and
    // never below 0. The first row gives 20500 - 25000, which is held at 0; the second gives 20500
    // - 5000 = 15500. Notes count as data once they hold more than blanks, yet they do not change
    // the gap.
    const std::vector<Case> cases = {
        {{10000, 8000, 2000, 500, 25000, 0, 0, ""}, 0, true},
        {{10000, 8000, 2000, 500, 5000, 0, 0, ""}, 15500, true},
        // Monthly and accommodation budgets are not part of the gap.
        {{0, 0, 0, 0, 0, 900, 700, ""}, 0, true},
        {{0, 0, 0, 0, 0, 0, 0, "  "}, 0, false},
        {{0, 0, 0, 0, 0, 0, 0, "x"}, 0, true},
        {{0, 0, 0, 0, 0, 0, 0, ""}, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.plan.fundingGap(), c.gap)
            << c.plan.tuitionFee << " / " << c.plan.scholarshipTarget;
        EXPECT_EQ(c.plan.hasAnyData(), c.hasData) << c.plan.notes.toStdString();
    }
    // NaN has to come through the lower limit. This depends on how the limit is written:
    // std::max(0.0, gap) would return 0 for a NaN gap, because every comparison with NaN is false.
    EXPECT_TRUE(std::isnan(BudgetPlannerProfile{nan, 0, 0, 0, 0, 0, 0, ""}.fundingGap()));
}

TEST(StudentEmbeddedRecords, AllowsKindConsultsTheSwitchOfTheExactKind) {
    // With every switch off, a kind that is still allowed is one that no switch governs.
    const NotificationPreferenceProfile allOff{false, false, false, false, false, false, false};
    NotificationPreferenceProfile onlyOffers = allOff;
    onlyOffers.offerAlerts = true;
    // Application notifications follow the offer switch, although the names differ. Kinds are
    // matched exactly, so "application" in lower case is unknown, and unknown or empty kinds are
    // let through even with everything off.
    const std::vector<std::tuple<QString, bool, bool>> cases = {
        // kind, allowed with every switch off, allowed with only offer alerts on
        {"General", true, true},        {"Application", false, true},
        {"Consultation", false, false}, {"Documents", false, false},
        {"Support", false, false},      {"Broadcast", false, false},
        {"application", true, true},    {"", true, true},
    };
    for (const auto& [kind, whenAllOff, whenOnlyOffers] : cases) {
        EXPECT_EQ(allOff.allowsKind(kind), whenAllOff) << kind.toStdString();
        EXPECT_EQ(onlyOffers.allowsKind(kind), whenOnlyOffers) << kind.toStdString();
    }
    // The default profile has push switched off, yet a broadcast is allowed: allowsKind looks at
    // the switch for the kind, not at the delivery channel.
    EXPECT_TRUE(NotificationPreferenceProfile{}.allowsKind("Broadcast"));
}

TEST(StudentEmbeddedRecords, LiveUpdateIdIsDerivedFromStoredTimeAndTitle) {
    // The stored time ends in 456 microseconds on purpose. The prefix checked below holds all
    // sixteen digits, so the id has to be built from the full stored value, before any rounding to
    // milliseconds.
    const Map stored{{"timestamp", Timestamp{1'700'000'000'123'456}}, {"title", "Offer received"}};
    FixedClock fixed(nowMicros);
    ScopedClock installed(fixed);
    const QString id = StudentUpdateEntry::fromMap(stored).id;
    EXPECT_TRUE(id.startsWith("live-update-1700000000123456-")) << id.toStdString();
    // Moves the clock between two reads of the same map. The id must not change, or an update
    // without its own id would look like a new one on each read.
    fixed.advance(5'000'000);
    EXPECT_EQ(StudentUpdateEntry::fromMap(stored).id, id);
    // Same time, different title: the hash at the end of the id keeps updates from the same
    // instant apart.
    EXPECT_NE(
        StudentUpdateEntry::fromMap(Map{{"timestamp", Timestamp{1'700'000'000'123'456}}, {"title", "Other"}})
            .id,
        id);

    // Without a stored time the id follows the time of reading.
    const Map untimed{{"title", "Offer received"}};
    const QString first = StudentUpdateEntry::fromMap(untimed).id;
    // The smallest possible step is enough to change the id, because the time of reading takes the
    // place of the missing timestamp.
    fixed.advance(1);
    EXPECT_NE(StudentUpdateEntry::fromMap(untimed).id, first);

    // A stored id is kept, even an empty one.
    EXPECT_EQ(StudentUpdateEntry::fromMap(Map{{"id", ""}, {"title", "x"}}).id, "");
    EXPECT_EQ(StudentUpdateEntry::fromMap(Map{{"id", "u-1"}}).id, "u-1");
    // The hash is the same in every run (a fixed value), not a per-process seed.
    EXPECT_EQ(liveUpdateTitleHash(""), 2166136261u);
    // Changing the hash would change the id derived for every stored update that lacks one, so ids
    // remembered earlier would no longer match.
    EXPECT_EQ(liveUpdateTitleHash("a"), 0xe40c292cu);
}

TEST(StudentEmbeddedRecords, MarkedReadCopiesKeepEveryOtherField) {
    // Starts unread, since a copy of an update that is already read would look the same whether or
    // not the flag was set.
    const StudentUpdateEntry update{"u", "t", "d", at(5), false};
    StudentUpdateEntry expectedUpdate = update;
    expectedUpdate.isRead = true;
    // Called without arguments, copyWith marks the copy as read. The source is const and keeps its
    // own flag.
    EXPECT_EQ(update.copyWith(), expectedUpdate);

    const StudentNotificationEntry notification{"n", "t", "d", at(6), "Support", false};
    StudentNotificationEntry expectedNotification = notification;
    expectedNotification.isRead = true;
    EXPECT_EQ(notification.copyWith(), expectedNotification);
}

TEST(StudentEmbeddedRecords, CaseChecklistSkipsNonMapsAndCountsCompletedDocumentsExactly) {
    // The first entry is plain text, not a map, and is dropped without failing the read. This is
    // looser than a bad value inside an item map, which throws.
    const Map stored{{"documentChecklist", List{"Passport", Map{{"label", "CV"}, {"status", "Received"}},
                                                Map{{"label", "IELTS"}}}}};
    const StudentApplicationCase read = StudentApplicationCase::fromMap(stored);
    // Stops the test here if the size is wrong, because the next lines index into the list. Three
    // stored entries minus the text one leave two, with CV moved up to position 0.
    ASSERT_EQ(read.documentChecklist.size(), 2);
    EXPECT_EQ(read.documentChecklist[0], (ApplicationChecklistItem{"CV", "Received", ""}));
    EXPECT_EQ(read.documentChecklist[1].status, "Pending");

    StudentApplicationCase applicationCase;
    // Only "Received" and "Accepted" count, matched exactly. Lower case, a leading blank,
    // "Verified" and "Pending" do not, so six items give 2.
    for (const QString status : {"Received", "Accepted", "received", "Verified", "Pending", " Accepted"})
        applicationCase.documentChecklist << ApplicationChecklistItem{"doc", status, ""};
    EXPECT_EQ(applicationCase.completedDocuments(), 2);
}
