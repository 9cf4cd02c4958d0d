/*
 * Checks the dashboard figures of the store against a small consultancy whose numbers can be
 * worked out by hand. SetUp fills an offline store under a fixed clock with students, cases,
 * tasks, leads, incidents and replies, and the tests read counters, funnel, lead sources and
 * counsellor rows from it. The records differ on purpose in capitals, blanks, status and deadline,
 * so a figure also shows which comparison its counter uses. Several tests share these records:
 * adding or changing one in SetUp shifts expected numbers in more than one of them. The remaining
 * tests cover an empty store, the order of recent backups and backup addresses.
 */
#include "StoreFixture.h"

#include "cloud/Clock.h"

using namespace std::chrono_literals;
using records::StudentApplicationCase;

namespace {

// In microseconds, the unit of the clock and of the time arguments below.
constexpr qint64 minute = 60'000'000;
const QString amy = QStringLiteral("amy@velmora.example");
const QString bo = QStringLiteral("bo@velmora.example");

// The stage doubles as the id, so the cases of one student need different stages. The defaults
// stand for a step not begun, which the offer and CAS counters leave out.
StudentApplicationCase applicationCase(const QString& stage, const QString& offer = "Not started",
                                       const QString& cas = "Not started",
                                       const QString& visa = "Not started") {
    StudentApplicationCase c;
    c.id = stage;
    c.stage = stage;
    c.offerStatus = offer;
    c.casStatus = cas;
    c.visaStatus = visa;
    return c;
}

// A small consultancy whose every figure is known, on an offline store under a fixed clock.
class DashboardsTest : public ::testing::Test {
protected:
    // The order of these members matters: scopedClock refers to clock and now reads it, so clock
    // must be built first, and it is destroyed after scopedClock has let go of it. now is a copy
    // and stays put while logAt moves the clock.
    cloud::FixedClock clock{1'900'000'000'000'000};
    cloud::ScopedClock scopedClock{clock};
    VelmoraStore store{false, nullptr};
    const qint64 now = clock.nowMicros();
    QDateTime at(qint64 micros) const { return cloud::toDateTime(cloud::Timestamp{micros}); }

    // Without a target the case has no response deadline, so it can be open but does not count as
    // overdue.
    records::SupportCase supportCase(const QString& id, const QString& advisor, const QString& studentEmail,
                                     const QString& category, const QString& status, qint64 created,
                                     std::optional<qint64> target = std::nullopt) {
        records::SupportCase c;
        c.id = id;
        c.assignedStaffEmail = advisor;
        c.studentEmail = studentEmail;
        c.category = category;
        c.status = status;
        c.createdAt = at(created);
        if (target)
            c.targetResponseAt = at(*target);
        return c;
    }
    records::StaffTaskEntry task(const QString& assignee, const QString& status, qint64 deadline) {
        records::StaffTaskEntry t;
        t.assignedToEmail = assignee;
        t.status = status;
        t.deadline = at(deadline);
        return t;
    }
    records::LeadRecord lead(const QString& source, const QString& status, const QString& owner,
                             qint64 followUp) {
        records::LeadRecord l;
        l.source = source;
        l.status = status;
        l.counselorOwnerEmail = owner;
        l.followUpDate = at(followUp);
        return l;
    }
    // The entry is to carry the given time, so the clock is moved there for the call and then put
    // back. Left where it was, the clock would shift all that is measured against the current
    // time.
    void logAt(qint64 micros, const QString& studentEmail, const QString& channel, const QString& direction,
               const QString& staffEmail) {
        clock.set(micros);
        await(store.addCommunicationLogAndSync({.studentEmail = studentEmail,
                                                .studentName = "x",
                                                .channel = channel,
                                                .direction = direction,
                                                .staffEmail = staffEmail,
                                                .staffName = "x",
                                                .summary = "x"}));
        clock.set(now);
    }
    records::DirectMessage staffMessage(const QString& sender, qint64 micros) {
        records::DirectMessage message;
        message.fromStaff = true;
        message.senderEmail = sender;
        message.createdAt = at(micros);
        return message;
    }

    void SetUp() override {
        records::StaffAdvisor first;
        first.email = "Amy@Velmora.example"; // capitals still match the counsellor fields
        first.name = "Amy";
        records::StaffAdvisor second;
        second.email = bo;
        second.name = "Bo";
        StoreTestAccess::setStaffAdvisors(store, {first, second});

        // Asking an empty store for an address creates the student, so these three calls are what
        // puts students in it. The count at the end of SetUp confirms that the other addresses
        // used below add none.
        auto cy = store.studentByEmail("cy@example.com");
        cy->applicationStage = "Ready to travel";
        // Lower case here and a capital for Ann: both are counted, giving 2 for accommodation,
        // while Bob's "Awaiting student" is not.
        cy->accommodationStatus = "in progress";
        cy->assignedCounselor = bo;
        auto bob = store.studentByEmail("bob@example.com");
        bob->applicationStage = "Offer received";
        bob->accommodationStatus = "Awaiting student";
        // Has to match Amy despite blanks and capitals, which gives her two active students, Bob
        // and Ann.
        bob->assignedCounselor = " AMY@velmora.example ";
        bob->shortlistedUniversityIds.insert("kcl");
        // Written in lower case, unlike Ann's "Submitted". The counter of submitted cases compares
        // exactly and gives 1, while the funnel's applied stage asks for an application and counts
        // both students.
        bob->applicationCases = {applicationCase("submitted")};
        auto ann = store.studentByEmail("ann@example.com");
        ann->applicationStage = "Applications in progress";
        ann->accommodationStatus = "In progress";
        ann->assignedCounselor = amy;
        ann->shortlistedUniversityIds.insert("ucl");
        ann->uploadedDocuments.set("Passport", "passport.pdf");
        ann->applicationCases = {applicationCase("Submitted", "Offer received", "Issued", "Approved"),
                                 applicationCase("Enrolled", "Offer received")};

        // Three bookings by two people: Ann's two differ in blanks and capitals. Carl is no loaded
        // student but still counts, so the funnel shows 2 for consultations.
        records::ConsultationRecord booking;
        booking.studentEmail = " Ann@Example.com ";
        records::ConsultationRecord again;
        again.studentEmail = "ann@example.com";
        records::ConsultationRecord guest;
        guest.studentEmail = "carl@example.com";
        StoreTestAccess::setConsultations(store, {booking, again, guest});

        const qint64 hour = 60 * minute;
        // Open are sc1, sc3, sc4 and sc5: three for Amy and one for Bo. The blanks around "
        // Resolved " do not keep sc2 open. Privacy requests are matched without regard to case or
        // outer blanks, leaving sc1, sc4 and sc5 open. Of these just sc1 is overdue, as sc4 has no
        // target and the one of sc5 is an hour ahead.
        StoreTestAccess::setSupportCases(
            store, {
                       supportCase("sc1", amy, "ann@example.com", "Privacy & Data Rights ", "Open",
                                   now - 10 * hour, now - hour),
                       supportCase("sc2", amy, "ANN@example.com", "Privacy & data rights", " Resolved ",
                                   now - 5 * hour, now - hour),
                       supportCase("sc3", bo, "cy@example.com", "Admissions", "Open", now - 2 * hour),
                       supportCase("sc4", amy, "ghost@example.com", "privacy & data rights", "In progress",
                                   now - 4 * hour),
                       supportCase("sc5", amy, "bob@example.com", "privacy & data rights", "Open", now - hour,
                                   now + hour),
                       supportCase("sc6", bo, "cy@example.com", "Visa", "Closed", now - 3 * hour),
                   });
        // The status is compared exactly: "Completed" is done, but Bo's "completed" counts as
        // open, which makes 3 open tasks, two of them Amy's. One is overdue, by a single
        // microsecond.
        StoreTestAccess::setStaffTasks(store, {task(amy, "Open", now - 1), task(amy, "Completed", now - 1),
                                               task(bo, "completed", now + hour),
                                               task(" amy@velmora.example", "Open", now + hour)});
        // Converted and lost leads are no longer active, leaving 3 of 5. Amy has two overdue
        // follow-ups, the first lead and the one with her address in capitals; Bo has none, as one
        // lead is lost and the other is due in an hour.
        StoreTestAccess::setLeads(
            store, {lead("Website", "New", amy, now - 1), lead("Website", "Converted", amy, now - 1),
                    lead("website", "Lost", bo, now - 1), lead("Website ", "New", bo, now + hour),
                    lead("Website", "New", "AMY@velmora.example", now - 1)});
        // A new incident counts as open, and so does the lower-case "closed", because the
        // comparison is exact. That gives 2 open incidents.
        records::IncidentRecord open;
        records::IncidentRecord lowerClosed;
        lowerClosed.status = "closed";
        records::IncidentRecord closed;
        closed.status = "Closed";
        StoreTestAccess::setIncidents(store, {open, lowerClosed, closed});

        // Replies. Amy to Ann's first case after 90 s (a note after five minutes comes later), to Ann's
        // second after 2 min by the contact log (the student's own chat and request entries beside it
        // are no reply), to a student who is not loaded after 4 min 30 s, and to Bob only before his
        // case opened. Bo to Cy's cases after 1 min 59 s and 2 min.
        ann->directMessages = {staffMessage(amy, now - 10 * hour + 90'000'000),
                               staffMessage("other@velmora.example", now - 10 * hour + 10'000'000)};
        clock.set(now - 10 * hour + 5 * minute);
        await(store.addStaffNoteAndSync({"ann@example.com", amy, "Amy", "Called"}));
        clock.set(now);
        logAt(now - 5 * hour + 10'000'000, "ann@example.com", "Portal chat", "Inbound", amy);
        logAt(now - 5 * hour + 20'000'000, "ann@example.com", "Privacy request", "Student -> Staff", amy);
        logAt(now - 5 * hour + 2 * minute, "ann@example.com", "Internal note", "Outbound", amy);
        logAt(now - 4 * hour + 4 * minute + 30'000'000, "ghost@example.com", "Email", "Outbound", amy);
        // Sent a minute before Bob's case opened, so it answers nothing. A case without a reply is
        // left out of the average and not counted as zero.
        bob->directMessages = {staffMessage(amy, now - hour - minute)};
        logAt(now - 2 * hour + minute + 59'000'000, "cy@example.com", "Email", "Outbound", bo);
        logAt(now - 3 * hour + 2 * minute, "cy@example.com", "Portal chat", "Outbound", bo);
        ASSERT_EQ(store.students().size(), 3);
    }
};

// Reduces the rows to label and count, so a whole funnel can be compared at once; the details are
// checked separately.
QList<std::pair<QString, int>> rowsOf(const QList<FunnelStageStat>& stats) {
    QList<std::pair<QString, int>> rows;
    for (const FunnelStageStat& stat : stats)
        rows.append({stat.label, stat.count});
    return rows;
}

} // namespace

TEST_F(DashboardsTest, countersFollowTheirOwnComparisonRules) {
    // Runs parallel to the array of actual values and is matched by position. A counter added to
    // one must be added at the same place in the other, since the loop goes by this array's
    // length.
    const std::pair<const char*, int> expected[] = {
        {"visa ready", 1},      {"offers received", 1}, {"applications in progress", 1},
        {"accommodation", 2},   {"open support", 4},    {"all cases", 3},
        {"submitted cases", 1}, {"offer cases", 2},     {"CAS cases", 1},
        {"open tasks", 3},      {"overdue tasks", 1},   {"active leads", 3},
        {"open incidents", 2},  {"open privacy", 3},    {"overdue privacy", 1},
    };
    const int actual[] = {
        store.visaReadyCount(),
        store.offersReceivedCount(),
        store.applicationsInProgressCount(),
        store.accommodationSupportCount(),
        store.openSupportCasesCount(),
        store.totalApplicationCaseCount(),
        store.submittedApplicationCaseCount(),
        store.offerStageApplicationCaseCount(),
        store.casIssuedApplicationCaseCount(),
        store.openTaskCount(),
        store.overdueTaskCount(),
        store.activeLeadCount(),
        store.openIncidentCount(),
        store.openPrivacyRequestCount(),
        store.overduePrivacyRequestCount(),
    };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(actual[i], expected[i].second) << expected[i].first;

    // The tiles show the same counters as text, so their values must agree with the numbers above.
    const QList<StaffMetric> metrics = store.liveStaffMetrics();
    ASSERT_EQ(metrics.size(), 5);
    EXPECT_EQ(metrics[0], (StaffMetric{"Applications in progress", "1", "assignment", 0xFFE8F1F0}));
    EXPECT_EQ(metrics[3], (StaffMetric{"Accommodation cases", "2", "bed", 0xFFEFF3DD}));
    EXPECT_EQ(metrics[4], (StaffMetric{"Open support cases", "4", "support_agent", 0xFFEFE8F7}));
}

TEST_F(DashboardsTest, funnelDropOffAndSourcesCountStudentsOnceAndSourcesAsStored) {
    // Lead counts the five lead records and consultation the two people who booked. Shortlisted is
    // Bob and Ann, and applied is the same two by their application cases.
    EXPECT_EQ(rowsOf(store.salesFunnelSnapshot()), (QList<std::pair<QString, int>>{{"Lead", 5},
                                                                                   {"Consultation", 2},
                                                                                   {"Shortlisted", 2},
                                                                                   {"Applied", 2},
                                                                                   {"Offered", 1},
                                                                                   {"Enrolled", 1}}));
    EXPECT_EQ(store.salesFunnelSnapshot()[1].detail, "Students who have already spoken with Velmora.");
    // Cy has no shortlist. Bob has one but no consultation; Ann's booking keeps her out of that
    // row although its address was typed differently. Cy and Bob have no documents.
    EXPECT_EQ(rowsOf(store.studentDropOffSnapshot()),
              (QList<std::pair<QString, int>>{{"Needs profile work", 2},
                                              {"No shortlist yet", 1},
                                              {"Shortlisted but no consultation", 1},
                                              {"No documents uploaded", 2}}));

    const QList<LeadSourceStat> sources = store.sourceTrackingSnapshot();
    // Sources are grouped by their exact text, so five leads fall into three groups of 3, 1 and 1.
    // The larger total comes first.
    ASSERT_EQ(sources.size(), 3);
    EXPECT_EQ(sources[0].source, "Website");
    EXPECT_EQ(sources[0].total, 3);
    EXPECT_EQ(sources[0].converted, 1);
    // A percentage: one converted lead out of three.
    EXPECT_DOUBLE_EQ(sources[0].conversionRate, 100.0 / 3.0);
    EXPECT_EQ(sources[1].source, "website") << "equal totals keep the order of their first lead";
    EXPECT_EQ(sources[2].source, "Website ");
    EXPECT_EQ(sources[2].conversionRate, 0.0);
}

TEST_F(DashboardsTest, counsellorRowsWithTheirFirstResponses) {
    // One row for each advisor, in the order in which SetUp lists them.
    const QList<CounselorPerformanceSnapshot> rows = store.counselorPerformanceSnapshots();
    ASSERT_EQ(rows.size(), 2);
    const CounselorPerformanceSnapshot& first = rows[0];
    EXPECT_EQ(first.advisor.name, "Amy");
    EXPECT_EQ(first.activeStudents, 2);
    EXPECT_EQ(first.offersReceived, 2);
    EXPECT_EQ(first.visaApprovals, 1);
    EXPECT_EQ(first.openTasks, 2);
    EXPECT_EQ(first.overdueTasks, 1);
    EXPECT_EQ(first.activeSupportCases, 3);
    EXPECT_EQ(first.overdueFollowUps, 2);
    // (1 + 2 + 4) / 3 minutes, rounded.
    EXPECT_EQ(first.averageFirstResponse, 2min);
    const CounselorPerformanceSnapshot& second = rows[1];
    EXPECT_EQ(second.advisor.name, "Bo");
    EXPECT_EQ(second.activeStudents, 1);
    // Bo's one open task is the one marked "completed" in lower case.
    EXPECT_EQ(second.openTasks, 1);
    EXPECT_EQ(second.overdueTasks, 0);
    EXPECT_EQ(second.activeSupportCases, 1);
    EXPECT_EQ(second.overdueFollowUps, 0);
    EXPECT_EQ(second.averageFirstResponse, 2min) << "1 and 2 minutes: 1.5 rounds up";

    EXPECT_EQ(store.averageFirstResponseForAdvisor(" BO@velmora.example"), 2min);
    // Having no reply to measure is reported as no value, which keeps it apart from an answer
    // within the first minute.
    EXPECT_EQ(store.averageFirstResponseForAdvisor("nobody@velmora.example"), std::nullopt);
    EXPECT_EQ(store.students().size(), 3) << "the student who is not loaded was not created";
}

TEST(DashboardsOnAnEmptyStore, giveZerosAndTheirFixedRows) {
    VelmoraStore store(false, nullptr);
    // One sum stands for nine checks; this holds as long as no counter can go below zero.
    EXPECT_EQ(store.openSupportCasesCount() + store.totalApplicationCaseCount() + store.openTaskCount() +
                  store.overdueTaskCount() + store.activeLeadCount() + store.openIncidentCount() +
                  store.openPrivacyRequestCount() + store.overduePrivacyRequestCount() +
                  store.visaReadyCount(),
              0);
    for (const StaffMetric& metric : store.liveStaffMetrics())
        EXPECT_EQ(metric.value, "0") << metric.label.toStdString();
    // The funnel and the drop-off list keep their rows when all counts are zero, while sources and
    // counsellors have rows just where there is data.
    EXPECT_EQ(store.salesFunnelSnapshot().size(), 6);
    EXPECT_EQ(store.studentDropOffSnapshot().size(), 4);
    EXPECT_TRUE(store.sourceTrackingSnapshot().isEmpty());
    EXPECT_TRUE(store.counselorPerformanceSnapshots().isEmpty());
    // An offline store has no storage to ask, and answers with no address instead of an error.
    EXPECT_EQ(await(store.systemBackupDownloadUrl("backups/x.json")), std::nullopt);
}

TEST(DashboardRecentLists, areCopiesNewestFirst) {
    cloud::FixedClock clock{1'900'000'000'000'000};
    cloud::ScopedClock scoped{clock};
    VelmoraStore store(false, nullptr);
    records::PlatformBackupRecord older;
    older.filePath = "backups/older.json";
    older.generatedAt = cloud::toDateTime(cloud::Timestamp{clock.nowMicros() - minute});
    records::PlatformBackupRecord newer;
    newer.filePath = "backups/newer.json";
    newer.generatedAt = cloud::toDateTime(cloud::Timestamp{clock.nowMicros()});
    // Stored oldest first, so that the recent list has to reorder them to pass, and a sort done in
    // place would show in the second check.
    StoreTestAccess::setSystemBackups(store, {older, newer});
    EXPECT_EQ(store.recentSystemBackups().first().filePath, "backups/newer.json");
    EXPECT_EQ(store.systemBackups().first().filePath, "backups/older.json")
        << "the stored list keeps its order";
}

TEST_F(StoreFixture, aBackupAddressComesFromStorageAndNoneWhenItIsMissingOrBlank) {
    provision("admin@velmora.example", true);
    signIn("admin@velmora.example");
    await(backend->storage().put("backups/2026-03-29.json", "{}"));
    // The blanks around the path are removed before storage is asked.
    const std::optional<QUrl> address = await(store->systemBackupDownloadUrl("  backups/2026-03-29.json "));
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->isLocalFile());
    // A missing file, a blank path and a path leading out of the storage folder all end the same
    // way, with no address, so the caller has no error to handle in these cases.
    EXPECT_EQ(await(store->systemBackupDownloadUrl("backups/missing.json")), std::nullopt);
    EXPECT_EQ(await(store->systemBackupDownloadUrl("   ")), std::nullopt);
    EXPECT_EQ(await(store->systemBackupDownloadUrl("../outside")), std::nullopt);
}
