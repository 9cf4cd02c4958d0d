/*
 * Checks the texts the store builds for people to keep: a student's data export, the admin
 * continuity snapshot and the recovery checklist. Each test fills an offline store, partly through
 * its own methods and partly through StoreTestAccess, then compares the built output with
 * literals. The store's clock is fixed and the time zone is set to London, so timestamps can be
 * written out in full. The summary functions give finished JSON text, while the matching map
 * functions give ordered JSON that a test can index by key. Key order counts as part of the
 * format, so moving or renaming a key breaks these tests.
 */
#include "ScopedTimeZone.h"
#include "StoreFixture.h"

#include "store/DataExports.h"
#include "store/OperationsPlaybook.h"
#include "store/RecoveryChecklistItem.h"

#include "cloud/Clock.h"

namespace {

// 2026-07-01 09:30:15.250 UTC: 10:30 in London, on summer time.
constexpr qint64 julyMorning = 1'782'898'215'250'000;

// Member order matters here. The zone and the fixed clock are in place before the store is built,
// and members are destroyed in reverse, so the store goes first and the clock outlives the scope
// object that refers to it. Declaring the store earlier would let it start, or end, on the real
// time.
class DataExportsTest : public ::testing::Test {
protected:
    ScopedTimeZone zone{"Europe/London"};
    cloud::FixedClock clock{julyMorning};
    cloud::ScopedClock scopedClock{clock};
    VelmoraStore store{false, nullptr};
    // Takes microseconds since the epoch, the unit of julyMorning and day, so offsets can be added
    // as plain integers before the conversion.
    QDateTime at(qint64 micros) const { return cloud::toDateTime(cloud::Timestamp{micros}); }
    // 24 hours in microseconds: 86,400 seconds times 1,000,000. Adding it keeps the local hour
    // only while no summer time change lies between, which holds for the few days around
    // julyMorning used below.
    static constexpr qint64 day = 86'400'000'000;
};

} // namespace

