#include "AccessRules.h"

#include "Auth.h"
#include "Clock.h"
#include "CloudError.h"
#include "ContentChecks.h"
#include "FileKinds.h"
#include "Settings.h"

#include <algorithm>
#include <map>

namespace cloud {

namespace {

using Operation = AccessRequest::Operation;
using Role = Principal::Role;

enum Ops : unsigned {
    Get = 1,
    Find = 2, // a query
    Create = 4,
    Set = 8,
    Merge = 16,
    Delete = 32,
    DeleteCollection = 64,
    Raise = 128,   // an increment performed by the backend
    Count = 256,   // a count of documents, without their contents
    Replace = 512, // a file stored over another
    Read = Get | Find,
    Write = Create | Set | Merge | Delete,
    All = Read | Write | DeleteCollection | Raise | Count | Replace,
    Own = Read | Create | Set | Merge, // a student's records in a shared collection: no deletes
    Add = Create | Set,                // a new document, added or set under a new identifier
};

enum class Who { Anyone, SignedIn, Student, Staff, MainAdmin };

enum class Condition {
    None,
    // The document's `field` names the student: queries filter on it, writes write it, and a
    // stored document a call reads or changes already names them.
    Owner,
    // A new document whose `field` names the student (queues, audit entries), and whose `recipient`
    // names them too when the rule has one (the requests a student's session sends go to the student).
    NewNamingSelf,
    // A new message of the student's private chat: sent by the student (`field`), not by staff.
    NewOwnMessage,
    // A new community post by the student (`field`), as posting makes it: visible, unpinned, unreported,
    // at the server's time, under the student's community name, without contact details.
    NewPost,
    // A new support or privacy case naming the student (`field`), in its opening status.
    NewOpenCase,
    // A new booking naming the student (`field`), "Scheduled" for a slot the stored offer has.
    NewBooking,
    // A change of the student's own booking (`field`) as cancelling or rescheduling makes it.
    BookingChange,
    // A new e-mail request naming the student (`field`, `recipient`), without copies or a reply address.
    NewEmailToSelf,
    // The student's own document: every field the student's session changes, but the staff-set ones
    // (staffSetStudentFields) only as stored, and the application cases' statuses only as the student's
    // requests and uploads set them; the address and role as they belong. An event joins
    // `bookedEventIds` only in a booking's transaction, while the event has a place left.
    OwnStudentDocument,
    // A new document only, never an overwrite (error and analytics records).
    NewDocument,
    // Published catalogue entries only: queries filter on "isPublished" == true.
    Published,
    // The courses of a published university.
    PublishedParent,
    // A report: the backend raises the stored report count by exactly one and sets the server time,
    // nothing else, on a post that exists, in the transaction that created the student's report record.
    ReportOnly,
    // The record of who reported a post: identifier the post's + "_" + the student's address, naming
    // both, on a post that exists. Only staff read them.
    OwnReport,
    // A count whose list field is `field`.
    CountOfField,
    // Everything but the runtime switches and the routing settings, which only the main administrator
    // writes, and other staff members' documents and consultation calendars and the accommodation
    // listings, which only the main administrator writes too.
    NotMainAdminDocuments,
    // The automated documents task of one of the student's own application cases: identifier
    // "task-" + the student's address + "-" + a case identifier of their stored student document +
    // "-documents", written as automated, naming the student in `field` now and before, as a request
    // makes it: open, high priority, made now, due in three days, for the student's counsellor or the
    // main administrator.
    OwnCaseDocumentsTask,
    // A file the student's session stores: within the size, of an accepted kind, as its bytes show.
    StorableFile,
    // A file the caller stored themselves.
    StoredBySelf,
    // Any file but the accommodation listings' pictures, which only the main administrator changes.
    NotMainAdminFiles,
};

struct Rule {
    const char* pattern; // segments; "*" any one segment, "{self}" the caller's address, "**" the rest
    Who who;
    unsigned ops;
    Condition condition = Condition::None;
    const char* field = nullptr;
    const char* recipient = nullptr;
};

// Fields of a student's document that only staff change (case work, Parts of the staff workspace), with
// the value a new document holds. The student's session writes them back as it loaded them.
struct StaffSetField {
    const char* key;
    Value initial;
};
const StaffSetField staffSetStudentFields[] = {
    {"assignedCounselor", "Unassigned"},
    {"visaStatus", "Not started"},
    {"jobSupportStatus", "Not started"},
    {"staffCourseRecommendations", List{}},
};

// Query, Create and DeleteCollection name a collection: they match a pattern whose last segment is
// a wildcard for the document identifier.
// clang-format off
const Rule documentRules[] = {
    // What start-up reads before anybody signs in.
    {"publicConfig/runtimeServices",   Who::Anyone,    Read},
    {"testimonials/*",                 Who::Anyone,    Read},
    {"incidents/*",                    Who::Anyone,    Read},
    {"events/*",                       Who::Anyone,    Read},
    // What every student screen shares.
    {"publicConfig/*",                 Who::SignedIn,  Read},
    {"settings/supportRouting",        Who::SignedIn,  Read},
    {"broadcasts/*",                   Who::SignedIn,  Read},
    {"staff/*",                        Who::SignedIn,  Read},
    {"communityPosts/*",               Who::SignedIn,  Read},
    {"universities/*",                 Who::Student,   Read, Condition::Published},
    {"universities/*/courses/*",       Who::Student,   Read, Condition::PublishedParent},
    {"accommodations/*",               Who::Student,   Read, Condition::Published},
    {"jobs/*",                         Who::Student,   Read, Condition::Published},
    // The student's own records. Messages and contact-log entries, once written, are never changed.
    {"students/{self}",                Who::Student,   Get},
    {"students/{self}",                Who::Student,   Set | Merge, Condition::OwnStudentDocument},
    {"students/{self}/chats/*",        Who::Student,   Read},
    {"students/{self}/staffDocuments/*", Who::Student, Read},
    {"students/{self}/staffNotes/*",   Who::Student,   Read},
    {"students/{self}/directMessages/*", Who::Student, Read},
    {"students/{self}/directMessages/*", Who::Student, Add, Condition::NewOwnMessage, "senderEmail"},
    {"students/{self}/communicationLog/*", Who::Student, Read},
    {"students/{self}/communicationLog/*", Who::Student, Add, Condition::NewNamingSelf, "studentEmail"},
    {"consultations/*",                Who::Student,   Read, Condition::Owner, "studentEmail"},
    {"consultations/*",                Who::Student,   Add, Condition::NewBooking, "studentEmail"},
    {"consultations/*",                Who::Student,   Merge, Condition::BookingChange, "studentEmail"},
    {"supportCases/*",                 Who::Student,   Read, Condition::Owner, "studentEmail"},
    {"supportCases/*",                 Who::Student,   Add, Condition::NewOpenCase, "studentEmail"},
    {"referrals/*",                    Who::Student,   Own, Condition::Owner, "referrerEmail"},
    {"communityPosts/*",               Who::Student,   Add, Condition::NewPost, "authorEmail"},
    {"communityPosts/*",               Who::Student,   Raise, Condition::ReportOnly},
    {"communityReports/*",             Who::Student,   Set, Condition::OwnReport, "reporterEmail"},
    // How many students booked an event: a number only.
    {"students/*",                     Who::Student,   Count, Condition::CountOfField, "bookedEventIds"},
    // Requests and records a student adds; what the student's session sends goes to the student.
    {"outboundEmails/*",               Who::Student,   Add, Condition::NewEmailToSelf, "createdBy", "toEmail"},
    {"outboundPushNotifications/*",    Who::Student,   Add, Condition::NewNamingSelf,
     "createdBy", "recipientEmail"},
    {"verificationEmailRequests/*",    Who::Student,   Add, Condition::NewNamingSelf, "createdBy", "email"},
    {"auditTrail/*",                   Who::Student,   Add, Condition::NewNamingSelf, "actorEmail"},
    {"appErrors/*",                    Who::Student,   Add, Condition::NewDocument},
    {"appAnalytics/*",                 Who::Student,   Add, Condition::NewDocument},
    // What an application request of the student's own makes for staff.
    {"staffTasks/*",                   Who::Student,   Set | Merge, Condition::OwnCaseDocumentsTask, "studentEmail"},
    // Staff reach everything the staff screens use; the main administrator everything.
    {"**",                             Who::Staff,     All, Condition::NotMainAdminDocuments},
    {"**",                             Who::MainAdmin, All},
};

// A student never stores over a file, and deletes only what they stored: what staff put in their
// folders stays as staff sent it.
const Rule fileRules[] = {
    {"students/{self}/documents/*",       Who::Student,  Get},
    {"students/{self}/documents/*",       Who::Student,  Create, Condition::StorableFile},
    {"students/{self}/documents/*",       Who::Student,  Delete, Condition::StoredBySelf},
    {"students/{self}/direct_messages/*", Who::Student,  Get},
    {"students/{self}/direct_messages/*", Who::Student,  Create, Condition::StorableFile},
    // Delete: a message whose document could not be written takes its attachment back.
    {"students/{self}/direct_messages/*", Who::Student,  Delete, Condition::StoredBySelf},
    {"students/{self}/staff_documents/*", Who::Student,  Get},
    {"catalog/**",                        Who::SignedIn,  Get},
    {"**",                                Who::Staff,     All, Condition::NotMainAdminFiles},
    {"**",                                Who::MainAdmin, All},
};
// clang-format on

const QString anyDocument = QStringLiteral("\x01");

unsigned opOf(Operation operation) {
    switch (operation) {
    case Operation::Get:
        return Get;
    case Operation::Query:
        return Find;
    case Operation::Create:
        return Create;
    case Operation::Set:
        return Set;
    case Operation::Merge:
        return Merge;
    case Operation::Delete:
        return Delete;
    case Operation::DeleteCollection:
        return DeleteCollection;
    case Operation::Count:
        return Count;
    case Operation::Increment:
        return Raise;
    }
    return 0;
}

unsigned opOf(const FileRequest& request) {
    switch (request.operation) {
    case FileRequest::Operation::Put:
        return request.storedBy ? Replace : Create;
    case FileRequest::Operation::Read:
        return Get;
    case FileRequest::Operation::Delete:
        return Delete;
    case FileRequest::Operation::DeleteFolder:
        return DeleteCollection;
    }
    return 0;
}

bool admits(Who who, Role role) {
    switch (who) {
    case Who::Anyone:
        return true;
    case Who::SignedIn:
        return role != Role::Nobody;
    case Who::Student:
        return role == Role::Student;
    case Who::Staff:
        return role == Role::Staff || role == Role::MainAdmin;
    case Who::MainAdmin:
        return role == Role::MainAdmin;
    }
    return false;
}

bool matches(const QStringList& pattern, const QStringList& path, const QString& self) {
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "**")
            return true;
        if (i >= path.size())
            return false;
        const QString& segment = path[i];
        if (segment == anyDocument) {
            if (pattern[i] != "*")
                return false;
        } else if (pattern[i] == "{self}") {
            if (self.isEmpty() || segment != self)
                return false;
        } else if (pattern[i] != "*" && pattern[i] != segment) {
            return false;
        }
    }
    return pattern.size() == path.size();
}

