#pragma once

#include "cloud/Auth.h"
#include "cloud/Backend.h"
#include "cloud/CloudError.h"
#include "cloud/Settings.h"
#include "records/AccommodationListing.h"
#include "records/AnalyticsEventRecord.h"
#include "records/AppErrorRecord.h"
#include "records/AuditTrailEntry.h"
#include "records/BroadcastMessage.h"
#include "records/CommunicationLogEntry.h"
#include "records/CommunityPost.h"
#include "records/ConsultationAvailabilityConfig.h"
#include "records/ConsultationRecord.h"
#include "records/EventWebinarRecord.h"
#include "records/IncidentRecord.h"
#include "records/JobListing.h"
#include "records/LeadRecord.h"
#include "records/PlatformBackupRecord.h"
#include "records/ReferralRecord.h"
#include "records/RuntimeServiceConfig.h"
#include "records/StaffAdvisor.h"
#include "records/StaffNoteEntry.h"
#include "records/StaffTaskEntry.h"
#include "records/StudentRecord.h"
#include "records/SupportAssignmentMode.h"
#include "records/SupportCase.h"
#include "records/TestimonialEntry.h"
#include "records/University.h"
#include "records/UserRole.h"

#include "store/AutomationReminder.h"
#include "store/BookableConsultationSlot.h"
#include "store/CommunityGroup.h"
#include "store/CounselorPerformanceSnapshot.h"
#include "store/FunnelStageStat.h"
#include "store/LeadSourceStat.h"
#include "store/PartnerFeed.h"
#include "store/StaffMetric.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class SharedLoad;

// True exactly when the address, trimmed and lower-cased, is the configured main administrator's.
bool isMainAdminEmail(const QString& email);

// --- Sentences for the user (SignIn.cpp) ---
// The fixed sentence of an account error code; for any other code the error's own message, else
// "Authentication failed. Please try again.".
QString readableAuthError(const QString& code, const std::optional<QString>& message = std::nullopt);
QString readableAuthError(const cloud::CloudError& error);
// The error's text without its first "Exception: ", trimmed; a general sentence when nothing is left.
QString readableUnexpectedError(const std::exception_ptr& error);
QString readableUnexpectedError(const std::exception& error);
// The sentence a user sees for a failed action: readableAuthError for an error carrying a backend code,
// readableUnexpectedError for anything else.
QString readableFailure(const std::exception_ptr& error);

// A new catalogue entry refused because its identifier is already taken (CatalogUpsert::create); what()
// is the sentence for the user. Editors show it, and leave every other failure to the error capture.
class CatalogEntryTaken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one application store: everything loaded, the sign-in state, and every operation the screens
// call. An operation changes the store first, notifies (changed()), then writes through to the backend.
// Fields are read through const accessors named as the fields; operations are member coroutines, defined
// in one source file per area (named in each section below).
class CatalogSearchIndex;

class VelmoraStore : public QObject {
    Q_OBJECT

public:
    // backend is null when the cloud is off; the store never owns it.
    VelmoraStore(bool cloudEnabled, cloud::Backend* backend, QObject* parent = nullptr);
    ~VelmoraStore() override;

    // Calls every listener of changed() at once, in order of connection.
    void notifyListeners() { Q_EMIT changed(); }

    // --- Backend and session (VelmoraStore.cpp) ---
    bool cloudEnabled() const { return cloudEnabled_; }
    cloud::Backend* backend() const { return backend_; }
    // The backend that could not be opened at start (the store then runs offline), and why; none when it
    // opened or offline mode was chosen in the settings.
    struct BackendFailure {
        QString folder; // the data folder, absolute; empty when the backend is a server
        QString server; // the server's address; empty for the data folder
        QString reason; // a sentence
    };
    const std::optional<BackendFailure>& backendFailure() const { return backendFailure_; }
    void setBackendFailure(BackendFailure failure) { backendFailure_ = std::move(failure); }
    const std::optional<QString>& currentEmail() const { return currentEmail_; }
    std::optional<records::UserRole> currentRole() const { return currentRole_; }
    bool sessionReady() const { return sessionReady_; }
    bool mfaSatisfied() const { return mfaSatisfied_; }
    const records::RuntimeServiceConfig& runtimeServiceConfig() const { return runtimeServiceConfig_; }
    const std::optional<QString>& devicePushToken() const { return devicePushToken_; }
    const std::optional<QString>& pushStatusMessage() const { return pushStatusMessage_; }
    bool currentUserIsMainAdmin() const;

    // --- Catalogue ---
    const QList<records::University>& universities() const { return universities_; }
    const QList<records::AccommodationListing>& accommodations() const { return accommodations_; }
    const QList<records::JobListing>& jobs() const { return jobs_; }
    bool catalogLoaded() const { return catalogLoaded_; }
    bool catalogLoading() const { return catalogLoading_; }
    const std::optional<QString>& catalogSyncError() const { return catalogSyncError_; }
    const std::optional<QDateTime>& catalogLoadedAt() const { return catalogLoadedAt_; }
    bool catalogImportInProgress() const { return catalogImportInProgress_; }
    // Moves on by one whenever the store publishes a changed catalogue list, so result caches of the
    // screens key on it (with their own inputs) and recompute exactly when the catalogue changed.
    quint64 catalogRevision() const { return catalogRevision_; }

    // --- Catalogue loading and lookups (CatalogLoading.cpp) ---
    // Reloads universities, courses, listings and jobs from the backend (offline: the seed copies). Staff
    // see every entry, everybody else the published ones. Never fails: a failure leaves empty lists and a
    // sentence in catalogSyncError. The universities are published before their courses, which follow in
    // batches of 12.
    QCoro::Task<void> loadCatalogFromCloud();
    // Loads the catalogue once: completes at once when loaded, else joins the load in flight or starts
    // one. Every caller resumes after the load's final step. Never fails.
    QCoro::Task<void> ensureCatalogLoaded();
    // The retry action of the catalogue banners: a load of its own, beside any load in flight.
    QCoro::Task<void> retryCatalogLoad();
    // The loaded entries only (no seed fallback), except accommodationById, which falls back to the seed
    // and then to the partner listings fetched in this run.
    std::optional<records::University> universityById(const QString& universityId) const;
    std::optional<records::Course> courseForUniversity(const QString& courseSlug,
                                                       const QString& universityId) const;
    // The course the student chose at the university; none without a choice or when it is not loaded.
    std::optional<records::Course> selectedCourseForUniversity(const QString& studentEmail,
                                                               const QString& universityId);
    std::optional<records::AccommodationListing> accommodationById(const QString& listingId) const;

    // --- Course imports (CatalogImport.cpp; the readers are in CatalogImport.h) ---
    struct CoursePackImportCounts {
        int universitiesUpdated = 0;
        int coursesImported = 0;
        int rowsSkipped = 0;
        bool operator==(const CoursePackImportCounts&) const = default;
    };
    // A decoded course pack: a list of universities, or an object with a "universities" list. A pack of
    // another shape throws CourseImportError before anything changes. Offline, or while another pack import
    // runs, returns zeros. Every course of the pack is written in one batch, then merged in memory.
    QCoro::Task<CoursePackImportCounts> importUniversityCoursePackToCloud(nlohmann::ordered_json pack);
    // Merges the courses into the loaded university by slug; a university that is not loaded is left
    // alone. The courses are written in one batch before the merge, so a failed write changes nothing.
    QCoro::Task<void> upsertCourses(std::vector<records::Course> courses, QString universityId,
                                    bool refreshFromCloud = true);