// Puts one entry in most of the lists and compares the whole text, so a missing, extra or
// reordered key fails. Lists left unfilled, such as notifications and staffNotes, must still
// appear as empty arrays.
TEST_F(DataExportsTest, theStudentExportHoldsEveryKeyInItsOrderWithLocalTimes) {
    records::University ucl;
    ucl.id = "ucl";
    ucl.name = "UCL";
    records::Course law;
    law.name = "Law";
    ucl.courses = {law};
    // The export prints names, not ids, so the university has to be in the store for the student's
    // "ucl" to become a readable line. With the course choice "law" set below, both savedChoices
    // and applicationRequests come out as "UCL · Law".
    StoreTestAccess::setUniversities(store, {ucl});

    // The changes below go through this handle into the store's own record, so nothing has to be
    // saved back before the export is built.
    auto ann = store.studentByEmail("ann@example.com");
    ann->name = "Ann Lee";
    ann->phone = "+44 7000 000000";
    ann->countryOfOrigin = "Kenya";
    ann->currentCity = "London";
    ann->studyInterest = "Law";
    ann->budgetRange = "GBP 20-30k";
    ann->intake = "September 2026";
    ann->acceptedPolicies = true;
    ann->communityOptIn = true;
    ann->communityNickname = "Annie";
    ann->budgetPlanner.tuitionFee = 12000;
    // Shortlisted and requested universities are separate sets that share one course choice per
    // university. That is why "ucl" is inserted twice but its course is set once.
    ann->shortlistedUniversityIds.insert("ucl");
    ann->selectedCourseByUniversity.set("ucl", "law");
    ann->applicationRequestUniversityIds.insert("ucl");
    // The label is the key and the file name the value. The export lists labels, so "Passport"
    // appears in the expected text and "passport.pdf" does not.
    ann->uploadedDocuments.set("Passport", "passport.pdf");
    ann->applicationStage = "Application planning";

    records::EventWebinarRecord event;
    event.id = "ev-1";
    event.title = "Arrival briefing";
    // One day after the fixed clock: 2 July, 09:30:15.250 UTC, exported as 10:30:15.250 London
    // time.
    event.startsAt = at(julyMorning + day);
    event.location = "Online";
    // The student holds just the event's id. The title, category and start time in bookedEvents
    // come from this stored event, so it must be in the store before the export runs.
    await(store.upsertEventAndSync(event));
    ann->bookedEventIds.insert("ev-1");

    records::ReferralRecord referral;
    referral.referrerEmail = "ann@example.com";
    referral.friendName = "Dan";
    referral.friendEmail = "dan@example.com";
    // The referral is tied to Ann by referrerEmail, which is not repeated in the exported entry.
    // Status is left at its default, which the expected text shows as "New".
    StoreTestAccess::setReferrals(store, {referral});

    records::SharedDocument shared;
    shared.id = "staff-doc-1";
    shared.title = "Offer letter";
    shared.fileName = "offer.pdf";
    shared.uploadedBy = "lee@velmora.example";
    shared.uploadedAt = at(julyMorning - day);
    ann->sharedDocuments = {shared};

    records::StudentApplicationCase applicationCase;
    applicationCase.id = "ucl-law";
    applicationCase.universityName = "UCL";
    applicationCase.courseName = "Law";
    // London is at UTC+0 in January, so midnight stays midnight in the export. Adding July's one
    // hour offset to every time would give 01:00 here.
    applicationCase.deadline = at(1'798'761'600'000'000); // 2027-01-01 00:00 UTC: winter time
    applicationCase.statusNote = "Waiting for the transcript";
    ann->applicationCases = {applicationCase};

    // No time is passed, so the exported timestamp is the fixed clock's 10:30:15.250. A live
    // update is not a notification: the notifications list stays empty.
    store.addStudentLiveUpdate({"ann@example.com", "Welcome", "Your account is ready."});

    records::DirectMessage message;
    message.senderName = "Lee Park";
    message.fromStaff = true;
    message.text = "Hello Ann";
    message.createdAt = at(julyMorning - 2 * day);
    ann->directMessages = {message};

    await(store.addCommunicationLogAndSync({.studentEmail = " ANN@example.com",
                                            .studentName = "Ann Lee",
                                            .channel = "Email",
                                            .direction = "Outbound",
                                            .staffEmail = "lee@velmora.example",
                                            .staffName = "Lee Park",
                                            .summary = "Sent the checklist"}));

    records::SupportCase supportCase;
    supportCase.id = "ann-1";
    supportCase.studentEmail = "ann@example.com";
    supportCase.category = "Visa";
    supportCase.summary = "Visa question";
    supportCase.assignedStaffName = "Lee Park";
    supportCase.createdAt = at(julyMorning - 3 * day);
    // updatedAt and targetResponseAt are left unset and must be exported as null, whereas an unset
    // text such as resolutionNote is exported as an empty string.
    StoreTestAccess::setSupportCases(store, {supportCase});

    // A raw string, so the JSON quotes need no escapes and its line breaks and two-space indents
    // are part of the expected value. Budget amounts are floating point: 12000 is printed as
    // 12000.0. The knowledge base categories come from the store, as the test sets none.
    const QString expected = QStringLiteral(R"({
  "generatedAt": "2026-07-01T10:30:15.250",
  "generatedBy": "Velmora platform",
  "studentEmail": "ann@example.com",
  "profile": {
    "name": "Ann Lee",
    "email": "ann@example.com",
    "phone": "+44 7000 000000",
    "countryOfOrigin": "Kenya",
    "currentCity": "London",
    "studyInterest": "Law",
    "budgetRange": "GBP 20-30k",
    "intake": "September 2026",
    "acceptedPolicies": true,
    "marketingOptIn": false,
    "communityOptIn": true,
    "communityNickname": "Annie",
    "notificationPreferences": {
      "emailEnabled": true,
      "pushEnabled": false,
      "consultationAlerts": true,
      "documentAlerts": true,
      "offerAlerts": true,
      "supportReplyAlerts": true,
      "broadcastAlerts": true
    },
    "budgetPlanner": {
      "tuitionFee": 12000.0,
      "livingCost": 0.0,
      "depositAmount": 0.0,
      "visaCost": 0.0,
      "scholarshipTarget": 0.0,
      "monthlyBudget": 0.0,
      "accommodationBudget": 0.0,
      "notes": ""
    },
    "bookedEventIds": [
      "ev-1"
    ],
    "applicationStage": "Application planning",
    "visaStatus": "Not started",
    "accommodationStatus": "Not started",
    "jobSupportStatus": "Not started"
  },
  "savedChoices": [
    "UCL · Law"
  ],
  "applicationRequests": [
    "UCL · Law"
  ],
  "uploadedDocumentLabels": [
    "Passport"
  ],
  "knowledgeBaseCategories": [
    "Visa",
    "Accommodation",
    "Jobs",
    "Banking",
    "Arrival",
    "Documents",
    "Budgeting"
  ],
  "referrals": [
    {
      "friendName": "Dan",
      "friendEmail": "dan@example.com",
      "friendPhone": "",
      "studyInterest": "",
      "status": "New",
      "notes": "",
      "convertedLeadId": ""
    }
  ],
  "bookedEvents": [
    {
      "title": "Arrival briefing",
      "category": "Webinar",
      "startsAt": "2026-07-02T10:30:15.250",
      "location": "Online"
    }
  ],
  "staffSharedDocuments": [
    {
      "title": "Offer letter",
      "fileName": "offer.pdf",
      "uploadedBy": "lee@velmora.example",
      "uploadedAt": "2026-06-30T10:30:15.250"
    }
  ],
  "applicationCases": [
    {
      "universityName": "UCL",
      "courseName": "Law",
      "stage": "Planning",
      "offerStatus": "Not started",
      "depositStatus": "Not started",
      "casStatus": "Not started",
      "visaStatus": "Not started",
      "deadline": "2027-01-01T00:00:00.000",
      "statusNote": "Waiting for the transcript"
    }
  ],
  "liveUpdates": [
    {
      "title": "Welcome",
      "detail": "Your account is ready.",
      "timestamp": "2026-07-01T10:30:15.250"
    }
  ],
  "notifications": [],
  "staffCourseRecommendations": [],
  "directMessages": [
    {
      "senderName": "Lee Park",
      "fromStaff": true,
      "text": "Hello Ann",
      "attachmentName": "",
      "timestamp": "2026-06-29T10:30:15.250"
    }
  ],
  "communicationLog": [
    {
      "channel": "Email",
      "direction": "Outbound",
      "summary": "Sent the checklist",
      "staffName": "Lee Park",
      "nextStep": "",
      "occurredAt": "2026-07-01T10:30:15.250"
    }
  ],
  "staffNotes": [],
  "supportCases": [
    {
      "category": "Visa",
      "summary": "Visa question",
      "assignedStaffName": "Lee Park",
      "status": "Open",
      "createdAt": "2026-06-28T10:30:15.250",
      "updatedAt": null,
      "targetResponseAt": null,
      "resolutionNote": ""
    }
  ]
})");
    // Compares text rather than parsed JSON, because parsing would hide changes in indentation and
    // number format.
    EXPECT_EQ(buildStudentDataExportSummary(*ann, store), expected);
}

