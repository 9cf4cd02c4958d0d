/*
 * Checks the messages a student receives or exchanges: live updates, notifications with their push
 * requests, branded emails, the contact log and broadcasts. Most tests sign the student in, call a
 * store method and then compare three things: the record in memory, the writes in order and the
 * stored documents. A notification passes through several stages, namely the switch of its kind,
 * the list in memory, the student save and last the push request, and separate tests stop it at
 * different stages. The tests share the fixture's clock, which stands still unless a test moves
 * it, so generated identifiers and times can be predicted.
 */
#include "ChainFixture.h"

#include "records/MapReader.h"

using cloud::Map;
using cloud::Path;
using records::StudentNotificationEntry;
using records::StudentUpdateEntry;

namespace {

class StudentUpdatesTest : public ChainFixture {
protected:
    // Varies just the kind, which decides the gate, and the title, which tells entries apart in
    // the tests on order and trimming.
    VelmoraStore::NotificationDraft notice(const QString& kind,
                                           const QString& title = QStringLiteral("Title")) {
        return {.studentEmail = student, .kind = kind, .title = title, .detail = QStringLiteral("Detail")};
    }
    // Sets the two conditions for push that live on the student: the student's own switch and the
    // enabled flag of a subscription. The list is replaced, not extended, so repeated calls in a
    // loop leave exactly one subscription.
    void subscribe(bool pushSwitch, bool subscriptionEnabled) {
        auto record = store->studentByEmail(student);
        record->notificationPreferences.pushEnabled = pushSwitch;
        records::PushSubscriptionRecord subscription;
        subscription.token = QStringLiteral("token");
        subscription.enabled = subscriptionEnabled;
        record->pushSubscriptions = {subscription};
    }
};

// Returns the keys in the map's own order. The lists compared with it are not alphabetical, so
// those checks fix the order of the fields as well as their names.
QStringList keysOf(const Map& map) {
    QStringList keys;
    for (const auto& [key, value] : map)
        keys.append(key);
    return keys;
}

} // namespace

TEST_F(StudentUpdatesTest, liveUpdatesKeepTheNewestTwelveAndOnlyTheSyncingFormSaves) {
    signInStudent();
    // Fills the list to its limit with Update 0 to Update 11 through the form that does not save.
    for (int i = 0; i < 12; ++i)
        store->addStudentLiveUpdate({student, QString("Update %1").arg(i), "Detail"});
    EXPECT_TRUE(takeWrites().isEmpty());

    // The thirteenth entry pushes out the oldest, Update 0, so Update 1 becomes the last. The
    // padded, capitalised address must reach the same student.
    await(store->addStudentLiveUpdateAndSync({" Ann@Example.com ", "Update 12", "Detail"}));
    const auto& updates = store->studentByEmail(student)->liveUpdates;
    ASSERT_EQ(updates.size(), 12);
    EXPECT_EQ(updates.first().title, "Update 12");
    EXPECT_EQ(updates.last().title, "Update 1");
    EXPECT_FALSE(updates.first().isRead);
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});
    // One save stores the whole list, including the eleven remaining entries that were added
    // without saving.
    EXPECT_EQ(records::readMapEntries(studentDocument(), "liveUpdates").size(), 12);
}

