/*
 * Exercises registration, password and second-factor sign-in, throttling, password resets and
 * revoked sessions against an embedded backend that works on a temporary data folder. The fixture
 * tests share one backend and a clock that moves when told to, and they reopen the backend on the
 * same folder to imitate a restart. The remaining tests use the real clock, since they start
 * separate peer processes or a second backend on the folder to show how sign-ins behave across
 * processes. Failures are compared as short code strings: failureCode awaits a task and turns the
 * error it throws into text.
 */
#include "TempDataDir.h"

#include "cloud/Accounts.h"
#include "cloud/Auth.h"
#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Passwords.h"
#include "cloud/SecretBox.h"
#include "cloud/Sqlite.h"
#include "cloud/SqliteRows.h"
#include "cloud/Totp.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>

using namespace cloud;

namespace {

// Default password of the accounts made here. failureCode also looks for this exact text in error
// messages, so a test that uses another password gets no leak check from it.
const QString password = "correct horse 42";
// Microseconds since the epoch. Divided by 1,000,000 this is second 1,750,000,000, which lies 10
// seconds into a 30-second code step (58,333,333 * 30 = 1,749,999,990), so advancing by 30 seconds
// lands in the very next step.
const qint64 startMicros = 1'750'000'000'000'000;

// Awaits the task and reports how it ended: "ok", the plain code of a CloudError, or "mfa:" plus
// the code for a second-factor challenge. The prefix keeps a challenge apart from an ordinary
// refusal, so comparing with "ok" also proves that no factor was asked for. Other exception types
// pass through and fail the test. The result value is discarded; await the task directly where it
// is needed.
template <class T> QString failureCode(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const MultiFactorError& e) {
        // Handlers are tried in order, so this one has to stay ahead of the more general
        // CloudError handler to keep its prefix.
        return "mfa:" + e.code();
    } catch (const CloudError& e) {
        // Runs for each CloudError that reaches this handler, which makes the refusals in these
        // tests double as checks that the message does not repeat the password.
        EXPECT_FALSE(e.message().contains(password));
        return e.code();
    }
    return "ok";
}

// Creates the account through the owner interface, which accepts staff addresses that registration
// refuses, and leaves nobody signed in. Tests that need a user must still sign in afterwards.
void provision(EmbeddedBackend& backend, const QString& email, bool staff, const QString& pass = password) {
    EmbeddedOwner(backend).createAccount(email, pass, staff, QString());
}

// Every byte of every file below the folder.
QByteArray folderBytes(const QString& folder) {
    QByteArray all;
    // Hidden files and subfolders are included so that a secret cannot slip past the search in a
    // side file. A file that fails to open is skipped without a word, so callers should check that
    // the result is not empty.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// Base of the tests that run in one process. Tests may reset and reopen the backend to imitate a
// restart; the folder and the clock carry on unchanged.
class AuthTest : public ::testing::Test {
protected:
    // Declaration order matters from here to the backend. Members are built top to bottom and
    // destroyed bottom to top, so the fixed clock is in force before the backend opens, and both
    // clock and folder outlive it.
    FixedClock clock{startMicros};
    ScopedClock scoped{clock};
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.openChecked();
    // Looks the object up on each call, so it follows a reopened backend. A reference kept across
    // backend.reset() would dangle.
    EmbeddedAuth& auth() { return backend->auth(); }
    // Authenticator codes are computed from whole seconds, while the clock counts microseconds.
    qint64 nowSeconds() const { return clock.nowMicros() / 1'000'000; }
};

} // namespace

