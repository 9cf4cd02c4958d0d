/*
 * Builds ordered JSON and plain text from a student's record, the store and a few fixed tables. A
 * student export merges what the record itself carries with what the store returns for the
 * record's email. The admin snapshot combines head counts, consultation slots and the two fixed
 * guidance lists, which are shared with other callers through references to static data. Strings,
 * dates and lists pass through a few small helpers, so missing dates become null and empty lists
 * become empty arrays instead of dropping their keys. The text variants render the same JSON
 * trees, while the recovery checklist is also available as plain lines.
 */
#include "DataExports.h"

#include "OperationsPlaybook.h"
#include "RecoveryChecklistItem.h"
#include "VelmoraStore.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"

using Json = nlohmann::ordered_json;

namespace {

// The date the legal pages show as their last update.
const char* const policyLastUpdated = "29 Mar 2026";

// The categories of the student knowledge base's built-in articles, in article order.
const char* const knowledgeBaseCategories[] = {"Visa",    "Accommodation", "Jobs",     "Banking",
                                               "Arrival", "Documents",     "Budgeting"};

// QString holds UTF-16 and the JSON library expects UTF-8, so strings from the records cross over
// here; toStdString does that conversion. An empty QString gives an empty string, not null.
std::string text(const QString& value) {
    return value.toStdString();
}

// The date-time's own fields with milliseconds; "Z" only for a UTC value. QDateTime holds
// milliseconds, so the three further digits of microseconds never apply.
Json timeValue(const QDateTime& time) {
    // An invalid QDateTime has no usable fields, so it becomes JSON null before any of them are
    // read. The key in the surrounding object stays, and a reader can tell "no date" from a real
    // one.
    if (!time.isValid())
        return nullptr;
    const QDate date = time.date();
    const QTime clock = time.time();
    // Fixed widths with zero padding keep the text sortable and the same length for ordinary
    // years. For example, 5 March 2026 at 9:07:02 and 45 milliseconds gives
    // 2026-03-05T09:07:02.045, before any suffix.
    QString iso = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(),
                                    date.day(), clock.hour(), clock.minute(), clock.second(), clock.msec());
    // The fields are the value's own wall clock and are not converted. A local or offset time
    // therefore stays without a suffix, because a Z on those digits would name a different
    // instant.
    if (time.timeSpec() == Qt::UTC)
        iso += u'Z';
    return text(iso);
}

// An empty optional and an optional holding an invalid date both end as null: the first here, the
// second in the overload for plain dates. Callers can pass either kind of field without checking
// it first.
Json timeValue(const std::optional<QDateTime>& time) {
    return time ? timeValue(*time) : Json(nullptr);
}

// Starting from an explicit array matters for empty input: a default-constructed Json is null,
// while this gives []. The order of the list is kept.
Json textList(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& entry : texts)
        list.push_back(text(entry));
    return list;
}

// One entry per record, built by the given function; an empty list when there is none.
template <class List, class Entry> Json listOf(const List& records, Entry entry) {
    // As in textList, the explicit array keeps an empty result as [] and not null. The records are
    // taken by const reference, so a temporary list returned by a store call lives until the whole
    // call has finished, and the result holds nothing that points back into it.
    Json list = Json::array();
    for (const auto& record : records)
        list.push_back(entry(record));
    return list;
}

QString jsonText(const Json& json) {
    return QString::fromStdString(json.dump(2, ' ', false, Json::error_handler_t::replace));
}

