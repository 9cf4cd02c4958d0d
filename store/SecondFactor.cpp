#include "VelmoraStore.h"

#include <stdexcept>

namespace {

// The token carries a second factor exactly when the sign-in passed one.
bool claimsShowSecondFactor(const cloud::Map& claims) {
    const cloud::Map* firebase = claims["firebase"].get<cloud::Map>();
    if (!firebase)
        return false;
    const cloud::Value* factor = firebase->find("sign_in_second_factor");
    if (!factor || factor->isNull())
        factor = firebase->find("second_factor_identifier");
    return factor && !factor->isNull();
}

// Built outside the coroutine: g++ 12 rejects some map literals inside one.
cloud::Map securityKeys(bool emailVerified, bool satisfied) {
    return cloud::Map{{"emailVerified", emailVerified},
                      {"mfaSatisfied", satisfied},
                      {"securityCheckedAt", cloud::ServerTimestamp{}}};
}

} // namespace

QCoro::Task<void> VelmoraStore::refreshCurrentStaffSecurityState() {
    if (!hasBackend() || currentRole_ != records::UserRole::staff || !backend_->auth().currentUser()) {
        mfaSatisfied_ = false;
        notifyListeners();
        co_return;
    }
    const quint64 serial = sessionSerial_;
    cloud::Auth& auth = backend_->auth();
    bool satisfied = false;
    try {
        const cloud::IdTokenResult token = co_await auth.idTokenResult(true);
        satisfied = claimsShowSecondFactor(token.claims);
        const std::optional<cloud::AuthUser> user = auth.currentUser();
        // The session ended while the token was fetched: nothing of it is recorded.
        if (serial != sessionSerial_ || !user)
            co_return;
        cloud::Map security = securityKeys(user->emailVerified, satisfied);
        cloud::Path document{QStringLiteral("staff"), user->email.trimmed().toLower()};
        co_await backend_->database().merge(std::move(document), std::move(security));
    } catch (...) {
        satisfied = false;
    }
    // A refresh that outlived its session must not decide the next one's flag.
    if (serial != sessionSerial_)
        co_return;
    mfaSatisfied_ = satisfied;
    notifyListeners();
}

QCoro::Task<std::vector<cloud::MultiFactorInfo>> VelmoraStore::loadCurrentStaffMfaFactors() {
    if (!hasBackend() || !backend_->auth().currentUser())
        co_return std::vector<cloud::MultiFactorInfo>{};
    co_return co_await backend_->auth().enrolledFactors();
}

namespace {

void requireSignedInAccount(bool backendAvailable, const std::optional<cloud::AuthUser>& user) {
    if (!backendAvailable)
        throw std::runtime_error("Velmora sign-in is not available right now.");
    if (!user)
        throw std::runtime_error("No signed-in staff account is available.");
}

} // namespace

QCoro::Task<cloud::TotpSecret> VelmoraStore::startCurrentStaffTotpEnrollment() {
    const bool available = hasBackend();
    requireSignedInAccount(available, available ? backend_->auth().currentUser() : std::nullopt);
    // The account as stored now: an address verified while the app runs counts at once.
    const std::optional<cloud::AuthUser> user = co_await backend_->auth().reload();
    requireSignedInAccount(available, user);
    if (!user->emailVerified)
        throw cloud::CloudError(
            QStringLiteral("email-not-verified"),
            QStringLiteral("Verify the staff email address before enrolling multi-factor authentication."));
    co_return co_await backend_->auth().generateTotpSecret();
}

QCoro::Task<void> VelmoraStore::completeCurrentStaffTotpEnrollment(QString code, cloud::TotpSecret secret) {
    const bool available = hasBackend();
    requireSignedInAccount(available, available ? backend_->auth().currentUser() : std::nullopt);
    // The secret is named in the call, not made inside the co_await expression.
    auto enrolment = backend_->auth().enrollTotp(std::move(secret), code.trimmed());
    co_await std::move(enrolment);
}

QCoro::Task<void> VelmoraStore::unenrollCurrentStaffMfaFactor(QString factorId) {
    const bool available = hasBackend();
    requireSignedInAccount(available, available ? backend_->auth().currentUser() : std::nullopt);
    co_await backend_->auth().unenroll(std::move(factorId));
}
