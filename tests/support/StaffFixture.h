#pragma once

#include "StoreFixture.h"

#include "cloud/Clock.h"
#include "cloud/EmbeddedOwner.h"
#include "records/BroadcastMessage.h"
#include "records/StudentApplicationCase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

// A consultancy with something in every section of the staff workspace, made on a data folder through
// the store's own operations, each by the window (backend) of the person who does it:
// - the main administrator, staff member Lee and advisors Grace (online, "Visas") and Alan (offline,
//   seen earlier, not taking cases), all provisioned staff accounts with advisor records;
// - four students at four stages, each with an assigned counsellor; Ada has a consultation booked with
//   Grace, a case assigned to Lee and a privacy request; Ben a case assigned to Lee and a shared staff
//   chat request; Chioma a case assigned to Grace, closed; Dev a booking with Alan;
// - tasks for Lee: open, "Completed", " done " and "Waiting"; one open task for Grace;
// - calendars of Grace and Alan, a pinned and an ordinary broadcast;
// - community posts: Ada's pinned and reported by Chioma, Ben's hidden, Dev's as posted.
// seedOperations grows it with what the operations console shows.
// Everybody is signed out afterwards but Grace, whose window stays signed in elsewhere; the folder's
// persisted sign-in is none. Sign a store in with signInStaff to load it as a staff session would.
namespace consultancy {

inline const QString admin = QStringLiteral("admin@velmora.example");
inline const QString staff = QStringLiteral("lee@velmora.example");
inline const QString onlineAdvisor = QStringLiteral("grace@velmora.example");
inline const QString offlineAdvisor = QStringLiteral("alan@velmora.example");
inline const QString ada = QStringLiteral("ada@student.example");
inline const QString ben = QStringLiteral("ben@student.example");
inline const QString chioma = QStringLiteral("chioma@student.example");
inline const QString dev = QStringLiteral("dev@student.example");
inline const char* const password = "correct horse battery";

// Lee's tasks: four, of which two are open ("Open" and "Waiting").
inline constexpr int staffOpenTasks = 2;
// Lee's open cases: Ada's and Ben's.
inline constexpr int staffOpenCases = 2;

// A window on the folder: its own backend and store, signed in by the password.
struct Window {
    std::unique_ptr<cloud::EmbeddedBackend> backend;
    std::unique_ptr<VelmoraStore> store;

