/*
 * Fills one write batch with made-up records whose values follow from the loop index by
 * remainders, commits it, then opens a store on the folder and signs in so that the store reads
 * the records back. The helper functions tie the records together: a student's email is both its
 * document id and the link that cases, tasks, posts and consultations carry, and advisorEmail
 * picks the advisor for each index. Dates count from a single moment, so their distances from each
 * other stay fixed within a run.
 */
#pragma once

// The staff benchmarks' consultancy: 1,000 students (3 application cases, 20 direct messages, 10 notes
// and 20 contact-log entries each), 20 advisors who carry the students, cases, leads and tasks, 2,000
// support cases, 1,000 leads and 1,000 tasks on a real, access-checked data folder, loaded by a staff
// sign-in. Extras add advisors without work, consultations, community posts and runtime errors.

#include "BenchSupport.h"

#include "store/VelmoraStore.h"

#include "cloud/Clock.h"
#include "records/AppErrorRecord.h"
#include "records/CommunicationLogEntry.h"
#include "records/CommunityPost.h"
#include "records/LeadRecord.h"
#include "records/StaffNoteEntry.h"
#include "records/StaffTaskEntry.h"
#include "records/StudentApplicationCase.h"
#include "records/SupportCase.h"

#include <QCoro/QCoroTask>

