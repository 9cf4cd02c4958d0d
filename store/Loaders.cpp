/*
 * Fills the store's in-memory lists from the database. Most loaders only describe a query, a
 * target list and a record reader, and hand them to loadList, or to loadStudentPart when one
 * student's records are to be swapped. Both await the query, convert the documents, change the
 * target, notify the listeners and then capture the documents that could not be read; a failed
 * query leaves the target alone. Community posts go through one load that concurrent callers
 * share. Students are read in batches together with their sub-collections, and replace the old
 * ones only after every batch has succeeded.
 */
#include "VelmoraStore.h"

#include "SharedLoad.h"
#include "TextHelpers.h"

#include "cloud/AccessRules.h"
#include "cloud/Clock.h"
#include "records/MapReader.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <coroutine>
#include <deque>
#include <iterator>
#include <stdexcept>
#include <vector>

using cloud::Direction;
using cloud::DocumentSnapshot;
using cloud::Path;
using cloud::Query;

// What a loader tells loadList about itself, besides its query and target. It is passed by value,
// so it lives in the coroutine's frame across the await.
struct VelmoraStore::ListLoad {
    ListLoad(QString source, std::optional<QString> failureTitle = std::nullopt, bool writeCaptures = true)
        : source(std::move(source))
        , failureTitle(std::move(failureTitle))
        , writeCaptures(writeCaptures) {}

    // The loader's name: the source of its error captures.
    QString source;
    // Set for the one loader that reports a failed query itself.
    std::optional<QString> failureTitle;
    // Captures of refused documents are written to the backend too.
    bool writeCaptures = true;
};

namespace {

// Without a limit the query asks for the whole collection.
Query ordered(const QString& collection, const QString& field, Direction direction,
              std::optional<int> limit = std::nullopt) {
    Query query(Path{collection});
    query.orderBy(field, direction);
    if (limit)
        query.limit(*limit);
    return query;
}

// Reads every document; a document its reader refuses is left out and listed in refused.
template <class R, class Read, class Refused>
QList<R> readDocuments(const QString& collection, const std::vector<DocumentSnapshot>& documents, Read read,
                       QList<Refused>& refused) {
    QList<R> records;
    records.reserve(qsizetype(documents.size()));
    for (const DocumentSnapshot& document : documents) {
        // Only RecordTypeError is a matter of one document. Any other exception leaves the
        // function and ends the whole read.
        try {
            records.append(read(document));
        } catch (const records::RecordTypeError&) {
            // The exception itself is kept, not just its text, so that it can be captured later,
            // outside this handler.
            refused.append(Refused{collection, document.id(), std::current_exception()});
        }
    }
    return records;
}

// Shared by the full load and the single student's load, so both build the same record from a
// document.
records::ConsultationRecord readConsultation(const DocumentSnapshot& document) {
    return records::ConsultationRecord::fromMap(document.id(), document.data);
}

records::SupportCase readSupportCase(const DocumentSnapshot& document) {
    return records::SupportCase::fromMap(document.id(), document.data);
}

// Reader of the records whose reader takes the document identifier.
template <class R> R withId(const DocumentSnapshot& document) {
    return R::fromMap(document.id(), document.data);
}

// For records whose fromMap takes no identifier: the document's id does not reach the record.
template <class R> R dataOnly(const DocumentSnapshot& document) {
    return R::fromMap(document.data);
}

// The five sub-collections of a student that the staff load reads, in their order. Literals, so the
// thousands of queries of a load share their text instead of each making its own.
struct Subcollection {
    QString name;
    QString orderField;
    Direction direction;
};
// The order is a contract with loadStudentsFromCloud, which takes the results one after another by
// position. Moving, adding or removing a row here needs the same change there, or documents go to
// the wrong reader.
const std::array<Subcollection, 5> staffStudentSubcollections{{
    {QStringLiteral("chats"), QStringLiteral("createdAt"), Direction::Ascending},
    {QStringLiteral("directMessages"), QStringLiteral("createdAt"), Direction::Ascending},
    {QStringLiteral("staffDocuments"), QStringLiteral("uploadedAt"), Direction::Descending},
    {QStringLiteral("staffNotes"), QStringLiteral("createdAt"), Direction::Descending},
    {QStringLiteral("communicationLog"), QStringLiteral("occurredAt"), Direction::Descending},
}};

// Students one read batch reads and turns into records: few hand-overs, and other calls queued on the
// backend meanwhile wait for one batch only.
constexpr size_t studentsPerJob = 50;
// Batches asked for ahead, so that the backend never waits for the UI thread to ask for the next one.
constexpr size_t jobsInFlight = 4;

} // namespace

