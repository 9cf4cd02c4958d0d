#pragma once

#include "TempDataDir.h"

#include "cloud/EmbeddedOwner.h"
#include "store/VelmoraStore.h"

#include <QRegularExpression>

#include <algorithm>

// Sets store fields that only session activation and the loaders set, for tests of single operations.
class StoreTestAccess {
public:
    static void setSession(VelmoraStore& store, std::optional<QString> email,
                           std::optional<records::UserRole> role) {
        store.currentEmail_ = std::move(email);
        store.currentRole_ = role;
    }
    static void setSessionReady(VelmoraStore& store, bool ready) { store.sessionReady_ = ready; }
    static void setStaffAdvisors(VelmoraStore& store, QList<records::StaffAdvisor> advisors) {
        store.staffAdvisors_ = std::move(advisors);
    }
    static void setStudents(VelmoraStore& store, QList<std::shared_ptr<records::StudentRecord>> students) {
        store.students_ = std::move(students);
    }
    static void setUniversities(VelmoraStore& store, QList<records::University> universities) {
        store.universities_ = std::move(universities);
        store.catalogPublished();
    }
    static void setAccommodations(VelmoraStore& store, QList<records::AccommodationListing> listings) {
        store.accommodations_ = std::move(listings);
        store.catalogPublished();
    }
    // The live catalogue's load state as a load would leave it: its failure sentence, the time of the last
    // successful load and whether a load runs.
    static void setCatalogLoadState(VelmoraStore& store, std::optional<QString> syncError,
                                    std::optional<QDateTime> loadedAt, bool loading = false) {
        store.catalogSyncError_ = std::move(syncError);
        store.catalogLoadedAt_ = std::move(loadedAt);
        store.catalogLoading_ = loading;
    }
    // Whether the live catalogue counts as loaded, so that no screen starts a load.
    static void setCatalogLoaded(VelmoraStore& store, bool loaded) { store.catalogLoaded_ = loaded; }
    static void setConsultationAvailability(VelmoraStore& store,
                                            records::ConsultationAvailabilityConfig availability) {
        store.consultationAvailability_ = std::move(availability);
    }
    static void setConsultations(VelmoraStore& store, QList<records::ConsultationRecord> consultations) {
        store.consultations_ = std::move(consultations);
    }
    static void setSupportCases(VelmoraStore& store, QList<records::SupportCase> cases) {
        store.supportCases_ = std::move(cases);
    }
    static void setSupportAssignmentMode(VelmoraStore& store, records::SupportAssignmentMode mode) {
        store.supportAssignmentMode_ = mode;
    }
    static void setLastAssignedStaffEmail(VelmoraStore& store, std::optional<QString> email) {
        store.lastAssignedStaffEmail_ = std::move(email);
    }
    // Kept sorted by start, as the loader keeps them.
    static void setEvents(VelmoraStore& store, QList<records::EventWebinarRecord> events) {
        std::stable_sort(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.startsAt < b.startsAt; });
        store.events_ = std::move(events);
    }
    // The posts of a finished community load.
    static void setCommunityPosts(VelmoraStore& store, QList<records::CommunityPost> posts) {
        store.communityPosts_ = std::move(posts);
        store.communityLoaded_ = true;
    }
    static void setBroadcasts(VelmoraStore& store, QList<records::BroadcastMessage> broadcasts) {
        store.broadcasts_ = std::move(broadcasts);
    }
    static void setStaffTasks(VelmoraStore& store, QList<records::StaffTaskEntry> tasks) {
        store.staffTasks_ = std::move(tasks);
    }
    static void setReferrals(VelmoraStore& store, QList<records::ReferralRecord> referrals) {
        store.referrals_ = std::move(referrals);
    }
    static void setLeads(VelmoraStore& store, QList<records::LeadRecord> leads) {
        store.leads_ = std::move(leads);
    }
    static void setIncidents(VelmoraStore& store, QList<records::IncidentRecord> incidents) {
        store.incidents_ = std::move(incidents);
    }
    static void setSystemBackups(VelmoraStore& store, QList<records::PlatformBackupRecord> backups) {
        store.systemBackups_ = std::move(backups);
    }
    static void setPushDelivery(VelmoraStore& store, bool enabled) {
        store.runtimeServiceConfig_.pushDeliveryEnabled = enabled;
    }
};

// Whether the identifier is the prefix and time given with the random part that cloud::Ids adds.
inline bool isGeneratedId(const QString& id, const QString& prefixAndTime) {
    static const QRegularExpression randomPart(QStringLiteral("^-[a-z2-7]{10}$"));
    return id.startsWith(prefixAndTime) && randomPart.match(id.mid(prefixAndTime.size())).hasMatch();
}

// A store on a real, access-checked data folder, with helpers to provision and sign in accounts.
class StoreFixture : public ::testing::Test {
protected:
    static constexpr const char* password = "correct horse battery";

    TempDataDir folder;
    std::unique_ptr<cloud::EmbeddedBackend> backend = folder.openChecked();
    std::unique_ptr<VelmoraStore> store = std::make_unique<VelmoraStore>(true, backend.get());
    // The owner of the backend the fixture holds now, past the access rules.
    cloud::EmbeddedOwner owner() { return cloud::EmbeddedOwner(*backend); }

    // Creates an account as velmora-admin would (staff addresses need staff = true).
    void provision(const QString& email, bool staff = false, const QString& name = {}) {
        owner().createAccount(email, password, staff, name);
    }

    // Signs the backend in directly, without the store's session logic.
    void signInBackend(const QString& email) {
        await(backend->auth().signInWithEmailAndPassword(email, password));
    }

    // Signs the backend in and sets the store's session as activation would (role from the address).
    void signIn(const QString& email) {
        signInBackend(email);
        const bool staff = email.endsWith(backend->settings().staffEmailDomain());
        StoreTestAccess::setSession(*store, email.trimmed().toLower(),
                                    staff ? records::UserRole::staff : records::UserRole::student);
    }

    // Writes documents as the backend's owner would, past the access rules.
    void seed(const cloud::Path& document, cloud::Map data) {
        cloud::WriteBatch batch;
        batch.set(document, std::move(data));
        owner().write(batch);
    }

    // Reads a document as the backend's owner would, past the access rules.
    cloud::DocumentSnapshot stored(const cloud::Path& document) { return owner().read(document); }
};