    explicit Window(const TempDataDir& folder)
        : backend(folder.openChecked())
        , store(std::make_unique<VelmoraStore>(true, backend.get())) {}
    VelmoraStore& operator*() { return *store; }
    VelmoraStore* operator->() { return store.get(); }
};

inline void provisionStaff(cloud::EmbeddedBackend& backend, const QString& email, const QString& name) {
    cloud::EmbeddedOwner(backend).createAccount(email, password, true, name);
}

struct StudentSeed {
    QString email;
    QString name;
    QString country;
    QString stage;
    QString counselor;
};

inline QList<StudentSeed> students() {
    return {{ada, QStringLiteral("Ada Lovelace"), QStringLiteral("Nigeria"), QStringLiteral("Submitted"),
             onlineAdvisor},
            {ben, QStringLiteral("Ben Okafor"), QStringLiteral("Kenya"), QStringLiteral("Planning"), staff},
            {chioma, QStringLiteral("Chioma Eze"), QStringLiteral("Nigeria"), QStringLiteral("Enrolled"),
             onlineAdvisor},
            {dev, QStringLiteral("Dev Patel"), QStringLiteral("India"), QStringLiteral("Ready to travel"),
             offlineAdvisor}};
}

// The student's first community post, as the student's own window sees it.
inline QString firstPostOf(VelmoraStore& store, const QString& email) {
    await(store.ensureCommunityLoaded());
    for (const records::CommunityPost& post : store.communityPosts())
        if (post.authorEmail == email)
            return post.id;
    return {};
}

inline records::StaffTaskEntry task(const QString& id, const QString& title, const QString& assignee,
                                    const QString& status, const QString& student, int dueInDays) {
    records::StaffTaskEntry entry;
    entry.id = id;
    entry.title = title;
    entry.assignedToEmail = assignee;
    entry.assignedToName = QHash<QString, QString>{{admin, QStringLiteral("Main Admin")},
                                                   {staff, QStringLiteral("Lee Chen")},
                                                   {onlineAdvisor, QStringLiteral("Grace Hopper")},
                                                   {offlineAdvisor, QStringLiteral("Alan Turing")}}
                               .value(assignee);
    entry.status = status;
    entry.studentEmail = student;
    entry.deadline = cloud::Clock::dateTime().addDays(dueInDays);
    entry.createdAt = cloud::Clock::dateTime();
    entry.createdByEmail = admin;
    return entry;
}

inline void seed(const TempDataDir& folder) {
    {
        Window grace(folder);
        provisionStaff(*grace.backend, admin, QStringLiteral("Main Admin"));
        provisionStaff(*grace.backend, staff, QStringLiteral("Lee Chen"));
        provisionStaff(*grace.backend, onlineAdvisor, QStringLiteral("Grace Hopper"));
        provisionStaff(*grace.backend, offlineAdvisor, QStringLiteral("Alan Turing"));
        // Online from here on: this window closes without signing out, as a window that stays open
        // elsewhere would look.
        await(grace->signInStaff(onlineAdvisor, password));
    }
    {
        Window alan(folder);
        await(alan->signInStaff(offlineAdvisor, password));
        await(alan->signOut());
    }

    Window office(folder);
    await(office->signInStaff(admin, password));
    const struct {
        QString email;
        QString name;
        QString specialty;
        bool available;
    } advisors[] = {{onlineAdvisor, QStringLiteral("Grace Hopper"), QStringLiteral("Visas"), true},
                    {offlineAdvisor, QStringLiteral("Alan Turing"), QStringLiteral("Admissions"), false},
                    {staff, QStringLiteral("Lee Chen"), QStringLiteral("Accommodation"), true}};
    for (const auto& advisor : advisors) {
        VelmoraStore::AdvisorDraft draft{.email = advisor.email,
                                         .name = advisor.name,
                                         .specialty = advisor.specialty,
                                         .isAvailable = advisor.available};
        await(office->upsertAdvisorAdminAndSync(std::move(draft)));
    }
    const struct {
        QString email;
        QString name;
        QStringList slots;
    } calendars[] = {{onlineAdvisor,
                      QStringLiteral("Grace Hopper"),
                      {QStringLiteral("Monday, 10:00 AM"), QStringLiteral("Wednesday, 2:00 PM")}},
                     {offlineAdvisor, QStringLiteral("Alan Turing"), {QStringLiteral("Friday, 9:00 AM")}}};
    for (const auto& calendar : calendars) {
        VelmoraStore::StaffCalendarDraft draft{
            .staffEmail = calendar.email,
            .staffName = calendar.name,
            .slots = {},
            .guidanceNote = QStringLiteral("Sessions run on video; the link arrives by e-mail a day ahead.")};
        for (const QString& label : calendar.slots)
            draft.slots.append(
                {QStringLiteral("slot-%1-%2").arg(calendar.email.section(u'@', 0, 0)).arg(draft.slots.size()),
                 label, true});
        await(office->updateConsultationAvailabilityForStaffAndSync(std::move(draft)));
    }

    for (const StudentSeed& student : students()) {
        Window window(folder);
        VelmoraStore& store = *window;
        VelmoraStore::StudentRegistration registration{.country = student.country,
                                                       .email = student.email,
                                                       .intake = QStringLiteral("September 2026"),
                                                       .name = student.name,
                                                       .password = QString::fromUtf8(password),
                                                       .phone = QStringLiteral("+44 7700 900123")};
        await(store.registerStudent(std::move(registration)));
        await(store.updateCommunityPreferenceAndSync(true, student.name.section(u' ', 0, 0), student.email));
        const QList<CommunityGroup> groups = store.communityGroupSuggestions(student.email);
        if (!groups.isEmpty())
            await(store.createCommunityPostAndSync(groups.first(), student.email,
                                                   QStringLiteral("Hello from ") + student.name +
                                                       QStringLiteral(", starting in September.")));
        if (student.email == ada || student.email == ben) {
            VelmoraStore::SupportCaseDraft draft{.studentEmail = student.email,
                                                 .category = QStringLiteral("Accommodation"),
                                                 .summary = QStringLiteral("Need help finding a room."),
                                                 .liveUpdateTitle = QStringLiteral("Support request sent"),
                                                 .liveUpdateDetail = QStringLiteral("We will reply soon."),
                                                 .notificationTitle = QStringLiteral("Support request"),
                                                 .notificationDetail = QStringLiteral("Received."),
                                                 .assignedStaffEmailOverride = staff,
                                                 .assignedStaffNameOverride = QStringLiteral("Lee Chen")};
            await(store.createSupportCaseAndSync(std::move(draft)));
        }
        if (student.email == ada) {
            VelmoraStore::DataRightsRequestDraft privacy{
                .studentEmail = student.email,
                .requestType = QStringLiteral("Data export"),
                .details = QStringLiteral("Please send me a copy of my data.")};
            await(store.submitDataRightsRequestAndSync(std::move(privacy)));
        }
        if (student.email == chioma) {
            VelmoraStore::SupportCaseDraft draft{.studentEmail = student.email,
                                                 .category = QStringLiteral("Visas"),
                                                 .summary = QStringLiteral("Visa appointment question."),
                                                 .liveUpdateTitle = QStringLiteral("Support request sent"),
                                                 .liveUpdateDetail = QStringLiteral("We will reply soon."),
                                                 .notificationTitle = QStringLiteral("Support request"),
                                                 .notificationDetail = QStringLiteral("Received."),
                                                 .assignedStaffEmailOverride = onlineAdvisor,
                                                 .assignedStaffNameOverride = QStringLiteral("Grace Hopper")};
            await(store.createSupportCaseAndSync(std::move(draft)));
            // One report of Ada's post.
            const QString adaPost = firstPostOf(store, ada);
            if (!adaPost.isEmpty())
                await(store.reportCommunityPostAndSync(adaPost));
        }
        if (student.email == ada || student.email == dev) {
            const QString with =
                student.email == ada ? QStringLiteral("Grace Hopper") : QStringLiteral("Alan Turing");
            QString slot;
            for (const BookableConsultationSlot& bookable : store.bookableConsultationSlots())
                if (bookable.displayLabel.endsWith(with) && slot.isEmpty())
                    slot = bookable.displayLabel;
            VelmoraStore::ConsultationBookingDraft booking{.studentEmail = student.email,
                                                           .studentName = student.name,
                                                           .topic = QStringLiteral("Visa guidance"),
                                                           .timeSlot = slot,
                                                           .notes = QStringLiteral("First call.")};
            await(store.addConsultationAndSync(std::move(booking)));
        }
        VelmoraStore::DirectMessageDraft message{
            .studentEmail = student.email, .text = QStringLiteral("Hello, could you check my documents?")};
        await(store.addDirectMessageAndSync(std::move(message)));
        await(store.signOut());
    }

    // The office's part once the students are in: stages and counsellors, the shared chat request,
    // Chioma's case closed, moderation, tasks and broadcasts.
    await(office->loadStudentsFromCloud());
    await(office->loadSupportCasesFromCloud());
    for (const StudentSeed& student : students()) {
        VelmoraStore::StudentCaseDraft update{.studentEmail = student.email,
                                              .applicationStage = student.stage,
                                              .counselor = student.counselor,
                                              .visaStatus = QStringLiteral("Not started"),
                                              .accommodationStatus = QStringLiteral("Not started"),
                                              .jobSupportStatus = QStringLiteral("Not started")};
        await(office->updateStudentCaseAndSync(std::move(update)));
    }
    await(office->ensureSharedStaffChatCaseAndSync(ben));
    for (const records::SupportCase& supportCase : office->supportCasesForStudent(chioma))
        await(office->updateSupportCaseStatus(supportCase.id, QStringLiteral("Closed")));
    const QString adaPost = firstPostOf(*office, ada);
    const QString benPost = firstPostOf(*office, ben);
    await(office->moderateCommunityPostAndSync({.postId = adaPost, .isPinned = true}));
    await(office->moderateCommunityPostAndSync({.postId = benPost, .isHidden = true}));

    const records::StaffTaskEntry tasks[] = {
        task(QStringLiteral("task-transcript"), QStringLiteral("Chase Ada's transcript"), staff,
             QStringLiteral("Open"), ada, 2),
        task(QStringLiteral("task-call"), QStringLiteral("Call Ben about housing"), staff,
             QStringLiteral("Completed"), ben, -1),
        task(QStringLiteral("task-visa"), QStringLiteral("Book Dev's visa slot"), staff,
             QStringLiteral(" done "), dev, -2),
        task(QStringLiteral("task-offer"), QStringLiteral("Review Chioma's offer"), staff,
             QStringLiteral("Waiting"), chioma, -3),
        task(QStringLiteral("task-cas"), QStringLiteral("Request Ada's CAS"), onlineAdvisor,
             QStringLiteral("Open"), ada, 5),
    };
    for (const records::StaffTaskEntry& entry : tasks)
        await(office->upsertStaffTaskAndSync(entry));
    await(office->signOut());

    // Broadcasts have no store operation of their own: written as the backend's owner would.
    const std::unique_ptr<cloud::EmbeddedBackend> owner = folder.open();
    cloud::WriteBatch batch;
    batch.set(cloud::Path{"broadcasts", "broadcast-welcome"},
              cloud::Map{{"title", "Welcome week"},
                         {"detail", "Join the online welcome session on Monday."},
                         {"createdAt", cloud::toTimestamp(cloud::Clock::dateTime().addDays(-2))},
                         {"authorEmail", admin},
                         {"pinned", true}});
    batch.set(cloud::Path{"broadcasts", "broadcast-visa"},
              cloud::Map{{"title", "Visa appointments open"},
                         {"detail", "Book your biometrics appointment early."},
                         {"createdAt", cloud::toTimestamp(cloud::Clock::dateTime().addDays(-1))},
                         {"authorEmail", admin},
                         {"stageFilter", "Submitted"}});
    cloud::EmbeddedOwner(*owner).write(batch);
}

// What the operations console shows, made by the main administrator's window on a seeded consultancy:
// - leads: Ana (Website, New, owned by Grace, with interest and notes), Omar (Website, Converted, Lee's)
//   and Mei (Instagram, Qualified, owned by an address no advisor has);
// - events: a published visa briefing with a meeting link, a draft open day whose link is not a web
//   address;
// - contact-log entries for Ada (a call with a next step) and Ben (an e-mail);
// - stories: a featured published one and a draft; incidents: an open privacy one assigned to Grace and a
//   closed copyright one;
// - two captured runtime errors;
// - two backup records whose files lie in storage ("backups/2026-12-14/export.json" and
//   "backups/2026-12-15/export.json", the newer first), and one whose file is missing.
inline const QString leadAna = QStringLiteral("lead-ana");
inline const QString visaBriefing = QStringLiteral("event-visa");
inline const QString openDay = QStringLiteral("event-open-day");
inline const QString privacyIncident = QStringLiteral("incident-privacy");

inline void seedOperations(const TempDataDir& folder) {
    Window office(folder);
    await(office->signInStaff(admin, password));
    const QDateTime now = cloud::Clock::dateTime();
    const auto lead = [&](const QString& id, const QString& name, const QString& source,
                          const QString& status, const QString& owner, const QString& ownerName,
                          int followUpDays) {
        records::LeadRecord record;
        record.id = id;
        record.name = name;
        record.email = id.mid(5) + QStringLiteral("@lead.example");
        record.phone = QStringLiteral("+44 7700 900456");
        record.source = source;
        record.status = status;
        record.followUpDate = now.addDays(followUpDays);
        record.counselorOwnerEmail = owner;
        record.counselorOwnerName = ownerName;
        record.createdAt = now.addDays(-4);
        record.lastUpdated = now.addDays(-1);
        return record;
    };
    records::LeadRecord ana = lead(leadAna, QStringLiteral("Ana Silva"), QStringLiteral("Website"),
                                   QStringLiteral("New"), onlineAdvisor, QStringLiteral("Grace Hopper"), 2);
    ana.studyInterest = QStringLiteral("MSc Data Science");
    ana.notes = QStringLiteral("Met at the Lagos open day; budget under 20k.");
    for (const records::LeadRecord& record :
         {lead(QStringLiteral("lead-mei"), QStringLiteral("Mei Wong"), QStringLiteral("Instagram"),
               QStringLiteral("Qualified"), QStringLiteral("nobody@velmora.example"),
               QStringLiteral("nobody"), -1),
          lead(QStringLiteral("lead-omar"), QStringLiteral("Omar Haddad"), QStringLiteral("Website"),
               QStringLiteral("Converted"), staff, QStringLiteral("Lee Chen"), 5),
          ana})
        await(office->upsertLeadAndSync(record));

    records::EventWebinarRecord visa;
    visa.id = visaBriefing;
    visa.title = QStringLiteral("Student visa briefing");
    visa.summary = QStringLiteral("What to prepare before the CAS arrives.");
    visa.category = QStringLiteral("Visa briefing");
    visa.startsAt = now.addDays(3);
    visa.location = QStringLiteral("Online");
    visa.capacity = 50;
    visa.createdAt = now.addDays(-2);
    visa.hostLabel = QStringLiteral("Velmora Team");
    visa.meetingUrl = QStringLiteral("https://meet.example/visa-briefing");
    visa.notes = QStringLiteral("Remind students to bring their passport number.");
    records::EventWebinarRecord day = visa;
    day.id = openDay;
    day.title = QStringLiteral("Manchester open day");
    day.category = QStringLiteral("Open day");
    day.startsAt = now.addDays(1);
    day.location = QStringLiteral("Manchester");
    day.isPublished = false;
    day.meetingUrl = QStringLiteral("javascript:alert(1)");
    day.notes = QStringLiteral("  ");
    await(office->upsertEventAndSync(visa));
    await(office->upsertEventAndSync(day));

    const QList<VelmoraStore::CommunicationLogDraft> contacts = {
        {.studentEmail = ada,
         .studentName = QStringLiteral("Ada Lovelace"),
         .channel = QStringLiteral("Phone call"),
         .direction = QStringLiteral("Outbound"),
         .staffEmail = onlineAdvisor,
         .staffName = QStringLiteral("Grace Hopper"),
         .summary = QStringLiteral("Talked through the CAS timeline."),
         .nextStep = QStringLiteral("Send the deposit link")},
        {.studentEmail = ben,
         .studentName = QStringLiteral("Ben Okafor"),
         .channel = QStringLiteral("Email"),
         .direction = QStringLiteral("Outbound"),
         .staffEmail = staff,
         .staffName = QStringLiteral("Lee Chen"),
         .summary = QStringLiteral("Sent the housing shortlist.")},
    };
    for (VelmoraStore::CommunicationLogDraft contact : contacts)
        await(office->addCommunicationLogAndSync(std::move(contact)));

    records::TestimonialEntry featured;
    featured.id = QStringLiteral("testimonial-ada");
    featured.studentLabel = QStringLiteral("A. Lovelace");
    featured.outcomeTitle = QStringLiteral("Offer from Manchester");
    featured.story = QStringLiteral("Velmora helped me line up every document.");
    featured.universityName = QStringLiteral("University of Manchester");
    featured.courseName = QStringLiteral("MSc Computer Science");
    featured.createdAt = now.addDays(-3);
    featured.featured = true;
    records::TestimonialEntry draft = featured;
    draft.id = QStringLiteral("testimonial-ben");
    draft.studentLabel = QStringLiteral("B. Okafor");
    draft.outcomeTitle = QStringLiteral("CAS issued in time");
    draft.featured = false;
    draft.isPublished = false;
    await(office->upsertTestimonialAndSync(featured));
    await(office->upsertTestimonialAndSync(draft));

    records::IncidentRecord privacy;
    privacy.id = privacyIncident;
    privacy.title = QStringLiteral("Passport scan shared in a post");
    privacy.type = QStringLiteral("Privacy");
    privacy.status = QStringLiteral("In review");
    privacy.targetArea = QStringLiteral("Community");
    privacy.detail = QStringLiteral("A student posted a photo of a passport page.");
    privacy.reportedBy = QStringLiteral("Main Admin");
    privacy.assignedToEmail = onlineAdvisor;
    privacy.assignedToName = QStringLiteral("Grace Hopper");
    privacy.createdAt = now.addDays(-1);
    privacy.lastUpdated = now.addDays(-1);
    records::IncidentRecord copyright = privacy;
    copyright.id = QStringLiteral("incident-copyright");
    copyright.title = QStringLiteral("Course photo without licence");
    copyright.type = QStringLiteral("Copyright");
    copyright.status = QStringLiteral("Closed");
    copyright.targetArea = QStringLiteral("Course page");
    copyright.assignedToName.clear();
    await(office->upsertIncidentAndSync(privacy));
    await(office->upsertIncidentAndSync(copyright));

    await(office->captureAppError(std::make_exception_ptr(std::runtime_error("The feed timed out.")),
                                  QStringLiteral("PartnerFeed"), QStringLiteral("Partner feed failed")));
    await(office->captureAppError(std::make_exception_ptr(std::runtime_error("Disk full.")),
                                  QStringLiteral("DocumentUploads"), QStringLiteral("Upload failed")));
    await(office->signOut());

    // Backups are written by a process outside the application: as the backend's owner would.
    const std::unique_ptr<cloud::EmbeddedBackend> owner = folder.open();
    const QString storage = owner->storage().root();
    cloud::WriteBatch batch;
    const struct {
        const char* id;
        const char* path;
        int ageDays;
        qint64 size;
        bool file;
    } backups[] = {{"backup-14", "backups/2026-12-14/export.json", 2, 2'400'000, true},
                   {"backup-15", "backups/2026-12-15/export.json", 1, 2'600'000, true},
                   {"backup-gone", "backups/2026-12-13/export.json", 3, 2'300'000, false}};
    for (const auto& backup : backups) {
        const QString path = QString::fromLatin1(backup.path);
        batch.set(cloud::Path{"systemBackups", backup.id},
                  cloud::Map{{"filePath", path},
                             {"status", "Completed"},
                             {"generatedAt", cloud::toTimestamp(now.addDays(-backup.ageDays))},
                             {"sizeBytes", backup.size}});
        if (!backup.file)
            continue;
        QDir().mkpath(QFileInfo(storage + u'/' + path).path());
        QFile file(storage + u'/' + path);
        if (file.open(QIODevice::WriteOnly))
            file.write("{}");
    }
    cloud::EmbeddedOwner(*owner).write(batch);
}

} // namespace consultancy

