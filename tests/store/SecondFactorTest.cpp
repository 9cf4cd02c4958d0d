/*
 * Takes staff accounts through authenticator enrolment, sign-in with the second factor and
 * removal, and checks when the store counts the session as satisfied. Enrolment needs a signed-in
 * account with a verified address, and a new factor counts only after signing in again with it.
 * That sign-in first fails with a challenge, which is resolved with a code before
 * finalizeStaffSignIn() completes the store's session. Codes are computed from the secret and a
 * fixed clock that moves one step for each code, so the order of calls decides which code is
 * valid.
 */
#include "StoreFixture.h"

#include "cloud/Clock.h"
#include "cloud/Totp.h"

#include <functional>
#include <stdexcept>

using namespace records;

namespace {

class KeepSettings {
    cloud::ScopedSettings keep_{cloud::Settings::current()};
};

const QString staffEmail = QStringLiteral("lee@velmora.example");
const QString otherStaffEmail = QStringLiteral("kim@velmora.example");
// Before the fixed times of the other store tests, whose identifiers follow their clocks.
constexpr qint64 startSeconds = 1'760'000'000;

// Turns the outcome of a call into text that can be compared. A CloudError is caught first and
// keeps its code in front, as in "email-not-verified: Verify the staff…"; other exceptions give
// only their readable message. Callers interested in the code alone cut the text at the first
// colon. A call that does not throw gives "(no error)", so a missing failure shows up in the
// comparison.
QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const cloud::CloudError& e) {
        return e.code() + QStringLiteral(": ") + readableAuthError(e);
    } catch (const std::exception& e) {
        return readableUnexpectedError(e);
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(SecondFactorOffline, refreshIsFalseFactorsEmptyAndEnrolmentRefused) {
    KeepSettings keep;
    VelmoraStore store(false, nullptr);
    int notifications = 0;
    QObject::connect(&store, &VelmoraStore::changed, [&] { ++notifications; });
    // With a staff session in place, the refusals below come from the missing backend and not from
    // a missing user.
    StoreTestAccess::setSession(store, staffEmail, UserRole::staff);

    await(store.refreshCurrentStaffSecurityState());
    EXPECT_FALSE(store.mfaSatisfied());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(await(store.loadCurrentStaffMfaFactors()).empty());
    const QString unavailable = QStringLiteral("Velmora sign-in is not available right now.");
    EXPECT_EQ(failureOf([&] { await(store.startCurrentStaffTotpEnrollment()); }), unavailable);
    EXPECT_EQ(failureOf([&] {
                  await(store.completeCurrentStaffTotpEnrollment("123456", cloud::TotpSecret{"AAAA"}));
              }),
              unavailable);
    EXPECT_EQ(failureOf([&] { await(store.unenrollCurrentStaffMfaFactor("factor")); }), unavailable);
}

class SecondFactorTest : public StoreFixture {
protected:
    KeepSettings keep_;
    // The clock counts in microseconds, hence the factor on the seconds.
    cloud::FixedClock clock_{startSeconds * 1'000'000};
    cloud::ScopedClock useClock_{clock_};

    void verify(const QString& email) {
        owner().setVerified(email);
    }

    // The code an authenticator app shows now, a step later than the last one used.
    QString nextCode(const QString& secret) {
        // Each call moves the shared clock, so a code used to enrol is not offered again at the
        // next sign-in. Call it right before the code is used: a later call makes the earlier code
        // an old one.
        clock_.advance(qint64(cloud::Totp::stepSeconds) * 1'000'000);
        return cloud::Totp::code(cloud::Totp::decodeSecret(secret), clock_.nowMicros() / 1'000'000);
    }

    // Provisions a verified staff member with an enrolled authenticator and leaves nobody signed in.
    QString enrolledStaff(const QString& email) {
        provision(email, true);
        // Has to come before the enrolment, which is refused while the address is unverified.
        verify(email);
        await(store->signInStaff(email, password));
        const cloud::TotpSecret secret = await(store->startCurrentStaffTotpEnrollment());
        await(store->completeCurrentStaffTotpEnrollment(nextCode(secret.secretKey), secret));
        await(store->signOut());
        // The secret is the only means of computing later codes, so the caller has to keep it.
        return secret.secretKey;
    }

    // The staff sign-in page's road through the challenge.
    void signInWithSecondFactor(const QString& email, const QString& secret) {
        try {
            await(store->signInStaff(email, password));
            // FAIL() and ASSERT_EQ leave only this helper, not the test that called it. The
            // session is then not finalized, and the caller's own checks go on to fail.
            FAIL() << "the sign-in did not ask for the second factor";
        } catch (const cloud::MultiFactorError& challenge) {
            ASSERT_EQ(challenge.resolver().hints().size(), 1u);
            await(challenge.resolver().resolveSignIn(challenge.resolver().hints()[0].uid, nextCode(secret)));
        }
        // Resolving the challenge signs in at the backend only; this step brings the store's
        // session up to date.
        await(store->finalizeStaffSignIn(email));
    }
};

TEST_F(SecondFactorTest, enrolmentThenSignInWithTheFactorSatisfiesTheSession) {
    provision(staffEmail, true);
    verify(staffEmail);
    await(store->signInStaff(staffEmail, password));
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_TRUE(await(store->loadCurrentStaffMfaFactors()).empty());

    const cloud::TotpSecret secret = await(store->startCurrentStaffTotpEnrollment());
    EXPECT_TRUE(secret.generateQrCodeUrl(staffEmail, "Velmora").startsWith("otpauth://totp/"));
    // The code as typed, with blanks around it.
    await(store->completeCurrentStaffTotpEnrollment("  " + nextCode(secret.secretKey) + " ", secret));
    const auto factors = await(store->loadCurrentStaffMfaFactors());
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_EQ(factors[0].factorId, "totp");

    // A new factor counts only from the next sign-in with it.
    await(store->refreshCurrentStaffSecurityState());
    // The running session began with the password alone, so refreshing it cannot satisfy the
    // check.
    EXPECT_FALSE(store->mfaSatisfied());

    await(store->signOut());
    signInWithSecondFactor(staffEmail, secret.secretKey);
    EXPECT_TRUE(store->mfaSatisfied());
    EXPECT_EQ(store->currentRole(), UserRole::staff);
    // Signing in also records the result in the staff document, under the member's address.
    const cloud::DocumentSnapshot document = stored(cloud::Path{"staff", staffEmail});
    EXPECT_EQ(document.data["mfaSatisfied"], cloud::Value(true));
    EXPECT_EQ(document.data["emailVerified"], cloud::Value(true));
    // get() yields a null pointer when the value is not of the requested type, so this checks that
    // a real timestamp was stored.
    EXPECT_NE(document.data["securityCheckedAt"].get<cloud::Timestamp>(), nullptr);

    await(store->unenrollCurrentStaffMfaFactor(factors[0].uid));
    EXPECT_TRUE(await(store->loadCurrentStaffMfaFactors()).empty());
    EXPECT_EQ(
        failureOf([&] { await(store->unenrollCurrentStaffMfaFactor(factors[0].uid)); }).section(':', 0, 0),
        "mfa-info-not-found");

    await(store->signOut());
    EXPECT_FALSE(store->mfaSatisfied());
}

TEST_F(SecondFactorTest, enrolmentChecksTheAccountFirst) {
    const QString noUser = QStringLiteral("No signed-in staff account is available.");
    EXPECT_EQ(failureOf([&] { await(store->startCurrentStaffTotpEnrollment()); }), noUser);
    EXPECT_EQ(failureOf([&] {
                  await(store->completeCurrentStaffTotpEnrollment("123456", cloud::TotpSecret{"AAAA"}));
              }),
              noUser);
    EXPECT_EQ(failureOf([&] { await(store->unenrollCurrentStaffMfaFactor("factor")); }), noUser);
    // Loading the factors differs from the three calls above: with nobody signed in it gives an
    // empty list instead of an error.
    EXPECT_TRUE(await(store->loadCurrentStaffMfaFactors()).empty());

    provision(staffEmail, true);
    await(store->signInStaff(staffEmail, password));
    EXPECT_EQ(
        failureOf([&] { await(store->startCurrentStaffTotpEnrollment()); }),
        "email-not-verified: Verify the staff email address before enrolling multi-factor authentication.");
    // Verified as velmora-admin does it, while the session runs: enrolment reads the account again.
    verify(staffEmail);
    const cloud::TotpSecret secret = await(store->startCurrentStaffTotpEnrollment());
    EXPECT_EQ(failureOf([&] {
                  // The letter makes sure the code can never match by chance, whatever the secret.
                  await(store->completeCurrentStaffTotpEnrollment("000000x", secret));
              }).section(':', 0, 0),
              "invalid-verification-code");

    // A sign-in ended elsewhere (a new password) leaves nobody to enrol.
    owner().setPassword(staffEmail, "another secret");
    EXPECT_EQ(failureOf([&] { await(store->startCurrentStaffTotpEnrollment()); }), noUser);
    // The failed attempt also clears the backend's user, so the ended sign-in is not left looking
    // active.
    EXPECT_FALSE(backend->auth().currentUser());
}

TEST_F(SecondFactorTest, studentSessionsAreNeverSatisfiedAndStillNotify) {
    provision("ana@student.example");
    await(store->signInStudent("ana@student.example", password));
    // Connected after the sign-in, so only the refresh is counted.
    int notifications = 0;
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { ++notifications; });
    await(store->refreshCurrentStaffSecurityState());
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_EQ(notifications, 1);
}

