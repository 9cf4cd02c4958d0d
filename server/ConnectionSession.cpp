/*
 * Serves one client connection: the first frame opens it, and each later frame is a request that
 * gets one answer. Decoded requests are passed on by kind to the upload, file, transaction,
 * account or document handlers, which do their database work inside engine.call. The session keeps
 * the signed-in user, the token's hash, a waiting second-factor challenge and a file being
 * uploaded between frames. Calls that depend on the sign-in confirm it in the database before they
 * work out who is asking. Once a Close has been sent, the connection takes no further frames.
 */
#include "ConnectionSession.h"

#include "cloud/Accounts.h"
#include "cloud/CheckedFiles.h"
#include "cloud/CheckedTransaction.h"
#include "cloud/Passwords.h"
#include "cloud/Totp.h"
#include "cloud/UnreferencedFiles.h"
#include "cloud/Wire.h"
#include "cloud/WriteBudget.h"
#include "postgres/PostgresEngine.h"

#include <QCborStreamReader>

#include <algorithm>
#include <thread>

namespace server {

using namespace cloud;
using postgres::PostgresEngine;
using postgres::PostgresRows;

namespace {

// These are WebSocket close codes: the first for frames that break the message format or order,
// the second for a transaction left idle.
constexpr quint16 protocolError = 1002;
constexpr quint16 policyViolation = 1008;

using Accounts::noCurrentUser;
using Accounts::tokenExpired;

// A missing, replaced or outdated challenge gives this same error, so the client has one case to
// handle: start the sign-in again.
CloudError challengeExpired() {
    return CloudError("session-expired",
                      QStringLiteral("The sign-in has expired. Enter your email and password again."));
}

CloudError uploadRefused(const QString& sentence) {
    return CloudError("invalid-argument", sentence);
}

// The file rules read nothing but the request, as in the data folder.
const AccessRules& fileRules() {
    static const AccessRules rules({});
    return rules;
}

// The stored files as the principal may use them, recorded as stored by them.
CheckedFiles filesOf(PostgresRows& rows, const Principal& who) {
    // The principal is captured by value because the returned object keeps the function after this
    // call's reference has gone.
    return CheckedFiles(rows, who.email,
                        [who](const FileRequest& request) { fileRules().checkFile(who, request); });
}

// The database's own sentence names its host and database: the client learns only that it is away.
CloudError forClient(const CloudError& error) {
    if (error.code() == "unavailable")
        return CloudError("unavailable",
                          QStringLiteral("The server's database cannot be reached right now."));
    return error;
}

// The file calls but those of an upload.
bool isStoredFileCall(Operation operation) {
    switch (operation) {
    case Operation::DownloadUrl:
    case Operation::RemoveFile:
    case Operation::RemoveFolder:
    case Operation::UnreferencedFilesOf:
        return true;
    default:
        return false;
    }
}

// Relies on the declaration order of Operation: the steps, commit and rollback must stay together
// between these two names. BeginTransaction must lie outside the range, or handle would refuse it
// as a step without a transaction.
bool isTransactionStep(Operation operation) {
    return operation >= Operation::TransactionGet && operation <= Operation::RollbackTransaction;
}

// Whether the frame is one request in its outer form ([id, name, {arguments}] or with bytes), whatever
// its arguments hold: then a refusal of the arguments is answered under its identifier.
std::optional<quint64> identifierOfWellFormed(const QByteArray& frame) {
    // Returning no identifier makes the caller close the connection, while an identifier lets it
    // answer with an error and go on. So the outer form is checked strictly here and the meaning
    // of the arguments not at all.
    QCborStreamReader reader(frame);
    if (!reader.isArray() || !reader.isLengthKnown() || reader.length() < 3 || reader.length() > 4)
        return std::nullopt;
    const quint64 count = reader.length();
    reader.enterContainer();
    if (!reader.isUnsignedInteger())
        return std::nullopt;
    const quint64 id = quint64(reader.toUnsignedInteger());
    reader.next();
    try {
        if (!readValue(reader, frame.size()).get<QString>())
            return std::nullopt;
        if (!readValue(reader, frame.size()).get<Map>())
            return std::nullopt;
    } catch (const CloudError&) {
        return std::nullopt;
    }
    // The fourth element is optional. Its bytes are read through to the end without being kept,
    // because only their form matters here.
    if (count == 4) {
        if (!reader.isByteArray() || !reader.isLengthKnown())
            return std::nullopt;
        auto chunk = reader.readByteArray();
        while (chunk.status == QCborStreamReader::Ok)
            chunk = reader.readByteArray();
        if (chunk.status != QCborStreamReader::EndOfString)
            return std::nullopt;
    }
    // The container must end exactly where the frame does; bytes left over after it make the frame
    // malformed.
    if (reader.lastError() != QCborError::NoError || !reader.leaveContainer() ||
        reader.currentOffset() != frame.size())
        return std::nullopt;
    return id;
}

Value null() {
    return Value();
}

// A transaction's step as the call outside a transaction that it mirrors.
Operation plainOf(Operation step) {
    // Operations that are not listed come back unchanged. That lets runDocumentCall take plain
    // calls and steps alike, and lets commit and rollback fall through to its empty result.
    switch (step) {
    case Operation::TransactionGet:
        return Operation::Get;
    case Operation::TransactionQuery:
        return Operation::Query;
    case Operation::TransactionCountContaining:
        return Operation::CountContaining;
    case Operation::TransactionSet:
        return Operation::Set;
    case Operation::TransactionCreate:
        return Operation::Create;
    case Operation::TransactionMerge:
        return Operation::Merge;
    case Operation::TransactionRemove:
        return Operation::Remove;
    case Operation::TransactionIncrement:
        return Operation::Increment;
    default:
        return step;
    }
}

// The document calls that a transaction's steps and the calls outside one share; none for the others.
std::optional<Value> runDocumentCall(Operation operation, const Arguments& arguments,
                                     DocumentTransaction& documents) {
    // Each std::get relies on the decoder having stored the argument type that belongs to the
    // operation. A mismatch throws std::bad_variant_access, which the callers answer as an
    // "internal" error.
    switch (plainOf(operation)) {
    case Operation::Get:
        return encodeResult(documents.get(std::get<Path>(arguments)));
    case Operation::Query:
        return encodeResult(documents.query(std::get<Query>(arguments)));
    case Operation::CountContaining:
        return Value(documents.countContaining(std::get<ListCount>(arguments)));
    case Operation::Set: {
        const auto& [path, data] = std::get<PathAndData>(arguments);
        documents.set(path, data);
        return null();
    }
    case Operation::Create: {
        const auto& [path, data] = std::get<PathAndData>(arguments);
        documents.create(path, data);
        return null();
    }
    case Operation::Merge: {
        const auto& [path, data] = std::get<PathAndData>(arguments);
        documents.merge(path, data);
        return null();
    }
    case Operation::Remove:
        documents.remove(std::get<Path>(arguments));
        return null();
    case Operation::Increment: {
        const auto& [path, change] = std::get<DocumentIncrement>(arguments);
        return documents.increment(path, change);
    }
    default:
        // An empty result means "not one of these calls" and is no failure: run goes on to its own
        // switch, and an open transaction refuses the request.
        return std::nullopt;
    }
}

} // namespace

// Segments are encoded one by one so that the slashes between them stay separators: "a b/c.pdf"
// becomes "/files/a%20b/c.pdf". Trailing slashes of the base are dropped first, or the address
// would contain a double one.
QUrl downloadAddress(const QString& base, const StoredFile& file) {
    QString address = base;
    while (address.endsWith(u'/'))
        address.chop(1);
    address += QStringLiteral("/files");
    for (const QString& segment : file.path.split(u'/'))
        address += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return QUrl(address + QStringLiteral("?token=") + file.downloadToken, QUrl::StrictMode);
}

// hardware_concurrency may return 0 when the number is unknown. At least one permit is needed, or
// the first call that hashes would wait forever.
ServerContext::ServerContext(Settings settings, SecretBox box)
    : settings_(std::move(settings))
    , box_(std::move(box))
    , hashing_(std::max(1u, std::thread::hardware_concurrency())) {}

// Returns whether the connection goes on. A refused or failed call still returns true, because its
// error is an ordinary answer; false means that a Close has been sent.
bool ConnectionSession::handle(const QByteArray& frame, PostgresEngine& engine, const NextFrame& next,
                               const Send& send) {
    if (ended_)
        return false;
    // Handlers are given this wrapper rather than the bare send, so that a Close from any depth
    // also sets ended_. The checks of ended_ further down depend on it.
    const Send sendAndNote = [&](Outcome outcome) {
        if (std::holds_alternative<Close>(outcome))
            ended_ = true;
        send(std::move(outcome));
    };
    // The first frame is taken as an opening whatever it holds; requests are decoded only after
    // open has succeeded.
    if (!opened_) {
        open(frame, engine, sendAndNote);
        return !ended_;
    }
    const std::optional<Request> decoded = request(frame, sendAndNote);
    // No request here means either that the connection was closed or that the arguments were
    // refused and already answered; ended_ tells the two apart.
    if (!decoded)
        return !ended_;
    if (isTransactionStep(decoded->operation)) {
        send(encodeAnswer(Answer{
            decoded->id, CloudError("failed-precondition", QStringLiteral("No transaction is open."))}));
        return true;
    }
    Answer answer{decoded->id, null()};
    try {
        answer.outcome = run(*decoded, engine, next, sendAndNote);
        // A transaction may have closed the connection while run was serving it, and nothing may
        // be sent after a Close.
        if (ended_)
            return false;
        // A transaction's begin has been answered and its steps served already.
        if (decoded->operation == Operation::BeginTransaction)
            return !ended_;
    } catch (const CloudError& error) {
        answer.outcome = forClient(error);
    } catch (const std::exception&) {
        // The exception's own text is kept from the client, which gets a general sentence instead.
        answer.outcome = CloudError("internal", QStringLiteral("The server failed the call."));
    }
    QByteArray encoded;
    try {
        encoded = encodeAnswer(answer);
    } catch (const CloudError& error) {
        // A result larger than an answer may be.
        encoded = encodeAnswer(Answer{answer.id, CloudError("resource-exhausted", error.message())});
    }
    send(std::move(encoded));
    return true;
}

// Each early return has sent a Close and leaves opened_ false. The session is marked open only
// after the token's lookup has finished.
void ConnectionSession::open(const QByteArray& frame, PostgresEngine& engine, const Send& send) {
    Opening opening;
    try {
        opening = decodeOpening(frame);
    } catch (const CloudError& error) {
        send(
            Close{protocolError, QStringLiteral("The first message must be an opening: ") + error.message()});
        return;
    }
    if (opening.version != protocolVersion) {
        send(Close{protocolError, QStringLiteral("This server speaks protocol version %1, not %2.")
                                      .arg(protocolVersion)
                                      .arg(opening.version)});
        return;
    }
    OpeningAnswer answer;
    answer.settings = context_.settings();
    // A token without a session is no error: the connection opens signed out and the answer
    // carries no account. A failed lookup closes it instead, so that the client does not take an
    // unreachable database for a sign-out.
    if (opening.token) {
        try {
            const QString hash = Accounts::tokenHash(*opening.token);
            const auto session = engine.call([&](PostgresRows& rows) { return rows.findSession(hash); });
            if (session) {
                user_ = Accounts::userOf(session->account);
                tokenHash_ = hash;
                secondFactorUid_ = session->secondFactorUid;
                answer.account = SessionAccount{*user_, secondFactorUid_};
            }
        } catch (const CloudError& error) {
            send(Close{1011,
                       QStringLiteral("The sign-in could not be looked up: ") + forClient(error).message()});
            return;
        }
    }
    opened_ = true;
    send(encodeOpeningAnswer(answer));
}

// Turns a frame into a request, or deals with it fully and returns nothing. It serves both
// ordinary calls and the steps of an open transaction, so identifiers keep rising across the two.
std::optional<Request> ConnectionSession::request(const QByteArray& frame, const Send& send) {
    std::optional<Request> decoded;
    std::optional<CloudError> refusal;
    std::optional<quint64> id;
    try {
        decoded = decodeRequest(frame);
        id = decoded->id;
    } catch (const CloudError& error) {
        refusal = error;
        // Decoding failed, perhaps because of the arguments alone. The frame is read a second time
        // for its identifier, so that the refusal can be answered under it.
        id = identifierOfWellFormed(frame);
    }
    if (!id) {
        send(Close{protocolError, QStringLiteral("The message is not a request.")});
        return std::nullopt;
    }
    // Identifiers rise within a connection, so an answer names one request only.
    if (lastRequestId_ && *id <= *lastRequestId_) {
        send(Close{
            protocolError,
            QStringLiteral("The request identifier %1 does not follow %2.").arg(*id).arg(*lastRequestId_)});
        return std::nullopt;
    }
    // Noted before the refusal is sent, so a refused request uses up its identifier too: after a
    // refused 7, another 7 closes the connection and 8 is accepted.
    lastRequestId_ = *id;
    if (refusal)
        send(encodeAnswer(Answer{*id, *refusal}));
    return decoded;
}

const AuthUser& ConnectionSession::currentUser() const {
    if (!user_)
        throw noCurrentUser();
    return *user_;
}

// Worked out from user_ as it stands at this moment. Callers run checkSession first, because that
// may sign the connection out and so change the result.
Principal ConnectionSession::principal() const {
    return Principal::of(user_, context_.settings());
}

// Drops the sign-in together with an authenticator secret not yet enrolled, which belongs to that
// sign-in. A waiting second-factor challenge is left alone.
void ConnectionSession::forget() {
    user_.reset();
    tokenHash_.clear();
    secondFactorUid_.clear();
    totpSecret_.clear();
}

// Confirms that the connection's session still exists, since it can be ended from elsewhere.
// Without a token there is nothing to confirm and the call passes, so handlers that need a user
// must also call currentUser. When the session is gone, this one call fails as expired and later
// ones run signed out.
void ConnectionSession::checkSession(PostgresRows& rows) {
    if (tokenHash_.isEmpty() || rows.sessionExists(tokenHash_))
        return;
    forget();
    throw tokenExpired();
}

// Counts registrations, sign-ins and second-factor tries together, whether they succeed or not.
// The attempt that reaches the maximum still passes; the next one throws.
void ConnectionSession::countSignInAttempt() {
    if (++signInAttempts_ > maximumSignInAttempts)
        throw Accounts::tooManyRequests();
}

Session ConnectionSession::startSession(PostgresRows& rows, const AccountRecord& account,
                                        const QString& secondFactorUid) {
    QByteArray token;
    // Removing the old session and storing the new one happen as one unit, so a failure cannot
    // leave the client with its old session gone and no new one.
    rows.atomically([&] {
        // A new sign-in of this connection replaces its previous one.
        if (!tokenHash_.isEmpty())
            rows.removeSession(tokenHash_);
        token = Accounts::startSession(rows, account.uid, secondFactorUid);
    });
    // The members change only after the database work has succeeded; if that throws, the
    // connection keeps its earlier sign-in. The token itself goes to the client, while the session
    // holds on to its hash alone.
    user_ = Accounts::userOf(account);
    tokenHash_ = Accounts::tokenHash(token);
    secondFactorUid_ = secondFactorUid;
    totpSecret_.clear();
    challenge_.reset();
    return Session{SessionAccount{*user_, secondFactorUid_}, token};
}

// Passes a request to the handler for its kind. The order of the tests matters: uploads, file
// calls and BeginTransaction are picked out first, then the account calls by their place in the
// enum, and what remains is a document call.
Value ConnectionSession::run(const Request& request, PostgresEngine& engine, const NextFrame& next,
                             const Send& send) {
    if (std::optional<Value> result = runUpload(request, engine))
        return std::move(*result);
    if (isStoredFileCall(request.operation))
        return engine.call([&](PostgresRows& rows) { return runFileCall(request, rows); });
    const Arguments& arguments = request.arguments;
    if (request.operation == Operation::BeginTransaction) {
        // The sign-in is confirmed before the begin is answered, so an expired one comes back as
        // an error under the begin's identifier and no transaction starts.
        engine.call([&](PostgresRows& rows) { checkSession(rows); });
        send(encodeAnswer(Answer{request.id, null()}));
        // Returns only when the transaction has ended. The null result below is not sent, because
        // the begin has already had its answer.
        transaction(engine, next, send);
        return null();
    }
    // Relies on CreateUser being the first of the account calls in Operation, with no document
    // call declared after it.
    if (request.operation >= Operation::CreateUser)
        return engine.call([&](PostgresRows& rows) { return runAccountCall(request, rows); });

    // Who asks is decided once the sign-in is confirmed, for this call alone.
    return engine.call([&](PostgresRows& rows) -> Value {
        checkSession(rows);
        const Principal who = principal();
        // Both functions capture the principal by value, so the rules and the write budget judge
        // the whole call by the same identity.
        const AccessCheck check = [who](const AccessRequest& access, DocumentRows& documents) {
            checkByRules(who, access, documents);
        };
        const WriteCharge charge = [who](DocumentRows& documents, const std::vector<AccessRequest>& writes) {
            WriteBudget::charge(documents, who, writes);
        };
        CheckedTransaction documents(rows, check, charge);
        // The shared document calls are tried first; the switch below holds those that exist only
        // outside a transaction.
        if (std::optional<Value> result = runDocumentCall(request.operation, arguments, documents))
            return std::move(*result);
        switch (request.operation) {
        case Operation::CreateUnderNewId: {
            const auto& [path, data] = std::get<PathAndData>(arguments);
            return documents.createUnderNewId(path, data);
        }
        case Operation::Add: {
            const auto& [path, data] = std::get<PathAndData>(arguments);
            return documents.add(path, data);
        }
        case Operation::RemoveCollection:
            documents.removeCollection(std::get<Path>(arguments));
            return null();
        case Operation::Commit:
            documents.write(std::get<WriteBatch>(arguments));
            return null();
        case Operation::ReadBatch: {
            const auto& queries = std::get<std::vector<Query>>(arguments);
            std::vector<std::vector<DocumentSnapshot>> results;
            // next() is called once for each query, in the order of the queries, so results[i]
            // belongs to queries[i].
            documents.readBatch(queries, [&](QueryResults& each) {
                for (std::size_t i = 0; i < queries.size(); ++i)
                    results.push_back(each.next());
            });
            return encodeResult(results);
        }
        default:
            break;
        }
        throw CloudError("internal", QStringLiteral("The server has no handler for this operation."));
    });
}

// Takes a file in three steps over several frames: begin, chunks, end. One upload at a time is
// held in upload_. Other operations give an empty result, which tells run to look further.
std::optional<Value> ConnectionSession::runUpload(const Request& request, PostgresEngine& engine) {
    switch (request.operation) {
    case Operation::BeginPut: {
        const auto& start = std::get<UploadStart>(request.arguments);
        if (upload_)
            throw uploadRefused(QStringLiteral("A file is on its way up on this connection: end it first."));
        const QString path = storagePath(start.path);
        if (start.size < 0)
            throw uploadRefused(QStringLiteral("A file's size cannot be negative."));
        // Refused now rather than once all its bytes are held.
        if (start.size > maximumFileBytes)
            throw fileTooLarge();
        // The sign-in is confirmed in a database call of its own; principal() just below then sees
        // a user who is still signed in, or none.
        engine.call([&](PostgresRows& rows) { checkSession(rows); });
        // No rule lets nobody store a file.
        if (principal().role == Principal::Role::Nobody)
            throw permissionDenied();
        // try_acquire does not wait: when all places are taken the client is told to try again,
        // and the connection stays free for other calls.
        if (!context_.uploads().try_acquire())
            throw CloudError("resource-exhausted",
                             QStringLiteral("The server is taking in too many files at once. Try again "
                                            "shortly."));
        upload_ = Upload{
            path, start.size, {}, std::unique_ptr<Upload::Place>(new Upload::Place{&context_.uploads()})};
        return null();
    }
    case Operation::PutChunk: {
        if (!upload_)
            throw uploadRefused(QStringLiteral("No file is on its way up: begin it first."));
        // The bytes held never exceed the announced size, so the difference is never negative, and
        // subtracting avoids an overflowing sum. With 10 announced and 6 held, a chunk of 5 is
        // refused because only 4 remain; the upload itself stays open.
        QByteArray& bytes = upload_->bytes;
        if (request.bytes.size() > upload_->size - bytes.size())
            throw uploadRefused(QStringLiteral("The chunk goes beyond the size its file announced."));
        // Grown by doubling, never past the announced size.
        const qsizetype needed = bytes.size() + request.bytes.size();
        // With 100 bytes announced and a capacity of 32, a need of 40 reserves max(40, 64) = 64. A
        // later need of 70 asks for max(70, 128) = 128, which is cut to 100.
        if (bytes.capacity() < needed)
            bytes.reserve(std::min<qsizetype>(upload_->size, std::max(needed, 2 * bytes.capacity())));
        bytes += request.bytes;
        return null();
    }
    case Operation::EndPut: {
        if (!upload_)
            throw uploadRefused(QStringLiteral("No file is on its way up: begin it first."));
        // Taken out of the session before the checks, so the upload is over whether or not storing
        // succeeds. After a failure the client has to begin again.
        const Upload upload = std::move(*upload_);
        upload_.reset();
        if (upload.bytes.size() != upload.size)
            throw uploadRefused(
                QStringLiteral("The file ended short of the size it announced: nothing was stored."));
        // The sign-in may have ended while the chunks came in, so it is confirmed again and the
        // principal is worked out anew for the storing.
        engine.call([&](PostgresRows& rows) {
            checkSession(rows);
            filesOf(rows, principal()).put(upload.path, upload.bytes);
        });
        return null();
    }
    default:
        return std::nullopt;
    }
}

// Handles the file calls that take one text argument, a path or an e-mail address depending on the
// operation. The sign-in is checked before the principal is taken from it.
Value ConnectionSession::runFileCall(const Request& request, PostgresRows& rows) {
    checkSession(rows);
    const Principal who = principal();
    CheckedFiles files = filesOf(rows, who);
    const QString& argument = std::get<QString>(request.arguments);
    switch (request.operation) {
    case Operation::DownloadUrl:
        return encodeResult(downloadAddress(context_.downloadBase(), files.download(argument)));
    case Operation::RemoveFile:
        files.remove(argument);
        return null();
    case Operation::RemoveFolder:
        files.removeFolder(argument);
        return null();
    case Operation::UnreferencedFilesOf:
        // A student asks about their own files alone, as in the data folder.
        if (who.role == Principal::Role::Nobody ||
            (who.role == Principal::Role::Student && who.email != argument))
            throw permissionDenied();
        return encodeResult(unreferencedFiles(rows, rows, argument, rows.now()));
    default:
        break;
    }
    throw CloudError("internal", QStringLiteral("The server has no handler for this operation."));
}

// Works through two switches. The first holds the calls that need no signed-in account and handle
// a missing session themselves; the second is reached only after the session and the user have
// been confirmed.
Value ConnectionSession::runAccountCall(const Request& request, PostgresRows& rows) {
    const Arguments& arguments = request.arguments;
    // Each hash takes a core and 64 MiB; the calls that make one wait for a free core.
    const auto hashing = [this](const auto& work) {
        context_.hashing().acquire();
        // The destructor gives the permit back even when the work throws, as a wrong password
        // does. Otherwise failed sign-ins would use up the permits until every later hash waited
        // forever.
        struct Release {
            std::counting_semaphore<>& semaphore;
            ~Release() { semaphore.release(); }
        } release{context_.hashing()};
        return work();
    };
    switch (request.operation) {
    case Operation::CreateUser: {
        countSignInAttempt();
        const auto& credentials = std::get<Credentials>(arguments);
        // Only the registration holds a hashing permit; the session is started after it has been
        // released.
        const AccountRecord account = hashing([&] {
            return Accounts::registerStudent(rows, credentials.email, credentials.password,
                                             context_.settings());
        });
        return encodeResult(SignInOutcome(startSession(rows, account, QString())));
    }
    case Operation::SignIn: {
        countSignInAttempt();
        const auto& credentials = std::get<Credentials>(arguments);
        const Accounts::PasswordSignIn signIn =
            hashing([&] { return Accounts::signIn(rows, credentials.email, credentials.password); });
        // An account without a second factor is signed in at once. Otherwise no session exists
        // yet, and the password's success lives on only as the challenge.
        if (signIn.factors.empty())
            return encodeResult(SignInOutcome(startSession(rows, signIn.account, QString())));
        // Replaces any earlier challenge of this connection, so only the latest one can be
        // resolved.
        challenge_ =
            Challenge{Passwords::randomHex(16), signIn.account, rows.now().micros + challengeLifeMicros};
        SecondFactorChallenge challenge{challenge_->id, {}};
        for (const FactorRecord& factor : signIn.factors)
            challenge.hints.push_back(Accounts::factorInfo(factor));
        return encodeResult(SignInOutcome(std::move(challenge)));
    }
    case Operation::ResolveSignIn: {
        countSignInAttempt();
        const auto& resolve = std::get<SecondFactorSignIn>(arguments);
        // The database's clock decides, as it did when the challenge was made; the very last
        // microsecond still counts as in time. A wrong challenge identifier also drops the waiting
        // challenge, so the client must start from the password again.
        if (!challenge_ || challenge_->id != resolve.challenge ||
            rows.now().micros > challenge_->expiresAtMicros) {
            challenge_.reset();
            throw challengeExpired();
        }
        // Copied out of the challenge, because the reset below destroys the original while the
        // account is still needed to start the session.
        const AccountRecord account = challenge_->account;
        // A wrong code may be tried again, within the address's throttle; a right one ends the challenge.
        Accounts::confirmSecondFactor(rows, context_.box(), account, resolve.factorUid, resolve.code);
        challenge_.reset();
        return encodeResult(SignInOutcome(startSession(rows, account, resolve.factorUid)));
    }
    case Operation::SignOut:
        // The stored session goes first: if its removal throws, the connection stays signed in and
        // the client can try again. Signing out while signed out succeeds.
        if (!tokenHash_.isEmpty())
            rows.removeSession(tokenHash_);
        forget();
        return null();
    // Fetches the account afresh. A session that has gone is reported as an empty account here,
    // not as the expiry error that checkSession would throw.
    case Operation::Reload: {
        if (tokenHash_.isEmpty())
            return encodeResult(std::optional<SessionAccount>());
        const auto session = rows.findSession(tokenHash_);
        if (!session) {
            forget();
            return encodeResult(std::optional<SessionAccount>());
        }
        user_ = Accounts::userOf(session->account);
        return encodeResult(std::optional<SessionAccount>(SessionAccount{*user_, secondFactorUid_}));
    }
    case Operation::SendPasswordReset:
        Accounts::requestPasswordReset(rows, rows, std::get<QString>(arguments));
        return null();
    default:
        break;
    }

    // The calls of a signed-in account.
    checkSession(rows);
    // Needed as well as checkSession, which lets a connection without a token pass; this throws
    // when nobody is signed in.
    const AuthUser& user = currentUser();
    switch (request.operation) {
    case Operation::UpdateDisplayName: {
        // The trimmed name is stored before the copy in memory changes, so a failed write leaves
        // the two in agreement.
        const QString name = std::get<QString>(arguments).trimmed();
        rows.setDisplayName(user.uid, name);
        user_->displayName = name;
        return null();
    }
    case Operation::IdTokenResult:
        // With true the account is read again first, so the result reflects changes made since the
        // sign-in; with false the user held in memory is used.
        if (std::get<bool>(arguments))
            if (const auto session = rows.findSession(tokenHash_))
                user_ = Accounts::userOf(session->account);
        return encodeResult(Accounts::idToken(*user_, secondFactorUid_));
    case Operation::EnrolledFactors: {
        std::vector<MultiFactorInfo> all;
        for (const FactorRecord& factor : Accounts::factors(rows, user.uid))
            all.push_back(Accounts::factorInfo(factor));
        return encodeResult(all);
    }
    case Operation::GenerateTotpSecret:
        // Kept in this connection alone until it is enrolled. Generating another one replaces it,
        // and the earlier one can then no longer be enrolled.
        totpSecret_ = Totp::generateSecret();
        return encodeResult(TotpSecret{totpSecret_});
    case Operation::EnrollTotp: {
        const auto& enrolment = std::get<TotpEnrollment>(arguments);
        // The client sends the secret back, and it must be the one generated here, so a client
        // cannot enrol a secret of its own choosing.
        if (totpSecret_.isEmpty() || enrolment.secret.secretKey != totpSecret_)
            throw CloudError("invalid-argument",
                             QStringLiteral("Enrol the authenticator secret this sign-in generated."));
        const FactorRecord factor = Accounts::enrollTotp(rows, context_.box(), user.uid, totpSecret_,
                                                         enrolment.code, enrolment.displayName);
        // Cleared only after the enrolment has succeeded; when enrollTotp throws, the secret stays
        // and another code can be tried.
        totpSecret_.clear();
        return encodeResult(Accounts::factorInfo(factor));
    }
    case Operation::Unenroll:
        Accounts::unenroll(rows, user.uid, std::get<QString>(arguments));
        return null();
    default:
        break;
    }
    throw CloudError("internal", QStringLiteral("The server has no handler for this operation."));
}

namespace {

// Thrown out of the transaction's function to roll it back.
struct RolledBack {};

} // namespace

// Serves the frames of an open transaction in a loop until it is committed, rolled back or closed.
// The whole loop runs inside one engine.call, because the steps must share one database
// transaction. Returning from the inner function commits, and an exception rolls back.
void ConnectionSession::transaction(PostgresEngine& engine, const NextFrame& next, const Send& send) {
    // The answer of the step that ended the transaction, sent once its commit or rollback is done.
    std::optional<quint64> endingId;
    // A statement the database refused leaves the transaction good for nothing but its rollback, which
    // PostgreSQL would then report as a commit.
    bool broken = false;
    try {
        engine.call([&](PostgresRows& rows) {
            // Fixed for the whole transaction, so each step is judged by the same identity;
            // checkSession at each step only confirms that the sign-in still holds.
            const Principal who = principal();
            const AccessCheck check = [who](const AccessRequest& access, DocumentRows& documents) {
                checkByRules(who, access, documents);
            };
            const WriteCharge charge = [who](DocumentRows& documents,
                                             const std::vector<AccessRequest>& writes) {
                WriteBudget::charge(documents, who, writes);
            };
            CheckedTransaction documents(rows, check, charge);
            documents.runAsOne([&](DocumentTransaction& steps) {
                for (;;) {
                    const std::optional<QByteArray> frame = next();
                    // No frame means that the client waited too long. The connection is closed and
                    // the transaction rolled back, so that it does not keep its database
                    // resources.
                    if (!frame) {
                        send(Close{policyViolation, QStringLiteral("The transaction stayed idle too long.")});
                        throw RolledBack{};
                    }
                    const std::optional<Request> step = request(*frame, send);
                    // Tested before the missing step: after a Close the loop must end, whereas a
                    // step whose arguments were refused has been answered and the next one may
                    // follow.
                    if (ended_)
                        throw RolledBack{};
                    if (!step)
                        continue;
                    if (step->operation == Operation::CommitTransaction) {
                        // Noted before anything is thrown, so that the handlers below can answer
                        // the commit under its own identifier.
                        endingId = step->id;
                        if (broken)
                            throw CloudError("aborted",
                                             QStringLiteral("A step of the transaction failed in the "
                                                            "database: nothing of it was written."));
                        return;
                    }
                    if (step->operation == Operation::RollbackTransaction) {
                        endingId = step->id;
                        throw RolledBack{};
                    }
                    Answer answer{step->id, null()};
                    try {
                        // Checked at each step, since the session can be ended from elsewhere
                        // while the transaction is open.
                        checkSession(rows);
                        std::optional<Value> result =
                            isTransactionStep(step->operation)
                                ? runDocumentCall(step->operation, step->arguments, steps)
                                : std::nullopt;
                        // A request that is no step gets an error, but the transaction stays open
                        // and usable: "failed-precondition" is not among the codes that mark it as
                        // broken.
                        if (!result)
                            throw CloudError(
                                "failed-precondition",
                                QStringLiteral("A transaction is open: only its steps, its commit or "
                                               "its rollback may follow."));
                        answer.outcome = std::move(*result);
                    } catch (const CloudError& error) {
                        // A sign-in ended elsewhere commits nothing more either.
                        broken = broken || error.code() == "unavailable" || error.code() == "aborted" ||
                                 error.code() == "internal" || error.code() == "user-token-expired";
                        answer.outcome = forClient(error);
                    } catch (const std::exception&) {
                        broken = true;
                        answer.outcome =
                            CloudError("internal", QStringLiteral("The server failed the call."));
                    }
                    send(encodeAnswer(answer));
                }
            });
        });
    } catch (const RolledBack&) {
        // A rollback the client asked for has an identifier and succeeds with null. One caused by
        // a Close gets no answer, since the connection has already ended.
        if (endingId && !ended_)
            send(encodeAnswer(Answer{*endingId, null()}));
        return;
    } catch (const CloudError& error) {
        // The commit failed, or the database went away under the transaction.
        if (endingId && !ended_)
            send(encodeAnswer(Answer{*endingId, forClient(error)}));
        else if (!ended_)
            send(Close{1011, QStringLiteral("The transaction failed: ") + forClient(error).message()});
        return;
    }
    // Reached only after engine.call has returned, so the client hears of success once the commit
    // is done and not before.
    if (endingId)
        send(encodeAnswer(Answer{*endingId, null()}));
}

} // namespace server