    // --- Catalogue seeding and administration (CatalogAdmin.cpp) ---
    // The seeding operations do nothing offline or while another catalogue import runs; they hold
    // catalogImportInProgress throughout and stop at the first failure, which reaches the caller.
    QCoro::Task<void> importUkUniversitiesSeedToCloud();
    QCoro::Task<void> seedCatalogToCloud();
    // How an upsert treats an entry whose identifier is already taken: an edit replaces it; a new entry
    // (or an edit that changed the identifier) is refused with a sentence for the user, so nothing is
    // overwritten by accident.
    enum class CatalogUpsert { edit, create };
    // Each changes the loaded catalogue and notifies, then (cloud on) writes and reloads the catalogue.
    // A failed write reaches the caller and skips the rest.
    QCoro::Task<void> upsertUniversity(records::University university,
                                       CatalogUpsert mode = CatalogUpsert::edit);
    QCoro::Task<void> deleteUniversity(QString universityId);
    // Nothing at all happens when the university is not loaded.
    QCoro::Task<void> upsertCourse(records::Course course, QString universityId,
                                   CatalogUpsert mode = CatalogUpsert::edit);
    QCoro::Task<void> deleteCourse(QString courseSlug, QString universityId);
    QCoro::Task<void> upsertAccommodation(records::AccommodationListing listing,
                                          CatalogUpsert mode = CatalogUpsert::edit);
    QCoro::Task<void> deleteAccommodation(QString listingId);
    // The image's address; offline the file name itself. Each upload gets a folder of its own, so
    // entries whose pictures share a file name keep their own.
    QCoro::Task<QString> uploadAdminImage(QByteArray bytes, QString fileName, QString folder);

    // --- Students ---
    const QList<std::shared_ptr<records::StudentRecord>>& students() const { return students_; }
    const QHash<QString, QList<records::StaffNoteEntry>>& staffNotesByStudent() const {
        return staffNotesByStudent_;
    }
    const QHash<QString, QList<records::CommunicationLogEntry>>& communicationLogByStudent() const {
        return communicationLogByStudent_;
    }

    // --- Advisors, consultations and support ---
    const QList<records::StaffAdvisor>& staffAdvisors() const { return staffAdvisors_; }
    const QList<records::ConsultationRecord>& consultations() const { return consultations_; }
    const records::ConsultationAvailabilityConfig& consultationAvailability() const {
        return consultationAvailability_;
    }
    const QList<records::SupportCase>& supportCases() const { return supportCases_; }
    records::SupportAssignmentMode supportAssignmentMode() const { return supportAssignmentMode_; }
    const std::optional<QString>& lastAssignedStaffEmail() const { return lastAssignedStaffEmail_; }

    // --- Operations lists ---
    const QList<records::LeadRecord>& leads() const { return leads_; }
    const QList<records::ReferralRecord>& referrals() const { return referrals_; }
    const QList<records::EventWebinarRecord>& events() const { return events_; }
    const QList<records::StaffTaskEntry>& staffTasks() const { return staffTasks_; }
    const QList<records::IncidentRecord>& incidents() const { return incidents_; }
    const QList<records::TestimonialEntry>& testimonials() const { return testimonials_; }
    const QList<records::BroadcastMessage>& broadcasts() const { return broadcasts_; }
    const QList<records::PlatformBackupRecord>& systemBackups() const { return systemBackups_; }

    // --- Community ---
    const QList<records::CommunityPost>& communityPosts() const { return communityPosts_; }
    bool communityLoaded() const { return communityLoaded_; }
    bool communityLoading() const { return communityLoading_; }
    // After a failed community load, how long the pages that load it on their own wait before asking
    // again: asking on every refresh would spin, since the failure itself notifies.
    static constexpr int communityRetryPauseSeconds = 30;
    // The last community load failed less than communityRetryPauseSeconds ago (cloud::Clock).
    bool communityLoadPaused() const;

    // --- The application's own records ---
    const QList<records::AuditTrailEntry>& auditTrail() const { return auditTrail_; }
    const QList<records::AppErrorRecord>& appErrors() const { return appErrors_; }
    const QList<records::AnalyticsEventRecord>& analyticsEvents() const { return analyticsEvents_; }

    // --- Lookups (VelmoraStore.cpp) ---
    // The advisor whose address matches, trimmed and lower-cased; none when there is none.
    std::optional<records::StaffAdvisor> staffAdvisorByEmail(const QString& email) const;
    QString visibleStaffName(const std::optional<QString>& email,
                             const QString& fallback = QStringLiteral("Unassigned")) const;
    // The visible name of the student's assigned counsellor; fallback while none (no address) is assigned.
    QString assignedCounselorName(const records::StudentRecord& student,
                                  const QString& fallback = QStringLiteral("Unassigned")) const;

    // Runs a task that nobody waits for; what it throws reaches captureAppError under the given source.
    void startDetached(QCoro::Task<void> task, const QString& source, const QString& title);
    // The source and title under which the guarded zone around start-up captures asynchronous failures.
    static constexpr const char* guardedZoneSource = "Guarded zone";
    static constexpr const char* guardedZoneTitle = "Uncaught asynchronous error";

    // --- Error capture, analytics and audit trail (ErrorCapture.cpp) ---
    QCoro::Task<void> captureAppError(std::exception_ptr error, QString source, QString title,
                                      records::TextMap context = {}, std::optional<QString> stackTrace = {},
                                      bool writeToCloud = true);
    QCoro::Task<void> trackAnalyticsEventAndSync(QString category, QString label, QString type,
                                                 records::TextMap context = {},
                                                 std::optional<qint64> durationMs = {});
    struct AuditTrailDraft {
        QString action;
        QString detail;
        QString targetLabel;
        QString targetType;
        // Without them: the signed-in user (else the system actor), labelled by the address.
        std::optional<QString> actorEmail = std::nullopt;
        std::optional<QString> actorLabel = std::nullopt;
    };
    // A failed write reaches the caller as the backend's own error; the entry stays in memory.
    QCoro::Task<void> appendAuditTrailAndSync(AuditTrailDraft entry);

    // --- Runtime service and routing settings (RuntimeSettings.cpp) ---
    // Reads the runtime switches; push delivery is always on afterwards. Never fails.
    QCoro::Task<void> loadRuntimeServiceConfigFromCloud();
    // Puts the switches in force (stamped now); only the main administrator's are written through.
    QCoro::Task<void> updateRuntimeServiceConfigAndSync(records::RuntimeServiceConfig config);
    QCoro::Task<void> loadSupportRoutingConfig();
    QCoro::Task<void> loadConsultationAvailabilityFromCloud();

