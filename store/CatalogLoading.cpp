#include "VelmoraStore.h"

#include "CatalogSearch.h"
#include "CatalogSearchIndex.h"
#include "SeedCatalogue.h"
#include "SharedLoad.h"

#include "cloud/Clock.h"

#include <QCoro/QCoroFuture>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPointer>

#include <coroutine>
#include <deque>
#include <stdexcept>
#include <vector>

using cloud::DocumentSnapshot;
using cloud::Path;
using cloud::Query;
using records::AccommodationListing;
using records::Course;
using records::JobListing;
using records::University;

// One load started by ensureCatalogLoaded; every caller waits for its final step.
class VelmoraStore::CatalogLoadFuture : public SharedLoad {
public:
    explicit CatalogLoadFuture(bool seesAll)
        : seesAll_(seesAll) {}

    // Whether the load reads what only staff may see.
    bool seesAll() const { return seesAll_; }

private:
    bool seesAll_;
};

namespace {

constexpr qsizetype courseBatchSize = 12;
// How many batches are asked for beyond the one being taken in.
constexpr size_t courseBatchesAhead = 2;
const char* const loadSource = "loadCatalogFromCloud";

const char* const unreadableSentence =
    "The live catalogue is present, but the current university records could not "
    "be read cleanly. Please try syncing again.";
const char* const failureSentence =
    "The live catalogue could not be loaded right now. Check the connection or try again in a moment.";

// Everything for staff; the published entries for everybody else.
Query catalogQuery(const QString& collection, bool seesAll) {
    Query query(Path{collection});
    if (!seesAll)
        query.where(QStringLiteral("isPublished"), true);
    return query;
}

// An unreadable listing is left out; a failed query gives no listings.
QCoro::Task<QList<AccommodationListing>> readAccommodations(cloud::Database& database, Query query) {
    QList<AccommodationListing> listings;
    try {
        const std::vector<DocumentSnapshot> documents = co_await database.query(std::move(query));
        for (const DocumentSnapshot& document : documents) {
            try {
                listings.append(AccommodationListing::fromMap(document.id(), document.data));
            } catch (const std::exception&) {
            }
        }
    } catch (...) {
        listings.clear();
    }
    co_return listings;
}

// One unreadable job, or a failed query, gives no jobs at all.
QCoro::Task<QList<JobListing>> readJobs(cloud::Database& database, Query query) {
    QList<JobListing> jobs;
    try {
        const std::vector<DocumentSnapshot> documents = co_await database.query(std::move(query));
        for (const DocumentSnapshot& document : documents)
            jobs.append(JobListing::fromMap(document.id(), document.data));
    } catch (...) {
        jobs.clear();
    }
    co_return jobs;
}

// The courses of one university in returned order; its current courses when the query fails or any
// course cannot be read.
QCoro::Task<std::vector<Course>> readCourses(cloud::Database& database, Path university,
                                             std::vector<Course> current) {
    std::vector<Course> courses;
    bool failed = false;
    try {
        const std::vector<DocumentSnapshot> documents =
            co_await database.query(Query(university.child(QStringLiteral("courses"))));
        courses.reserve(documents.size());
        for (const DocumentSnapshot& document : documents)
            courses.push_back(Course::fromMap(document.data));
    } catch (...) {
        failed = true;
    }
    co_return failed ? std::move(current) : std::move(courses);
}

// The batches republish the list after the first, every third and the last.
bool republishesAfter(qsizetype start, qsizetype end, qsizetype count) {
    return start == 0 || end == count || (start / courseBatchSize + 1) % 3 == 0;
}

} // namespace

bool VelmoraStore::catalogReaderSeesAll() const {
    if (currentRole_ == records::UserRole::staff)
        return true;
    const QString domain = cloud::Settings::current().staffEmailDomain().trimmed().toLower();
    return currentEmail_ && !domain.isEmpty() && currentEmail_->trimmed().toLower().endsWith(domain);
}

void VelmoraStore::narrowCatalogToReader() {
    if (!catalogListsSeeAll_ || catalogReaderSeesAll())
        return;
    // Dropped whole rather than filtered: only the reader's own query says what it may see.
    universities_.clear();
    accommodations_.clear();
    jobs_.clear();
    catalogLoaded_ = false;
    catalogListsSeeAll_ = false;
    catalogPublished();
}

void VelmoraStore::catalogPublished(SearchIndex index) {
    const quint64 revision = ++catalogRevision_;
    catalogIndex_.reset();
    if (index == SearchIndex::none)
        return;
    // A watcher the store owns, not a continuation with the store as its context: the build ends on a
    // pool thread, and the continuation would post to a store the UI thread may be destroying, while
    // the watcher leaves the build safely when it goes with the store.
    using Watcher = QFutureWatcher<std::shared_ptr<const CatalogSearchIndex>>;
    auto* watcher = new Watcher(this);
    connect(watcher, &Watcher::finished, this, [this, watcher, revision] {
        if (catalogRevision_ == revision)
            catalogIndex_ = watcher->result();
        watcher->deleteLater();
    });
    watcher->setFuture(CatalogSearchIndex::build(universities_));
}

