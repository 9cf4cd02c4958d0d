/*
 * Turns each account operation into one request over the shared connection and keeps the local
 * view of the sign-in: the user and the resume token in memory, with the token also written to a
 * file. A successful sign-in enters through adopt and leaves through forget, which change memory
 * and file together. The connection calls back for the current token, after a reopening and when
 * the sign-in ends, so the local state follows the server's. A sign-in that needs a second factor
 * stores nothing until its resolver completes it.
 */
#include "RemoteAuth.h"

#include "RemoteConnection.h"
#include "TokenFile.h"

namespace cloud {

namespace {

constexpr CallKind account = CallKind::Account;

// Gives different spellings of one address the same key, since keys are compared byte for byte: a
// path of "/a/../b/" becomes "/b".
QByteArray serverKey(const QUrl& server) {
    return server.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments).toEncoded();
}

} // namespace

// Carries only the server's challenge: the server alone knows whose password was right.
class RemoteResolver : public MultiFactorResolver {
public:
    RemoteResolver(std::shared_ptr<RemoteAuth*> auth, QString challenge, std::vector<MultiFactorInfo> hints)
        : MultiFactorResolver(std::move(hints))
        , auth_(std::move(auth))
        , challenge_(std::move(challenge)) {}

    QCoro::Task<AuthUser> resolveSignIn(QString factorUid, QString code) override {
        // The resolver may outlive the RemoteAuth that made it, so it reaches it through a shared
        // cell that the destructor sets to null.
        RemoteAuth* auth = *auth_;
        if (!auth)
            throw CloudError("unavailable", QStringLiteral("The backend was closed."));
        Arguments arguments = SecondFactorSignIn{challenge_, factorUid, code};
        const Session session =
            co_await auth->connection_.call<Session>(Operation::ResolveSignIn, std::move(arguments), account);
        // Read again because the RemoteAuth may have been destroyed while the call was suspended;
        // the earlier pointer would then dangle.
        auth = *auth_;
        if (!auth)
            throw CloudError("unavailable", QStringLiteral("The backend was closed."));
        auth->adopt(session);
        co_return AuthUser(*auth->user_);
    }

private:
    std::shared_ptr<RemoteAuth*> auth_;
    QString challenge_;
};

RemoteAuth::RemoteAuth(RemoteConnection& connection, QString tokenFile,
                       const std::optional<SessionAccount>& resumed, QByteArray token)
    : connection_(connection)
    , tokenFile_(std::move(tokenFile))
    , self_(std::make_shared<RemoteAuth*>(this)) {
    // A resumed account arrives without its token, so the one presented in the opening is kept
    // with it. With neither an account nor a token the file is left alone.
    if (resumed) {
        user_ = resumed->user;
        token_ = std::move(token);
    } else if (!token.isEmpty()) {
        // The server no longer knows the persisted sign-in.
        removeTokenFile(tokenFile_);
    }
    // Reads token_ when asked, not now, so a reconnection presents the sign-in of that moment, or
    // none after a sign-out.
    connection_.setTokenSource([this]() -> std::optional<QByteArray> {
        if (token_.isEmpty())
            return std::nullopt;
        return token_;
    });
    connection_.setReopened([this](const OpeningAnswer& answer) { reopened(answer); });
    connection_.setSignInEnded([this] { endedElsewhere(); });
}

// The callbacks capture this, so they are withdrawn here; the connection must therefore outlive
// this object. Clearing the cell makes outstanding resolvers fail with "unavailable".
RemoteAuth::~RemoteAuth() {
    *self_ = nullptr;
    connection_.setTokenSource({});
    connection_.setReopened({});
    connection_.setSignInEnded({});
}

std::optional<QByteArray> RemoteAuth::persistedToken(const QString& tokenFile, const QUrl& server) {
    const QList<QByteArray> lines = readTokenFile(tokenFile).split('\n');
    // The address must match the key of the requested server, otherwise one server's token would
    // be presented to another.
    if (lines.size() != 2 || lines[0].trimmed() != serverKey(server) || lines[1].trimmed().isEmpty())
        return std::nullopt;
    return lines[1].trimmed();
}

// Leaves user_ set, which the callers rely on when they dereference it straight afterwards.
void RemoteAuth::adopt(const Session& session) {
    user_ = session.account.user;
    token_ = session.token;
    writeTokenFile(tokenFile_, serverKey(connection_.url()) + '\n' + token_ + '\n');
}