// The Json type is the ordered variant, so keys appear in the output in the order they are
// assigned here. Moving a line changes the layout of the exported profile.
Json profileOf(const records::StudentRecord& s) {
    Json profile = Json::object();
    profile["name"] = text(s.name);
    profile["email"] = text(s.email);
    profile["phone"] = text(s.phone);
    profile["countryOfOrigin"] = text(s.countryOfOrigin);
    profile["currentCity"] = text(s.currentCity);
    profile["studyInterest"] = text(s.studyInterest);
    profile["budgetRange"] = text(s.budgetRange);
    profile["intake"] = text(s.intake);
    profile["acceptedPolicies"] = s.acceptedPolicies;
    profile["marketingOptIn"] = s.marketingOptIn;
    profile["communityOptIn"] = s.communityOptIn;
    profile["communityNickname"] = text(s.communityNickname);
    profile["notificationPreferences"] = cloud::toJson(s.notificationPreferences.toMap());
    profile["budgetPlanner"] = cloud::toJson(s.budgetPlanner.toMap());
    // These are the bare ids from the record. The export also carries a bookedEvents list with
    // titles and times, which comes from the store and not from these ids directly.
    profile["bookedEventIds"] = textList(s.bookedEventIds.values());
    profile["applicationStage"] = text(s.applicationStage);
    profile["visaStatus"] = text(s.visaStatus);
    profile["accommodationStatus"] = text(s.accommodationStatus);
    profile["jobSupportStatus"] = text(s.jobSupportStatus);
    return profile;
}

} // namespace

// The list is built on the first call and then lives until the program ends, so callers may keep
// the reference. C++ makes that first construction safe across threads. Each entry gives title,
// summary, icon name and steps in that order, and the order of entries is also their order in the
// admin snapshot.
const QList<OperationsPlaybook>& operationsPlaybooks() {
    static const QList<OperationsPlaybook> playbooks{
        {QStringLiteral("Privacy request response"),
         QStringLiteral("Use this when a student asks for correction, a data copy, or deletion review."),
         QStringLiteral("privacy_tip"),
         {QStringLiteral(
              "Check the request type, confirm the student identity, and review the target response "
              "date."),
          QStringLiteral(
              "Open Data Tools, generate the structured summary or JSON export, and log the handling "
              "steps."),
          QStringLiteral(
              "If deletion or anonymisation is requested, create a review task and incident before making "
              "changes.")}},
        {QStringLiteral("Content and takedown review"),
         QStringLiteral(
             "Use this for copyright, trademark, misleading content, or unsafe material complaints."),
         QStringLiteral("gavel"),
         {QStringLiteral("Log an incident with the affected page or content area and who reported it."),
          QStringLiteral("Hide or restrict the content first if there is a clear safety or rights concern."),
          QStringLiteral("Review the source, keep an audit note, and confirm what was changed or removed.")}},
        {QStringLiteral("Unsafe community post"),
         QStringLiteral("Use this when a student post contains bad advice, contact-sharing, abuse, or spam."),
         QStringLiteral("report_problem"),
         {QStringLiteral("Review the post in the moderation queue and hide it if the content is unsafe."),
          QStringLiteral(
              "Log the reason in an incident if rights, privacy, or safety concerns are involved."),
          QStringLiteral(
              "Follow up with the student using the support workflow instead of allowing risky peer advice "
              "to spread.")}},
        {QStringLiteral("Account recovery and access issue"),
         QStringLiteral("Use this when a student cannot access the portal or needs sign-in help."),
         QStringLiteral("lock_reset"),
         {QStringLiteral(
              "Check email verification status and confirm the student identity through existing case "
              "details."),
          QStringLiteral("Guide the student through password reset, verification refresh, or staff-side case "
                         "follow-up."),
          QStringLiteral(
              "Log the support action in the communication log if the issue affects deadlines or document "
              "access.")}},
        {QStringLiteral("Deletion or anonymisation review"),
         QStringLiteral("Use this before deleting data, removing access, or changing stored identifiers."),
         QStringLiteral("fact_check"),
         {QStringLiteral(
              "Review active consultations, applications, finance or compliance needs, and communication "
              "history."),
          QStringLiteral(
              "Create a task and incident so the decision is documented before any destructive action is "
              "taken."),
          QStringLiteral(
              "Only the main admin should approve irreversible deletion once operational and legal needs "
              "are checked.")}},
    };
    return playbooks;
}

