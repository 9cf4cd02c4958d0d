/*
 * Signs accounts in and out against a local SQLite database, keeping a window's sign-in in memory
 * and a second one in a token file for the next start. Database work is packed into jobs that hold
 * copies of the members they need and run on the worker; the members change only after the job is
 * awaited, except in signOut, which clears them first. adopt and forget are the two places that
 * switch the signed-in state as a whole. Account operations on a signed-in user put sessionCheck
 * in front of their job, so a sign-in ended by another window surfaces as a token-expired error
 * and clears this window too.
 */
#include "EmbeddedAuth.h"

#include "Accounts.h"
#include "Sqlite.h"
#include "SqliteRows.h"
#include "TokenFile.h"
#include "Totp.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace cloud {

namespace {

using Accounts::noCurrentUser;
using Accounts::tokenExpired;

using Accounts::factorInfo;
using Accounts::userOf;

// A window's own sign-in, and the folder's persisted one that the next window on the folder starts from.
struct SessionTokens {
    // Kept in memory only and never written to the file; the database is searched by its hash.
    QByteArray own;
    // The token written to the file. The window remembers it so that it can later tell whether the
    // file still holds its own sign-in or one from another window.
    QByteArray persisted;
};

// A new sign-in of this window replaces this window's previous one and the folder's persisted one (which
// no running window uses), never another window's. Under the write lock, so the token file follows the
// database.
SessionTokens startSession(SqliteRows& rows, const QString& tokenFile, const QByteArray& previous,
                           const QString& uid, const QString& secondFactorUid) {
    // Example: a window restored with own token O1 while the file holds P0. Signing in removes the
    // sessions of O1 and P0, starts O2 and P2, and leaves P2 in the file. A second window's own
    // token O9 is in neither place, so its session survives.
    SessionTokens tokens;
    rows.atomically([&] {
        if (!previous.isEmpty())
            rows.removeSession(Accounts::tokenHash(previous));
        const QByteArray replaced = readTokenFile(tokenFile);
        if (!replaced.isEmpty())
            rows.removeSession(Accounts::tokenHash(replaced));
        // Two separate sessions for the same account and factor, so that ending the window's own
        // one leaves the persisted one valid for the next start.
        tokens = SessionTokens{Accounts::startSession(rows, uid, secondFactorUid),
                               Accounts::startSession(rows, uid, secondFactorUid)};
        // Written last, so a throw from any database step above leaves the file as it was.
        writeTokenFile(tokenFile, tokens.persisted);
    });
    return tokens;
}

// The persisted sign-in is forgotten once its sign-in has ended, unless another window replaced it.
void forgetEndedPersisted(SqliteRows& rows, const QString& tokenFile, const QByteArray& persisted) {
    // Both conditions are needed: a different token in the file belongs to a newer sign-in, and a
    // session that still exists must stay available to the next start.
    if (!persisted.isEmpty() && readTokenFile(tokenFile) == persisted &&
        !rows.sessionExists(Accounts::tokenHash(persisted)))
        removeTokenFile(tokenFile);
}

// What a sign-in job hands back from the worker. Either tokens or factors is filled, not both: an
// account with enrolled factors gets no session until one of them is confirmed.
struct SignInOutcome {
    SessionRecord session;
    SessionTokens tokens; // empty when a second factor is still needed
    std::vector<FactorRecord> factors;
};

} // namespace

// Carries the account whose password was right, in this process only.
class EmbeddedResolver : public MultiFactorResolver {
public:
    EmbeddedResolver(std::shared_ptr<EmbeddedAuth*> auth, AccountRecord account,
                     std::vector<MultiFactorInfo> hints)
        : MultiFactorResolver(std::move(hints))
        , auth_(std::move(auth))
        , account_(std::move(account)) {}

    QCoro::Task<AuthUser> resolveSignIn(QString factorUid, QString code) override;

private:
    // Shared with the EmbeddedAuth, whose destructor sets the inner pointer to null. A resolver
    // may outlive it, so the inner pointer has to be read again after every suspension.
    std::shared_ptr<EmbeddedAuth*> auth_;
    // A copy from the time the password was checked; resolveSignIn takes the fresh record from the
    // database instead of adopting this one.
    AccountRecord account_;
};