// Application cases of one student, made through the store's own update by a signed-in staff store:
// three cases saved in an order that is not their deadlines' (the middle deadline first), each with a
// checklist; the first holds a stage no current option names and a name with markup.
namespace consultancy {

inline QList<records::StudentApplicationCase> sampleApplicationCases() {
    const QDateTime now = cloud::Clock::dateTime();
    const auto make = [&](const char* id, const char* university, const char* course, const char* stage,
                          int deadlineDays, QList<records::ApplicationChecklistItem> checklist,
                          const char* note) {
        records::StudentApplicationCase c;
        c.id = QString::fromUtf8(id);
        c.universityId = c.id.section(u'-', 0, 0);
        c.universityName = QString::fromUtf8(university);
        c.courseSlug = c.id.section(u'-', 1);
        c.courseName = QString::fromUtf8(course);
        c.stage = QString::fromUtf8(stage);
        c.offerStatus = QStringLiteral("Awaiting submission");
        c.visaStatus = QStringLiteral("Planning");
        c.deadline = now.addDays(deadlineDays);
        c.lastUpdated = now.addDays(-3);
        c.documentChecklist = std::move(checklist);
        c.statusNote = QString::fromUtf8(note);
        return c;
    };
    return {
        make("ucl-law", "UCL <b>London</b>", "LLB Law", "Interview booked", 40,
             {{QStringLiteral("Passport copy"), QStringLiteral("Received"), QStringLiteral("Scanned")},
              {QStringLiteral("Personal statement"), QStringLiteral("Pending"), QString()},
              {QStringLiteral("Reference letter from a former employer or teacher"),
               QStringLiteral("Waiting"), QString()}},
             "Interview on the 12th; bring the reference."),
        make("kcl-history", "King's College London", "BA History", "Documents pending", 10,
             {{QStringLiteral("Academic transcripts"), QStringLiteral("Requested"), QString()},
              {QStringLiteral("English language evidence"), QStringLiteral("Pending"), QString()}},
             "Velmora is preparing this case with you."),
        make("ed-maths", "University of Edinburgh", "MSc Mathematics", "Submitted", 90,
             {{QStringLiteral("Passport copy"), QStringLiteral("Accepted"), QString()}}, ""),
    };
}

inline void addApplicationCases(VelmoraStore& staffStore, const QString& student) {
    for (const records::StudentApplicationCase& c : sampleApplicationCases())
        await(staffStore.updateApplicationCaseAndSync(student, c));
}

// Ada's sample cases, added by Lee's window.
inline void seedApplicationCases(const TempDataDir& folder) {
    Window lee(folder);
    await(lee->signInStaff(staff, password));
    addApplicationCases(*lee, ada);
    await(lee->signOut());
}

} // namespace consultancy