// The answer of a loader that the current role may not run: its list stays as it is, and listeners
// still hear that the call is over.
QCoro::Task<void> VelmoraStore::notifyOnly() {
    notifyListeners();
    co_return;
}

// Of 27 refusals not met before, the first 20 are captured singly and the entry for the others
// says "7 more stored records". Being a plain function, it does not make the load wait for the
// captures.
void VelmoraStore::captureRefusedDocuments(const QString& source, const QList<RefusedDocument>& refused,
                                           bool writeToCloud) {
    // Every load meets the same unreadable documents again: each is captured once per reason, and one
    // load captures a few of them one by one and counts the rest in one entry.
    constexpr qsizetype maxCapturedOneByOne = 20;
    const QString title = QStringLiteral("A stored record could not be read and was left out");
    qsizetype capturedOneByOne = 0;
    qsizetype rest = 0;
    QStringList restCollections;
    for (const RefusedDocument& document : refused) {
        // The error text is part of the key, so a document that later fails for another reason is
        // captured again.
        const QString key = document.collection + '/' + document.id + '\n' + errorText(document.error);
        if (capturedRefusals_.contains(key))
            continue;
        // Remembered before the limit is looked at, so documents that are merely counted in the
        // summary are not captured by a later load either.
        capturedRefusals_.insert(key);
        if (capturedOneByOne < maxCapturedOneByOne) {
            ++capturedOneByOne;
            records::TextMap context{{"collection", document.collection}, {"documentId", document.id}};
            startDetached(captureAppError(document.error, source, title, context, std::nullopt, writeToCloud),
                          source, title);
            continue;
        }
        ++rest;
        // Each collection is named once, however many of its documents were refused.
        if (!restCollections.contains(document.collection))
            restCollections.append(document.collection);
    }
    if (rest == 0)
        return;
    const QString restTitle =
        QStringLiteral("%1 more stored records could not be read and were left out").arg(rest);
    records::TextMap context{{"collection", restCollections.join(QStringLiteral(", "))},
                             {"count", QString::number(rest)}};
    // No single error stands for the rest, so one is made from the title to fit captureAppError.
    const std::exception_ptr summary = std::make_exception_ptr(std::runtime_error(restTitle.toStdString()));
    startDetached(captureAppError(summary, source, restTitle, context, std::nullopt, writeToCloud), source,
                  restTitle);
}

// The target is replaced whole, after all documents have been converted, so listeners do not see a
// half-read list. It is a reference that outlives the await, so the store must live until the task
// ends. Without an order function the records stay in query order.
template <class R, class Read>
QCoro::Task<void> VelmoraStore::loadList(ListLoad load, Query query, QList<R>& target, Read read,
                                         std::function<bool(const R&, const R&)> earlier) {
    if (!hasBackend()) {
        notifyListeners();
        co_return;
    }
    // Taken now, because the query is moved away below.
    const QString collection = query.collection().text();
    std::vector<DocumentSnapshot> documents;
    // Carried out of the handler, since co_await is not allowed inside a catch block.
    std::exception_ptr failure;
    try {
        documents = co_await backend_->database().query(std::move(query));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The list keeps what it held.
        notifyListeners();
        if (load.failureTitle)
            co_await captureAppError(failure, load.source, *load.failureTitle, {}, std::nullopt, false);
        co_return;
    }
    QList<RefusedDocument> refused;
    QList<R> records = readDocuments<R>(collection, documents, read, refused);
    // Stable, so records that compare equal keep the order in which the query returned them.
    if (earlier)
        std::stable_sort(records.begin(), records.end(), earlier);
    target = records;
    notifyListeners();
    captureRefusedDocuments(load.source, refused, load.writeCaptures);
}

