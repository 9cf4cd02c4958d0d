/*
 * Follows a student's applications from shortlisting a university, through choosing a course, to
 * asking for applications, and checks the cases, staff tasks, messages and audit entries a request
 * leaves behind. Each fixture test runs a store over a small three-university catalogue and
 * compares the in-memory student record with the backend's documents and its ordered list of
 * writes. Writes pile up until takeWrites() hands them over and empties the list, so a test calls
 * it just before the step it wants to measure. Some tests alter the student record directly, to
 * reach states that the normal calls would refuse.
 */
#include "ChainFixture.h"

#include "store/SeedCatalogue.h"

using cloud::Path;
using records::ApplicationChecklistItem;
using records::Course;
using records::StudentApplicationCase;
using records::University;

namespace {

// The slug that identifies a course in the student record follows from this name: "Computer
// Science" is stored as "computer-science" and "Law" as "law".
Course course(const QString& name, QStringList documents = {}) {
    Course c;
    c.name = name;
    c.documentsRequired = std::move(documents);
    return c;
}

University university(const QString& id, const QString& name, std::vector<Course> courses) {
    University u;
    u.id = id;
    u.name = name;
    u.courses = std::move(courses);
    return u;
}

QStringList labelsOf(const QList<ApplicationChecklistItem>& items) {
    QStringList labels;
    for (const auto& item : items)
        labels.append(item.label);
    return labels;
}

class ApplicationsTest : public ChainFixture {
protected:
    // The untidy entries are deliberate: " CV " with spaces and an empty last one show where
    // document names are cleaned and where they are quoted as they stand. The order UCL, King's
    // College, LSE matters too, because labels are expected in catalogue order.
    ApplicationsTest() {
        StoreTestAccess::setUniversities(
            *store, {university("ucl", "UCL",
                                {course("Computer Science", {"Passport copy", " CV ", "Portfolio", ""}),
                                 course("Law")}),
                     university("kcl", "King's College", {course("Nursing", {"DBS check"})}),
                     university("lse", "LSE", {course("Economics")})});
    }
    // Looks the record up in the store on each call and returns shared ownership, so a change made
    // through the pointer is a change to the store's own student.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    // The identifier must be in the catalogue, since the lookup result is dereferenced unchecked.
    // A course name without a match saves nothing and raises no failure, so a typing mistake shows
    // up only in later expectations.
    void choose(const QString& universityId, const QString& courseName) {
        const University u = *store->universityById(universityId);
        for (const Course& c : u.courses)
            if (c.name == courseName)
                await(store->saveCourseSelectionAndSync(c, student, u));
    }
};

} // namespace

// Goes through three stages: a plain save and removal, a removal that also drops the chosen
// course, and a requested university that nothing can change any more.
TEST_F(ApplicationsTest, theShortlistTogglesForgetsTheCourseAndLeavesRequestedUniversitiesAlone) {
    signInStudent();
    // The leading space and capitals check that the store normalises the address before it looks
    // for the student.
    await(store->toggleShortlistAndSync(" Ann@Example.com", "ucl"));
    EXPECT_TRUE(store->isShortlisted(student, "ucl"));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set appAnalytics"}));
    EXPECT_EQ(store->analyticsEvents().first().type, "university_saved");

    choose("ucl", "Law");
    await(store->toggleShortlistAndSync(student, "ucl"));
    EXPECT_FALSE(store->isShortlisted(student, "ucl"));
    EXPECT_FALSE(ann()->selectedCourseByUniversity.contains("ucl"));
    EXPECT_EQ(store->analyticsEvents().first().type, "university_unsaved");
    await(store->toggleShortlistAndSync(student, "ucl"));
    EXPECT_FALSE(store->selectedCourseForUniversity(student, "ucl")) << "saving again has no course";

    choose("ucl", "Law");
    // From here UCL is requested, which locks both its place on the shortlist and its course.
    await(store->submitApplicationRequestsAndSync(student, {"ucl"}));
    // Empties the list of earlier writes, so that the check below sees only what the refused
    // changes would have written.
    takeWrites();
    const qsizetype events = store->analyticsEvents().size();
    await(store->toggleShortlistAndSync(student, "ucl"));
    store->toggleShortlist(student, "ucl");
    // Tries to swap the locked Law for Computer Science; the stored slug must stay "law", with no
    // write and no analytics event.
    choose("ucl", "Computer Science");
    EXPECT_TRUE(store->isApplicationChoiceLocked(student, "ucl"));
    EXPECT_TRUE(store->isShortlisted(student, "ucl"));
    EXPECT_EQ(ann()->selectedCourseByUniversity.value("ucl"), "law");
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_EQ(store->analyticsEvents().size(), events);
}

