/*
 * Computes the figures of the staff dashboards from the lists the store has loaded: plain counts,
 * funnel and drop-off stages, lead sources, and a performance row for each advisor. The methods
 * change no record and keep no totals, so each call reflects the lists as they stand. The
 * performance rows number the advisors by normalized address, tally each list once under those
 * numbers, and pass the grouped support cases to averageFirstResponses, which searches messages,
 * notes and contact logs for the first reply. The download address of a backup is the one item
 * here fetched from the backend.
 */
#include "RecordOrder.h"
#include "SupportCases.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"

#include <QSet>

#include <algorithm>
#include <cmath>

using records::StudentApplicationCase;
using records::StudentRecord;

namespace {

using StudentList = QList<std::shared_ptr<StudentRecord>>;

// Takes any list with iterators, and turns the count into the int that the dashboard types hold.
template <class List, class Test> int countWhere(const List& list, Test test) {
    return int(std::count_if(list.begin(), list.end(), test));
}

// The application cases of every loaded student that pass the test.
template <class Test> int countCases(const StudentList& students, Test test) {
    // Counts cases, not students: a student with three matching cases adds three. anyCase, by
    // contrast, counts such a student once.
    int count = 0;
    for (const auto& student : students)
        count += countWhere(student->applicationCases, test);
    return count;
}

// False for a student without cases.
template <class Test> bool anyCase(const StudentRecord& student, Test test) {
    return std::any_of(student.applicationCases.begin(), student.applicationCases.end(), test);
}

bool hasOffer(const StudentApplicationCase& c) {
    return c.offerStatus == QLatin1String("Offer received");
}

bool isOpenTask(const records::StaffTaskEntry& task) {
    // Any status other than this exact word counts as open, including an empty one.
    return task.status != QLatin1String("Completed");
}

// Passed: a deadline or date before now (an empty date never is).
bool isPast(const QDateTime& time, qint64 nowMillis) {
    // The comparison is strict: a deadline equal to now has not passed.
    return time.isValid() && time.toMSecsSinceEpoch() < nowMillis;
}

bool isActiveLead(const records::LeadRecord& lead) {
    return lead.status != QLatin1String("Converted") && lead.status != QLatin1String("Lost");
}

bool isOpenPrivacyRequest(const records::SupportCase& supportCase) {
    // Both overview counts of privacy requests go through this test, so the overdue ones are
    // always among the open ones.
    return isPrivacySupportCase(supportCase) && !isClosedSupportStatus(supportCase.status);
}

// The contact-log entries the store writes for a student's own message or request name the advisor on
// their staff side, but they are no reply.
bool isStudentInitiated(const records::CommunicationLogEntry& entry) {
    // Portal chat in any direction other than these still counts as a reply.
    return (entry.channel == QLatin1String("Portal chat") && entry.direction == QLatin1String("Inbound")) ||
           entry.direction == QLatin1String("Student -> Staff");
}

// Stored addresses are nearly always trimmed lower-case ASCII already: such an address is its own key.
bool isTrimmedLowerAscii(QStringView text) {
    // Only the two ends are looked at, since inner spaces survive trimming. Empty text passes and
    // is its own key.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        // Anything beyond ASCII is sent the slower way, because lowering may change it; the test
        // need not know whether it does.
        return c.unicode() >= 0x80 || (c.unicode() >= u'A' && c.unicode() <= u'Z');
    });
}

// The number of the advisor an address names, compared as equalsTrimmedLower compares it. Any address
// not already in that form is lowered into a buffer kept across lookups, so no lookup makes a temporary.
class AdvisorNumbers {
public:
    // Keeps a reference, so the map must outlive this object. The shared buffer means that one
    // object must not be used from two threads at once.
    explicit AdvisorNumbers(const QHash<QString, qsizetype>& numbers)
        : numbers_(numbers) {}