TEST_F(AuthTest, RegistrationRefusesEachBadInputWithItsCode) {
    provision(*backend, "taken@example.com", false);
    struct Case {
        QString email;
        QString password;
        QString code;
    };
    const Case cases[] = {
        {"not-an-address", password, "invalid-email"},
        {"two@@example.com", password, "invalid-email"},
        {"", password, "invalid-email"},
        {"new@example.com", "", "weak-password"},
        {"new@example.com", "12345", "weak-password"},
        {"new@example.com", QString(Passwords::maximumLength + 1, 'p'), "invalid-password"},
        {"new@example.com", "      ", "invalid-password"},
        {"new@example.com", QString::fromUtf8(" \t \u00a0\u2003  "), "invalid-password"},
        {QString::fromUtf8("evil\u202Emoc.elpmaxe@example.com"), password, "invalid-email"},
        {QString::fromUtf8("zero\u200Bwidth@example.com"), password, "invalid-email"},
        {"tab\there@example.com", password, "invalid-email"},
        {" Taken@Example.com ", password, "email-already-in-use"},
        {"someone@velmora.example", password, "operation-not-allowed"},
        {"ADMIN@velmora.example", password, "operation-not-allowed"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureCode(auth().createUserWithEmailAndPassword(c.email, c.password)), c.code)
            << c.email.toStdString();
    // Neither provisioning nor a refused registration may leave a user signed in.
    EXPECT_FALSE(auth().currentUser());

    // The main administrator's address is refused even outside the staff domain.
    Settings other = folder.settings();
    other.set("staff/main_admin_email", "boss@elsewhere.example");
    // Closed before the next open, because a plain assignment would build the new backend while
    // the old one still held the folder.
    backend.reset();
    backend = EmbeddedBackend::open(other);
    EXPECT_EQ(failureCode(auth().createUserWithEmailAndPassword("boss@elsewhere.example", password)),
              "operation-not-allowed");
}

TEST_F(AuthTest, RegistrationSignsTheNewStudentIn) {
    // The address is trimmed and lowercased before it is stored, and six characters is the
    // shortest password that passes.
    const AuthUser user =
        await(auth().createUserWithEmailAndPassword("  New.Student@Example.COM ", "123456"));
    EXPECT_EQ(user.email, "new.student@example.com");
    EXPECT_FALSE(user.emailVerified);
    EXPECT_FALSE(user.staff);
    ASSERT_TRUE(auth().currentUser());
    EXPECT_EQ(auth().currentUser()->uid, user.uid);
    // The role that access rules see has to change together with the signed-in user.
    EXPECT_EQ(backend->principal().role, Principal::Role::Student);
}

TEST_F(AuthTest, PasswordsUpToTheMaximumInCharactersAreAccepted) {
    // 1,024 characters that take two UTF-16 units each.
    QString longest;
    // The limit counts code points, not QString::size(). With a maximum of 1,024 the string has
    // 2,048 UTF-16 units, so a check on size() would wrongly refuse it.
    for (int i = 0; i < Passwords::maximumLength; ++i)
        longest += QString::fromUcs4(U"\U0001F511", 1);
    EXPECT_EQ(failureCode(auth().createUserWithEmailAndPassword("ann@example.com", longest)), "ok");
    await(auth().signOut());
    // Signing in again shows that the long password was accepted in full at registration and is
    // still within the limit here.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", longest)), "ok");
    await(auth().signOut());
    // A huge password is wrong without being hashed, and counts as a failed attempt.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", QString(10'000'000, 'p'))),
              "invalid-credential");
}

TEST_F(AuthTest, SignInFailuresGiveTheKitCodes) {
    provision(*backend, "ann@example.com", false);
    struct Case {
        QString email;
        QString password;
        QString code;
    };
    // A wrong password, an unknown address and an empty password share one code, so the answer
    // does not reveal whether an account exists. Malformed addresses are told apart, since that
    // depends on the text alone; "ann@example" fails for want of a dot in its domain.
    const Case cases[] = {
        {"ann@example.com", "wrong password", "invalid-credential"},
        {"nobody@example.com", password, "invalid-credential"},
        {"ann@example.com", "", "invalid-credential"},
        {"ann@example", password, "invalid-email"},
        {"   ", password, "invalid-email"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(c.email, c.password)), c.code)
            << c.email.toStdString();
    EXPECT_FALSE(auth().currentUser());
    // At most two failures were counted against this address above, which is below the limit, so
    // the right password still works. The lookup normalises the address as registration does.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword(" ANN@example.com", password)), "ok");
    EXPECT_EQ(auth().currentUser()->email, "ann@example.com");
}

TEST_F(AuthTest, RepeatedFailuresOfOneAddressAreThrottledForTheWindow) {
    provision(*backend, "ann@example.com", false);
    provision(*backend, "bob@example.com", false);
    // Failures are spaced a minute apart so that they leave the window one at a time. The first
    // happens at startMicros, the second 60 seconds later, and so on.
    for (int i = 0; i < Accounts::maximumFailures; ++i) {
        EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", "wrong one")),
                  "invalid-credential");
        clock.advance(60'000'000);
    }
    // Even the right password is refused now; another address is not affected.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", password)),
              "too-many-requests");
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("bob@example.com", password)), "ok");

    // The first failure leaves the window 15 minutes after it happened.
    clock.set(startMicros + Accounts::failureWindowMicros + 1);
    // One microsecond past the window, the first failure no longer counts and the others still do,
    // leaving one fewer than the limit. The attempt refused above must not have been counted as a
    // failure, or the total would be back at the limit and this call would be refused.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", password)), "ok");

    // A success clears the count: four more failures are not yet throttled.
    for (int i = 0; i < Accounts::maximumFailures - 1; ++i)
        EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", "wrong")),
                  "invalid-credential");
    // Without the reset, the failures still inside the window and these new ones would together
    // exceed the limit, and this sign-in would be throttled.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", password)), "ok");
}

