/*
 * Drives the store's writers for a student's own settings (profile, budget planner, marketing
 * choice, alert switches and push on this device) and compares what each leaves behind. A test
 * signs in, calls a writer, then checks the in-memory student, the stored document and the ordered
 * list of writes. Each takeWrites call hands back the writes since the previous one, so a call
 * left out or added shifts what the next comparison sees. The later tests repeat the writers with
 * a store that has no backend, with the wrong kind of session and with a failing save.
 */
#include "ChainFixture.h"

#include "store/Formatting.h"

#include "records/MapReader.h"

using cloud::Path;

namespace {

// Both sentences are compared for equality with the store's failure text, so rewording them in the
// store means changing them here too.
const QString unsupported = QStringLiteral("This device type does not support Velmora push alerts yet.");
const QString studentsOnly =
    QStringLiteral("Push alerts are only available to signed-in students right now.");

class StudentSettingsTest : public ChainFixture {
protected:
    // Looks the student up again on each call. The pointer leads to the store's own record, so a
    // test can also use it to set up state.
    std::shared_ptr<records::StudentRecord> ann() { return store->studentByEmail(student); }
    VelmoraStore::StudentProfileDraft profile() {
        // The address carries spaces and capitals on purpose: the save must still land on the
        // record of the plain address. Designated initialisers have to follow the declaration
        // order of the draft's fields.
        return {.studentEmail = " Ann@Example.com ",
                .budgetRange = "GBP 20-30k",
                .countryOfOrigin = "Kenya",
                .currentCity = "Nairobi",
                .intake = "September 2027",
                .name = "Ann Wanjiru",
                .phone = "+254 700 000000",
                .studyInterest = "Law"};
    }
};

} // namespace

TEST_F(StudentSettingsTest, eachWriterLeavesItsOwnTrail) {
    signInStudent();
    takeWrites();
    await(store->updateStudentProfileAndSync(profile()));
    EXPECT_EQ(ann()->name, "Ann Wanjiru");
    EXPECT_EQ(ann()->intake, "September 2027");
    EXPECT_EQ(records::readText(studentDocument(), "studyInterest"), "Law");
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set appAnalytics"}))
        << "the profile: analytics only";
    EXPECT_EQ(store->analyticsEvents().first().type, "profile_updated");
    EXPECT_EQ(store->analyticsEvents().first().label, "Student profile saved");

    records::BudgetPlannerProfile planner;
    planner.tuitionFee = 12000;
    planner.livingCost = 9000;
    planner.depositAmount = 2000;
    planner.visaCost = 500;
    planner.scholarshipTarget = 1000;
    planner.monthlyBudget = 800;
    planner.accommodationBudget = 650;
    await(store->updateStudentBudgetPlannerAndSync(student, planner));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "set auditTrail"}))
        << "the planner: its save, a live update with its save, an audit entry";
    EXPECT_EQ(ann()->liveUpdates.first().title, "Budget planner updated");
    // The total is tuition, living cost, deposit and visa: 12000 + 9000 + 2000 + 500 = 23500. The
    // scholarship target is named beside it but not subtracted, and the two monthly figures stay
    // out of the sum.
    EXPECT_EQ(store->auditTrail().first().detail, "Planner total " + formatMoneyAmount(23500) +
                                                      " with scholarship target " + formatMoneyAmount(1000) +
                                                      ".");
    EXPECT_EQ(store->auditTrail().first().targetType, "Student planner");
    EXPECT_EQ(store->auditTrail().first().actorEmail, student);

    await(store->updateStudentMarketingPreferenceAndSync(student, true));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set auditTrail"}));
    EXPECT_EQ(store->auditTrail().first().action, "Enabled marketing preference");
    EXPECT_EQ(store->auditTrail().first().detail, "Marketing preference is now enabled.");
    await(store->updateStudentMarketingPreferenceAndSync(student, false));
    EXPECT_EQ(store->auditTrail().first().action, "Disabled marketing preference");
    // Drops the writes of switching the preference off, so the next comparison sees the alert
    // switches alone.
    takeWrites();

    records::NotificationPreferenceProfile switches;
    switches.pushEnabled = true;
    switches.emailEnabled = false;
    switches.offerAlerts = false;
    await(store->updateStudentNotificationPreferencesAndSync(student, switches));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set auditTrail"}));
    EXPECT_EQ(store->auditTrail().first().detail, "Alert routing was updated. Push enabled, email disabled.");
    // Compares the whole profile, which also covers offerAlerts, a switch the audit sentence does
    // not mention.
    EXPECT_EQ(ann()->notificationPreferences, switches);
    EXPECT_EQ(store->analyticsEvents().size(), 1) << "only the profile records analytics";
}