// The email must already be normalized: it is compared with the normalized email of each record
// held. Records of other students are not touched. Unlike loadList, a failed query is not
// captured, only notified.
template <class R, class Read>
QCoro::Task<void> VelmoraStore::loadStudentPart(QString source, QString email, Query query, QList<R>& target,
                                                Read read) {
    if (!hasBackend()) {
        notifyListeners();
        co_return;
    }
    const QString collection = query.collection().text();
    std::vector<DocumentSnapshot> documents;
    bool failed = false;
    try {
        documents = co_await backend_->database().query(std::move(query));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        notifyListeners();
        co_return;
    }
    QList<RefusedDocument> refused;
    const QList<R> records = readDocuments<R>(collection, documents, read, refused);
    // Removing first keeps a repeated load from doubling the records, and clears those that are
    // gone from the database. The fresh ones go to the end, so the list as a whole may no longer
    // be in createdAt order.
    target.removeIf([&](const R& record) { return normalizedEmail(record.studentEmail) == email; });
    target.append(records);
    notifyListeners();
    captureRefusedDocuments(source, refused, true);
}

// Not a coroutine itself: it returns the task of notifyOnly or loadList, whose parameters by value
// carry what the load needs. Only the 20 newest backups are asked for.
QCoro::Task<void> VelmoraStore::loadSystemBackupsFromCloud() {
    if (currentRole_ != records::UserRole::staff)
        return notifyOnly();
    return loadList(ListLoad{"loadSystemBackupsFromCloud"},
                    ordered("systemBackups", "generatedAt", Direction::Descending, 20), systemBackups_,
                    dataOnly<records::PlatformBackupRecord>);
}

// Staff only, like the backups, and limited to the 240 newest events.
QCoro::Task<void> VelmoraStore::loadAnalyticsEventsFromCloud() {
    if (currentRole_ != records::UserRole::staff)
        return notifyOnly();
    return loadList(ListLoad{"loadAnalyticsEventsFromCloud"},
                    ordered("appAnalytics", "occurredAt", Direction::Descending, 240), analyticsEvents_,
                    withId<records::AnalyticsEventRecord>);
}

QCoro::Task<void> VelmoraStore::loadAppErrorsFromCloud() {
    // Its own failures are kept in memory only, so that a failing backend is not written to again.
    ListLoad load{"loadAppErrorsFromCloud", QStringLiteral("Failed to load runtime error reports"), false};
    return loadList(std::move(load), ordered("appErrors", "occurredAt", Direction::Descending, 60),
                    appErrors_, withId<records::AppErrorRecord>);
}

QCoro::Task<void> VelmoraStore::loadAuditTrailFromCloud() {
    return loadList(ListLoad{"loadAuditTrailFromCloud"},
                    ordered("auditTrail", "createdAt", Direction::Descending, 200), auditTrail_,
                    withId<records::AuditTrailEntry>);
}

// The earliest deadline comes first, and there is no limit, so every task is loaded.
QCoro::Task<void> VelmoraStore::loadStaffTasksFromCloud() {
    return loadList(ListLoad{"loadStaffTasksFromCloud"},
                    ordered("staffTasks", "deadline", Direction::Ascending), staffTasks_,
                    withId<records::StaffTaskEntry>);
}