    // --- Student document (StudentDocument.cpp) ---
    // The optional details of ensureStudent.
    struct StudentDetails {
        std::optional<QString> country = std::nullopt;
        std::optional<QString> intake = std::nullopt;
        std::optional<QString> name = std::nullopt;
        std::optional<QString> phone = std::nullopt;
    };
    // The student with the address (trimmed, lower-cased), created at the head of the list when missing;
    // for a found one every given, non-empty detail replaces its field. Notifies, also when nothing changed.
    std::shared_ptr<records::StudentRecord> ensureStudent(const QString& email);
    std::shared_ptr<records::StudentRecord> ensureStudent(const QString& email,
                                                          const StudentDetails& details);
    // Never null: a missing student is created with the defaults.
    std::shared_ptr<records::StudentRecord> studentByEmail(const QString& email);
    // The loaded student with the address (trimmed, lower-cased), or null: screens that only read use it,
    // so a student deleted meanwhile stays missing.
    std::shared_ptr<const records::StudentRecord> loadedStudent(const QString& email) const;
    // Merges into "students"/e-mail the keys of the student document (built when called) that differ from
    // what this session last loaded or wrote (every key when it has neither), so a save never reverts
    // another session's newer change; a student's session then never writes the staff-set fields, and
    // its changes of the application cases go on top of the stored cases. Fails when the write fails.
    QCoro::Task<void> saveStudentToCloud(const records::StudentRecord& student);
    // The signed-in student's document and sub-collections; writes the in-memory student when there is no
    // document yet. Fails when a read fails or a value has the wrong kind.
    QCoro::Task<void> loadStudentFromCloud(QString email);

    // --- Collection loaders (Loaders.cpp) ---
    // Each reads its collection and replaces its list, then notifies. None fails: a failed query keeps
    // the list as it was; a document its reader refuses is left out and captured as an error.
    QCoro::Task<void> loadSystemBackupsFromCloud();
    QCoro::Task<void> loadAnalyticsEventsFromCloud();
    QCoro::Task<void> loadAppErrorsFromCloud();
    QCoro::Task<void> loadAuditTrailFromCloud();
    QCoro::Task<void> loadStaffTasksFromCloud();
    QCoro::Task<void> loadReferralsFromCloud();
    QCoro::Task<void> loadLeadsFromCloud();
    QCoro::Task<void> loadSupportCasesFromCloud();
    QCoro::Task<void> loadConsultationsFromCloud();
    QCoro::Task<void> loadStaffAdvisorsFromCloud();
    // Replace only the given student's entries, which move to the end of the list.
    QCoro::Task<void> loadSupportCasesForStudentFromCloud(QString email);
    QCoro::Task<void> loadConsultationsForStudentFromCloud(QString email);
    QCoro::Task<void> loadBroadcastsFromCloud();
    QCoro::Task<void> loadEventsFromCloud();
    QCoro::Task<void> loadIncidentsFromCloud();
    QCoro::Task<void> loadTestimonialsFromCloud();
    QCoro::Task<void> loadCommunityPostsFromCloud();
    // Every student with five sub-collections each (staff sessions), read in one hand-over to the worker.
    QCoro::Task<void> loadStudentsFromCloud();
    // Loads the community posts once: completes at once when loaded, else joins the load in flight or
    // starts one. Every caller resumes after the load's final step. Never fails.
    QCoro::Task<void> ensureCommunityLoaded();

    // --- Start-up and session (Session.cpp) ---
    // Runtime settings, testimonials, incidents, events, the previous sign-in, the routing settings: each
    // awaited before the next.
    QCoro::Task<void> bootstrap();
    // Activates the sign-in kept in the data folder, then marks the sign-in state resolved. A failed
    // activation is captured and signs out, so start-up never waits for ever.
    QCoro::Task<void> restoreSession();
    // The advisor in memory first, then the presence keys of "staff"/address; fails when the write fails.
    QCoro::Task<void> markStaffPresence(QString email, bool online);
    // Stored names, specialty and availability win over the given defaults; fails when the read or the
    // write fails.
    QCoro::Task<void> saveStaffProfileToCloud(QString displayName, QString email);
    // A failed offline mark is captured and the sign-out goes on; a failed backend sign-out ends it with
    // nothing cleared. A sign-in the backend finds ended elsewhere (account removed, password changed)
    // ends here the same way, without the presence mark its backend would refuse.
    QCoro::Task<void> signOut();

    // --- Sign-in, registration and account e-mails (SignIn.cpp) ---
    // Without the backend these fail with "Velmora sign-in is not available right now.". An
    // account with a second factor fails with cloud::MultiFactorError, whose resolver finishes the sign-in
    // before finalizeStaffSignIn.
    QCoro::Task<void> signInStaff(QString email, QString password);
    QCoro::Task<void> finalizeStaffSignIn(QString email);
    QCoro::Task<void> signInStudent(QString email, QString password);
    // Name it before awaiting registerStudent (an aggregate temporary inside co_await is unsafe).
    struct StudentRegistration {
        QString country;
        QString email;
        QString intake;
        bool marketingOptIn = false;
        QString name;
        QString password;
        QString phone;
    };
    QCoro::Task<void> registerStudent(StudentRegistration registration);
    QCoro::Task<void> sendPasswordReset(QString email);
    QCoro::Task<void> resendCurrentUserVerificationEmail(std::optional<QString> recipientName = std::nullopt);
    bool currentUserEmailVerified() const;
    QCoro::Task<bool> refreshCurrentUserVerificationStatus();

    // --- Staff second-factor state (SecondFactor.cpp) ---
    // Decides mfaSatisfied from the signed-in account's token claims and records it in its "staff"
    // document; never fails, always notifies.
    QCoro::Task<void> refreshCurrentStaffSecurityState();
    QCoro::Task<std::vector<cloud::MultiFactorInfo>> loadCurrentStaffMfaFactors();
    QCoro::Task<cloud::TotpSecret> startCurrentStaffTotpEnrollment();
    QCoro::Task<void> completeCurrentStaffTotpEnrollment(QString code, cloud::TotpSecret secret);
    QCoro::Task<void> unenrollCurrentStaffMfaFactor(QString factorId);

    // --- Store operations ---
    // Every operation below trims and lower-cases the student address it is given and uses that form
    // in the student lookup, document and storage paths and every record it writes. Each operation
    // runs its own chain of steps in the order its area needs; a failed step ends the operation with
    // its failure and what was done before stays done.