// A record with no data must give the same 19 top-level keys, so a reader of the export can rely
// on them without testing for absence.
TEST_F(DataExportsTest, aStudentWithNothingLoadedStillExportsEveryListKey) {
    auto fresh = store.studentByEmail("new@example.com");
    // ordered_json keeps keys in the order they were inserted. The default nlohmann::json sorts
    // them by name, which would make the order check below meaningless.
    const nlohmann::ordered_json data = buildStudentDataExportMap(*fresh, store);
    std::vector<std::string> keys;
    for (const auto& [key, value] : data.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"generatedAt", "generatedBy", "studentEmail", "profile",
                                              "savedChoices", "applicationRequests", "uploadedDocumentLabels",
                                              "knowledgeBaseCategories", "referrals", "bookedEvents",
                                              "staffSharedDocuments", "applicationCases", "liveUpdates",
                                              "notifications", "staffCourseRecommendations", "directMessages",
                                              "communicationLog", "staffNotes", "supportCases"}));
    // An empty list has to be an array, not null, which compares unequal to array(). The knowledge
    // base categories are left out because they are filled even for a new student.
    for (const char* list :
         {"savedChoices", "referrals", "bookedEvents", "staffSharedDocuments", "liveUpdates",
          "directMessages", "communicationLog", "staffNotes", "supportCases"})
        EXPECT_EQ(data[list], nlohmann::ordered_json::array()) << list;
}