TEST_F(StudentUpdatesTest, aNotificationIsGatedByTheSwitchOfItsKind) {
    signInStudent();
    // Pairs a kind with a pointer to its switch, so the loop can turn off exactly the one under
    // test. A new gated kind needs a row here.
    struct Row {
        const char* kind;
        bool records::NotificationPreferenceProfile::*alerts;
    };
    const Row rows[] = {
        {"Consultation", &records::NotificationPreferenceProfile::consultationAlerts},
        {"Documents", &records::NotificationPreferenceProfile::documentAlerts},
        {"Application", &records::NotificationPreferenceProfile::offerAlerts},
        {"Support", &records::NotificationPreferenceProfile::supportReplyAlerts},
        {"Broadcast", &records::NotificationPreferenceProfile::broadcastAlerts},
    };
    auto record = store->studentByEmail(student);
    for (const Row& row : rows) {
        record->notificationPreferences.*row.alerts = false;
        // Leaves an unsaved change in memory. If a blocked notification still saved the student,
        // that save would show up in the writes below.
        store->addStudentLiveUpdate({student, "Unsaved", "x"});
        takeWrites();
        await(store->addStudentNotificationAndSync(notice(row.kind)));
        EXPECT_TRUE(record->notifications.isEmpty()) << row.kind;
        EXPECT_TRUE(takeWrites().isEmpty()) << row.kind << ": nothing saved, nothing queued";

        record->notificationPreferences.*row.alerts = true;
        await(store->addStudentNotificationAndSync(notice(row.kind)));
        ASSERT_EQ(record->notifications.size(), 1) << row.kind;
        EXPECT_EQ(record->notifications.first().kind, row.kind);
        EXPECT_EQ(takeWrites(), QStringList{"merge students"}) << row.kind;
        // Empties the list so that the next row can again expect none while blocked and one once
        // allowed.
        record->notifications.clear();
    }
    // A kind outside the table has no switch: always added, whatever the switches say.
    record->notificationPreferences =
        records::NotificationPreferenceProfile{false, false, false, false, false, false, false};
    await(store->addStudentNotificationAndSync(notice("General")));
    EXPECT_EQ(record->notifications.size(), 1);
}

TEST_F(StudentUpdatesTest, notificationsKeepTheNewestTwentyFourWithIdentifiersOfTheirOwn) {
    signInStudent();
    // Adds N0 to N24, one more than the limit of 24, so N0 is the entry that drops out.
    for (int i = 0; i < 25; ++i)
        await(store->addStudentNotificationAndSync(notice("General", QString("N%1").arg(i))));
    const auto& notifications = store->studentByEmail(student)->notifications;
    ASSERT_EQ(notifications.size(), 24);
    EXPECT_EQ(notifications.first().title, "N24");
    EXPECT_EQ(notifications.last().title, "N1");
    // The clock stands still, yet no two notifications share an identifier.
    QSet<QString> ids;
    for (const StudentNotificationEntry& n : notifications)
        ids.insert(n.id);
    EXPECT_EQ(ids.size(), 24);
    // The clock gives microseconds and the identifier uses milliseconds, hence the division by
    // 1000. N1 was the second notification made at the same instant, so its number is one higher
    // than the starting millisecond.
    EXPECT_TRUE(
        isGeneratedId(notifications.last().id, "notification-" + QString::number(startMicros / 1000 + 1)));
}

TEST_F(StudentUpdatesTest, aPushRequestNeedsDeliveryTheStudentsSwitchAndAnEnabledSubscription) {
    signInStudent();
    struct Row {
        bool delivery, pushSwitch, subscription, queued;
    };
    // The first row meets all three conditions and is the sole one to queue a request. The next
    // three each take away a single condition, and the last takes away two.
    const Row rows[] = {
        {true, true, true, true},   {false, true, true, false},  {true, false, true, false},
        {true, true, false, false}, {true, false, false, false},
    };
    for (const Row& row : rows) {
        StoreTestAccess::setPushDelivery(*store, row.delivery);
        subscribe(row.pushSwitch, row.subscription);
        // Requests of earlier rows stay in the collection, so the check uses the growth during
        // this row and not the total.
        const qsizetype before = count(Path{"outboundPushNotifications"});
        await(store->addStudentNotificationAndSync(notice("Support")));
        EXPECT_EQ(count(Path{"outboundPushNotifications"}) - before, row.queued ? 1 : 0)
            << row.delivery << row.pushSwitch << row.subscription;
    }
    // The first row alone queued something, so the front document is the request from that row.
    const Map request = documents(Path{"outboundPushNotifications"}).front().data;
    EXPECT_EQ(keysOf(request), (QStringList{"recipientEmail", "title", "body", "kind", "link", "status",
                                            "createdAt", "createdBy"}));
    EXPECT_EQ(request["recipientEmail"], cloud::Value(student));
    EXPECT_EQ(request["body"], cloud::Value("Detail"));
    EXPECT_EQ(request["link"], cloud::Value("https://app.velmora.example"));
    EXPECT_EQ(request["status"], cloud::Value("queued"));
    EXPECT_EQ(request["createdBy"], cloud::Value(student));
}

