/*
 * Covers the life of a support case: choosing an advisor, creating the case, changing its status
 * and presenting it to the student. The routing tests put advisors and cases straight into the
 * store through StoreTestAccess and compare the advisor picked. The creation and status tests
 * follow the whole chain, in which the student is told first and the case is written last, and use
 * that order to make a chosen write fail. The remaining tests check the rules for target dates,
 * closed statuses, shared chat cases and the order of a student's list.
 */
#include "ChainFixture.h"

#include "store/Formatting.h"
#include "store/SupportCases.h"

#include <QTest>

using cloud::Path;
using records::StaffAdvisor;
using records::SupportAssignmentMode;
using records::SupportCase;

namespace {

// The defaults describe an advisor who can be picked: online, available, for admissions and never
// assigned. A test row then names just what departs from that. The email is the name in small
// letters, which is how the expected addresses are formed.
StaffAdvisor advisor(const QString& name, const QString& specialty = "Admissions", bool online = true,
                     bool available = true, std::optional<QDateTime> lastAssigned = std::nullopt) {
    StaffAdvisor a;
    a.email = name.toLower() + "@velmora.example";
    a.name = name;
    a.specialty = specialty;
    a.isOnline = online;
    a.isAvailable = available;
    a.lastAssignedAt = lastAssigned;
    return a;
}

// Open is merely the default; rows also pass closed statuses to test what counts as workload. The
// identifier is built from assignee and status, so two cases alike in both share it.
SupportCase openCase(const QString& assignee, const QString& status = "Open") {
    SupportCase c;
    c.id = "case-" + assignee + status;
    c.assignedStaffEmail = assignee;
    c.status = status;
    return c;
}

class SupportCasesTest : public ChainFixture {
protected:
    VelmoraStore::SupportCaseDraft draft(const QString& category, const QString& email = student) {
        return {.studentEmail = email,
                .category = category,
                .summary = "Need help",
                .liveUpdateTitle = "Case opened",
                .liveUpdateDetail = "We are on it.",
                .notificationTitle = "Case received",
                .notificationDetail = "An advisor will reply."};
    }
    // Runs the event loop until the condition holds (work nobody awaits finishes on its own).
    void waitFor(const std::function<bool()>& condition) {
        // Polls up to 200 times with 5 ms between, about one second, and stops as soon as the
        // condition holds. The check after the loop evaluates the condition once more, so it must
        // be cheap and free of side effects.
        for (int i = 0; i < 200 && !condition(); ++i)
            QTest::qWait(5);
        EXPECT_TRUE(condition());
    }
};

} // namespace

TEST_F(SupportCasesTest, workloadRoutingWeighsOpenCasesThenLastAssignmentThenName) {
    const QDateTime earlier = now().addDays(-2);
    const QDateTime later = now().addDays(-1);
    struct Row {
        const char* what;
        QList<StaffAdvisor> advisors;
        QList<SupportCase> cases;
        QString category;
        QString expected;
    };
    // Each row isolates one step of the choice. In the specialty row Bo wins with one open case
    // against none for Amy, so specialty outranks workload. In the row on names "Zed" comes before
    // "amy", because capital letters have lower code units than small ones. In the offline row Cy
    // is picked despite two open cases, being the one candidate left.
    const QList<Row> rows{
        {"fewest open cases",
         {advisor("Amy"), advisor("Bo")},
         {openCase("amy@velmora.example"), openCase("bo@velmora.example", " Closed ")},
         "Admissions",
         "bo@velmora.example"},
        {"closed cases do not count, Cancelled does",
         {advisor("Amy"), advisor("Bo")},
         {openCase("amy@velmora.example", "Resolved"), openCase("bo@velmora.example", "Cancelled")},
         "Admissions",
         "amy@velmora.example"},
        {"never assigned before assigned",
         {advisor("Amy", "Admissions", true, true, earlier), advisor("Bo")},
         {},
         "Admissions",
         "bo@velmora.example"},
        {"earliest assignment",
         {advisor("Amy", "Admissions", true, true, later), advisor("Bo", "Admissions", true, true, earlier)},
         {},
         "Admissions",
         "bo@velmora.example"},
        {"code-unit order of names",
         {advisor("amy"), advisor("Zed")},
         {},
         "Admissions",
         "zed@velmora.example"},
        {"specialty first, ignoring case and spaces",
         {advisor("Amy"), advisor("Bo", " accommodation ")},
         {openCase("bo@velmora.example")},
         "Accommodation",
         "bo@velmora.example"},
        {"offline and unavailable advisors are no candidates",
         {advisor("Amy", "Admissions", false), advisor("Bo", "Admissions", true, false), advisor("Cy")},
         {openCase("cy@velmora.example"), openCase("cy@velmora.example")},
         "Admissions",
         "cy@velmora.example"},
        {"nobody online: the first advisor, even unavailable",
         {advisor("Amy", "Admissions", false, false), advisor("Bo", "Admissions", false)},
         {},
         "Admissions",
         "amy@velmora.example"},
    };
    for (const Row& row : rows) {
        // Both lists are replaced for each row, so no workload or assignment time carries over
        // from the row before.
        StoreTestAccess::setStaffAdvisors(*store, row.advisors);
        StoreTestAccess::setSupportCases(*store, row.cases);
        EXPECT_EQ(store->assignAdvisorForCategory(row.category).email, row.expected) << row.what;
    }
}

