/*
 * Checks the access decisions of the cloud backend: tables of requests, each with a caller, an
 * operation and a path, are put to an AccessRules object and the answer is compared with the
 * expected one. In the fixture tests a real backend is seeded before each test, and the rules
 * reach it through two callbacks, one that reads a document and one that counts list entries. The
 * rules only answer yes or no and store nothing, so rows of a table do not affect each other;
 * where a test needs other stored data it commits a batch first. Two further tests leave the
 * fixture aside: one maps signed-in accounts to roles, the other sends calls through a checked
 * backend while the signed-in user changes.
 */
#include "TempDataDir.h"

#include "cloud/AccessRules.h"
#include "cloud/Auth.h"
#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/FileKinds.h"

#include <QSet>

using namespace cloud;
using Operation = AccessRequest::Operation;
using Role = Principal::Role;

namespace {

// A default-made principal is the caller who has not signed in, and the tables expect it to be
// refused nearly everything.
const Principal nobody{};
const Principal ann{Role::Student, "ann@example.com"};
const Principal staff{Role::Staff, "advisor@velmora.example"};
// The tables treat this account as a role above staff: it writes the runtime switches, the routing
// settings and the accommodation listings, which the staff principal may not.
const Principal admin{Role::MainAdmin, "admin@velmora.example"};

// Ann's application cases as stored: one that staff moved on, one just opened.
const List annCases{
    Map{{"id", "ucl-cs"},
        {"stage", "Offer"},
        {"casStatus", "CAS issued"},
        {"documentChecklist", List{Map{{"label", "Passport copy"}, {"status", "Pending"}},
                                   Map{{"label", "Personal statement"}, {"status", "Accepted"}}}}},
    Map{{"id", "kcl-law"}},
};

// The documents task of Ann's case, as her application request makes it now.
Map annDocumentsTask() {
    // Integer division drops the microseconds below a whole millisecond and the multiplication
    // restores the unit, so 1,234,567 becomes 1,234,000. The value is taken at call time because
    // the rules refuse a task whose creation time is an hour old; a constant set at program start
    // could age.
    const Timestamp now{Clock::micros() / 1000 * 1000};
    // The deadline lies exactly three days after createdAt, 259,200,000,000 microseconds, and the
    // LL suffix keeps that product in 64 bits, since it does not fit in 32. The student address
    // differs from Ann's sign-in address in letter case and a trailing space, so the rows that
    // accept this task also show that the comparison ignores both.
    return Map{{"title", "Prepare Ann documents"},
               {"assignedToEmail", "advisor@velmora.example"},
               {"deadline", Timestamp{now.micros + 3LL * 24 * 3600 * 1000 * 1000}},
               {"status", "Open"},
               {"priority", "High"},
               {"createdByEmail", "ann@example.com"},
               {"createdAt", now},
               {"lastUpdated", now},
               {"studentEmail", "Ann@Example.com "},
               {"automated", true}};
}

// One row of a table, owning everything its request needs. The request built from it holds plain
// pointers to data and query, so the row must outlive the decision.
struct Case {
    Principal who;
    Operation operation;
    QString path;
    Map data = {};
    std::optional<Query> query = std::nullopt;
};

// Leaves data empty, which allows() turns into a null pointer, so the rules see a read without a
// body.
Case get(Principal who, QString path) {
    return Case{who, Operation::Get, path};
}
// The collection path is given twice, once as the text shown in failure messages and once split at
// the slashes inside the query. The query carries no filter, so it asks for the whole collection.
Case list(Principal who, QString collection) {
    return Case{who, Operation::Query, collection, {}, Query(Path(collection.split('/')))};
}
// Builds a query narrowed by one equality filter. The rules can allow such a query where the bare
// list is refused: Ann may list consultations whose studentEmail is her address, but not all
// consultations.
Case listWhere(Principal who, QString collection, QString field, Value equals) {
    Query query(Path(collection.split('/')));
    // The ordering is there to show that a sort on another field does not spoil a permitted
    // filter.
    query.where(field, equals).orderBy("createdAt", Direction::Descending);
    return Case{who, Operation::Query, collection, {}, query};
}
// Also serves deletes, which pass no data. For Create the path names the collection, as the tables
// use it, while Set, Merge and Delete mostly name a document.
Case write(Principal who, Operation op, QString path, Map data = {}) {
    return Case{who, op, path, data};
}

// Turns a row into text such as "student merge consultations/c-ann", so a failed expectation
// inside a loop tells which row it was.
std::string describe(const Case& c) {
    // Indexed by the numeric value of the role, so the texts must stay in the order of the
    // enumerators. A role added without a text here would read past the end of the array.
    static const char* roles[] = {"nobody", "student", "staff", "main admin"};
    // The same index rule holds for operations: the texts follow the order of
    // AccessRequest::Operation, and a new operation needs its text at the matching position.
    static const char* ops[] = {"get",   "query",    "create", "set", "merge", "delete", "delete collection",
                                "count", "increment"};
    return std::string(roles[int(c.who.role)]) + " " + ops[int(c.operation)] + " " + c.path.toStdString();
}

// The rules over a real data folder holding one document of each kind a rule looks at.
class AccessRulesTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object and calls this for each test, so a commit in one test
    // is not carried into the next through the backend member.
    void SetUp() override {
        // The seed is gathered in one batch and written in a single commit, directly through the
        // backend and without asking the rules under test.
        WriteBatch seed;
        // Several documents exist to make one condition decisive. The two consultations of Ann
        // differ in status, because a scheduled one may be moved and a cancelled one may not. The
        // kcl-law task has an id that fits Ann's own case but names Bob as its student. Bob has
        // booked both events, so ev-full has 1 of 1 places taken and ev-open 1 of 2. Of the two
        // universities, only one is published. The availability document has calendars without
        // slots and no general slot list, which leaves the built-in slots in force.
        seed.set(Path{"consultations", "c-ann"}, Map{{"studentEmail", "ann@example.com"}, {"status", "Scheduled"}})
            .set(Path{"consultations", "c-ann-off"},
                 Map{{"studentEmail", "ann@example.com"}, {"status", "Cancelled"}})
            .set(Path{"supportCases", "s-ann"}, Map{{"studentEmail", "ann@example.com"}, {"status", "Open"}})
            .set(Path{"consultations", "c-bob"}, Map{{"studentEmail", "bob@example.com"}})
            .set(Path{"supportCases", "s-bob"}, Map{{"studentEmail", "bob@example.com"}})
            .set(Path{"referrals", "r-ann"}, Map{{"referrerEmail", "Ann@Example.com"}})
            .set(Path{"communityPosts", "p-bob"}, Map{{"authorEmail", "bob@example.com"}, {"reportCount", 0}})
            .set(Path{"communityPosts", "p-three"},
                 Map{{"authorEmail", "bob@example.com"}, {"reportCount", 3}})
            .set(Path{"communityPosts", "p-ann"}, Map{{"authorEmail", "ann@example.com"},
                                                      {"isHidden", true},
                                                      {"hiddenBy", "advisor@velmora.example"}})
            .set(Path{"students", "ann@example.com"},
                 Map{{"email", "ann@example.com"},
                     {"name", "Ann Lee"},
                     {"assignedCounselor", "advisor@velmora.example"},
                     {"applicationStage", "Discovery"},
                     {"visaStatus", "Planning"},
                     {"staffCourseRecommendations", List{Map{{"courseName", "Law"}}}},
                     {"applicationCases", annCases}})
            .set(Path{"students", "ann@example.com", "directMessages", "m-staff"},
                 Map{{"senderEmail", "advisor@velmora.example"}, {"fromStaff", true}, {"text", "Hello"}})
            .set(Path{"students", "ann@example.com", "directMessages", "m-ann"},
                 Map{{"senderEmail", "ann@example.com"}, {"fromStaff", false}, {"text", "Hi"}})
            .set(Path{"students", "ann@example.com", "communicationLog", "comm-old"},
                 Map{{"studentEmail", "ann@example.com"}, {"summary", "Booked"}})
            .set(Path{"universities", "u-pub"}, Map{{"isPublished", true}})
            .set(Path{"universities", "u-draft"}, Map{{"isPublished", false}})
            .set(Path{"auditTrail", "a-bob"}, Map{{"actorEmail", "bob@example.com"}})
            .set(Path{"appErrors", "e-1"}, Map{{"title", "x"}})
            .set(Path{"staffTasks", "task-ann@example.com-kcl-law-documents"},
                 Map{{"studentEmail", "bob@example.com"}, {"automated", true}})
            .set(Path{"events", "ev-full"}, Map{{"capacity", 1}})
            .set(Path{"events", "ev-open"}, Map{{"capacity", 2}})
            .set(Path{"students", "bob@example.com"}, Map{{"bookedEventIds", List{"ev-full", "ev-open"}}})
            .set(
                Path{"publicConfig", "consultationAvailability"},
                Map{{"guidanceNote", "Bring your CAS."},
                    {"staffCalendars", List{Map{{"staffEmail", "advisor@velmora.example"}, {"slots", List{}}},
                                            Map{{"staffEmail", "amy@velmora.example"}, {"slots", List{}}}}}});
        // Waits for the commit to finish, since the rules read these documents back while
        // deciding.
        await(backend->database().commit(seed));
    }

