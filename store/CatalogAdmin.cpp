/*
 * Changes the store's catalogue of universities, courses and accommodation listings, and fills the
 * backend with the built-in entries, jobs included. The edits share one path: the loaded list
 * changes, catalogPublished() and notifyListeners() run, then, with a backend present, the
 * documents are written and loadCatalogFromCloud() follows. A create first looks for the
 * identifier in the loaded list and then in the backend, and throws CatalogEntryTaken before
 * anything changes. The two bulk writers hold catalogImportInProgress_, which the course pack
 * import in CatalogImport.cpp also checks and sets, so these runs do not overlap.
 */
#include "VelmoraStore.h"

#include "SeedCatalogue.h"

#include "cloud/Clock.h"
#include "cloud/Database.h"
#include "cloud/Json.h"
#include "cloud/Storage.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace {

// Top-level collections, except that courses sit under their university's document. The
// accommodations name is also the folder that uploadAdminImage() restricts.
const QString universitiesCollection = QStringLiteral("universities");
const QString coursesCollection = QStringLiteral("courses");
const QString accommodationsCollection = QStringLiteral("accommodations");
const QString jobsCollection = QStringLiteral("jobs");

cloud::Path universityPath(const QString& id) {
    return cloud::Path{universitiesCollection, id};
}
// A course is keyed by its slug within one university, so the same slug under two universities
// names two documents.
cloud::Path coursePath(const QString& universityId, const QString& slug) {
    return cloud::Path{universitiesCollection, universityId, coursesCollection, slug};
}
cloud::Path listingPath(const QString& id) {
    return cloud::Path{accommodationsCollection, id};
}
cloud::Path jobPath(const QString& id) {
    return cloud::Path{jobsCollection, id};
}

// Jobs have no map form of their own: seeding is the only writer.
cloud::Map jobDocument(const records::JobListing& job) {
    cloud::List highlights;
    for (const QString& highlight : job.highlights)
        highlights.emplace_back(highlight);
    // The job's identifier is not a key here; it is carried by the path from jobPath().
    return cloud::Map{
        {"universityId", job.universityId},
        {"title", job.title},
        {"employer", job.employer},
        {"city", job.city},
        {"pay", job.pay},
        {"summary", job.summary},
        {"category", job.category},
        {"schedule", job.schedule},
        {"distance", job.distance},
        {"highlights", std::move(highlights)},
        {"imageUrl", job.imageUrl},
        {"isPublished", job.isPublished},
    };
}

std::runtime_error seedAssetError(const QString& sentence) {
    return std::runtime_error(sentence.toStdString());
}

// The asset decoded; it must be a list.
nlohmann::ordered_json readSeedAsset(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw seedAssetError(QStringLiteral("The built-in university list could not be read."));
    // Starts as JSON null, so a parse that throws leaves a value that fails the is_array() check.
    nlohmann::ordered_json list;
    try {
        list = cloud::parseJson(file.readAll());
    } catch (const cloud::JsonError&) {
        // Reported below as any other list that is not one.
    }
    if (!list.is_array())
        throw seedAssetError(QStringLiteral("The built-in university list is not a list of universities."));
    return list;
}

// One element of the asset as the backend will hold it; throws for an element that cannot be written.
records::University seedAssetUniversity(const nlohmann::ordered_json& element, std::size_t position) {
    // Messages count from 1: the element at index 0 is reported as entry 1.
    const QString entry = QString::number(position + 1);
    if (!element.is_object())
        throw seedAssetError(
            QStringLiteral("Entry %1 of the built-in university list is not an object.").arg(entry));
    cloud::Value value = cloud::fromJson(element);
    // The is_object() check above is what makes this dereference valid. The copy is then filled in
    // with defaults without touching the parsed asset.
    cloud::Map copy = *value.get<cloud::Map>();
    const QString* id = copy["id"].get<QString>();
    if (!id)
        throw seedAssetError(
            QStringLiteral("Entry %1 of the built-in university list has no text \"id\".").arg(entry));
    // Copied out before the defaults are set, so the identifier does not depend on a pointer
    // obtained from a map that set() is about to change.
    const QString identifier = *id;
    // Optional texts that read as null become empty strings before the record is built; a text
    // that is present is left alone.
    for (const char* key : {"accommodation", "jobs", "visaSupport", "description", "imageUrl"})
        if (copy[key].isNull())
            copy.set(QString::fromUtf8(key), QString());
    // An entry is published unless the asset says otherwise: an explicit false is not null and so
    // is kept.
    if (copy["isPublished"].isNull())
        copy.set(QStringLiteral("isPublished"), true);
    return records::University::fromMap(identifier, copy);
}