    // -1 when the address names no advisor.
    qsizetype operator()(const QString& address) {
        // Points at the caller's string or at the buffer, so the usual address is looked up
        // without a copy. The pointer is good for this call only, as the next one may overwrite
        // the buffer.
        const QString* key = &address;
        if (!isTrimmedLowerAscii(address)) {
            const QStringView trimmed = QStringView(address).trimmed();
            buffer_.resize(trimmed.size());
            QChar* lowered = buffer_.data();
            // Lowered one code unit at a time, so the length stays that of the trimmed text: "
            // Ada " becomes "ada", three units.
            for (qsizetype i = 0; i < trimmed.size(); ++i)
                lowered[i] = trimmed[i].toLower();
            key = &buffer_;
        }
        const auto found = numbers_.constFind(*key);
        return found == numbers_.constEnd() ? -1 : *found;
    }

private:
    const QHash<QString, qsizetype>& numbers_;
    QString buffer_;
};

} // namespace

int VelmoraStore::visaReadyCount() const {
    return countWhere(students_,
                      [](const auto& s) { return s->applicationStage == QLatin1String("Ready to travel"); });
}

// Goes by the stage of the student as a whole. offerStageApplicationCaseCount looks at the offer
// status of each case instead, so the two figures can differ.
int VelmoraStore::offersReceivedCount() const {
    return countWhere(students_,
                      [](const auto& s) { return s->applicationStage == QLatin1String("Offer received"); });
}

int VelmoraStore::applicationsInProgressCount() const {
    return countWhere(students_, [](const auto& s) {
        return s->applicationStage == QLatin1String("Applications in progress");
    });
}

// Counts the two statuses in which work is under way; any other status is left out.
int VelmoraStore::accommodationSupportCount() const {
    return countWhere(students_, [](const auto& s) {
        return s->accommodationStatus == QLatin1String("In progress") ||
               s->accommodationStatus == QLatin1String("Awaiting student");
    });
}

int VelmoraStore::openSupportCasesCount() const {
    return countWhere(supportCases_,
                      [](const records::SupportCase& c) { return !isClosedSupportStatus(c.status); });
}

int VelmoraStore::totalApplicationCaseCount() const {
    // A test that is always true makes the sum of the students' case lists.
    return countCases(students_, [](const StudentApplicationCase&) { return true; });
}

int VelmoraStore::submittedApplicationCaseCount() const {
    return countCases(students_,
                      [](const StudentApplicationCase& c) { return c.stage == QLatin1String("Submitted"); });
}

int VelmoraStore::offerStageApplicationCaseCount() const {
    return countCases(students_, hasOffer);
}

int VelmoraStore::casIssuedApplicationCaseCount() const {
    return countCases(students_,
                      [](const StudentApplicationCase& c) { return c.casStatus == QLatin1String("Issued"); });
}

int VelmoraStore::openTaskCount() const {
    return countWhere(staffTasks_, isOpenTask);
}

int VelmoraStore::overdueTaskCount() const {
    // Read once, so that all tasks are measured against the same moment.
    const qint64 now = cloud::Clock::millis();
    return countWhere(staffTasks_, [now](const records::StaffTaskEntry& t) {
        return isOpenTask(t) && isPast(t.deadline, now);
    });
}

int VelmoraStore::activeLeadCount() const {
    return countWhere(leads_, isActiveLead);
}

int VelmoraStore::openIncidentCount() const {
    return countWhere(incidents_,
                      [](const records::IncidentRecord& i) { return i.status != QLatin1String("Closed"); });
}

int VelmoraStore::openPrivacyRequestCount() const {
    return countWhere(supportCases_, isOpenPrivacyRequest);
}

int VelmoraStore::overduePrivacyRequestCount() const {
    const qint64 now = cloud::Clock::millis();
    return countWhere(supportCases_, [now](const records::SupportCase& c) {
        // A request without a target time cannot be overdue. The optional must be tested before it
        // is dereferenced, so the order of these conditions matters.
        return isOpenPrivacyRequest(c) && c.targetResponseAt && isPast(*c.targetResponseAt, now);
    });
}