EmbeddedAuth::EmbeddedAuth(Worker& worker, DocumentStore& documents, const Settings& settings,
                           const QString& dataDir)
    : worker_(worker)
    , documents_(documents)
    , settings_(settings)
    , tokenFile_(QDir(dataDir).filePath("signed-in.token"))
    , factorSecrets_(SecretBox::ofFolder(dataDir))
    , self_(std::make_shared<EmbeddedAuth*>(this)) {
    // A local copy, so the job captures the path and not the object under construction.
    const QString file = tokenFile_;
    // A window starts with the folder's persisted sign-in as a sign-in of its own, so that its sign-out
    // or next sign-in leaves the other windows signed in.
    auto restore = [file, box = factorSecrets_, &documents](SqliteConnection& db) {
        // The tables have to exist before the factor secrets are sealed or a session is looked up.
        SqliteRows::createSchema(db);
        SqliteRows::sealFactorSecrets(db, box);
        SqliteRows rows(db, documents);
        std::optional<SessionRecord> session;
        SessionTokens tokens;
        rows.atomically([&] {
            const QByteArray persisted = readTokenFile(file);
            if (!persisted.isEmpty())
                session = rows.findSession(Accounts::tokenHash(persisted));
            // No token, or one whose session is gone: a leftover file is deleted so the next start
            // does not look it up again, and the window starts signed out with empty tokens.
            if (!session) {
                if (QFile::exists(file))
                    removeTokenFile(file);
                return;
            }
            // The file and its session stay as they are; only a new own session is added, carrying
            // over the second factor that the persisted one was confirmed with.
            tokens = SessionTokens{
                Accounts::startSession(rows, session->account.uid, session->secondFactorUid), persisted};
        });
        return std::make_pair(session, tokens);
    };
    // Blocks until the job is done, so a restored user is already in place when the constructor
    // returns.
    auto [session, tokens] = worker_.runBlocking(std::move(restore));
    if (session)
        adopt(*session, tokens.own, tokens.persisted);
}

// Clears the shared pointer first, so resolvers and queued notifications that run later find null
// instead of a dead object. Exceptions are swallowed because one leaving a destructor would
// terminate the program.
EmbeddedAuth::~EmbeddedAuth() {
    *self_ = nullptr;
    if (token_.isEmpty())
        return;
    // The window's own sign-in ends with it; the persisted one stays for the next start.
    try {
        worker_.runBlocking([hash = tokenHash_, &documents = documents_](SqliteConnection& db) {
            SqliteRows(db, documents).removeSession(hash);
        });
    } catch (const std::exception&) {
        // The database is gone: so is the sign-in's use.
    }
}

// Sets all the sign-in members together, so user, tokens and second factor always describe one
// session. The hash is kept beside the token for sessionCheck and the destructor.
void EmbeddedAuth::adopt(const SessionRecord& session, QByteArray token, QByteArray persistedToken) {
    user_ = userOf(session.account);
    token_ = std::move(token);
    tokenHash_ = Accounts::tokenHash(token_);
    persistedToken_ = std::move(persistedToken);
    secondFactorUid_ = session.secondFactorUid;
}

void EmbeddedAuth::forget() {
    user_.reset();
    token_.clear();
    tokenHash_.clear();
    persistedToken_.clear();
    secondFactorUid_.clear();
}

// Takes the token that was found ended, because the news may arrive after the window has signed in
// again; a newer token_ then differs and stays. A second report of the same token also does
// nothing, as forget has emptied token_. State is cleared before the notification, so whoever
// reacts to it already sees no user.
void EmbeddedAuth::endedElsewhere(const QByteArray& token) {
    if (token.isEmpty() || token_ != token)
        return;
    forget();
    signInEndedElsewhere();
}

// Builds a check that runs on the worker before a job. It captures copies and the shared pointer,
// never this, since the object may be gone by then. Signed out, it returns an empty check, and the
// jobs' own test for a user raises the error instead.
SessionCheck EmbeddedAuth::sessionCheck() const {
    if (token_.isEmpty())
        return {};
    QPointer<QObject> context = worker_.resumeContext();
    return [hash = tokenHash_, token = token_, persisted = persistedToken_, file = tokenFile_, self = self_,
            context, &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        if (rows.sessionExists(hash))
            return;
        forgetEndedPersisted(rows, file, persisted);
        // Ended here before the caller resumes with the failure: both go through the same event queue.
        if (context)
            QMetaObject::invokeMethod(
                context,
                [self, token] {
                    // Runs later through the context's event queue, so the object is looked up
                    // only here.
                    if (EmbeddedAuth* auth = *self)
                        auth->endedElsewhere(token);
                },
                Qt::QueuedConnection);
        throw tokenExpired();
    };
}

QCoro::Task<AuthUser> EmbeddedAuth::createUserWithEmailAndPassword(QString email, QString password) {
    // previous is the token held when the call was made; startSession ends that session if
    // registration succeeds. If registration throws, the window's existing sign-in is untouched.
    auto job = [=, settings = settings_, file = tokenFile_, previous = token_,
                &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        const AccountRecord account = Accounts::registerStudent(rows, email, password, settings);
        const SessionTokens tokens = startSession(rows, file, previous, account.uid, QString());
        return SignInOutcome{SessionRecord{account, QString()}, tokens, {}};
    };
    const SignInOutcome outcome = co_await worker_.run(std::move(job));
    adopt(outcome.session, outcome.tokens.own, outcome.tokens.persisted);
    co_return AuthUser(*user_);
}