// Built once and returned by reference, like the playbooks. The closing boolean of an entry is its
// highlight flag: it reaches the JSON snapshot, but the plain-text checklist leaves it out.
// Editing an item here changes both outputs.
const QList<RecoveryChecklistItem>& recoveryChecklistItems() {
    static const QList<RecoveryChecklistItem> items{
        {QStringLiteral("Keep two monitored company access points"),
         QStringLiteral(
             "Make sure the main admin account, the Velmora data folder or server, and the team mailbox are "
             "all controlled by monitored company access."),
         true},
        {QStringLiteral("Export a continuity snapshot before major changes"),
         QStringLiteral(
             "Download the admin continuity snapshot before major catalogue imports, policy changes, or "
             "staff-account changes."),
         false},
        {QStringLiteral("Review staff access regularly"),
         QStringLiteral(
             "Check online status, advisor availability, task ownership, and any staff accounts that "
             "should be removed or restricted."),
         false},
        {QStringLiteral("Use incidents for rights and privacy issues"),
         QStringLiteral(
             "Do not handle privacy, deletion, or takedown issues informally. Log them in the incident "
             "flow first so the decision trail is preserved."),
         false},
        {QStringLiteral("Finish Velmora file storage setup"),
         QStringLiteral("Storage rules are prepared in code, but Velmora file storage still needs one-time "
                        "activation on the consultancy's Velmora backend before those stricter rules can go "
                        "live."),
         true},
    };
    return items;
}