TEST_F(ApplicationsTest, choosingACourseShortlistsItsUniversityAndTellsTheStudentWhatItNeeds) {
    signInStudent();
    choose("ucl", "Computer Science");
    EXPECT_TRUE(store->isShortlisted(student, "ucl"));
    EXPECT_EQ(ann()->selectedCourseByUniversity.value("ucl"), "computer-science");
    EXPECT_EQ(
        ann()->liveUpdates.first().detail,
        "You selected Computer Science at UCL. Our team can now review this choice and start application "
        "support.");
    ASSERT_EQ(ann()->notifications.size(), 2);
    EXPECT_EQ(ann()->notifications[0].kind, "Documents");
    // The message joins the raw document list with commas. " CV " keeps its spaces, and the empty
    // last entry leaves a comma followed by two spaces before "once".
    EXPECT_EQ(
        ann()->notifications[0].detail,
        "For Computer Science, Velmora expects to review documents such as Passport copy,  CV , Portfolio,  "
        "once you ask us to proceed.");
    EXPECT_EQ(ann()->notifications[1].title, "Course saved");
    // The comparison covers order as well as number: the three merges of the student come before
    // the audit entry and the analytics event.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "merge students",
                                         "set auditTrail", "set appAnalytics"}));
    EXPECT_EQ(store->auditTrail().first().targetLabel, "UCL · Computer Science");

    // Without required documents only "Course saved" is sent; choosing again runs everything again.
    choose("lse", "Economics");
    // The count goes from 2 to 3 here, then to 4 when the same course is chosen again, because a
    // repeated choice is not filtered out.
    EXPECT_EQ(ann()->notifications.size(), 3);
    choose("lse", "Economics");
    EXPECT_EQ(ann()->notifications.size(), 4);
}

// Expects labels in the order of the catalogue, not in the order the identifiers were added.
TEST_F(ApplicationsTest, labelsFollowTheCatalogueAndSkipWhatItDoesNotHold) {
    auto record = ann();
    for (const char* id : {"lse", "gone", "ucl", "kcl"})
        record->shortlistedUniversityIds.insert(id);
    record->selectedCourseByUniversity.set("ucl", "law");
    // No King's College course has this slug, so the university counts as awaiting a choice
    // although a value is stored.
    record->selectedCourseByUniversity.set("kcl", "retired-course");
    record->selectedCourseByUniversity.set("gone", "anything");
    EXPECT_EQ(store->selectedUniversityCourseLabels(student),
              (QStringList{"UCL · Law", "King's College · awaiting course choice",
                           "LSE · awaiting course choice"}));
    // The map by identifier is stricter than the list above: King's College and LSE have no course
    // that resolves, so only UCL appears.
    EXPECT_EQ(store->selectedUniversityCourseLabelsByUniversityId(student),
              (records::TextMap{{"ucl", "UCL · Law"}}));
    record->applicationRequestUniversityIds.insert("kcl");
    record->applicationRequestUniversityIds.insert("ucl");
    // King's College was requested but its course no longer resolves, so it is left out here
    // instead of being shown as awaiting a choice.
    EXPECT_EQ(store->applicationRequestLabels(student), QStringList{"UCL · Law"});
}