bool namesSelf(const Value& value, const QString& self) {
    const QString* text = value.get<QString>();
    return text && text->trimmed().toLower() == self;
}

bool isPublished(const std::optional<Map>& document) {
    return document && (*document)["isPublished"] == Value(true);
}

// Whether the task identifier is that of the documents task of one of the student's stored cases.
bool isOwnCaseDocumentsTaskId(const QString& taskId, const QString& self, const std::optional<Map>& student) {
    const QString prefix = QStringLiteral("task-") + self + u'-';
    const QString suffix = QStringLiteral("-documents");
    if (!student || !taskId.startsWith(prefix) || !taskId.endsWith(suffix))
        return false;
    const QString caseId = taskId.mid(prefix.size(), taskId.size() - prefix.size() - suffix.size());
    const List* cases = (*student)["applicationCases"].get<List>();
    if (!cases || caseId.isEmpty())
        return false;
    for (const Value& entry : *cases) {
        const Map* applicationCase = entry.get<Map>();
        if (applicationCase && (*applicationCase)["id"] == Value(caseId))
            return true;
    }
    return false;
}

const List noEntries;

const QString* textAt(const Map& map, const char* key) {
    return map[key].get<QString>();
}

bool isText(const Map& map, const char* key, const char* expected) {
    const QString* text = textAt(map, key);
    return text && *text == QLatin1String(expected);
}

