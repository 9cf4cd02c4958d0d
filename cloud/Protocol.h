#pragma once

#include "Auth.h"
#include "CloudError.h"
#include "Documents.h"
#include "Settings.h"
#include "UnreferencedFiles.h"
#include "Value.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace cloud {

// The messages between a client and the server over the client's one WebSocket connection, each binary
// message one CBOR item. The client opens with an Opening and the server answers with an OpeningAnswer;
// then the client sends Requests and the server answers each with an Answer under the request's
// identifier. Values travel in their wire form (Wire.h).
//
// Shapes (definite lists, in this order):
//   opening         [version, token or null]
//   opening answer  [version, account or null, {settings}]
//   request         [id, operation name, {arguments}] or, for PutChunk only, [id, name, {arguments}, bytes]
//   answer          [id, result] or [id, error code, error sentence]
// Request identifiers rise within a connection, so that an answer names one request only.
//
// Decoding is strict: a refusal is a CloudError "invalid-argument" whose sentence names what was wrong,
// never what the message held. A server ends the connection of a client whose message it refuses, so the
// encoders of the client's messages refuse whatever the decoders would, with the same sentence.

inline constexpr quint64 protocolVersion = 1;

// One message of a client: what the server gives QWebSocket::setMaxAllowedIncomingMessageSize.
inline constexpr qsizetype maximumMessageBytes = 2 * 1024 * 1024;
// One message of the server, for the client's socket: an answer carries a whole query's documents.
inline constexpr qsizetype maximumAnswerBytes = 256 * 1024 * 1024;
// The file bytes of one request; a larger file goes up in several chunks.
inline constexpr qsizetype maximumChunkBytes = 1024 * 1024;
static_assert(maximumChunkBytes + 64 * 1024 <= maximumMessageBytes, "a full chunk fits in a request");
// Sign-in tokens and second-factor challenge identifiers: printable ASCII without spaces.
inline constexpr qsizetype maximumTokenLength = 128;
// An error's code: lower-case letters, digits and "-".
inline constexpr qsizetype maximumErrorCodeLength = 64;
inline constexpr qsizetype maximumErrorMessageLength = 1024;

// The signed-in account as the server tells it, with the second factor its sign-in passed (empty when
// it passed none).
struct SessionAccount {
    AuthUser user;
    QString secondFactorUid;
};

// A sign-in made on the server, with the token that resumes it in a later connection's opening.
struct Session {
    SessionAccount account;
    QByteArray token;
};

// A password sign-in whose account needs its second factor: ResolveSignIn names the challenge, one of the
// hints' factors and its code. The challenge identifier is all that names the account.
struct SecondFactorChallenge {
    QString challenge;
    std::vector<MultiFactorInfo> hints;
};
using SignInOutcome = std::variant<Session, SecondFactorChallenge>;

struct Opening {
    quint64 version = protocolVersion;
    // The token of the sign-in to resume.
    std::optional<QByteArray> token;
};

struct OpeningAnswer {
    quint64 version = protocolVersion;
    // The resumed sign-in; none when the opening named none or it has ended.
    std::optional<SessionAccount> account;
    // The server's values of serverSettingKeys(); the encoder sends no other key.
    Settings settings;
};

// The settings a client takes from its server: staff/email_domain, staff/main_admin_email and
// auth/issuer_name.
const QStringList& serverSettingKeys();

// What a client asks of the server, as the calls of Database, Storage, Auth and Backend. Each line gives
// the arguments (the alternative of Arguments) and the result (the type of decodeResult). The server
// decides every call for the connection's own sign-in: no request names an account to act as, nor a role.
enum class Operation {
    Get,              // Path of a document -> DocumentSnapshot
    Set,              // PathAndData, a document -> null
    Create,           // PathAndData, a document -> null
    CreateUnderNewId, // PathAndData, a document -> QString, the identifier written
    Merge,            // PathAndData, a document -> null
    Add,              // PathAndData, a collection -> QString, the new identifier
    Remove,           // Path of a document -> null
    RemoveCollection, // Path of a collection -> null
    Query,            // Query -> std::vector<DocumentSnapshot>
    Commit,           // WriteBatch -> null
    CountContaining,  // ListCount -> qint64
    Increment,        // DocumentIncrement -> the raised number
    ReadBatch,        // std::vector<Query> -> the documents of each query, in order

    // One transaction of Database::runTransaction, whose function runs on the client: a begin, each read
    // and write of the function one request, then a commit or a rollback. A connection holds one open
    // transaction at a time, so its steps name none.
    BeginTransaction,           // none -> null
    TransactionGet,             // as Get
    TransactionQuery,           // as Query
    TransactionCountContaining, // as CountContaining
    TransactionSet,             // as Set
    TransactionCreate,          // as Create
    TransactionMerge,           // as Merge
    TransactionRemove,          // as Remove
    TransactionIncrement,       // as Increment
    CommitTransaction,          // none -> null
    RollbackTransaction,        // none -> null

    // A put goes up as a begin, the file's bytes in chunks (the only request that carries bytes) and an
    // end. A connection uploads one file at a time, so the chunks and the end name none.
    BeginPut,     // UploadStart -> null
    PutChunk,     // none, with 1 to maximumChunkBytes bytes -> null
    EndPut,       // none -> null
    DownloadUrl,  // QString, a storage path -> QUrl
    RemoveFile,   // QString, a storage path -> null
    RemoveFolder, // QString, a storage path -> null