QList<StaffMetric> VelmoraStore::liveStaffMetrics() const {
    // Label and icon are read as Latin-1, so neither may hold characters outside it.
    auto metric = [](const char* label, const char* icon, quint32 color, int value) {
        return StaffMetric{QString::fromLatin1(label), QString::number(value), QString::fromLatin1(icon),
                           color};
    };
    // The bundled font has one style: its plain glyphs stand for the outlined ones.
    return {
        metric("Applications in progress", "assignment", 0xFFE8F1F0, applicationsInProgressCount()),
        metric("Offers received", "verified", 0xFFF5E7DA, offersReceivedCount()),
        metric("Visa-ready students", "flight_takeoff", 0xFFE9EEF8, visaReadyCount()),
        metric("Accommodation cases", "bed", 0xFFEFF3DD, accommodationSupportCount()),
        metric("Open support cases", "support_agent", 0xFFEFE8F7, openSupportCasesCount()),
    };
}

QList<records::AuditTrailEntry> VelmoraStore::recentAuditTrail() const {
    return newestFirst(auditTrail_, &records::AuditTrailEntry::createdAt);
}

QList<records::AppErrorRecord> VelmoraStore::recentAppErrors() const {
    return newestFirst(appErrors_, &records::AppErrorRecord::occurredAt);
}

QList<records::PlatformBackupRecord> VelmoraStore::recentSystemBackups() const {
    // Backups are ordered by when they were generated, as errors are by when they occurred; each
    // list names its own time field.
    return newestFirst(systemBackups_, &records::PlatformBackupRecord::generatedAt);
}

// Each stage is counted by its own test and not as a part of the one before, so a later stage can
// show more than an earlier one.
QList<FunnelStageStat> VelmoraStore::salesFunnelSnapshot() const {
    // A set of addresses, so a student with two bookings counts once. The status is not looked at:
    // cancelled bookings count too, as do those of students who are not loaded.
    QSet<QString> consulted;
    for (const records::ConsultationRecord& consultation : consultations_)
        consulted.insert(normalizedEmail(consultation.studentEmail));
    // Wraps a test on a record for the list of shared pointers, so the stages below can be written
    // against the record itself.
    auto students = [&](auto test) { return countWhere(students_, [&](const auto& s) { return test(*s); }); };
    return {
        {QStringLiteral("Lead"), int(leads_.size()),
         QStringLiteral("New and active opportunities currently tracked by the team.")},
        {QStringLiteral("Consultation"), int(consulted.size()),
         QStringLiteral("Students who have already spoken with Velmora.")},
        {QStringLiteral("Shortlisted"),
         students([](const StudentRecord& s) { return !s.shortlistedUniversityIds.isEmpty(); }),
         QStringLiteral("Students who saved at least one university in the portal.")},
        {QStringLiteral("Applied"),
         students([](const StudentRecord& s) { return !s.applicationCases.isEmpty(); }),
         QStringLiteral("Students with live application cases in progress.")},
        {QStringLiteral("Offered"), students([](const StudentRecord& s) { return anyCase(s, hasOffer); }),
         QStringLiteral("Students who already have at least one offer on record.")},
        {QStringLiteral("Enrolled"), students([](const StudentRecord& s) {
             // Looks at the stages of the single cases, unlike visaReadyCount, which reads the
             // student's own stage.
             return anyCase(s, [](const StudentApplicationCase& c) {
                 return c.stage == QLatin1String("Enrolled") || c.stage == QLatin1String("Ready to travel");
             });
         }),
         QStringLiteral("Students who reached travel-ready or enrolled stage.")},
    };
}

