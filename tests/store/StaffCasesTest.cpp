/*
 * Checks what follows when staff change a student's cases, course recommendations or overall
 * status: the local record, the order of the backend writes and the queued e-mails. A test edits
 * or saves through the store, then takes the list of writes, reads the stored student or looks at
 * the newest log entries. The order matters, since a failed write stops the ones after it while
 * the local change stays. Stores without a backend run beside the online one to show which parts
 * of a chain happen locally.
 */
#include "ChainFixture.h"

#include "records/MapReader.h"

using cloud::Path;
using records::ApplicationChecklistItem;
using records::StudentApplicationCase;

namespace {

// Sets just the two fields that counsellor matching and display names are tested with; the rest
// keep their defaults.
records::StaffAdvisor advisor(const QString& email, const QString& name) {
    records::StaffAdvisor a;
    a.email = email;
    a.name = name;
    return a;
}

class StaffCasesTest : public ChainFixture {
protected:
    // Returns the store's shared record, not a copy. A test can prepare local state by assigning
    // through it, which by itself writes nothing to the backend.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    // Seven checklist items, of which one is received and six are open ("Pending" or "Requested").
    // Six is one more than a missing-documents e-mail lists, so the limit of five shows in the
    // expected texts. Offer, CAS and visa status are left for the tests to set.
    StudentApplicationCase applicationCase(const QString& stage = "Planning") {
        StudentApplicationCase c;
        c.id = "ucl-law";
        c.universityId = "ucl";
        c.universityName = "UCL";
        c.courseSlug = "law";
        c.courseName = "Law";
        c.stage = stage;
        c.documentChecklist = {
            {"Passport copy", "Pending", ""},      {"Academic transcripts", "Received", ""},
            {"English evidence", "Requested", ""}, {"Personal statement", "Pending", ""},
            {"Reference", "Pending", ""},          {"CV", "Pending", ""},
            {"Portfolio", "Requested", ""},
        };
        c.statusNote = "Waiting for the transcript";
        return c;
    }
    // The e-mails queued so far, in order: template kind and context as "key=value" texts.
    QStringList queuedEmails() {
        // Goes through the recorded additions and skips other queues. The record is not emptied
        // between calls, so later checks cut off the part they have already seen with mid().
        QStringList emails;
        for (const auto& [queue, data] : added) {
            if (queue != "outboundEmails")
                continue;
            QStringList context;
            for (const auto& [key, value] : records::readTextMap(data, "context"))
                context.append(key + "=" + value);
            emails.append(records::readText(data, "templateKind") + " " + context.join("; "));
        }
        return emails;
    }
    // Counts the stored documents and so confirms independently of the recorded additions how many
    // e-mails there are.
    qsizetype emailCount() { return count(Path{"outboundEmails"}); }
    void save(const StudentApplicationCase& c) {
        // Time moves before each save, so the stamp of a save differs from that of the one before.
        clock.advance(1000);
        await(store->updateApplicationCaseAndSync(" ANN@example.com ", c));
    }
    static QString mainAdmin() { return cloud::Settings::current().mainAdminEmail(); }
    // The account has to exist before it can sign in. The address comes from the settings, as the
    // main administrator's rights depend on that address.
    void signInMainAdmin() {
        provision(mainAdmin(), true, QStringLiteral("Main Admin"));
        signIn(mainAdmin());
    }
    // All the statuses are fixed, so in the tests below the address and the counsellor alone
    // decide whether an update is accepted.
    static VelmoraStore::StudentCaseDraft caseUpdate(const QString& email, const QString& counselor) {
        return {.studentEmail = email,
                .applicationStage = "Offer received",
                .counselor = counselor,
                .visaStatus = "In progress",
                .accommodationStatus = "Completed",
                .jobSupportStatus = "Awaiting student"};
    }
};

} // namespace

