/*
 * Turns student records into cloud documents and back, and finds, creates, saves and loads the
 * students a session holds. studentDocument and applyStudentData are the two directions of the
 * mapping. A load applies the fetched document to the record and keeps the record's own document
 * form in savedStudentDocuments_ as the baseline. A save compares the record with that baseline,
 * merges the changed keys into the cloud and then moves the baseline on. Cases changed by a
 * non-staff session are first rebased onto the stored ones. Messages, shared documents and the
 * contact log come from subcollections and are loaded here but not saved.
 */
#include "VelmoraStore.h"

#include "TextHelpers.h"

#include "cloud/AccessRules.h"
#include "records/MapReader.h"

#include <algorithm>

using cloud::Query;
using records::StudentRecord;

namespace {

// Keeps the records in their order, which matters because a save compares whole lists: the same
// records in another order would count as a change.
template <class R> cloud::List mapList(const QList<R>& records) {
    cloud::List list;
    list.reserve(records.size());
    for (const R& record : records)
        list.emplace_back(record.toMap());
    return list;
}

// Writes real booleans, the one value type that arrivalChecklistFrom accepts as done when the map
// is read back.
cloud::Map boolMapValue(const records::OrderedMap<bool>& flags) {
    cloud::Map map;
    for (const auto& [name, flag] : flags)
        map.set(name, flag);
    return map;
}

} // namespace

