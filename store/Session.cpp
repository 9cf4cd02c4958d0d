/*
 * Runs a session from start-up to sign-out: restores a stored sign-in, decides the role from the
 * address, loads the data that role needs and clears the state at the end. Start-up reaches
 * activateSession through restoreSession; activation loads the shared data first and the student
 * or staff data afterwards, each group side by side. Other tasks may be suspended while the
 * session changes, so sessionSerial_ is raised when a session starts, fails to restore or ends,
 * which lets a slow task notice that it is out of date.
 */
#include "VelmoraStore.h"

#include "TextHelpers.h"

#include "records/MapReader.h"

#include "cloud/Clock.h"

#include <QDebug>

#include <vector>

namespace {

// The address becomes the document identifier unchanged, so it must arrive trimmed and in lower
// case; otherwise one person could end up with two documents.
cloud::Path staffDocument(const QString& email) {
    return cloud::Path{QStringLiteral("staff"), email};
}

// Map literals are built outside coroutines: g++ 12 rejects some of them inside one.
cloud::Map presenceKeys(bool online) {
    return cloud::Map{{"isOnline", online},
                      {"lastSeenAt", cloud::ServerTimestamp{}},
                      {"updatedAt", cloud::ServerTimestamp{}}};
}

// A stored value of the wrong kind throws here.
cloud::Map profileKeys(const cloud::Map& stored, const QString& displayName, const QString& email) {
    // Stored names, specialty and availability win over the fallbacks, so signing in does not
    // reset them. The online flag, the role and the timestamps are written afresh.
    return cloud::Map{
        {"email", email},
        {"displayName", records::readText(stored, "displayName", displayName)},
        {"name", records::readText(stored, "name", displayName)},
        {"specialty", records::readText(stored, "specialty", QStringLiteral("Admissions"))},
        {"isAvailable", records::readBool(stored, "isAvailable", true)},
        {"isOnline", true},
        {"role", "staff"},
        {"lastSeenAt", cloud::ServerTimestamp{}},
        {"updatedAt", cloud::ServerTimestamp{}},
    };
}

// Every task is already running; this only waits for each to end.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
    // Waiting one after another takes about as long as the slowest task. An exception would leave
    // the loop early, which is why the callers pass tasks wrapped in runSessionBootstrapTask.
    for (QCoro::Task<void>& task : tasks)
        co_await std::move(task);
}

} // namespace

QCoro::Task<void> VelmoraStore::bootstrap() {
    co_await loadRuntimeServiceConfigFromCloud();
    co_await loadTestimonialsFromCloud();
    co_await loadIncidentsFromCloud();
    co_await loadEventsFromCloud();
    co_await restoreSession();
    // restoreSession has set sessionReady_ by now, so whoever waits for that flag does not wait
    // for this load.
    co_await loadSupportRoutingConfig();
}

QCoro::Task<void> VelmoraStore::restoreSession() {
    if (hasBackend()) {
        const std::optional<cloud::AuthUser> user = backend_->auth().currentUser();
        if (user && !user->email.trimmed().isEmpty()) {
            // C++ forbids co_await inside a catch handler, so the exception is kept here and
            // handled after the block; signOut does the same.
            std::exception_ptr failure;
            try {
                co_await activateSession(user->email);
                co_await trackAnalyticsEventAndSync(QStringLiteral("Auth"),
                                                    QStringLiteral("Session restored"),
                                                    QStringLiteral("session_restored"));
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // Nothing else would end the start-up page's wait: record the failure, leave the backend
                // signed out so the next start does not fail the same way, and show the gateway.
                co_await captureAppError(failure, QStringLiteral("restoreSession"),
                                         QStringLiteral("Session restore failed"));
                try {
                    co_await backend_->auth().signOut();
                } catch (...) {
                    // The in-memory sign-in is gone already; the stored one expires with its token.
                }
                // Makes a second-factor refresh still under way discard its result: started at
                // serial 4, it finds 5 and leaves mfaSatisfied_ alone.
                ++sessionSerial_;
                mfaSatisfied_ = false;
                currentRole_.reset();
                currentEmail_.reset();
            }
        } else {
            currentRole_.reset();
            currentEmail_.reset();
        }
    }
    // Reached with a restored session, after a handled failure, with nobody signed in and without
    // a backend.
    sessionReady_ = true;
    notifyListeners();
}

QCoro::Task<void> VelmoraStore::runSessionBootstrapTask(QCoro::Task<void> task, QString label) {
    try {
        // Swallowing the failure keeps one broken load from ending the activation or the loads
        // beside it; the label only marks the log line.
        co_await std::move(task);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Session bootstrap failed for ") + label + QStringLiteral(": ") +
                                  errorText(std::current_exception());
    }
}