    // --- Live updates, notifications and outbound queues (StudentUpdates.cpp) ---
    struct LiveUpdateDraft {
        QString studentEmail;
        QString title;
        QString detail;
    };
    struct NotificationDraft {
        QString studentEmail;
        // Gated by the student's switch for it: "Consultation", "Documents", "Application", "Support",
        // "Broadcast"; any other kind is always allowed.
        QString kind;
        QString title;
        QString detail;
    };
    struct BrandedEmailDraft {
        QString recipientEmail;
        QString recipientName;
        QString templateKind;
        records::TextMap context;
    };
    struct CommunicationLogDraft {
        QString studentEmail;
        QString studentName;
        QString channel;
        QString direction;
        QString staffEmail;
        QString staffName;
        QString summary;
        QString nextStep = {};
    };
    // In memory only: the newest 12 are kept; the next save of the student carries it.
    void addStudentLiveUpdate(const LiveUpdateDraft& update);
    // The live update, then the student save.
    QCoro::Task<void> addStudentLiveUpdateAndSync(LiveUpdateDraft update);
    // Nothing at all when the student's switch for the kind is off. Otherwise the newest 24 are kept,
    // the student is saved, and a push request may be queued; a failed push request is captured and
    // the notification stands.
    QCoro::Task<void> addStudentNotificationAndSync(NotificationDraft notification);
    // Queued only while push delivery is on and the student has push switched on with an enabled
    // subscription.
    QCoro::Task<void> queuePushNotificationAndSync(NotificationDraft notification);
    // Queues a branded e-mail of one of the known template kinds; anything else, or offline, does nothing.
    QCoro::Task<void> queueBrandedEmailAndSync(BrandedEmailDraft email);
    QCoro::Task<void> addCommunicationLogAndSync(CommunicationLogDraft entry);
    // New lists, newest first; the stored lists keep their order.
    QList<records::CommunicationLogEntry> communicationLogForStudent(const QString& studentEmail) const;
    QList<records::StudentUpdateEntry> liveUpdatesForStudent(const QString& studentEmail) const;
    QList<records::StudentNotificationEntry> notificationsForStudent(const QString& studentEmail) const;
    int unreadLiveUpdateCount(const QString& studentEmail) const;
    int unreadNotificationCount(const QString& studentEmail) const;
    // An id that matches nothing changes and saves nothing. Marking affects the first entry with the id;
    // deleting removes every entry with it.
    QCoro::Task<void> markStudentLiveUpdateReadAndSync(QString entryId, QString studentEmail);
    QCoro::Task<void> markStudentNotificationReadAndSync(QString entryId, QString studentEmail);
    QCoro::Task<void> deleteStudentLiveUpdateAndSync(QString entryId, QString studentEmail);
    QCoro::Task<void> deleteStudentNotificationAndSync(QString entryId, QString studentEmail);
    QCoro::Task<void> markAllStudentLiveUpdatesReadAndSync(QString studentEmail);
    QCoro::Task<void> markAllStudentNotificationsReadAndSync(QString studentEmail);
    // The broadcasts whose stage, country and intake filters fit the student; pinned first, then newest.
    QList<records::BroadcastMessage> broadcastsForStudent(const QString& studentEmail) const;

    // --- Consultation slots, calendars and bookings (Consultations.cpp) ---
    struct ConsultationBookingDraft {
        QString studentEmail;
        QString studentName;
        QString topic;
        // A display label of bookableConsultationSlots.
        QString timeSlot;
        QString notes;
    };
    struct ConsultationRescheduleDraft {
        QString consultationId;
        QString newTimeSlot;
        QString studentEmail;
    };
    struct StaffCalendarDraft {
        QString staffEmail;
        QString staffName;
        QList<records::ConsultationSlotDefinition> slots;
        QString guidanceNote;
    };
    // The sentence of a slot that is not offered (booking and rescheduling).
    static constexpr const char* slotUnavailableSentence =
        "That consultation time is no longer available. Please choose another slot.";
    QList<records::ConsultationRecord> consultationsForStudent(const QString& studentEmail) const;
    // One calendar per advisor, then the stored calendars of other addresses. Without either, a staff
    // session gets one calendar of its own; anybody else none (the global slots apply).
    QList<records::StaffConsultationAvailability> consultationStaffCalendars() const;
    records::StaffConsultationAvailability consultationCalendarForStaff(const QString& staffEmail,
                                                                        const QString& staffName) const;
    // The open slots of every calendar, or of the global list when there is no calendar.
    QList<BookableConsultationSlot> bookableConsultationSlots() const;
    QStringList availableConsultationSlots() const;
    std::optional<BookableConsultationSlot>
    bookableConsultationSlotByDisplayLabel(const QString& label) const;
    // Refuses a slot that is not offered with slotUnavailableSentence, changing nothing. A booking never
    // takes its slot.
    QCoro::Task<void> addConsultationAndSync(ConsultationBookingDraft booking);
    // The in-memory part: the booking at the head of the list; notifies.
    void addConsultation(const QString& id, const ConsultationBookingDraft& booking);
    // Only a "Scheduled" consultation moves, to a non-empty slot other than its own; a slot that is not
    // offered is refused with slotUnavailableSentence.
    QCoro::Task<void> rescheduleConsultationAndSync(ConsultationRescheduleDraft move);
    QCoro::Task<void> cancelConsultationAndSync(QString consultationId, QString studentEmail);
    // Replaces the staff member's calendar; the given slots become the global list while it is empty.
    QCoro::Task<void> updateConsultationAvailabilityForStaffAndSync(StaffCalendarDraft calendar);

    // --- Support cases and advisor routing (SupportCases.cpp; the case rules are in SupportCases.h) ---
    struct SupportCaseDraft {
        QString studentEmail;
        QString category;
        QString summary;
        QString liveUpdateTitle;
        QString liveUpdateDetail;
        QString notificationTitle;
        QString notificationDetail;
        std::optional<QString> assignedStaffEmailOverride = std::nullopt;
        std::optional<QString> assignedStaffNameOverride = std::nullopt;
        // No routing: the case waits in the shared staff inbox (give both overrides).
        bool sharedInbox = false;
    };
    // The name of the advisor that stands in when nobody can take a case.
    static constexpr const char* placeholderAdvisorName = "Velmora Advisor";
    // Routes the case (unless shared), tells the student and writes the case; returns it.
    QCoro::Task<records::SupportCase> createSupportCaseAndSync(SupportCaseDraft draft);
    // Never fails: an online advisor (specialty first), else the first advisor, else the placeholder.
    records::StaffAdvisor assignAdvisorForCategory(const QString& category) const;
    QList<records::StaffAdvisor> onlineStaffAdvisors() const;
    std::optional<records::StaffAdvisor>
    pickWorkloadBasedAdvisor(const QList<records::StaffAdvisor>& candidates) const;
    std::optional<records::StaffAdvisor>
    pickRoundRobinAdvisor(const QList<records::StaffAdvisor>& candidates) const;
    // The loaded cases assigned to the advisor that are not closed.
    int activeCasesForAdvisor(const QString& advisorEmail) const;
    // Sets the last assignee at once and records the assignment without waiting for it.
    void unawaitedRecordAssignment(const QString& advisorEmail);
    QCoro::Task<void> recordAdvisorAssignment(QString advisorEmail);
    // Written only from the main administrator's session.
    QCoro::Task<void> saveSupportRoutingConfig();
    QCoro::Task<void> updateSupportAssignmentMode(records::SupportAssignmentMode mode);
    // An unknown case id changes nothing.
    QCoro::Task<void> updateSupportCaseStatus(QString caseId, QString status);
    // The student's loaded cases, most recently updated first.
    QList<records::SupportCase> supportCasesForStudent(const QString& studentEmail) const;