TEST_F(StaffCasesTest, aNewCaseRunsTheChainAndQueuesEveryTriggerItAlreadyHolds) {
    signInStaff();
    // The new case already meets every condition: submitted, offer received, CAS issued, visa
    // approved and open checklist items. A new case has no earlier state to compare with, so each
    // condition counts as newly reached and five e-mails are queued.
    StudentApplicationCase c = applicationCase("Submitted");
    c.offerStatus = "Offer received";
    c.casStatus = "Issued";
    c.visaStatus = "Approved";
    save(c);

    ASSERT_EQ(ann()->applicationCases.size(), 1);
    EXPECT_EQ(ann()->applicationCases.first(), c) << "appended unchanged";
    // The student is saved first, then the contact log, the audit trail and analytics, and the
    // e-mails come last. A student is thus not told by e-mail of a change whose saving failed.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students",
                                         "set students/ann@example.com/communicationLog", "set auditTrail",
                                         "set appAnalytics", "add outboundEmails", "add outboundEmails",
                                         "add outboundEmails", "add outboundEmails", "add outboundEmails"}));
    // Six items are open, but the last text names five: the list stops at CV and leaves out
    // Portfolio.
    EXPECT_EQ(
        queuedEmails(),
        (QStringList{"application_submitted choices=UCL · Law", "offer_received university=UCL; course=Law",
                     "visa_next_steps stage=CAS issued", "arrival_checklist stage=Visa approved",
                     "missing_documents choices=UCL · Law; documents=Passport copy, English evidence, "
                     "Personal statement, Reference, CV"}));
    EXPECT_EQ(ann()->liveUpdates.first().detail, "UCL · Law is now at submitted.");
    EXPECT_EQ(
        ann()->notifications.first().detail,
        "UCL has been updated to submitted. Review the latest checklist and next steps in your profile.");
    const auto log = store->communicationLogForStudent(student).first();
    EXPECT_EQ(log.staffEmail, staff);
    EXPECT_EQ(log.staffName, "Velmora Team") << "no advisor record for the signed-in member";
    EXPECT_EQ(log.summary, "Application tracker updated for UCL · Law.");
    EXPECT_EQ(log.nextStep, "Waiting for the transcript");
    EXPECT_EQ(store->auditTrail().first().detail,
              "Stage Submitted, offer Offer received, CAS Issued, visa Approved.");
    EXPECT_EQ(store->analyticsEvents().first().context.value("studentEmail"), student);
}

TEST_F(StaffCasesTest, savingAgainQueuesOnlyWhatNewlyReachesItsTrigger) {
    signInStaff();
    // One case object is changed step by step and saved again, so each save is compared with the
    // stored one before it. The e-mail count runs 1, 1, 2, 2, 4, 5, 5.
    StudentApplicationCase c = applicationCase();
    save(c);
    EXPECT_EQ(emailCount(), 1) << "a new case with open items: the missing-documents e-mail";

    save(c);
    EXPECT_EQ(emailCount(), 1) << "nothing changed";
    EXPECT_EQ(ann()->applicationCases.first().lastUpdated,
              cloud::toDateTime(cloud::Timestamp{clock.nowMicros()}))
        << "a stored case is stamped now";

    // The checklist is the same as before, so this save adds the submission e-mail and no new one
    // about documents.
    c.stage = "Submitted";
    save(c);
    EXPECT_EQ(emailCount(), 2);
    save(c);
    EXPECT_EQ(emailCount(), 2) << "already submitted: no second request";

    // Two changes in one save give two e-mails. With the passport received, five items are open,
    // so Portfolio now fits into the list.
    c.offerStatus = "Offer received";
    c.documentChecklist[0].status = "Received";
    save(c);
    // The first two e-mails, for missing documents and the submission, were covered by the counts
    // above and are skipped.
    EXPECT_EQ(
        queuedEmails().mid(2),
        (QStringList{"offer_received university=UCL; course=Law",
                     "missing_documents choices=UCL · Law; documents=English evidence, Personal statement, "
                     "Reference, CV, Portfolio"}));
    c.documentChecklist[0].note = "Checked";
    save(c);
    EXPECT_EQ(emailCount(), 5) << "a changed note is a changed checklist";

    // The checklist has changed again, but a changed checklist alone does not trigger the e-mail;
    // at least one item has to be open.
    for (ApplicationChecklistItem& item : c.documentChecklist)
        item.status = "Received";
    save(c);
    EXPECT_EQ(emailCount(), 5) << "nothing open: nothing to ask for";
}