// The open slot labels of a list of slot maps; slots without a label are not offered.
QStringList openSlotLabels(const Value& slots) {
    QStringList labels;
    if (const List* list = slots.get<List>())
        for (const Value& entry : *list) {
            const Map* slot = entry.get<Map>();
            const QString* label = slot ? textAt(*slot, "label") : nullptr;
            const bool* available = slot ? (*slot)["isAvailable"].get<bool>() : nullptr;
            if (label && !label->trimmed().isEmpty() && (!available || *available))
                labels << label->trimmed();
        }
    return labels;
}

// Whether the stored consultation offer (publicConfig/consultationAvailability) has the slot as the
// booking screen lists it: an open slot of a stored calendar followed by " · " and its name, or an open
// global slot (the built-in ones while none is stored), alone or under the name of an advisor, whose
// calendar is the global one. Advisors are not listed here, so any name passes with a global slot.
bool offersSlot(const std::optional<Map>& offer, const QString& timeSlot) {
    QStringList global;
    bool usable = false;
    if (offer)
        if (const List* slots = (*offer)["slots"].get<List>())
            for (const Value& entry : *slots)
                if (const Map* slot = entry.get<Map>(); slot && textAt(*slot, "label") &&
                                                        !textAt(*slot, "label")->trimmed().isEmpty())
                    usable = true;
    if (usable) {
        global = openSlotLabels((*offer)["slots"]);
    } else if (offer && (*offer)["availableSlots"].get<List>() &&
               !(*offer)["availableSlots"].get<List>()->empty()) {
        for (const Value& label : *(*offer)["availableSlots"].get<List>())
            if (const QString* text = label.get<QString>())
                global << text->trimmed();
    } else {
        for (const BuiltInConsultationSlot& slot : builtInConsultationSlots())
            global << QString::fromUtf8(slot.label);
    }
    if (global.contains(timeSlot))
        return true;
    const QString separator = QStringLiteral(" \u00b7 ");
    for (qsizetype at = timeSlot.indexOf(separator); at > 0; at = timeSlot.indexOf(separator, at + 1)) {
        const QString label = timeSlot.left(at);
        const QString name = timeSlot.mid(at + separator.size());
        if (name.isEmpty())
            continue;
        if (global.contains(label))
            return true;
        const List* calendars = offer ? (*offer)["staffCalendars"].get<List>() : nullptr;
        for (const Value& entry : calendars ? *calendars : noEntries) {
            const Map* calendar = entry.get<Map>();
            const QString* staffName = calendar ? textAt(*calendar, "staffName") : nullptr;
            if (staffName && staffName->trimmed() == name &&
                openSlotLabels((*calendar)["slots"]).contains(label))
                return true;
        }
    }
    return false;
}