TEST_F(AuthTest, TheSignInSurvivesAReopenedDataFolderUntilSignOut) {
    await(auth().createUserWithEmailAndPassword("ann@example.com", password));
    // The surrounding blanks are removed before storing, which the check after the reopening
    // relies on.
    await(auth().updateDisplayName("  Ann Lee "));
    const QString tokenFile = auth().tokenFile();
    struct stat info {};
    ASSERT_EQ(::stat(tokenFile.toUtf8().constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0600 lets the owner read and
    // write and shuts out group and others, which matters because whoever holds the token can
    // resume the sign-in.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    backend.reset();
    backend = folder.openChecked();
    ASSERT_TRUE(auth().currentUser());
    EXPECT_EQ(auth().currentUser()->email, "ann@example.com");
    EXPECT_EQ(auth().currentUser()->displayName, "Ann Lee");

    // The file holds the token; the database only its hash.
    QFile file(tokenFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray token = file.readAll().trimmed();
    EXPECT_GE(token.size(), 64);
    file.close();
    QByteArray database;
    // Recent SQLite writes may still sit in the write-ahead log rather than in the main file, so
    // both are searched. The log may be absent, hence no failure when a file does not open.
    for (const char* name : {"velmora.db", "velmora.db-wal"}) {
        QFile db(folder.path() + "/" + name);
        if (db.open(QIODevice::ReadOnly))
            database += db.readAll();
    }
    EXPECT_FALSE(database.contains(token));

    await(auth().signOut());
    EXPECT_FALSE(auth().currentUser());
    // Signing out has to remove the file as well as the user in memory, or the next start would
    // find a token to restore.
    EXPECT_FALSE(QFile::exists(tokenFile));
    backend.reset();
    backend = folder.openChecked();
    EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthTest, ASignInEndedElsewhereIsDroppedOnReload) {
    await(auth().createUserWithEmailAndPassword("ann@example.com", password));
    // A copied token is worthless once the sign-in has ended.
    QFile file(auth().tokenFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray token = file.readAll();
    file.close();

    // Changes the account behind the session's back. The running session learns of it through
    // reload() and through a forced refresh of the claims.
    EmbeddedOwner(*backend).setVerified("ann@example.com");
    EXPECT_TRUE(await(auth().reload())->emailVerified);
    EXPECT_EQ(await(auth().idTokenResult(true)).claims["email_verified"], Value(true));

    EmbeddedOwner(*backend).removeAccount("ann@example.com");
    // Removing the account ends its sessions. The forced refresh notices this, reports it, and
    // drops the user in the same call.
    EXPECT_EQ(failureCode(auth().idTokenResult(true)), "user-token-expired");
    EXPECT_FALSE(auth().currentUser());

    backend.reset();
    // The old token is put back while no backend is open, so the next open meets it just as after
    // a normal restart. It must be turned down because no session matches it any more.
    QFile restored(folder.path() + "/signed-in.token");
    ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
    restored.write(token);
    restored.close();
    backend = folder.openChecked();
    EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthTest, ClaimsCarryTheStaffFlagAndNoSecondFactorAfterAPasswordSignIn) {
    provision(*backend, "advisor@velmora.example", true);
    await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    const Map claims = await(auth().idTokenResult(true)).claims;
    EXPECT_EQ(claims["staff"], Value(true));
    EXPECT_EQ(claims["email"], Value("advisor@velmora.example"));
    // get<Map>() yields a pointer that is null when the value is not a map, so the ASSERT has to
    // come before the first use.
    const Map* firebase = claims["firebase"].get<Map>();
    ASSERT_TRUE(firebase);
    // After a password-only sign-in the two keys are absent altogether, not present with an empty
    // value, so a reader can test for their existence.
    EXPECT_FALSE(firebase->contains("sign_in_second_factor"));
    EXPECT_FALSE(firebase->contains("second_factor_identifier"));
    EXPECT_EQ(backend->principal().role, Principal::Role::Staff);

    await(auth().signOut());
    EXPECT_EQ(failureCode(auth().idTokenResult(true)), "no-current-user");
}

TEST_F(AuthTest, EnrolmentAndTheSignInChallengeEndToEnd) {
    provision(*backend, "advisor@velmora.example", true);
    await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    EXPECT_TRUE(await(auth().enrolledFactors()).empty());

    // Generating a secret enrols nothing yet. The factor exists only once enrollTotp has seen a
    // valid code made from that secret, as the empty list after the wrong code shows.
    const TotpSecret secret = await(auth().generateTotpSecret());
    const QByteArray key = Totp::decodeSecret(secret.secretKey);
    // The @ of the address is percent-encoded as %40, while the colon between issuer and address
    // stays as it is.
    EXPECT_EQ(secret.generateQrCodeUrl("advisor@velmora.example", backend->settings().issuerName()),
              "otpauth://totp/Velmora:advisor%40velmora.example?secret=" + secret.secretKey +
                  "&issuer=Velmora");

    EXPECT_EQ(failureCode(auth().enrollTotp(secret, "000000")), "invalid-verification-code");
    EXPECT_TRUE(await(auth().enrolledFactors()).empty());
    const MultiFactorInfo enrolled =
        await(auth().enrollTotp(secret, "  " + Totp::code(key, nowSeconds()) + " "));
    EXPECT_EQ(enrolled.factorId, "totp");
    // The enrolment time is in seconds as a double, here 1,750,000,000.0, although the clock
    // counts in microseconds.
    EXPECT_DOUBLE_EQ(enrolled.enrollmentTime, double(startMicros) / 1e6);
    const auto factors = await(auth().enrolledFactors());
    ASSERT_EQ(factors.size(), 1u);
    EXPECT_EQ(factors[0].uid, enrolled.uid);
    EXPECT_EQ(factors[0].displayName, "");
    await(auth().signOut());

    // The password alone no longer signs in: the error carries the factor as a hint.
    std::shared_ptr<MultiFactorError> challenge;
    try {
        await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    } catch (const MultiFactorError& e) {
        // The exception object ends with its handler, so a copy is kept for the resolver calls
        // below. The resolver reference is taken from this copy and is valid only as long as it
        // lives.
        challenge = std::make_shared<MultiFactorError>(e);
    }
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->code(), "multi-factor-auth-required");
    EXPECT_FALSE(auth().currentUser());
    MultiFactorResolver& resolver = challenge->resolver();
    ASSERT_EQ(resolver.hints().size(), 1u);
    EXPECT_EQ(resolver.hints()[0].uid, enrolled.uid);
    EXPECT_EQ(resolver.hints()[0].factorId, "totp");

    // A wrong code fails and the resolver can be tried again; the code already used for enrolment
    // is not accepted twice.
    EXPECT_EQ(failureCode(resolver.resolveSignIn(enrolled.uid, "123")), "invalid-verification-code");
    EXPECT_EQ(failureCode(resolver.resolveSignIn(enrolled.uid, Totp::code(key, nowSeconds()))),
              "invalid-verification-code");
    EXPECT_EQ(failureCode(resolver.resolveSignIn("other-factor", Totp::code(key, nowSeconds()))),
              "mfa-info-not-found");
    EXPECT_FALSE(auth().currentUser());
    // Thirty seconds move the clock from step 58,333,333 to 58,333,334, which gives a code that
    // has not been spent.
    clock.advance(30'000'000);
    const AuthUser user = await(resolver.resolveSignIn(enrolled.uid, Totp::code(key, nowSeconds())));
    EXPECT_EQ(user.email, "advisor@velmora.example");
    ASSERT_TRUE(auth().currentUser());

    const Map claims = await(auth().idTokenResult(true)).claims;
    const Map* firebase = claims["firebase"].get<Map>();
    ASSERT_TRUE(firebase);
    EXPECT_EQ((*firebase)["sign_in_second_factor"], Value("totp"));
    EXPECT_EQ((*firebase)["second_factor_identifier"], Value(enrolled.uid));

    // The second-factor claims survive a restart.
    backend.reset();
    backend = folder.openChecked();
    const Map restored = await(auth().idTokenResult(true)).claims;
    EXPECT_EQ((*restored["firebase"].get<Map>())["second_factor_identifier"], Value(enrolled.uid));

    EXPECT_EQ(failureCode(auth().unenroll("no-such-factor")), "mfa-info-not-found");
    await(auth().unenroll(enrolled.uid));
    EXPECT_TRUE(await(auth().enrolledFactors()).empty());
    await(auth().signOut());
    // With the factor gone, the password alone is enough again. A remaining challenge would show
    // up as "mfa:multi-factor-auth-required".
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("advisor@velmora.example", password)), "ok");
}

TEST_F(AuthTest, WrongSecondFactorCodesCountTowardsTheThrottle) {
    provision(*backend, "advisor@velmora.example", true);
    await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    const TotpSecret secret = await(auth().generateTotpSecret());
    const QByteArray key = Totp::decodeSecret(secret.secretKey);
    await(auth().enrollTotp(secret, Totp::code(key, nowSeconds())));
    await(auth().signOut());
    // Moves on to a later time step, so that the right code below is not refused merely for having
    // been used at enrolment.
    clock.advance(60'000'000);

    std::shared_ptr<MultiFactorError> challenge;
    try {
        await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    } catch (const MultiFactorError& e) {
        challenge = std::make_shared<MultiFactorError>(e);
    }
    ASSERT_TRUE(challenge);
    const QString factor = challenge->resolver().hints()[0].uid;
    const QString right = Totp::code(key, nowSeconds());
    // Picks a guess that differs from the current code even in the rare case that the code is
    // 111111.
    const QString wrong = right == "111111" ? "222222" : "111111";
    for (int i = 0; i < Accounts::maximumFailures; ++i)
        EXPECT_EQ(failureCode(challenge->resolver().resolveSignIn(factor, wrong)),
                  "invalid-verification-code");
    // The right code is refused as well, so the limit cannot be sidestepped by guessing on one
    // challenge after the password has been accepted.
    EXPECT_EQ(failureCode(challenge->resolver().resolveSignIn(factor, right)), "too-many-requests");
}

TEST_F(AuthTest, SecondFactorCallsNeedASignedInUser) {
    EXPECT_EQ(failureCode(auth().enrolledFactors()), "no-current-user");
    EXPECT_EQ(failureCode(auth().generateTotpSecret()), "no-current-user");
    // The secret is well formed and the code has six digits, so the missing user is what gets
    // reported.
    EXPECT_EQ(failureCode(auth().enrollTotp(TotpSecret{Totp::generateSecret()}, "123456")),
              "no-current-user");
    EXPECT_EQ(failureCode(auth().unenroll("x")), "no-current-user");
    EXPECT_EQ(failureCode(auth().updateDisplayName("x")), "no-current-user");
}

TEST_F(AuthTest, PasswordResetIsQueuedOnlyForKnownAddressesAndAnsweredAlike) {
    provision(*backend, "ann@example.com", false);
    EXPECT_EQ(failureCode(auth().sendPasswordResetEmail(" Ann@Example.com ")), "ok");
    // An unknown address gets the same "ok" as a known one, and the single queued request below
    // shows the difference that the caller is not told about.
    EXPECT_EQ(failureCode(auth().sendPasswordResetEmail("stranger@example.com")), "ok");
    EXPECT_EQ(failureCode(auth().sendPasswordResetEmail("bad address")), "invalid-email");
    EmbeddedOwner owner(*backend);
    const Path queue{"passwordResetRequests"};
    // Read through the owner, since nobody is signed in. The stored address is the normalised one,
    // not the text that was typed.
    const auto requests = owner.query(Query(queue));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data["email"], Value("ann@example.com"));
    EXPECT_EQ(requests[0].data["status"], Value("queued"));
    EXPECT_EQ(requests[0].data["createdAt"].kind(), Value::Kind::Timestamp);

    // One request a minute per address; the answer does not tell.
    clock.advance(59'000'000);
    EXPECT_EQ(failureCode(auth().sendPasswordResetEmail("ann@example.com")), "ok");
    EXPECT_EQ(owner.count(queue), 1);
    // Now 61 seconds after the first request. The attempt at 59 seconds was dropped and did not
    // restart the minute; otherwise just 2 seconds would have passed and the count would stay at
    // 1.
    clock.advance(2'000'000);
    EXPECT_EQ(failureCode(auth().sendPasswordResetEmail("ann@example.com")), "ok");
    EXPECT_EQ(owner.count(queue), 2);
}