    // Translates a row into the request form the rules take and returns their verdict. The
    // operation itself is not carried out, so an allowed Set leaves the store as it was.
    bool allows(const Case& c) {
        // Empty data is passed as a null pointer, meaning no body, except for a merge, which keeps
        // its empty map. So the push notification row with {} reaches the rules as a create
        // without data. The pointers refer into the row and are used only during this call.
        const AccessRequest request{c.operation, Path(c.path.split('/')),
                                    c.data.empty() && c.operation != Operation::Merge ? nullptr : &c.data,
                                    c.query ? &*c.query : nullptr};
        return rules.allows(c.who, request);
    }

    // The order of these members matters: each is built from the one before it, and C++
    // initialises them in declaration order and destroys them in reverse. Moving rules or owner
    // above backend would let them refer to something not yet made.
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.open();
    // Gives the callbacks below their direct view of stored data, whoever the caller in a request
    // is.
    EmbeddedOwner owner{*backend};
    // The callbacks capture this and run when a decision needs them, so they see what is stored at
    // that moment, including batches a test commits after set-up. A missing document is handed
    // over as nullopt rather than as an empty map, which lets the rules tell "does not exist" from
    // "exists without fields".
    AccessRules rules{[this](const Path& path) -> std::optional<Map> {
                          const DocumentSnapshot snapshot = owner.read(path);
                          return snapshot.exists ? std::optional<Map>(snapshot.data) : std::nullopt;
                      },
                      [this](const ListCount& count) { return owner.countContaining(count); }};
};

} // namespace