QCoro::Task<void> VelmoraStore::loadReferralsFromCloud() {
    Query query(Path{"referrals"});
    // A student gets only the referrals made under their own email; other roles get all. The
    // filter is normalized, so a stored referrerEmail has to be in that form to match.
    if (currentRole_ == records::UserRole::student)
        query.where("referrerEmail", normalizedEmail(currentEmail_.value_or(QString())));
    // Spelled out as std::function because loadList deduces its record type from this parameter
    // too, which a bare lambda would not allow. The query has no order of its own, so the sorting
    // happens here.
    std::function<bool(const records::ReferralRecord&, const records::ReferralRecord&)> newestFirst =
        [](const records::ReferralRecord& a, const records::ReferralRecord& b) {
            return a.createdAt > b.createdAt;
        };
    return loadList(ListLoad{"loadReferralsFromCloud"}, std::move(query), referrals_,
                    dataOnly<records::ReferralRecord>, std::move(newestFirst));
}

QCoro::Task<void> VelmoraStore::loadLeadsFromCloud() {
    return loadList(ListLoad{"loadLeadsFromCloud"}, ordered("leads", "lastUpdated", Direction::Descending),
                    leads_, withId<records::LeadRecord>);
}

QCoro::Task<void> VelmoraStore::loadSupportCasesFromCloud() {
    return loadList(ListLoad{"loadSupportCasesFromCloud"},
                    ordered("supportCases", "createdAt", Direction::Descending), supportCases_,
                    readSupportCase);
}

QCoro::Task<void> VelmoraStore::loadConsultationsFromCloud() {
    return loadList(ListLoad{"loadConsultationsFromCloud"},
                    ordered("consultations", "createdAt", Direction::Descending), consultations_,
                    readConsultation);
}

QCoro::Task<void> VelmoraStore::loadStaffAdvisorsFromCloud() {
    // Plain code-unit order: upper-case names come before lower-case ones.
    std::function<bool(const records::StaffAdvisor&, const records::StaffAdvisor&)> byName =
        [](const records::StaffAdvisor& a, const records::StaffAdvisor& b) { return a.name < b.name; };
    return loadList(ListLoad{"loadStaffAdvisorsFromCloud"}, Query(Path{"staff"}), staffAdvisors_,
                    withId<records::StaffAdvisor>, std::move(byName));
}

// The same key filters the query and selects the records to replace, so what is removed is what
// the query can bring back.
QCoro::Task<void> VelmoraStore::loadSupportCasesForStudentFromCloud(QString email) {
    const QString key = normalizedEmail(email);
    Query query(Path{"supportCases"});
    query.where("studentEmail", key).orderBy("createdAt", Direction::Descending);
    return loadStudentPart("loadSupportCasesForStudentFromCloud", key, std::move(query), supportCases_,
                           readSupportCase);
}

QCoro::Task<void> VelmoraStore::loadConsultationsForStudentFromCloud(QString email) {
    const QString key = normalizedEmail(email);
    Query query(Path{"consultations"});
    query.where("studentEmail", key).orderBy("createdAt", Direction::Descending);
    return loadStudentPart("loadConsultationsForStudentFromCloud", key, std::move(query), consultations_,
                           readConsultation);
}

QCoro::Task<void> VelmoraStore::loadBroadcastsFromCloud() {
    return loadList(ListLoad{"loadBroadcastsFromCloud"},
                    ordered("broadcasts", "createdAt", Direction::Descending, 60), broadcasts_,
                    dataOnly<records::BroadcastMessage>);
}

// A coroutine of its own, unlike its neighbours, because a second step follows the list.
QCoro::Task<void> VelmoraStore::loadEventsFromCloud() {
    std::function<bool(const records::EventWebinarRecord&, const records::EventWebinarRecord&)>
        earliestFirst = [](const records::EventWebinarRecord& a, const records::EventWebinarRecord& b) {
            return a.startsAt < b.startsAt;
        };
    ListLoad load{"loadEventsFromCloud"};
    Query query(Path{"events"});
    QCoro::Task<void> loading = loadList(std::move(load), std::move(query), events_,
                                         withId<records::EventWebinarRecord>, std::move(earliestFirst));
    // loadList swallows a failed query, so the booking counts are refreshed even when the events
    // could not be read.
    co_await std::move(loading);
    // The head counts come from every student's bookings, not only the loaded students'.
    co_await refreshEventBookingCounts();
}