// A cancellation or a move to an offered slot of a booking still scheduled, with the server time beside.
bool isBookingChange(const Map& change, const std::optional<Map>& stored, const std::optional<Map>& offer) {
    for (const auto& [key, value] : change)
        if (key == "updatedAt" ? !value.get<ServerTimestamp>() : key != "status" && key != "timeSlot")
            return false;
    const bool cancels = change.contains("status") && !change.contains("timeSlot");
    const bool moves = change.contains("timeSlot") && !change.contains("status");
    if (cancels)
        return isText(change, "status", "Cancelled");
    const QString* slot = textAt(change, "timeSlot");
    return moves && slot && isText(*stored, "status", "Scheduled") && offersSlot(offer, *slot);
}

// A student's case statuses, with the value a case lacking one reads as.
struct CaseStatus {
    const char* key;
    const char* unset;
    const char* opening; // as an application request opens a case
};
const CaseStatus caseStatuses[] = {
    {"stage", "Planning", "Planning"},
    {"offerStatus", "Not started", "Awaiting submission"},
    {"depositStatus", "Not started", "Not started"},
    {"casStatus", "Not started", "Not started"},
    {"visaStatus", "Not started", "Planning"},
    {"statusNote", "", "Velmora is preparing this case with you."},
};

QString textOr(const Map& map, const char* key, const char* unset) {
    const QString* text = textAt(map, key);
    return text ? *text : QString::fromUtf8(unset);
}

