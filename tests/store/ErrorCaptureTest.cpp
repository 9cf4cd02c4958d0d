/*
 * Checks the store's own records of errors, analytics events and audit entries, together with the
 * text helpers that shape them. Each record is put at the front of a bounded list in memory and,
 * with a backend and a signed-in user, also written there. The kinds differ when a write fails:
 * errors and events drop the failure, while an audit entry passes it on to the caller. The
 * fixture's clock stands still unless a test moves it, so times and identifiers can be compared
 * exactly.
 */
#include "StoreFixture.h"

#include "store/TextHelpers.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"

#include <stdexcept>

using namespace records;

namespace {

// Identifiers never repeat within a process, so each test starts an hour after the one before, and all
// of them after any time the other tests of this program use (real or fixed).
qint64 nextStartMicros() {
    // The last digits are not whole milliseconds on purpose: a time ending in 123'456 microseconds
    // shows whether a value was cut to milliseconds, where it ends in 123.
    static qint64 start = 4'102'444'800'123'456; // 2100-01-01
    // Adds the hour before returning, so the first test already starts one hour after the value
    // above.
    return start += 3'600'000'000;
}

// Builds the pointer without a throw, in the form that captureAppError takes. The exception keeps
// its own copy of the text, so a temporary string may be passed in.
std::exception_ptr failure(const char* message) {
    return std::make_exception_ptr(std::runtime_error(message));
}

} // namespace

TEST(TextHelpers, truncateTextTrimsAndCutsAtTheMaximumInCodeUnits) {
    // Trimming comes before measuring, and the dots come on top of the maximum: " abcd " with 3
    // gives six characters. Length is in UTF-16 code units, so each emoji counts as two; two of
    // them fit in 4, and a maximum of 2 keeps just the first.
    const struct {
        QString text;
        qsizetype maximum;
        QString expected;
    } cases[] = {
        {"  abc  ", 3, "abc"},   // exactly the maximum after trimming
        {" abcd ", 3, "abc..."}, // one code unit longer
        {"", 5, ""},
        {"   ", 0, ""},
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), 4,
         QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80")},
        {QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), 2, QString::fromUtf8("\xF0\x9F\x98\x80...")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateText(c.text, c.maximum), c.expected) << c.text.toStdString();
}

