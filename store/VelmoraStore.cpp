#include "VelmoraStore.h"

#include "SeedCatalogue.h"
#include "TextHelpers.h"

#include <QPointer>

namespace {

const char* const builtInGuidanceNote =
    "Consultation times are confirmed by the Velmora team. Choose the slot that suits you best and we "
    "will follow up if anything needs to change.";

} // namespace

bool isMainAdminEmail(const QString& email) {
    const QString admin = cloud::Settings::current().mainAdminEmail();
    return !admin.isEmpty() && email.trimmed().toLower() == admin;
}

VelmoraStore::VelmoraStore(bool cloudEnabled, cloud::Backend* backend, QObject* parent)
    : QObject(parent)
    , cloudEnabled_(cloudEnabled)
    , backend_(backend) {
    // The settings in force for everything that asks outside the store (isMainAdminEmail, records).
    cloud::Settings::install(backend_ ? backend_->settings() : cloud::Settings::load());
    records::RuntimeServiceConfig::setDefaultPushWebVapidKey(
        cloud::Settings::current().value(records::RuntimeServiceConfig::defaultPushWebVapidKeySetting));
    // Built after the key is installed, so the default carries it.
    runtimeServiceConfig_ = records::RuntimeServiceConfig{};

    consultationAvailability_ = records::ConsultationAvailabilityConfig{};
    consultationAvailability_.guidanceNote = QString::fromUtf8(builtInGuidanceNote);

    // Offline the seed catalogue is all there is; the copies are the store's own.
    if (!cloudEnabled_) {
        universities_ =
            QList<records::University>(universityRepository().cbegin(), universityRepository().cend());
        accommodations_ = QList<records::AccommodationListing>(accommodationRepository().cbegin(),
                                                               accommodationRepository().cend());
        jobs_ = QList<records::JobListing>(jobsRepository().cbegin(), jobsRepository().cend());
        catalogPublished();
    }

    // The backend may outlive the store.
    if (backend_)
        backend_->auth().setSignInEndedHandler([store = QPointer<VelmoraStore>(this)] {
            if (store)
                store->endSession();
        });
}

VelmoraStore::~VelmoraStore() = default;

bool VelmoraStore::currentUserIsMainAdmin() const {
    return currentEmail_ && isMainAdminEmail(*currentEmail_);
}

bool VelmoraStore::signedInAsStaff() const {
    return currentRole_ == records::UserRole::staff && currentEmail_ && !currentEmail_->trimmed().isEmpty();
}

VelmoraStore::StaffSide VelmoraStore::actingStaffSide(const QString& studentEmail,
                                                      const QString& studentName) const {
    const QString signedIn = normalizedEmail(currentEmail_.value_or(QString()));
    if (signedIn.isEmpty())
        return StaffSide{normalizedEmail(studentEmail), studentName};
    return StaffSide{signedIn, visibleStaffName(signedIn, emailLocalPart(signedIn))};
}

std::optional<records::StaffAdvisor> VelmoraStore::staffAdvisorByEmail(const QString& email) const {
    const QString wanted = email.trimmed().toLower();
    for (const records::StaffAdvisor& advisor : staffAdvisors_)
        if (advisor.email.trimmed().toLower() == wanted)
            return advisor;
    return std::nullopt;
}

QString VelmoraStore::visibleStaffName(const std::optional<QString>& email, const QString& fallback) const {
    const QString normalized = email.value_or(QString()).trimmed().toLower();
    if (normalized.isEmpty())
        return fallback;
    if (const auto advisor = staffAdvisorByEmail(normalized))
        return advisor->name;
    return fallback;
}

QString VelmoraStore::assignedCounselorName(const records::StudentRecord& student,
                                            const QString& fallback) const {
    return student.assignedCounselor.contains(u'@') ? visibleStaffName(student.assignedCounselor, fallback)
                                                    : fallback;
}

void VelmoraStore::startDetached(QCoro::Task<void> task, const QString& source, const QString& title) {
    // The returned task is dropped on purpose: it runs to its end by itself.
    runDetached(std::move(task), source, title);
}

QCoro::Task<void> VelmoraStore::runDetached(QCoro::Task<void> task, QString source, QString title) {
    // An exception inside a task nobody awaits vanishes, so this is the one that awaits it.
    const QPointer<VelmoraStore> self(this);
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (!error || !self)
        co_return;
    try {
        co_await captureAppError(error, source, title);
    } catch (...) {
        // The capture is the last resort; there is nowhere further to report to.
    }
}