// The keys here are the unit of comparison and writing in saveStudentToCloud. A key added here
// needs its counterpart in applyStudentData, or its value is written but not read back, as is
// intended for email, role and updatedAt. Chats, direct messages and shared documents are left out
// because they live in subcollections.
cloud::Map VelmoraStore::studentDocument(const StudentRecord& s) {
    return cloud::Map{
        {"name", s.name},
        {"email", s.email},
        {"phone", s.phone},
        {"countryOfOrigin", s.countryOfOrigin},
        {"currentCity", s.currentCity},
        {"studyInterest", s.studyInterest},
        {"budgetRange", s.budgetRange},
        {"intake", s.intake},
        {"acceptedPolicies", s.acceptedPolicies},
        {"marketingOptIn", s.marketingOptIn},
        {"assignedCounselor", s.assignedCounselor},
        {"applicationStage", s.applicationStage},
        {"visaStatus", s.visaStatus},
        {"accommodationStatus", s.accommodationStatus},
        {"jobSupportStatus", s.jobSupportStatus},
        {"communityOptIn", s.communityOptIn},
        {"communityNickname", s.communityNickname},
        {"notificationPreferences", s.notificationPreferences.toMap()},
        {"budgetPlanner", s.budgetPlanner.toMap()},
        {"pushSubscriptions", mapList(s.pushSubscriptions)},
        {"role", "student"},
        {"shortlistedUniversityIds", records::textList(s.shortlistedUniversityIds.values())},
        {"selectedCourseByUniversity", records::textMapValue(s.selectedCourseByUniversity)},
        {"applicationRequestUniversityIds", records::textList(s.applicationRequestUniversityIds.values())},
        {"selectedAccommodationIds", records::textList(s.selectedAccommodationIds.values())},
        {"accommodationRequestListingIds", records::textList(s.accommodationRequestListingIds.values())},
        {"bookedEventIds", records::textList(s.bookedEventIds.values())},
        {"uploadedDocuments", records::textMapValue(s.uploadedDocuments)},
        {"liveUpdates", mapList(s.liveUpdates)},
        {"staffCourseRecommendations", mapList(s.staffCourseRecommendations)},
        {"applicationCases", mapList(s.applicationCases)},
        {"notifications", mapList(s.notifications)},
        {"arrivalChecklist", boolMapValue(s.arrivalChecklist)},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

namespace {

// Passes the field's present value as the fallback for a text the document cannot supply.
void applyText(const cloud::Map& data, const char* key, QString& field) {
    field = records::readText(data, key, field);
}

void applyBool(const cloud::Map& data, const char* key, bool& field) {
    field = records::readBool(data, key, field);
}

// Reads every entry into a local list before touching the field, so an entry whose fromMap throws
// leaves the field as it was. `earlier` says which of two records comes first.
template <class R, class Earlier>
void applyRecords(const cloud::Map& data, const char* key, QList<R>& field, Earlier earlier) {
    QList<R> read;
    for (const cloud::Map& entry : records::readMapEntries(data, key))
        read.append(R::fromMap(entry));
    // Stable, so records that compare equal, such as two cases with the same deadline, keep their
    // stored order and the list does not look changed at the next save.
    std::stable_sort(read.begin(), read.end(), earlier);
    field.clear();
    field.append(read);
}

// Replaces the whole set and inserts in the order of the stored list; studentDocument turns the
// set back into a list that is compared with the baseline.
void applyTextSet(const cloud::Map& data, const char* key, records::OrderedTextSet& field) {
    const QStringList texts = records::readTextList(data, key);
    field.clear();
    for (const QString& text : texts)
        field.insert(text);
}

// The seven default tasks in their order, each done only when stored as exactly true; stored tasks
// outside the defaults follow them.
records::OrderedMap<bool> arrivalChecklistFrom(const cloud::Map& data) {
    records::OrderedMap<bool> checklist;
    // Entering the defaults first fixes their places at the top. Their own flags are ignored, so a
    // task missing from the document counts as not done.
    for (const auto& [task, done] : records::defaultArrivalChecklistStatus())
        checklist.set(task, false);
    for (const auto& [task, value] : records::readMap(data, "arrivalChecklist")) {
        // Null when the stored value is not a boolean, so a stored text "true" or a number 1
        // leaves the task not done.
        const bool* flag = value.get<bool>();
        checklist.set(task, flag && *flag);
    }
    return checklist;
}

// Returns a reference into `value`, which must outlive the use of the list. The empty list is
// static so that the fallback can be returned by reference too.
const cloud::List& listOrNone(const cloud::Value& value) {
    static const cloud::List none;
    const cloud::List* list = value.get<cloud::List>();
    return list ? *list : none;
}

// Finds the first map in the list with this id and skips entries that are not maps. The pointer
// leads into `list` and holds while that list is neither changed nor destroyed.
const cloud::Map* entryWith(const cloud::List& list, const char* idKey, const cloud::Value& id) {
    for (const cloud::Value& entry : list)
        if (const cloud::Map* map = entry.get<cloud::Map>(); map && (*map)[idKey] == id)
            return map;
    return nullptr;
}

// A list of maps named by `idKey` that two sessions change (the application cases): the stored entries,
// each with the keys this session changed since it saw them taken from this session (a case's checklist
// items in turn, by label), then the entries this session added. What another session added stays, and
// what it removed stays removed.
cloud::List rebased(const cloud::List& mine, const cloud::List& seen, const cloud::List& stored,
                    const char* idKey) {
    cloud::List result;
    for (const cloud::Value& entry : stored) {
        const cloud::Map* current = entry.get<cloud::Map>();
        const cloud::Map* own = current ? entryWith(mine, idKey, (*current)[idKey]) : nullptr;
        const cloud::Map* before = current ? entryWith(seen, idKey, (*current)[idKey]) : nullptr;
        // Both sides are needed to tell what this session changed. Without either one the stored
        // entry passes through as it is, which also covers entries that are not maps.
        if (!own || !before) {
            result.push_back(entry);
            continue;
        }
        // Starting from the stored entry keeps the keys this session does not have at all.
        cloud::Map merged = *current;
        for (const auto& [key, value] : *own) {
            const cloud::Value& was = (*before)[key];
            // Checklists are merged item by item, since taking the whole list for one changed item
            // would undo changes stored meanwhile in the other items. An item list that was not
            // seen before is treated as empty.
            if (key == QLatin1String("documentChecklist") && value.get<cloud::List>())
                merged.set(key, rebased(*value.get<cloud::List>(), listOrNone(was), listOrNone((*current)[key]),
                                        "label"));
            else if (!(was == value))
                merged.set(key, value);
        }
        result.emplace_back(std::move(merged));
    }
    // An entry missing from the stored list is new if this session had not seen it before. If it
    // had, another session removed it, and adding it would bring it back.
    for (const cloud::Value& entry : mine)
        if (const cloud::Map* own = entry.get<cloud::Map>();
            own && !entryWith(stored, idKey, (*own)[idKey]) && !entryWith(seen, idKey, (*own)[idKey]))
            result.push_back(entry);
    return result;
}

cloud::Query subcollectionQuery(const QString& email, const QString& name, const QString& orderField,
                                cloud::Direction direction) {
    cloud::Query query(cloud::Path{"students", email, name});
    query.orderBy(orderField, direction);
    return query;
}

// A student with the record defaults and the given details.
std::shared_ptr<StudentRecord> newStudent(const QString& key, const VelmoraStore::StudentDetails& details) {
    return std::make_shared<StudentRecord>(details.name.value_or(QStringLiteral("New Student")), key,
                                           details.phone.value_or(QString()),
                                           details.country.value_or(QStringLiteral("Not set")),
                                           details.intake.value_or(QStringLiteral("Upcoming intake")));
}

} // namespace

// Passes no details, so an existing student is left unchanged, though listeners are still
// notified.
std::shared_ptr<StudentRecord> VelmoraStore::ensureStudent(const QString& email) {
    return ensureStudent(email, StudentDetails{});
}

// Finds the student by normalized email or creates one at the front of the list. For an existing
// student, absent and empty details leave the field alone, so a partly filled form does not erase
// known data. Listeners are notified in either case.
std::shared_ptr<StudentRecord> VelmoraStore::ensureStudent(const QString& email,
                                                           const StudentDetails& details) {
    const QString key = normalizedEmail(email);
    auto found = std::find_if(students_.begin(), students_.end(),
                              [&](const std::shared_ptr<StudentRecord>& s) { return s->email == key; });
    std::shared_ptr<StudentRecord> student;
    if (found == students_.end()) {
        student = newStudent(key, details);
        students_.prepend(student);
    } else {
        student = *found;
        auto replace = [](QString& field, const std::optional<QString>& given) {
            if (given && !given->isEmpty())
                field = *given;
        };
        replace(student->name, details.name);
        replace(student->phone, details.phone);
        replace(student->countryOfOrigin, details.country);
        replace(student->intake, details.intake);
    }
    notifyListeners();
    return student;
}

// Compares against the normalized address, which works because records are created with a
// normalized email. Returns null when there is no match; a match is the shared record itself, so
// changes to it show throughout the store.
std::shared_ptr<StudentRecord> VelmoraStore::findStudent(const QString& email) const {
    const QString key = normalizedEmail(email);
    for (const std::shared_ptr<StudentRecord>& student : students_)
        if (student->email == key)
            return student;
    return nullptr;
}

std::shared_ptr<const StudentRecord> VelmoraStore::loadedStudent(const QString& email) const {
    return findStudent(email);
}

// Does not return null. The default student is not added to the list and no listener is told, so
// this can be called while displaying data without changing the store.
std::shared_ptr<const StudentRecord> VelmoraStore::studentOrDefault(const QString& email) const {
    if (std::shared_ptr<StudentRecord> student = findStudent(email))
        return student;
    return newStudent(normalizedEmail(email), StudentDetails{});
}

// Unlike studentOrDefault, adds a missing student to the store. Listeners are notified just when
// one is created.
std::shared_ptr<StudentRecord> VelmoraStore::studentByEmail(const QString& email) {
    if (std::shared_ptr<StudentRecord> student = findStudent(email))
        return student;
    return ensureStudent(email);
}

// Writes the keys that differ from the baseline. `student` is not used after the first co_await;
// from there on the work rests on the copied email and the changes built beforehand. If the merge
// throws, the baseline stays as it was, so the same changes are found again at the next save.
QCoro::Task<void> VelmoraStore::saveStudentToCloud(const StudentRecord& student) {
    if (!hasBackend())
        co_return;
    // Built before the first suspension: the changes are those of the student as it is at the call.
    const QString email = student.email;
    const bool staff = signedInAsStaff();
    const auto saved = savedStudentDocuments_.constFind(email);
    const bool known = saved != savedStudentDocuments_.cend();
    // Without a baseline (the first save of a new student) every key is written.
    cloud::Map changes;
    // With a baseline, a session that is not staff leaves out the staff-set fields even where they
    // differ. updatedAt goes in regardless, so a save with no other change still writes the time.
    for (auto& [key, value] : studentDocument(student)) {
        const bool unchanged = known && ((!staff && cloud::AccessRules::isStaffSetStudentField(key)) ||
                                         (*saved)[key] == value);
        if (key == QLatin1String("updatedAt") || !unchanged)
            changes.set(key, std::move(value));
    }
    const quint64 session = sessionSerial_;
    cloud::Database& database = backend_->database();
    // Staff work on the cases meanwhile (statuses, checklist reviews, new cases) stays: this session's
    // own changes of its cases go on top of the stored ones.
    const bool rebaseCases = !staff && known && changes.contains("applicationCases");
    // Done just for a session that is not staff, has a baseline to tell its own changes by, and
    // did change its cases. If the stored document has no case list, the session's list is written
    // as it stands.
    if (rebaseCases) {
        // Copied rather than referenced, because savedStudentDocuments_ may change during the wait
        // below and `saved` may then no longer be valid.
        const cloud::Value seen = (*saved)["applicationCases"];
        cloud::Path current{"students", email};
        const cloud::DocumentSnapshot stored = co_await database.get(std::move(current));
        if (const cloud::List* storedCases = stored.data["applicationCases"].get<cloud::List>())
            changes.set(QStringLiteral("applicationCases"),
                        rebased(*changes["applicationCases"].get<cloud::List>(), listOrNone(seen), *storedCases,
                                "id"));
    }
    cloud::Path path{"students", email};
    // `changes` is moved into the merge, and the written values are needed afterwards for the
    // baseline.
    cloud::Map written = changes;
    co_await database.merge(std::move(path), std::move(changes));
    // The session may have changed during the wait. The baseline and records then belong to the
    // new one and must not take on values from this save.
    if (session != sessionSerial_)
        co_return;
    // Looked up afresh, since the record may have left the list during the wait; null then skips
    // the update of the shown cases.
    const std::shared_ptr<StudentRecord> record = rebaseCases ? findStudent(email) : nullptr;
    if (record) {
        // The session now shows the cases as written.
        applyRecords(written, "applicationCases", record->applicationCases,
                     [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
        // The baseline takes the cases as the record now gives them, sorted by deadline and passed
        // through fromMap and toMap. With the merged list in its stored order, the next save could
        // see a difference where nothing was changed.
        written.set(QStringLiteral("applicationCases"), mapList(record->applicationCases));
    }
    // Creates the baseline at a student's first save and otherwise updates the written keys alone.
    // Keys that were held back keep their old baseline value.
    cloud::Map& baseline = savedStudentDocuments_[email];
    for (auto& [key, value] : written)
        if (key != QLatin1String("updatedAt"))
            baseline.set(key, std::move(value));
    if (record)
        notifyListeners();
}

// The reverse of studentDocument. Lists are put in a fixed order, newest first except for the
// cases, which go by earliest deadline. The email is not read, since it is what the record is
// found by.
void VelmoraStore::applyStudentData(StudentRecord& student, const cloud::Map& data) {
    using namespace records;
    applyText(data, "name", student.name);
    applyText(data, "phone", student.phone);
    applyText(data, "countryOfOrigin", student.countryOfOrigin);
    applyText(data, "currentCity", student.currentCity);
    applyText(data, "studyInterest", student.studyInterest);
    applyText(data, "budgetRange", student.budgetRange);
    applyText(data, "intake", student.intake);
    applyBool(data, "acceptedPolicies", student.acceptedPolicies);
    applyBool(data, "marketingOptIn", student.marketingOptIn);
    applyText(data, "assignedCounselor", student.assignedCounselor);
    applyText(data, "applicationStage", student.applicationStage);
    applyText(data, "visaStatus", student.visaStatus);
    applyText(data, "accommodationStatus", student.accommodationStatus);
    applyText(data, "jobSupportStatus", student.jobSupportStatus);
    applyBool(data, "communityOptIn", student.communityOptIn);
    applyText(data, "communityNickname", student.communityNickname);
    student.notificationPreferences =
        NotificationPreferenceProfile::fromMap(readMap(data, "notificationPreferences"));
    student.budgetPlanner = BudgetPlannerProfile::fromMap(readMap(data, "budgetPlanner"));
    applyRecords(data, "pushSubscriptions", student.pushSubscriptions,
                 [](const auto& a, const auto& b) { return a.updatedAt > b.updatedAt; });
    applyTextSet(data, "shortlistedUniversityIds", student.shortlistedUniversityIds);
    student.selectedCourseByUniversity = readTextMap(data, "selectedCourseByUniversity");
    applyTextSet(data, "applicationRequestUniversityIds", student.applicationRequestUniversityIds);
    applyTextSet(data, "selectedAccommodationIds", student.selectedAccommodationIds);
    applyTextSet(data, "accommodationRequestListingIds", student.accommodationRequestListingIds);
    applyTextSet(data, "bookedEventIds", student.bookedEventIds);
    student.uploadedDocuments = readTextMap(data, "uploadedDocuments");
    applyRecords(data, "liveUpdates", student.liveUpdates,
                 [](const auto& a, const auto& b) { return a.timestamp > b.timestamp; });
    applyRecords(data, "staffCourseRecommendations", student.staffCourseRecommendations,
                 [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    applyRecords(data, "applicationCases", student.applicationCases,
                 [](const auto& a, const auto& b) { return a.deadline < b.deadline; });
    applyRecords(data, "notifications", student.notifications,
                 [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    student.arrivalChecklist = arrivalChecklistFrom(data);
}

// Takes the email by value because the coroutine still uses it after its waits, when a caller's
// string may be gone.
QCoro::Task<void> VelmoraStore::loadStudentFromCloud(QString email) {
    if (!hasBackend())
        co_return;
    cloud::Database& database = backend_->database();
    cloud::Path path{QStringLiteral("students"), email};
    const cloud::DocumentSnapshot document = co_await database.get(std::move(path));
    if (!document.exists) {
        // The aggregate made at activation becomes the stored document, every key of it.
        std::shared_ptr<StudentRecord> student = studentByEmail(email);
        // Without a baseline the save treats each key as new, including staff-set fields that a
        // student's session would otherwise leave out.
        savedStudentDocuments_.remove(student->email);
        co_await saveStudentToCloud(*student);
        co_return;
    }
    // The record is held by shared pointer across the waits below, so it stays alive even if the
    // list drops it meanwhile.
    std::shared_ptr<StudentRecord> student = ensureStudent(email);
    applyStudentData(*student, document.data);
    // Built from the record and not from the fetched data, so that defaults filled in for missing
    // keys do not count as changes. It is taken before the next wait, so an edit made while the
    // messages load still differs from it and gets saved.
    savedStudentDocuments_[student->email] = studentDocument(*student);

    // Each list is read whole before it replaces the field, so a refused entry leaves the field as it was.
    Query chatsQuery = subcollectionQuery(email, QStringLiteral("chats"), QStringLiteral("createdAt"),
                                          cloud::Direction::Ascending);
    const auto chats = co_await database.query(std::move(chatsQuery));
    QList<records::ChatMessage> chatMessages;
    for (const cloud::DocumentSnapshot& chat : chats)
        chatMessages.append(records::ChatMessage::fromMap(chat.data));
    student->chatMessages = chatMessages;

    Query messagesQuery = subcollectionQuery(email, QStringLiteral("directMessages"),
                                             QStringLiteral("createdAt"), cloud::Direction::Ascending);
    const auto messages = co_await database.query(std::move(messagesQuery));
    QList<records::DirectMessage> directMessages;
    for (const cloud::DocumentSnapshot& message : messages)
        directMessages.append(records::DirectMessage::fromMap(message.data));
    student->directMessages = directMessages;

    Query sharedQuery = subcollectionQuery(email, QStringLiteral("staffDocuments"),
                                           QStringLiteral("uploadedAt"), cloud::Direction::Descending);
    const auto shared = co_await database.query(std::move(sharedQuery));
    QList<records::SharedDocument> sharedDocuments;
    // The document's id is passed separately from its data, here and for the contact log.
    for (const cloud::DocumentSnapshot& file : shared)
        sharedDocuments.append(records::SharedDocument::fromMap(file.id(), file.data));
    student->sharedDocuments = sharedDocuments;

    // The contact log alone may fail without ending the load; its entry then stays as it was.
    try {
        Query logQuery = subcollectionQuery(email, QStringLiteral("communicationLog"),
                                            QStringLiteral("occurredAt"), cloud::Direction::Descending);
        const auto log = co_await database.query(std::move(logQuery));
        QList<records::CommunicationLogEntry> entries;
        for (const cloud::DocumentSnapshot& entry : log)
            entries.append(records::CommunicationLogEntry::fromMap(entry.id(), entry.data));
        communicationLogByStudent_[email] = entries;
    } catch (...) {
    }
    // One notification after the lists are in place, as the one from ensureStudent came before any
    // fetched data was applied.
    notifyListeners();
}