// Works in two stages for accounts with factors: the job checks the password but starts no
// session, and the coroutine then throws a MultiFactorError carrying a resolver. Until that
// resolver succeeds, the window keeps its previous sign-in and the token file is unchanged.
QCoro::Task<AuthUser> EmbeddedAuth::signInWithEmailAndPassword(QString email, QString password) {
    auto job = [=, file = tokenFile_, previous = token_, &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        const Accounts::PasswordSignIn signIn = Accounts::signIn(rows, email, password);
        SignInOutcome outcome{SessionRecord{signIn.account, QString()}, {}, signIn.factors};
        if (outcome.factors.empty())
            outcome.tokens = startSession(rows, file, previous, signIn.account.uid, QString());
        return outcome;
    };
    const SignInOutcome outcome = co_await worker_.run(std::move(job));
    // An empty own token marks the case where the job found factors, as startSession was skipped.
    if (outcome.tokens.own.isEmpty()) {
        std::vector<MultiFactorInfo> hints;
        for (const FactorRecord& factor : outcome.factors)
            hints.push_back(factorInfo(factor));
        throw MultiFactorError(
            std::make_shared<EmbeddedResolver>(self_, outcome.session.account, std::move(hints)));
    }
    adopt(outcome.session, outcome.tokens.own, outcome.tokens.persisted);
    co_return AuthUser(*user_);
}

// Completes the sign-in begun by signInWithEmailAndPassword. The previous token is read now, not
// at the password step, so the session replaced is the one the window holds at this moment.
QCoro::Task<AuthUser> EmbeddedResolver::resolveSignIn(QString factorUid, QString code) {
    EmbeddedAuth* auth = *auth_;
    if (!auth)
        throw CloudError("unavailable", QStringLiteral("The backend was closed."));
    auto job = [account = account_, factorUid, code, file = auth->tokenFile_, previous = auth->token_,
                box = auth->factorSecrets_, &documents = auth->documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        // Throws on failure before startSession runs, so a wrong code leaves sessions and token
        // file as they were.
        Accounts::confirmSecondFactor(rows, box, account, factorUid, code);
        const SessionTokens tokens = startSession(rows, file, previous, account.uid, factorUid);
        // Read back by its token so that adopt receives the stored session, including the factor
        // just used.
        auto session = rows.findSession(Accounts::tokenHash(tokens.own));
        if (!session)
            throw CloudError("invalid-credential", QStringLiteral("The email or password is incorrect."));
        return std::make_pair(*session, tokens);
    };
    auto [session, tokens] = co_await auth->worker_.run(std::move(job));
    // The wait gave other code the chance to destroy the EmbeddedAuth, so the earlier pointer
    // can't be reused.
    auth = *auth_;
    if (!auth)
        throw CloudError("unavailable", QStringLiteral("The backend was closed."));
    auth->adopt(session, tokens.own, tokens.persisted);
    co_return AuthUser(*auth->user_);
}

// The job is built before forget, because it needs copies of the tokens that forget clears. The
// window counts as signed out at once, even while the job waits or if it fails.
QCoro::Task<void> EmbeddedAuth::signOut() {
    // Ends this window's sign-in only. The next start is signed out too, unless another window signed
    // in since this one did.
    auto job = [file = tokenFile_, token = token_, persisted = persistedToken_,
                &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        rows.atomically([&] {
            if (!token.isEmpty())
                rows.removeSession(Accounts::tokenHash(token));
            // Example: this window wrote P1, then another signed in and wrote P2. The file no
            // longer equals P1, so P2 and its session stay and the next start uses them.
            if (!persisted.isEmpty() && readTokenFile(file) == persisted) {
                rows.removeSession(Accounts::tokenHash(persisted));
                removeTokenFile(file);
            }
        });
    };
    forget();
    co_await worker_.run(std::move(job));
}

// Reads the session again to pick up account changes made elsewhere. Returns the user held after
// the wait, which is empty when signed out or when the session has ended.
QCoro::Task<std::optional<AuthUser>> EmbeddedAuth::reload() {
    auto job = [file = tokenFile_, token = token_, persisted = persistedToken_,
                &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        std::optional<SessionRecord> session;
        if (!token.isEmpty())
            session = rows.findSession(Accounts::tokenHash(token));
        if (!session && !token.isEmpty())
            forgetEndedPersisted(rows, file, persisted);
        return session;
    };
    const QByteArray token = token_;
    const QByteArray persisted = persistedToken_;
    const auto session = co_await worker_.run(std::move(job));
    // If the window signed in anew during the wait, token_ differs and the older session's record
    // is dropped, not adopted over the newer one.
    if (session && token_ == token)
        adopt(*session, token, persisted);
    else if (!session)
        endedElsewhere(token);
    co_return std::optional<AuthUser>(user_);
}