// A checklist as the student's uploads leave it: each item as stored ("Pending" when new), or marked
// "Received".
bool keepsChecklist(const Map& written, const Map* stored) {
    const List* items = written["documentChecklist"].get<List>();
    const List* before = stored ? (*stored)["documentChecklist"].get<List>() : nullptr;
    for (const Value& entry : items ? *items : noEntries) {
        const Map* item = entry.get<Map>();
        if (!item)
            continue;
        const QString status = textOr(*item, "status", "Pending");
        QString storedStatus = QStringLiteral("Pending");
        for (const Value& old : before ? *before : noEntries)
            if (const Map* oldItem = old.get<Map>(); oldItem && (*oldItem)["label"] == (*item)["label"]) {
                storedStatus = textOr(*oldItem, "status", "Pending");
                break;
            }
        if (status != storedStatus && status != QLatin1String("Received"))
            return false;
    }
    return true;
}

// The application cases after a student's write: every stored case still there with the statuses staff
// set, a new case as a request opens it.
bool keepsCaseStatuses(const Map& written, const std::optional<Map>& stored, Operation operation) {
    const Value* value = written.find("applicationCases");
    if (!value && operation == Operation::Merge)
        return true;
    const List* cases = value ? value->get<List>() : nullptr;
    if (value && !cases)
        return false;
    const List* before = stored ? (*stored)["applicationCases"].get<List>() : nullptr;
    auto storedCase = [&](const Value& id) -> const Map* {
        for (const Value& entry : before ? *before : noEntries)
            if (const Map* old = entry.get<Map>(); old && (*old)["id"] == id)
                return old;
        return nullptr;
    };
    auto writtenCase = [&](const Value& id) {
        const List& list = cases ? *cases : noEntries;
        return std::any_of(list.begin(), list.end(), [&](const Value& entry) {
            const Map* c = entry.get<Map>();
            return c && (*c)["id"] == id;
        });
    };
    for (const Value& entry : before ? *before : noEntries)
        if (const Map* old = entry.get<Map>(); old && !writtenCase((*old)["id"]))
            return false;
    for (const Value& entry : cases ? *cases : noEntries) {
        const Map* applicationCase = entry.get<Map>();
        if (!applicationCase)
            continue;
        const Map* old = storedCase((*applicationCase)["id"]);
        for (const CaseStatus& status : caseStatuses) {
            const QString expected =
                old ? textOr(*old, status.key, status.unset) : QString::fromUtf8(status.opening);
            if (textOr(*applicationCase, status.key, status.unset) != expected)
                return false;
        }
        if (!keepsChecklist(*applicationCase, old))
            return false;
    }
    return true;
}

constexpr qint64 dayMicros = 24LL * 60 * 60 * 1000 * 1000;
// How far the time a client stamps may be from the backend's.
constexpr qint64 clockSlackMicros = 5LL * 60 * 1000 * 1000;

// The documents task as a request makes it, for the student's stored document.
bool isRequestedDocumentsTask(const Map& task, const std::optional<Map>& student) {
    const Timestamp* created = task["createdAt"].get<Timestamp>();
    const Timestamp* deadline = task["deadline"].get<Timestamp>();
    const QString* assignee = textAt(task, "assignedToEmail");
    if (!created || !deadline || !assignee || !(task["lastUpdated"] == task["createdAt"]) ||
        deadline->micros != created->micros + 3 * dayMicros ||
        qAbs(created->micros - Clock::micros()) > clockSlackMicros)
        return false;
    if (!isText(task, "status", "Open") || !isText(task, "priority", "High"))
        return false;
    // The counsellor of the stored document, or the main administrator (a session that has not yet seen
    // a counsellor staff assigned).
    const QString* counsellor = student ? textAt(*student, "assignedCounselor") : nullptr;
    const QString to = assignee->trimmed().toLower();
    return to == Settings::current().mainAdminEmail() ||
           (counsellor && counsellor->contains(u'@') && to == counsellor->trimmed().toLower());
}

// The name the stored student posts under.
QString communityNameOf(const std::optional<Map>& student) {
    const QString* nickname = student ? textAt(*student, "communityNickname") : nullptr;
    const QString* name = student ? textAt(*student, "name") : nullptr;
    return communityDisplayName(nickname ? *nickname : QString(), name ? *name : QString());
}

// The increment of a report: one more report, with the server time alone beside it.
bool isOneReport(const Increment* change) {
    if (!change || change->field != "reportCount" || change->by != 1)
        return false;
    for (const auto& [key, value] : change->merged)
        if (!(key == "updatedAt" && value.get<ServerTimestamp>()))
            return false;
    return true;
}