TEST_F(SupportCasesTest, roundRobinTakesTheAdvisorAfterTheLastAssigneeByName) {
    StoreTestAccess::setSupportAssignmentMode(*store, SupportAssignmentMode::roundRobin);
    // The team is given out of order on purpose. The rotation runs by name: Amy, Bo, Cy.
    const QList<StaffAdvisor> team{advisor("Cy"), advisor("Amy"), advisor("Bo")};
    struct Row {
        std::optional<QString> last;
        QList<StaffAdvisor> candidates;
        std::optional<QString> expected;
    };
    // After Amy comes Bo, and after Cy it starts again with Amy. With no last assignee, or one who
    // is not among the candidates, the first name is taken. A lone candidate is picked again even
    // if also the last, and an empty list gives no advisor.
    const Row rows[] = {
        {std::nullopt, team, "amy@velmora.example"},
        {" AMY@velmora.example", team, "bo@velmora.example"},
        {"cy@velmora.example", team, "amy@velmora.example"}, // wraps
        {"gone@velmora.example", team, "amy@velmora.example"},
        {"bo@velmora.example", {advisor("Bo")}, "bo@velmora.example"},
        {"bo@velmora.example", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        StoreTestAccess::setLastAssignedStaffEmail(*store, row.last);
        const auto pick = store->pickRoundRobinAdvisor(row.candidates);
        // Reduces the picked advisor to an optional email, so that "nobody" can be compared like a
        // value.
        EXPECT_EQ(pick ? std::optional(pick->email) : std::nullopt, row.expected)
            << row.last.value_or("none").toStdString();
    }
    EXPECT_FALSE(store->pickWorkloadBasedAdvisor({}));
}

TEST_F(SupportCasesTest, withoutAdvisorsAStudentsCaseGoesToThePlaceholderNeverToTheStudent) {
    EXPECT_EQ(store->assignAdvisorForCategory("UK life").email, "team@velmora.example");
    signInStudent();
    // A signed-in student must not become the advisor of their own case. The placeholder takes the
    // requested category as its specialty and counts as offline.
    const StaffAdvisor placeholder = store->assignAdvisorForCategory("UK life");
    EXPECT_EQ(placeholder.email, "team@velmora.example");
    EXPECT_EQ(placeholder.name, "Velmora Advisor");
    EXPECT_EQ(placeholder.specialty, "UK life");
    EXPECT_FALSE(placeholder.isOnline);

    const SupportCase created = await(store->createSupportCaseAndSync(draft("UK life", " Ann@Example.com ")));
    EXPECT_EQ(created.assignedStaffEmail, "team@velmora.example");
    // The placeholder is remembered as the last assignee too, just like a real advisor.
    EXPECT_EQ(store->lastAssignedStaffEmail(), "team@velmora.example");

    // Switches the session in place to a staff member while the advisor list is still empty; the
    // fallback now depends on the role alone.
    StoreTestAccess::setSession(*store, QString(staff), records::UserRole::staff);
    EXPECT_EQ(store->assignAdvisorForCategory("UK life").email, staff)
        << "a staff session stands in for itself";
}

TEST_F(SupportCasesTest, aNewCaseIsRoutedToldToTheStudentAndWrittenLast) {
    signInStudent();
    StoreTestAccess::setStaffAdvisors(*store, {advisor("Amy"), advisor("Bo", "Accommodation")});
    const SupportCase created =
        await(store->createSupportCaseAndSync(draft("Accommodation", " ANN@example.com")));

    EXPECT_TRUE(isGeneratedId(created.id, "ann-example-com-" + QString::number(startMicros / 1000)));
    EXPECT_EQ(created.studentEmail, student);
    EXPECT_EQ(created.studentName, "Ann Lee");
    // Bo is chosen because his specialty matches the category; Amy is equally free but covers
    // admissions.
    EXPECT_EQ(created.assignedStaffName, "Bo");
    EXPECT_EQ(created.assignedStaffEmail, "bo@velmora.example");
    EXPECT_EQ(created.status, "Open");
    EXPECT_EQ(created.createdAt, now());
    // Creation and change carry the same time, since the clock does not move during the call.
    EXPECT_EQ(created.updatedAt, now());
    EXPECT_FALSE(created.targetResponseAt);
    EXPECT_EQ(store->supportCases().first(), created);
    EXPECT_EQ(store->lastAssignedStaffEmail(), "bo@velmora.example");
    // A student's session stores neither the rotation nor the advisor's stamp.
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set supportCases"}));
    EXPECT_EQ(SupportCase::fromMap(created.id, stored(Path{"supportCases", created.id}).data), created);
    // The advisor's stamp changes in memory, although the writes above contain none for staff.
    // Routing within this session can therefore take the assignment into account.
    EXPECT_EQ(store->staffAdvisors()[1].lastAssignedAt, now());
    const auto update = store->studentByEmail(student)->liveUpdates.first();
    EXPECT_EQ(update.title, "Case opened");
    EXPECT_EQ(store->studentByEmail(student)->notifications.first().kind, "Support");
}

TEST_F(SupportCasesTest, theMainAdministratorsSessionStoresTheRotationAndStampsTheAdvisor) {
    provision("admin@velmora.example", true);
    signIn("admin@velmora.example");
    StoreTestAccess::setStaffAdvisors(*store, {advisor("Amy")});
    await(store->createSupportCaseAndSync(draft("Admissions")));
    // The advisor's stamp is written by work that the awaited call does not wait for, so the test
    // has to poll for the document. Reading it at once could come too early.
    waitFor([&] { return stored(Path{"staff", "amy@velmora.example"}).exists; });
    const cloud::Map routing = stored(Path{"settings", "supportRouting"}).data;
    EXPECT_EQ(routing["assignmentMode"], cloud::Value("workloadBased"));
    EXPECT_EQ(routing["lastAssignedStaffEmail"], cloud::Value("amy@velmora.example"));

    // Changing the mode writes the routing settings too, so the stored mode follows without a new
    // case being created.
    await(store->updateSupportAssignmentMode(SupportAssignmentMode::roundRobin));
    EXPECT_EQ(stored(Path{"settings", "supportRouting"}).data["assignmentMode"], cloud::Value("roundRobin"));
}

TEST_F(SupportCasesTest, aFailedCaseWriteEndsTheOperationWithTheCaseAndAssignmentKept) {
    signInStudent();
    StoreTestAccess::setStaffAdvisors(*store, {advisor("Amy")});
    // The third write is the case document, after the two student saves. Adding a write to the
    // chain before it would make this test fail a different step.
    failWrite(3);
    EXPECT_EQ(failure(store->createSupportCaseAndSync(draft("Admissions"))), "aborted");
    // The case and the last assignee were set in memory before the write and are not taken back,
    // while the collection stays empty.
    EXPECT_EQ(store->supportCases().size(), 1);
    EXPECT_EQ(store->lastAssignedStaffEmail(), "amy@velmora.example");
    EXPECT_EQ(count(Path{"supportCases"}), 0);
}

TEST_F(SupportCasesTest, onlyPrivacyCasesGetATargetOneCalendarMonthAheadClampedToTheMonth) {
    signInStudent();
    // Earlier than every test's start, so no later test meets identifiers of this time.
    clock.set(cloud::toTimestamp(QDateTime(QDate(2079, 1, 31), QTime(9, 30))).micros);
    // The category is recognised despite its spaces and mixed case.
    const SupportCase privacy = await(store->createSupportCaseAndSync(draft(" privacy & DATA rights ")));
    ASSERT_TRUE(privacy.targetResponseAt);
    // One month after 31 January would be 31 February, so the date is held to the month's last
    // day, the 28th, as 2079 is no leap year. The time of day stays at 9:30.
    EXPECT_EQ(*privacy.targetResponseAt, QDateTime(QDate(2079, 2, 28), QTime(9, 30)));
    EXPECT_FALSE(await(store->createSupportCaseAndSync(draft("Accommodation"))).targetResponseAt);
}

TEST_F(SupportCasesTest, aStatusChangeTellsTheStudentInTheWordsOfTheCasesKind) {
    signInStaff();
    SupportCase privacy;
    privacy.id = "p-1";
    privacy.studentEmail = student;
    privacy.studentName = "Ann Lee";
    privacy.category = "Privacy & data rights";
    privacy.assignedStaffName = "Amy";
    privacy.targetResponseAt = QDateTime(QDate(2026, 3, 4), QTime(12, 0));
    privacy.resolutionNote = "Checked identity";
    // The three cases are copies that differ in one respect each: the second has no target date,
    // and the third has another category but keeps its target date.
    SupportCase untimed = privacy;
    untimed.id = "p-2";
    untimed.targetResponseAt.reset();
    SupportCase housing = privacy;
    housing.id = "h-1";
    housing.category = "Accommodation";
    StoreTestAccess::setSupportCases(*store, {privacy, untimed, housing});

    struct Row {
        const char* id;
        const char* status;
        const char* title;
        const char* text;
    };
    // The target date is mentioned just for a privacy case that is still open and has one.
    // Completing p-1 drops the sentence, p-2 has no date to name, and h-1 has a date but its
    // category uses the general wording, which begins with the category.
    const Row rows[] = {
        {"p-1", "In review", "Privacy request updated",
         "Your privacy or data request is now marked as In review with Amy. Target response date: 4 Mar "
         "2026."},
        {"p-1", "Completed", "Privacy request updated",
         "Your privacy or data request is now marked as Completed with Amy."},
        {"p-2", "In review", "Privacy request updated",
         "Your privacy or data request is now marked as In review with Amy."},
        {"h-1", "Resolved", "Support update", "Accommodation support is now marked as Resolved with Amy."},
    };
    for (const Row& row : rows) {
        await(store->updateSupportCaseStatus(row.id, row.status));
        // The newest update comes first, so this is the one the status change has just added. The
        // notification must carry the same text.
        const auto update = store->studentByEmail(student)->liveUpdates.first();
        EXPECT_EQ(update.title, row.title) << row.id << row.status;
        EXPECT_EQ(update.detail, row.text) << row.id << row.status;
        EXPECT_EQ(store->studentByEmail(student)->notifications.first().detail, row.text);
    }
    // The audit entry writes the status in small letters, "resolved", while the student reads
    // "Resolved".
    EXPECT_EQ(store->auditTrail().first().detail, "Accommodation support is now resolved with Amy.");
    EXPECT_EQ(store->auditTrail().first().targetLabel, "Ann Lee");
    EXPECT_EQ(store->auditTrail().first().actorEmail, staff);
    takeWrites();
    await(store->updateSupportCaseStatus("h-1", "Closed"));
    // As on creation, the case itself is written last, after the student saves and the audit
    // entry. Here it is merged into its document instead of set.
    EXPECT_EQ(takeWrites(),
              (QStringList{"merge students", "merge students", "set auditTrail", "merge supportCases"}));
    const cloud::Map written = stored(Path{"supportCases", "h-1"}).data;
    EXPECT_EQ(written["status"], cloud::Value("Closed"));
    // The write carries the resolution note along with the new status.
    EXPECT_EQ(written["resolutionNote"], cloud::Value("Checked identity"));
    // An unknown identifier ends the call with no write at all, so the student is not told
    // anything either.
    await(store->updateSupportCaseStatus("missing", "Closed"));
    EXPECT_TRUE(takeWrites().isEmpty());
}

TEST_F(SupportCasesTest, theTargetSentenceCountsWholeDaysTowardZero) {
    // Builds a case whose target lies a number of hours from now, negative for the past. Without
    // hours the case has no target.
    auto withTarget = [&](std::optional<qint64> hoursFromNow, const QString& status = "Open") {
        SupportCase c;
        c.status = status;
        if (hoursFromNow)
            c.targetResponseAt = now().addSecs(*hoursFromNow * 3600);
        return c;
    };
    struct Row {
        std::optional<qint64> hours;
        QString status;
        QString prefix;
        bool fullStop;
    };
    // Hours become whole days by cutting off the fraction. -12 hours are 0 days and not yet
    // overdue; -30 hours are -1 day and count as passed. 95 hours are still 3 days and 96 are 4,
    // where the wording changes to the plain label without a full stop. A closed status is decided
    // before the days: it gives "was" both for -30 and for 96 hours.
    const Row rows[] = {
        {std::nullopt, "Open", "Target date will appear once this request is registered.", false},
        {-12, "Open", "Target response date is ", true},
        {-30, "Open", "Target response date passed on ", true},
        {72, "Open", "Target response date is ", true},
        {95, "Open", "Target response date is ", true},
        {96, "Open", "Target response date: ", false},
        {-30, " Closed ", "Target response date was ", true},
        {96, "Completed", "Target response date was ", true},
    };
    for (const Row& row : rows) {
        const SupportCase c = withTarget(row.hours, row.status);
        QString expected = row.prefix;
        // Without a target the prefix is already the whole sentence, and there is no date to
        // append.
        if (row.hours)
            expected += formatCalendarDate(*c.targetResponseAt) + (row.fullStop ? "." : "");
        EXPECT_EQ(formatSupportTargetLabel(c), expected) << row.hours.value_or(0);
    }
}

TEST(SupportCaseRules, closedStatusesAndSharedInboxCases) {
    // Case and outer spaces do not matter. "Cancelled" counts as open, which agrees with the
    // routing test, where such a case adds to the workload.
    for (const char* closed : {"Resolved", " completed ", "CLOSED"})
        EXPECT_TRUE(isClosedSupportStatus(closed)) << closed;
    for (const char* open : {"Open", "In progress", "Cancelled", "Export prepared", ""})
        EXPECT_FALSE(isClosedSupportStatus(open)) << open;
    SupportCase chat;
    chat.category = " Staff Chat ";
    // An assignee made of spaces counts as none. A chat is shared just as long as nobody is
    // assigned, so naming an advisor takes it out of the shared inbox.
    chat.assignedStaffEmail = "  ";
    EXPECT_TRUE(isSharedStaffChatCase(chat));
    chat.assignedStaffEmail = "amy@velmora.example";
    EXPECT_FALSE(isSharedStaffChatCase(chat));
}

TEST_F(SupportCasesTest, aStudentsCasesAreOrderedByTheirLatestChange) {
    auto at = [&](const char* id, const char* email, int created, std::optional<int> updated) {
        SupportCase c;
        c.id = id;
        c.studentEmail = email;
        c.createdAt = now().addSecs(created);
        if (updated)
            c.updatedAt = now().addSecs(*updated);
        return c;
    };
    // The order goes by the time of the last change, or by creation if there was none. "touched"
    // has 30, "fresh" falls back to its creation at 20 and "old" has 10. "other" would come first
    // with 50 but belongs to another student.
    StoreTestAccess::setSupportCases(
        *store, {at("old", student, 0, 10), at("other", "bob@example.com", 50, 50),
                 at("fresh", " Ann@Example.com", 20, std::nullopt), at("touched", student, 1, 30)});
    QStringList ids;
    for (const SupportCase& c : store->supportCasesForStudent("ANN@example.com"))
        ids.append(c.id);
    EXPECT_EQ(ids, (QStringList{"touched", "fresh", "old"}));
}
