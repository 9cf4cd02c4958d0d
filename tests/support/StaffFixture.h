#pragma once

#include "StoreFixture.h"

#include "cloud/AuthStore.h"
#include "cloud/Clock.h"
#include "records/BroadcastMessage.h"

#include <QDateTime>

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
    std::unique_ptr<cloud::Backend> backend;
    std::unique_ptr<VelmoraStore> store;

    explicit Window(const TempDataDir& folder)
        : backend(folder.openChecked())
        , store(std::make_unique<VelmoraStore>(true, backend.get())) {}
    VelmoraStore& operator*() { return *store; }
    VelmoraStore* operator->() { return store.get(); }
};

inline void provisionStaff(cloud::Backend& backend, const QString& email, const QString& name) {
    backend.worker().runBlocking([&](cloud::SqliteConnection& db) {
        cloud::AuthStore::createAccount(db, email, password, true, name);
    });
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
    } calendars[] = {{onlineAdvisor, QStringLiteral("Grace Hopper"),
                      {QStringLiteral("Monday, 10:00 AM"), QStringLiteral("Wednesday, 2:00 PM")}},
                     {offlineAdvisor, QStringLiteral("Alan Turing"), {QStringLiteral("Friday, 9:00 AM")}}};
    for (const auto& calendar : calendars) {
        VelmoraStore::StaffCalendarDraft draft{.staffEmail = calendar.email,
                                               .staffName = calendar.name,
                                               .slots = {},
                                               .guidanceNote = QStringLiteral(
                                                   "Sessions run on video; the link arrives by e-mail a day ahead.")};
        for (const QString& label : calendar.slots)
            draft.slots.append({QStringLiteral("slot-%1-%2").arg(calendar.email.section(u'@', 0, 0)).arg(
                                    draft.slots.size()),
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
            await(store.createCommunityPostAndSync(
                groups.first(), student.email,
                QStringLiteral("Hello from ") + student.name + QStringLiteral(", starting in September.")));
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
            const QString with = student.email == ada ? QStringLiteral("Grace Hopper") : QStringLiteral("Alan Turing");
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
            .studentEmail = student.email,
            .text = QStringLiteral("Hello, could you check my documents?")};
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
    const std::unique_ptr<cloud::Backend> owner = folder.open();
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
    auto& documents = owner->database().store();
    owner->worker().runBlocking([&](cloud::SqliteConnection& db) { documents.commit(db, batch.writes()); });
}

} // namespace consultancy