namespace {

// Ends the sign-ins of ann@example.com from outside the signed-in process (a backend of its own on the
// folder), in one of the ways there are.
using Revocation = std::function<void(EmbeddedBackend&)>;

// Runs one peer process per argument list and returns their trimmed outputs in the order of the
// lists, whichever finishes first.
QStringList runPeers(const QList<QStringList>& arguments) {
    // The processes are all started before the first wait, so that they overlap; waiting inside
    // the first loop would run them one after another and hide races. Pointers are stored because
    // a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<QProcess>> peers;
    for (const QStringList& args : arguments) {
        peers.push_back(std::make_unique<QProcess>());
        peers.back()->start(PEER_PROGRAM, args);
    }
    QStringList outcomes;
    for (auto& peer : peers) {
        EXPECT_TRUE(peer->waitForFinished(60000));
        outcomes << QString::fromUtf8(peer->readAllStandardOutput()).trimmed();
    }
    return outcomes;
}

// A window of the application in a process of its own ("peer DIR window").
class PeerWindow {
public:
    explicit PeerWindow(const QString& folder) {
        process_.start(PEER_PROGRAM, {folder, "window"});
        // The peer prints one line on starting. It has to be read here, or the answer to the first
        // command would be mistaken for it and later answers would lag by one.
        startedAs_ = answer();
    }
    ~PeerWindow() { quit(); }
    // The address it started signed in as, or "nobody".
    const QString& startedAs() const { return startedAs_; }
    // Sends one command and blocks for its one-line answer, so commands to a window never overlap.
    QString ask(const QString& command) {
        process_.write((command + "\n").toUtf8());
        return answer();
    }
    // May be called early to imitate closing the window; the destructor then finds the process
    // stopped and does nothing.
    void quit() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("quit\n");
        // Closing the channel after the command flushes it and gives the peer an end of input.
        process_.closeWriteChannel();
        EXPECT_TRUE(process_.waitForFinished(60000));
    }

private:
    QString answer() {
        // Output may arrive in pieces, so this waits until a whole line is there. If the peer
        // exits or stays silent for 60 seconds, the text returned matches none of the expected
        // answers and the comparison fails instead of hanging.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(60000))
                return "no answer";
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QString startedAs_;
};

} // namespace