// The record's email is the key for the store lookups below, so the record and the store must
// describe the same student. Lists held by the record are read from it directly, so a stale copy
// of the record would give an export that mixes old and current data.
Json buildStudentDataExportMap(const records::StudentRecord& student, const VelmoraStore& store) {
    const QString& email = student.email;
    Json data = Json::object();
    // The time is taken at each build, so two exports of unchanged data still differ in this
    // value.
    data["generatedAt"] = timeValue(cloud::Clock::dateTime());
    data["generatedBy"] = "Velmora platform";
    data["studentEmail"] = text(email);
    data["profile"] = profileOf(student);
    data["savedChoices"] = textList(store.selectedUniversityCourseLabels(email));
    data["applicationRequests"] = textList(store.applicationRequestLabels(email));
    QStringList labels;
    // Both halves of the entry are bound, but just the label is kept, so the file names of the
    // student's own uploads are not in the export. Documents shared by staff, further down, do
    // include theirs.
    for (const auto& [label, fileName] : student.uploadedDocuments)
        labels.append(label);
    data["uploadedDocumentLabels"] = textList(labels);
    data["knowledgeBaseCategories"] = Json::array();
    // The same fixed categories go into each student's export; they do not depend on the record or
    // the store.
    for (const char* category : knowledgeBaseCategories)
        data["knowledgeBaseCategories"].push_back(category);

    data["referrals"] = listOf(store.referralsForStudent(email), [](const records::ReferralRecord& r) {
        // When each inner pair starts with a string, the library reads this brace list as an
        // object, not as an array of arrays. An element that is not such a key and value pair
        // would turn the whole entry into an array, so keep that shape when adding fields. The
        // entries below rely on the same rule.
        return Json{{"friendName", text(r.friendName)},
                    {"friendEmail", text(r.friendEmail)},
                    {"friendPhone", text(r.friendPhone)},
                    {"studyInterest", text(r.studyInterest)},
                    {"status", text(r.status)},
                    {"notes", text(r.notes)},
                    {"convertedLeadId", text(r.convertedLeadId)}};
    });
    data["bookedEvents"] =
        listOf(store.bookedEventsForStudent(email), [](const records::EventWebinarRecord& e) {
            // The start time goes through timeValue, so an event without a valid date keeps its
            // startsAt key with null.
            return Json{{"title", text(e.title)},
                        {"category", text(e.category)},
                        {"startsAt", timeValue(e.startsAt)},
                        {"location", text(e.location)}};
        });
    data["staffSharedDocuments"] = listOf(student.sharedDocuments, [](const records::SharedDocument& d) {
        return Json{{"title", text(d.title)},
                    {"fileName", text(d.fileName)},
                    {"uploadedBy", text(d.uploadedBy)},
                    {"uploadedAt", timeValue(d.uploadedAt)}};
    });
    // The stage and the offer, deposit, CAS and visa statuses are copied per case. The profile has
    // its own applicationStage and visaStatus, taken from separate fields of the record, and
    // nothing here reconciles the two.
    data["applicationCases"] = listOf(student.applicationCases, [](const records::StudentApplicationCase& c) {
        return Json{{"universityName", text(c.universityName)},
                    {"courseName", text(c.courseName)},
                    {"stage", text(c.stage)},
                    {"offerStatus", text(c.offerStatus)},
                    {"depositStatus", text(c.depositStatus)},
                    {"casStatus", text(c.casStatus)},
                    {"visaStatus", text(c.visaStatus)},
                    {"deadline", timeValue(c.deadline)},
                    {"statusNote", text(c.statusNote)}};
    });
    data["liveUpdates"] = listOf(student.liveUpdates, [](const records::StudentUpdateEntry& u) {
        return Json{
            {"title", text(u.title)}, {"detail", text(u.detail)}, {"timestamp", timeValue(u.timestamp)}};
    });
    data["notifications"] = listOf(student.notifications, [](const records::StudentNotificationEntry& n) {
        return Json{{"title", text(n.title)},
                    {"detail", text(n.detail)},
                    {"kind", text(n.kind)},
                    {"createdAt", timeValue(n.createdAt)}};
    });
    data["staffCourseRecommendations"] =
        listOf(student.staffCourseRecommendations, [](const records::StaffCourseRecommendation& r) {
            return Json{{"universityId", text(r.universityId)},
                        {"universityName", text(r.universityName)},
                        {"courseSlug", text(r.courseSlug)},
                        {"courseName", text(r.courseName)},
                        {"recommendedByEmail", text(r.recommendedByEmail)},
                        {"recommendedByName", text(r.recommendedByName)},
                        {"note", text(r.note)},
                        {"createdAt", timeValue(r.createdAt)}};
        });
    // The message's createdAt is exported under the key timestamp, as the live updates are,
    // whereas notifications and notes use createdAt. Consumers depend on these key names, so
    // renaming one changes the export format.
    data["directMessages"] = listOf(student.directMessages, [](const records::DirectMessage& m) {
        return Json{{"senderName", text(m.senderName)},
                    {"fromStaff", m.fromStaff},
                    {"text", text(m.text)},
                    {"attachmentName", text(m.attachmentName)},
                    {"timestamp", timeValue(m.createdAt)}};
    });
    // Unlike the direct messages, which sit on the student record, the log entries are fetched
    // from the store by email, as are the staff notes and support cases that follow.
    data["communicationLog"] =
        listOf(store.communicationLogForStudent(email), [](const records::CommunicationLogEntry& e) {
            return Json{{"channel", text(e.channel)},   {"direction", text(e.direction)},
                        {"summary", text(e.summary)},   {"staffName", text(e.staffName)},
                        {"nextStep", text(e.nextStep)}, {"occurredAt", timeValue(e.occurredAt)}};
        });
    data["staffNotes"] = listOf(store.staffNotesForStudent(email), [](const records::StaffNoteEntry& n) {
        return Json{{"authorName", text(n.authorName)},
                    {"note", text(n.note)},
                    {"createdAt", timeValue(n.createdAt)}};
    });
    data["supportCases"] = listOf(store.supportCasesForStudent(email), [](const records::SupportCase& c) {
        return Json{{"category", text(c.category)},
                    {"summary", text(c.summary)},
                    {"assignedStaffName", text(c.assignedStaffName)},
                    {"status", text(c.status)},
                    {"createdAt", timeValue(c.createdAt)},
                    {"updatedAt", timeValue(c.updatedAt)},
                    {"targetResponseAt", timeValue(c.targetResponseAt)},
                    {"resolutionNote", text(c.resolutionNote)}};
    });
    return data;
}

// Despite its name, the result is the complete export as indented JSON text, with nothing
// shortened or left out.
QString buildStudentDataExportSummary(const records::StudentRecord& student, const VelmoraStore& store) {
    return jsonText(buildStudentDataExportMap(student, store));
}