TEST(TextHelpers, slugifyJoinsRunsOfOtherCharactersWithOneDash) {
    // Outer spaces are trimmed first, but other characters at the ends still turn into a dash:
    // "Case approved!" ends in one and "(Draft)" starts with one. Letters outside ASCII count as
    // other characters, so the ë and the apostrophe in "Zoë's" form one run and give one dash.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  Created student account  ", "created-student-account"},
        {"Case approved!", "case-approved-"},
        {"Hello,  World -- again", "hello-world-again"},
        {"(Draft) 2 notes", "-draft-2-notes"},
        {"Zoë's CV", "zo-s-cv"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slugify(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(TextHelpers, requestPhraseNamesARequestOnce) {
    // The word "request" is added unless the text already ends in it as a whole word, in any case.
    // "requests" and "Prerequest" do not count as that word, so both get it added.
    const struct {
        const char* kind;
        const char* expected;
    } cases[] = {
        {"Record correction request", "Record correction request"},
        {"Account or data deletion review", "Account or data deletion review request"},
        {"Data copy or export Request", "Data copy or export Request"},
        {"Change of course requests", "Change of course requests request"},
        {"Prerequest", "Prerequest request"},
        {"request", "request"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestPhrase(QString::fromUtf8(c.kind)), c.expected) << c.kind;
}

class ErrorCaptureTest : public StoreFixture {
protected:
    ErrorCaptureTest() {
        // Counts the store's change signals, so that a test can tell one notice per record from
        // none or several.
        QObject::connect(store.get(), &VelmoraStore::changed, [this] { ++notifications; });
    }

    // Counts what reached the backend, as opposed to the lists that the store holds in memory.
    qint64 storedCount(const QString& collection) { return owner().count(cloud::Path{collection}); }

    // These members are built in this order: the clock starts from startMicros and scopedClock
    // refers to the clock, so neither may move above what it uses.
    const qint64 startMicros = nextStartMicros();
    cloud::FixedClock clock{startMicros};
    cloud::ScopedClock scopedClock{clock};
    int notifications = 0;
};

TEST_F(ErrorCaptureTest, errorOfNobodyStaysInMemory) {
    // Nobody is signed in, which is what keeps this error out of the backend. The record is still
    // complete, with an empty actor and the role "guest".
    await(store->captureAppError(failure("  the disk is full  "), "loadLeads", "Leads could not load",
                                 TextMap{{"collection", "leads"}}, QString("frame 1\nframe 2")));

    ASSERT_EQ(store->appErrors().size(), 1);
    const AppErrorRecord& error = store->appErrors().first();
    EXPECT_TRUE(isGeneratedId(error.id, "app-error-" + QString::number(startMicros)));
    EXPECT_EQ(error.title, "Leads could not load");
    EXPECT_EQ(error.source, "loadLeads");
    EXPECT_EQ(error.severity, "Error");
    // The spaces around the message are gone, as the detail passes through the trimming cut.
    EXPECT_EQ(error.detail, "the disk is full");
    EXPECT_EQ(error.stackTrace, "frame 1\nframe 2");
    EXPECT_EQ(error.actorEmail, "");
    EXPECT_EQ(error.roleLabel, "guest");
    EXPECT_EQ(error.occurredAt, cloud::toDateTime(cloud::Timestamp{startMicros}));
    EXPECT_EQ(error.context, (TextMap{{"collection", "leads"}}));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(storedCount("appErrors"), 0);
}

TEST_F(ErrorCaptureTest, errorOfASignedInStudentIsWrittenUnlessTheCallerSaysNot) {
    provision("ann@example.com");
    // Signs in with capitals and a trailing space; the record must carry the cleaned address.
    signIn("Ann@Example.com ");

    await(store->captureAppError(failure("first"), "src", "Title"));
    // Taken as a copy, since the second capture adds an entry at the front and a reference into
    // the list might no longer show this record.
    const AppErrorRecord written = store->appErrors().first();
    EXPECT_EQ(written.actorEmail, "ann@example.com");
    EXPECT_EQ(written.roleLabel, "student");
    const cloud::DocumentSnapshot document = stored(cloud::Path{"appErrors", written.id});
    ASSERT_TRUE(document.exists);
    // Reading the stored document back must give an equal record, so a field that is left out on
    // the way to or from the map is noticed.
    EXPECT_EQ(AppErrorRecord::fromMap(written.id, document.data), written);

    clock.advance(10);
    // The last argument turns the write off. The error still enters the list in memory, so the
    // stored count below stays at one.
    await(store->captureAppError(failure("second"), "src", "Title", {}, std::nullopt, false));
    EXPECT_EQ(store->appErrors().size(), 2);
    EXPECT_EQ(store->appErrors().first().detail, "second");
    EXPECT_EQ(storedCount("appErrors"), 1);
}

TEST_F(ErrorCaptureTest, detailAndStackTraceAreCutAndBackendErrorsKeepTheirCode) {
    // A backend error puts its code before the message, which an ordinary exception has no way to
    // give.
    await(store->captureAppError(std::make_exception_ptr(cloud::CloudError("permission-denied", "No.")), "s",
                                 "t", {}, QString(5000, 'x')));
    EXPECT_EQ(store->appErrors().first().detail, "permission-denied: No.");
    // The trace is cut at 2200 and the detail below at 1200, each followed by three dots: 1300
    // characters become 1203.
    EXPECT_EQ(store->appErrors().first().stackTrace, QString(2200, 'x') + "...");

    await(store->captureAppError(failure(std::string(1300, 'd').c_str()), "s", "t"));
    EXPECT_EQ(store->appErrors().first().detail, QString(1200, 'd') + "...");
    EXPECT_EQ(store->appErrors().first().stackTrace, "");

    // An exception that is not derived from std::exception has no message to read, so a fixed text
    // takes its place.
    await(store->captureAppError(std::make_exception_ptr(42), "s", "t"));
    EXPECT_EQ(store->appErrors().first().detail, "Unknown error");
}

TEST_F(ErrorCaptureTest, memoryKeepsTheNewestSixtyErrors) {
    // The messages run from "0" to "60". With room for sixty, the oldest, "0", falls out, which
    // leaves "60" first and "1" last.
    for (int i = 0; i < 61; ++i)
        await(store->captureAppError(failure(std::to_string(i).c_str()), "s", "t"));

    ASSERT_EQ(store->appErrors().size(), 60);
    EXPECT_EQ(store->appErrors().first().detail, "60");
    EXPECT_EQ(store->appErrors().last().detail, "1");
    // Identifiers stay apart even though the clock stood still.
    EXPECT_NE(store->appErrors()[0].id, store->appErrors()[1].id);
}

TEST_F(ErrorCaptureTest, failedWritesOfErrorsAndEventsAreDropped) {
    provision("ann@example.com");
    signIn("ann@example.com");
    owner().failNthWrite(1);
    EXPECT_NO_THROW(await(store->captureAppError(failure("lost"), "s", "t")));
    // The failure is used up by one write, so it has to be armed again for the event.
    owner().failNthWrite(1);
    EXPECT_NO_THROW(await(store->trackAnalyticsEventAndSync("Auth", "Student signed in", "student_sign_in")));

    EXPECT_EQ(store->appErrors().size(), 1);
    EXPECT_EQ(store->analyticsEvents().size(), 1);
    EXPECT_EQ(storedCount("appErrors"), 0);
    EXPECT_EQ(storedCount("appAnalytics"), 0);
}

TEST(ErrorCaptureOffline, recordsStayInMemoryWithoutABackend) {
    cloud::ScopedSettings keep(cloud::Settings::current());
    VelmoraStore store(false, nullptr);
    // There is no backend to sign in to, so the session is set directly. Without it the event
    // below would not be recorded at all.
    StoreTestAccess::setSession(store, QString("ann@example.com"), UserRole::student);

    await(store.captureAppError(failure("offline"), "s", "t"));
    await(store.trackAnalyticsEventAndSync("Auth", "Student signed in", "student_sign_in"));
    await(store.appendAuditTrailAndSync({"Signed in", "", "ann@example.com", "student"}));

    EXPECT_EQ(store.appErrors().size(), 1);
    EXPECT_EQ(store.analyticsEvents().size(), 1);
    EXPECT_EQ(store.auditTrail().size(), 1);
}

TEST_F(ErrorCaptureTest, analyticsNeedsSomebodySignedIn) {
    // Unlike an error, an event of nobody is not even kept in memory, and no change is signalled
    // for it.
    await(store->trackAnalyticsEventAndSync("Auth", "Session restored", "session_restored"));
    EXPECT_TRUE(store->analyticsEvents().isEmpty());
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(storedCount("appAnalytics"), 0);
}

TEST_F(ErrorCaptureTest, analyticsEventOfASignedInUserIsRecordedAndWritten) {
    provision("nia@velmora.example", true, "Nia Okafor");
    signIn("nia@velmora.example");

    // The label is trimmed to its 250 letters before the cut, so the result is 200 letters and the
    // dots, with none of the leading spaces counted.
    await(store->trackAnalyticsEventAndSync("Support", "  " + QString(250, 'l') + "  ", "support_case_opened",
                                            TextMap{{"caseId", "case-1"}}, 1500));

    ASSERT_EQ(store->analyticsEvents().size(), 1);
    const AnalyticsEventRecord& event = store->analyticsEvents().first();
    EXPECT_TRUE(isGeneratedId(event.id, "analytics-" + QString::number(startMicros)));
    EXPECT_EQ(event.type, "support_case_opened");
    EXPECT_EQ(event.category, "Support");
    EXPECT_EQ(event.label, QString(200, 'l') + "...");
    EXPECT_EQ(event.actorEmail, "nia@velmora.example");
    EXPECT_EQ(event.roleLabel, "staff");
    EXPECT_EQ(event.occurredAt, cloud::toDateTime(cloud::Timestamp{startMicros}));
    EXPECT_EQ(event.durationMs, 1500);
    EXPECT_EQ(event.context, (TextMap{{"caseId", "case-1"}}));
    EXPECT_EQ(notifications, 1);

    const cloud::DocumentSnapshot document = stored(cloud::Path{"appAnalytics", event.id});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(AnalyticsEventRecord::fromMap(event.id, document.data), event);
}

TEST_F(ErrorCaptureTest, memoryKeepsTheNewest240EventsAnd250AuditEntries) {
    provision("nia@velmora.example", true);
    signIn("nia@velmora.example");
    // Each loop goes one past its limit, 240 for events and 250 for audit entries, so exactly the
    // entry numbered 0 is dropped from each list.
    for (int i = 0; i < 241; ++i)
        await(store->trackAnalyticsEventAndSync("c", QString::number(i), "t"));
    for (int i = 0; i < 251; ++i)
        await(store->appendAuditTrailAndSync({"Updated case", QString::number(i), "target", "case"}));

    ASSERT_EQ(store->analyticsEvents().size(), 240);
    EXPECT_EQ(store->analyticsEvents().first().label, "240");
    EXPECT_EQ(store->analyticsEvents().last().label, "1");
    ASSERT_EQ(store->auditTrail().size(), 250);
    EXPECT_EQ(store->auditTrail().first().detail, "250");
    EXPECT_EQ(store->auditTrail().last().detail, "1");
    // Every entry reached the backend under an identifier of its own.
    EXPECT_EQ(storedCount("auditTrail"), 251);
}

TEST(AuditTrailActor, actorAndLabelFollowTheGivenValuesThenTheSessionThenTheSystemActor) {
    cloud::ScopedSettings keep(cloud::Settings::current());
    VelmoraStore store(false, nullptr);
    cloud::Settings settings = cloud::Settings::defaults();
    // Puts the default settings in force for the cases, so the system actor's address does not
    // depend on what an earlier test set. It is released before the saved settings above are
    // restored.
    cloud::ScopedSettings scoped(settings);
    StoreTestAccess::setStaffAdvisors(store, {[] {
                                          StaffAdvisor a;
                                          a.email = "nia@velmora.example";
                                          a.name = "Nia Okafor";
                                          return a;
                                      }()});

    // A given address wins over the session, and the session over the system actor. The address is
    // trimmed and put in lower case, and the label is then the advisor's name if one has that
    // address, else the part before the @. Omar is in the staff domain but not among the advisors,
    // so he is just "omar". A given label is kept as it is, spaces included, and an address
    // without an @ serves whole as its own label.
    const struct {
        std::optional<QString> session;
        std::optional<QString> actorEmail;
        std::optional<QString> actorLabel;
        QString expectedEmail;
        QString expectedLabel;
    } cases[] = {
        // Nobody signed in: the system actor, outside the staff domain, labelled by its local part.
        {std::nullopt, std::nullopt, std::nullopt, "system@app.velmora.example", "system"},
        {QString("ann@example.com"), std::nullopt, std::nullopt, "ann@example.com", "ann"},
        {QString("nia@velmora.example"), std::nullopt, std::nullopt, "nia@velmora.example", "Nia Okafor"},
        {QString("omar@velmora.example"), std::nullopt, std::nullopt, "omar@velmora.example", "omar"},
        {QString("ann@example.com"), QString("  Nia@Velmora.EXAMPLE "), std::nullopt, "nia@velmora.example",
         "Nia Okafor"},
        {std::nullopt, QString("ops@example.com"), QString("  Night shift "), "ops@example.com",
         "  Night shift "},
        {std::nullopt, QString("noatsign"), std::nullopt, "noatsign", "noatsign"},
    };
    for (const auto& c : cases) {
        // The session is replaced for each case, with no role, so the outcome can depend only on
        // the addresses.
        StoreTestAccess::setSession(store, c.session, std::nullopt);
        await(store.appendAuditTrailAndSync({"Reviewed", "", "", "", c.actorEmail, c.actorLabel}));
        EXPECT_EQ(store.auditTrail().first().actorEmail, c.expectedEmail) << c.expectedEmail.toStdString();
        EXPECT_EQ(store.auditTrail().first().actorLabel, c.expectedLabel) << c.expectedEmail.toStdString();
    }
}

TEST_F(ErrorCaptureTest, auditEntryIsWrittenWholeUnderItsActionSlug) {
    provision("ann@example.com");
    signIn("ann@example.com");

    await(store->appendAuditTrailAndSync(
        {"  Created student account ", "Account opened", "Ann Lee", "student"}));
    await(store->appendAuditTrailAndSync({"  Created student account ", "Again", "Ann Lee", "student"}));

    ASSERT_EQ(store->auditTrail().size(), 2);
    // The newest entry comes first, so the earlier of the two is at index 1.
    const AuditTrailEntry& first = store->auditTrail()[1];
    // Audit identifiers carry milliseconds, unlike those of errors and events, which carry
    // microseconds. The division drops the last three digits.
    const qint64 millis = startMicros / 1000;
    EXPECT_TRUE(isGeneratedId(first.id, QString("audit-%1-created-student-account").arg(millis)));
    // The same action in the same millisecond still gets a document of its own.
    EXPECT_TRUE(isGeneratedId(store->auditTrail()[0].id,
                              QString("audit-%1-created-student-account").arg(millis + 1)));
    // Only the identifier uses the trimmed slug; the action itself is stored with its spaces, just
    // as it was given.
    EXPECT_EQ(first.action, "  Created student account ");
    EXPECT_EQ(first.detail, "Account opened");
    EXPECT_EQ(first.targetLabel, "Ann Lee");
    EXPECT_EQ(first.targetType, "student");
    EXPECT_EQ(first.createdAt, cloud::toDateTime(cloud::Timestamp{startMicros}));
    EXPECT_EQ(notifications, 2);

    const cloud::DocumentSnapshot document = stored(cloud::Path{"auditTrail", first.id});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data, first.toMap());
}

TEST_F(ErrorCaptureTest, refusedAuditWriteFailsTheCallerAfterTheEntryIsInMemory) {
    provision("ann@example.com");
    signIn("ann@example.com");

    // A student may only add entries that name themselves.
    try {
        await(
            store->appendAuditTrailAndSync({"Changed case", "", "Bob", "case", QString("bob@example.com")}));
        // Reached only if the backend lets the write through. FAIL records the failure and returns
        // without throwing, so the handler below cannot swallow it.
        FAIL() << "the write was accepted";
    } catch (const cloud::CloudError& error) {
        EXPECT_EQ(error.code(), "permission-denied");
    }
    // The entry goes into memory and is signalled before the write is tried, and the refusal does
    // not take it out again. A caller that sees the error must not assume that the list is
    // unchanged.
    ASSERT_EQ(store->auditTrail().size(), 1);
    EXPECT_EQ(store->auditTrail().first().actorEmail, "bob@example.com");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(storedCount("auditTrail"), 0);
}