TEST(RevokedSignIn, EndsOnTheNextCallOfTheRunningSession) {
    const std::pair<const char*, Revocation> revocations[] = {
        {"account removed",
         [](EmbeddedBackend& tool) { EmbeddedOwner(tool).removeAccount("ann@example.com"); }},
        {"password set",
         [](EmbeddedBackend& tool) { EmbeddedOwner(tool).setPassword("ann@example.com", "a new one"); }},
        {"signed out elsewhere",
         [](EmbeddedBackend& tool) {
             // Deletes the session rows and leaves the account alone, so the running process has
             // nothing but the missing row to go by.
             tool.worker().runBlocking([](SqliteConnection& db) { db.exec("DELETE FROM auth_sessions"); });
         }},
    };
    for (const auto& [name, revoke] : revocations) {
        SCOPED_TRACE(name);
        TempDataDir folder;
        auto running = folder.openChecked();
        int ended = 0;
        // Counts the notifications, since the handler should fire once when the session ends and
        // not again for the later calls made as nobody.
        running->auth().setSignInEndedHandler([&] { ++ended; });
        await(running->auth().createUserWithEmailAndPassword("ann@example.com", password));
        const Path own{"students", "ann@example.com"};
        // These writes succeed while the session is valid, which shows that the refusals below
        // come from the revocation and not from missing rights.
        await(running->database().set(own, Map{{"name", "Ann"}}));
        await(running->storage().put("students/ann@example.com/documents/cv.pdf", "cv"));

        // The administration tool is another process on the same folder.
        auto tool = EmbeddedBackend::openUnchecked(folder.settings());
        revoke(*tool);

        // The first call after the revocation bears the whole change: it fails with the expiry
        // code, drops the user, fires the handler and removes the token file.
        EXPECT_EQ(failureCode(running->database().get(own)), "user-token-expired");
        EXPECT_FALSE(running->auth().currentUser());
        EXPECT_EQ(ended, 1);
        EXPECT_FALSE(QFile::exists(running->auth().tokenFile()));
        // Every later call is made as nobody.
        EXPECT_EQ(failureCode(running->database().set(own, Map{{"name", "x"}})), "permission-denied");
        EXPECT_EQ(failureCode(running->storage().downloadUrl("students/ann@example.com/documents/cv.pdf")),
                  "permission-denied");
        EXPECT_EQ(ended, 1);
    }
}