void RemoteAuth::forget() {
    user_.reset();
    token_.clear();
    removeTokenFile(tokenFile_);
}

// Forgets before notifying, so a listener already finds no current user. The guard makes a
// repeated report, or one that follows a local sign-out, do nothing.
void RemoteAuth::endedElsewhere() {
    if (!user_)
        return;
    forget();
    signInEndedElsewhere();
}

// Refreshes only the user: an opening answer carries no token, and the one held stays in use.
void RemoteAuth::reopened(const OpeningAnswer& answer) {
    if (answer.account)
        user_ = answer.account->user;
    else
        endedElsewhere();
}

// Values handed to co_return are copies: QCoro's return_value moves from a non-const lvalue. Arguments
// are named before they reach a co_await expression: GCC 12 destroys aggregate temporaries there twice.

QCoro::Task<AuthUser> RemoteAuth::createUserWithEmailAndPassword(QString email, QString password) {
    Arguments arguments = Credentials{email, password};
    const Session session =
        co_await connection_.call<Session>(Operation::CreateUser, std::move(arguments), account);
    adopt(session);
    co_return AuthUser(*user_);
}

QCoro::Task<AuthUser> RemoteAuth::signInWithEmailAndPassword(QString email, QString password) {
    Arguments arguments = Credentials{email, password};
    const SignInOutcome outcome =
        co_await connection_.call<SignInOutcome>(Operation::SignIn, std::move(arguments), account);
    // The account still needs its second factor, so the caller gets a resolver inside the
    // exception. Any earlier user and token stay untouched until that resolver succeeds.
    if (const auto* challenge = std::get_if<SecondFactorChallenge>(&outcome))
        throw MultiFactorError(
            std::make_shared<RemoteResolver>(self_, challenge->challenge, challenge->hints));
    adopt(std::get<Session>(outcome));
    co_return AuthUser(*user_);
}

QCoro::Task<void> RemoteAuth::signOut() {
    // Forgotten here first, as the embedded sign-out does: the window is signed out even when the
    // server cannot be told.
    forget();
    co_await connection_.call<void>(Operation::SignOut, std::monostate{}, account);
}

QCoro::Task<std::optional<AuthUser>> RemoteAuth::reload() {
    // An empty result means the server holds no sign-in for this connection, so the local one is
    // dropped as well.
    const auto session = co_await connection_.call<std::optional<SessionAccount>>(Operation::Reload,
                                                                                  std::monostate{}, account);
    if (session)
        user_ = session->user;
    else
        endedElsewhere();
    co_return std::optional<AuthUser>(user_);
}

QCoro::Task<void> RemoteAuth::updateDisplayName(QString displayName) {
    // Remembers whose name is being changed, because the sign-in can change during the call. If
    // "a" began it and "b" is signed in when it returns, b's local name is left alone.
    const QString uid = user_ ? user_->uid : QString();
    co_await connection_.call<void>(Operation::UpdateDisplayName, displayName, account);
    if (user_ && user_->uid == uid)
        user_->displayName = displayName.trimmed();
}

QCoro::Task<void> RemoteAuth::sendPasswordResetEmail(QString email) {
    co_await connection_.call<void>(Operation::SendPasswordReset, email, account);
}

QCoro::Task<IdTokenResult> RemoteAuth::idTokenResult(bool forceRefresh) {
    IdTokenResult result =
        co_await connection_.call<IdTokenResult>(Operation::IdTokenResult, forceRefresh, account);
    co_return result;
}

QCoro::Task<std::vector<MultiFactorInfo>> RemoteAuth::enrolledFactors() {
    co_return co_await connection_.call<std::vector<MultiFactorInfo>>(Operation::EnrolledFactors,
                                                                      std::monostate{}, account);
}

QCoro::Task<TotpSecret> RemoteAuth::generateTotpSecret() {
    co_return co_await connection_.call<TotpSecret>(Operation::GenerateTotpSecret, std::monostate{}, account);
}

QCoro::Task<MultiFactorInfo> RemoteAuth::enrollTotp(TotpSecret secret, QString code, QString displayName) {
    Arguments arguments = TotpEnrollment{std::move(secret), code, displayName};
    co_return co_await connection_.call<MultiFactorInfo>(Operation::EnrollTotp, std::move(arguments),
                                                         account);
}

QCoro::Task<void> RemoteAuth::unenroll(QString factorUid) {
    co_await connection_.call<void>(Operation::Unenroll, factorUid, account);
}

} // namespace cloud
