#include "VelmoraStore.h"

#include "TextHelpers.h"

#include "records/MapReader.h"

#include <algorithm>

using cloud::Query;
using records::StudentRecord;

namespace {

template <class R> cloud::List mapList(const QList<R>& records) {
    cloud::List list;
    list.reserve(records.size());
    for (const R& record : records)
        list.emplace_back(record.toMap());
    return list;
}

cloud::Map boolMapValue(const records::OrderedMap<bool>& flags) {
    cloud::Map map;
    for (const auto& [name, flag] : flags)
        map.set(name, flag);
    return map;
}

// The student document, keys in their fixed order.
cloud::Map studentDocument(const StudentRecord& s) {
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

void applyText(const cloud::Map& data, const char* key, QString& field) {
    field = records::readText(data, key, field);
}

void applyBool(const cloud::Map& data, const char* key, bool& field) {
    field = records::readBool(data, key, field);
}

template <class R, class Earlier>
void applyRecords(const cloud::Map& data, const char* key, QList<R>& field, Earlier earlier) {
    QList<R> read;
    for (const cloud::Map& entry : records::readMapEntries(data, key))
        read.append(R::fromMap(entry));
    std::stable_sort(read.begin(), read.end(), earlier);
    field.clear();
    field.append(read);
}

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
    for (const auto& [task, done] : records::defaultArrivalChecklistStatus())
        checklist.set(task, false);
    for (const auto& [task, value] : records::readMap(data, "arrivalChecklist")) {
        const bool* flag = value.get<bool>();
        checklist.set(task, flag && *flag);
    }
    return checklist;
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

std::shared_ptr<StudentRecord> VelmoraStore::ensureStudent(const QString& email) {
    return ensureStudent(email, StudentDetails{});
}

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

std::shared_ptr<StudentRecord> VelmoraStore::findStudent(const QString& email) const {
    const QString key = normalizedEmail(email);
    for (const std::shared_ptr<StudentRecord>& student : students_)
        if (student->email == key)
            return student;
    return nullptr;
}

std::shared_ptr<const StudentRecord> VelmoraStore::studentOrDefault(const QString& email) const {
    if (std::shared_ptr<StudentRecord> student = findStudent(email))
        return student;
    return newStudent(normalizedEmail(email), StudentDetails{});
}

std::shared_ptr<StudentRecord> VelmoraStore::studentByEmail(const QString& email) {
    if (std::shared_ptr<StudentRecord> student = findStudent(email))
        return student;
    return ensureStudent(email);
}

QCoro::Task<void> VelmoraStore::saveStudentToCloud(const StudentRecord& student) {
    if (!hasBackend())
        co_return;
    // Built before the first suspension: the document is the student as it is at the call.
    cloud::Path path{"students", student.email};
    cloud::Map document = studentDocument(student);
    co_await backend_->database().merge(std::move(path), std::move(document));
}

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

QCoro::Task<void> VelmoraStore::loadStudentFromCloud(QString email) {
    if (!hasBackend())
        co_return;
    cloud::Database& database = backend_->database();
    cloud::Path path{QStringLiteral("students"), email};
    const cloud::DocumentSnapshot document = co_await database.get(std::move(path));
    if (!document.exists) {
        // The aggregate made at activation becomes the stored document.
        std::shared_ptr<StudentRecord> student = studentByEmail(email);
        co_await saveStudentToCloud(*student);
        co_return;
    }
    std::shared_ptr<StudentRecord> student = ensureStudent(email);
    applyStudentData(*student, document.data);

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
    notifyListeners();
}