TEST_F(ApplicationsTest, aFirstRequestOpensCasesGivesStaffTasksAndTellsEveryone) {
    signInStudent();
    choose("ucl", "Computer Science");
    choose("kcl", "Nursing");
    store->studentByEmail(student)->shortlistedUniversityIds.insert("lse"); // no course: not accepted
    takeWrites();

    // Of the five identifiers two are accepted: "lse" has no course, the second "ucl" is a repeat
    // and "gone" is not in the catalogue. The accepted ones keep the order in which they were
    // given.
    await(store->submitApplicationRequestsAndSync(" ANN@example.com", {"ucl", "lse", "kcl", "ucl", "gone"}));

    EXPECT_EQ(ann()->applicationRequestUniversityIds, (records::OrderedTextSet{"ucl", "kcl"}));
    EXPECT_EQ(ann()->applicationStage, "Application planning");
    ASSERT_EQ(ann()->applicationCases.size(), 2);
    const StudentApplicationCase& cs = ann()->applicationCases[0];
    EXPECT_EQ(cs.id, "ucl-computer-science");
    EXPECT_EQ(cs.universityName, "UCL");
    EXPECT_EQ(cs.courseName, "Computer Science");
    EXPECT_EQ(cs.offerStatus, "Awaiting submission");
    EXPECT_EQ(cs.visaStatus, "Planning");
    EXPECT_EQ(cs.deadline, now().addDays(30));
    // Four default documents come first. The course then adds "CV", trimmed, and "Portfolio",
    // while its own "Passport copy" is dropped as a repeat, which makes six entries.
    EXPECT_EQ(labelsOf(cs.documentChecklist),
              (QStringList{"Passport copy", "Academic transcripts", "English language evidence",
                           "Personal statement", "CV", "Portfolio"}));

    // The request saves the student three times and records analytics, then writes an audit entry
    // and a task for each of the two cases. The communication log, two emails and a closing audit
    // entry follow. The failure test further down counts its failing write by this order.
    EXPECT_EQ(takeWrites(),
              (QStringList{"merge students", "merge students", "merge students", "set appAnalytics",
                           "set auditTrail", "merge staffTasks", "set auditTrail", "merge staffTasks",
                           "set students/ann@example.com/communicationLog", "add outboundEmails",
                           "add outboundEmails", "set auditTrail"}));
    EXPECT_EQ(
        ann()->liveUpdates.first().detail,
        "You asked Velmora to proceed with: UCL · Computer Science, King's College · Nursing. Staff can now "
        "prepare the application with you.");
    // Several new choices are summed up as a number; a single one is named by its label, as the
    // later-request test expects.
    EXPECT_EQ(store->analyticsEvents().first().label, "2 choices");

    // One task per case, for the staff: a student's own session is no assignee.
    ASSERT_EQ(count(Path{"staffTasks"}), 2);
    const QString taskId = VelmoraStore::applicationDocumentsTaskId(student, "ucl-computer-science");
    EXPECT_EQ(taskId, "task-ann@example.com-ucl-computer-science-documents");
    // Rebuilds the task from the stored document, so the expectations below test what reached the
    // backend and not the store's own list.
    const records::StaffTaskEntry task =
        records::StaffTaskEntry::fromMap(taskId, stored(Path{"staffTasks", taskId}).data);
    EXPECT_EQ(task.title, "Prepare Ann Lee documents");
    // The task text names only the first five of the six checklist entries, so "Portfolio" is
    // missing here although it is on the case.
    EXPECT_EQ(task.detail,
              "Review UCL · Computer Science and check: Passport copy, Academic transcripts, English "
              "language evidence, Personal statement, CV.");
    EXPECT_EQ(task.assignedToEmail, "admin@velmora.example");
    EXPECT_EQ(task.assignedToName, "Velmora Team");
    EXPECT_EQ(task.createdByEmail, student);
    // The creator's name is the part of the address before the @ sign, unlike the task title,
    // which uses the student's full name.
    EXPECT_EQ(task.createdByName, "ann");
    EXPECT_EQ(task.deadline, now().addDays(3));
    EXPECT_EQ(task.priority, "High");
    EXPECT_TRUE(task.automated);
    EXPECT_EQ(task.studentEmail, student);

    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.summary, "Student asked Velmora to proceed with 2 university-course choices.");
    EXPECT_EQ(log.staffEmail, student);
    QList<cloud::Map> emails;
    for (const auto& d : documents(Path{"outboundEmails"}))
        emails.append(d.data);
    ASSERT_EQ(emails.size(), 2);
    // Picks the email by its template, so the test does not depend on the order in which the
    // collection returns the two documents.
    const cloud::Map& missing =
        emails[0]["templateKind"] == cloud::Value("missing_documents") ? emails[0] : emails[1];
    // The choices cover both cases, but the documents are the six on the UCL checklist; the "DBS
    // check" that Nursing requires does not appear.
    EXPECT_EQ(missing["context"],
              cloud::Value(
                  cloud::Map{{"choices", "UCL · Computer Science, King's College · Nursing"},
                             {"documents", "Passport copy, Academic transcripts, English language evidence, "
                                           "Personal statement, CV, Portfolio"}}));
    EXPECT_EQ(store->auditTrail().first().detail,
              "Requested applications: UCL · Computer Science, King's College · Nursing.");
}