// The permitted side of the rules, grouped by caller. Tightening a rule too far shows up here as a
// refused row.
TEST_F(AccessRulesTest, AllowsWhatEachRoleNeeds) {
    // Uses a slot that no stored document lists, so the booking passes on the built-in offer. The
    // three fields are enough; a topic or creation time is not required.
    const Map annBooking{
        {"studentEmail", "ann@example.com"}, {"status", "Scheduled"}, {"timeSlot", "Monday, 10:00 AM"}};
    // Made once and used for both a Set and a Merge. The Set row stores nothing, so the Merge row
    // also meets an id without a stored task.
    const Map annTask = annDocumentsTask();
    // The filtered lists belong to the rule being tested: Ann gets universities only with
    // isPublished equal to true and consultations only with her own address in studentEmail. Her
    // referral is stored with capital letters in the address and is still readable by her. The
    // last staff rows show that staff may edit universities and read accommodations, while changes
    // to accommodations appear only under the main administrator.
    const Case allowed[] = {
        // Start-up before sign-in.
        get(nobody, "publicConfig/runtimeServices"),
        list(nobody, "testimonials"),
        list(nobody, "incidents"),
        list(nobody, "events"),
        // A student's shared reads.
        get(ann, "publicConfig/consultationAvailability"),
        get(ann, "settings/supportRouting"),
        list(ann, "broadcasts"),
        list(ann, "staff"),
        list(ann, "communityPosts"),
        listWhere(ann, "universities", "isPublished", true),
        listWhere(ann, "accommodations", "isPublished", true),
        listWhere(ann, "jobs", "isPublished", true),
        get(ann, "universities/u-pub"),
        list(ann, "universities/u-pub/courses"),
        // A student's own records.
        get(ann, "students/ann@example.com"),
        write(ann, Operation::Merge, "students/ann@example.com", {{"name", "Ann"}}),
        list(ann, "students/ann@example.com/chats"),
        list(ann, "students/ann@example.com/staffNotes"),
        list(ann, "students/ann@example.com/staffDocuments"),
        write(ann, Operation::Create, "students/ann@example.com/directMessages",
              {{"senderEmail", "ann@example.com"}, {"text", "hi"}, {"fromStaff", false}}),
        write(ann, Operation::Set, "students/ann@example.com/communicationLog/comm-1",
              {{"summary", "x"}, {"studentEmail", "ann@example.com"}}),
        listWhere(ann, "consultations", "studentEmail", "ann@example.com"),
        listWhere(ann, "supportCases", "studentEmail", "ann@example.com"),
        listWhere(ann, "referrals", "referrerEmail", "ann@example.com"),
        get(ann, "consultations/c-ann"),
        get(ann, "referrals/r-ann"),
        write(ann, Operation::Set, "consultations/consultation-9", annBooking),
        write(ann, Operation::Merge, "consultations/c-ann", {{"status", "Cancelled"}}),
        write(ann, Operation::Set, "supportCases/ann-1", {{"studentEmail", "ann@example.com"}, {"status", "Open"}}),
        write(ann, Operation::Set, "communityPosts/g-1",
              {{"authorEmail", "ann@example.com"},
               {"authorLabel", "Ann"},
               {"text", "hello"},
               {"createdAt", ServerTimestamp{}}}),
        // Requests and records a student adds.
        write(ann, Operation::Create, "outboundEmails",
              {{"toEmail", "ann@example.com"}, {"createdBy", "ann@example.com"}}),
        write(ann, Operation::Create, "outboundPushNotifications",
              {{"recipientEmail", "ann@example.com"}, {"createdBy", "ann@example.com"}}),
        write(ann, Operation::Create, "verificationEmailRequests",
              {{"email", "ann@example.com"}, {"createdBy", "ann@example.com"}}),
        write(ann, Operation::Set, "auditTrail/audit-1-x", {{"actorEmail", "ann@example.com"}}),
        write(ann, Operation::Set, "appErrors/e-2", {{"title", "x"}}),
        write(ann, Operation::Set, "appAnalytics/ev-1", {{"label", "x"}}),
        // The documents task of one of the student's own cases, made by an application request.
        write(ann, Operation::Set, "staffTasks/task-ann@example.com-ucl-cs-documents", annTask),
        write(ann, Operation::Merge, "staffTasks/task-ann@example.com-ucl-cs-documents", annTask),
        // Staff.
        list(staff, "students"),
        list(staff, "students/bob@example.com/staffNotes"),
        write(staff, Operation::Set, "students/bob@example.com/staffNotes/note-1", {{"note", "x"}}),
        list(staff, "consultations"),
        list(staff, "leads"),
        list(staff, "auditTrail"),
        list(staff, "universities"),
        write(staff, Operation::Merge, "staff/advisor@velmora.example", {{"mfaSatisfied", true}}),
        write(staff, Operation::Merge, "publicConfig/consultationAvailability", {{"slots", List{}}}),
        write(staff, Operation::Merge, "communityPosts/p-bob", {{"isHidden", true}}),
        write(staff, Operation::Delete, "students/bob@example.com"),
        write(staff, Operation::DeleteCollection, "students/bob@example.com/chats"),
        get(staff, "publicConfig/runtimeServices"),
        write(staff, Operation::Merge, "universities/u-draft", {{"isPublished", true}}),
        list(staff, "accommodations"),
        // The main administrator.
        write(admin, Operation::Merge, "publicConfig/runtimeServices", {{"staffMfaRequired", true}}),
        write(admin, Operation::Set, "accommodations/hall", {{"title", "Hall"}}),
        write(admin, Operation::Merge, "accommodations/hall", {{"title", "Hall"}}),
        write(admin, Operation::Delete, "accommodations/hall"),
        write(admin, Operation::Merge, "settings/supportRouting", {{"assignmentMode", "roundRobin"}}),
        list(admin, "students"),
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
    for (const Case& c : allowed)
        EXPECT_TRUE(allows(c)) << describe(c);
}

// The counterpart of the allowed table: many rows repeat an allowed request with one thing
// altered, such as the caller, the owner, the filter or the operation.
TEST_F(AccessRulesTest, RefusesEverythingElse) {
    // Carries Bob's address, so when Ann sends it she would be creating a booking or support case
    // in another student's name.
    const Map bobBooking{{"studentEmail", "bob@example.com"}};
    // The rows using this vary the task id. The lse-econ id names a case Ann's document does not
    // hold, the id with two adjacent dashes has an empty case part, and the numeric one names no
    // student. The kcl-law id does fit one of her cases, but the task stored under it belongs to
    // Bob.
    const Map annTask{{"studentEmail", "ann@example.com"}, {"automated", true}};
    // Differs from the map above only in the automated flag.
    const Map annManualTask{{"studentEmail", "ann@example.com"}, {"automated", false}};
    // Some refusals turn on small differences. Filtering on isPublished equal to the number 1 is
    // not the same as true, so the list is refused. Filtering on notes with Ann's address does not
    // count as filtering on the owner field. Setting consultation c-bob with Ann's address in the
    // new data fails because the stored document is Bob's. Merging Bob's address into c-ann fails
    // as well, so a record cannot be handed to someone else.
    const Case refused[] = {
        // Nobody signed in reads only what start-up reads, and writes nothing.
        get(nobody, "publicConfig/consultationAvailability"),
        list(nobody, "publicConfig"),
        list(nobody, "staff"),
        list(nobody, "broadcasts"),
        listWhere(nobody, "universities", "isPublished", true),
        get(nobody, "students/ann@example.com"),
        write(nobody, Operation::Set, "appErrors/e-3", {{"title", "x"}}),
        write(nobody, Operation::Create, "outboundEmails", {{"createdBy", ""}}),
        // Another student's records, in every form.
        get(ann, "students/bob@example.com"),
        write(ann, Operation::Merge, "students/bob@example.com", {{"name", "x"}}),
        list(ann, "students"),
        list(ann, "students/bob@example.com/directMessages"),
        write(ann, Operation::Create, "students/bob@example.com/directMessages", {{"text", "x"}}),
        list(ann, "consultations"),
        listWhere(ann, "consultations", "studentEmail", "bob@example.com"),
        listWhere(ann, "consultations", "notes", "ann@example.com"),
        list(ann, "supportCases"),
        list(ann, "referrals"),
        get(ann, "consultations/c-bob"),
        get(ann, "supportCases/s-bob"),
        write(ann, Operation::Set, "consultations/c-bob", {{"studentEmail", "ann@example.com"}}),
        write(ann, Operation::Merge, "consultations/c-bob", {{"status", "Cancelled"}}),
        write(ann, Operation::Merge, "consultations/c-ann", {{"studentEmail", "bob@example.com"}}),
        write(ann, Operation::Set, "consultations/consultation-9", bobBooking),
        write(ann, Operation::Create, "supportCases", bobBooking),
        write(ann, Operation::Delete, "consultations/c-ann"),
        // Read-only and staff-side parts of the student's own records.
        write(ann, Operation::Create, "students/ann@example.com/chats", {{"text", "x"}}),
        write(ann, Operation::Set, "students/ann@example.com/staffNotes/note-1", {{"note", "x"}}),
        write(ann, Operation::Set, "students/ann@example.com/staffDocuments/d-1", {{"title", "x"}}),
        write(ann, Operation::DeleteCollection, "students/ann@example.com/directMessages"),
        // Community: no posts in another's name, no moderation.
        write(ann, Operation::Set, "communityPosts/g-2", {{"authorEmail", "bob@example.com"}}),
        write(ann, Operation::Set, "communityPosts/p-bob", {{"authorEmail", "ann@example.com"}}),
        write(ann, Operation::Merge, "communityPosts/p-bob", {{"isHidden", true}}),
        write(ann, Operation::Merge, "communityPosts/p-bob", {{"reportCount", 1}, {"isPinned", true}}),
        write(ann, Operation::Merge, "communityPosts/p-none", {{"reportCount", 1}}),
        // Queues and records in another's name, and overwrites.
        write(ann, Operation::Create, "outboundEmails", {{"createdBy", "bob@example.com"}}),
        write(ann, Operation::Create, "outboundPushNotifications", {}),
        write(ann, Operation::Set, "auditTrail/a-bob", {{"actorEmail", "ann@example.com"}}),
        write(ann, Operation::Set, "auditTrail/audit-2", {{"actorEmail", "bob@example.com"}}),
        write(ann, Operation::Set, "appErrors/e-1", {{"title", "y"}}),
        // Staff tasks other than the automated documents task of the student's own stored cases.
        write(ann, Operation::Set, "staffTasks/task-ann@example.com-lse-econ-documents", annTask),
        write(ann, Operation::Set, "staffTasks/task-bob@example.com-ucl-cs-documents", annTask),
        write(ann, Operation::Set, "staffTasks/task-ann@example.com-ucl-cs-documents", annManualTask),
        write(ann, Operation::Set, "staffTasks/task-ann@example.com-ucl-cs-documents",
              {{"studentEmail", "bob@example.com"}, {"automated", true}}),
        write(ann, Operation::Set, "staffTasks/task-ann@example.com-ucl-cs-notes", annTask),
        write(ann, Operation::Set, "staffTasks/task-ann@example.com--documents", annTask),
        write(ann, Operation::Set, "staffTasks/task-1700000000000", annTask),
        write(ann, Operation::Merge, "staffTasks/task-ann@example.com-kcl-law-documents", annTask),
        write(ann, Operation::Create, "staffTasks", annTask),
        write(ann, Operation::Delete, "staffTasks/task-ann@example.com-ucl-cs-documents"),
        get(ann, "staffTasks/task-ann@example.com-kcl-law-documents"),
        write(nobody, Operation::Set, "staffTasks/task-ann@example.com-ucl-cs-documents", annTask),
        list(ann, "appErrors"),
        list(ann, "outboundEmails"),
        // The unpublished catalogue and staff data.
        list(ann, "universities"),
        listWhere(ann, "universities", "isPublished", 1),
        get(ann, "universities/u-draft"),
        list(ann, "universities/u-draft/courses"),
        list(ann, "leads"),
        list(ann, "staffTasks"),
        list(ann, "auditTrail"),
        list(ann, "systemBackups"),
        list(ann, "appAnalytics"),
        write(ann, Operation::Merge, "staff/advisor@velmora.example", {{"name", "x"}}),
        write(ann, Operation::Merge, "events/ev-1", {{"title", "x"}}),
        write(ann, Operation::Merge, "publicConfig/runtimeServices", {{"staffMfaRequired", false}}),
        write(ann, Operation::Merge, "settings/supportRouting", {{"assignmentMode", "x"}}),
        // Only the main administrator writes the runtime switches and the routing settings.
        write(staff, Operation::Merge, "publicConfig/runtimeServices", {{"staffMfaRequired", false}}),
        write(staff, Operation::Set, "publicConfig/runtimeServices", {{"staffMfaRequired", false}}),
        write(staff, Operation::Delete, "publicConfig/runtimeServices"),
        write(staff, Operation::Merge, "settings/supportRouting", {{"assignmentMode", "roundRobin"}}),
        write(staff, Operation::DeleteCollection, "publicConfig"),
        write(staff, Operation::DeleteCollection, "settings"),
        // Only the main administrator changes accommodation listings.
        write(staff, Operation::Set, "accommodations/hall", {{"title", "Hall"}}),
        write(staff, Operation::Merge, "accommodations/hall", {{"title", "Hall"}}),
        write(staff, Operation::Delete, "accommodations/hall"),
        write(staff, Operation::Create, "accommodations", {{"title", "Hall"}}),
        write(staff, Operation::DeleteCollection, "accommodations"),
    };
    // A row that is wrongly allowed is named by describe(), which shows role, operation and path
    // but not the data.
    for (const Case& c : refused)
        EXPECT_FALSE(allows(c)) << describe(c);
}

// Inside the student's own records, writes take the form the student's own operations give them.
TEST_F(AccessRulesTest, StudentsOwnRecordsAreWrittenOnlyInTheFormTheirOperationsWrite) {
    // Used bare for a Create and with an added document id for Set, Merge and Delete.
    const QString dm = "students/ann@example.com/directMessages";
    const QString log = "students/ann@example.com/communicationLog";
    const QString own = "students/ann@example.com";
    // The smallest message that passes. The flag must be present as well as false: the row that
    // leaves fromStaff out is refused.
    const Map message{{"senderEmail", "ann@example.com"}, {"text", "hi"}, {"fromStaff", false}};
    // The entry may name a staff member freely; what decides is that studentEmail is the writer's
    // own and that the entry is new.
    const Map logEntry{{"studentEmail", "ann@example.com"}, {"staffEmail", "advisor@velmora.example"}};
    // Holds the moderation fields at their neutral values, which a new post may carry. The rows
    // then change one of them, such as isPinned to true or reportCount to -5, and each change
    // alone gets the post refused.
    const Map post{{"authorEmail", "ann@example.com"},
                   {"authorLabel", "Ann"},
                   {"text", "hello"},
                   {"createdAt", ServerTimestamp{}},
                   {"isHidden", false},
                   {"isPinned", false},
                   {"reportCount", 0},
                   {"hiddenBy", ""}};
    // Takes the map by value, so the base map stays unchanged and each row differs from it in just
    // the named key. An existing key is replaced and a missing one is added.
    const auto with = [](Map map, const QString& key, Value value) {
        map.set(key, std::move(value));
        return map;
    };
    // Varies only the count and keeps the server time. With p-three stored at 3, report(4) is the
    // arithmetically right next value and is refused all the same.
    const auto report = [](Value count) {
        return Map{{"reportCount", std::move(count)}, {"updatedAt", ServerTimestamp{}}};
    };
    // Pairs a request with its expected answer, so allowed and refused variants of one write can
    // stand side by side.
    struct Row {
        Case request;
        bool allowed;
    };
    // For the student's own document the stored values decide. Sending the stored counsellor again
    // is accepted, while naming Ann as her own counsellor is refused. A Set replaces the whole
    // document, so the accepted one repeats the counsellor, visa status, course recommendations
    // and cases. It leaves out applicationStage without harm, which shows that this field is not
    // among the protected ones, and the merge above it changes that field freely.
    const Row rows[] = {
        // Messages: sent as oneself, never as staff, never changed afterwards.
        {write(ann, Operation::Create, dm, message), true},
        {write(ann, Operation::Set, dm + "/m-new", message), true},
        {write(ann, Operation::Create, dm, with(message, "fromStaff", true)), false},
        {write(ann, Operation::Create, dm, with(message, "senderEmail", "advisor@velmora.example")), false},
        {write(ann, Operation::Create, dm, with(message, "senderEmail", "bob@example.com")), false},
        {write(ann, Operation::Create, dm, {{"senderEmail", "ann@example.com"}, {"text", "hi"}}), false},
        {write(ann, Operation::Set, dm + "/m-staff", message), false},
        {write(ann, Operation::Set, dm + "/m-ann", message), false},
        {write(ann, Operation::Merge, dm + "/m-staff", {{"text", "changed"}}), false},
        {write(ann, Operation::Delete, dm + "/m-staff"), false},
        {write(ann, Operation::Delete, dm + "/m-ann"), false},
        // Contact-log entries: added about oneself, never changed afterwards.
        {write(ann, Operation::Set, log + "/comm-2", logEntry), true},
        {write(ann, Operation::Create, log, logEntry), true},
        {write(ann, Operation::Set, log + "/comm-3", with(logEntry, "studentEmail", "bob@example.com")),
         false},
        {write(ann, Operation::Set, log + "/comm-old", logEntry), false},
        {write(ann, Operation::Merge, log + "/comm-old", {{"summary", "x"}}), false},
        {write(ann, Operation::Delete, log + "/comm-old"), false},
        // A report is the backend's increment: even the stored count plus one is never merged.
        {write(ann, Operation::Merge, "communityPosts/p-three", report(4)), false},
        {write(ann, Operation::Merge, "communityPosts/p-ann", report(1)), false},
        {write(ann, Operation::Merge, "communityPosts/p-three", {{"updatedAt", ServerTimestamp{}}}), false},
        // Posts: new, one's own, as posting makes them; a hidden post stays hidden.
        {write(ann, Operation::Set, "communityPosts/g-9", post), true},
        {write(ann, Operation::Set, "communityPosts/g-9", with(post, "isPinned", true)), false},
        {write(ann, Operation::Set, "communityPosts/g-9", with(post, "reportCount", -5)), false},
        {write(ann, Operation::Set, "communityPosts/p-ann", post), false},
        // Requests go to the student only.
        {write(ann, Operation::Create, "outboundEmails",
               {{"toEmail", " Ann@Example.com"}, {"createdBy", "ann@example.com"}}),
         true},
        {write(ann, Operation::Create, "outboundEmails",
               {{"toEmail", "bob@example.com"}, {"createdBy", "ann@example.com"}}),
         false},
        {write(ann, Operation::Create, "outboundEmails",
               {{"toEmail", "advisor@velmora.example"}, {"createdBy", "ann@example.com"}}),
         false},
        {write(ann, Operation::Create, "outboundEmails", {{"createdBy", "ann@example.com"}}), false},
        {write(ann, Operation::Create, "outboundPushNotifications",
               {{"recipientEmail", "bob@example.com"}, {"createdBy", "ann@example.com"}}),
         false},
        {write(ann, Operation::Create, "verificationEmailRequests",
               {{"email", "bob@example.com"}, {"createdBy", "ann@example.com"}}),
         false},
        // The student's document: the student's own fields, the staff-set ones only as stored.
        {write(ann, Operation::Merge, own,
               {{"applicationStage", "Application planning"},
                {"accommodationStatus", "Options selected"},
                {"liveUpdates", List{}},
                {"assignedCounselor", "advisor@velmora.example"},
                {"role", "student"}}),
         true},
        {write(ann, Operation::Set, own,
               {{"email", "ann@example.com"},
                {"assignedCounselor", "advisor@velmora.example"},
                {"visaStatus", "Planning"},
                {"staffCourseRecommendations", List{Map{{"courseName", "Law"}}}},
                {"applicationCases", annCases}}),
         true},
        {write(ann, Operation::Merge, own, {{"assignedCounselor", "ann@example.com"}}), false},
        {write(ann, Operation::Merge, own, {{"visaStatus", "Visa approved"}}), false},
        {write(ann, Operation::Merge, own, {{"jobSupportStatus", "Placed"}}), false},
        {write(ann, Operation::Merge, own, {{"staffCourseRecommendations", List{}}}), false},
        {write(ann, Operation::Merge, own, {{"role", "staff"}}), false},
        {write(ann, Operation::Merge, own, {{"email", "bob@example.com"}}), false},
        // A whole write that leaves a staff-set field out would reset it.
        {write(ann, Operation::Set, own, {{"name", "Ann"}}), false},
    };
    // Prints the data as well, because many rows share the same role, operation and path and would
    // otherwise look alike in the output.
    for (const Row& row : rows)
        EXPECT_EQ(allows(row.request), row.allowed)
            << describe(row.request) << " " << toText(row.request.data).toStdString();

    // A student without a document starts from the initial staff-set values.
    const Principal cy{Role::Student, "cy@example.com"};
    // With no stored document there is nothing to compare with, so the initial values serve as the
    // reference: "Unassigned" and "Not started" pass.
    EXPECT_TRUE(
        allows(write(cy, Operation::Set, "students/cy@example.com",
                     {{"name", "Cy"}, {"assignedCounselor", "Unassigned"}, {"visaStatus", "Not started"}})));
    // The same comparison refuses a real counsellor, since that differs from the initial
    // "Unassigned".
    EXPECT_FALSE(allows(write(cy, Operation::Merge, "students/cy@example.com",
                              {{"assignedCounselor", "lee@velmora.example"}})));
    // Staff change them all.
    EXPECT_TRUE(allows(write(staff, Operation::Merge, own, {{"visaStatus", "Visa approved"}})));
    // Ann's own delete of this message is refused in the table above, so the role alone makes the
    // difference.
    EXPECT_TRUE(allows(write(staff, Operation::Delete, dm + "/m-ann")));
}

// What a student's own records say: what the student's screens write, and nothing else.
TEST_F(AccessRulesTest, StudentsOwnRecordsSayOnlyWhatTheirFlowsWrite) {
    // Ann's document as seeded, with two application cases: ucl-cs at index 0, which staff moved
    // on, and kcl-law at index 1, which holds nothing but its id.
    const QString own = "students/ann@example.com";
    const auto with = [](Map map, const QString& key, Value value) {
        map.set(key, std::move(value));
        return map;
    };
    // Copies the stored cases, changes one key of the case at the index and wraps the full list
    // for a merge. For example, index 1 with casStatus "CAS issued" alters kcl-law and sends
    // ucl-cs exactly as stored. The index must be 0 or 1, because neither the position nor the
    // type of the entry is checked.
    const auto withCase = [&](qsizetype index, const QString& key, Value value) {
        List cases = annCases;
        // The list element is a generic value, so the map is taken out, copied by with() and
        // assigned back.
        cases[size_t(index)] = with(*cases[size_t(index)].get<Map>(), key, std::move(value));
        return Map{{"applicationCases", cases}};
    };
    // Rebuilds both checklist entries of ucl-cs in their stored order. The stored statuses are
    // "Pending" and "Accepted"; passing "Received" and "Accepted" therefore changes only the
    // passport entry, which a student may do, while "Accepted" twice would be the student
    // approving a document.
    const auto checklist = [](const char* passport, const char* statement) {
        return List{Map{{"label", "Passport copy"}, {"status", passport}},
                    Map{{"label", "Personal statement"}, {"status", statement}}};
    };
    // A new case with its opening values. The id is not among the stored cases, so the rules have
    // to judge these values on their own instead of comparing them with a stored case.
    const Map opened{{"id", "lse-econ"},
                     {"stage", "Planning"},
                     {"offerStatus", "Awaiting submission"},
                     {"depositStatus", "Not started"},
                     {"casStatus", "Not started"},
                     {"visaStatus", "Planning"},
                     {"statusNote", "Velmora is preparing this case with you."},
                     {"documentChecklist", List{Map{{"label", "Passport copy"}, {"status", "Pending"}}}}};
    // The new case is appended to the stored ones, because a list in a merge takes the place of
    // the stored list and leaving a case out counts as dropping it.
    List withOpened = annCases;
    withOpened.push_back(opened);
    // Equal to the list above but for one status of the new case, which isolates the rule that a
    // case cannot be opened with a staff decision already in it.
    List withCasIssued = annCases;
    withCasIssued.push_back(with(opened, "casStatus", "CAS issued"));

    // No task is stored under this id, so the Merge rows below are judged as creating the task.
    const QString task = "staffTasks/task-ann@example.com-ucl-cs-documents";
    // Kept as one map so that the rows altering a single field share the same creation time and
    // deadline.
    const Map annTask = annDocumentsTask();
    // Read back from the task rather than from the clock, so times derived from it keep an exact
    // distance to the task's own times.
    const Timestamp created = *annTask["createdAt"].get<Timestamp>();
    // One hour is 3,600,000,000 microseconds, more than a signed 32-bit number holds, hence the LL
    // suffix.
    const Timestamp hourAgo{created.micros - 3600LL * 1000 * 1000};

    // The resolution note is present but empty, which is accepted; with text in it the same case
    // is refused.
    const Map openCase{{"studentEmail", "ann@example.com"}, {"category", "Visa"}, {"status", "Open"},
                       {"resolutionNote", ""}};
    // The creation time is left to the server and the slot is one of the built-in ones, since the
    // seeded availability offers no others.
    const Map booking{{"studentEmail", "ann@example.com"},
                      {"topic", "Visa"},
                      {"timeSlot", "Tuesday, 2:00 PM"},
                      {"status", "Scheduled"},
                      {"createdAt", ServerTimestamp{}}};
    // One changed field together with the server's update time, the form accepted for cancelling
    // or moving a booking. Adding a second change to it, status and slot together, is refused.
    const auto change = [](const char* key, Value value) {
        return Map{{QString::fromLatin1(key), std::move(value)}, {"updatedAt", ServerTimestamp{}}};
    };
    // The digits in the text are deliberate: an ordinary date must pass, while a text with an
    // e-mail address in it is refused as contact details.
    const Map post{{"groupId", "origin-ghana"},   {"authorEmail", "ann@example.com"},
                   {"authorLabel", "Ann"},        {"text", "Anyone flying in on the 20th?"},
                   {"createdAt", ServerTimestamp{}}, {"isHidden", false},
                   {"isPinned", false},           {"reportCount", 0},
                   {"hiddenBy", ""}};
    // Addressed to its creator. Adding a cc, a bcc or a reply address makes it refused for a
    // student, even when the reply address is the student's own.
    const Map email{{"toEmail", "ann@example.com"}, {"templateKind", "welcome"},
                    {"createdBy", "ann@example.com"}, {"status", "queued"}};

    // Adds a reason to each row, since request and data alone would not show which single
    // condition a row is about.
    struct Row {
        Case request;
        bool allowed;
        const char* why;
    };
    // Most rows alter one thing in a request that passes. The deadline moved by one microsecond is
    // refused, so it must match exactly. The hour-old task shifts createdAt, lastUpdated and
    // deadline together, keeping the three days between them, so only its age can be the reason.
    // As assignee the stored counsellor and the main administrator pass, but another staff member
    // does not. For application cases, adding a university name passes, while changing or
    // resetting a staff status does not.
    const Row rows[] = {
        {write(ann, Operation::Delete, own), false, "deleting one's own document"},
        {write(staff, Operation::Delete, own), true, "staff delete a student"},
        // The documents task.
        {write(ann, Operation::Set, task, annTask), true, "the task as a request makes it"},
        {write(ann, Operation::Merge, task, with(annTask, "assignedToEmail", "admin@velmora.example")), true,
         "a session that has not seen the counsellor yet assigns the main administrator"},
        {write(ann, Operation::Merge, task, with(annTask, "status", "Done")), false, "marked done"},
        {write(ann, Operation::Merge, task, {{"status", "Done"}}), false, "marked done alone"},
        {write(ann, Operation::Merge, task, with(annTask, "priority", "Low")), false, "another priority"},
        {write(ann, Operation::Merge, task, with(annTask, "assignedToEmail", "amy@velmora.example")), false,
         "reassigned"},
        {write(ann, Operation::Merge, task, with(annTask, "deadline", Timestamp{created.micros + 1})), false,
         "re-dated"},
        {write(ann, Operation::Merge, task,
               with(with(with(annTask, "createdAt", hourAgo), "lastUpdated", hourAgo), "deadline",
                    Timestamp{hourAgo.micros + 3LL * 24 * 3600 * 1000 * 1000})),
         false, "made an hour ago"},
        // Application cases: staff statuses stay as staff set them.
        {write(ann, Operation::Merge, own, {{"applicationCases", withOpened}}), true, "a case opened"},
        {write(ann, Operation::Merge, own, {{"applicationCases", withCasIssued}}), false,
         "a new case with a staff status"},
        {write(ann, Operation::Merge, own, withCase(0, "universityName", "UCL")), true,
         "the names refreshed"},
        {write(ann, Operation::Merge, own, withCase(1, "casStatus", "CAS issued")), false, "CAS issued"},
        {write(ann, Operation::Merge, own, withCase(0, "casStatus", "Not started")), false,
         "a staff status taken back"},
        {write(ann, Operation::Merge, own, withCase(1, "offerStatus", "Unconditional offer")), false,
         "an offer"},
        {write(ann, Operation::Merge, own, withCase(0, "statusNote", "All done")), false, "a staff note"},
        {write(ann, Operation::Merge, own, withCase(0, "documentChecklist", checklist("Received", "Accepted"))),
         true, "a document received"},
        {write(ann, Operation::Merge, own, withCase(0, "documentChecklist", checklist("Accepted", "Accepted"))),
         false, "a document accepted"},
        {write(ann, Operation::Merge, own, {{"applicationCases", List{annCases[1]}}}), false,
         "a case dropped"},
        {write(ann, Operation::Merge, own, {{"applicationCases", "none"}}), false, "not a list"},
        {write(staff, Operation::Merge, own, withCase(1, "casStatus", "CAS issued")), true, "staff"},
        // Support and privacy cases: opened, never closed by the student.
        {write(ann, Operation::Set, "supportCases/ann-2", openCase), true, "a case opened"},
        {write(ann, Operation::Set, "supportCases/ann-2", with(openCase, "status", "Resolved")), false,
         "opened resolved"},
        {write(ann, Operation::Set, "supportCases/ann-2", with(openCase, "resolutionNote", "Sorted")), false,
         "with a resolution"},
        {write(ann, Operation::Merge, "supportCases/s-ann", {{"status", "Closed"}}), false, "closed"},
        {write(ann, Operation::Set, "supportCases/s-ann", openCase), false, "opened again over itself"},
        // Consultations: booked "Scheduled" for an offered slot; cancelled or moved to an offered slot.
        {write(ann, Operation::Set, "consultations/consultation-1", booking), true, "a built-in slot"},
        {write(ann, Operation::Set, "consultations/consultation-1",
               with(booking, "timeSlot", "Tuesday, 2:00 PM \u00b7 Amy Stone")),
         true, "a built-in slot with an advisor"},
        {write(ann, Operation::Set, "consultations/consultation-1", with(booking, "timeSlot", "Sunday, 3:00 AM")),
         false, "a slot nobody offers"},
        {write(ann, Operation::Set, "consultations/consultation-1", with(booking, "status", "Completed")),
         false, "booked completed"},
        {write(ann, Operation::Merge, "consultations/c-ann", change("status", "Cancelled")), true, "cancelled"},
        {write(ann, Operation::Merge, "consultations/c-ann", change("timeSlot", "Friday, 1:00 PM")), true,
         "moved"},
        {write(ann, Operation::Merge, "consultations/c-ann", change("status", "Completed")), false,
         "completed"},
        {write(ann, Operation::Merge, "consultations/c-ann", change("timeSlot", "Sunday, 3:00 AM")), false,
         "moved to a slot nobody offers"},
        {write(ann, Operation::Merge, "consultations/c-ann-off", change("timeSlot", "Friday, 1:00 PM")), false,
         "a cancelled booking moved"},
        {write(ann, Operation::Merge, "consultations/c-ann", change("notes", "x")), false, "the notes"},
        {write(ann, Operation::Merge, "consultations/c-ann",
               with(change("status", "Cancelled"), "timeSlot", "Friday, 1:00 PM")),
         false, "cancelled and moved at once"},
        {write(ann, Operation::Set, "consultations/c-ann", booking), false, "booked over an existing one"},
        // Community posts.
        {write(ann, Operation::Set, "communityPosts/g-1", post), true, "a post as posting makes it"},
        {write(ann, Operation::Set, "communityPosts/g-1", with(post, "createdAt", created)), false,
         "a time of the student's own"},
        {write(ann, Operation::Set, "communityPosts/g-1", with(post, "authorLabel", "Amy")), false,
         "another name"},
        {write(ann, Operation::Set, "communityPosts/g-1", with(post, "text", "mail me: ann@example.com")),
         false, "contact details"},
        {write(ann, Operation::Set, "communityPosts/g-1", with(post, "text", "  ")), false, "blank"},
        // Outbound e-mails: to the student only, no copies.
        {write(ann, Operation::Create, "outboundEmails", email), true, "an e-mail to oneself"},
        {write(ann, Operation::Create, "outboundEmails", with(email, "cc", "bob@example.com")), false, "cc"},
        {write(ann, Operation::Create, "outboundEmails", with(email, "bcc", List{"bob@example.com"})), false,
         "bcc"},
        {write(ann, Operation::Create, "outboundEmails", with(email, "replyTo", "ann@example.com")), false,
         "a reply address"},
        {write(staff, Operation::Create, "outboundEmails", with(email, "cc", "bob@example.com")), true,
         "staff"},
        // A staff member's own document names the member.
        {write(staff, Operation::Merge, "staff/advisor@velmora.example", {{"email", "Advisor@Velmora.example"}}),
         true, "one's own address"},
        {write(staff, Operation::Merge, "staff/advisor@velmora.example", {{"email", "amy@velmora.example"}}),
         false, "another member's address"},
        {write(staff, Operation::Set, "staff/advisor@velmora.example", {{"email", ""}, {"name", "Amy"}}), false,
         "no address"},
        {write(admin, Operation::Merge, "staff/advisor@velmora.example", {{"email", "amy@velmora.example"}}),
         true, "the main administrator"},
    };
    // The reason and the data go into the failure text, because several rows differ in one nested
    // field only.
    for (const Row& row : rows)
        EXPECT_EQ(allows(row.request), row.allowed)
            << describe(row.request) << ": " << row.why << " " << toText(row.request.data).toStdString();
}

// The offer read at the time of booking: stored slots replace the built-in ones, calendars name their staff.
TEST_F(AccessRulesTest, BookingsAreForSlotsTheStoredOfferHas) {
    // A Set, not a merge: it replaces the whole seeded availability document, so its two calendars
    // without slots are gone.
    WriteBatch offer;
    // Offers one general slot that is available, one that is switched off, and one that exists
    // only in a member's calendar. These are the three ways a label can be found in the stored
    // offer.
    offer.set(Path{"publicConfig", "consultationAvailability"},
              Map{{"slots", List{Map{{"label", "Monday, 9:00 AM"}},
                                 Map{{"label", "Friday, 5:00 PM"}, {"isAvailable", false}}}},
                  {"staffCalendars",
                   List{Map{{"staffEmail", "lee@velmora.example"},
                            {"staffName", "Lee Park"},
                            {"slots", List{Map{{"label", "Tuesday, 1:00 PM"}}}}}}}});
    // Must be finished before the first decision, as the rules look the offer up through the read
    // callback.
    await(backend->database().commit(offer));
    // The part after the middle dot names the advisor. A general slot passes with or without a
    // name, even one that has no calendar. The calendar slot passes only with its member's name:
    // bare, with another name or with an empty name it is refused. "Monday, 10:00 AM" was bookable
    // under the built-in offer in the first test and is not here, because the stored list replaces
    // that offer.
    const struct {
        // A plain C string, so it can also be streamed into the failure message without
        // conversion.
        const char* slot;
        bool allowed;
    } rows[] = {
        {"Monday, 9:00 AM", true},
        {"Monday, 9:00 AM \u00b7 Amy Stone", true},
        {"Tuesday, 1:00 PM \u00b7 Lee Park", true},
        {"Monday, 10:00 AM", false},
        {"Friday, 5:00 PM", false},
        {"Tuesday, 1:00 PM", false},
        {"Tuesday, 1:00 PM \u00b7 Amy Stone", false},
        {"Tuesday, 1:00 PM \u00b7 ", false},
    };
    // Each slot is tried twice, as a new booking and as a move of an existing one, and both must
    // give the same answer.
    for (const auto& row : rows) {
        // The middle dot takes two bytes in UTF-8, so a Latin-1 conversion would turn it into two
        // characters and the separator would not be recognised.
        const QString slot = QString::fromUtf8(row.slot);
        // The same id serves every row, because an allowed request is not stored and the
        // consultation stays new.
        EXPECT_EQ(allows(write(ann, Operation::Set, "consultations/consultation-2",
                               {{"studentEmail", "ann@example.com"}, {"status", "Scheduled"}, {"timeSlot", slot}})),
                  row.allowed)
            << row.slot;
        // Ann's seeded consultation is "Scheduled", the status in which a move is possible, so the
        // slot alone decides.
        EXPECT_EQ(allows(write(ann, Operation::Merge, "consultations/c-ann",
                               {{"timeSlot", slot}, {"updatedAt", ServerTimestamp{}}})),
                  row.allowed)
            << row.slot;
    }
}

// Puts file requests to allowsFile(). Unlike the document rows, these carry what is stored at the
// path in the request itself, so no file has to be put into the store.
TEST_F(AccessRulesTest, FilesFollowTheSameOwnership) {
    using Op = FileRequest::Operation;
    // Begins with the PDF signature, so the content agrees with a .pdf name. Staff may also put it
    // under a .png name, which shows that the match between name and content is asked of students
    // only.
    const QByteArray pdf = "%PDF-1.7";
    // The literal is split because a hex escape takes in all hex digits that follow, and the E of
    // ELF is one: "\x7fE" would be read as a single number too large for a char. The result is the
    // start of an ELF program file.
    const QByteArray program = "\x7f"
                               "ELF\x02\x01";
    // One byte over the limit, the smallest size that must be refused for a student. The same
    // bytes are accepted from staff.
    const QByteArray tooLarge(cloud::maxStudentUploadBytes + 1, 'x');
    const QString byAnn = "ann@example.com";
    const QString byStaff = "lee@velmora.example";
    // A row for file requests, with the optional parts last so that reads and plain puts can leave
    // them out.
    struct FileCase {
        Principal who;
        Op operation;
        QString path;
        bool allowed;
        // Points to one of the arrays above, which live until the end of the test. Null stands for
        // a request without content; a student's put without it is refused.
        const QByteArray* bytes = nullptr;
        // Holds who stored the file. An empty string is a file with no known uploader, which a
        // student may not delete, and nullopt means there is no file, which a student may not
        // delete either.
        std::optional<QString> storedBy = std::nullopt; // set: a file is there
    };
    // For a student, the folder and the uploader must both fit. Ann may delete what she stored in
    // her own folder, but not what staff stored there, nor a file under Bob's folder even if it is
    // recorded as hers. Her put passes only at a free path, so replacing her own cv.pdf is
    // refused. Staff have neither limit in student folders: one row overwrites an existing file
    // with the oversized content.
    const FileCase cases[] = {
        {ann, Op::Put, "students/ann@example.com/documents/cv.pdf", true, &pdf},
        {ann, Op::Read, "students/ann@example.com/documents/cv.pdf", true},
        {ann, Op::Delete, "students/ann@example.com/documents/cv.pdf", true, nullptr, byAnn},
        {ann, Op::Put, "students/ann@example.com/direct_messages/a.pdf", true, &pdf},
        {ann, Op::Read, "students/ann@example.com/staff_documents/offer.pdf", true},
        {ann, Op::Put, "students/ann@example.com/staff_documents/offer.pdf", false, &pdf},
        {ann, Op::Delete, "students/ann@example.com/direct_messages/a.png", true, nullptr, byAnn},
        {ann, Op::Delete, "students/bob@example.com/direct_messages/a.png", false, nullptr, byAnn},
        {ann, Op::Read, "students/bob@example.com/documents/cv.pdf", false},
        {ann, Op::Put, "students/bob@example.com/documents/cv.pdf", false, &pdf},
        // Never over a stored file, not even their own; what staff stored stays.
        {ann, Op::Put, "students/ann@example.com/documents/cv.pdf", false, &pdf, byAnn},
        {ann, Op::Put, "students/ann@example.com/direct_messages/a.pdf", false, &pdf, byStaff},
        {ann, Op::Delete, "students/ann@example.com/direct_messages/a.pdf", false, nullptr, byStaff},
        {ann, Op::Delete, "students/ann@example.com/documents/old.pdf", false, nullptr, ""},
        {ann, Op::Delete, "students/ann@example.com/documents/gone.pdf", false},
        // The store's limits: size, kind, and bytes that say another kind.
        {ann, Op::Put, "students/ann@example.com/documents/big.pdf", false, &tooLarge},
        {ann, Op::Put, "students/ann@example.com/documents/cv.txt", false, &pdf},
        {ann, Op::Put, "students/ann@example.com/direct_messages/cv.pdf", false, &program},
        {ann, Op::Put, "students/ann@example.com/documents/cv.pdf", false},
        {ann, Op::Read, "catalog/universities/logo.png", true},
        {ann, Op::Put, "catalog/universities/logo.png", false, &pdf},
        {ann, Op::Read, "backups/snapshot.json", false},
        {nobody, Op::Read, "catalog/universities/logo.png", false},
        {nobody, Op::Read, "students/ann@example.com/documents/cv.pdf", false},
        {staff, Op::Put, "catalog/universities/logo.png", true, &pdf},
        // Listing pictures: every staff member reads them, only the main administrator changes them.
        {staff, Op::Read, "catalog/accommodations/a1/hall.png", true},
        {staff, Op::Put, "catalog/accommodations/a1/hall.png", false, &pdf},
        {staff, Op::Delete, "catalog/accommodations/a1/hall.png", false, nullptr, byStaff},
        {staff, Op::DeleteFolder, "catalog/accommodations", false},
        {admin, Op::Put, "catalog/accommodations/a1/hall.png", true, &pdf},
        {admin, Op::Delete, "catalog/accommodations/a1/hall.png", true, nullptr, byStaff},
        {staff, Op::Put, "students/bob@example.com/staff_documents/offer.pdf", true, &pdf},
        {staff, Op::Put, "students/bob@example.com/direct_messages/a.pdf", true, &tooLarge, byStaff},
        {staff, Op::Delete, "students/bob@example.com/documents/cv.pdf", true, nullptr, byAnn},
        {admin, Op::Read, "backups/snapshot.json", true},
    };
    for (const FileCase& c : cases) {
        // Bytes and uploader come straight from the row, so each row fully describes the situation
        // the rules see.
        const FileRequest request{c.operation, c.path, c.bytes, c.storedBy};
        // A failure prints "nobody" for a path without a file; a file with an unknown uploader
        // prints an empty name.
        EXPECT_EQ(rules.allowsFile(c.who, request), c.allowed)
            << c.path.toStdString() << " stored by " << c.storedBy.value_or("nobody").toStdString();
    }
}

TEST(Principal, StaffNeedsTheStaffDomainAndAProvisionedStaffAccount) {
    // Principal::of() takes the settings along with the account, so the roles expected below rest
    // on these defaults.
    const Settings settings = Settings::defaults();
    // An empty user is the signed-out state, which is a valid input and gives the Nobody role.
    struct Row {
        std::optional<AuthUser> user;
        Role role;
    };
    // The last flag of the account and the address domain must both point to staff. Rows 2 and 3
    // have the same staff address and differ only in the flag, giving Staff and Student; row 4 has
    // the flag with an outside address and stays a Student. Failing either condition lowers the
    // account to a student and does not raise an error.
    const Row rows[] = {
        {std::nullopt, Role::Nobody},
        {AuthUser{"1", "ann@example.com", "", true, false}, Role::Student},
        {AuthUser{"2", "advisor@velmora.example", "", true, true}, Role::Staff},
        {AuthUser{"3", "advisor@velmora.example", "", true, false}, Role::Student},
        {AuthUser{"4", "ann@example.com", "", true, true}, Role::Student},
        {AuthUser{"5", "admin@velmora.example", "", true, true}, Role::MainAdmin},
    };
    // The user id is printed because two pairs of rows share an address.
    for (const Row& row : rows)
        EXPECT_EQ(Principal::of(row.user, settings).role, row.role)
            << (row.user ? row.user->uid.toStdString() : "none");
}

// Through the application's backend: every call is checked against the signed-in account.
TEST(CheckedBackend, DecidesEveryCallByTheCurrentUser) {
    TempDataDir folder;
    // This backend applies the rules to its own calls, unlike the fixture, where the tests ask the
    // rules directly.
    auto backend = folder.openChecked();
    // Runs a task to its end and reduces the outcome to a text, "ok" or the error code. Only
    // CloudError is caught; another exception leaves the lambda and fails the test.
    auto refusal = [](auto&& task) -> QString {
        try {
            // A task is consumed by waiting for it, so it is moved even though the parameter has a
            // name and would otherwise be passed as an lvalue.
            await(std::move(task));
        } catch (const CloudError& e) {
            // Checked for each error caught, so a refusal must carry this general text and not
            // reveal which rule refused the call.
            EXPECT_EQ(e.message(), "Missing or insufficient permissions.");
            return e.code();
        }
        return "ok";
    };
    // The test never stores this document. The answer is still a refusal and not an empty result,
    // so the caller does not learn whether it exists.
    EXPECT_EQ(refusal(backend->database().get(Path{"students", "bob@example.com"})), "permission-denied");
    // Readable before sign-in, and the read succeeds although this test has not written the
    // document.
    EXPECT_EQ(refusal(backend->database().get(Path{"publicConfig", "runtimeServices"})), "ok");

    // Creating the account also signs it in, which is why the following calls are decided as Ann's
    // without a separate sign-in.
    await(backend->auth().createUserWithEmailAndPassword("ann@example.com", "secret pass"));
    // Her first write of her own document; it may leave the staff-set fields out because nothing
    // is stored yet that the write could reset.
    EXPECT_EQ(refusal(backend->database().set(Path{"students", "ann@example.com"}, Map{{"name", "Ann"}})),
              "ok");
    EXPECT_EQ(refusal(backend->database().get(Path{"students", "bob@example.com"})), "permission-denied");
    // Joins one permitted write with one that is not, to show that a batch is decided as a whole.
    WriteBatch mixed;
    mixed.set(Path{"students", "ann@example.com"}, Map{{"name", "Ann B"}})
        .set(Path{"students", "bob@example.com"}, Map{{"name", "x"}});
    EXPECT_EQ(refusal(backend->database().commit(mixed)), "permission-denied");
    // The name is still "Ann" and not "Ann B", so the permitted half of the refused batch was not
    // applied.
    EXPECT_EQ(await(backend->database().get(Path{"students", "ann@example.com"})).data["name"], Value("Ann"));
    // Storage goes through the same check: the path in her own folder passes and the same file
    // under Bob's folder is refused.
    EXPECT_EQ(refusal(backend->storage().put("students/ann@example.com/documents/cv.pdf", "pdf")), "ok");
    EXPECT_EQ(refusal(backend->storage().put("students/bob@example.com/documents/cv.pdf", "pdf")),
              "permission-denied");

    // The backend object stays the same. Its next decision must follow the account's current
    // state, so a principal remembered from before would be wrong here.
    await(backend->auth().signOut());
    // She could write this very document a moment ago; signed out, she may not even read it.
    EXPECT_EQ(refusal(backend->database().get(Path{"students", "ann@example.com"})), "permission-denied");

    // The unchecked backend is an explicit choice.
    auto unchecked = EmbeddedBackend::openUnchecked(folder.settings());
    // The backend reports which kind it is, so code holding one can tell whether its calls are
    // being decided by the rules.
    EXPECT_FALSE(unchecked->checked());
    // The read refused twice above succeeds here with nobody signed in, which shows that the
    // refusals came from the check and not from the missing document.
    EXPECT_EQ(refusal(unchecked->database().get(Path{"students", "bob@example.com"})), "ok");
}

// Reports, booking counts and advisor documents, each allowed and refused.
TEST_F(AccessRulesTest, ReportsCountsAndStaffDocuments) {
    // The one companion change a student's report may carry: updatedAt, set by the server.
    const Map touched{{"updatedAt", ServerTimestamp{}}};
    // Adds 1 to reportCount. It lives to the end of the test because the request for the case
    // outside a transaction points to it.
    const Increment report{"reportCount", 1, touched};
    // A row for increments, which travel in their own part of the request and not as document
    // data.
    struct IncrementCase {
        Principal who;
        QString path;
        Increment change;
        bool allowed;
        const char* why;
        // Paths of the documents created earlier in the same transaction. The default is Ann's
        // record for p-bob, so rows that leave it out have the required record, and a row with {}
        // is in a transaction that created none.
        QSet<QString> created = {"communityReports/p-bob_ann@example.com"};
    };
    // For a student, all conditions must hold at once: the field is reportCount, the amount is
    // exactly 1, nothing but a server-set updatedAt comes with it, the post exists, and the
    // transaction has created the record joining this post with this student. A record for p-three
    // does not help a report on p-bob. Staff have more room, but the runtime switches stay closed
    // to them even for an increment.
    const IncrementCase increments[] = {
        {ann, "communityPosts/p-bob", report, true, "one more report on another student's post"},
        {ann, "communityPosts/p-bob", {"reportCount", 1}, true, "without the time"},
        {ann, "communityPosts/p-bob", report, false, "without her record of it", {}},
        {ann,
         "communityPosts/p-bob",
         report,
         false,
         "with another's record",
         {"communityReports/p-bob_bob@example.com"}},
        {ann,
         "communityPosts/p-bob",
         report,
         false,
         "with the record of another post",
         {"communityReports/p-three_ann@example.com"}},
        {ann, "communityPosts/p-bob", {"reportCount", 2, touched}, false, "two at once"},
        {ann, "communityPosts/p-bob", {"reportCount", -1, touched}, false, "taking one back"},
        {ann, "communityPosts/p-bob", {"likes", 1, touched}, false, "another number"},
        {ann, "communityPosts/p-bob", {"reportCount", 1, Map{{"isHidden", false}}}, false, "another key"},
        {ann, "communityPosts/p-bob", {"reportCount", 1, Map{{"updatedAt", 5}}}, false, "a time of her own"},
        {ann, "communityPosts/p-none", report, false, "a post that does not exist"},
        {ann, "consultations/c-ann", report, false, "outside the community"},
        {nobody, "communityPosts/p-bob", report, false, "signed out"},
        {staff, "communityPosts/p-bob", report, true, "staff"},
        {staff, "publicConfig/runtimeServices", {"version", 1}, false, "staff on the runtime switches"},
    };
    for (const IncrementCase& c : increments) {
        // The arguments are positional: after operation and path come data, query and count, which
        // an increment leaves null, then the increment and the set of created documents.
        const AccessRequest request{
            Operation::Increment, Path(c.path.split('/')), nullptr, nullptr, nullptr, &c.change, &c.created};
        EXPECT_EQ(rules.allows(c.who, request), c.allowed) << c.why;
    }
    // Leaves the last member out, so the set is null. That means no transaction at all, unlike an
    // empty set, which means a transaction that has created nothing so far.
    const AccessRequest outside{
        Operation::Increment, Path{"communityPosts", "p-bob"}, nullptr, nullptr, nullptr, &report};
    EXPECT_FALSE(rules.allows(ann, outside)) << "outside a transaction";

    // Who reported: one's own record of a post that exists, read by staff only.
    const Map annReport{{"postId", "p-bob"}, {"reporterEmail", "ann@example.com"}};
    // The record's id is the post id, an underscore and the reporter's address. This ties one
    // student to one record per post, and the rules check the id against the fields.
    const Case reports[] = {
        write(ann, Operation::Set, "communityReports/p-bob_ann@example.com", annReport),
        get(staff, "communityReports/p-bob_ann@example.com"),
        list(staff, "communityReports"),
    };
    for (const Case& c : reports)
        EXPECT_TRUE(allows(c)) << describe(c);
    // The first four writes break one link each: an id with Bob's address, a whole record in Bob's
    // name, an id naming another post than postId, and a post that does not exist. A student
    // cannot read or delete even her own record. In the last row the empty address of a signed-out
    // caller fits the id "p-bob_", and it is refused nevertheless.
    const Case notReports[] = {
        write(ann, Operation::Set, "communityReports/p-bob_bob@example.com", annReport),
        write(ann, Operation::Set, "communityReports/p-bob_bob@example.com",
              {{"postId", "p-bob"}, {"reporterEmail", "bob@example.com"}}),
        write(ann, Operation::Set, "communityReports/p-three_ann@example.com", annReport),
        write(ann, Operation::Set, "communityReports/p-none_ann@example.com",
              {{"postId", "p-none"}, {"reporterEmail", "ann@example.com"}}),
        write(ann, Operation::Delete, "communityReports/p-bob_ann@example.com"),
        get(ann, "communityReports/p-bob_ann@example.com"),
        get(ann, "communityReports/p-bob_bob@example.com"),
        list(ann, "communityReports"),
        write(nobody, Operation::Set, "communityReports/p-bob_",
              {{"postId", "p-bob"}, {"reporterEmail", ""}}),
    };
    for (const Case& c : notReports)
        EXPECT_FALSE(allows(c)) << describe(c);

    // A row for count requests, which ask how many documents have a given value in a list field.
    struct CountCase {
        Principal who;
        QString collection;
        QString field;
        bool allowed;
    };
    // A student may count over exactly this pairing, students with bookedEventIds. Changing either
    // the field or the collection refuses it, while staff may count over the other field too.
    const CountCase counts[] = {
        {ann, "students", "bookedEventIds", true},
        {ann, "students", "shortlistedUniversityIds", false},
        {ann, "consultations", "bookedEventIds", false},
        {ann, "students/bob@example.com/directMessages", "bookedEventIds", false},
        {nobody, "students", "bookedEventIds", false},
        {staff, "students", "shortlistedUniversityIds", true},
    };
    for (const CountCase& c : counts) {
        // The event id is the same in all rows and names no seeded event, so the decision does not
        // depend on the event being there.
        const ListCount count{Path(c.collection.split('/')), c.field, "ev-1"};
        // The collection is taken from the count itself, so that the path and the count agree as
        // they would in a real call.
        const AccessRequest request{Operation::Count, count.collection, nullptr, nullptr, &count};
        EXPECT_EQ(rules.allows(c.who, request), c.allowed)
            << describe(Case{c.who, Operation::Count, c.collection}) << " " << c.field.toStdString();
    }
    // A count is no read: the same student may not list what she counts.
    EXPECT_FALSE(allows(listWhere(ann, "students", "bookedEventIds", List{"ev-1"})));

    // An advisor writes their own staff document; another's only the main administrator writes.
    const Map profile{{"name", "Amy"}};
    // The staff rows write the document whose id is the member's own address. For the main
    // administrator the id does not matter, and creating and deleting are allowed as well.
    const Case own[] = {
        write(staff, Operation::Merge, "staff/advisor@velmora.example", profile),
        write(staff, Operation::Set, "staff/advisor@velmora.example", profile),
        write(admin, Operation::Merge, "staff/amy@velmora.example", profile),
        write(admin, Operation::Delete, "staff/amy@velmora.example"),
        write(admin, Operation::Create, "staff", profile),
        list(staff, "staff"),
        get(staff, "staff/amy@velmora.example"),
    };
    for (const Case& c : own)
        EXPECT_TRUE(allows(c)) << describe(c);
    // A Create names only the collection, so there is no id that could match the member's address,
    // and it is refused for staff. The last row has a matching id, but the caller is a student, so
    // the match alone is not enough.
    const Case others[] = {
        write(staff, Operation::Merge, "staff/amy@velmora.example", profile),
        write(staff, Operation::Set, "staff/amy@velmora.example", profile),
        write(staff, Operation::Delete, "staff/amy@velmora.example"),
        write(staff, Operation::Create, "staff", profile),
        write(staff, Operation::DeleteCollection, "staff"),
        write(ann, Operation::Merge, "staff/ann@example.com", profile),
    };
    for (const Case& c : others)
        EXPECT_FALSE(allows(c)) << describe(c);

    // A student's storage folder is removed by staff only.
    using Op = FileRequest::Operation;
    // The folder is the whole storage area of a student; staff may also remove single files in it,
    // as the file table shows.
    EXPECT_TRUE(
        rules.allowsFile(staff, {Op::DeleteFolder, "students/bob@example.com", nullptr, std::nullopt}));
    // Owning the folder is not enough, since it can hold files that staff stored there.
    EXPECT_FALSE(
        rules.allowsFile(ann, {Op::DeleteFolder, "students/ann@example.com", nullptr, std::nullopt}));
    // The subfolder she may upload to and delete her own files from is refused too, so a student
    // removes files one at a time.
    EXPECT_FALSE(rules.allowsFile(
        ann, {Op::DeleteFolder, "students/ann@example.com/documents", nullptr, std::nullopt}));
}

// An event joins a student's bookings only in a booking's transaction, and only while it has a place;
// leaving one is always allowed.
TEST_F(AccessRulesTest, BookingsAreAddedOnlyByTheBookingTransactionWhileAPlaceIsLeft) {
    const QString own = "students/ann@example.com";
    // Its address marks a booking's transaction. It stays empty because a booking, unlike a
    // report, needs no document created beforehand.
    const QSet<QString> none;
    // Asks the rules, as Ann, about writing the given list as her complete bookings. A null
    // transaction pointer stands for a direct write. The data lives inside the call, which is long
    // enough for the pointers in the request.
    const auto booking = [&](Operation operation, List ids, const QSet<QString>* transaction) {
        const Map data{{"bookedEventIds", std::move(ids)}};
        const AccessRequest request{operation, Path(own.split('/')), &data, nullptr, nullptr,
                                    nullptr,   transaction};
        return rules.allows(ann, request);
    };
    // Keeps the list of ids apart from the request, since the lambda above builds the data map and
    // the path.
    struct Row {
        Operation operation;
        List ids;
        bool inTransaction;
        bool allowed;
        const char* why;
    };
    // Both conditions are needed to add an event. ev-open has capacity 2 and one booking, Bob's,
    // so inside a transaction 1 < 2 leaves a place, but a direct write of the same list is
    // refused. ev-full has 1 booking for capacity 1 and is refused even inside a transaction. An
    // unknown event and an entry that is a number are refused too. The empty list adds nothing, so
    // it needs no transaction.
    const Row rows[] = {
        {Operation::Merge, {"ev-open"}, true, true, "the booking's transaction, a place left"},
        {Operation::Merge, {"ev-open"}, false, false, "a direct merge"},
        {Operation::Set, {"ev-open"}, false, false, "a direct whole write"},
        {Operation::Merge, {"ev-full"}, true, false, "no place left"},
        {Operation::Merge, {"ev-none"}, true, false, "no such event"},
        {Operation::Merge, {1}, true, false, "no event identifier"},
        {Operation::Merge, {}, false, true, "leaving every event"},
    };
    // The flag selects between the empty set and null, the two forms by which the rules tell a
    // transaction from a direct write.
    for (const Row& row : rows)
        EXPECT_EQ(booking(row.operation, row.ids, row.inTransaction ? &none : nullptr), row.allowed)
            << row.why;

    // Once stored, the booking is written back as it is, and leaving it stays possible.
    WriteBatch booked;
    // Stored directly, past the rules, which puts ev-full at two bookings for one place. A merge
    // keeps the other fields of Ann's document.
    booked.merge(Path(own.split('/')), Map{{"bookedEventIds", List{"ev-full"}}});
    await(backend->database().commit(booked));
    // Only ids that are new compared with the stored list are examined, so writing ev-full back
    // passes although the event is over its capacity and no transaction is given.
    EXPECT_TRUE(booking(Operation::Merge, {"ev-full"}, nullptr));
    // Removes the stored booking, again without a transaction.
    EXPECT_TRUE(booking(Operation::Merge, {}, nullptr));
    // ev-full is already stored, so ev-open is the one addition. It has a place left, and the
    // refusal comes from the missing transaction.
    EXPECT_FALSE(booking(Operation::Merge, {"ev-full", "ev-open"}, nullptr));
    // Staff change bookings as they need.
    const Map data{{"bookedEventIds", List{"ev-full"}}};
    // Neither the full event nor the missing transaction stops staff, and the student named here
    // has no stored document yet.
    EXPECT_TRUE(
        rules.allows(staff, AccessRequest{Operation::Merge, Path{"students", "cy@example.com"}, &data}));
}

// A member's calendar is theirs to change; another's only the main administrator changes.
TEST_F(AccessRulesTest, StaffChangeOnlyTheirOwnConsultationCalendar) {
    // One document holds the calendars of all members in a single list, so each staff write has to
    // be compared with the stored list entry by entry.
    const QString availability = "publicConfig/consultationAvailability";
    // Differs from the seeded calendar of the same member, which has no slots, so sending it is a
    // real change to the writer's own calendar.
    const Map advisorCalendar{{"staffEmail", "advisor@velmora.example"}, {"slots", List{"Monday"}}};
    // Equal to the stored calendar of the other member; a write that carries it along leaves that
    // calendar untouched.
    const Map amyCalendar{{"staffEmail", "amy@velmora.example"}, {"slots", List{}}};
    // The same member with one slot added, which makes it a change to someone else's calendar when
    // the staff principal sends it.
    const Map amyChanged{{"staffEmail", "amy@velmora.example"}, {"slots", List{"Friday"}}};
    // Wraps a list for the write and adds a guidance note, a field that staff may change along
    // with the calendars.
    const auto calendars = [](List list) {
        return Map{{"staffCalendars", std::move(list)}, {"guidanceNote", "x"}};
    };
    // The stored order is the advisor first and then the other member, and the first row reverses
    // it, so calendars are matched by member and not by position. The second row drops the
    // writer's own calendar, which is theirs to remove. The merge with only a note leaves the
    // calendars as they are. The administrator's merge changes one calendar and drops the other.
    const Case allowed[] = {
        write(staff, Operation::Merge, availability, calendars({amyCalendar, advisorCalendar})),
        write(staff, Operation::Merge, availability, calendars({amyCalendar})),
        write(staff, Operation::Merge, availability, {{"guidanceNote", "Bring your passport."}}),
        write(staff, Operation::Set, availability, calendars({advisorCalendar, amyCalendar})),
        write(admin, Operation::Merge, availability, calendars({amyChanged})),
        write(admin, Operation::Delete, availability),
    };
    // Prints the data, because the merge rows share caller and path and differ only in the
    // calendars.
    for (const Case& c : allowed)
        EXPECT_TRUE(allows(c)) << describe(c) << " " << toText(c.data).toStdString();
    // Since the list is written as a whole, leaving out another member's calendar deletes it and
    // is refused like a change to it. Adding a calendar for a third member is refused too. The Set
    // with only a note would remove all calendars, whereas the same kind of note as a merge is
    // allowed above. Deleting the document would have that effect as well.
    const Case refused[] = {
        write(staff, Operation::Merge, availability, calendars({advisorCalendar, amyChanged})),
        write(staff, Operation::Merge, availability, calendars({advisorCalendar})),
        write(staff, Operation::Merge, availability,
              calendars({advisorCalendar, amyCalendar, Map{{"staffEmail", "new@velmora.example"}}})),
        write(staff, Operation::Set, availability, {{"guidanceNote", "x"}}),
        write(staff, Operation::Delete, availability),
        write(ann, Operation::Merge, availability, {{"guidanceNote", "x"}}),
    };
    // The same output as for the allowed rows, so the two tables can be compared when a rule
    // changes.
    for (const Case& c : refused)
        EXPECT_FALSE(allows(c)) << describe(c) << " " << toText(c.data).toStdString();
}