TEST_F(StaffCasesTest, aFailedStepEndsTheSaveWithTheLocalChangeKept) {
    signInStaff();
    // Writes one and two are the student merges, so the failure comes after the student was saved
    // and before audit, analytics and e-mails. The local case is not rolled back, and a caller
    // that sees "aborted" still finds it in the record.
    failWrite(3); // the contact-log entry
    EXPECT_EQ(failure(store->updateApplicationCaseAndSync(student, applicationCase("Submitted"))), "aborted");
    EXPECT_EQ(ann()->applicationCases.size(), 1);
    EXPECT_EQ(emailCount(), 0);
    EXPECT_TRUE(store->auditTrail().isEmpty());
}

TEST_F(StaffCasesTest, removingACaseRunsItsChainAndAnUnknownIdNothing) {
    signInStaff();
    ann()->applicationCases = {applicationCase()};
    ann()->assignedCounselor = "amy@velmora.example";
    // The id comes first and the student second, both as text, so swapping them would compile. An
    // id that matches no case must end the call before its first write.
    await(store->deleteApplicationCaseAndSync("other", student));
    EXPECT_TRUE(takeWrites().isEmpty());
    EXPECT_EQ(ann()->applicationCases.size(), 1);

    // The same removal without a backend or a signed-in user: the live update, the contact log and
    // the audit entry still have to appear locally.
    VelmoraStore offline(false, nullptr);
    offline.studentByEmail(student)->applicationCases = {applicationCase()};
    offline.studentByEmail(student)->assignedCounselor = "amy@velmora.example";
    await(offline.deleteApplicationCaseAndSync("ucl-law", student));
    EXPECT_TRUE(offline.studentByEmail(student)->applicationCases.isEmpty());
    EXPECT_EQ(offline.studentByEmail(student)->liveUpdates.first().detail,
              "UCL · Law was removed from your case tracker by staff.");
    const auto log = offline.communicationLogForStudent(student).first();
    EXPECT_EQ(log.staffEmail, "amy@velmora.example") << "nobody signed in: the student's counsellor";
    EXPECT_EQ(log.nextStep, "Review saved choices and recreate the case if needed.");
    EXPECT_EQ(offline.auditTrail().first().action, "Deleted application case");
}