TEST_F(StudentUpdatesTest, aFailedPushRequestIsCapturedAndTheNotificationStands) {
    signInStudent();
    StoreTestAccess::setPushDelivery(*store, true);
    subscribe(true, true);
    // The count starts at this point. The save must go through and the second write, the push
    // request, must fail.
    failWrite(2); // the student save, then the push request
    EXPECT_EQ(failure(store->addStudentNotificationAndSync(notice("Support", "Reply"))), "");
    EXPECT_EQ(store->studentByEmail(student)->notifications.size(), 1);
    EXPECT_EQ(count(Path{"outboundPushNotifications"}), 0);
    // The failed push request ends up as an error record. The notification was saved in the step
    // before, so losing the push does not take it away from the student.
    ASSERT_FALSE(store->appErrors().isEmpty());
    const records::AppErrorRecord& error = store->appErrors().first();
    EXPECT_EQ(error.source, "addStudentNotificationAndSync");
    EXPECT_EQ(error.title, "Push queue write failed");
    // The context has to identify the student, the kind and the title, as the request itself was
    // not stored.
    EXPECT_EQ(error.context,
              (records::TextMap{{"studentEmail", student}, {"kind", "Support"}, {"title", "Reply"}}));
}

TEST_F(StudentUpdatesTest, aFailedSaveEndsTheNotificationBeforeThePushStep) {
    signInStudent();
    StoreTestAccess::setPushDelivery(*store, true);
    subscribe(true, true);
    // Here the first write fails, although all push conditions are met. The failure reaches the
    // caller and the push step is not run.
    failWrite(1);
    EXPECT_EQ(failure(store->addStudentNotificationAndSync(notice("Support"))), "aborted");
    EXPECT_EQ(store->studentByEmail(student)->notifications.size(), 1);
    // The write list records attempts, so the failed save is in it. The absence of a second entry
    // shows that no push request was tried.
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});
}

TEST_F(StudentUpdatesTest, brandedEmailsGoOutOnlyForTheKnownTemplates) {
    signInStudent();
    // Ten kinds go in and seven requests come out. "Welcome" differs from the first kind just in
    // its capital letter: template names are matched with case, unlike email addresses.
    const char* kinds[] = {"welcome",
                           "application_submitted",
                           "missing_documents",
                           "offer_received",
                           "visa_next_steps",
                           "arrival_checklist",
                           "consultation_rescheduled",
                           "Welcome",
                           "newsletter",
                           ""};
    for (const char* kind : kinds)
        await(store->queueBrandedEmailAndSync(
            {" Ann@Example.com", "", kind, records::TextMap{{"stage", "x"}}}));
    const auto queued = documents(Path{"outboundEmails"});
    ASSERT_EQ(queued.size(), 7);
    // Calls are awaited one after another, so the front document belongs to the first kind,
    // "welcome". Its address was given with a space and a capital and is stored in the plain form.
    const Map& request = queued.front().data;
    EXPECT_EQ(keysOf(request), (QStringList{"toEmail", "recipientName", "templateKind", "context",
                                            "createdBy", "status", "createdAt"}));
    EXPECT_EQ(request["toEmail"], cloud::Value(student));
    EXPECT_EQ(request["recipientName"], cloud::Value(""));
    EXPECT_EQ(request["context"], cloud::Value(Map{{"stage", "x"}}));
}