    // --- Private chat and shared staff inbox (DirectMessages.cpp) ---
    // The sender is the signed-in account: staff send as staff under their visible name, a student
    // under the student record's name.
    struct DirectMessageDraft {
        QString studentEmail;
        QString text;
        // An attachment has a non-blank file name; with the cloud on it needs its bytes.
        std::optional<QByteArray> attachmentBytes = std::nullopt;
        std::optional<QString> attachmentFileName = std::nullopt;
        std::optional<QString> attachmentName = std::nullopt;
    };
    // The name staff without an advisor record send under.
    static constexpr const char* staffNameFallback = "Velmora Staff";
    // Backend first (attachment, then the message), then memory, then the guarded follow-ups. Fails with
    // a sentence for the sender, and then nothing reaches memory.
    QCoro::Task<void> addDirectMessageAndSync(DirectMessageDraft message);
    // None offline, for a blank name, or when the lookup fails.
    QCoro::Task<std::optional<QUrl>> directMessageAttachmentDownloadUrl(QString storedFileName,
                                                                        QString studentEmail);
    // The student's open shared staff-chat case, opened when there is none.
    QCoro::Task<records::SupportCase> ensureSharedStaffChatCaseAndSync(QString studentEmail);

    // --- Shortlist, course choice and application requests (Applications.cpp) ---
    bool isShortlisted(const QString& studentEmail, const QString& universityId) const;
    // Requested universities are locked: their shortlist entry and course choice no longer change.
    bool isApplicationChoiceLocked(const QString& studentEmail, const QString& universityId) const;
    void toggleShortlist(const QString& studentEmail, const QString& universityId);
    QCoro::Task<void> toggleShortlistAndSync(QString studentEmail, QString universityId);
    QCoro::Task<void> saveCourseSelectionAndSync(records::Course course, QString studentEmail,
                                                 records::University university);
    QStringList selectedUniversityCourseLabels(const QString& studentEmail) const;
    records::TextMap selectedUniversityCourseLabelsByUniversityId(const QString& studentEmail) const;
    QStringList applicationRequestLabels(const QString& studentEmail) const;
    // Locks the new choices among the given ids and, when there is any, opens or refreshes the cases,
    // gives staff one documents task per case and tells everyone about it.
    // Returns how many were sent (0: nothing new was asked of staff).
    QCoro::Task<int> submitApplicationRequestsAndSync(QString studentEmail, QStringList universityIds);
    QCoro::Task<void> syncApplicationCasesForRequestedUniversities(QString studentEmail);
    static QList<records::ApplicationChecklistItem>
    defaultChecklistForStudentApplication(const std::optional<records::Course>& course);
    // Earliest deadline first; equal deadlines keep their stored order.
    QList<records::StudentApplicationCase> applicationCasesForStudent(const QString& studentEmail) const;
    // The identifier of a case's automated documents task; it names the student, so two students with
    // a case for the same course keep their own tasks.
    static QString applicationDocumentsTaskId(const QString& studentEmail, const QString& caseId);

    // --- Student documents (DocumentUploads.cpp; the checks are in DocumentUploadAssessment.h) ---
    struct DocumentUploadDraft {
        QString studentEmail;
        QString documentLabel;
        QString fileName;
        QByteArray bytes;
    };
    // The sentence of every storage failure of an upload.
    static constexpr const char* uploadUnavailableSentence =
        "Secure upload is unavailable right now. Please try again shortly.";
    // Refuses a file the assessment refuses, with its sentence, before anything is stored. A name that
    // another label of the student records already is stored under a unique name.
    QCoro::Task<void> uploadDocumentAndSync(DocumentUploadDraft upload);
    // The in-memory part: the label's file and the matching checklist items "Received"; notifies.
    void uploadDocument(const QString& documentLabel, const QString& fileName, const QString& studentEmail);
    std::optional<QString> uploadedDocumentName(const QString& documentLabel,
                                                const QString& studentEmail) const;
    bool hasUploadedDocument(const QString& documentLabel, const QString& studentEmail) const;
    // None offline, for a blank name, or when the lookup fails.
    QCoro::Task<std::optional<QUrl>> studentDocumentDownloadUrl(QString fileName, QString studentEmail);
    QCoro::Task<std::optional<QUrl>> staffSharedDocumentDownloadUrl(QString fileName, QString studentEmail);

    // --- Accommodation choices and requests (Accommodation.cpp) ---
    bool isAccommodationSelected(const QString& listingId, const QString& studentEmail) const;
    bool isAccommodationRequestLocked(const QString& listingId, const QString& studentEmail) const;
    QCoro::Task<void> toggleAccommodationSelectionAndSync(records::AccommodationListing listing,
                                                          QString studentEmail);
    // The marked listings that resolve (catalogue, seed, then partner listings fetched in this run).
    QList<records::AccommodationListing> selectedAccommodationListings(const QString& studentEmail) const;
    records::TextMap selectedAccommodationLabelsById(const QString& studentEmail) const;
    // Sends the newly marked listings among the given ids to staff as one support case; returns how
    // many were sent (0: nothing was asked of staff).
    QCoro::Task<int> submitAccommodationRequestsAndSync(QStringList listingIds, QString studentEmail);
    // One page of the partner's inventory; its listings are kept for this run, so accommodationById
    // finds them.
    QCoro::Task<AmberInventoriesPage> fetchPartnerAccommodationPage(HttpClient& http, QString location,
                                                                    int page);
    // One page of the backend's copies of the partner's listings (documents of "accommodations" whose
    // "sourceProvider" is "amber"), in document identifier order, after the document afterId when one is
    // given; only published ones unless includeUnpublished. Documents that cannot be read are skipped.
    // A failed query fails; without the backend it fails too.
    struct PartnerListingCopiesPage {
        QList<records::AccommodationListing> listings;
        // The identifier of the page's last document, readable or not; none for an empty page.
        std::optional<QString> lastDocumentId;
        // Documents returned, readable or not: a full page (amberPageSize) may have another after it.
        int documentCount = 0;
    };
    QCoro::Task<PartnerListingCopiesPage> partnerAccommodationCopiesPage(bool includeUnpublished,
                                                                         std::optional<QString> afterId);

    // --- Arrival checklist, data-rights requests, reminders (StudentJourney.cpp; the task lists are
    // in StudentSetupTask.h) ---
    struct DataRightsRequestDraft {
        QString studentEmail;
        QString requestType;
        QString details;
    };
    QCoro::Task<void> toggleArrivalChecklistTaskAndSync(QString studentEmail, QString task);
    QCoro::Task<void> submitDataRightsRequestAndSync(DataRightsRequestDraft request);
    QList<records::SupportCase> privacyRequestsForStudent(const QString& studentEmail) const;
    // Earliest due first; equal due times keep case order, then the arrival reminder.
    QList<AutomationReminder> automatedRemindersForStudent(const QString& studentEmail) const;
    QList<AutomationReminder> allAutomatedReminders() const;
    // The first count of allAutomatedReminders, making the texts of those alone.
    QList<AutomationReminder> earliestAutomatedReminders(int count) const;
    // How many allAutomatedReminders holds, without making their texts.
    int automatedReminderCount() const;
    // The document labels still without a file, over every loaded student.
    int pendingDocumentCount() const;