// Checks the start and end of the snapshot as text, and the long middle part through the map,
// which avoids repeating all five playbooks here.
TEST_F(DataExportsTest, theContinuitySnapshotAndTheChecklistText) {
    records::ConsultationAvailabilityConfig availability;
    availability.guidanceNote = "Bring your passport.";
    // One open and one closed slot show the difference between the two exported lists: slots holds
    // both with their flags, availableSlots just the label of the open one.
    availability.slots = {{"monday-1000-am", "Monday, 10:00 AM", true}, {"closed", "Friday, 9:00 AM", false}};
    StoreTestAccess::setConsultationAvailability(store, availability);
    // Called for its effect, not its result: looking up an unknown address creates the record,
    // which gives the count of one student.
    store.studentByEmail("ann@example.com");
    records::University draft;
    draft.isPublished = false;
    // Replaces the store's universities with a default one, which counts as published, and a
    // draft. That gives publishedUniversities 1 rather than 2.
    StoreTestAccess::setUniversities(store, {records::University{}, draft});
    records::EventWebinarRecord hidden;
    hidden.id = "hidden";
    hidden.isPublished = false;
    // The event is stored but unpublished, so publishedEvents must stay 0.
    await(store.upsertEventAndSync(hidden));

    // Offline the store starts on the seed catalogue's listings and jobs.
    const QString snapshot = buildAdminContinuitySnapshot(store);
    // Stops in the middle of the JSON, just after the second playbook's title, so it is a prefix
    // and not a parsable document. With no session set, generatedBy falls back to the main admin's
    // address.
    const QString head = QStringLiteral(R"({
  "generatedAt": "2026-07-01T10:30:15.250",
  "generatedBy": "admin@velmora.example",
  "mainAdminEmail": "admin@velmora.example",
  "policyLastUpdated": "29 Mar 2026",
  "catalogueReviewPolicy": "Student-facing course summaries are reviewed regularly and should always be verified on the official university page.",
  "counts": {
    "students": 1,
    "staffAdvisors": 0,
    "publishedUniversities": 1,
    "publishedAccommodations": 5,
    "publishedJobs": 5,
    "activeLeads": 0,
    "openTasks": 0,
    "openSupportCases": 0,
    "openPrivacyRequests": 0,
    "overduePrivacyRequests": 0,
    "openIncidents": 0,
    "referrals": 0,
    "publishedEvents": 0
  },
  "consultationAvailability": {
    "guidanceNote": "Bring your passport.",
    "slots": [
      {
        "id": "monday-1000-am",
        "label": "Monday, 10:00 AM",
        "isAvailable": true
      },
      {
        "id": "closed",
        "label": "Friday, 9:00 AM",
        "isAvailable": false
      }
    ],
    "availableSlots": [
      "Monday, 10:00 AM"
    ],
    "lastUpdated": null
  },
  "playbooks": [
    {
      "title": "Privacy request response",
      "summary": "Use this when a student asks for correction, a data copy, or deletion review.",
      "steps": [
        "Check the request type, confirm the student identity, and review the target response date.",
        "Open Data Tools, generate the structured summary or JSON export, and log the handling steps.",
        "If deletion or anonymisation is requested, create a review task and incident before making changes."
      ]
    },
    {
      "title": "Content and takedown review",)");
    EXPECT_TRUE(snapshot.startsWith(head)) << snapshot.left(head.size()).toStdString();
    // The literal starts with a line break, so the checklist key must begin a line of its own, and
    // it ends with the closing brace, which makes this the last key.
    const QString tail = QStringLiteral(R"(
  "recoveryChecklist": [
    {
      "title": "Keep two monitored company access points",
      "detail": "Make sure the main admin account, the Velmora data folder or server, and the team mailbox are all controlled by monitored company access.",
      "highlight": true
    },
    {
      "title": "Export a continuity snapshot before major changes",
      "detail": "Download the admin continuity snapshot before major catalogue imports, policy changes, or staff-account changes.",
      "highlight": false
    },
    {
      "title": "Review staff access regularly",
      "detail": "Check online status, advisor availability, task ownership, and any staff accounts that should be removed or restricted.",
      "highlight": false
    },
    {
      "title": "Use incidents for rights and privacy issues",
      "detail": "Do not handle privacy, deletion, or takedown issues informally. Log them in the incident flow first so the decision trail is preserved.",
      "highlight": false
    },
    {
      "title": "Finish Velmora file storage setup",
      "detail": "Storage rules are prepared in code, but Velmora file storage still needs one-time activation on the consultancy's Velmora backend before those stricter rules can go live.",
      "highlight": true
    }
  ]
})");
    EXPECT_TRUE(snapshot.endsWith(tail)) << snapshot.right(tail.size()).toStdString();
    const nlohmann::ordered_json map = buildAdminContinuitySnapshotMap(store);
    // Stops the test when the count is wrong, since the next line indexes entry 4 and needs five
    // entries.
    ASSERT_EQ(map["playbooks"].size(), 5u);
    EXPECT_EQ(map["playbooks"][4]["title"], "Deletion or anonymisation review");
    EXPECT_FALSE(map["playbooks"][0].contains("icon")) << "the icon is not exported";
    // The icon name stays in the playbook record for other uses, although the check above shows
    // that the export drops it.
    EXPECT_EQ(operationsPlaybooks()[2].iconName, "report_problem");
    EXPECT_EQ(operationsPlaybooks()[3].steps.size(), 3);

    // Done after the snapshot checks, because signing in changes generatedBy from the admin's
    // address to the signed-in person's.
    StoreTestAccess::setSession(store, QStringLiteral("lee@velmora.example"), records::UserRole::staff);
    EXPECT_EQ(buildAdminContinuitySnapshotMap(store)["generatedBy"], "lee@velmora.example");

    EXPECT_EQ(
        buildAdminRecoveryChecklistText(),
        "Velmora recovery and continuity checklist\n"
        "Updated: 29 Mar 2026\n"
        "\n"
        "- Keep two monitored company access points: Make sure the main admin account, the Velmora data "
        "folder or server, and the team mailbox are all controlled by monitored company access.\n"
        "- Export a continuity snapshot before major changes: Download the admin continuity snapshot before "
        "major catalogue imports, policy changes, or staff-account changes.\n"
        "- Review staff access regularly: Check online status, advisor availability, task ownership, and any "
        "staff accounts that should be removed or restricted.\n"
        "- Use incidents for rights and privacy issues: Do not handle privacy, deletion, or takedown issues "
        "informally. Log them in the incident flow first so the decision trail is preserved.\n"
        "- Finish Velmora file storage setup: Storage rules are prepared in code, but Velmora file storage "
        "still needs one-time activation on the consultancy's Velmora backend before those stricter rules "
        "can go live.");
    // Three heading lines, one of them blank, plus five items make eight lines. Breaks stand
    // between lines and not after the last one, hence seven.
    EXPECT_EQ(buildAdminRecoveryChecklistText().count(u'\n'), 7) << "eight lines";
    EXPECT_EQ(recoveryChecklistItems().size(), 5);
}