// The groups overlap: a new student with no profile, shortlist or documents is counted in three of
// them.
QList<FunnelStageStat> VelmoraStore::studentDropOffSnapshot() const {
    // As consultationsForStudent matches: both addresses trimmed and lower-cased.
    QSet<QString> consulted;
    for (const records::ConsultationRecord& consultation : consultations_)
        consulted.insert(normalizedEmail(consultation.studentEmail));
    auto students = [&](auto test) { return countWhere(students_, [&](const auto& s) { return test(*s); }); };
    // The limit is strict: a score of 49 is counted, one of 50 is not.
    return {
        {QStringLiteral("Needs profile work"),
         students([](const StudentRecord& s) { return s.completionScore() < 50; }),
         QStringLiteral("Students under 50% completion who may need onboarding help.")},
        {QStringLiteral("No shortlist yet"),
         students([](const StudentRecord& s) { return s.shortlistedUniversityIds.isEmpty(); }),
         QStringLiteral("Students who have not saved a university choice yet.")},
        {QStringLiteral("Shortlisted but no consultation"), students([&](const StudentRecord& s) {
             // The address is normalized as the set's entries are; without that, a capital letter
             // would make a student who has booked look as if they had not.
             return !s.shortlistedUniversityIds.isEmpty() && !consulted.contains(normalizedEmail(s.email));
         }),
         QStringLiteral("Potential drop-off after discovery and before advisor contact.")},
        {QStringLiteral("No documents uploaded"),
         students([](const StudentRecord& s) { return s.uploadedDocuments.isEmpty(); }),
         QStringLiteral("Students who may be blocked before application submission.")},
    };
}

QList<LeadSourceStat> VelmoraStore::sourceTrackingSnapshot() const {
    // Sources exactly as stored, in the order of their first lead.
    QList<LeadSourceStat> rows;
    // Maps a source to its place in rows, so that each lead costs one lookup while rows keeps the
    // order of first appearance.
    QHash<QString, qsizetype> rowOfSource;
    for (const records::LeadRecord& lead : leads_) {
        auto row = rowOfSource.constFind(lead.source);
        if (row == rowOfSource.constEnd()) {
            // The size before the append is the index the new row is about to get, so the insert
            // has to come first.
            row = rowOfSource.insert(lead.source, rows.size());
            rows.append(LeadSourceStat{lead.source, 0, 0, 0});
        }
        // The reference is used within this turn only, since a later append may move the rows.
        LeadSourceStat& stat = rows[*row];
        ++stat.total;
        if (lead.status == QLatin1String("Converted"))
            ++stat.converted;
    }
    // Each row was made by a lead, so the total is at least one and the division is defined. One
    // converted lead of four gives 25.0.
    for (LeadSourceStat& stat : rows)
        stat.conversionRate = double(stat.converted) / double(stat.total) * 100.0;
    // Sources with equal totals stay in the order of their first lead.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const LeadSourceStat& a, const LeadSourceStat& b) { return a.total > b.total; });
    return rows;
}

// The pointers belong to students_ and hold only while that list keeps its records, so the index
// is for use within one calculation. The keys are the addresses just as the records hold them.
QHash<QString, const StudentRecord*> VelmoraStore::studentsByEmail() const {
    QHash<QString, const StudentRecord*> index;
    index.reserve(students_.size());
    // The first of two records with one address wins, as findStudent finds it.
    for (const std::shared_ptr<StudentRecord>& student : students_)
        if (!index.contains(student->email))
            index.insert(student->email, student.get());
    return index;
}