TEST(RevokedSignIn, EveryKindOfCallChecksIt) {
    TempDataDir folder;
    auto running = folder.openChecked();
    provision(*running, "advisor@velmora.example", true);
    // Signs in afresh for every case, because the previous case ended the session. The operation
    // is passed as a callable, not as a finished task, so that it begins after the rows are
    // deleted. The parameter is generic because the operations return different task types.
    const auto revokeAndCall = [&](auto call) {
        await(running->auth().signInWithEmailAndPassword("advisor@velmora.example", password));
        running->worker().runBlocking([](SqliteConnection& db) { db.exec("DELETE FROM auth_sessions"); });
        return failureCode(call());
    };
    EXPECT_EQ(revokeAndCall([&] { return running->database().query(Query(Path{"students"})); }),
              "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] {
                  return running->database().add(Path{"leads"}, Map{{"n", 1}});
              }),
              "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] { return running->database().removeCollection(Path{"leads"}); }),
              "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] { return running->storage().put("catalog/a.png", "x"); }),
              "user-token-expired");
    // The put above was refused, so there is nothing stored at this path, yet the expiry is what
    // comes back: the session is checked before the file is looked for.
    EXPECT_EQ(revokeAndCall([&] { return running->storage().remove("catalog/a.png"); }),
              "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] { return running->auth().idTokenResult(); }), "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] { return running->auth().enrolledFactors(); }), "user-token-expired");
    EXPECT_EQ(revokeAndCall([&] { return running->auth().updateDisplayName("Ada"); }), "user-token-expired");
    // A new sign-in works as before.
    EXPECT_EQ(failureCode(running->auth().signInWithEmailAndPassword("advisor@velmora.example", password)),
              "ok");
    EXPECT_EQ(failureCode(running->database().query(Query(Path{"students"}))), "ok");
}

TEST(ParallelSignIns, GuessesFromSeparateProcessesStopAtTheLimit) {
    TempDataDir folder;
    // The temporary backend is destroyed at the end of this statement, so the peers start with the
    // account in place and no other backend open here.
    provision(*folder.open(), "ann@example.com", false);
    QList<QStringList> guesses;
    for (int i = 0; i < 12; ++i)
        guesses << QStringList{folder.path(), "signin", "ann@example.com",
                               "wrong guess " + QString::number(i)};
    const QStringList outcomes = runPeers(guesses);
    // Checking the count and recording a failure must act as one step across processes; otherwise
    // several peers could pass the check together and more guesses would be tried. With a limit of
    // 5, the 12 peers would split into 5 and 7. Which peers are refused is left open.
    EXPECT_EQ(outcomes.count("invalid-credential"), Accounts::maximumFailures)
        << outcomes.join(' ').toStdString();
    EXPECT_EQ(outcomes.count("too-many-requests"), 12 - Accounts::maximumFailures);
}