TEST_F(ApplicationsTest, aLaterRequestNamesOnlyTheNewChoiceAndRefreshesEveryCaseWithoutResettingIt) {
    signInStudent();
    choose("ucl", "Law");
    await(store->submitApplicationRequestsAndSync(student, {"ucl"}));
    // Staff record an offer, which the student's session loads.
    cloud::Map document = studentDocument();
    // Edits a copy of the first stored case and keeps its other fields. The dereferences need the
    // document to hold a list whose first element is a map, which the request above has just
    // saved.
    cloud::Map offered = *(*document["applicationCases"].get<cloud::List>())[0].get<cloud::Map>();
    offered.set("offerStatus", "Offer received");
    document.set("applicationCases", cloud::List{offered});
    seed(Path{"students", student}, document);
    await(store->loadStudentFromCloud(student));
    // Changed in memory only, to show that a later request refreshes the name from the catalogue
    // but leaves the offer status alone.
    ann()->applicationCases[0].universityName = "Old name";
    ann()->applicationStage = "Offer stage";
    // The clock counts microseconds, so this is one hour. now() stays at the starting time, which
    // is why the refreshed case is expected 3600 seconds after it while its deadline keeps the
    // original 30 days.
    clock.advance(3'600'000'000);
    choose("kcl", "Nursing");

    // UCL was requested before, so only King's College is counted and the result is 1, even though
    // both cases are refreshed.
    EXPECT_EQ(await(store->submitApplicationRequestsAndSync(student, {"ucl", "kcl"})), 1)
        << "only the new choice counts as sent";
    EXPECT_EQ(ann()->applicationStage, "Offer stage") << "the stage moves from Discovery only";
    ASSERT_EQ(ann()->applicationCases.size(), 2);
    EXPECT_EQ(ann()->applicationCases[0].offerStatus, "Offer received");
    EXPECT_EQ(ann()->applicationCases[0].universityName, "UCL");
    EXPECT_EQ(ann()->applicationCases[0].lastUpdated, now().addSecs(3600));
    EXPECT_EQ(ann()->applicationCases[0].deadline, now().addDays(30));
    EXPECT_EQ(ann()->liveUpdates.first().detail, "You asked Velmora to proceed with: King's College · "
                                                 "Nursing. Staff can now prepare the application with "
                                                 "you.");
    EXPECT_EQ(store->analyticsEvents().first().label, "King's College · Nursing");
    // The log counts the whole request, here 2, while the live update and the analytics event
    // speak only of the new choice.
    EXPECT_EQ(store->communicationLogForStudent(student).first().summary,
              "Student asked Velmora to proceed with 2 university-course choices.");
    EXPECT_EQ(count(Path{"staffTasks"}), 2) << "the first task is replaced, not repeated";

    // Nothing new: only the student is saved.
    takeWrites();
    // None of the three can be new: "ucl" is already requested, "lse" has no course and "missing"
    // is unknown. The result is 0, and no task, email or log entry is written.
    EXPECT_EQ(await(store->submitApplicationRequestsAndSync(student, {"ucl", "lse", "missing"})), 0);
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});
}

// A case identifier is the same for every student who picks the same course, so the address has to
// be part of the task identifier; otherwise the second student's task would replace the first.
TEST_F(ApplicationsTest, twoStudentsWithACaseForTheSameCourseKeepTheirOwnTasks) {
    EXPECT_NE(VelmoraStore::applicationDocumentsTaskId("ann@example.com", "ucl-law"),
              VelmoraStore::applicationDocumentsTaskId("bob@example.com", "ucl-law"));
    signInStaff();
    for (const char* email : {"ann@example.com", "bob@example.com"}) {
        // Sets the record directly because choose() works only for the fixture's one student.
        store->studentByEmail(email)->shortlistedUniversityIds.insert("ucl");
        store->studentByEmail(email)->selectedCourseByUniversity.set("ucl", "law");
        await(store->submitApplicationRequestsAndSync(email, {"ucl"}));
    }
    EXPECT_EQ(count(Path{"staffTasks"}), 2);
    EXPECT_EQ(store->staffTasks().size(), 2);
    // In a staff session the task goes to the signed-in staff member, created by them.
    EXPECT_EQ(store->staffTasks().first().assignedToEmail, staff);
    EXPECT_EQ(store->staffTasks().first().createdByName, "lee");
}

TEST_F(ApplicationsTest, theTaskGoesToTheCounsellorWhenTheStudentHasOne) {
    signInStudent();
    records::StaffAdvisor amy;
    amy.email = "amy@velmora.example";
    amy.name = "Amy Chen";
    // The student holds only the counsellor's address; the name on the task is found by matching
    // that address, trimmed and in lower case, with this list.
    StoreTestAccess::setStaffAdvisors(*store, {amy});
    // Staff assigned the counsellor; the student's own saves write it back as stored.
    seed(cloud::Path{"students", student}, cloud::Map{{"assignedCounselor", " Amy@Velmora.example"}});
    ann()->assignedCounselor = " Amy@Velmora.example";
    choose("lse", "Economics");
    await(store->submitApplicationRequestsAndSync(student, {"lse"}));
    EXPECT_EQ(store->staffTasks().first().assignedToEmail, "amy@velmora.example");
    EXPECT_EQ(store->staffTasks().first().assignedToName, "Amy Chen");
}