QCoro::Task<void> VelmoraStore::loadIncidentsFromCloud() {
    return loadList(ListLoad{"loadIncidentsFromCloud"},
                    ordered("incidents", "createdAt", Direction::Descending), incidents_,
                    withId<records::IncidentRecord>);
}

QCoro::Task<void> VelmoraStore::loadTestimonialsFromCloud() {
    return loadList(ListLoad{"loadTestimonialsFromCloud"},
                    ordered("testimonials", "createdAt", Direction::Descending), testimonials_,
                    withId<records::TestimonialEntry>);
}

// Without a backend the posts count as loaded, so ensureCommunityLoaded does not keep trying. With
// one, the flag tells whether the latest load succeeded; after a failure the old posts stay in the
// list.
QCoro::Task<void> VelmoraStore::loadCommunityPostsFromCloud() {
    if (!hasBackend()) {
        communityLoaded_ = true;
        notifyListeners();
        co_return;
    }
    const QString source = QStringLiteral("loadCommunityPostsFromCloud");
    std::vector<DocumentSnapshot> documents;
    bool failed = false;
    try {
        Query query = ordered(QStringLiteral("communityPosts"), QStringLiteral("createdAt"),
                              Direction::Descending, 400);
        documents = co_await backend_->database().query(std::move(query));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        // Not loaded: the next ensureCommunityLoaded tries again.
        communityLoaded_ = false;
        // Starts the pause that communityLoadPaused measures.
        communityLoadFailedAt_ = cloud::Clock::dateTime();
        notifyListeners();
        co_return;
    }
    QList<RefusedDocument> refused;
    communityPosts_ = readDocuments<records::CommunityPost>(QStringLiteral("communityPosts"), documents,
                                                            withId<records::CommunityPost>, refused);
    communityLoaded_ = true;
    communityLoadFailedAt_.reset();
    notifyListeners();
    captureRefusedDocuments(source, refused, true);
}

// True from a failed load until communityRetryPauseSeconds have passed, and false when no failure
// is on record. It only answers: ensureCommunityLoaded starts a load whatever it says.
bool VelmoraStore::communityLoadPaused() const {
    return communityLoadFailedAt_ &&
           cloud::Clock::dateTime() < communityLoadFailedAt_->addSecs(communityRetryPauseSeconds);
}

// The first caller starts the load and later ones wait for the same one, so the posts are queried
// once however many ask. It completes after a failed load too, so a caller that needs the posts
// has to look at communityLoaded_.
QCoro::Task<void> VelmoraStore::ensureCommunityLoaded() {
    if (communityLoaded_)
        co_return;
    if (!communityLoadFuture_) {
        communityLoading_ = true;
        notifyListeners();
        // Set before the load starts, because runCommunityLoad can end within the call below and
        // then has to find this pointer to clear it.
        communityLoadFuture_ = std::make_shared<SharedLoad>();
        startDetached(runCommunityLoad(communityLoadFuture_), QStringLiteral("ensureCommunityLoaded"),
                      QStringLiteral("Community posts could not be loaded"));
    }
    // Kept by this caller: the store lets go of it when the load ends.
    const std::shared_ptr<SharedLoad> load = communityLoadFuture_;
    if (!load)
        co_return; // the load ended within the call (no backend to wait for)
    auto waiting = load->wait();
    co_await waiting;
}

// The flags are settled and the listeners told before finish, so whoever waits on the load goes on
// with the final state. The load is held by value and stays alive after the store drops its own
// pointer.
QCoro::Task<void> VelmoraStore::runCommunityLoad(std::shared_ptr<SharedLoad> load) {
    // The loader never fails; the final step runs whatever it found.
    co_await loadCommunityPostsFromCloud();
    communityLoading_ = false;
    // Only this load's own pointer is cleared, not that of another load started since.
    if (communityLoadFuture_ == load)
        communityLoadFuture_.reset();
    notifyListeners();
    load->finish();
}

