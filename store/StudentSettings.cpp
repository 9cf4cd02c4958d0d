/*
 * Applies the changes students make to their own settings: profile, budget plan, marketing and
 * notification choices, and push alerts on this device. The update methods share one path: change
 * the record in memory, notify listeners, stop there if there is no backend, else save the student
 * and then record the change as an analytics event or audit entry. Saving comes before recording,
 * so a save that throws leaves no trace of a change that was not stored. The push methods follow
 * their own rules, since they depend on who is signed in and on the device token.
 */
#include "Formatting.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include <stdexcept>

namespace {

// Shared by the marketing and notification audit entries, so both are filed under the same target
// type.
const QString preferenceTarget = QStringLiteral("Student preference");

QString onOff(bool enabled) {
    return enabled ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

} // namespace

// Each field is overwritten, blank ones included, so the draft has to carry the full profile and
// not just the edited parts. The e-mail serves to find the record and is not changed.
void VelmoraStore::updateStudentProfile(const StudentProfileDraft& profile) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(profile.studentEmail);
    student->budgetRange = profile.budgetRange;
    student->countryOfOrigin = profile.countryOfOrigin;
    student->currentCity = profile.currentCity;
    student->intake = profile.intake;
    student->name = profile.name;
    student->phone = profile.phone;
    student->studyInterest = profile.studyInterest;
    // One notification after the seven assignments covers the whole edit.
    notifyListeners();
}

// The in-memory half is done by updateStudentProfile, which runs before the first suspension.
QCoro::Task<void> VelmoraStore::updateStudentProfileAndSync(StudentProfileDraft profile) {
    const QString email = normalizedEmail(profile.studentEmail);
    updateStudentProfile(profile);
    // Without a backend the edit still stands in memory; just the save and the analytics event are
    // left out.
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*studentByEmail(email));
    records::TextMap context;
    context.set(QStringLiteral("studentEmail"), email);
    co_await trackAnalyticsEventAndSync(QStringLiteral("Profile"), QStringLiteral("Student profile saved"),
                                        QStringLiteral("profile_updated"), std::move(context));
}

// The planner is saved before the live update and the audit entry are written, so a failure in
// either of those cannot lose the new figures.
QCoro::Task<void> VelmoraStore::updateStudentBudgetPlannerAndSync(QString studentEmail,
                                                                  records::BudgetPlannerProfile planner) {
    const QString email = normalizedEmail(studentEmail);
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(email);
    student->budgetPlanner = planner;
    notifyListeners();
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*student);
    const LiveUpdateDraft update{
        .studentEmail = email,
        .title = QStringLiteral("Budget planner updated"),
        .detail = QStringLiteral("Your study budget plan now tracks tuition, living, deposit, visa, and "
                                 "scholarship targets."),
    };
    // Adds the entry to the same student record and saves that record again.
    co_await addStudentLiveUpdateAndSync(update);
    // The scholarship target is not subtracted but reported beside the total: 12,000 tuition,
    // 9,000 living, 3,000 deposit and 500 visa give 24,500, whatever the target is.
    const double total = planner.tuitionFee + planner.livingCost + planner.depositAmount + planner.visaCost;
    const AuditTrailDraft audit{
        .action = QStringLiteral("Updated budget planner"),
        .detail = QStringLiteral("Planner total ") + formatMoneyAmount(total) +
                  QStringLiteral(" with scholarship target ") + formatMoneyAmount(planner.scholarshipTarget) +
                  u'.',
        .targetLabel = student->name,
        .targetType = QStringLiteral("Student planner"),
        .actorEmail = email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
}

// The audit entry names the student as both target and actor, since the choice is recorded as the
// student's own.
QCoro::Task<void> VelmoraStore::updateStudentMarketingPreferenceAndSync(QString studentEmail, bool optIn) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    student->marketingOptIn = optIn;
    notifyListeners();
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*student);
    const AuditTrailDraft audit{
        .action = optIn ? QStringLiteral("Enabled marketing preference")
                        : QStringLiteral("Disabled marketing preference"),
        .detail = QStringLiteral("Marketing preference is now ") + onOff(optIn) + u'.',
        .targetLabel = student->name,
        .targetType = preferenceTarget,
        .actorEmail = student->email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
}