// Gives one row per advisor, those with the most active students first. Numbers are given out
// first, then each list is tallied under them, and the rows are filled last.
QList<CounselorPerformanceSnapshot> VelmoraStore::counselorPerformanceSnapshots() const {
    // One pass over each list, tallied under the advisor address each record names, compared as
    // equalsTrimmedLower compares it: the rows then cost one lookup per record, not one scan per advisor.
    struct Tally {
        int activeStudents = 0;
        int offersReceived = 0;
        int visaApprovals = 0;
        int openTasks = 0;
        int overdueTasks = 0;
        int activeSupportCases = 0;
        int overdueFollowUps = 0;
    };
    // Advisors of one address share a number and a tally.
    QHash<QString, qsizetype> numbers;
    // Leads from an advisor's position to the number. Advisors with addresses A, B, A get 0, 1, 0:
    // two tallies, but three rows.
    QList<qsizetype> numberOfAdvisor(staffAdvisors_.size());
    for (qsizetype i = 0; i < staffAdvisors_.size(); ++i) {
        const QString key = normalizedEmail(staffAdvisors_[i].email);
        auto found = numbers.constFind(key);
        if (found == numbers.constEnd())
            found = numbers.insert(key, numbers.size());
        // The numbers run from 0 without gaps, which lets them serve as indexes into the tallies
        // and the case lists.
        numberOfAdvisor[i] = *found;
    }
    // Sized once all numbers are known and not grown afterwards, so the pointers tallyOf hands out
    // stay valid.
    QList<Tally> tallies(numbers.size());
    QList<QList<const records::SupportCase*>> cases(numbers.size());
    AdvisorNumbers advisorOf(numbers);
    // Gives null for an address that names no advisor; such a record counts in no row.
    auto tallyOf = [&](const QString& address) -> Tally* {
        const qsizetype number = advisorOf(address);
        return number < 0 ? nullptr : &tallies[number];
    };

    // One moment for all the overdue tests, so tasks and follow-ups are judged alike.
    const qint64 now = cloud::Clock::millis();
    for (const std::shared_ptr<StudentRecord>& student : students_) {
        if (Tally* tally = tallyOf(student->assignedCounselor)) {
            ++tally->activeStudents;
            tally->offersReceived += countWhere(student->applicationCases, hasOffer);
            tally->visaApprovals +=
                countWhere(student->applicationCases, [](const StudentApplicationCase& c) {
                    return c.visaStatus == QLatin1String("Approved");
                });
        }
    }
    for (const records::StaffTaskEntry& task : staffTasks_) {
        // The status is tested first, so a completed task costs no lookup. Overdue tasks are
        // counted further down among the open ones.
        Tally* tally = isOpenTask(task) ? tallyOf(task.assignedToEmail) : nullptr;
        if (!tally)
            continue;
        ++tally->openTasks;
        if (isPast(task.deadline, now))
            ++tally->overdueTasks;
    }
    for (const records::SupportCase& supportCase : supportCases_) {
        const qsizetype number = advisorOf(supportCase.assignedStaffEmail);
        if (number < 0)
            continue;
        if (!isClosedSupportStatus(supportCase.status))
            ++tallies[number].activeSupportCases;
        // Closed cases are added as well: they no longer count as active, but the time their first
        // reply took still belongs in the average. The pointers lead into supportCases_, which
        // does not change during this call.
        cases[number].append(&supportCase);
    }
    for (const records::LeadRecord& lead : leads_) {
        if (!isActiveLead(lead) || !isPast(lead.followUpDate, now))
            continue;
        if (Tally* tally = tallyOf(lead.counselorOwnerEmail))
            ++tally->overdueFollowUps;
    }

    const QList<std::optional<std::chrono::minutes>> firstResponses = averageFirstResponses(numbers, cases);
    QList<CounselorPerformanceSnapshot> rows;
    rows.reserve(staffAdvisors_.size());
    for (qsizetype i = 0; i < staffAdvisors_.size(); ++i) {
        // Advisors who share an address read the same tally and so show the same figures.
        const qsizetype number = numberOfAdvisor[i];
        const Tally& tally = tallies[number];
        CounselorPerformanceSnapshot row;
        row.advisor = staffAdvisors_[i];
        row.activeStudents = tally.activeStudents;
        row.offersReceived = tally.offersReceived;
        row.visaApprovals = tally.visaApprovals;
        row.openTasks = tally.openTasks;
        row.overdueTasks = tally.overdueTasks;
        row.activeSupportCases = tally.activeSupportCases;
        row.overdueFollowUps = tally.overdueFollowUps;
        row.averageFirstResponse = firstResponses[number];
        rows.append(row);
    }
    // Advisors with equally many students keep the order of staffAdvisors_.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CounselorPerformanceSnapshot& a, const CounselorPerformanceSnapshot& b) {
                         return a.activeStudents > b.activeStudents;
                     });
    return rows;
}

// Applies the same three conditions as the overdueFollowUps tally, for one advisor, so that both
// places show the same number.
int VelmoraStore::overdueFollowUpsForAdvisor(const QString& advisorEmail) const {
    const QString email = normalizedEmail(advisorEmail);
    const qint64 now = cloud::Clock::millis();
    return countWhere(leads_, [&](const records::LeadRecord& lead) {
        return equalsTrimmedLower(lead.counselorOwnerEmail, email) && isActiveLead(lead) &&
               isPast(lead.followUpDate, now);
    });
}

