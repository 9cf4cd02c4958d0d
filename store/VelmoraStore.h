#pragma once

#include "cloud/Backend.h"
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

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

// True exactly when the address, trimmed and lower-cased, is the configured main administrator's.
bool isMainAdminEmail(const QString& email);

// The one application store: everything loaded, the sign-in state, and every operation the screens
// call. An operation changes the store first, notifies (changed()), then writes through to the backend.
// Fields are read through const accessors named as the fields; operations are member coroutines, defined
// in one source file per area (named in each section below).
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

    // --- Students ---
    const QList<std::shared_ptr<records::StudentRecord>>& students() const { return students_; }
    const QHash<QString, QList<records::StaffNoteEntry>>& staffNotesByStudent() const { return staffNotesByStudent_; }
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

    // --- The application's own records ---
    const QList<records::AuditTrailEntry>& auditTrail() const { return auditTrail_; }
    const QList<records::AppErrorRecord>& appErrors() const { return appErrors_; }
    const QList<records::AnalyticsEventRecord>& analyticsEvents() const { return analyticsEvents_; }

    // --- Lookups (VelmoraStore.cpp) ---
    // The advisor whose address matches, trimmed and lower-cased; none when there is none.
    std::optional<records::StaffAdvisor> staffAdvisorByEmail(const QString& email) const;
    QString visibleStaffName(const std::optional<QString>& email,
                             const QString& fallback = QStringLiteral("Unassigned")) const;

    // Runs a task that nobody waits for; what it throws reaches captureAppError under the given source.
    void startDetached(QCoro::Task<void> task, const QString& source, const QString& title);

    // --- Error capture, analytics and audit trail (ErrorCapture.cpp) ---
    QCoro::Task<void> captureAppError(std::exception_ptr error, QString source, QString title,
                                      records::TextMap context = {}, std::optional<QString> stackTrace = {},
                                      bool writeToCloud = true);
    QCoro::Task<void> trackAnalyticsEventAndSync(QString category, QString label, QString type,
                                                 records::TextMap context = {},
                                                 std::optional<qint64> durationMs = {});
    QCoro::Task<void> appendAuditTrailAndSync(QString action, QString detail, QString targetLabel, QString targetType,
                                              std::optional<QString> actorEmail = {},
                                              std::optional<QString> actorLabel = {});

    // --- Runtime service and routing settings (RuntimeSettings.cpp) ---

    // --- Student document (StudentDocument.cpp) ---

    // --- Collection loaders (Loaders.cpp) ---

Q_SIGNALS:
    void changed();

private:
    const bool cloudEnabled_;
    cloud::Backend* const backend_;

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

    QList<records::CommunityPost> communityPosts_;
    bool communityLoaded_ = false;
    bool communityLoading_ = false;

    QList<records::AuditTrailEntry> auditTrail_;
    QList<records::AppErrorRecord> appErrors_;
    QList<records::AnalyticsEventRecord> analyticsEvents_;

    // --- Private helpers, one block per area, in the order of the sections above ---
};