TEST_F(ApplicationsTest, aFailedTaskWriteEndsTheRequestWithTheCasesAndLockKept) {
    signInStudent();
    choose("ucl", "Law");
    // Set after choose(), so that the count starts with the request's own writes.
    failWrite(6); // sync save, live update, notification, analytics, task audit, task document
    EXPECT_EQ(failure(store->submitApplicationRequestsAndSync(student, {"ucl"})), "aborted");
    // The lock and the case are set before the tasks are written, so they outlast the failure; the
    // emails come later and are never reached.
    EXPECT_TRUE(store->isApplicationChoiceLocked(student, "ucl"));
    EXPECT_EQ(ann()->applicationCases.size(), 1);
    EXPECT_EQ(count(Path{"staffTasks"}), 0);
    EXPECT_EQ(count(Path{"outboundEmails"}), 0);
    EXPECT_EQ(store->staffTasks().size(), 1) << "the in-memory list keeps the saved task";
}

// The first university is known only to the built-in seed and the second to neither source, so
// each takes a different fallback.
TEST_F(ApplicationsTest, casesOfUniversitiesTheCatalogueLacksUseTheSeedOrAPlaceholder) {
    signInStudent();
    const University& seed = universityRepository().first();
    auto record = ann();
    // Added straight to the requested set and synchronised directly, since a submitted request
    // drops identifiers that the catalogue does not hold.
    record->applicationRequestUniversityIds.insert(seed.id);
    record->selectedCourseByUniversity.set(seed.id, seed.courses.front().slug());
    record->applicationRequestUniversityIds.insert("unknown-uni");
    await(store->syncApplicationCasesForRequestedUniversities(student));
    ASSERT_EQ(record->applicationCases.size(), 2);
    EXPECT_EQ(record->applicationCases[0].universityName, seed.name);
    EXPECT_EQ(record->applicationCases[0].courseName, seed.courses.front().name);
    // With no course to take a slug from, the identifier ends in "application" and the slug stays
    // empty.
    EXPECT_EQ(record->applicationCases[1].id, "unknown-uni-application");
    EXPECT_EQ(record->applicationCases[1].universityName, "unknown-uni");
    EXPECT_EQ(record->applicationCases[1].courseName, "Selected course");
    EXPECT_EQ(record->applicationCases[1].courseSlug, "");
}

TEST(ApplicationChecklist, defaultsThenTheCoursesDocumentsWithoutRepeatsSixAtMost) {
    EXPECT_EQ(labelsOf(VelmoraStore::defaultChecklistForStudentApplication(std::nullopt)),
              (QStringList{"Passport copy", "Academic transcripts", "English language evidence",
                           "Personal statement"}));
    // Four defaults leave room for two more. "Passport copy" is a repeat, "Portfolio" is trimmed
    // and added, and "passport copy" counts as different because the comparison respects case.
    // That makes six, so "CV" and "Reference" are cut.
    const auto checklist = VelmoraStore::defaultChecklistForStudentApplication(
        course("X", {"Passport copy", " Portfolio ", "passport copy", "CV", "Reference"}));
    EXPECT_EQ(labelsOf(checklist),
              (QStringList{"Passport copy", "Academic transcripts", "English language evidence",
                           "Personal statement", "Portfolio", "passport copy"}));
    EXPECT_EQ(checklist.first(), (ApplicationChecklistItem{"Passport copy", "Pending", ""}));
}

TEST_F(ApplicationsTest, casesAreListedByDeadlineWithTiesInStoredOrder) {
    auto record = ann();
    // Builds a case with only an identifier and a deadline, the two values this test looks at.
    auto at = [&](const char* id, int days) {
        StudentApplicationCase c;
        c.id = id;
        c.deadline = now().addDays(days);
        return c;
    };
    // The two ties are stored apart, with "early" between them, so the expected order needs a sort
    // that keeps equal deadlines in stored order.
    record->applicationCases = {at("late", 9), at("tie-a", 2), at("early", 1), at("tie-b", 2)};
    QStringList ids;
    for (const auto& c : store->applicationCasesForStudent(" ANN@example.com"))
        ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{"early", "tie-a", "tie-b", "late"}));
    // The record still begins with "late", so listing sorts a copy and leaves the stored order as
    // it was.
    EXPECT_EQ(record->applicationCases.first().id, "late");
}