TEST_F(StudentUpdatesTest, contactLogEntriesOfOneAddressMeetInOneListAndOneSubcollection) {
    signInStudent();
    await(store->addCommunicationLogAndSync({.studentEmail = " ANN@example.com ",
                                             .studentName = "Ann Lee",
                                             .channel = "Portal",
                                             .direction = "Inbound",
                                             .staffEmail = "lee@velmora.example",
                                             .staffName = "Lee Park",
                                             .summary = "First",
                                             .nextStep = ""}));
    // Five million microseconds are five seconds. Without the step both entries would carry the
    // same time and the newest-first order below would have nothing to go by.
    clock.advance(5'000'000);
    await(store->addCommunicationLogAndSync(
        {student, "Ann Lee", "Portal chat", "Outbound", "", "", "Second", "Call back"}));

    // The entries were added under two spellings of the address and are asked for under a third;
    // all must lead to one list.
    const auto log = store->communicationLogForStudent("Ann@Example.com");
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].summary, "Second");
    EXPECT_EQ(log[1].summary, "First");
    EXPECT_EQ(log[1].studentEmail, student);
    EXPECT_EQ(log[1].leadId, "");
    // The first entry was made before the clock moved, so its identifier carries the starting
    // millisecond.
    EXPECT_TRUE(isGeneratedId(log[1].id, "comm-" + QString::number(startMicros / 1000)));
    const auto written = documents(Path{"students", student, "communicationLog"});
    ASSERT_EQ(written.size(), 2);
    // Rebuilds the entry from its stored document and compares it with the one in memory, so a
    // field lost in either direction of the conversion fails here. The identifier is handed over
    // separately from the document's data.
    EXPECT_EQ(records::CommunicationLogEntry::fromMap(
                  log[1].id, stored(Path{"students", student, "communicationLog", log[1].id}).data),
              log[1]);
    EXPECT_TRUE(store->communicationLogForStudent("nobody@example.com").isEmpty());
}

TEST_F(StudentUpdatesTest, readViewsMarkAndDeleteWithoutReorderingTheStoredLists) {
    signInStudent();
    auto record = store->studentByEmail(student);
    // Builds an entry whose time is a number of seconds after the fixture's now. The title repeats
    // the identifier, as the test does not depend on it.
    auto entry = [&](const QString& id, int second, bool read) {
        StudentNotificationEntry n;
        n.id = id;
        n.title = id;
        n.createdAt = now().addSecs(second);
        n.isRead = read;
        return n;
    };
    // The stored order differs from the time order, and two entries share the identifier "twin".
    // That lets the test tell sorting from storing, and changing one match from changing all
    // matches.
    record->notifications = {entry("a", 1, false), entry("twin", 3, false), entry("b", 2, true),
                             entry("twin", 0, false)};
    // The view is sorted newest first, so it starts with the twin at three seconds, while the
    // stored list still starts with "a".
    EXPECT_EQ(store->notificationsForStudent(student)[0].createdAt, now().addSecs(3));
    EXPECT_EQ(record->notifications[0].id, "a");
    // "a" and both twins are unread and "b" is read, which makes three.
    EXPECT_EQ(store->unreadNotificationCount(student), 3);

    // Marking stops at the first match in stored order: index 1 changes and the second twin at
    // index 3 stays unread.
    await(store->markStudentNotificationReadAndSync("twin", student));
    EXPECT_TRUE(record->notifications[1].isRead);
    EXPECT_FALSE(record->notifications[3].isRead);
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});
    // Marking a read entry read saves again; an unknown id saves nothing.
    await(store->markStudentNotificationReadAndSync("b", student));
    await(store->markStudentNotificationReadAndSync("missing", student));
    await(store->deleteStudentNotificationAndSync("missing", student));
    EXPECT_EQ(takeWrites(), QStringList{"merge students"});

    // Deleting, unlike marking, removes every entry with the identifier: four entries become two,
    // "a" and "b" in their old order.
    await(store->deleteStudentNotificationAndSync("twin", student));
    ASSERT_EQ(record->notifications.size(), 2);
    EXPECT_EQ(record->notifications[1].id, "b");
    await(store->markAllStudentNotificationsReadAndSync(student));
    EXPECT_EQ(store->unreadNotificationCount(student), 0);
    // By now nothing is unread, so this call saves nothing. The two writes below come from the
    // deletion and the first mark-all call.
    await(store->markAllStudentNotificationsReadAndSync(student));
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students"}));

    store->addStudentLiveUpdate({student, "New", "x"});
    const QString id = record->liveUpdates.first().id;
    EXPECT_EQ(store->unreadLiveUpdateCount(student), 1);
    await(store->markAllStudentLiveUpdatesReadAndSync(student));
    EXPECT_EQ(store->unreadLiveUpdateCount(student), 0);
    // The entry is already read after the mark-all call, yet this saves again. Together with the
    // mark-all call and the deletion that makes three writes; adding the update saved nothing.
    await(store->markStudentLiveUpdateReadAndSync(id, student));
    await(store->deleteStudentLiveUpdateAndSync(id, student));
    EXPECT_TRUE(store->liveUpdatesForStudent(student).isEmpty());
    EXPECT_EQ(takeWrites(), (QStringList{"merge students", "merge students", "merge students"}));
    // Queries about a student nobody loaded create nobody.
    const qsizetype students = store->students().size();
    EXPECT_EQ(store->unreadNotificationCount("stranger@example.com"), 0);
    EXPECT_EQ(store->students().size(), students);
}