TEST(ParallelSignIns, OneAuthenticatorCodeIsAcceptedByOneProcessOnly) {
    TempDataDir folder;
    const QString secret = Totp::generateSecret();
    {
        auto backend = folder.open();
        const AccountRecord account =
            EmbeddedOwner(*backend).createAccount("advisor@velmora.example", password, true, QString());
        // Planted in the data folder: an enrolment would spend a code, and every peer must get the same
        // unused one.
        backend->worker().runBlocking([&](SqliteConnection& db) {
            SqliteRows(db, backend->database().store())
                .insertFactor(account.uid, FactorRecord{"factor-1", QString(), "totp", Clock::micros()},
                              StoredFactor{SecretBox::ofFolder(folder.path()).seal(secret), 0});
        });
    }
    // Computed once from the real clock and handed to all peers, so they compete for the same
    // code. The peers do not see a fixed clock, which is why none is used here.
    const QString code = Totp::code(Totp::decodeSecret(secret), Clock::micros() / 1'000'000);
    QList<QStringList> answers;
    for (int i = 0; i < 8; ++i)
        answers << QStringList{folder.path(), "signin", "advisor@velmora.example", password, code};
    const QStringList outcomes = runPeers(answers);
    // A single acceptance means that spending the code is atomic across processes.
    EXPECT_EQ(outcomes.count("ok"), 1) << outcomes.join(' ').toStdString();
    // The seven losers see either a spent code or, once enough failures have piled up, the
    // throttle. Requiring the sum to be 8 catches a peer that crashed or printed something else.
    EXPECT_EQ(outcomes.count("ok") + outcomes.count("invalid-verification-code") +
                  outcomes.count("too-many-requests"),
              8);
}

TEST_F(AuthTest, NoPasswordOrSecondFactorSecretReachesTheDataFolderOrAnError) {
    provision(*backend, "advisor@velmora.example", true);
    await(auth().createUserWithEmailAndPassword("ann@example.com", password));
    await(auth().signOut());
    // This wrong guess contains the right password, so both the message check in failureCode and
    // the byte search below would notice it if it were echoed or stored.
    EXPECT_EQ(failureCode(auth().signInWithEmailAndPassword("ann@example.com", password + "x")),
              "invalid-credential");
    await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    const TotpSecret secret = await(auth().generateTotpSecret());
    try {
        await(auth().enrollTotp(secret, "not a code"));
    } catch (const CloudError& e) {
        EXPECT_FALSE(e.message().contains(secret.secretKey));
    }
    await(auth().signOut());
    // Closed first, so that the search sees what the backend writes on shutdown too.
    backend.reset();
    const QByteArray bytes = folderBytes(folder.path());
    // Guards against a hollow pass: an empty result would contain no password either.
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(password.toUtf8()));
}

TEST(SeveralWindows, EachKeepsItsOwnSignIn) {
    TempDataDir folder;
    const QString word = "window-password";
    {
        auto backend = folder.open();
        provision(*backend, "ann@example.com", false, word);
        provision(*backend, "bob@example.com", false, word);
    }
    // Read with a bare connection: a backend would start a sign-in of its own.
    const auto sessionsOf = [&](const QString& email) {
        SqliteConnection db(folder.path() + "/velmora.db");
        auto select = db.prepare("SELECT COUNT(*) FROM auth_sessions s JOIN auth_accounts a"
                                 " ON a.uid = s.account_uid WHERE a.email = ?1");
        select.bind(1, email).step();
        return select.integer(0);
    };

    PeerWindow first(folder.path());
    EXPECT_EQ(first.startedAs(), "nobody");
    EXPECT_EQ(first.ask("signin ann@example.com " + word), "ok");

    // A new window starts with the latest sign-in on the folder, as a sign-in of its own: signing in
    // there, or out, leaves the other windows signed in.
    PeerWindow second(folder.path());
    EXPECT_EQ(second.startedAs(), "ann@example.com");
    EXPECT_EQ(second.ask("signin bob@example.com " + word), "ok");
    EXPECT_EQ(first.ask("check"), "ok");
    EXPECT_EQ(first.ask("user"), "ann@example.com");
    PeerWindow third(folder.path());
    EXPECT_EQ(third.startedAs(), "bob@example.com");
    EXPECT_EQ(second.ask("signout"), "ok");
    EXPECT_EQ(first.ask("check"), "ok");
    EXPECT_EQ(third.ask("check"), "ok");
    EXPECT_EQ(third.ask("user"), "bob@example.com");
    // Nobody signed in after that sign-out, so the next window starts signed out.
    EXPECT_EQ(PeerWindow(folder.path()).startedAs(), "nobody");

    // A restart of the one window restores its sign-in; a closed window leaves only the persisted one.
    EXPECT_EQ(first.ask("signin ann@example.com " + word), "ok");
    first.quit();
    // The first window signed in as this user twice, and the second had started with a sign-in of
    // its own for the same user, yet a single row is left: replaced and inherited sessions are
    // cleaned up, and the one needed for a restart stays.
    EXPECT_EQ(sessionsOf("ann@example.com"), 1);
    PeerWindow restarted(folder.path());
    EXPECT_EQ(restarted.startedAs(), "ann@example.com");
    EXPECT_EQ(restarted.ask("check"), "ok");

    // The administration tool still ends every sign-in of the account, in every window.
    PeerWindow another(folder.path());
    EXPECT_EQ(another.startedAs(), "ann@example.com");
    QProcess admin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any value inherited from the environment of the test run with a path that does not
    // exist, so the result does not depend on the configuration of the machine.
    environment.insert("VELMORA_CONFIG", folder.path() + ".absent.ini");
    admin.setProcessEnvironment(environment);
    admin.start(ADMIN_PROGRAM, {"--data-dir", folder.path(), "set-password", "ann@example.com"});
    // The password goes in through standard input, and closing the channel tells the tool that no
    // more will come.
    admin.write("a new password\n");
    admin.closeWriteChannel();
    ASSERT_TRUE(admin.waitForFinished(60000));
    EXPECT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    // Both windows of this account lose their sign-in although each has a session of its own,
    // while the third window, signed in as somebody else, keeps working.
    EXPECT_EQ(restarted.ask("check"), "user-token-expired");
    EXPECT_EQ(restarted.ask("user"), "nobody");
    EXPECT_EQ(another.ask("check"), "user-token-expired");
    EXPECT_EQ(third.ask("check"), "ok");
    EXPECT_EQ(PeerWindow(folder.path()).startedAs(), "nobody");
}