// What the students tab shows of a student, grown on a seeded consultancy by the people who do it:
// - Ada uploads her passport (passport.pdf); staff share an offer letter with her; she has two
//   application cases, the second with two checklist items of which one is received;
// - the main administrator writes four staff notes and four contact-log entries on Ada, an hour apart,
//   the newest last ("Note 4", "Contact 4").
// Ben, Chioma and Dev keep what seed gave them.
namespace consultancy {

inline const QString adaPassportFile = QStringLiteral("passport.pdf");
inline const QString adaOfferLetterTitle = QStringLiteral("Offer letter");
inline constexpr int adaNotes = 4;
inline constexpr int adaContacts = 4;

inline void seedStudentCases(const TempDataDir& folder) {
    // Each entry an hour after the one before, so newest first is one order.
    cloud::FixedClock clock(cloud::Clock::micros() - qint64(24) * 3600 * 1'000'000);
    cloud::ScopedClock useClock(clock);
    {
        Window window(folder);
        await(window->signInStudent(ada, QString::fromUtf8(password)));
        VelmoraStore::DocumentUploadDraft upload{.studentEmail = ada,
                                                 .documentLabel = QStringLiteral("Passport copy"),
                                                 .fileName = adaPassportFile,
                                                 .bytes = QByteArray("%PDF-1.4 passport")};
        await(window->uploadDocumentAndSync(std::move(upload)));
        await(window->signOut());
    }
    Window office(folder);
    await(office->signInStaff(admin, password));
    VelmoraStore::StaffDocumentShareDraft share{.studentEmail = ada,
                                                .title = adaOfferLetterTitle,
                                                .fileName = QStringLiteral("leeds_offer.pdf"),
                                                .bytes = QByteArray("%PDF-1.4 offer"),
                                                .uploadedBy = QStringLiteral("Main Admin")};
    await(office->uploadStaffDocumentAndSync(std::move(share)));

    const std::shared_ptr<records::StudentRecord> student = office->studentByEmail(ada);
    records::StudentApplicationCase leeds;
    leeds.id = QStringLiteral("case-leeds");
    leeds.universityId = QStringLiteral("leeds");
    leeds.universityName = QStringLiteral("University of Leeds");
    leeds.courseName = QStringLiteral("MSc Computer Science");
    leeds.stage = QStringLiteral("Submitted");
    leeds.offerStatus = QStringLiteral("Conditional offer");
    leeds.deadline = cloud::Clock::dateTime().addDays(20);
    leeds.documentChecklist = {{QStringLiteral("Passport copy"), QStringLiteral("Received"), {}},
                               {QStringLiteral("Financial evidence"), QStringLiteral("Pending"), {}}};
    records::StudentApplicationCase bristol = leeds;
    bristol.id = QStringLiteral("case-bristol");
    bristol.universityId = QStringLiteral("bristol");
    bristol.universityName = QStringLiteral("University of Bristol");
    bristol.courseName = QStringLiteral("MSc Data Science");
    bristol.stage = QStringLiteral("Planning");
    bristol.offerStatus = QStringLiteral("Awaiting submission");
    bristol.documentChecklist.clear();
    student->applicationCases = {bristol, leeds};
    await(office->saveStudentToCloud(*student));

    for (int i = 1; i <= std::max(adaNotes, adaContacts); ++i) {
        clock.advance(qint64(3600) * 1'000'000);
        if (i <= adaNotes)
            await(office->addStaffNoteAndSync({.studentEmail = ada,
                                               .authorEmail = admin,
                                               .authorName = QStringLiteral("Main Admin"),
                                               .note = QStringLiteral("Note %1").arg(i)}));
        if (i <= adaContacts)
            await(office->addCommunicationLogAndSync({.studentEmail = ada,
                                                      .studentName = QStringLiteral("Ada Lovelace"),
                                                      .channel = QStringLiteral("Phone call"),
                                                      .direction = QStringLiteral("Outbound"),
                                                      .staffEmail = admin,
                                                      .staffName = QStringLiteral("Main Admin"),
                                                      .summary = QStringLiteral("Contact %1").arg(i)}));
    }
    await(office->signOut());
}

} // namespace consultancy