    // --- Operations records (OperationsRecords.cpp) ---
    // Each saves one record: replaced in place when its id is known, else put first; then the audit
    // entry, then the merge write of the record's document.
    QCoro::Task<void> upsertLeadAndSync(records::LeadRecord lead);
    QCoro::Task<void> upsertStaffTaskAndSync(records::StaffTaskEntry task);
    QCoro::Task<void> upsertIncidentAndSync(records::IncidentRecord incident);
    QCoro::Task<void> upsertTestimonialAndSync(records::TestimonialEntry testimonial);
    // Earliest deadline first.
    QList<records::StaffTaskEntry> tasksForAdvisor(const QString& email) const;
    // Newest first.
    QList<records::ReferralRecord> referralsForStudent(const QString& email) const;
    // Published testimonials only: featured ones first, then newest first.
    QList<records::TestimonialEntry> publishedTestimonials() const;
    int publishedTestimonialCount() const;

    // --- Events and webinars (Events.cpp) ---
    // Earliest start first.
    QList<records::EventWebinarRecord> publishedEvents() const;
    QList<records::EventWebinarRecord> bookedEventsForStudent(const QString& studentEmail) const;
    bool isBookedIntoEvent(const QString& eventId, const QString& studentEmail) const;
    // The students booked into the event across the backend, as counted when the events last loaded
    // and after each toggle of this store; offline, and before any count, the loaded students.
    int bookedStudentCountForEvent(const QString& eventId) const;
    static constexpr const char* eventNotFoundSentence = "Event not found.";
    static constexpr const char* eventFullSentence = "This event is already full. Please check back later.";
    // A new booking counts the event's bookings afresh and is refused once they reach the capacity;
    // releasing a place is never refused.
    QCoro::Task<void> toggleEventBookingAndSync(QString eventId, QString studentEmail);
    QCoro::Task<void> upsertEventAndSync(records::EventWebinarRecord event);
    // Counts every loaded event's bookings in the backend; never fails (an event it cannot count keeps
    // its last count).
    QCoro::Task<void> refreshEventBookingCounts();

    // --- Community (Community.cpp; the contact filter is in CommunityGroup.h) ---
    struct CommunityModeration {
        QString postId;
        // Each flag that is given replaces the post's; the others stay.
        std::optional<bool> isHidden = std::nullopt;
        std::optional<bool> isPinned = std::nullopt;
    };
    // The student's origin group, then one group per requested, chosen or shortlisted university of
    // the loaded catalogue, without repeats.
    QList<CommunityGroup> communityGroupSuggestions(const QString& studentEmail) const;
    // The suggestions once the student has opted in; none before.
    QList<CommunityGroup> recommendedCommunityGroups(const QString& studentEmail) const;
    // The group's visible posts, pinned first, then newest first.
    QList<records::CommunityPost> communityPostsForGroup(const QString& groupId) const;
    // The trimmed nickname, else the first word of the name, else "Student".
    static QString communityDisplayName(const records::StudentRecord& student);
    // False, storing nothing, for a blank text, one with contact details, or a student who has not
    // opted in. No live update, notification, audit entry or analytics event.
    QCoro::Task<bool> createCommunityPostAndSync(CommunityGroup group, QString studentEmail, QString text);
    // One more report, counted by the backend in the transaction that records who reported, so that
    // reports from several places all count and each student counts once per post; the post then shows
    // the stored count. False only when the signed-in student had reported the post already: nothing
    // changes then.
    // Reports never hide a post.
    QCoro::Task<bool> reportCommunityPostAndSync(QString postId);
    static constexpr const char* alreadyReportedSentence =
        "You have already reported this post. Velmora staff will review it.";
    // Hiding records the signed-in address as the hider; showing clears it.
    QCoro::Task<void> moderateCommunityPostAndSync(CommunityModeration moderation);
    QCoro::Task<void> updateCommunityPreferenceAndSync(bool optIn, QString nickname, QString studentEmail);

    // --- Profile, budget, preferences and push on this device (StudentSettings.cpp) ---
    struct StudentProfileDraft {
        QString studentEmail;
        QString budgetRange;
        QString countryOfOrigin;
        QString currentCity;
        QString intake;
        QString name;
        QString phone;
        QString studyInterest;
    };
    // The seven fields as given; notifies.
    void updateStudentProfile(const StudentProfileDraft& profile);
    // Online: the save and an analytics event.
    QCoro::Task<void> updateStudentProfileAndSync(StudentProfileDraft profile);
    // Online: the save, a live update and an audit entry.
    QCoro::Task<void> updateStudentBudgetPlannerAndSync(QString studentEmail,
                                                        records::BudgetPlannerProfile planner);
    // Online: the save and an audit entry.
    QCoro::Task<void> updateStudentMarketingPreferenceAndSync(QString studentEmail, bool optIn);
    QCoro::Task<void>
    updateStudentNotificationPreferencesAndSync(QString studentEmail,
                                                records::NotificationPreferenceProfile preferences);
    // Always fails: this desktop cannot receive push alerts.
    QCoro::Task<void> enablePushOnCurrentDevice();
    // The signed-in student's push alerts off and this device's registration removed; nothing for
    // anybody else. A failed token request reaches the caller before anything changes.
    QCoro::Task<void> disablePushOnCurrentDevice();

    // --- Staff management of application cases and recommendations (StaffCases.cpp) ---
    struct CourseRecommendationDraft {
        QString studentEmail;
        records::University university;
        // All of that university, in the order given.
        QList<records::Course> courses;
        QString note;
    };
    struct StudentCaseDraft {
        QString studentEmail;
        QString applicationStage;
        // An advisor address (normalizeCounselorAssignment) or "Unassigned".
        QString counselor;
        QString visaStatus;
        QString accommodationStatus;
        QString jobSupportStatus;
    };
    // Appends a new case as given, or replaces the stored one stamped now; then the chain. An e-mail is
    // queued only where a value newly reaches its trigger, the missing-documents e-mail only where the
    // case has open items and is new or its checklist changed.
    QCoro::Task<void> updateApplicationCaseAndSync(QString studentEmail,
                                                   records::StudentApplicationCase applicationCase);
    // An unknown case id changes nothing.
    QCoro::Task<void> deleteApplicationCaseAndSync(QString caseId, QString studentEmail);
    // Replaces earlier recommendations of the same course; the newest 24 stay. Nothing for no course.
    QCoro::Task<void> addStaffCourseRecommendationsAndSync(CourseRecommendationDraft recommendation);
    // The live update without a save; only with the cloud on the save, notification and audit entry. A
    // counsellor other than the stored one fails with "permission-denied", changing nothing, unless the
    // main administrator is signed in.
    QCoro::Task<void> updateStudentCaseAndSync(StudentCaseDraft update);
    // An advisor's stored address by address or by name, else "Unassigned".
    QString normalizeCounselorAssignment(const QString& counselor) const;