// Replaces the whole preference profile, so the caller must pass the settings that stay the same
// as well.
QCoro::Task<void> VelmoraStore::updateStudentNotificationPreferencesAndSync(
    QString studentEmail, records::NotificationPreferenceProfile preferences) {
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(studentEmail);
    student->notificationPreferences = preferences;
    notifyListeners();
    if (!hasBackend())
        co_return;
    co_await saveStudentToCloud(*student);
    // The detail spells out just the push and e-mail switches, although the other preferences were
    // replaced along with them.
    const AuditTrailDraft audit{
        .action = QStringLiteral("Updated notification preferences"),
        .detail = QStringLiteral("Alert routing was updated. Push ") + onOff(preferences.pushEnabled) +
                  QStringLiteral(", email ") + onOff(preferences.emailEnabled) + u'.',
        .targetLabel = student->name,
        .targetType = preferenceTarget,
        .actorEmail = student->email,
        .actorLabel = student->name,
    };
    co_await appendAuditTrailAndSync(audit);
}

// Ends in an exception on every path; the sign-in state only selects the message. The co_return
// after the throw is never reached, but it makes this function a coroutine, so the exception is
// kept in the task and reaches the caller when it awaits the task, not at the call itself.
QCoro::Task<void> VelmoraStore::enablePushOnCurrentDevice() {
    // The test for a present e-mail comes before its dereference, and short-circuiting keeps that
    // order necessary.
    const bool signedInStudent = hasBackend() && currentRole_ == records::UserRole::student &&
                                 currentEmail_ && !currentEmail_->trimmed().isEmpty();
    // This desktop has no push service, so nothing is ever registered.
    throw std::runtime_error(signedInStudent
                                 ? "This device type does not support Velmora push alerts yet."
                                 : "Push alerts are only available to signed-in students right now.");
    co_return;
}

// Returns quietly when no student is signed in, where enabling would throw: there is nothing to
// turn off.
QCoro::Task<void> VelmoraStore::disablePushOnCurrentDevice() {
    if (!hasBackend() || currentRole_ != records::UserRole::student || !currentEmail_ ||
        currentEmail_->trimmed().isEmpty())
        co_return;
    const std::shared_ptr<records::StudentRecord> student = studentByEmail(*currentEmail_);
    // The token remembered in this session is preferred; the messaging service is asked only if
    // there is none.
    std::optional<QString> token = devicePushToken_;
    if (!token) {
        // A failed request reaches the caller with nothing changed.
        token = co_await backend_->messaging().getToken();
    }
    // A missing or blank token skips the removal below, but the push preference is still switched
    // off and saved.
    const QString trimmed = token.value_or(QString()).trimmed();
    if (!trimmed.isEmpty()) {
        // Matches on the token, so subscriptions held under other tokens stay in the record.
        student->pushSubscriptions.removeIf([&](const records::PushSubscriptionRecord& subscription) {
            return subscription.token == trimmed;
        });
        // Forgotten before the delete request is awaited, so a failed request does not leave the
        // old token cached.
        devicePushToken_.reset();
        try {
            co_await backend_->messaging().deleteToken();
        } catch (...) {
            // The registration is gone from the student record either way.
        }
    }
    // Changing a copy of the stored profile keeps the other preferences as they were.
    records::NotificationPreferenceProfile preferences = student->notificationPreferences;
    preferences.pushEnabled = false;
    student->notificationPreferences = preferences;
    co_await saveStudentToCloud(*student);
    // Set once the save has succeeded; an exception from the save leaves the former message in
    // place.
    pushStatusMessage_ = QStringLiteral("Push alerts were disabled on this device.");
    records::TextMap context;
    context.set(QStringLiteral("platform"), QStringLiteral("windows"));
    co_await trackAnalyticsEventAndSync(QStringLiteral("Push"), QStringLiteral("Device push disabled"),
                                        QStringLiteral("push_disabled"), std::move(context));
    notifyListeners();
}