QCoro::Task<void> VelmoraStore::activateSession(QString email) {
    const QString address = email.trimmed().toLower();
    // A new session has passed no second factor until its own refresh says so.
    ++sessionSerial_;
    mfaSatisfied_ = false;
    currentEmail_ = address;
    const QString staffDomain = cloud::Settings::current().staffEmailDomain().trimmed().toLower();
    // The test for an empty domain is essential: every text ends with the empty text, so without
    // it every address would become staff.
    const bool staff = !staffDomain.isEmpty() && address.endsWith(staffDomain);
    currentRole_ = staff ? records::UserRole::staff : records::UserRole::student;
    narrowCatalogToReader();

    const QString shared = QStringLiteral("shared session data");
    std::vector<QCoro::Task<void>> sharedTasks;
    // Each call starts its load at once; the four are waited for together before the student or
    // staff loads begin.
    sharedTasks.push_back(runSessionBootstrapTask(loadRuntimeServiceConfigFromCloud(), shared));
    sharedTasks.push_back(runSessionBootstrapTask(loadConsultationAvailabilityFromCloud(), shared));
    sharedTasks.push_back(runSessionBootstrapTask(loadBroadcastsFromCloud(), shared));
    sharedTasks.push_back(runSessionBootstrapTask(loadTestimonialsFromCloud(), shared));
    co_await awaitAll(std::move(sharedTasks));

    if (!staff) {
        ensureStudent(address);
        const QString label = QStringLiteral("student session data");
        std::vector<QCoro::Task<void>> tasks;
        tasks.push_back(runSessionBootstrapTask(loadStudentFromCloud(address), label));
        tasks.push_back(runSessionBootstrapTask(loadStaffAdvisorsFromCloud(), label));
        tasks.push_back(runSessionBootstrapTask(loadConsultationsForStudentFromCloud(address), label));
        tasks.push_back(runSessionBootstrapTask(loadSupportCasesForStudentFromCloud(address), label));
        tasks.push_back(runSessionBootstrapTask(loadEventsFromCloud(), label));
        tasks.push_back(runSessionBootstrapTask(loadReferralsFromCloud(), label));
        co_await awaitAll(std::move(tasks));
        co_return;
    }

    QString displayName;
    if (hasBackend())
        if (const auto& user = backend_->auth().currentUser())
            displayName = user->displayName.trimmed();
    if (displayName.isEmpty())
        displayName = QString::fromUtf8(staffNameFallback);
    // These two writes are not wrapped: a failure leaves activateSession before the staff loads
    // start, and restoreSession then undoes the session.
    co_await saveStaffProfileToCloud(displayName, address);
    co_await markStaffPresence(address, true);

    const QString label = QStringLiteral("staff session data");
    std::vector<QCoro::Task<void>> tasks;
    tasks.push_back(runSessionBootstrapTask(loadStaffAdvisorsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadStudentsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadConsultationsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadSupportCasesFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadLeadsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadReferralsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadEventsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadStaffTasksFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadAuditTrailFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadIncidentsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadAppErrorsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadAnalyticsEventsFromCloud(), label));
    tasks.push_back(runSessionBootstrapTask(loadSystemBackupsFromCloud(), label));
    // Needs the role and the serial set above: it returns early for anybody but staff and compares
    // the serial after its own waits.
    tasks.push_back(runSessionBootstrapTask(refreshCurrentStaffSecurityState(), label));
    co_await awaitAll(std::move(tasks));
}

QCoro::Task<void> VelmoraStore::markStaffPresence(QString email, bool online) {
    const QString address = email.trimmed().toLower();
    // Only the first match is changed, and the loop ends right after the listeners ran, so it does
    // not step on through a list they may have altered.
    for (records::StaffAdvisor& advisor : staffAdvisors_) {
        if (advisor.email.trimmed().toLower() != address)
            continue;
        records::StaffAdvisor updated = advisor;
        updated.isOnline = online;
        updated.lastSeenAt = cloud::Clock::dateTime();
        advisor = updated;
        notifyListeners();
        break;
    }
    if (!hasBackend())
        co_return;
    co_await backend_->database().merge(staffDocument(address), presenceKeys(online));
}

QCoro::Task<void> VelmoraStore::saveStaffProfileToCloud(QString displayName, QString email) {
    if (!hasBackend())
        co_return;
    cloud::Database& database = backend_->database();
    // Read first, so that the merge writes the stored values back and uses the fallbacks only
    // where there are none.
    const cloud::DocumentSnapshot stored = co_await database.get(staffDocument(email));
    const cloud::Map data = stored.exists ? stored.data : cloud::Map{};
    // A stored value of the wrong kind fails the activation.
    cloud::Map profile = profileKeys(data, displayName, email);
    co_await database.merge(staffDocument(email), std::move(profile));
}

QCoro::Task<void> VelmoraStore::signOut() {
    if (currentRole_ == records::UserRole::staff && currentEmail_) {
        std::exception_ptr failure;
        try {
            // Must come before endSession, which clears the role and the address this write
            // depends on.
            co_await markStaffPresence(*currentEmail_, false);
        } catch (...) {
            failure = std::current_exception();
        }
        // A presence document that cannot be written must not keep anybody signed in.
        if (failure)
            co_await captureAppError(failure, QStringLiteral("signOut"),
                                     QStringLiteral("Staff presence update failed"));
    }
    if (hasBackend())
        co_await backend_->auth().signOut();
    endSession();
}

void VelmoraStore::endSession() {
    ++sessionSerial_;
    pushStatusMessage_.reset();
    devicePushToken_.reset();
    mfaSatisfied_ = false;
    currentRole_.reset();
    currentEmail_.reset();
    savedStudentDocuments_.clear();
    narrowCatalogToReader();
    // Having nobody signed in is a settled state too, so nothing goes back to waiting.
    sessionReady_ = true;
    notifyListeners();
}