QCoro::Task<void> EmbeddedAuth::updateDisplayName(QString displayName) {
    auto job = [user = user_, displayName = displayName.trimmed(),
                &documents = documents_](SqliteConnection& db) {
        if (!user)
            throw noCurrentUser();
        SqliteRows(db, documents).setDisplayName(user->uid, displayName);
    };
    // Remembered before the wait, so the name isn't put on another account that signed in
    // meanwhile.
    const QString uid = user_ ? user_->uid : QString();
    auto checked = checkedJob(sessionCheck(), std::move(job));
    co_await worker_.run(std::move(checked));
    if (user_ && user_->uid == uid)
        user_->displayName = displayName.trimmed();
}

// Needs no signed-in user, so it runs without sessionCheck.
QCoro::Task<void> EmbeddedAuth::sendPasswordResetEmail(QString email) {
    auto job = [email, &documents = documents_](SqliteConnection& db) {
        SqliteRows rows(db, documents);
        Accounts::requestPasswordReset(rows, rows, email);
    };
    co_await worker_.run(std::move(job));
}

// A forced refresh reloads the account first; otherwise the job is empty and only the session
// check matters, with the result built from the user in memory.
QCoro::Task<IdTokenResult> EmbeddedAuth::idTokenResult(bool forceRefresh) {
    if (forceRefresh) {
        // Tells a sign-in that ended during the reload (token expired) from a window that had none
        // (no current user).
        const bool wasSignedIn = user_.has_value();
        co_await reload();
        if (wasSignedIn && !user_)
            throw tokenExpired();
    } else {
        auto confirm = checkedJob(sessionCheck(), [](SqliteConnection&) {});
        co_await worker_.run(std::move(confirm));
    }
    // Tested after the wait, because user_ can be cleared during it.
    if (!user_)
        throw noCurrentUser();
    // Values handed to co_return are copies: QCoro's return_value moves from a non-const lvalue.
    IdTokenResult result = Accounts::idToken(*user_, secondFactorUid_);
    co_return result;
}

QCoro::Task<std::vector<MultiFactorInfo>> EmbeddedAuth::enrolledFactors() {
    auto job = [user = user_, &documents = documents_](SqliteConnection& db) {
        if (!user)
            throw noCurrentUser();
        SqliteRows rows(db, documents);
        std::vector<MultiFactorInfo> all;
        for (const FactorRecord& factor : Accounts::factors(rows, user->uid))
            all.push_back(factorInfo(factor));
        return all;
    };
    auto checked = checkedJob(sessionCheck(), std::move(job));
    co_return co_await worker_.run(std::move(checked));
}

// The secret is only generated and returned, not stored; it takes effect when the caller passes it
// to enrollTotp with a code.
QCoro::Task<TotpSecret> EmbeddedAuth::generateTotpSecret() {
    auto job = [user = user_](SqliteConnection&) {
        if (!user)
            throw noCurrentUser();
        return TotpSecret{Totp::generateSecret()};
    };
    auto checked = checkedJob(sessionCheck(), std::move(job));
    co_return co_await worker_.run(std::move(checked));
}

QCoro::Task<MultiFactorInfo> EmbeddedAuth::enrollTotp(TotpSecret secret, QString code, QString displayName) {
    // Uses the same secret box that resolveSignIn later hands to confirmSecondFactor.
    auto job = [user = user_, secret = secret.secretKey, code, displayName, box = factorSecrets_,
                &documents = documents_](SqliteConnection& db) {
        if (!user)
            throw noCurrentUser();
        SqliteRows rows(db, documents);
        return factorInfo(Accounts::enrollTotp(rows, box, user->uid, secret, code, displayName));
    };
    auto checked = checkedJob(sessionCheck(), std::move(job));
    co_return co_await worker_.run(std::move(checked));
}

QCoro::Task<void> EmbeddedAuth::unenroll(QString factorUid) {
    auto job = [user = user_, factorUid, &documents = documents_](SqliteConnection& db) {
        if (!user)
            throw noCurrentUser();
        SqliteRows rows(db, documents);
        Accounts::unenroll(rows, user->uid, factorUid);
    };
    auto checked = checkedJob(sessionCheck(), std::move(job));
    co_await worker_.run(std::move(checked));
}

} // namespace cloud