// With 230 students there are five batches, four of 50 and one of 30, each with five queries per
// student, 1150 in all. Four batches are asked for at once and the fifth when the first has been
// awaited. The store is changed in one pass at the end.
QCoro::Task<void> VelmoraStore::loadStudentsFromCloud() {
    if (!hasBackend()) {
        notifyListeners();
        co_return;
    }
    // Used by reference across the awaits below, so the backend must stay in place until the load
    // ends.
    cloud::Database& database = backend_->database();
    // The id is the document's own, as stored, while the record carries the normalized email. Both
    // are kept because the store's maps use one or the other as key.
    struct LoadedStudent {
        QString id;
        std::shared_ptr<records::StudentRecord> record;
        cloud::Map saved;
        QList<records::StaffNoteEntry> notes;
        QList<records::CommunicationLogEntry> log;
    };
    struct LoadedBatch {
        std::vector<LoadedStudent> students;
        QList<RefusedDocument> refused;
    };
    using StudentDocuments = std::shared_ptr<std::vector<DocumentSnapshot>>;

    // The subcollections of each student of the slice are read in one batch and turned into records off
    // the UI thread, so the documents are freed where they were read; the UI thread only puts the
    // records in place. (Documents handed over and freed later cost far more than reading them.)
    auto loadBatch = [&database](StudentDocuments documents) {
        // Laid out student by student: counting from zero, the student at position 2 owns results
        // 10 to 14. The conversion below relies on this.
        std::vector<Query> queries;
        queries.reserve(documents->size() * staffStudentSubcollections.size());
        const QString students = QStringLiteral("students");
        for (const DocumentSnapshot& document : *documents) {
            for (const Subcollection& sub : staffStudentSubcollections) {
                Query query(Path{students, document.id(), sub.name});
                query.orderBy(sub.orderField, sub.direction);
                queries.push_back(std::move(query));
            }
        }
        // Runs off the UI thread, so it captures only the shared documents and nothing of the
        // store. Whatever it makes goes back in the batch.
        auto convert = [documents](cloud::QueryResults& found) {
            LoadedBatch batch;
            batch.students.reserve(documents->size());
            for (const DocumentSnapshot& document : *documents) {
                const QString id = document.id();
                auto student = std::make_shared<records::StudentRecord>(
                    QStringLiteral("New Student"), normalizedEmail(id), QString(), QStringLiteral("Not set"),
                    QStringLiteral("Upcoming intake"));
                try {
                    applyStudentData(*student, document.data);
                } catch (const records::RecordTypeError&) {
                    // Left out whole: a half-applied aggregate would be saved back over the stored document.
                    batch.refused.append(
                        RefusedDocument{QStringLiteral("students"), id, std::current_exception()});
                    // The refused student's five results still have to be taken, or the next
                    // student would receive this one's chats as its own.
                    for (size_t skipped = 0; skipped < staffStudentSubcollections.size(); ++skipped)
                        found.next();
                    continue;
                }
                // Each query's documents become records, and are freed, before the next query is read.
                const QString base = QStringLiteral("students/") + id + QLatin1Char('/');
                // Refusals are listed under the full path, such as students/ID/chats, which tells
                // whose document it was. One unreadable message is left out alone; the student
                // stays.
                student->chatMessages = readDocuments<records::ChatMessage>(
                    base + "chats", found.next(), dataOnly<records::ChatMessage>, batch.refused);
                student->directMessages = readDocuments<records::DirectMessage>(
                    base + "directMessages", found.next(), dataOnly<records::DirectMessage>, batch.refused);
                student->sharedDocuments = readDocuments<records::SharedDocument>(
                    base + "staffDocuments", found.next(), withId<records::SharedDocument>, batch.refused);
                LoadedStudent& loaded = batch.students.emplace_back();
                loaded.id = id;
                // Taken once the messages and shared documents are in the record, and before the
                // next line moves the record away.
                loaded.saved = studentDocument(*student);
                loaded.record = std::move(student);
                loaded.notes = readDocuments<records::StaffNoteEntry>(
                    base + "staffNotes", found.next(), withId<records::StaffNoteEntry>, batch.refused);
                loaded.log = readDocuments<records::CommunicationLogEntry>(
                    base + "communicationLog", found.next(), withId<records::CommunicationLogEntry>,
                    batch.refused);
            }
            // The student documents go here too, off the UI thread.
            documents->clear();
            return batch;
        };
        return database.readBatch(std::move(queries), std::move(convert));
    };

    // Everything is read and turned into records first; the store changes only when every query
    // succeeded, so a failed query keeps the three targets as they were.
    bool failed = false;
    std::vector<DocumentSnapshot> students;
    try {
        Query everyStudent(Path{QStringLiteral("students")});
        students = co_await database.query(std::move(everyStudent));
    } catch (...) {
        failed = true;
    }
    // Awaited from the front, so the students keep the order of the first query whichever batch is
    // ready first.
    std::deque<QCoro::Task<LoadedBatch>> pending;
    size_t next = 0;
    auto postNext = [&] {
        auto slice = std::make_shared<std::vector<DocumentSnapshot>>();
        // With 120 students, next goes from 0 to 50, 100 and 120; the minimum cuts the last slice
        // to 20.
        const size_t end = std::min(next + studentsPerJob, students.size());
        // Moves the documents out but leaves the vector's size alone, which the loop conditions
        // still compare with next.
        for (; next < end; ++next)
            slice->push_back(std::move(students[next]));
        pending.push_back(loadBatch(std::move(slice)));
    };
    std::vector<LoadedStudent> loaded;
    loaded.reserve(students.size());
    QList<RefusedDocument> refused;
    // After a failure the jobs already posted are still awaited, so none outlives this frame.
    while (!pending.empty() || (!failed && next < students.size())) {
        // Tops the queue up before each await, so while one batch is awaited up to three more are
        // under way. After a failure nothing new is posted.
        while (!failed && next < students.size() && pending.size() < jobsInFlight)
            postNext();
        // Stays empty when the await throws, so the appends below then add nothing.
        LoadedBatch batch;
        try {
            batch = co_await std::move(pending.front());
        } catch (...) {
            failed = true;
        }
        // Removed after a failure as well, since its task has been used up and must not be awaited
        // again.
        pending.pop_front();
        std::move(batch.students.begin(), batch.students.end(), std::back_inserter(loaded));
        refused.append(batch.refused);
    }
    if (failed) {
        notifyListeners();
        co_return;
    }
    // Nothing is awaited from here on, so the exchange runs in one go. Listeners called inside the
    // loop do see the list while it is still growing.
    students_.clear();
    savedStudentDocuments_.clear();
    staffNotesByStudent_.clear();
    communicationLogByStudent_.clear();
    // Different document ids can normalize to the same email, and then the later document wins.
    // The set spares a search of the whole list for each student.
    QSet<QString> seen;
    for (LoadedStudent& student : loaded) {
        // Each goes to the head, as ensureStudent puts a new student, and notifies as it does.
        if (seen.contains(student.record->email))
            students_.removeIf([&](const auto& s) { return s->email == student.record->email; });
        seen.insert(student.record->email);
        savedStudentDocuments_[student.record->email] = std::move(student.saved);
        // Prepending reverses the order: documents read as A, B, C end up as C, B, A. The record
        // is moved away here, so its email has to be used before this line.
        students_.prepend(std::move(student.record));
        notifyListeners();
        staffNotesByStudent_[student.id] = std::move(student.notes);
        communicationLogByStudent_[student.id] = std::move(student.log);
    }
    // The last student's notes and log were stored after its own notification, so listeners are
    // told once more.
    notifyListeners();
    captureRefusedDocuments(QStringLiteral("loadStudentsFromCloud"), refused, true);
}
