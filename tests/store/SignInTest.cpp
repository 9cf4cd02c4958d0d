/*
 * Checks how sign-in, registration, password reset and e-mail verification behave and which
 * sentence a user reads when one of them fails. Failures travel as exceptions: a store call
 * throws, sentenceOf catches and turns the exception into text with the readable functions, and
 * the test compares that text. Those functions are first tested alone with tables of codes and
 * messages, then through a store without a backend, then through one with a backend. The online
 * tests also read the backend's accounts and collections, since a refused operation must leave
 * nothing there and a successful one has to leave certain requests.
 */
#include "StoreFixture.h"


#include <functional>
#include <stdexcept>

using namespace records;

namespace {

// Serves as a local in the offline test, where it stands before the store and so outlives it, and
// as a member of the fixture for the online tests.
class KeepSettings {
    cloud::ScopedSettings keep_{cloud::Settings::current()};
};

const QString unavailableSentence = QStringLiteral("Velmora sign-in is not available right now.");
const QString staffRefusal =
    QStringLiteral("Staff accounts are set up by the Velmora team. Please sign in from the staff workspace.");

// The sentence the pages would show for whatever the task throws.
QString sentenceOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const cloud::CloudError& e) {
        return readableAuthError(e);
    } catch (const std::exception& e) {
        return readableUnexpectedError(e);
    }
    // A call that wrongly succeeds gives this text, which matches no expected sentence, so the
    // test fails with a clear message.
    return QStringLiteral("(no error)");
}

// Fills in every field with acceptable values, and the default password has 11 characters against
// the minimum of 6. A test can then spoil one field and know that the refusal comes from it.
VelmoraStore::StudentRegistration registration(const QString& email,
                                               const QString& password = "secret-pass") {
    VelmoraStore::StudentRegistration r;
    r.country = QStringLiteral("Kenya");
    r.email = email;
    r.intake = QStringLiteral("September 2027");
    r.marketingOptIn = true;
    r.name = QStringLiteral("Ana Kim");
    r.password = password;
    r.phone = QStringLiteral("+254 700 000000");
    return r;
}

} // namespace