// A post as posting makes it.
bool isUnmoderatedPost(const Map& post) {
    const auto is = [&](const char* key, const Value& expected) {
        const Value& value = post[key];
        return value.isNull() || (value == expected && value.kind() == expected.kind());
    };
    return is("isHidden", false) && is("isPinned", false) && is("reportCount", 0) && is("hiddenBy", "");
}

// The student's own document after the write: the staff-set fields as stored, the address and the role
// its own. A merge leaves unwritten fields as they are; a whole write leaves them at their initial value.
bool keepsStaffSetFields(const Map* written, const std::optional<Map>& stored, Operation operation,
                         const QString& self) {
    if (!written)
        return false;
    for (const StaffSetField& field : staffSetStudentFields) {
        const Value* value = written->find(field.key);
        if (!value && operation == Operation::Merge)
            continue;
        const Value* kept = stored ? stored->find(field.key) : nullptr;
        const Value& before = kept ? *kept : field.initial;
        const Value& after = value ? *value : field.initial;
        if (!(after == before) || after.kind() != before.kind())
            return false;
    }
    const Value* email = written->find("email");
    const Value* role = written->find("role");
    return (!email || namesSelf(*email, self)) && (!role || *role == Value("student")) &&
           keepsCaseStatuses(*written, stored, operation);
}

const Path availabilityDocument{QStringLiteral("publicConfig"), QStringLiteral("consultationAvailability")};

// The calendars of an availability document other than the member's, by address.
std::map<QString, List> otherCalendars(const Value& calendars, const QString& self) {
    std::map<QString, List> others;
    if (const List* list = calendars.get<List>())
        for (const Value& entry : *list) {
            const Map* calendar = entry.get<Map>();
            const QString* email = calendar ? (*calendar)["staffEmail"].get<QString>() : nullptr;
            const QString owner = email ? email->trimmed().toLower() : QString();
            if (owner != self || owner.isEmpty())
                others[owner].push_back(entry);
        }
    return others;
}

// A write of the availability document that leaves every other member's calendar as stored.
bool keepsOtherCalendars(Operation operation, const Map* written, const std::optional<Map>& stored,
                         const QString& self) {
    const Value before = stored ? (*stored)["staffCalendars"] : Value();
    Value after;
    if (operation == Operation::Merge)
        after = written && written->contains("staffCalendars") ? (*written)["staffCalendars"] : before;
    else if (operation == Operation::Set && written)
        after = (*written)["staffCalendars"];
    return otherCalendars(before, self) == otherCalendars(after, self);
}

// The event identifiers the write adds to the student's bookedEventIds.
List addedBookings(const Map* written, const std::optional<Map>& stored) {
    const Value* after = written ? written->find("bookedEventIds") : nullptr;
    const List* added = after ? after->get<List>() : nullptr;
    if (!added)
        return {};
    const List* kept = stored ? (*stored)["bookedEventIds"].get<List>() : nullptr;
    List fresh;
    for (const Value& id : *added)
        if (!kept || std::find(kept->begin(), kept->end(), id) == kept->end())
            fresh.push_back(id);
    return fresh;
}

bool filtersOn(const cloud::Query* query, const QString& field, const Value& value) {
    if (!query)
        return false;
    for (const cloud::Query::Filter& filter : query->filters())
        if (filter.field == field && filter.equals == value && filter.equals.kind() == value.kind())
            return true;
    return false;
}

} // namespace

Principal Principal::of(const std::optional<AuthUser>& user, const Settings& settings) {
    if (!user)
        return Principal{};
    const QString email = user->email.trimmed().toLower();
    const QString domain = settings.staffEmailDomain().trimmed().toLower();
    if (user->staff && !domain.isEmpty() && email.endsWith(domain))
        return Principal{email == settings.mainAdminEmail() ? Role::MainAdmin : Role::Staff, email};
    return Principal{Role::Student, email};
}

AccessRules::AccessRules(StoredDocument stored, StoredCount count)
    : stored_(std::move(stored))
    , count_(std::move(count)) {}