CatalogEntryTaken duplicateEntry(const QString& sentence) {
    return CatalogEntryTaken(sentence.toStdString());
}

} // namespace

// Lists the built-in catalogue as path and map pairs in writing order: each university directly
// followed by its courses, then the listings, then the jobs. A university with two courses gives
// three pairs, because its courses are documents of their own.
std::vector<std::pair<cloud::Path, cloud::Map>> seedCatalogueDocuments() {
    std::vector<std::pair<cloud::Path, cloud::Map>> documents;
    for (const records::University& university : universityRepository()) {
        documents.emplace_back(universityPath(university.id), university.toMap());
        for (const records::Course& course : university.courses)
            documents.emplace_back(coursePath(university.id, course.slug()), course.toMap());
    }
    for (const records::AccommodationListing& listing : accommodationRepository())
        documents.emplace_back(listingPath(listing.id), listing.toMap());
    for (const records::JobListing& job : jobsRepository())
        documents.emplace_back(jobPath(job.id), jobDocument(job));
    return documents;
}

// Merges the universities of the bundled asset into the backend, then reloads the catalogue.
// Returns without a word when there is no backend or another import holds the flag, so a caller
// cannot tell that case from success. No course documents are written here.
QCoro::Task<void> VelmoraStore::importUkUniversitiesSeedToCloud() {
    if (!hasBackend() || catalogImportInProgress_)
        co_return;
    catalogImportInProgress_ = true;
    notifyListeners();
    // The exception is held rather than left to escape, so that the flag is cleared and listeners
    // are told on both outcomes before the caller sees it.
    std::exception_ptr failure;
    try {
        const nlohmann::ordered_json list = readSeedAsset(universitiesSeedAsset_);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each entry is checked just before its own write. If entry 5 is malformed, entries 1
            // to 4 are already in the backend and the reload below is not reached.
            const records::University university = seedAssetUniversity(list[i], i);
            co_await backend_->database().merge(universityPath(university.id), university.toMap());
        }
        co_await loadCatalogFromCloud();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared whatever the outcome; what was written before a failure stays written.
    catalogImportInProgress_ = false;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

// Writes the built-in catalogue from seedCatalogueDocuments() one document at a time. It takes the
// same flag and handles failures in the same way as importUkUniversitiesSeedToCloud(), but
// replaces documents where that one merges.
QCoro::Task<void> VelmoraStore::seedCatalogToCloud() {
    if (!hasBackend() || catalogImportInProgress_)
        co_return;
    catalogImportInProgress_ = true;
    notifyListeners();
    std::exception_ptr failure;
    try {
        // Plain sets: seeding puts every seed document back exactly as built in.
        cloud::Database& database = backend_->database();
        std::vector<std::pair<cloud::Path, cloud::Map>> documents = seedCatalogueDocuments();
        // Iterated by mutable reference because each map is moved out into its write; the vector
        // is not used again.
        for (auto& document : documents)
            co_await database.set(document.first, std::move(document.second));
        co_await loadCatalogFromCloud();
    } catch (...) {
        failure = std::current_exception();
    }
    catalogImportInProgress_ = false;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
}

// Adds or replaces a university, matched by identifier, and then its courses. The record is taken
// by value so that it lives in the coroutine's frame across the awaits; the lambda below refers to
// that copy. Outside create mode there is no duplicate check, and an identifier that is not loaded
// is simply added at the front.
QCoro::Task<void> VelmoraStore::upsertUniversity(records::University university, CatalogUpsert mode) {
    const auto sameId = [&](const records::University& loaded) { return loaded.id == university.id; };
    auto found = std::find_if(universities_.begin(), universities_.end(), sameId);
    if (mode == CatalogUpsert::create) {
        bool taken = found != universities_.end();
        // The backend is asked only when the loaded list has no match, since a document can exist
        // there without being loaded.
        if (!taken && hasBackend())
            taken = (co_await backend_->database().get(universityPath(university.id))).exists;
        if (taken)
            throw duplicateEntry(
                QStringLiteral("A university with the identifier \"%1\" already exists. Edit that "
                               "university or choose a different name.")
                    .arg(university.id));
        // The check awaited: the list may have changed meanwhile.
        found = std::find_if(universities_.begin(), universities_.end(), sameId);
    }
    if (found != universities_.end())
        *found = university;
    else
        universities_.prepend(university);
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    cloud::Database& database = backend_->database();
    co_await database.merge(universityPath(university.id), university.toMap());
    // Each course replaces its document whole, while the university's own document is merged.
    // Nothing here removes a course document; deleteCourse() does that.
    for (const records::Course& course : university.courses)
        co_await database.set(coursePath(university.id, course.slug()), course.toMap());
    co_await loadCatalogFromCloud();
}

// Drops the university from the loaded list together with the listings and jobs that refer to it,
// so none of them is shown without its university. An unknown identifier changes nothing in the
// lists, but the backend removal still runs.
QCoro::Task<void> VelmoraStore::deleteUniversity(QString universityId) {
    universities_.removeIf([&](const records::University& u) { return u.id == universityId; });
    accommodations_.removeIf(
        [&](const records::AccommodationListing& l) { return l.universityId == universityId; });
    jobs_.removeIf([&](const records::JobListing& j) { return j.universityId == universityId; });
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    cloud::Database& database = backend_->database();
    // Course documents have paths of their own, so they are looked up and removed one by one. The
    // university's document goes last: if a removal fails partway it is still there, and the
    // deletion can be repeated with the same identifier.
    const std::vector<cloud::DocumentSnapshot> courses =
        co_await database.query(cloud::Query(universityPath(universityId).child(coursesCollection)));
    for (const cloud::DocumentSnapshot& course : courses)
        co_await database.remove(course.path);
    co_await database.remove(universityPath(universityId));
    co_await loadCatalogFromCloud();
}

// Adds or replaces one course of a loaded university, matched by slug; for a university that is
// not loaded it does nothing. Two names with the same slug count as the same course, which is why
// create mode refuses the second.
QCoro::Task<void> VelmoraStore::upsertCourse(records::Course course, QString universityId,
                                             CatalogUpsert mode) {
    const QString slug = course.slug();
    // A lambda because the search runs twice: an iterator into universities_ cannot be relied on
    // after an await during which the list may change.
    const auto findUniversity = [&] {
        return std::find_if(universities_.begin(), universities_.end(),
                            [&](const records::University& u) { return u.id == universityId; });
    };
    const auto findCourse = [&](const std::vector<records::Course>& courses) {
        return std::find_if(courses.cbegin(), courses.cend(),
                            [&](const records::Course& c) { return c.slug() == slug; });
    };
    auto university = findUniversity();
    if (university == universities_.end())
        co_return;
    if (mode == CatalogUpsert::create) {
        bool taken = findCourse(university->courses) != university->courses.cend();
        if (!taken && hasBackend())
            taken = (co_await backend_->database().get(coursePath(universityId, slug))).exists;
        if (taken)
            throw duplicateEntry(
                QStringLiteral("%1 already has a course named like \"%2\". Edit that course or "
                               "choose a different name.")
                    .arg(university->name.isEmpty() ? universityId : university->name, course.name));
        // Searched again after the backend check; if the university was removed meanwhile, the
        // course is dropped quietly.
        university = findUniversity();
        if (university == universities_.end())
            co_return;
    }

    std::vector<records::Course> courses = university->courses;
    // findCourse() returns a const iterator, so its distance from the start is used as an index to
    // overwrite the element in place. Replacing keeps the course's position; a new one goes to the
    // end.
    if (auto existing = findCourse(courses); existing != courses.cend())
        courses[size_t(existing - courses.cbegin())] = course;
    else
        courses.push_back(course);
    records::University changed = *university;
    changed.courses = std::move(courses);
    *university = std::move(changed);
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    // Merges just this course's document; the university's document is not written.
    co_await backend_->database().merge(coursePath(universityId, slug), course.toMap());
    co_await loadCatalogFromCloud();
}

// Removes the course with this slug from a loaded university and then its document. If the
// university is loaded but the slug matches none of its courses, the list stays as it was and the
// removal is still sent.
QCoro::Task<void> VelmoraStore::deleteCourse(QString courseSlug, QString universityId) {
    auto university = std::find_if(universities_.begin(), universities_.end(),
                                   [&](const records::University& u) { return u.id == universityId; });
    if (university == universities_.end())
        co_return;
    records::University changed = *university;
    std::vector<records::Course> courses = changed.courses;
    std::erase_if(courses, [&](const records::Course& c) { return c.slug() == courseSlug; });
    changed.courses = std::move(courses);
    *university = std::move(changed);
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    co_await backend_->database().remove(coursePath(universityId, courseSlug));
    co_await loadCatalogFromCloud();
}

QCoro::Task<void> VelmoraStore::upsertAccommodation(records::AccommodationListing listing,
                                                    CatalogUpsert mode) {
    // Only the main administrator changes listings; refused before anything changes.
    if (!currentUserIsMainAdmin())
        throw cloud::permissionDenied();
    // Captures the listing by reference, which is valid across the awaits because the parameter
    // lives in the coroutine's frame.
    const auto sameId = [&](const records::AccommodationListing& loaded) { return loaded.id == listing.id; };
    auto found = std::find_if(accommodations_.begin(), accommodations_.end(), sameId);
    if (mode == CatalogUpsert::create) {
        bool taken = found != accommodations_.end();
        if (!taken && hasBackend())
            taken = (co_await backend_->database().get(listingPath(listing.id))).exists;
        if (taken)
            throw duplicateEntry(QStringLiteral("An accommodation listing with the identifier \"%1\" already "
                                                "exists. Edit that listing or choose a different title.")
                                     .arg(listing.id));
        // Searched again because the backend check may have suspended, and the earlier iterator
        // may no longer be valid.
        found = std::find_if(accommodations_.begin(), accommodations_.end(), sameId);
    }
    if (found != accommodations_.end())
        *found = listing;
    else
        accommodations_.prepend(listing);
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    // Every key of the map form is written, so emptied details clear the stored ones; keys outside it stay.
    co_await backend_->database().merge(listingPath(listing.id), listing.toMap());
    co_await loadCatalogFromCloud();
}

QCoro::Task<void> VelmoraStore::deleteAccommodation(QString listingId) {
    // Checked before the list is touched, so a refused call leaves the listing on show.
    if (!currentUserIsMainAdmin())
        throw cloud::permissionDenied();
    accommodations_.removeIf([&](const records::AccommodationListing& l) { return l.id == listingId; });
    catalogPublished();
    notifyListeners();

    if (!hasBackend())
        co_return;
    co_await backend_->database().remove(listingPath(listingId));
    co_await loadCatalogFromCloud();
}

// Stores a catalogue picture and returns its download address as text. Only the accommodations
// folder needs the main administrator here. Without a backend nothing is stored and the file name
// itself is returned.
QCoro::Task<QString> VelmoraStore::uploadAdminImage(QByteArray bytes, QString fileName, QString folder) {
    if (folder == accommodationsCollection && !currentUserIsMainAdmin())
        throw cloud::permissionDenied();
    if (!hasBackend())
        co_return fileName;
    // A folder of its own per upload: two entries whose pictures are both "logo.png" keep their own. The
    // folder and file name become path segments only through the storage layer's checks.
    const QString path = QStringLiteral("catalog/") + folder + QStringLiteral("/") +
                         cloud::Ids::microsId(QStringLiteral("image")) + QStringLiteral("/") + fileName;
    // C++ does not allow co_await inside a catch handler, so the exception is kept and reported
    // after the block.
    std::exception_ptr failure;
    try {
        co_await backend_->storage().put(path, std::move(bytes));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        records::TextMap context{{"folder", folder}, {"fileName", fileName}};
        co_await captureAppError(failure, QStringLiteral("uploadAdminImage"),
                                 QStringLiteral("Catalogue image upload failed"), std::move(context));
        // The caller gets a general sentence to show; the underlying error has gone to
        // captureAppError() above.
        throw std::runtime_error("The image could not be uploaded right now. Please try again shortly.");
    }
    // Outside the try block: a failure to get the address reaches the caller unchanged, without
    // the report above.
    const QUrl address = co_await backend_->storage().downloadUrl(path);
    co_return address.toString();
}