QCoro::Task<void> VelmoraStore::loadCatalogFromCloud() {
    QElapsedTimer stopwatch;
    stopwatch.start();

    if (!hasBackend()) {
        universities_ = QList<University>(universityRepository().cbegin(), universityRepository().cend());
        accommodations_ =
            QList<AccommodationListing>(accommodationRepository().cbegin(), accommodationRepository().cend());
        jobs_ = QList<JobListing>(jobsRepository().cbegin(), jobsRepository().cend());
        catalogLoaded_ = false;
        catalogListsSeeAll_ = false;
        catalogSyncError_.reset();
        catalogPublished();
        notifyListeners();
        co_return;
    }

    const QPointer<VelmoraStore> self(this);
    const bool seesAll = catalogReaderSeesAll();
    // A load that read for staff publishes nothing once the reader may no longer see all of it.
    auto outlived = [&] { return !self || (seesAll && !catalogReaderSeesAll()); };
    auto empty = [this] {
        universities_.clear();
        accommodations_.clear();
        jobs_.clear();
        catalogLoaded_ = false;
        catalogListsSeeAll_ = false;
        catalogPublished();
    };
    cloud::Database& database = backend_->database();
    catalogSyncError_.reset();

    std::exception_ptr failure;
    try {
        const std::vector<DocumentSnapshot> documents =
            co_await database.query(catalogQuery(QStringLiteral("universities"), seesAll));
        if (outlived())
            co_return;
        if (documents.empty()) {
            empty();
            catalogSyncError_.reset();
            notifyListeners();
            co_return;
        }

        QList<University> working;
        std::vector<Path> references;
        working.reserve(qsizetype(documents.size()));
        references.reserve(documents.size());
        for (const DocumentSnapshot& document : documents) {
            if (!document.exists)
                continue;
            try {
                working.append(University::fromMap(document.id(), document.data));
                references.push_back(document.path);
            } catch (const std::exception&) {
            }
        }
        if (working.isEmpty()) {
            empty();
            catalogSyncError_ = QString::fromUtf8(unreadableSentence);
            const bool writeToCloud = currentEmail_ && !currentEmail_->isEmpty();
            startDetached(
                captureAppError(
                    std::make_exception_ptr(std::logic_error("No valid university records were parsed.")),
                    QString::fromUtf8(loadSource), QStringLiteral("Catalogue records could not be parsed"),
                    {}, std::nullopt, writeToCloud),
                QString::fromUtf8(loadSource), QStringLiteral("Catalogue records could not be parsed"));
            notifyListeners();
            co_return;
        }

        // The store's list is a copy of the working list, so filling the working list never copies the
        // whole catalogue; a later publish updates that copy in place with only the universities filled
        // since, when it is still this load's and nobody else holds it.
        std::optional<quint64> publishedRevision;
        qsizetype publishedFilled = 0;
        auto publish = [&](qsizetype filled) {
            if (catalogRevision_ == publishedRevision && universities_.isDetached()) {
                for (qsizetype i = publishedFilled; i < filled; ++i)
                    universities_[i].courses = working[i].courses;
            } else {
                universities_ = working;
                universities_.detach();
            }
            publishedFilled = filled;
            catalogListsSeeAll_ = seesAll;
            // The index is built once, at the end.
            catalogPublished(SearchIndex::none);
            publishedRevision = catalogRevision_;
        };

        publish(0);
        catalogLoaded_ = true;
        prepareSearchTexts(working);
        notifyListeners();

        // Running beside the courses; awaited at the end.
        QCoro::Task<QList<AccommodationListing>> accommodations =
            readAccommodations(database, catalogQuery(QStringLiteral("accommodations"), seesAll));
        QCoro::Task<QList<JobListing>> jobs =
            readJobs(database, catalogQuery(QStringLiteral("jobs"), seesAll));

        const qsizetype count = working.size();
        using Batch = std::vector<QCoro::Task<std::vector<Course>>>;
        auto readBatch = [&](qsizetype start) {
            Batch batch;
            for (qsizetype i = start; i < std::min(start + courseBatchSize, count); ++i)
                batch.push_back(readCourses(database, references[size_t(i)], working[i].courses));
            return batch;
        };
        // Later batches' queries wait on the worker while this thread takes in a batch (and a screen
        // redraws after its publish), so the worker never idles between batches.
        std::deque<Batch> inFlight;
        qsizetype requested = 0;
        for (qsizetype start = 0; start < count; start += courseBatchSize) {
            for (; requested < count && inFlight.size() <= courseBatchesAhead; requested += courseBatchSize)
                inFlight.push_back(readBatch(requested));
            Batch batch = std::move(inFlight.front());
            inFlight.pop_front();
            const qsizetype end = std::min(start + courseBatchSize, count);
            std::vector<std::vector<Course>> results;
            results.reserve(batch.size());
            for (QCoro::Task<std::vector<Course>>& courses : batch)
                results.push_back(co_await std::move(courses));
            if (outlived())
                co_return;
            for (qsizetype i = start; i < end; ++i)
                working[i].courses = std::move(results[size_t(i - start)]);
            // Only this batch's texts: the earlier ones are built already.
            prepareSearchTexts(working.mid(start, end - start));
            if (republishesAfter(start, end, count)) {
                publish(end);
                notifyListeners();
            }
        }

        QList<AccommodationListing> loadedAccommodations = co_await std::move(accommodations);
        QList<JobListing> loadedJobs = co_await std::move(jobs);
        if (outlived())
            co_return;
        // The search texts were built beside the course batches; the index of the whole list is awaited,
        // so the first search after the load finds it ready.
        std::shared_ptr<const CatalogSearchIndex> index = co_await CatalogSearchIndex::build(working);
        if (outlived())
            co_return;
        universities_ = working;
        accommodations_ = std::move(loadedAccommodations);
        jobs_ = std::move(loadedJobs);
        catalogListsSeeAll_ = seesAll;
        catalogPublished(SearchIndex::none);
        catalogIndex_ = std::move(index);
        catalogLoadedAt_ = cloud::Clock::dateTime();
        catalogSyncError_.reset();
        notifyListeners();

        records::TextMap context{
            {QStringLiteral("universities"), QString::number(universities_.size())},
            {QStringLiteral("accommodations"), QString::number(accommodations_.size())},
            {QStringLiteral("jobs"), QString::number(jobs_.size())},
        };
        startDetached(trackAnalyticsEventAndSync(
                          QStringLiteral("Performance"), QStringLiteral("Live catalogue loaded"),
                          QStringLiteral("catalog_load"), std::move(context), stopwatch.elapsed()),
                      QString::fromUtf8(loadSource), QStringLiteral("Catalogue load analytics failed"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || outlived())
        co_return;

    empty();
    catalogSyncError_ = QString::fromUtf8(failureSentence);
    startDetached(
        captureAppError(failure, QString::fromUtf8(loadSource), QStringLiteral("Catalogue load failed")),
        QString::fromUtf8(loadSource), QStringLiteral("Catalogue load failed"));
    startDetached(trackAnalyticsEventAndSync(QStringLiteral("Performance"),
                                             QStringLiteral("Live catalogue load failed"),
                                             QStringLiteral("catalog_load_failed"), {}, stopwatch.elapsed()),
                  QString::fromUtf8(loadSource), QStringLiteral("Catalogue load analytics failed"));
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::ensureCatalogLoaded() {
    // Loaded for staff but read by somebody else now: loaded again for this reader.
    narrowCatalogToReader();
    if (catalogLoaded_)
        co_return;
    std::shared_ptr<CatalogLoadFuture> load = catalogLoadFuture_;
    // A load that reads unpublished entries is not joined by a reader who may not see them.
    if (!load || (load->seesAll() && !catalogReaderSeesAll())) {
        load = std::make_shared<CatalogLoadFuture>(catalogReaderSeesAll());
        catalogLoadFuture_ = load;
        catalogLoading_ = true;
        notifyListeners();
        startDetached(runCatalogLoad(load), QStringLiteral("ensureCatalogLoaded"),
                      QStringLiteral("Catalogue load failed"));
    }
    // Kept by this caller: the store lets go of it when the load ends (offline, within the call).
    auto waiting = load->wait();
    co_await waiting;
}

QCoro::Task<void> VelmoraStore::runCatalogLoad(std::shared_ptr<CatalogLoadFuture> load) {
    const QPointer<VelmoraStore> self(this);
    // The load never fails; the final step runs whatever it found.
    co_await loadCatalogFromCloud();
    if (self) {
        if (catalogLoadFuture_ == load) {
            catalogLoadFuture_.reset();
            catalogLoading_ = false;
        }
        notifyListeners();
    }
    load->finish();
}

QCoro::Task<void> VelmoraStore::retryCatalogLoad() {
    co_await loadCatalogFromCloud();
}

std::optional<University> VelmoraStore::universityById(const QString& universityId) const {
    for (const University& university : universities_)
        if (university.id == universityId)
            return university;
    return std::nullopt;
}

std::optional<Course> VelmoraStore::courseForUniversity(const QString& courseSlug,
                                                        const QString& universityId) const {
    for (const University& university : universities_) {
        if (university.id != universityId)
            continue;
        for (const Course& course : university.courses)
            if (course.slug() == courseSlug)
                return course;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Course> VelmoraStore::selectedCourseForUniversity(const QString& studentEmail,
                                                                const QString& universityId) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    const QString* slug = student->selectedCourseByUniversity.find(universityId);
    if (!slug)
        return std::nullopt;
    return courseForUniversity(*slug, universityId);
}

std::optional<AccommodationListing> VelmoraStore::accommodationById(const QString& listingId) const {
    for (const AccommodationListing& listing : accommodations_)
        if (listing.id == listingId)
            return listing;
    for (const AccommodationListing& listing : accommodationRepository())
        if (listing.id == listingId)
            return listing;
    if (const auto partner = partnerListings_.constFind(listingId); partner != partnerListings_.cend())
        return *partner;
    return std::nullopt;
}