bool AccessRules::allows(const Principal& who, const AccessRequest& request) const {
    const unsigned op = opOf(request.operation);
    const bool collectionLevel = op == Find || op == Create || op == DeleteCollection || op == Count;
    QStringList path = request.path.segments();
    if (collectionLevel)
        path.append(anyDocument);

    std::optional<std::optional<Map>> storedCache;
    auto stored = [&]() -> const std::optional<Map>& {
        if (!storedCache)
            storedCache.emplace(stored_ ? stored_(request.path) : std::nullopt);
        return *storedCache;
    };

    for (const Rule& rule : documentRules) {
        if (!(rule.ops & op) || !admits(rule.who, who.role))
            continue;
        if (!matches(QString::fromLatin1(rule.pattern).split('/'), path, who.email))
            continue;
        const QString field = QString::fromLatin1(rule.field ? rule.field : "");
        const Value self(who.email);
        bool allowed = false;
        switch (rule.condition) {
        case Condition::None:
            allowed = true;
            break;
        case Condition::Owner:
            if (op == Find)
                allowed = filtersOn(request.query, field, self);
            else if (op == Create)
                allowed = request.data && namesSelf((*request.data)[field], who.email);
            else if (op == Set)
                allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                          (!stored() || namesSelf((*stored())[field], who.email));
            else if (op == Merge)
                allowed = stored() && namesSelf((*stored())[field], who.email) && request.data &&
                          (!request.data->contains(field) || namesSelf((*request.data)[field], who.email));
            else
                allowed = !stored() || namesSelf((*stored())[field], who.email);
            break;
        case Condition::NewNamingSelf:
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      (!rule.recipient || namesSelf((*request.data)[rule.recipient], who.email)) &&
                      (op == Create || !stored());
            break;
        case Condition::NewOwnMessage:
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      (*request.data)["fromStaff"] == Value(false) && (op == Create || !stored());
            break;
        case Condition::NewPost: {
            const QString* text = request.data ? textAt(*request.data, "text") : nullptr;
            const QString* author = request.data ? textAt(*request.data, "authorLabel") : nullptr;
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      isUnmoderatedPost(*request.data) && (op == Create || !stored()) &&
                      (*request.data)["createdAt"].get<ServerTimestamp>() && text &&
                      !text->trimmed().isEmpty() && !containsBlockedContactInfo(*text) && author &&
                      stored_ && *author == communityNameOf(stored_(Path{QStringLiteral("students"), who.email}));
            break;
        }
        case Condition::NewOpenCase:
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      isText(*request.data, "status", "Open") &&
                      textOr(*request.data, "resolutionNote", "").isEmpty() && (op == Create || !stored());
            break;
        case Condition::NewBooking: {
            const QString* slot = request.data ? textAt(*request.data, "timeSlot") : nullptr;
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      isText(*request.data, "status", "Scheduled") && (op == Create || !stored()) && slot &&
                      stored_ &&
                      offersSlot(stored_(Path{QStringLiteral("publicConfig"),
                                              QStringLiteral("consultationAvailability")}),
                                 *slot);
            break;
        }
        case Condition::BookingChange:
            allowed = request.data && stored() && namesSelf((*stored())[field], who.email) && stored_ &&
                      isBookingChange(*request.data, stored(),
                                      stored_(Path{QStringLiteral("publicConfig"),
                                                   QStringLiteral("consultationAvailability")}));
            break;
        case Condition::NewEmailToSelf:
            allowed = request.data && namesSelf((*request.data)[field], who.email) &&
                      namesSelf((*request.data)[rule.recipient], who.email) && (op == Create || !stored()) &&
                      !request.data->contains("cc") && !request.data->contains("bcc") &&
                      !request.data->contains("replyTo");
            break;
        case Condition::OwnStudentDocument: {
            allowed = keepsStaffSetFields(request.data, stored(), request.operation, who.email);
            const List added = allowed ? addedBookings(request.data, stored()) : List{};
            for (const Value& eventId : added) {
                const QString* id = eventId.get<QString>();
                const std::optional<Map> event =
                    id && stored_ ? stored_(Path{QStringLiteral("events"), *id}) : std::nullopt;
                const qint64* capacity = event ? (*event)["capacity"].get<qint64>() : nullptr;
                allowed = allowed && request.createdInTransaction && capacity && count_ &&
                          count_(ListCount{Path{QStringLiteral("students")}, QStringLiteral("bookedEventIds"),
                                           eventId}) < *capacity;
            }
            break;
        }
        case Condition::NewDocument:
            allowed = op == Create || !stored();
            break;
        case Condition::Published:
            allowed =
                op == Find ? filtersOn(request.query, "isPublished", Value(true)) : isPublished(stored());
            break;
        case Condition::PublishedParent: {
            const QStringList& segments = request.path.segments();
            allowed = stored_ && segments.size() >= 3 && isPublished(stored_(Path{segments[0], segments[1]}));
            break;
        }
        case Condition::ReportOnly:
            allowed =
                isOneReport(request.increment) && stored().has_value() && request.createdInTransaction &&
                request.createdInTransaction->contains(
                    Path{QStringLiteral("communityReports"), request.path.last() + u'_' + who.email}.text());
            break;
        case Condition::OwnReport: {
            const QString* post = request.data ? (*request.data)["postId"].get<QString>() : nullptr;
            allowed = post && stored_ && request.path.last() == *post + u'_' + who.email &&
                      namesSelf((*request.data)[field], who.email) &&
                      stored_(Path{QStringLiteral("communityPosts"), *post}).has_value();
            break;
        }
        case Condition::CountOfField:
            allowed = request.count && request.count->field == field;
            break;
        case Condition::OwnCaseDocumentsTask: {
            if (!request.data || !stored_)
                break;
            const std::optional<Map> student = stored_(Path{QStringLiteral("students"), who.email});
            allowed = namesSelf((*request.data)[field], who.email) &&
                      (*request.data)["automated"] == Value(true) &&
                      (!stored() || namesSelf((*stored())[field], who.email)) &&
                      isOwnCaseDocumentsTaskId(request.path.last(), who.email, student) &&
                      isRequestedDocumentsTask(*request.data, student);
            break;
        }
        case Condition::NotMainAdminDocuments: {
            const QString text = request.path.text();
            const QStringList& segments = request.path.segments();
            const bool otherStaffDocument =
                segments.size() == 2 && segments[0] == "staff" && segments[1] != who.email;
            // A member's own document names the member: the advisor list shows its address.
            const bool ownStaffDocument = segments.size() == 2 && segments[0] == "staff" && !otherStaffDocument;
            const bool namesOther = ownStaffDocument && (op & (Set | Merge)) && request.data &&
                                    request.data->contains("email") &&
                                    !namesSelf((*request.data)["email"], who.email);
            const bool listing = !segments.isEmpty() && segments[0] == "accommodations";
            if (op & (Set | Merge | Delete | Raise))
                allowed = text != "publicConfig/runtimeServices" && text != "settings/supportRouting" &&
                          !otherStaffDocument && !namesOther && !listing &&
                          (request.path != availabilityDocument ||
                           keepsOtherCalendars(request.operation, request.data, stored(), who.email));
            else if (op & (DeleteCollection | Create))
                allowed = text != "publicConfig" && text != "settings" && text != "staff" && !listing;
            else
                allowed = true;
            break;
        }
        case Condition::StorableFile: // conditions of the file rules only
        case Condition::StoredBySelf:
        case Condition::NotMainAdminFiles:
            break;
        }
        if (allowed)
            return true;
    }
    return false;
}