    // --- Staff documents, notes and student deletion (StaffDocuments.cpp) ---
    struct StaffDocumentShareDraft {
        QString studentEmail;
        QString title;
        QString fileName;
        std::optional<QByteArray> bytes = std::nullopt;
        // Display text of the sender.
        QString uploadedBy;
    };
    struct StaffNoteDraft {
        QString studentEmail;
        QString authorEmail;
        QString authorName;
        QString note;
    };
    static constexpr const char* staffFileUnreadableSentence =
        "The selected file could not be read in this browser. Please choose it again and retry.";
    static constexpr const char* staffUploadFailedSentence =
        "The document could not be uploaded right now. Please try again shortly.";
    // Storage and the document first, then memory and the chain. Refuses a file the upload check
    // refuses, with its sentence; a name another shared document of the student records is stored
    // under a unique name.
    QCoro::Task<void> uploadStaffDocumentAndSync(StaffDocumentShareDraft share);
    // Memory and the chain first, the note's document last.
    QCoro::Task<void> addStaffNoteAndSync(StaffNoteDraft note);
    // Newest first.
    QList<records::StaffNoteEntry> staffNotesForStudent(const QString& studentEmail) const;
    // The main administrator's alone. Every document, record and stored file of a loaded student, backend
    // first: a failed step ends it before memory changes, and a second run finishes it. The account stays.
    QCoro::Task<void> deleteStudentRecordAndSync(QString studentEmail);

    // --- Advisor profiles (Advisors.cpp) ---
    // A blank name stands for the address's local part, a blank specialty for "Admissions".
    struct StaffProfileDraft {
        QString email;
        QString name = {};
        QString specialty = {};
        bool isAvailable = true;
    };
    struct AdvisorDraft {
        QString email;
        // The address of the advisor being edited; none when adding.
        std::optional<QString> previousEmail = std::nullopt;
        QString name = {};
        QString specialty = {};
        bool isAvailable = true;
    };
    // A staff member's own profile: memory, then (cloud on) the staff document and a reload.
    QCoro::Task<void> updateStaffProfileAndSync(StaffProfileDraft profile);
    // The main administrator's edit; a changed address writes the new document before deleting the old.
    QCoro::Task<void> upsertAdvisorAdminAndSync(AdvisorDraft advisor);

    // --- Dashboard counters and snapshots (Dashboards.cpp) ---
    // Computed afresh on every call; nothing is cached.
    int visaReadyCount() const;
    int offersReceivedCount() const;
    int applicationsInProgressCount() const;
    int accommodationSupportCount() const;
    int openSupportCasesCount() const;
    int totalApplicationCaseCount() const;
    int submittedApplicationCaseCount() const;
    int offerStageApplicationCaseCount() const;
    int casIssuedApplicationCaseCount() const;
    int openTaskCount() const;
    int overdueTaskCount() const;
    int activeLeadCount() const;
    int openIncidentCount() const;
    int openPrivacyRequestCount() const;
    int overduePrivacyRequestCount() const;
    // Five tiles, always in the same order.
    QList<StaffMetric> liveStaffMetrics() const;
    // Copies, newest first.
    QList<records::AuditTrailEntry> recentAuditTrail() const;
    QList<records::AppErrorRecord> recentAppErrors() const;
    QList<records::PlatformBackupRecord> recentSystemBackups() const;
    // Six rows: lead, consultation, shortlisted, applied, offered, enrolled.
    QList<FunnelStageStat> salesFunnelSnapshot() const;
    // Four rows of students who may stall.
    QList<FunnelStageStat> studentDropOffSnapshot() const;
    // One row per source as stored, largest total first.
    QList<LeadSourceStat> sourceTrackingSnapshot() const;
    // One row per advisor, most active students first.
    QList<CounselorPerformanceSnapshot> counselorPerformanceSnapshots() const;
    int overdueFollowUpsForAdvisor(const QString& advisorEmail) const;
    // From each of the advisor's support cases to the advisor's first reply to its student, in whole
    // minutes, averaged; none when no case has a reply. Creates no student record.
    std::optional<std::chrono::minutes> averageFirstResponseForAdvisor(const QString& advisorEmail) const;
    // None offline, for a blank path, or when the lookup fails.
    QCoro::Task<std::optional<QUrl>> systemBackupDownloadUrl(QString filePath);

Q_SIGNALS:
    void changed();

private:
    const bool cloudEnabled_;
    cloud::Backend* const backend_;
    std::optional<BackendFailure> backendFailure_;

    std::optional<QString> currentEmail_;
    std::optional<records::UserRole> currentRole_;
    bool sessionReady_ = false;
    bool mfaSatisfied_ = false;
    records::RuntimeServiceConfig runtimeServiceConfig_;
    std::optional<QString> devicePushToken_;
    std::optional<QString> pushStatusMessage_;

    QList<records::University> universities_;
    QList<records::AccommodationListing> accommodations_;
    QList<records::JobListing> jobs_;
    bool catalogLoaded_ = false;
    bool catalogLoading_ = false;
    std::optional<QString> catalogSyncError_;
    std::optional<QDateTime> catalogLoadedAt_;
    bool catalogImportInProgress_ = false;
    quint64 catalogRevision_ = 0;
    // The search index of the current list, once built; it holds a copy of the list.
    std::shared_ptr<const CatalogSearchIndex> catalogIndex_;

    QList<std::shared_ptr<records::StudentRecord>> students_;
    QHash<QString, QList<records::StaffNoteEntry>> staffNotesByStudent_;
    QHash<QString, QList<records::CommunicationLogEntry>> communicationLogByStudent_;

    QList<records::StaffAdvisor> staffAdvisors_;
    QList<records::ConsultationRecord> consultations_;
    records::ConsultationAvailabilityConfig consultationAvailability_;
    QList<records::SupportCase> supportCases_;
    records::SupportAssignmentMode supportAssignmentMode_ = records::SupportAssignmentMode::workloadBased;
    std::optional<QString> lastAssignedStaffEmail_;

    QList<records::LeadRecord> leads_;
    QList<records::ReferralRecord> referrals_;
    QList<records::EventWebinarRecord> events_;
    QList<records::StaffTaskEntry> staffTasks_;
    QList<records::IncidentRecord> incidents_;
    QList<records::TestimonialEntry> testimonials_;
    QList<records::BroadcastMessage> broadcasts_;
    QList<records::PlatformBackupRecord> systemBackups_;

    // Listings of the partner feed fetched in this run, by identifier.
    QHash<QString, records::AccommodationListing> partnerListings_;

    QList<records::CommunityPost> communityPosts_;
    bool communityLoaded_ = false;
    bool communityLoading_ = false;
    // When the last community load failed; none after a load that succeeded.
    std::optional<QDateTime> communityLoadFailedAt_;

    QList<records::AuditTrailEntry> auditTrail_;
    QList<records::AppErrorRecord> appErrors_;
    QList<records::AnalyticsEventRecord> analyticsEvents_;

    // --- Private helpers, one block per area, in the order of the sections above ---