TEST_F(StudentUpdatesTest, broadcastsMatchStageCountryAndIntakeWithAllAsTheOnlyWildcard) {
    auto record = store->studentByEmail(student);
    record->applicationStage = "Application planning";
    // The spaces around the country must not prevent a match with the filter "kenya".
    record->countryOfOrigin = " Kenya ";
    record->intake = "September 2026";
    auto broadcast = [&](const char* title, const char* stage, const char* country, const char* intake,
                         bool pinned, int second) {
        records::BroadcastMessage b;
        b.title = title;
        b.stageFilter = stage;
        b.countryFilter = country;
        b.intakeFilter = intake;
        b.pinned = pinned;
        b.createdAt = now().addSecs(second);
        return b;
    };
    // The rows differ in one filter at a time. Stage and country match as whole values, ignoring
    // case and outer spaces; the intake filter may be a part, as " 2026 " is of "September 2026".
    // "all" in small letters is no wildcard and is compared as a stage, so that message is left
    // out even though it is among the newest.
    StoreTestAccess::setBroadcasts(*store,
                                   {
                                       broadcast("all-old", "All", "All", "All", false, 1),
                                       broadcast("stage", " application PLANNING ", "All", "All", false, 5),
                                       broadcast("country-pinned", "All", "kenya", "All", true, 0),
                                       broadcast("intake-part", "All", "All", " 2026 ", false, 3),
                                       broadcast("blank-intake", "All", "All", "", false, 2),
                                       broadcast("lower-all", "all", "All", "All", false, 9),
                                       broadcast("other-country", "All", "Ghana", "All", true, 9),
                                       broadcast("other-intake", "All", "All", "January", false, 9),
                                   });
    QStringList titles;
    for (const auto& b : store->broadcastsForStudent(" ANN@example.com"))
        titles.append(b.title);
    // Pinned messages come first, whatever their age: country-pinned has the oldest time, second
    // 0. The others follow newest first, at seconds 5, 3, 2 and 1.
    EXPECT_EQ(titles, (QStringList{"country-pinned", "stage", "intake-part", "blank-intake", "all-old"}));
}

TEST(StudentUpdatesOffline, everyStepChangesMemoryAndNothingElse) {
    // A store built without a backend. The calls must still finish, and those that keep something
    // in memory must keep it.
    VelmoraStore store(false, nullptr);
    await(store.addStudentLiveUpdateAndSync({"ann@example.com", "Saved?", "x"}));
    await(store.addStudentNotificationAndSync({"ann@example.com", "Support", "Reply", "x"}));
    await(store.queueBrandedEmailAndSync({"ann@example.com", "Ann", "welcome", {}}));
    // The last field, nextStep, is left out and takes its default.
    await(store.addCommunicationLogAndSync({"ann@example.com", "Ann", "Portal", "Inbound", "", "", "x"}));
    auto record = store.studentByEmail("ann@example.com");
    EXPECT_EQ(record->liveUpdates.size(), 1);
    EXPECT_EQ(record->notifications.size(), 1);
    EXPECT_EQ(store.communicationLogForStudent("ann@example.com").size(), 1);
}