TEST_F(StaffCasesTest, recommendationsReplaceTheSameCourseAndKeepTheNewest24) {
    signInStaff();
    ann()->name = "Ann Lee";
    StoreTestAccess::setStaffAdvisors(*store, {advisor(staff, "Lee Park")});
    records::University ucl;
    ucl.id = "ucl";
    ucl.name = "UCL";
    auto course = [](const QString& name) {
        records::Course c;
        c.name = name;
        return c;
    };
    // Adds courses 0 to 29 one at a time, each placed at the front. The limit of 24 then keeps 29
    // down to 6 and drops 5 down to 0.
    for (int i = 0; i < 30; ++i) {
        const VelmoraStore::CourseRecommendationDraft one{
            student, ucl, {course(QString("Course %1").arg(i))}, ""};
        await(store->addStaffCourseRecommendationsAndSync(one));
    }
    // Refers to the list inside the store's record and is not a copy, so the checks after the next
    // call see its new content.
    const auto& list = ann()->staffCourseRecommendations;
    ASSERT_EQ(list.size(), 24);
    EXPECT_EQ(list.first().courseName, "Course 29");
    EXPECT_EQ(list.last().courseName, "Course 6");
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "Lee Park recommended Course 29 at UCL. Open Explore to review them.");
    EXPECT_EQ(ann()->notifications.first().detail, "Course 29 from UCL were added to your Explore page.");

    // Discards the writes of the thirty additions, so the next check sees those of one call.
    takeWrites();
    // Course 6 is in the list as its last entry. The old entry is removed, leaving 23, and two are
    // added, giving 25, so the limit drops Course 7.
    const VelmoraStore::CourseRecommendationDraft two{
        student, ucl, {course("Course 6"), course("Data Science & AI")}, "  Strong fit  "};
    await(store->addStaffCourseRecommendationsAndSync(two));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set auditTrail"}))
        << "no contact log, analytics or e-mail";
    EXPECT_EQ(list.size(), 24);
    // The courses are put at the front one after another, so the last of the draft ends up first,
    // while the audit text keeps the draft's order. The slug is lower case with the ampersand gone
    // and single hyphens between words.
    EXPECT_EQ(list[0].courseSlug, "data-science-ai");
    EXPECT_EQ(list[0].note, "Strong fit");
    EXPECT_EQ(list[0].recommendedByEmail, staff);
    EXPECT_EQ(list[1].courseName, "Course 6");
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [](const auto& r) { return r.courseName == "Course 6"; }), 1);
    EXPECT_EQ(ann()->liveUpdates.first().detail, "Lee Park recommended 2 courses at UCL. Note: Strong fit");
    EXPECT_EQ(ann()->notifications.first().detail,
              "2 courses from UCL were added to your Explore page with a staff note.");
    EXPECT_EQ(store->auditTrail().first().detail, "Recommended Course 6, Data Science & AI.");
    EXPECT_EQ(store->auditTrail().first().targetLabel, "Ann Lee · UCL");

    // A draft with no courses is ignored, even though it has a note: no record changes and no
    // write follows.
    const VelmoraStore::CourseRecommendationDraft none{student, ucl, {}, "x"};
    await(store->addStaffCourseRecommendationsAndSync(none));
    EXPECT_TRUE(takeWrites().isEmpty());
}

TEST_F(StaffCasesTest, theOverallCaseSavesExplicitlyAndOfflineStopsAfterItsLiveUpdate) {
    const VelmoraStore::StudentCaseDraft update{.studentEmail = student,
                                                .applicationStage = "Offer received",
                                                .counselor = "amy@velmora.example",
                                                .visaStatus = "Planning",
                                                .accommodationStatus = "In progress",
                                                .jobSupportStatus = "Not started"};
    VelmoraStore offline(false, nullptr);
    // The update sets a counsellor, which the main administrator alone may change, so the offline
    // store needs that session too.
    StoreTestAccess::setSession(offline, mainAdmin(), records::UserRole::staff);
    await(offline.updateStudentCaseAndSync(update));
    const auto offlineAnn = offline.studentByEmail(student);
    EXPECT_EQ(offlineAnn->assignedCounselor, "amy@velmora.example");
    EXPECT_EQ(offlineAnn->liveUpdates.first().detail,
              "Stage: Offer received · Counselor: amy@velmora.example · Visa: Planning · Accommodation: In "
              "progress "
              "· Jobs: Not started.");
    // Offline, the new values and the live update are kept, but the notification and the audit
    // entry are not made. This differs from removing a case, which adds its audit entry offline as
    // well.
    EXPECT_TRUE(offlineAnn->notifications.isEmpty());
    EXPECT_TRUE(offline.auditTrail().isEmpty());

    signInMainAdmin();
    await(store->updateStudentCaseAndSync(update));
    // Two merges of the student and one audit entry: an overall update leaves no contact log and
    // sends no e-mail.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set auditTrail"}));
    // The student is saved twice, and the stored document still has to hold the live update once.
    EXPECT_EQ(records::readMapEntries(studentDocument(), "liveUpdates").size(), 1);
    EXPECT_EQ(ann()->notifications.first().title, "Case progress updated");
    EXPECT_EQ(store->auditTrail().first().detail,
              "Case stage Offer received, visa Planning, accommodation In progress, jobs Not started.");
}