TEST(ReadableAuthError, givesTheSentenceOfEachCodeAndFallsBackToTheMessage) {
    struct Case {
        const char* code;
        std::optional<QString> message;
        const char* sentence;
    };
    // For a known code the fixed sentence wins, so the message "ignored" is dropped.
    // "user-disabled" has no sentence of its own: its message is shown if there is one, while a
    // missing or empty message gives the general sentence. Codes are compared with their case, so
    // "Invalid-Credential" counts as unknown.
    const Case cases[] = {
        {"invalid-credential", "ignored", "The email or password is incorrect."},
        {"wrong-password", {}, "The password is incorrect."},
        {"user-not-found", {}, "No account was found for this email. Create an account first."},
        {"email-already-in-use", {}, "This email is already registered. Try logging in instead."},
        {"invalid-email", {}, "The email address format is invalid."},
        {"weak-password", {}, "The password is too weak. Use at least 6 characters."},
        {"operation-not-allowed",
         {},
         "Email/password sign-in is not enabled in the Velmora backend yet."},
        {"network-request-failed", {}, "Network error. Check your internet connection and try again."},
        {"too-many-requests", {}, "Too many attempts. Please wait a moment and try again."},
        {"user-disabled", QStringLiteral("This account was switched off."), "This account was switched off."},
        {"user-disabled", {}, "Authentication failed. Please try again."},
        {"user-disabled", QString(), "Authentication failed. Please try again."},
        // By exact code only.
        {"Invalid-Credential", QStringLiteral("Own message"), "Own message"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readableAuthError(QString::fromUtf8(c.code), c.message), QString::fromUtf8(c.sentence))
            << c.code;
    // The overload for a CloudError takes code and message from the exception and has to follow
    // the same fallback.
    EXPECT_EQ(readableAuthError(cloud::CloudError("mfa-info-not-found", "That factor is gone.")),
              "That factor is gone.");
}

TEST(ReadableUnexpectedError, dropsTheFirstExceptionPrefixAndNeverShowsNothing) {
    struct Case {
        const char* text;
        const char* sentence;
    };
    // The text is trimmed, one leading "Exception:" is removed and the rest is trimmed again: "
    // Exception:   spaced  " becomes "spaced". A doubled prefix keeps its second half. When
    // nothing is left, or the text is just "null", the general sentence is used.
    const Case cases[] = {
        {"Exception: Exception: twice", "Exception: twice"},
        {"  Exception:   spaced  ", "spaced"},
        {"Plain words.", "Plain words."},
        {"Exception: ", "Something went wrong. Please try again."},
        {"   ", "Something went wrong. Please try again."},
        {"null", "Something went wrong. Please try again."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readableUnexpectedError(std::runtime_error(c.text)), QString::fromUtf8(c.sentence))
            << c.text;
    // An empty exception pointer, and below it one that holds an int, have no text to read. Both
    // must give the general sentence and not fail while being examined.
    EXPECT_EQ(readableUnexpectedError(std::exception_ptr()), "Something went wrong. Please try again.");
    EXPECT_EQ(readableUnexpectedError(std::make_exception_ptr(42)),
              "Something went wrong. Please try again.");
}

TEST(SignInOffline, everyAccountOperationFailsWithTheUnavailableSentenceAndChangesNothing) {
    KeepSettings keep;
    VelmoraStore store(false, nullptr);
    // The operations are stored as functions, so none starts before its turn in the loop and the
    // state checked after each one belongs to that one or those before it.
    const std::pair<const char*, std::function<QCoro::Task<void>()>> operations[] = {
        {"signInStaff", [&] { return store.signInStaff("lee@velmora.example", "secret-pass"); }},
        {"signInStudent", [&] { return store.signInStudent("ana@student.example", "secret-pass"); }},
        {"registerStudent", [&] { return store.registerStudent(registration("ana@student.example")); }},
        // Offline no reset e-mail can be sent, so none is reported as sent.
        {"sendPasswordReset", [&] { return store.sendPasswordReset("ana@student.example"); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(sentenceOf([&] { await(operation()); }), unavailableSentence) << name;
        EXPECT_TRUE(store.students().isEmpty()) << name;
        EXPECT_FALSE(store.currentEmail()) << name;
        // A failed operation does not resolve the start-up state. Bootstrap was not run here, so
        // the session stays unready.
        EXPECT_FALSE(store.sessionReady()) << name;
    }
    // Nothing to verify offline: no banner, no request.
    EXPECT_TRUE(store.currentUserEmailVerified());
    // Offline the answer is true, the opposite of an online store with nobody signed in, which
    // verificationStateFollowsTheAccount expects to be false.
    EXPECT_TRUE(await(store.refreshCurrentUserVerificationStatus()));
    EXPECT_NO_THROW(await(store.resendCurrentUserVerificationEmail()));
}

class SignInTest : public StoreFixture {
protected:
    KeepSettings keep_;

    // Asks the backend's accounts and not the store, so an account left behind by a refused
    // registration is found even if the store knows nothing of it.
    bool accountExists(const QString& email) {
        return owner().findAccount(email).has_value();
    }

    // Reads the whole collection without a filter. Tests can therefore check exact counts, and an
    // unexpected extra request shows up.
    std::vector<cloud::DocumentSnapshot> storedIn(const QString& collection) {
        return owner().query(cloud::Query(cloud::Path{collection}));
    }
};

TEST_F(SignInTest, signInFailuresReachThePageAsTheirSentences) {
    provision("ana@student.example");
    struct Case {
        const char* email;
        const char* password;
        const char* sentence;
    };
    // A wrong password and an unknown address share one sentence, so the page does not tell which
    // of the two it was. A malformed address has its own.
    const Case cases[] = {
        {"ana@student.example", "wrong password", "The email or password is incorrect."},
        {"nobody@student.example", "secret-pass", "The email or password is incorrect."},
        {"not-an-email", "secret-pass", "The email address format is invalid."},
    };
    for (const Case& c : cases) {
        // Both sign-in pages have to give the same wording. This sends two wrong passwords for
        // ana; the throttling test below sends eight, so keep the number small when adding cases.
        for (bool staffPage : {false, true}) {
            const QString sentence = sentenceOf([&] {
                await(staffPage ? store->signInStaff(c.email, c.password)
                                : store->signInStudent(c.email, c.password));
            });
            EXPECT_EQ(sentence, QString::fromUtf8(c.sentence))
                << c.email << (staffPage ? " staff" : " student");
            EXPECT_FALSE(store->currentEmail());
            EXPECT_FALSE(store->sessionReady());
        }
    }
}

TEST_F(SignInTest, repeatedWrongPasswordsAreThrottled) {
    provision("ana@student.example");
    // Holds the sentence of the latest attempt, and the eighth is the one compared. The test
    // leaves open at which attempt the throttling begins.
    QString last;
    for (int attempt = 0; attempt < 8; ++attempt)
        last = sentenceOf([&] { await(store->signInStudent("ana@student.example", "wrong password")); });
    EXPECT_EQ(last, "Too many attempts. Please wait a moment and try again.");
}

TEST_F(SignInTest, registrationFailuresReachThePageAndWriteNothing) {
    provision("taken@student.example");
    struct Case {
        const char* email;
        const char* password;
        const char* sentence;
    };
    // Each row breaks one rule. The password of six spaces is long enough for the minimum of 6 and
    // still has to be refused, with a sentence of its own; "abc" fails on length.
    const Case cases[] = {
        {"taken@student.example", "secret-pass", "This email is already registered. Try logging in instead."},
        {"new@student.example", "abc", "The password is too weak. Use at least 6 characters."},
        {"new@student.example", "      ",
         "The password cannot be only spaces. Use letters, digits or symbols too."},
        {"no at sign", "secret-pass", "The email address format is invalid."},
    };
    for (const Case& c : cases) {
        const QString sentence =
            sentenceOf([&] { await(store->registerStudent(registration(c.email, c.password))); });
        EXPECT_EQ(sentence, QString::fromUtf8(c.sentence)) << c.email;
        // The account comes before the document in a registration, so a refused account must leave
        // no student document under that address.
        EXPECT_FALSE(stored(cloud::Path{"students", QString::fromUtf8(c.email)}).exists) << c.email;
        EXPECT_FALSE(store->currentEmail());
    }
    // Checked once after the loop, which covers all the rows: no refused registration may have
    // queued an e-mail.
    EXPECT_TRUE(storedIn("verificationEmailRequests").empty());
    EXPECT_TRUE(storedIn("outboundEmails").empty());
}

TEST_F(SignInTest, staffAndMainAdministratorAddressesAreRefusedBeforeTheBackendIsAsked) {
    for (const char* email : {"new@velmora.example", "admin@velmora.example", " Admin@Velmora.Example "}) {
        EXPECT_EQ(sentenceOf([&] { await(store->registerStudent(registration(email))); }), staffRefusal)
            << email;
        // The account would be stored under the cleaned address, so the lookup uses that form; the
        // typed one could miss it.
        EXPECT_FALSE(accountExists(QString::fromUtf8(email).trimmed().toLower())) << email;
    }
    EXPECT_TRUE(store->students().isEmpty());
    EXPECT_FALSE(backend->auth().currentUser());
}

// Follows one registration through everything it leaves behind: session, student document,
// verification request, welcome e-mail, audit entry and analytics event. Each is checked because a
// later step could fail or be dropped without the others showing it.
TEST_F(SignInTest, registrationCreatesTheSignedInStudentWithItsDocumentAndRequests) {
    const QString email = QStringLiteral("ana@student.example");
    await(store->registerStudent(registration(email)));

    EXPECT_EQ(store->currentEmail(), email);
    EXPECT_EQ(store->currentRole(), UserRole::student);
    EXPECT_TRUE(store->sessionReady());
    ASSERT_TRUE(backend->auth().currentUser());

    const cloud::DocumentSnapshot document = stored(cloud::Path{"students", email});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data["name"], cloud::Value("Ana Kim"));
    EXPECT_EQ(document.data["phone"], cloud::Value("+254 700 000000"));
    EXPECT_EQ(document.data["countryOfOrigin"], cloud::Value("Kenya"));
    EXPECT_EQ(document.data["intake"], cloud::Value("September 2027"));
    EXPECT_EQ(document.data["acceptedPolicies"], cloud::Value(true));
    EXPECT_EQ(document.data["marketingOptIn"], cloud::Value(true));
    // The typed getter gives a null pointer when the field holds another kind of value, so the
    // pointer is asserted before it is used.
    const cloud::List* updates = document.data["liveUpdates"].get<cloud::List>();
    ASSERT_TRUE(updates);
    ASSERT_EQ(updates->size(), 1u);
    EXPECT_EQ((*updates)[0].get<cloud::Map>()->operator[]("title"), cloud::Value("Account created"));

    const auto verification = storedIn("verificationEmailRequests");
    ASSERT_EQ(verification.size(), 1u);
    EXPECT_EQ(verification[0].data["email"], cloud::Value(email));
    EXPECT_EQ(verification[0].data["recipientName"], cloud::Value("Ana Kim"));
    EXPECT_EQ(verification[0].data["status"], cloud::Value("queued"));

    const auto emails = storedIn("outboundEmails");
    ASSERT_EQ(emails.size(), 1u);
    // The keys are collected in the order of the document and compared as a list. A missing key,
    // an extra one or a changed order fails the test.
    QStringList keys;
    for (const auto& [key, value] : emails[0].data)
        keys << key;
    EXPECT_EQ(keys, (QStringList{"toEmail", "recipientName", "templateKind", "context", "createdBy", "status",
                                 "createdAt"}));
    EXPECT_EQ(emails[0].data["templateKind"], cloud::Value("welcome"));
    EXPECT_EQ(emails[0].data["context"], cloud::Value(cloud::Map{{"intake", "September 2027"}}));
    // The request names the new student as its creator, so the session has to be set before this
    // e-mail is queued.
    EXPECT_EQ(emails[0].data["createdBy"], cloud::Value(email));

    ASSERT_FALSE(store->auditTrail().isEmpty());
    EXPECT_EQ(store->auditTrail().first().action, "Created student account");
    EXPECT_EQ(store->auditTrail().first().detail, "Ana Kim registered for the September 2027 intake.");
    EXPECT_EQ(store->auditTrail().first().actorEmail, email);
    EXPECT_EQ(store->analyticsEvents().first().type, "student_register");
}

TEST_F(SignInTest, registrationWithABlankPhoneKeepsTheKnownOne) {
    const QString email = QStringLiteral("ana@student.example");
    VelmoraStore::StudentDetails known;
    known.phone = QStringLiteral("+44 7000 111111");
    // Puts a record with a phone number into the store before the registration, which then has to
    // merge into it and not start afresh.
    store->ensureStudent(email, known);
    VelmoraStore::StudentRegistration r = registration(email);
    r.phone = QString();

    // The draft is moved into the call and must not be read afterwards.
    await(store->registerStudent(std::move(r)));

    EXPECT_EQ(store->studentByEmail(email)->phone, "+44 7000 111111");
}

// A registration is not undone when a late step fails: the account and the document with its
// accepted policies stay. A second try with the same address would then meet the "already
// registered" refusal, so callers cannot simply repeat it.
TEST_F(SignInTest, theStudentDocumentIsSavedBeforeALaterRegistrationStepFails) {
    const QString email = QStringLiteral("ana@student.example");
    // A session left over from somebody else: the e-mail request then names them and is refused.
    StoreTestAccess::setSession(*store, QStringLiteral("other@student.example"), UserRole::student);

    EXPECT_THROW(await(store->registerStudent(registration(email))), cloud::CloudError);

    EXPECT_TRUE(accountExists(email));
    const cloud::DocumentSnapshot document = stored(cloud::Path{"students", email});
    ASSERT_TRUE(document.exists);
    EXPECT_EQ(document.data["acceptedPolicies"], cloud::Value(true));
    // The failure comes before the new student is activated, so the session is not reported as
    // ready.
    EXPECT_FALSE(store->sessionReady());
}

// Three inputs, three results: a known address with blanks around it is trimmed and queues a
// request, an unknown one returns without error and queues nothing, and a malformed one throws.
// That is why two calls leave one request.
TEST_F(SignInTest, passwordResetOnlineQueuesARequestForAKnownAddress) {
    provision("ana@student.example");
    await(store->sendPasswordReset("  ana@student.example "));
    await(store->sendPasswordReset("nobody@student.example"));
    EXPECT_EQ(storedIn("passwordResetRequests").size(), 1u);
    EXPECT_EQ(sentenceOf([&] { await(store->sendPasswordReset("not-an-email")); }),
              "The email address format is invalid.");
}

TEST_F(SignInTest, verificationRequestNamesTheFirstNonBlankName) {
    provision("ana@student.example", false, QStringLiteral(" Account Name "));
    // Without a signed-in user there is no address to verify, and the call fails with a plain
    // sentence before anything is queued.
    EXPECT_EQ(sentenceOf([&] { await(store->resendCurrentUserVerificationEmail()); }),
              "No signed-in user email is available for verification.");
    signInBackend("ana@student.example");

    struct Case {
        std::optional<QString> given;
        QString studentName;
        const char* expected;
    };
    // Names are tried in order: the one given, the student's, the account's. Blank counts as
    // absent and the winner is trimmed. In the last row nothing is given and the student name is
    // two spaces, so " Account Name " is used as "Account Name".
    const Case cases[] = {
        {QStringLiteral("  Given  "), QStringLiteral("New Student"), "Given"},
        {QStringLiteral("   "), QStringLiteral("New Student"), "New Student"},
        {std::nullopt, QStringLiteral("  "), "Account Name"},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        // studentByEmail hands out the record the store itself works with, so this assignment
        // changes what the next request sees.
        store->studentByEmail("ana@student.example")->name = c.studentName;
        await(store->resendCurrentUserVerificationEmail(c.given));
        const auto requests = storedIn("verificationEmailRequests");
        // The count grows by one each round, giving 1, 2 and 3, so every call has to add exactly
        // one request.
        ASSERT_EQ(requests.size(), ++count);
        // Searches all requests, because the query asks for no order and the newest need not come
        // last.
        bool found = false;
        for (const auto& request : requests)
            found = found || request.data["recipientName"] == cloud::Value(QString::fromUtf8(c.expected));
        EXPECT_TRUE(found) << c.expected;
    }
}

TEST_F(SignInTest, verificationStateFollowsTheAccount) {
    EXPECT_FALSE(store->currentUserEmailVerified());
    EXPECT_FALSE(await(store->refreshCurrentUserVerificationStatus()));

    provision("ana@student.example");
    signInBackend("ana@student.example");
    EXPECT_FALSE(store->currentUserEmailVerified());
    // Changes the account on the backend's side. The store keeps its last answer until it is told
    // to refresh, so pages must call the refresh to see a confirmation made elsewhere.
    owner().setVerified("ana@student.example");
    EXPECT_FALSE(store->currentUserEmailVerified()); // as last reported
    int notifications = 0;
    // Connected after the sign-in and the earlier reads, so the single notification counted
    // belongs to the refresh.
    QObject::connect(store.get(), &VelmoraStore::changed, [&] { ++notifications; });
    EXPECT_TRUE(await(store->refreshCurrentUserVerificationStatus()));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(store->currentUserEmailVerified());
}