// The counts come from separate calls to the store, so the store should not change while this runs
// if the numbers are to agree with one another.
Json buildAdminContinuitySnapshotMap(const VelmoraStore& store) {
    const QString mainAdmin = cloud::Settings::current().mainAdminEmail();
    // Works on a list of any type whose entries have an isPublished flag. With three universities
    // of which two are published, the snapshot shows 2, not the size of the list.
    auto published = [](const auto& list) {
        return std::count_if(list.begin(), list.end(), [](const auto& entry) { return entry.isPublished; });
    };
    Json data = Json::object();
    data["generatedAt"] = timeValue(cloud::Clock::dateTime());
    // With no current email in the store, the snapshot is attributed to the main admin address, so
    // this field then equals mainAdminEmail.
    data["generatedBy"] = text(store.currentEmail().value_or(mainAdmin));
    data["mainAdminEmail"] = text(mainAdmin);
    data["policyLastUpdated"] = policyLastUpdated;
    data["catalogueReviewPolicy"] =
        "Student-facing course summaries are reviewed regularly and should always be "
        "verified on the official university page.";
    Json counts = Json::object();
    // Students, advisors and referrals are counted in full, whatever their state. The published
    // figures filter on the flag here, and the open, active and overdue figures follow the store's
    // own rules, so a change to what counts as open belongs there.
    counts["students"] = store.students().size();
    counts["staffAdvisors"] = store.staffAdvisors().size();
    counts["publishedUniversities"] = published(store.universities());
    counts["publishedAccommodations"] = published(store.accommodations());
    counts["publishedJobs"] = published(store.jobs());
    counts["activeLeads"] = store.activeLeadCount();
    counts["openTasks"] = store.openTaskCount();
    counts["openSupportCases"] = store.openSupportCasesCount();
    counts["openPrivacyRequests"] = store.openPrivacyRequestCount();
    counts["overduePrivacyRequests"] = store.overduePrivacyRequestCount();
    counts["openIncidents"] = store.openIncidentCount();
    counts["referrals"] = store.referrals().size();
    counts["publishedEvents"] = published(store.events());
    // The assignment copies the finished object, so a count added after this line would not reach
    // the snapshot. The same holds for the consultation block below.
    data["counts"] = counts;

    const records::ConsultationAvailabilityConfig& availability = store.consultationAvailability();
    Json offer = Json::object();
    offer["guidanceNote"] = text(availability.guidanceNote);
    // Lists the defined slots together with their flag, including those marked unavailable. The
    // availableSlots entry after it is the store's own answer and is not filtered from this list.
    offer["slots"] = listOf(availability.slots, [](const records::ConsultationSlotDefinition& slot) {
        return Json{{"id", text(slot.id)}, {"label", text(slot.label)}, {"isAvailable", slot.isAvailable}};
    });
    offer["availableSlots"] = textList(store.availableConsultationSlots());
    offer["lastUpdated"] = timeValue(availability.lastUpdated);
    data["consultationAvailability"] = offer;

    // The icons stay behind: they are the console's, not part of the procedures.
    data["playbooks"] = listOf(operationsPlaybooks(), [](const OperationsPlaybook& playbook) {
        return Json{{"title", text(playbook.title)},
                    {"summary", text(playbook.summary)},
                    {"steps", textList(playbook.steps)}};
    });
    // The highlight flag is written as a JSON boolean, so a reader can mark the important items
    // without matching on their titles.
    data["recoveryChecklist"] = listOf(recoveryChecklistItems(), [](const RecoveryChecklistItem& item) {
        return Json{
            {"title", text(item.title)}, {"detail", text(item.detail)}, {"highlight", item.highlight}};
    });
    return data;
}

QString buildAdminContinuitySnapshot(const VelmoraStore& store) {
    return jsonText(buildAdminContinuitySnapshotMap(store));
}

// Gives the checklist as plain text: a heading, the date line, a blank line, then one line per
// item in list order, such as "- Review staff access regularly: " followed by its detail.
QString buildAdminRecoveryChecklistText() {
    QString checklist = QStringLiteral("Velmora recovery and continuity checklist\n");
    // The date is the fixed policy constant, the same one the snapshot exports as
    // policyLastUpdated, and not the time of the call. It has to be changed by hand, and both
    // outputs follow.
    checklist += QStringLiteral("Updated: ") + QLatin1String(policyLastUpdated) + u'\n';
    checklist += u'\n';
    for (const RecoveryChecklistItem& item : recoveryChecklistItems())
        checklist += QStringLiteral("- ") + item.title + QStringLiteral(": ") + item.detail + u'\n';
    // Each item ends with a newline, so trimming drops the last one and the text can be shown or
    // copied without an empty line at the end. The blank line after the date is inside the text
    // and stays.
    return checklist.trimmed();
}