TEST_F(AuthTest, AuthenticatorSecretsAreSealedWithAKeyOutsideTheDatabase) {
    provision(*backend, "advisor@velmora.example", true);
    await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    const TotpSecret secret = await(auth().generateTotpSecret());
    const QByteArray key = Totp::decodeSecret(secret.secretKey);
    await(auth().enrollTotp(secret, Totp::code(key, nowSeconds())));
    // Reads the column from the table itself. It uses whichever backend is current, so it also
    // works after the reopening below, and it relies on there being one factor in the table.
    const auto storedSecret = [&] {
        return backend->worker().runBlocking([](SqliteConnection& db) {
            auto select = db.prepare("SELECT secret FROM auth_factors");
            select.step();
            return select.text(0);
        });
    };
    EXPECT_TRUE(storedSecret().startsWith("sealed:"));
    const auto databaseBytes = [&] {
        QByteArray bytes;
        for (const char* name : {"velmora.db", "velmora.db-wal"}) {
            QFile db(folder.path() + "/" + name);
            if (db.open(QIODevice::ReadOnly))
                bytes += db.readAll();
        }
        return bytes;
    };
    EXPECT_FALSE(databaseBytes().contains(secret.secretKey.toLatin1()));
    struct stat info {};
    // The key is kept in a file next to the database, readable and writable by the owner alone,
    // like the token file.
    ASSERT_EQ(::stat((folder.path() + "/factor-secrets.key").toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A secret stored in the clear before secrets were sealed keeps working, and opening seals it.
    backend->worker().runBlocking([&](SqliteConnection& db) {
        // Puts the plain secret back to imitate a row from before sealing. The backend has to be
        // reopened afterwards, because the conversion happens on opening.
        db.prepare("UPDATE auth_factors SET secret = ?1").bind(1, secret.secretKey).run();
    });
    await(auth().signOut());
    backend.reset();
    backend = folder.openChecked();
    EXPECT_TRUE(storedSecret().startsWith("sealed:"));
    // The next time step, since the current code was spent on the enrolment.
    clock.advance(30'000'000);
    std::shared_ptr<MultiFactorError> challenge;
    try {
        await(auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    } catch (const MultiFactorError& e) {
        challenge = std::make_shared<MultiFactorError>(e);
    }
    ASSERT_TRUE(challenge);
    MultiFactorResolver& resolver = challenge->resolver();
    EXPECT_EQ(failureCode(resolver.resolveSignIn(resolver.hints()[0].uid, Totp::code(key, nowSeconds()))),
              "ok");

    // The database copied into another folder, without the key, does not open the secret.
    backend.reset();
    TempDataDir elsewhere;
    // QFile::copy does not create missing folders, so the target folder has to exist first.
    ASSERT_TRUE(QDir().mkpath(elsewhere.path()));
    // Copying the main file is enough because the backend was closed before: when its last
    // connection closes, SQLite normally folds the write-ahead log back into the database file.
    ASSERT_TRUE(QFile::copy(folder.path() + "/velmora.db", elsewhere.path() + "/velmora.db"));
    auto copied = elsewhere.openChecked();
    // The copied database also remembers the code used a moment ago, so a fresh step is needed to
    // get past the replay check.
    clock.advance(30'000'000);
    std::shared_ptr<MultiFactorError> again;
    try {
        await(copied->auth().signInWithEmailAndPassword("advisor@velmora.example", password));
    } catch (const MultiFactorError& e) {
        again = std::make_shared<MultiFactorError>(e);
    }
    ASSERT_TRUE(again);
    // The password still leads to the challenge, as it does not depend on the key. The code is
    // correct too, so "data-loss" in place of "invalid-verification-code" shows that the stored
    // secret could not be opened.
    EXPECT_EQ(failureCode(again->resolver().resolveSignIn(again->resolver().hints()[0].uid,
                                                          Totp::code(key, nowSeconds()))),
              "data-loss");
}