TEST_F(StudentSettingsTest, offlineTheWritersChangeMemoryOnly) {
    VelmoraStore offline(false, nullptr);
    await(offline.updateStudentProfileAndSync(profile()));
    records::BudgetPlannerProfile planner;
    planner.tuitionFee = 1;
    await(offline.updateStudentBudgetPlannerAndSync(student, planner));
    await(offline.updateStudentMarketingPreferenceAndSync(student, true));
    EXPECT_EQ(offline.studentByEmail(student)->name, "Ann Wanjiru");
    EXPECT_EQ(offline.studentByEmail(student)->budgetPlanner, planner);
    // Online the same planner call adds a live update, so this list shows that the offline path
    // stops before that step.
    EXPECT_TRUE(offline.studentByEmail(student)->liveUpdates.isEmpty());
    EXPECT_TRUE(offline.auditTrail().isEmpty());
    EXPECT_TRUE(offline.analyticsEvents().isEmpty());
}

TEST_F(StudentSettingsTest, pushCannotBeSwitchedOnAndSwitchingItOffKeepsToTheStudent) {
    VelmoraStore offline(false, nullptr);
    EXPECT_EQ(failure(offline.enablePushOnCurrentDevice()), studentsOnly);
    EXPECT_EQ(failure(store->enablePushOnCurrentDevice()), studentsOnly) << "signed out";
    signInStaff();
    EXPECT_EQ(failure(store->enablePushOnCurrentDevice()), studentsOnly);
    await(store->disablePushOnCurrentDevice());
    EXPECT_FALSE(store->pushStatusMessage()) << "staff: nothing happens";
    EXPECT_TRUE(takeWrites().isEmpty());

    signInStudent();
    // A signed-in student passes the session check and meets the device check, hence the other
    // message.
    EXPECT_EQ(failure(store->enablePushOnCurrentDevice()), unsupported);
    ann()->notificationPreferences.pushEnabled = true;
    records::PushSubscriptionRecord subscription;
    subscription.token = "other-device";
    ann()->pushSubscriptions = {subscription};
    takeWrites();
    // The student's switch and the subscription list are separate state. The switch is saved as
    // off, while the list keeps the entry whose token belongs to another device.
    await(store->disablePushOnCurrentDevice());
    // This desktop has no token: push goes off, nothing of another device is removed.
    EXPECT_FALSE(ann()->notificationPreferences.pushEnabled);
    EXPECT_EQ(ann()->pushSubscriptions.size(), 1);
    EXPECT_EQ(store->pushStatusMessage(), "Push alerts were disabled on this device.");
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "set appAnalytics"}));
    EXPECT_EQ(store->analyticsEvents().first().context.value("platform"), "windows");
    EXPECT_FALSE(records::NotificationPreferenceProfile::fromMap(
                     records::readMap(studentDocument(), "notificationPreferences"))
                     .pushEnabled);
}

TEST_F(StudentSettingsTest, aFailedSaveEndsTheWriterAfterTheLocalChange) {
    signInStudent();
    // The next write is the student save. The new choice is already in memory by then and is not
    // rolled back, and the audit entry, which follows the save, is never reached.
    failWrite(1);
    EXPECT_EQ(failure(store->updateStudentMarketingPreferenceAndSync(student, true)), "aborted");
    EXPECT_TRUE(ann()->marketingOptIn);
    EXPECT_TRUE(store->auditTrail().isEmpty());
    failWrite(1);
    EXPECT_EQ(failure(store->disablePushOnCurrentDevice()), "aborted");
    EXPECT_FALSE(store->pushStatusMessage()) << "no status sentence after a failed save";
}