std::optional<std::chrono::minutes>
VelmoraStore::averageFirstResponseForAdvisor(const QString& advisorEmail) const {
    // A map with a single entry numbered 0 lets this method share the calculation of the dashboard
    // rows, and with it the same idea of a reply.
    const QHash<QString, qsizetype> numbers{{normalizedEmail(advisorEmail), 0}};
    QList<QList<const records::SupportCase*>> cases(1);
    AdvisorNumbers advisorOf(numbers);
    for (const records::SupportCase& supportCase : supportCases_)
        if (advisorOf(supportCase.assignedStaffEmail) == 0)
            cases[0].append(&supportCase);
    // One list of cases went in, so there is exactly one average to take out, even when no case
    // was found.
    return averageFirstResponses(numbers, cases).constFirst();
}

// The numbers in the map must be distinct and run from 0 without gaps, and casesByAdvisor must
// have a list for each, since both are used as indexes. The result has one entry per list, in the
// same order, and is empty for an advisor with no answered case.
QList<std::optional<std::chrono::minutes>>
VelmoraStore::averageFirstResponses(const QHash<QString, qsizetype>& advisorNumbers,
                                    const QList<QList<const records::SupportCase*>>& casesByAdvisor) const {
    // The cases grouped by student, so that each student's messages, notes and contact log are walked once
    // and only against the advisors who hold one of the student's cases (nearly always one). Times are
    // compared as QDateTime compares them, which needs no local-time conversion while both sides have one
    // offset; only each case's first reply is converted.
    struct StudentCases {
        // The advisors with a case of the student, and each one's cases.
        QList<qsizetype> advisors;
        // Runs parallel to advisors: the list at an index holds the cases of the advisor at that
        // index, so both must grow together.
        QList<QList<const records::SupportCase*>> cases;
    };
    // The map turned round, from number to normalized address, so that an address can be compared
    // directly.
    QList<QString> advisorKeys(advisorNumbers.size());
    for (auto it = advisorNumbers.constBegin(); it != advisorNumbers.constEnd(); ++it)
        advisorKeys[*it] = it.key();
    QHash<QString, StudentCases> byStudent;
    for (qsizetype advisor = 0; advisor < casesByAdvisor.size(); ++advisor)
        for (const records::SupportCase* supportCase : casesByAdvisor[advisor]) {
            // Without a valid opening time there is nothing to measure from, so the case counts
            // neither as answered nor as waiting.
            if (!supportCase->createdAt.isValid())
                continue;
            StudentCases& student = byStudent[isTrimmedLowerAscii(supportCase->studentEmail)
                                                  ? supportCase->studentEmail
                                                  : normalizedEmail(supportCase->studentEmail)];
            // A plain search is enough, as a student seldom has cases with more than one advisor.
            qsizetype slot = student.advisors.indexOf(advisor);
            if (slot < 0) {
                slot = student.advisors.size();
                student.advisors.append(advisor);
                student.cases.append(QList<const records::SupportCase*>());
            }
            student.cases[slot].append(supportCase);
        }

    AdvisorNumbers advisorOf(advisorNumbers);
    const QHash<QString, const StudentRecord*> index = studentsByEmail();
    QList<qint64> totalMinutes(casesByAdvisor.size(), 0);
    QList<int> answered(casesByAdvisor.size(), 0);
    // Has one list per advisor of the student at hand, at the same index as in advisors. It stands
    // outside the loop so that its storage can be used again.
    QList<QList<const QDateTime*>> replies;
    for (auto student = byStudent.constBegin(); student != byStudent.constEnd(); ++student) {
        const StudentCases& held = *student;
        replies.resize(held.advisors.size());
        // Lists left from the previous student have to be emptied, or that student's replies would
        // count for this one.
        for (QList<const QDateTime*>& list : replies)
            list.clear();
        // The place among the student's advisors of the one an address names, compared as
        // equalsTrimmedLower compares it; -1 for anybody else.
        const auto slotOf = [&](const QString& address) -> qsizetype {
            // An exact comparison comes first, as it settles the usual case without a lookup.
            for (qsizetype slot = 0; slot < held.advisors.size(); ++slot)
                if (address == advisorKeys[held.advisors[slot]])
                    return slot;
            // An address already in key form that equals none of the keys cannot match after
            // lowering either.
            if (isTrimmedLowerAscii(address))
                return -1;
            // For a stranger advisorOf gives -1, which is no advisor's number, so indexOf gives -1
            // as well.
            return held.advisors.indexOf(advisorOf(address));
        };
        // Keeps the address of the time and not a copy, so it must be called with a field of a
        // stored record, never with a temporary.
        const auto add = [&](const QString& address, const QDateTime& time) {
            if (!time.isValid())
                return;
            if (const qsizetype slot = slotOf(address); slot >= 0)
                replies[slot].append(&time);
        };
        // Read only: a student who is not loaded has no direct messages here, and no record is made.
        if (const StudentRecord* record = index.value(student.key())) {
            // Messages the student wrote are passed over; a reply has to come from the staff side
            // and from an advisor who holds a case.
            for (const records::DirectMessage& message : record->directMessages)
                if (message.fromStaff)
                    add(message.senderEmail, message.createdAt);
        }
        // A staff note counts as a reply too, under its author's address.
        if (const auto notes = staffNotesByStudent_.constFind(student.key());
            notes != staffNotesByStudent_.constEnd())
            for (const records::StaffNoteEntry& note : *notes)
                add(note.authorEmail, note.createdAt);
        if (const auto log = communicationLogByStudent_.constFind(student.key());
            log != communicationLogByStudent_.constEnd())
            for (const records::CommunicationLogEntry& entry : *log)
                if (!isStudentInitiated(entry))
                    add(entry.staffEmail, entry.occurredAt);

        for (qsizetype slot = 0; slot < held.advisors.size(); ++slot) {
            const qsizetype advisor = held.advisors[slot];
            for (const records::SupportCase* supportCase : held.cases[slot]) {
                // Finds the earliest reply at or after the opening, in whatever order the replies
                // came. For a case opened at 10:00 with replies at 9:50, 11:30 and 10:45, it is
                // 10:45, which gives 45 minutes. One reply can answer several cases: for another
                // opened at 10:30, the same message gives 15 minutes, and the two average 30.
                const QDateTime& opened = supportCase->createdAt;
                const QDateTime* first = nullptr;
                for (const QDateTime* at : replies[slot])
                    if (*at >= opened && (!first || *at < *first))
                        first = at;
                // An unanswered case is left out of the average altogether; counting it as zero
                // would make the advisor look faster.
                if (!first)
                    continue;
                // Whole minutes, the fraction dropped.
                totalMinutes[advisor] += (first->toMSecsSinceEpoch() - opened.toMSecsSinceEpoch()) / 60'000;
                ++answered[advisor];
            }
        }
    }

    QList<std::optional<std::chrono::minutes>> averages;
    averages.reserve(casesByAdvisor.size());
    for (qsizetype advisor = 0; advisor < casesByAdvisor.size(); ++advisor) {
        // No average is not the same as an average of zero, which stands for replies within the
        // first minute. With answers of 45 and 16 minutes the mean is 30.5, which becomes 31.
        if (answered[advisor] == 0)
            averages.append(std::nullopt);
        else // std::round takes halves away from zero.
            averages.append(std::chrono::minutes(
                qint64(std::round(double(totalMinutes[advisor]) / double(answered[advisor])))));
    }
    return averages;
}

// Gives no address when there is no backend, when the path is blank or when the storage call
// throws, so a caller has one kind of failure to handle.
QCoro::Task<std::optional<QUrl>> VelmoraStore::systemBackupDownloadUrl(QString filePath) {
    const QString path = filePath.trimmed();
    if (!hasBackend() || path.isEmpty())
        co_return std::nullopt;
    // Declared outside the try block, so that it is still empty and can be returned after a
    // failure.
    std::optional<QUrl> address;
    try {
        address = co_await backend_->storage().downloadUrl(path);
    } catch (...) {
        // None: the operations tab says the file is not available.
    }
    co_return address;
}