    // Student document: the loaded student with the address (trimmed, lower-cased), or null; never
    // creates one, so queries stay free of side effects.
    std::shared_ptr<records::StudentRecord> findStudent(const QString& email) const;
    // The loaded student, or a fresh one with the defaults that joins no list (for queries).
    std::shared_ptr<const records::StudentRecord> studentOrDefault(const QString& email) const;
    // Student document: reads a stored document into the student key by key; throws
    // records::RecordTypeError at the first value of the wrong kind, the keys before it staying applied.
    static void applyStudentData(records::StudentRecord& student, const cloud::Map& data);
    // Student document: the document saveStudentToCloud writes for the student, keys in their order.
    static cloud::Map studentDocument(const records::StudentRecord& student);
    // Student document: per address, the document as this session last loaded or wrote it (in the form
    // studentDocument gives); a save writes only the keys that differ from it.
    QHash<QString, cloud::Map> savedStudentDocuments_;

    // Collection loaders
    struct ListLoad;
    struct RefusedDocument {
        QString collection;
        QString id;
        std::exception_ptr error;
    };
    template <class R, class Read>
    QCoro::Task<void> loadList(ListLoad load, cloud::Query query, QList<R>& target, Read read,
                               std::function<bool(const R&, const R&)> earlier = {});
    template <class R, class Read>
    QCoro::Task<void> loadStudentPart(QString source, QString email, cloud::Query query, QList<R>& target,
                                      Read read);
    QCoro::Task<void> notifyOnly();
    // Starts an error capture for each refused document not captured before for the same reason, naming
    // its collection and identifier: at most 20 a call, and one entry that counts the rest.
    void captureRefusedDocuments(const QString& source, const QList<RefusedDocument>& refused,
                                 bool writeToCloud);
    // Collection, identifier and reason of each refused document captured or counted so far.
    QSet<QString> capturedRefusals_;
    // The community load in flight, shared by every caller of ensureCommunityLoaded.
    std::shared_ptr<SharedLoad> communityLoadFuture_;
    QCoro::Task<void> runCommunityLoad(std::shared_ptr<SharedLoad> load);
    // Tests set the session fields directly.
    friend class StoreTestAccess;

    // Catalogue loading: the load in flight started by ensureCatalogLoaded, shared by its callers.
    class CatalogLoadFuture;
    std::shared_ptr<CatalogLoadFuture> catalogLoadFuture_;
    // The lists hold entries that only staff may see (they came from a load that saw everything).
    // The session state after a sign-out: nobody signed in, resolved; notifies.
    void endSession();

    bool catalogListsSeeAll_ = false;
    QCoro::Task<void> runCatalogLoad(std::shared_ptr<CatalogLoadFuture> load);
    // Staff by role, or an address in the staff domain while the role is not set yet.
    bool catalogReaderSeesAll() const;
    // Marks a change of the catalogue lists: a new revision, and the search index of the universities
    // and their courses built off the UI thread (unless the caller brings one or builds none), so the
    // first search after a change finds it ready.
    enum class SearchIndex { build, none };
    void catalogPublished(SearchIndex index = SearchIndex::build);
    // Session changes call this: when the reader may no longer see unpublished entries, they leave the
    // lists at once and the next ensureCatalogLoaded loads again.
    void narrowCatalogToReader();

    // Course imports: the courses merged into the university at the index, sorted by name. The caller
    // publishes the list and notifies once for all the universities it merges into.
    void mergeCourses(qsizetype universityIndex, const std::vector<records::Course>& courses);
    // The index of the loaded university with the identifier, or -1.
    qsizetype loadedUniversityIndex(const QString& universityId) const;
    friend class CatalogImportTestAccess;

    // Catalogue seeding and administration: where the university list asset is read from (tests point
    // it elsewhere).
    QString universitiesSeedAsset_ = QStringLiteral(":/data/uk_universities_seed.json");
    friend class CatalogAdminTestAccess;

    // Backend and session: the backend is there to be used (cloud enabled and opened).
    bool hasBackend() const { return cloudEnabled_ && backend_ != nullptr; }
    // A staff member is signed in (the role and an address).
    bool signedInAsStaff() const;

    // Store operations: who stands on the staff side of a contact-log entry that a student's own action
    // causes: the signed-in user under the visible staff name (the address's local part as fallback),
    // or the student when nobody is signed in.
    struct StaffSide {
        QString email;
        QString name;
    };
    StaffSide actingStaffSide(const QString& studentEmail, const QString& studentName) const;
    // Support routing: the advisor that stands in when nobody can take a case; never stored.
    records::StaffAdvisor placeholderAdvisor(const QString& category) const;
    // Student documents: the download address of students/{e-mail}/{folder}/{file name}; none offline,
    // for a blank name, or when the lookup fails.
    QCoro::Task<std::optional<QUrl>> storedFileUrl(QString folder, QString fileName, QString studentEmail);
    // Deletes students/{e-mail}/{folder}/{file name}; a failure leaves it to the next sweep.
    QCoro::Task<void> removeStoredFile(QString folder, QString fileName, QString studentEmail);
    // The sweep before each upload to a student's folders: the files no record names (the leftovers of
    // a failure or a killed process) are removed, as far as the session may remove them.
    QCoro::Task<void> removeUnreferencedFiles(QString studentEmail);
    // Private chat: the in-memory part of a sent message; appends it and notifies.
    void addDirectMessage(const QString& studentEmail, records::DirectMessage message);
    // Events: bookings per event id across the backend, from the last count (refreshEventBookingCounts
    // and the toggles).
    QHash<QString, int> eventBookingCounts_;
    // The bookings of the event in the backend (cloud on), else among the loaded students.
    QCoro::Task<int> countEventBookings(QString eventId);
    // What a booking or release did to the stored bookings.
    struct BookingToggle {
        QStringList bookedEventIds; // the student's, as stored afterwards
        qint64 booked = 0;          // the event's bookings afterwards
        bool changed = false;       // false when the stored bookings already were as asked
        bool full = false;          // a booking refused for want of a place
    };
    QCoro::Task<BookingToggle> toggleStoredBooking(records::EventWebinarRecord event, QString email,
                                                   bool book);
    // Student deletion: one batch deleting the documents of the collection whose field is the key, and
    // those of the given ids; and the referrals that name the key as friend or referrer in any spelling.
    QCoro::Task<void> deleteDocumentsNaming(QString collection, QString field, QString key,
                                            QSet<QString> ids);
    QCoro::Task<void> deleteReferralsNaming(QString key);
    // Dashboards: each advisor's average first response over the support cases listed under its
    // number, the advisors numbered by their trimmed, lower-cased address.
    QList<std::optional<std::chrono::minutes>>
    averageFirstResponses(const QHash<QString, qsizetype>& advisorNumbers,
                          const QList<QList<const records::SupportCase*>>& casesByAdvisor) const;
    QHash<QString, const records::StudentRecord*> studentsByEmail() const;

    // Lookups
    QCoro::Task<void> runDetached(QCoro::Task<void> task, QString source, QString title);

    // Error capture, analytics and audit trail: "student", "staff", or "guest" while no role is set.
    QString roleLabel() const;

    // Start-up and session
    QCoro::Task<void> activateSession(QString email);
    QCoro::Task<void> runSessionBootstrapTask(QCoro::Task<void> task, QString label);
    // Moves on whenever a session starts or ends, so work that outlives its session can tell.
    quint64 sessionSerial_ = 0;
};
