/*
 * Exercises the store's handling of testimonials, staff tasks, leads, incidents and referrals,
 * both as in-memory lists and as cloud documents. Cases that save records or load them from the
 * cloud sign in first, then wait on each call, since the lists, audit trail and stored documents
 * are compared right afterwards. A save updates the local list, puts an audit entry at the front
 * of the trail, writes that entry, and then merges the record into its own collection. Other cases
 * place lists straight into the store and check only how a query filters and orders them.
 */
#include "ChainFixture.h"

#include "store/Formatting.h"

#include <gtest/gtest.h>

using cloud::Path;

namespace {

// The id doubles as the title, so one string labels the whole entry. An empty created string gives
// a null QDateTime instead of going through the ISO parser.
records::TestimonialEntry entry(const QString& id, bool featured, bool published, const QString& created) {
    records::TestimonialEntry value;
    value.id = id;
    value.outcomeTitle = id;
    value.featured = featured;
    value.isPublished = published;
    value.createdAt = created.isEmpty() ? QDateTime() : QDateTime::fromString(created, Qt::ISODate);
    return value;
}

// Keeps the input order, so comparing the result checks sorting as well as membership.
QStringList ids(const QList<records::TestimonialEntry>& entries) {
    QStringList result;
    for (const auto& e : entries)
        result.append(e.id);
    return result;
}

} // namespace

class PublishedTestimonials : public StoreFixture {};

TEST_F(PublishedTestimonials, PublishedOnlyFeaturedFirstThenNewestFirst) {
    // The dates are chosen so a wrong rule shows. Each hidden entry is the newest of its featured
    // or plain group and would lead that group if the published filter were dropped.
    // "featured-old" from 2024 must still precede "new" from 2026, because the featured flag
    // outranks the date.
    const QList<records::TestimonialEntry> entries{
        entry("old", false, true, "2025-01-01T00:00:00Z"),
        entry("hidden-featured", true, false, "2026-09-01T00:00:00Z"),
        entry("featured-old", true, true, "2024-01-01T00:00:00Z"),
        entry("new", false, true, "2026-04-01T00:00:00Z"),
        entry("featured-new", true, true, "2026-02-01T00:00:00Z"),
        entry("hidden", false, false, "2026-08-01T00:00:00Z"),
    };
    for (const auto& e : entries)
        seed(cloud::Path{QStringLiteral("testimonials"), e.id}, e.toMap());
    provision(QStringLiteral("lead@velmora.example"), true);
    signIn(QStringLiteral("lead@velmora.example"));
    await(store->loadTestimonialsFromCloud());
    // All six entries load, drafts included, so the filtering checked next belongs to
    // publishedTestimonials and not to the load.
    ASSERT_EQ(store->testimonials().size(), entries.size());
    EXPECT_EQ(ids(store->publishedTestimonials()),
              (QStringList{"featured-new", "featured-old", "new", "old"}));
}

TEST_F(PublishedTestimonials, NothingLoadedGivesAnEmptyList) {
    EXPECT_TRUE(store->publishedTestimonials().isEmpty());
}

TEST_F(PublishedTestimonials, theCountIsOfPublishedStoriesOnly) {
    provision(QStringLiteral("lead@velmora.example"), true);
    signIn(QStringLiteral("lead@velmora.example"));
    // The draft is featured and newer, yet must not count: of the two saved stories only
    // "published" qualifies, giving 1.
    await(store->upsertTestimonialAndSync(entry("draft-featured", true, false, "2026-01-01T00:00:00Z")));
    await(store->upsertTestimonialAndSync(entry("published", false, true, "2025-01-01T00:00:00Z")));
    EXPECT_EQ(store->publishedTestimonialCount(), 1);
}

namespace {

class OperationsRecordsTest : public ChainFixture {
protected:
    records::StaffTaskEntry task(const QString& id, const QString& assignee, int deadlineDays) {
        records::StaffTaskEntry t;
        t.id = id;
        t.title = "Call " + id;
        t.assignedToEmail = assignee;
        t.assignedToName = "";
        // Deadlines are offsets from the fixture's now(). Expectations recompute now().addDays(n),
        // so they hold only while now() returns the same value throughout a test.
        t.deadline = now().addDays(deadlineDays);
        t.priority = "High";
        return t;
    }
};

} // namespace