TEST_F(SecondFactorTest, aRejectedSecurityWriteLeavesTheFlagFalse) {
    // Signed in with a factor, but the account is not provisioned as staff: its staff document is refused.
    const QString ghost = QStringLiteral("ghost@velmora.example");
    provision(ghost);
    verify(ghost);
    signInBackend(ghost);
    // Tells the store that this is a staff session, although the account was provisioned without
    // the staff flag.
    StoreTestAccess::setSession(*store, ghost, UserRole::staff);
    const cloud::TotpSecret secret = await(backend->auth().generateTotpSecret());
    await(backend->auth().enrollTotp(secret, nextCode(secret.secretKey)));
    // The factor was enrolled in a session begun without it, so a second sign-in is needed for the
    // token to carry it.
    await(backend->auth().signOut());
    try {
        signInBackend(ghost);
    } catch (const cloud::MultiFactorError& challenge) {
        await(challenge.resolver().resolveSignIn(challenge.resolver().hints()[0].uid,
                                                 nextCode(secret.secretKey)));
    }
    const cloud::IdTokenResult token = await(backend->auth().idTokenResult(true));
    // Confirms the premise: without this claim the flag would be false for lack of a factor, and
    // the refused write would not be tested at all.
    ASSERT_TRUE(token.claims["firebase"].get<cloud::Map>()->contains("sign_in_second_factor"));

    await(store->refreshCurrentStaffSecurityState());
    EXPECT_FALSE(store->mfaSatisfied());
}