bool AccessRules::allowsFile(const Principal& who, const FileRequest& request) const {
    const unsigned op = opOf(request);
    const QStringList segments = request.path.split('/');
    for (const Rule& rule : fileRules) {
        if (!(rule.ops & op) || !admits(rule.who, who.role) ||
            !matches(QString::fromLatin1(rule.pattern).split('/'), segments, who.email))
            continue;
        if (rule.condition == Condition::StorableFile &&
            !(request.bytes && cloud::isStorableStudentFile(segments.last(), *request.bytes)))
            continue;
        if (rule.condition == Condition::StoredBySelf &&
            !(request.storedBy && !who.email.isEmpty() && *request.storedBy == who.email))
            continue;
        if (rule.condition == Condition::NotMainAdminFiles && op != Get && segments.size() >= 2 &&
            segments[0] == "catalog" && segments[1] == "accommodations")
            continue;
        return true;
    }
    return false;
}

bool AccessRules::isStaffSetStudentField(QStringView key) {
    return std::any_of(std::begin(staffSetStudentFields), std::end(staffSetStudentFields),
                       [&](const StaffSetField& field) { return key == QLatin1String(field.key); });
}

void AccessRules::check(const Principal& who, const AccessRequest& request) const {
    if (!allows(who, request))
        throw permissionDenied();
}

void AccessRules::checkFile(const Principal& who, const FileRequest& request) const {
    if (!allowsFile(who, request))
        throw permissionDenied();
}

} // namespace cloud
