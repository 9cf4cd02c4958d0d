/*
 * Brings three cloud settings documents into the store's memory: the runtime service switches, the
 * support routing and the consultation availability. Each loader reads its document, copies what
 * it finds into members and then notifies the listeners, also when the backend is absent or the
 * read fails. Only the runtime switches are written from here, by merging into the same document
 * they were read from.
 */
#include "VelmoraStore.h"

#include "cloud/Clock.h"

namespace {

cloud::Path runtimeServicesDocument() {
    return cloud::Path{QStringLiteral("publicConfig"), QStringLiteral("runtimeServices")};
}

} // namespace

QCoro::Task<void> VelmoraStore::loadRuntimeServiceConfigFromCloud() {
    if (!hasBackend()) {
        notifyListeners();
        co_return;
    }
    try {
        const cloud::DocumentSnapshot snapshot = co_await backend_->database().get(runtimeServicesDocument());
        // A missing document is parsed as an empty map, so the switches fall to what fromMap gives
        // for absent keys.
        const records::RuntimeServiceConfig read =
            records::RuntimeServiceConfig::fromMap(snapshot.exists ? snapshot.data : cloud::Map{});

        // Push delivery is always on in force, whatever the document says.
        records::RuntimeServiceConfig inForce = read;
        // With delivery stored as false and a key of blanks, the switch becomes true and the
        // default key is used; a key with text in it is kept exactly as stored.
        if (!read.pushDeliveryEnabled) {
            inForce.pushDeliveryEnabled = true;
            inForce.pushWebVapidKey = read.pushWebVapidKey.trimmed().isEmpty()
                                          ? records::RuntimeServiceConfig::defaultPushWebVapidKey()
                                          : read.pushWebVapidKey;
        }
        runtimeServiceConfig_ = inForce;

        // The main administrator's session writes the forced switches back; nobody waits for it.
        if (currentUserIsMainAdmin() && (inForce.pushDeliveryEnabled != read.pushDeliveryEnabled ||
                                         inForce.pushWebVapidKey != read.pushWebVapidKey))
            startDetached(updateRuntimeServiceConfigAndSync(inForce), QString::fromUtf8(guardedZoneSource),
                          QString::fromUtf8(guardedZoneTitle));
    } catch (...) {
        // The switches in force stay as they were.
    }
    notifyListeners();
}

// The config is taken by value because the detached call from the loader can outlive the local it
// was given.
QCoro::Task<void> VelmoraStore::updateRuntimeServiceConfigAndSync(records::RuntimeServiceConfig config) {
    config.updatedAt = cloud::Clock::dateTime();
    // Memory changes before the cloud does: a merge that fails throws to the awaiting caller and
    // leaves the new value in force.
    runtimeServiceConfig_ = config;
    notifyListeners();

    // For anybody but the main administrator the change stays in memory.
    if (!hasBackend() || !currentEmail_ || !isMainAdminEmail(*currentEmail_))
        co_return;
    cloud::Map data = config.toMap();
    co_await backend_->database().merge(runtimeServicesDocument(), std::move(data));
}

QCoro::Task<void> VelmoraStore::loadSupportRoutingConfig() {
    if (!hasBackend()) {
        notifyListeners();
        co_return;
    }
    try {
        cloud::Path document{QStringLiteral("settings"), QStringLiteral("supportRouting")};
        const cloud::DocumentSnapshot snapshot = co_await backend_->database().get(std::move(document));
        if (snapshot.exists) {
            const QString mode =
                records::readText(snapshot.data, "assignmentMode", QStringLiteral("workloadBased"));
            // Case and outer blanks do not matter: " RoundRobin " selects roundRobin, while any
            // other text selects workloadBased.
            supportAssignmentMode_ = mode.trimmed().toLower() == QLatin1String("roundrobin")
                                         ? records::SupportAssignmentMode::roundRobin
                                         : records::SupportAssignmentMode::workloadBased;
            // A document without this key clears an earlier address; a missing document leaves
            // both members alone.
            if (records::present(snapshot.data, "lastAssignedStaffEmail"))
                lastAssignedStaffEmail_ = records::readText(snapshot.data, "lastAssignedStaffEmail");
            else
                lastAssignedStaffEmail_.reset();
        }
    } catch (...) {
        // Whatever was read before the failure stays applied.
    }
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::loadConsultationAvailabilityFromCloud() {
    if (hasBackend()) {
        try {
            cloud::Path document{QStringLiteral("publicConfig"), QStringLiteral("consultationAvailability")};
            const cloud::DocumentSnapshot snapshot = co_await backend_->database().get(std::move(document));
            if (snapshot.exists)
                consultationAvailability_ = records::ConsultationAvailabilityConfig::fromMap(snapshot.data);
        } catch (...) {
            // The availability in force stays.
        }
    }
    notifyListeners();
}