namespace staffconsultancy {

// The dashboard benchmark compares the loaded lists with these counts before it times anything.
// Tasks name studentEmail(t) without wrapping, so taskCount must not exceed studentCount, or some
// tasks would name students that do not exist.
inline constexpr int studentCount = 1000;
inline constexpr int advisorCount = 20;
inline constexpr int supportCaseCount = 2000;
inline constexpr int leadCount = 1000;
inline constexpr int taskCount = 1000;

// Read once, so that the records share one reference time however long the build takes. A date set
// exactly to it is already past when a benchmark reads it.
inline const qint64 nowMillis = QDateTime::currentMSecsSinceEpoch();

// A negative argument gives a time ahead: minutesAgo(-60) is one hour after nowMillis. The 64-bit
// parameter matters, because a deadline 39 days ahead is 56,160 minutes, or 3,369,600,000 ms,
// which a 32-bit int cannot hold.
inline QDateTime minutesAgo(qint64 minutes) {
    return QDateTime::fromMSecsSinceEpoch(nowMillis - minutes * 60'000);
}

// Padding to four digits makes text order match number order up to 9999: student 7 becomes
// student0007, which sorts before student0010.
inline QString studentEmail(int i) {
    return QStringLiteral("student%1@student.example").arg(i, 4, 10, QLatin1Char('0'));
}

// The advisor who carries the i-th student, case, lead or task.
inline QString advisorEmail(int i) {
    return QStringLiteral("advisor%1@velmora.example").arg(i % advisorCount);
}

// These lists are indexed with literal remainders (4, 3, 4, 5 and 4 in this order). A change in a
// list's length needs the same change in its remainder, or entries go unused or are read past the
// end.
inline const char* const stages[] = {"Planning", "Submitted", "Enrolled", "Ready to travel"};
inline const char* const offers[] = {"Not started", "Offer received", "Offer accepted"};
inline const char* const statuses[] = {"Open", "In progress", "Resolved", "Closed"};
inline const char* const sources[] = {"Website", "Referral", "Fair", "Partner", "Social"};
inline const char* const leadStatuses[] = {"New", "Contacted", "Converted", "Lost"};

// Adding the case number c to i gives one student's cases different states. For student 5, case 0
// is Submitted with its offer accepted and CAS issued (5 % 5 is 0), while case 2 is Ready to
// travel with an approved visa (7 % 7 is 0).
inline cloud::Map studentData(int i) {
    cloud::List cases;
    for (int c = 0; c < 3; ++c) {
        records::StudentApplicationCase applicationCase;
        applicationCase.id = QStringLiteral("u-%1-course").arg(c);
        applicationCase.universityId = QStringLiteral("u-%1").arg(c);
        applicationCase.universityName = QStringLiteral("University %1").arg(c);
        applicationCase.courseName = QStringLiteral("Computer Science");
        applicationCase.stage = QString::fromLatin1(stages[(i + c) % 4]);
        applicationCase.offerStatus = QString::fromLatin1(offers[(i + c) % 3]);
        applicationCase.casStatus =
            (i + c) % 5 == 0 ? QStringLiteral("Issued") : QStringLiteral("Not started");
        applicationCase.visaStatus =
            (i + c) % 7 == 0 ? QStringLiteral("Approved") : QStringLiteral("Not started");
        // The minus sign puts the deadline ahead, by 0 to 39 days: student 45 gets five days.
        applicationCase.deadline = minutesAgo(-60 * 24 * (i % 40));
        applicationCase.documentChecklist = {
            {QStringLiteral("Passport copy"), QStringLiteral("Received"), {}},
            {QStringLiteral("Personal statement"), QStringLiteral("Pending"), {}}};
        cases.emplace_back(applicationCase.toMap());
    }
    const QString email = studentEmail(i);
    // The remainders overlap: students with i % 4 == 0 have no shortlist and those with i % 5 == 0
    // no uploaded documents, so every twentieth student has neither, and all of these belong to
    // advisor 0.
    return cloud::Map{
        {"name", QStringLiteral("Student %1").arg(i)},
        {"email", email},
        {"phone", "+44 7000 000000"},
        {"countryOfOrigin", "Kenya"},
        {"studyInterest", "Computer Science"},
        {"intake", "September"},
        {"acceptedPolicies", true},
        {"applicationStage", QString::fromLatin1(stages[i % 4])},
        {"accommodationStatus", i % 3 == 0 ? "In progress" : "Not started"},
        {"assignedCounselor", advisorEmail(i)},
        {"role", "student"},
        {"shortlistedUniversityIds", i % 4 == 0 ? cloud::List{} : cloud::List{"u-1", "u-2"}},
        {"uploadedDocuments", i % 5 == 0 ? cloud::Map{} : cloud::Map{{"Passport", "passport.pdf"}}},
        {"applicationCases", std::move(cases)},
    };
}

// Beyond the base data set.
struct Extras {
    // Advisors in all (at least advisorCount); those past advisorCount carry nothing.
    int advisors = advisorCount;
    int consultations = 0;
    int posts = 0;
    // Captured runtime errors, one a minute back from now.
    int appErrors = 0;
};

// Builds the folder once and signs the staff member in: the store holds what a staff session loads.
class Consultancy {
public:
    // Queues 55,020 documents for the base set: 20 advisors, 51 for each student, and 4,000 cases,
    // leads and tasks. Extras come on top.
    explicit Consultancy(Extras extras = {}) {
        using cloud::Map;
        using cloud::Path;
        cloud::WriteBatch batch;
        // The lower bound keeps the first 20 advisors even when fewer are asked for, since the
        // records below are assigned to them.
        for (int a = 0; a < std::max(extras.advisors, advisorCount); ++a) {
            const QString email = QStringLiteral("advisor%1@velmora.example").arg(a);
            Map advisor{{"name", QStringLiteral("Advisor %1").arg(a)}, {"email", email}};
            if (a >= advisorCount)
                advisor.set(QStringLiteral("isOnline"), a % 3 == 0);
            batch.set(Path{"staff", email}, std::move(advisor));
        }
        for (int i = 0; i < studentCount; ++i) {
            const QString email = studentEmail(i);
            const QString advisor = advisorEmail(i);
            batch.set(Path{"students", email}, studentData(i));
            // Even messages come from the student and odd ones from the advisor, ten minutes
            // apart, so the newest (m = 19, 410 minutes ago) is from staff.
            for (int m = 0; m < 20; ++m)
                batch.set(Path{"students", email, "directMessages", QStringLiteral("dm-%1").arg(m)},
                          Map{{"senderEmail", m % 2 ? advisor : email},
                              {"senderName", "x"},
                              {"text", "About the documents still needed."},
                              {"createdAt", cloud::toTimestamp(minutesAgo(600 - 10 * m))},
                              {"fromStaff", m % 2 == 1}});
            for (int n = 0; n < 10; ++n) {
                // The values are given by position, so their order must follow the fields of
                // StaffNoteEntry. The first is left empty.
                records::StaffNoteEntry note{
                    {}, advisor, "Advisor", "Called the student.", minutesAgo(500 - 7 * n)};
                batch.set(Path{"students", email, "staffNotes", QStringLiteral("note-%1").arg(n)},
                          note.toMap());
            }
            for (int l = 0; l < 20; ++l) {
                records::CommunicationLogEntry entry;
                entry.channel = l % 4 == 0 ? QStringLiteral("Portal chat") : QStringLiteral("Email");
                entry.direction = l % 4 == 0 ? QStringLiteral("Inbound") : QStringLiteral("Outbound");
                entry.summary = QStringLiteral("Followed up on the application.");
                entry.staffEmail = advisor;
                entry.studentEmail = email;
                entry.occurredAt = minutesAgo(700 - 13 * l);
                batch.set(Path{"students", email, "communicationLog", QStringLiteral("comm-%1").arg(l)},
                          entry.toMap());
            }
        }
        // Each student gets two cases, c and c + 1000, with the same category and status because
        // 1000 divides by both 10 and 4. Privacy cases have an even c, so they are only Open or
        // Resolved, 100 of each.
        for (int c = 0; c < supportCaseCount; ++c) {
            records::SupportCase supportCase;
            supportCase.studentEmail = studentEmail(c % studentCount);
            supportCase.studentName = QStringLiteral("Student");
            supportCase.category =
                c % 10 == 0 ? QStringLiteral("Privacy & data rights") : QStringLiteral("Admissions");
            supportCase.assignedStaffEmail = advisorEmail(c % studentCount);
            supportCase.status = QString::fromLatin1(statuses[c % 4]);
            supportCase.createdAt = minutesAgo(720 + c % 90);
            // Runs from 600 minutes ago to 599 ahead, giving both missed and pending targets: case
            // 0 was due 600 minutes ago, case 700 is due in 100. The target stays later than
            // createdAt, which is at least 720 minutes ago.
            supportCase.targetResponseAt = minutesAgo(600 - c % 1200);
            batch.set(Path{"supportCases", QStringLiteral("case-%1").arg(c)}, supportCase.toMap());
        }
        // Source, status and owner repeat together every 20 leads, so an advisor's 50 leads share
        // one source and status: advisor 7 has only Fair leads that are Lost.
        for (int l = 0; l < leadCount; ++l) {
            records::LeadRecord lead;
            lead.name = QStringLiteral("Lead %1").arg(l);
            lead.email = QStringLiteral("lead%1@example.com").arg(l);
            lead.source = QString::fromLatin1(sources[l % 5]);
            lead.status = QString::fromLatin1(leadStatuses[l % 4]);
            lead.counselorOwnerEmail = advisorEmail(l);
            lead.followUpDate = minutesAgo(l % 2 ? 60 : -60);
            lead.createdAt = minutesAgo(10'000 + l);
            batch.set(Path{"leads", QStringLiteral("lead-%1").arg(l)}, lead.toMap());
        }
        // Completion and deadline vary separately, so 333 tasks are Open with a deadline already
        // past: those with an odd t that 3 does not divide.
        for (int t = 0; t < taskCount; ++t) {
            records::StaffTaskEntry task;
            task.title = QStringLiteral("Chase documents");
            task.assignedToEmail = advisorEmail(t);
            task.status = t % 3 == 0 ? QStringLiteral("Completed") : QStringLiteral("Open");
            task.deadline = minutesAgo(t % 2 ? 120 : -120);
            task.studentEmail = studentEmail(t);
            task.createdAt = minutesAgo(5000 + t);
            batch.set(Path{"staffTasks", QStringLiteral("task-%1").arg(t)}, task.toMap());
        }
        for (int c = 0; c < extras.consultations; ++c)
            batch.set(Path{"consultations", QStringLiteral("consultation-%1").arg(c)},
                      Map{{"studentEmail", studentEmail(c % studentCount)},
                          {"studentName", QStringLiteral("Student %1").arg(c % studentCount)},
                          {"topic", "Visa guidance"},
                          {"timeSlot", QStringLiteral("Monday, 10:00 AM · Advisor %1").arg(c % advisorCount)},
                          {"status", c % 5 == 0 ? "Cancelled" : "Scheduled"},
                          {"createdAt", cloud::toTimestamp(minutesAgo(c))}});
        // A pinned post has an even p and a hidden one an odd p, so no post is both. Hidden and
        // reported can meet, first at post 207 (207 % 40 is 7, 207 % 9 is 0).
        for (int p = 0; p < extras.posts; ++p) {
            records::CommunityPost post;
            post.groupId = QStringLiteral("origin-kenya");
            post.groupLabel = QStringLiteral("Kenya students");
            post.authorEmail = studentEmail(p % studentCount);
            post.authorLabel = QStringLiteral("Student");
            post.text = QStringLiteral("Has anyone found a good bus pass for the north campus? Question %1.").arg(p);
            post.createdAt = minutesAgo(p);
            post.isPinned = p % 50 == 0;
            post.isHidden = p % 40 == 7;
            post.reportCount = p % 9 == 0 ? 1 : 0;
            batch.set(Path{"communityPosts", QStringLiteral("post-%1").arg(p)}, post.toMap());
        }
        for (int e = 0; e < extras.appErrors; ++e) {
            records::AppErrorRecord error;
            error.title = QStringLiteral("Partner feed failed");
            error.source = QStringLiteral("PartnerFeed");
            error.severity = e % 4 == 0 ? QStringLiteral("Warning") : QStringLiteral("Error");
            error.detail = QStringLiteral("The partner inventory did not answer within 30 seconds.");
            error.actorEmail = advisorEmail(e);
            error.occurredAt = minutesAgo(e);
            batch.set(Path{"appErrors", QStringLiteral("error-%1").arg(e)}, error.toMap());
        }
        // The commit has to come before the sign-in below, which loads what the folder holds at
        // that time.
        folder_.commit(batch);

        store_ = std::make_unique<VelmoraStore>(true, &folder_.backend());
        // Blocks until the sign-in task ends, so the lists are filled when the constructor
        // returns. The outcome is not kept here; a benchmark notices a failed load by the list
        // sizes.
        QCoro::waitFor(store_->signInStaff(bench::staffEmail, bench::password));
    }

    VelmoraStore& store() { return *store_; }
    bench::BenchDataFolder& folder() { return folder_; }

private:
    // Declared before the store, so it is destroyed after it: the store works on a pointer to this
    // folder's backend.
    bench::BenchDataFolder folder_;
    std::unique_ptr<VelmoraStore> store_;
};

} // namespace staffconsultancy