TEST_F(OperationsRecordsTest, aSavedRecordIsNewOnceThenReplacedInPlaceAndMergedIntoItsDocument) {
    signInStaff();
    // Fills the list directly; the write log checked further down holds nothing for this step.
    StoreTestAccess::setStaffTasks(*store, {task("task-1", "amy@velmora.example", 1)});
    await(store->upsertStaffTaskAndSync(task("task-9", " Lee@Velmora.example ", 9)));
    EXPECT_EQ(store->staffTasks().first().id, "task-9") << "a new record comes first whatever its deadline";
    EXPECT_EQ(store->auditTrail().first().action, "Created staff task");
    // With no assignee name the sentence falls back to the email exactly as entered, which is why
    // its outer spaces and capitals appear here. The priority is lowercased.
    EXPECT_EQ(store->auditTrail().first().detail, " Lee@Velmora.example  is responsible by " +
                                                      formatCalendarDate(now().addDays(9)) +
                                                      " (high priority).");
    // Reusing the id task-9 makes this an update: the list stays at two tasks, the new values
    // replace the old ones in the same position, and the audit action changes from Created to
    // Updated.
    records::StaffTaskEntry renamed = task("task-9", staff, 2);
    renamed.assignedToName = "Lee Park";
    renamed.title = "Call back";
    await(store->upsertStaffTaskAndSync(renamed));
    ASSERT_EQ(store->staffTasks().size(), 2);
    EXPECT_EQ(store->staffTasks().first(), renamed);
    EXPECT_EQ(store->auditTrail().first().action, "Updated staff task");
    EXPECT_EQ(store->auditTrail().first().targetLabel, "Call back");
    // Pins the order within each save: the audit entry goes out before the record. The audit entry
    // is a set, while the record is a merge.
    EXPECT_EQ(takeWrites(),
              (QStringList{"set auditTrail", "merge staffTasks", "set auditTrail", "merge staffTasks"}));
    const auto written =
        records::StaffTaskEntry::fromMap("task-9", stored(Path{"staffTasks", "task-9"}).data);
    EXPECT_EQ(written.title, "Call back");
    EXPECT_EQ(written.assignedToName, "Lee Park");
    EXPECT_EQ(written.deadline, now().addDays(2));

    // Advisor matching ignores case and outer spaces, and results run by nearest deadline: "soon"
    // at 1 day, then "late" at 5. "other" is due first of all at 0 days, so it would lead the list
    // if the assignee filter failed.
    StoreTestAccess::setStaffTasks(*store, {task("late", "LEE@velmora.example ", 5),
                                            task("other", "amy@velmora.example", 0), task("soon", staff, 1)});
    // This local name hides the ids() helper above, which accepts only testimonials.
    QStringList ids;
    for (const auto& t : store->tasksForAdvisor(" lee@VELMORA.example"))
        ids.append(t.id);
    EXPECT_EQ(ids, (QStringList{"soon", "late"}));
}

TEST_F(OperationsRecordsTest, eachKindOfRecordIsAuditedInItsOwnWords) {
    signInStaff();
    records::LeadRecord lead;
    lead.id = "lead-1";
    lead.name = "Sam";
    lead.source = "Referral";
    lead.status = "Contacted";
    await(store->upsertLeadAndSync(lead));
    // The status is lowercased but the source keeps its capital, and an empty owner name reads as
    // "the team".
    EXPECT_EQ(store->auditTrail().first().detail, "Referral lead is now contacted and owned by the team.");
    EXPECT_EQ(store->auditTrail().first().targetType, "Lead");
    lead.counselorOwnerName = "Amy";
    await(store->upsertLeadAndSync(lead));
    EXPECT_EQ(store->auditTrail().first().detail, "Referral lead is now contacted and owned by Amy.");
    EXPECT_EQ(store->leads().size(), 1);

    records::IncidentRecord incident;
    incident.id = "incident-1";
    incident.title = "Takedown";
    incident.type = "Copyright";
    incident.status = "In Review";
    await(store->upsertIncidentAndSync(incident));
    EXPECT_EQ(store->auditTrail().first().action, "Created incident record");
    EXPECT_EQ(store->auditTrail().first().detail, "Copyright incident is in review.");

    records::TestimonialEntry story;
    story.id = "testimonial-1";
    story.studentLabel = "Ann L.";
    story.outcomeTitle = "Offer at UCL";
    story.universityName = "UCL";
    story.isPublished = false;
    await(store->upsertTestimonialAndSync(story));
    EXPECT_EQ(store->auditTrail().first().detail, "Ann L. success story is saved as draft for UCL.");
    story.isPublished = true;
    await(store->upsertTestimonialAndSync(story));
    EXPECT_EQ(store->auditTrail().first().detail, "Ann L. success story is published for UCL.");
    EXPECT_EQ(store->auditTrail().first().targetType, "Success story");
    // The lead and the story were each saved twice, so a count of 1 shows that a repeated save
    // reuses the document under the same id.
    for (const char* collection : {"leads", "incidents", "testimonials"})
        EXPECT_EQ(count(Path{collection}), 1) << collection;
}

TEST_F(OperationsRecordsTest, aFailedAuditWriteEndsTheSaveBeforeTheDocumentAndTheListKeepsTheRecord) {
    signInStaff();
    records::IncidentRecord outage;
    outage.id = "incident-2";
    failWrite(1);
    EXPECT_EQ(failure(store->upsertIncidentAndSync(outage)), "aborted");
    // The local list and audit trail change before any write succeeds and are not rolled back.
    // After both failures they hold two incidents and two audit entries, while the incidents
    // collection is still empty.
    EXPECT_EQ(store->incidents().size(), 1);
    EXPECT_EQ(count(Path{"incidents"}), 0);
    records::IncidentRecord spam;
    spam.id = "incident-3";
    failWrite(2);
    EXPECT_EQ(failure(store->upsertIncidentAndSync(spam)), "aborted");
    EXPECT_EQ(store->incidents().size(), 2);
    EXPECT_EQ(count(Path{"incidents"}), 0);
    EXPECT_EQ(store->auditTrail().size(), 2);
}

TEST_F(OperationsRecordsTest, aStudentsReferralsAreTheirsNewestFirst) {
    auto referral = [&](const char* friendName, const char* referrer, int day) {
        records::ReferralRecord r;
        r.friendName = friendName;
        r.referrerEmail = referrer;
        r.createdAt = now().addDays(day);
        return r;
    };
    // The entry for the other referrer is the newest at day 9, so it would come first if filtering
    // failed. "new" carries a leading space and capitals in its email, and the lookup uses mixed
    // case, so both sides need normalising to match. Day 5 then sorts ahead of day 1.
    StoreTestAccess::setReferrals(*store,
                                  {referral("old", student, 1), referral("bob's", "bob@example.com", 9),
                                   referral("new", " ANN@example.com", 5)});
    QStringList names;
    for (const auto& r : store->referralsForStudent("Ann@Example.com"))
        names.append(r.friendName);
    EXPECT_EQ(names, (QStringList{"new", "old"}));
}