TEST_F(SecondFactorTest, aRefreshThatOutlivesItsSessionIsDropped) {
    const QString secret = enrolledStaff(staffEmail);
    provision(otherStaffEmail, true);
    signInWithSecondFactor(staffEmail, secret);
    ASSERT_TRUE(store->mfaSatisfied());

    // Whoever is shown must never be flagged with the previous member's second factor.
    bool wrongFlagShown = false;
    // Watches every notification, because a wrong flag shown briefly and then corrected would
    // escape the checks at the end. Once set, the variable stays set.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] {
        wrongFlagShown =
            wrongFlagShown || (store->currentEmail() == otherStaffEmail && store->mfaSatisfied());
    });
    // A QCoro task starts running when it is created, so the refresh is already under way for the
    // first member when the second sign-in begins. The sign-in is awaited first, so the refresh
    // may finish under another member's session; its result must then be discarded.
    QCoro::Task<void> stale = store->refreshCurrentStaffSecurityState();
    QCoro::Task<void> next = store->signInStaff(otherStaffEmail, password);
    await(std::move(next));
    await(std::move(stale));

    EXPECT_EQ(store->currentEmail(), otherStaffEmail);
    EXPECT_FALSE(store->mfaSatisfied());
    EXPECT_FALSE(wrongFlagShown);
}