TEST_F(StaffCasesTest, aTypedCounsellorBecomesAnAdvisorAddressOrUnassigned) {
    // Covers three traps: an address stored with capitals, a name stored with blanks and in lower
    // case, and a name shared by two advisors.
    StoreTestAccess::setStaffAdvisors(*store, {advisor("Amy@Velmora.example", "Amy Stone"),
                                               advisor("bo@velmora.example", " bo lane "),
                                               advisor("second@velmora.example", "Amy Stone")});
    const std::pair<const char*, const char*> cases[] = {
        {"   ", "Unassigned"},
        {"AMY@VELMORA.EXAMPLE", "Amy@Velmora.example"},
        {" amy stone ", "Amy@Velmora.example"},
        {"BO LANE", "bo@velmora.example"},
        {"nobody@velmora.example", "Unassigned"},
        {"Someone Else", "Unassigned"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(store->normalizeCounselorAssignment(typed), expected) << typed;
}

TEST_F(StaffCasesTest, onlyTheMainAdministratorChangesACounsellor) {
    signInStaff();
    // Stored as a name, as older records hold it: staff keep it by sending it back as it is.
    ann()->assignedCounselor = "Amy Stone";
    // A refused update has to be refused as a whole: the stage, which staff may change, stays at
    // "Discovery" as well, and nothing is logged.
    const auto untouched = [this] {
        EXPECT_TRUE(takeWrites().isEmpty());
        EXPECT_EQ(ann()->assignedCounselor, "Amy Stone");
        EXPECT_EQ(ann()->applicationStage, "Discovery");
        EXPECT_TRUE(ann()->liveUpdates.isEmpty());
        EXPECT_TRUE(store->auditTrail().isEmpty());
    };
    // Clearing, replacing and respelling all count as changes. "amy stone" differs from the stored
    // name in case alone and is still refused, so the comparison is exact.
    for (const char* counselor : {"Unassigned", "amy@velmora.example", "amy stone"}) {
        EXPECT_EQ(failure(store->updateStudentCaseAndSync(caseUpdate(student, counselor))),
                  "permission-denied")
            << counselor;
        untouched();
    }
    // A student not loaded is not created by the refusal.
    EXPECT_EQ(failure(store->updateStudentCaseAndSync(caseUpdate("new@example.com", "amy@velmora.example"))),
              "permission-denied");
    // Looks the student up with loadedStudent, because studentByEmail makes a record for an
    // unknown address and would hide what is being tested.
    EXPECT_EQ(store->loadedStudent("new@example.com"), nullptr);

    // The statuses alone are every staff member's to change.
    EXPECT_EQ(failure(store->updateStudentCaseAndSync(caseUpdate(student, "Amy Stone"))), "");
    // The accepted update runs the same chain as the main administrator's, and the counsellor goes
    // back to the document as the old name, not turned into an address.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set auditTrail"}));
    EXPECT_EQ(records::readText(studentDocument(), "assignedCounselor"), "Amy Stone");
    EXPECT_EQ(records::readText(studentDocument(), "applicationStage"), "Offer received");
    EXPECT_EQ(ann()->jobSupportStatus, "Awaiting student");

    // The kind of update refused above is now accepted, so the refusal depended on who was signed
    // in and not on the values.
    signInMainAdmin();
    EXPECT_EQ(failure(store->updateStudentCaseAndSync(caseUpdate(student, "amy@velmora.example"))), "");
    EXPECT_EQ(records::readText(studentDocument(), "assignedCounselor"), "amy@velmora.example");
    EXPECT_EQ(ann()->liveUpdates.first().detail,
              "Stage: Offer received · Counselor: amy@velmora.example · Visa: In progress · Accommodation: "
              "Completed · Jobs: Awaiting student.");
}