    CreateUser,          // Credentials -> Session
    SignIn,              // Credentials -> SignInOutcome
    ResolveSignIn,       // SecondFactorSignIn -> Session
    SignOut,             // none -> null
    Reload,              // none -> std::optional<SessionAccount>
    UpdateDisplayName,   // QString, the name -> null
    SendPasswordReset,   // QString, the address -> null
    IdTokenResult,       // bool, whether to refresh -> IdTokenResult
    EnrolledFactors,     // none -> std::vector<MultiFactorInfo>
    GenerateTotpSecret,  // none -> TotpSecret
    EnrollTotp,          // TotpEnrollment -> MultiFactorInfo
    Unenroll,            // QString, the factor's uid -> null
    UnreferencedFilesOf, // QString, the student's address -> std::vector<UnreferencedFile>
};

// The operation's name on the wire ("get", "createUnderNewId", "transactionGet", ...).
QString operationName(Operation operation);
// Every operation, in the order of the enumeration.
std::span<const Operation> operations();

// A path with the data written there: the document of Set, Create, CreateUnderNewId and Merge, the
// collection of Add.
struct PathAndData {
    Path path;
    Map data;
};

struct DocumentIncrement {
    Path document;
    Increment change;
};

// A storage path is text with "/" between segments (Storage.h).
struct UploadStart {
    QString path;
    qint64 size = 0;
};

struct Credentials {
    QString email;
    QString password;
};

struct SecondFactorSignIn {
    QString challenge;
    QString factorUid;
    QString code;
};

struct TotpEnrollment {
    TotpSecret secret;
    QString code;
    QString displayName;
};

using Arguments = std::variant<std::monostate, Path, PathAndData, Query, std::vector<Query>, WriteBatch,
                               ListCount, DocumentIncrement, UploadStart, Credentials, SecondFactorSignIn,
                               TotpEnrollment, QString, bool>;

struct Request {
    quint64 id = 0;
    Operation operation = Operation::Get;
    Arguments arguments;
    // The file bytes of PutChunk; empty for every other operation.
    QByteArray bytes;
};

struct Answer {
    quint64 id = 0;
    // The result (null for the operations that answer nothing), or the refusal.
    std::variant<Value, CloudError> outcome;
};

QByteArray encodeOpening(const Opening& opening);
Opening decodeOpening(const QByteArray& message);
QByteArray encodeOpeningAnswer(const OpeningAnswer& answer);
OpeningAnswer decodeOpeningAnswer(const QByteArray& message);
// Reads the request back before returning it: what the server would refuse is refused here.
QByteArray encodeRequest(const Request& request);
// Checks the arguments as the layer's own types do: paths, field names, document depth. Server-time
// placeholders are refused anywhere inside the values of queries and counts.
Request decodeRequest(const QByteArray& message);
// Throws "invalid-argument" for an error code or sentence out of bounds, or an answer over
// maximumAnswerBytes.
QByteArray encodeAnswer(const Answer& answer);
Answer decodeAnswer(const QByteArray& message);

// The results of the operations, from the server's types to an answer's value and back.
Value encodeResult(const DocumentSnapshot& document);
Value encodeResult(const std::vector<DocumentSnapshot>& documents);
Value encodeResult(const std::vector<std::vector<DocumentSnapshot>>& documentsOfEachQuery);
Value encodeResult(const QUrl& address);
Value encodeResult(const std::optional<SessionAccount>& account);
Value encodeResult(const SignInOutcome& outcome);
Value encodeResult(const IdTokenResult& token);
Value encodeResult(const MultiFactorInfo& factor);
Value encodeResult(const std::vector<MultiFactorInfo>& factors);
Value encodeResult(const TotpSecret& secret);
Value encodeResult(const std::vector<UnreferencedFile>& files);

// Strict as the request decoder; void takes the null of the operations that answer nothing.
template <class T> T decodeResult(const Value& result);
template <> void decodeResult<void>(const Value& result);
template <> QString decodeResult<QString>(const Value& result);
template <> qint64 decodeResult<qint64>(const Value& result);
template <> DocumentSnapshot decodeResult<DocumentSnapshot>(const Value& result);
template <> std::vector<DocumentSnapshot> decodeResult<std::vector<DocumentSnapshot>>(const Value& result);
template <>
std::vector<std::vector<DocumentSnapshot>>
decodeResult<std::vector<std::vector<DocumentSnapshot>>>(const Value& result);
template <> QUrl decodeResult<QUrl>(const Value& result);
template <> std::optional<SessionAccount> decodeResult<std::optional<SessionAccount>>(const Value& result);
template <> Session decodeResult<Session>(const Value& result);
template <> SignInOutcome decodeResult<SignInOutcome>(const Value& result);
template <> IdTokenResult decodeResult<IdTokenResult>(const Value& result);
template <> MultiFactorInfo decodeResult<MultiFactorInfo>(const Value& result);
template <> std::vector<MultiFactorInfo> decodeResult<std::vector<MultiFactorInfo>>(const Value& result);
template <> TotpSecret decodeResult<TotpSecret>(const Value& result);
template <> std::vector<UnreferencedFile> decodeResult<std::vector<UnreferencedFile>>(const Value& result);

} // namespace cloud
