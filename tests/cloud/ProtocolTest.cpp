/*
 * Checks the messages between client and server in both directions: openings, requests and their
 * answers. Well-formed messages are encoded, decoded and compared, and a few are pinned to exact
 * bytes. Malformed ones are assembled from CBOR items by small helpers, because the typed encoders
 * refuse many of them, and are then handed to the decoders. The refusal tests run a table of cases
 * through one helper, which checks the error code and returns the sentence, so a case passes only
 * if the expected check refused it. Limits are tried at their value and one above in several
 * places.
 */
#include "cloud/Protocol.h"
#include "cloud/CloudError.h"
#include "cloud/Wire.h"

#include "QtPrinters.h"
#include "SameExactly.h"

#include <QCborStreamWriter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>

using namespace cloud;

namespace {

// Writes raw CBOR as hex digits, for items that encodeValue cannot or would not produce.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The refusal's sentence, after checking its code; "accepted" when the call returned.
QString refusal(const std::function<void()>& call) {
    // An error with another code records a failure but still returns its sentence, so the caller's
    // comparison runs too. Exceptions of other types are not caught and fail the test. The word
    // "accepted" contains none of the fragments that the tables look for, so a call that wrongly
    // succeeds fails its case.
    try {
        call();
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument") << e.message().toStdString();
        return e.message();
    }
    return "accepted";
}

// A definite list of items already encoded, so that a case can change one item's bytes.
QByteArray listOf(std::initializer_list<QByteArray> items) {
    // CBOR keeps a count of up to 23 in the header byte itself, so three items give 0x83. A longer
    // list would need extra length bytes, which this does not write.
    QByteArray frame(1, char(0x80 + items.size()));
    for (const QByteArray& item : items)
        frame += item;
    return frame;
}

// A map of keys and values already encoded (repeats and hand-made values included).
QByteArray mapOf(std::initializer_list<std::pair<const char*, QByteArray>> entries) {
    // The same short form as in listOf, for a map: one entry gives 0xa1, and 23 entries are the
    // most it can express. Entries are written in the order given with nothing merged, which is
    // what lets a case repeat a key.
    QByteArray frame(1, char(0xa0 + entries.size()));
    for (const auto& [key, value] : entries)
        frame += encodeValue(QString::fromUtf8(key)) + value;
    return frame;
}

// A request of the named operation with arguments made as values, past the encoder's checks.
QByteArray requestOf(const char* operation, const Value& arguments) {
    // The identifier is always 7, and there is no fourth item, so an operation that needs bytes is
    // refused for lacking them. The arguments are not matched against the operation here, so a
    // case can leave out, add or mistype a key.
    return listOf({hex("07"), encodeValue(operation), encodeValue(arguments)});
}

// A path in its wire form, a list of text. Nothing is checked while it is built, so empty, ".."
// and slashed segments reach the decoder.
Value segments(std::initializer_list<const char*> names) {
    List list;
    for (const char* name : names)
        list.push_back(name);
    return list;
}

// Wraps inner in one list per level: nested(2) gives [[0]], and nested(0) gives inner itself.
Value nested(int levels, Value inner = 0) {
    for (int i = 0; i < levels; ++i)
        inner = List{std::move(inner)};
    return inner;
}

// Two segments make this a document path. The child below has three and so names a collection: the
// protocol expects an even count for documents and an odd one for collections.
const Path student{"students", "ana@example.com"};
const Path directMessages = student.child("directMessages");

// Every kind a document can hold, in an order that sorting would change.
Map allKinds() {
    // The integer 1 and the double 1.0 stand side by side so that a codec merging the two kinds is
    // noticed, and -0.0 would lose its sign if it passed through an integer. The keys that start
    // with a dollar sign are ordinary field names and have to come back unchanged.
    return Map{{"zeta", 1},
               {"alpha", 1.0},
               {"none", Value()},
               {"at", Timestamp{1765800000123456}},
               {"$timestamp", "not a tag"},
               {"$$x", List{true, false, -0.0, std::numeric_limits<qint64>::min()}},
               {"nested", Map{{"b", Map{{"a", List{Map{}, List{}}}}}}},
               {"text", QString::fromUtf8("Zoë ✓ 日本 😀")}};
}

// Uses filters, orders, limit and cursor together. The filters compare with text, a double and a
// nested list, and the second order leaves its direction out so that the default crosses the wire
// as well.
Query fullQuery() {
    return Query(directMessages)
        .where("authorEmail", "ana@example.com")
        .where("count", 1.0)
        .where("tags", List{1, Map{{"k", Value()}}})
        .orderBy("sentAt", Direction::Descending)
        .orderBy("title")
        .limit(20)
        .startAfter(DocumentSnapshot{directMessages.child("m1"), true, allKinds()});
}

// Holds one write of each of four kinds. The merge has the server's time placeholder both as a
// direct value and inside a list, since write data may carry it where query values may not.
WriteBatch fullBatch() {
    WriteBatch batch;
    batch.set(student, allKinds())
        .merge(student, Map{{"updatedAt", ServerTimestamp{}}, {"list", List{ServerTimestamp{}}}})
        .create(directMessages.child("m2"), Map{{"text", "hi"}})
        .remove(directMessages.child("m1"));
    return batch;
}

// The two flags differ, verified but not staff, so a codec that swapped them would be caught.
AuthUser ana() {
    return AuthUser{"uid-1", "ana@example.com", QString::fromUtf8("Ana Zoë"), true, false};
}

// The enrolment time has a fraction of a quarter, which a double holds exactly, so tests can
// compare it with plain equality and still notice truncation to an integer.
MultiFactorInfo phone() {
    return MultiFactorInfo{"factor-1", "Phone", "totp", 1765800000.25};
}

// The second factor's identifier is filled in here; other tests use an account with an empty one,
// so both forms cross the wire.
Session anaSession() {
    return Session{SessionAccount{ana(), "factor-1"}, "0123456789abcdef"};
}

// A result made of the server's type, and the same value once the client's decoder took it back.
struct Result {
    // The answer's value in the form in which the server would send it.
    Value value;
    // Decodes a received value into the client's type and encodes that again, so that the check
    // compares two values whatever the type is.
    std::function<Value(const Value&)> retyped;
};

// Going back through encodeResult means T needs no equality operator. A field that the decoder
// loses shows up as a difference between the two encodings.
template <class T> Result resultOf(const T& result) {
    return {encodeResult(result), [](const Value& value) { return encodeResult(decodeResult<T>(value)); }};
}

// For operations that return nothing. Decoding as void throws on anything but null, so the fresh
// null is returned only when the received value was null as well.
Result nothing() {
    return {Value(), [](const Value& value) {
                decodeResult<void>(value);
                return Value();
            }};
}

// For types that a Value holds directly, such as text and integers, which need no encodeResult on
// the way out.
template <class T> Result plain(T result) {
    return {Value(result), [](const Value& value) { return Value(decodeResult<T>(value)); }};
}

// The raised number of an increment is the answer's value itself.
Result number(Value result) {
    return {std::move(result), [](const Value& value) { return value; }};
}

// The content does not matter to the cases that use this; only the length is compared with the
// chunk limit.
QByteArray withSize(qsizetype size) {
    return QByteArray(size, 'x');
}

} // namespace

// Sends a request and an answer for each operation through encoder and decoder. The table has to
// be extended whenever an operation is added, which the loop at the end enforces.
TEST(Protocol, EveryOperationsRequestAndAnswerComeBackWhole) {
    // The second document exists but has no fields, which must stay distinct from the missing
    // document below.
    const std::vector<DocumentSnapshot> documents{
        DocumentSnapshot{directMessages.child("m1"), true, allKinds()},
        DocumentSnapshot{directMessages.child("m2"), true, Map{}}};
    // A snapshot of a document that does not exist carries a path but no data; the decoder refuses
    // one that has both.
    const DocumentSnapshot missing{student, false, {}};
    const Query emptyQuery(Path{"courses"});
    // The second hint has an empty name and a time of zero, so that blank fields are shown to
    // survive beside filled ones.
    const SecondFactorChallenge challenge{"challenge-7", {phone(), MultiFactorInfo{"f2", "", "totp", 0}}};

    // One row of the table: what the client sends for an operation and what the server answers.
    struct Case {
        Operation operation;
        Arguments arguments;
        Result result;
        // Defaults to empty because PutChunk is the one case that carries bytes outside its
        // arguments.
        QByteArray bytes = {};
    };
    // Rows lean towards edge values where a type allows them: the largest qint64 as a count, an
    // empty password, a chunk of exactly the maximum size, an empty second result list in the
    // batch read, and a reload that finds no account. SignIn and ResolveSignIn share a result type
    // but answer with different alternatives of it, a challenge and a session.
    const std::vector<Case> cases = {
        {Operation::Get, student, resultOf(DocumentSnapshot{student, true, allKinds()})},
        {Operation::Set, PathAndData{student, allKinds()}, nothing()},
        {Operation::Create, PathAndData{student, Map{}}, nothing()},
        {Operation::CreateUnderNewId, PathAndData{student, allKinds()}, plain<QString>("a1B2")},
        {Operation::Merge, PathAndData{student, Map{{"at", ServerTimestamp{}}}}, nothing()},
        {Operation::Add, PathAndData{directMessages, allKinds()}, plain<QString>("generated")},
        {Operation::Remove, student, nothing()},
        {Operation::RemoveCollection, directMessages, nothing()},
        {Operation::Query, fullQuery(), resultOf(documents)},
        {Operation::Commit, fullBatch(), nothing()},
        {Operation::CountContaining, ListCount{Path{"students"}, "bookedEventIds", "event-1"},
         plain<qint64>(std::numeric_limits<qint64>::max())},
        {Operation::Increment,
         DocumentIncrement{student, Increment{"reportCount", -3, Map{{"updatedAt", ServerTimestamp{}}}}},
         number(2.5)},
        {Operation::ReadBatch, std::vector<Query>{fullQuery(), emptyQuery},
         resultOf(std::vector<std::vector<DocumentSnapshot>>{documents, {}})},
        {Operation::BeginTransaction, std::monostate{}, nothing()},
        {Operation::TransactionGet, student, resultOf(missing)},
        {Operation::TransactionQuery, emptyQuery, resultOf(std::vector<DocumentSnapshot>{})},
        {Operation::TransactionCountContaining, ListCount{Path{"posts"}, "likes", Map{{"a", 1.0}}},
         plain<qint64>(0)},
        {Operation::TransactionSet, PathAndData{student, allKinds()}, nothing()},
        {Operation::TransactionCreate, PathAndData{student, allKinds()}, nothing()},
        {Operation::TransactionMerge, PathAndData{student, Map{{"n", Value()}}}, nothing()},
        {Operation::TransactionRemove, student, nothing()},
        {Operation::TransactionIncrement, DocumentIncrement{student, Increment{"booked", 1}}, number(7)},
        {Operation::CommitTransaction, std::monostate{}, nothing()},
        {Operation::RollbackTransaction, std::monostate{}, nothing()},
        {Operation::BeginPut, UploadStart{"students/ana@example.com/documents/cv.pdf", 3 * maximumChunkBytes},
         nothing()},
        {Operation::PutChunk, std::monostate{}, nothing(), withSize(maximumChunkBytes)},
        {Operation::EndPut, std::monostate{}, nothing()},
        {Operation::DownloadUrl, QString("students/ana@example.com/documents/cv 1.pdf"),
         resultOf(QUrl::fromLocalFile("/data/storage/students/ana@example.com/documents/cv 1.pdf"))},
        {Operation::RemoveFile, QString("students/ana@example.com/documents/cv.pdf"), nothing()},
        {Operation::RemoveFolder, QString("students/ana@example.com"), nothing()},
        {Operation::CreateUser, Credentials{"ana@example.com", "pässwörd"},
         resultOf(SignInOutcome{anaSession()})},
        {Operation::SignIn, Credentials{"ana@example.com", ""}, resultOf(SignInOutcome{challenge})},
        {Operation::ResolveSignIn, SecondFactorSignIn{"challenge-7", "factor-1", "123456"},
         resultOf(SignInOutcome{anaSession()})},
        {Operation::SignOut, std::monostate{}, nothing()},
        {Operation::Reload, std::monostate{}, resultOf(std::optional<SessionAccount>{})},
        {Operation::UpdateDisplayName, QString::fromUtf8("Ana Zoë"), nothing()},
        {Operation::SendPasswordReset, QString("ana@example.com"), nothing()},
        {Operation::IdTokenResult, true,
         resultOf(IdTokenResult{Map{{"email", "ana@example.com"},
                                    {"staff", false},
                                    {"firebase", Map{{"sign_in_provider", "password"}}}}})},
        {Operation::EnrolledFactors, std::monostate{}, resultOf(std::vector<MultiFactorInfo>{phone()})},
        {Operation::GenerateTotpSecret, std::monostate{}, resultOf(TotpSecret{"JBFHX9CSUMMI2IFV"})},
        {Operation::EnrollTotp, TotpEnrollment{TotpSecret{"JBFHX9CSUMMI2IFV"}, "123456", "Phone"},
         resultOf(phone())},
        {Operation::Unenroll, QString("factor-1"), nothing()},
        {Operation::UnreferencedFilesOf, QString("ana@example.com"),
         resultOf(
             std::vector<UnreferencedFile>{{"students/ana@example.com/documents/old.pdf", "ana@example.com"},
                                           {"students/ana@example.com/direct_messages/x.png", ""}})},
    };

    // Gathers the operations that have a row, for the comparison with the full list after the
    // loop.
    std::set<Operation> covered;
    // Starts at 2^64 - 1 and is divided by three after each case, so the identifiers pass through
    // every CBOR integer size, from eight extra bytes down to none, and reach 0 before the table
    // ends.
    quint64 id = std::numeric_limits<quint64>::max();
    for (const Case& c : cases) {
        const std::string name = operationName(c.operation).toStdString();
        covered.insert(c.operation);
        const Request request{id, c.operation, c.arguments, c.bytes};
        const QByteArray message = encodeRequest(request);
        const Request back = decodeRequest(message);
        EXPECT_EQ(back.id, id) << name;
        EXPECT_EQ(back.operation, c.operation) << name;
        // Compares only which alternative came back. The contents are covered by encoding the
        // decoded request again.
        EXPECT_EQ(back.arguments.index(), c.arguments.index()) << name;
        EXPECT_EQ(back.bytes, c.bytes) << name;
        // Whatever the decoder dropped or changed would show in its own encoding.
        EXPECT_EQ(encodeRequest(back).toHex(), message.toHex()) << name;

        const Answer answer = decodeAnswer(encodeAnswer(Answer{id, c.result.value}));
        EXPECT_EQ(answer.id, id) << name;
        // An assertion rather than an expectation, because std::get below would throw on an error
        // outcome. It ends the whole test, so the rows after a failing one are not tried.
        ASSERT_TRUE(std::holds_alternative<Value>(answer.outcome)) << name;
        const Value& result = std::get<Value>(answer.outcome);
        EXPECT_TRUE(sameExactly(result, c.result.value)) << name << ": " << toText(result).toStdString();
        // Starts from the value that crossed the wire, not from the one in the table, so the
        // client's typed decoder is tested on what it would really receive.
        EXPECT_TRUE(sameExactly(c.result.retyped(result), c.result.value)) << name;
        id = id / 3;
    }
    // Fails for an operation that was added without a row above.
    for (Operation operation : operations())
        EXPECT_TRUE(covered.contains(operation)) << operationName(operation).toStdString() << " has no case";
}

// Compares decoded arguments field by field. The round trip above compares encodings, which would
// still agree if the encoder left a field out and the decoder filled in a default.
TEST(Protocol, ArgumentsKeepEveryKindAndOrder) {
    // Returns the arguments after one trip through the wire. The request has no bytes, so this
    // cannot be used for PutChunk.
    auto decoded = [](Operation operation, const Arguments& arguments) {
        return decodeRequest(encodeRequest(Request{1, operation, arguments, {}})).arguments;
    };

    const auto written = std::get<PathAndData>(decoded(Operation::Set, PathAndData{student, allKinds()}));
    EXPECT_EQ(written.path, student);
    EXPECT_TRUE(sameExactly(written.data, allKinds())) << toText(written.data).toStdString();

    const auto query = std::get<Query>(decoded(Operation::Query, fullQuery()));
    const Query expected = fullQuery();
    EXPECT_EQ(query.collection(), directMessages);
    // The loop indexes both lists by the expected size, so a shorter decoded list has to stop the
    // test here.
    ASSERT_EQ(query.filters().size(), expected.filters().size());
    for (std::size_t i = 0; i < expected.filters().size(); ++i) {
        EXPECT_EQ(query.filters()[i].field, expected.filters()[i].field);
        EXPECT_TRUE(sameExactly(query.filters()[i].equals, expected.filters()[i].equals)) << i;
    }
    ASSERT_EQ(query.orders().size(), 2u);
    EXPECT_EQ(query.orders()[0].field, "sentAt");
    EXPECT_EQ(query.orders()[0].direction, Direction::Descending);
    // The second order was built without a direction, and ascending is what has to arrive.
    EXPECT_EQ(query.orders()[1].direction, Direction::Ascending);
    EXPECT_EQ(query.limitCount(), 20);
    ASSERT_TRUE(query.cursor());
    EXPECT_EQ(query.cursor()->path, directMessages.child("m1"));
    EXPECT_TRUE(sameExactly(query.cursor()->data, allKinds()));

    // A query with nothing but its collection: the absent limit and cursor must come back as
    // absent and not as zero or an empty document.
    const auto bare = std::get<Query>(decoded(Operation::Query, Query(Path{"courses"})));
    EXPECT_TRUE(bare.filters().empty() && bare.orders().empty());
    EXPECT_FALSE(bare.limitCount());
    EXPECT_FALSE(bare.cursor());
    // A limit of 0 is a limit. It must not turn into the absent one checked just above.
    EXPECT_EQ(std::get<Query>(decoded(Operation::Query, Query(Path{"courses"}).limit(0))).limitCount(), 0);

    const auto batch = std::get<WriteBatch>(decoded(Operation::Commit, fullBatch()));
    const WriteBatch batchSent = fullBatch();
    // The same guard as for the filters: the loop below reads both batches at the same index.
    ASSERT_EQ(batch.writes().size(), batchSent.writes().size());
    for (std::size_t i = 0; i < batchSent.writes().size(); ++i) {
        EXPECT_EQ(batch.writes()[i].kind, batchSent.writes()[i].kind) << i;
        EXPECT_EQ(batch.writes()[i].path, batchSent.writes()[i].path) << i;
        EXPECT_TRUE(sameExactly(batch.writes()[i].data, batchSent.writes()[i].data)) << i;
    }

    // A negative timestamp must keep both its sign and its kind, rather than arriving as a plain
    // integer.
    const auto count = std::get<ListCount>(
        decoded(Operation::CountContaining, ListCount{Path{"students"}, "ids", Timestamp{-1}}));
    EXPECT_EQ(count.collection, Path{"students"});
    EXPECT_EQ(count.field, "ids");
    EXPECT_TRUE(sameExactly(count.value, Timestamp{-1}));

    // The merged fields of an increment are write data, so the placeholder is allowed in them, and
    // 1.0 has to stay a double.
    const Map merged{{"at", ServerTimestamp{}}, {"n", 1.0}};
    const auto increment = std::get<DocumentIncrement>(
        decoded(Operation::Increment, DocumentIncrement{student, Increment{"n", -9, merged}}));
    EXPECT_EQ(increment.document, student);
    EXPECT_EQ(increment.change.field, "n");
    EXPECT_EQ(increment.change.by, -9);
    EXPECT_TRUE(sameExactly(increment.change.merged, merged));

    // An upload of size 0 is accepted at its start, although a chunk must hold at least one byte.
    const auto upload = std::get<UploadStart>(decoded(Operation::BeginPut, UploadStart{"a/b.pdf", 0}));
    EXPECT_EQ(upload.path, "a/b.pdf");
    EXPECT_EQ(upload.size, 0);
    // The code has leading zeros, which would be lost if it were ever handled as a number.
    const auto signIn = std::get<SecondFactorSignIn>(
        decoded(Operation::ResolveSignIn, SecondFactorSignIn{"c", "factor-1", "000111"}));
    EXPECT_EQ(signIn.challenge, "c");
    EXPECT_EQ(signIn.factorUid, "factor-1");
    EXPECT_EQ(signIn.code, "000111");
    // The table of operations sends true; this covers false, which a decoder could otherwise
    // confuse with a missing flag.
    EXPECT_EQ(std::get<bool>(decoded(Operation::IdTokenResult, false)), false);
}

// The counterpart for answers: each field is read from the decoded type, so a pair of fields
// swapped alike in both directions of the codec is still noticed where their values differ.
TEST(Protocol, ResultsKeepTheirFields) {
    const DocumentSnapshot document =
        decodeResult<DocumentSnapshot>(encodeResult(DocumentSnapshot{student, true, allKinds()}));
    EXPECT_EQ(document.path, student);
    EXPECT_TRUE(document.exists);
    EXPECT_TRUE(sameExactly(document.data, allKinds()));
    // With exists false the data has to be empty, or the decoder would refuse the snapshot.
    EXPECT_FALSE(decodeResult<DocumentSnapshot>(encodeResult(DocumentSnapshot{student, false, {}})).exists);

    // A sign-in ends in one of two alternatives. Here std::get demands the session and would throw
    // if the decoder had chosen the challenge.
    const auto outcome = decodeResult<SignInOutcome>(encodeResult(SignInOutcome{anaSession()}));
    const Session& session = std::get<Session>(outcome);
    EXPECT_EQ(session.token, "0123456789abcdef");
    EXPECT_EQ(session.account.secondFactorUid, "factor-1");
    EXPECT_EQ(session.account.user.uid, "uid-1");
    EXPECT_EQ(session.account.user.displayName, QString::fromUtf8("Ana Zoë"));
    EXPECT_TRUE(session.account.user.emailVerified);
    EXPECT_FALSE(session.account.user.staff);

    // Kept in encoded form because it is decoded twice: first as the outcome it is, then as a bare
    // session, which has to fail.
    const Value challenge = encodeResult(SignInOutcome{SecondFactorChallenge{"challenge-7", {phone()}}});
    const auto hints = std::get<SecondFactorChallenge>(decodeResult<SignInOutcome>(challenge));
    EXPECT_EQ(hints.challenge, "challenge-7");
    ASSERT_EQ(hints.hints.size(), 1u);
    EXPECT_EQ(hints.hints[0].uid, "factor-1");
    EXPECT_EQ(hints.hints[0].enrollmentTime, 1765800000.25);
    // A challenge is not a sign-in: where only a session may come, it is refused.
    EXPECT_TRUE(refusal([&] { decodeResult<Session>(challenge); }).contains("missing"));

    // The space and the letter beyond ASCII check that escaping in the address is neither dropped
    // nor applied twice.
    const QUrl address = QUrl::fromLocalFile("/data/storage/a b/ü.pdf");
    EXPECT_EQ(decodeResult<QUrl>(encodeResult(address)), address);
    const auto files = decodeResult<std::vector<UnreferencedFile>>(
        encodeResult(std::vector<UnreferencedFile>{{"a/b c", "x"}}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "a/b c");
    EXPECT_EQ(files[0].storedBy, "x");
}

// The round trips would still pass if encoder and decoder changed together. Fixed bytes would not,
// so a failure here means that a peer built before the change may no longer understand the
// messages.
TEST(Protocol, MessagesArePinnedToTheirBytes) {
    // Covers an opening with and without a token, requests with a path, with separate bytes and
    // with a flag, and both kinds of answer. The adjacent string pieces are joined into one; the
    // breaks only make them easier to read.
    const std::vector<std::pair<QByteArray, const char*>> cases = {
        {encodeOpening(Opening{1, "abc"}), "8201"
                                           "63616263"},
        {encodeOpening(Opening{1, std::nullopt}), "8201"
                                                  "f6"},
        {encodeRequest(Request{7, Operation::Get, Path{"students", "a"}, {}}), "8307"
                                                                               "63676574"
                                                                               "a1"
                                                                               "6470617468"
                                                                               "82"
                                                                               "6873747564656e7473"
                                                                               "6161"},
        {encodeRequest(Request{8, Operation::PutChunk, std::monostate{}, "ab"}), "8408"
                                                                                 "687075744368756e6b"
                                                                                 "a0"
                                                                                 "426162"},
        {encodeRequest(Request{9, Operation::IdTokenResult, true, {}}), "8309"
                                                                        "6d6964546f6b656e526573756c74"
                                                                        "a1"
                                                                        "6c666f72636552656672657368"
                                                                        "f5"},
        {encodeAnswer(Answer{7, Value(1)}), "8207"
                                            "01"},
        {encodeAnswer(Answer{7, CloudError("not-found", "No.")}), "8307"
                                                                  "696e6f742d666f756e64"
                                                                  "634e6f2e"},
    };
    // The sides are compared as hex so that a mismatch prints readable digits.
    for (const auto& [message, expected] : cases)
        EXPECT_EQ(message.toHex(), QByteArray(expected)) << expected;
}

// Each case departs from an acceptable request in one respect and names a fragment of the sentence
// it expects. Checking the fragment matters: a request refused for some other reason would
// otherwise hide that the intended check is gone.
TEST(Protocol, HostileRequestsAreRefusedAsInvalidArguments) {
    // The parts of one valid request, already encoded, so that a case can replace a single item
    // and keep the rest correct.
    const QByteArray id = hex("07");
    const QByteArray get = encodeValue("get");
    const QByteArray path = encodeValue(segments({"students", "a"}));
    const QByteArray getArguments = mapOf({{"path", path}});
    // The cases below cut this message by length. Its last item, the text "a", takes two bytes:
    // dropping one leaves a text that promises more than is there, and dropping two leaves a list
    // short of an item. The first six bytes are the list header, the one-byte identifier and the
    // four bytes of "get", so a cut there loses the arguments.
    const QByteArray valid = listOf({id, get, getArguments});
    // Shows that the starting point is valid. Without this, the cases built from it could be
    // refused for a fault they all share.
    ASSERT_EQ(refusal([&] { decodeRequest(valid); }), "accepted");

    // All keys of a query, with nothing selected. A case passes only the keys it wants to differ,
    // so the others cannot be the reason for the refusal.
    auto query = [](Map changes) {
        Map arguments{{"collection", segments({"posts"})},
                      {"filters", List{}},
                      {"orders", List{}},
                      {"limit", Value()},
                      {"cursor", Value()}};
        // Replaces the default under an existing key and adds a key that is not there yet.
        for (auto& [key, value] : changes)
            arguments.set(key, value);
        return arguments;
    };
    // The field is a Value and not text, so that a case can send a number in its place.
    auto filterOn = [&](Value field, Value equals) {
        return requestOf("query", query(Map{{"filters", List{List{std::move(field), std::move(equals)}}}}));
    };
    // The cursor's path is a valid document path in the queried collection, which leaves the data
    // as the only thing to refuse.
    auto cursorWith = [&](Map data) {
        return requestOf("query",
                         query(Map{{"cursor", Map{{"path", segments({"posts", "p1"})}, {"data", data}}}}));
    };
    // Accepts any value as the path, including text or a list that holds a number.
    auto getAt = [](Value segmentsOf) { return requestOf("get", Map{{"path", std::move(segmentsOf)}}); };
    // Field and amount come as encoded bytes, so that a case can send an integer that the decoder
    // refuses as beyond 64 bits. The merged fields are an empty map.
    auto increment = [&](const QByteArray& field, const QByteArray& by) {
        return listOf({id, encodeValue("increment"),
                       mapOf({{"path", path}, {"field", field}, {"by", by}, {"merged", hex("a0")}})});
    };
    // The bytes travel as a fourth item after the arguments, which are an empty map here. Taking
    // them already encoded lets a case send text, an indefinite string or a false length.
    auto chunk = [&](const QByteArray& bytes) {
        return listOf({id, encodeValue("putChunk"), hex("a0"), bytes});
    };
    // The stream writer produces the length header, which takes several bytes for a chunk above
    // the limit; the one-byte headers of the helpers above could not express it.
    auto byteString = [](qsizetype size) {
        QByteArray item;
        QCborStreamWriter(&item).append(QByteArray(size, 'b'));
        return item;
    };
    // Allowed in data to be written, but refused in values that are compared or read from, at
    // whatever depth they hide. That is why the cases place it both directly and inside lists and
    // maps.
    const Value placeholder = ServerTimestamp{};

    // Runs from broken CBOR through the shape of the request and its arguments to the meaning of
    // single values. Some headers claim 2^60 entries in a message of a few bytes: reserving room
    // for such a claim would exhaust memory before the first entry was read. The 100,000 nested
    // lists would likewise overflow the stack of a decoder that recursed without a limit.
    const std::vector<std::tuple<const char*, QByteArray, const char*>> cases = {
        {"empty", QByteArray(), "cut short"},
        {"not CBOR", hex("ff"), "not valid CBOR"},
        {"reserved header", hex("1c"), "not valid CBOR"},
        {"truncated inside the last text", valid.chopped(1), "claims more"},
        {"truncated before the last item", valid.chopped(2), "cut short"},
        {"truncated after the operation", valid.left(6), "cut short"},
        {"a trailing byte", valid + hex("00"), "more than one item"},
        {"a second request after it", valid + valid, "more than one item"},
        {"text at the top", get, "must be a list"},
        {"a map at the top", getArguments, "must be a list"},
        {"two items", listOf({id, get}), "must be a list"},
        {"five items", listOf({id, get, getArguments, hex("40"), hex("40")}), "must be a list"},
        {"an indefinite list", hex("9f") + id + get + getArguments + hex("ff"), "indefinite"},
        {"a list claiming 2^60 items in 10 bytes", hex("9b100000000000000000"), "must be a list"},
        {"arguments claiming 2^60 entries", listOf({id, get, hex("bb1000000000000000")}), "claims more"},
        {"arguments claiming 2^60 entries in a list",
         requestOf("get", Map{}).chopped(1) + hex("9b1000000000000000"), "claims more"},
        {"a negative identifier", listOf({hex("20"), get, getArguments}), "unsigned integer"},
        {"an identifier beyond 64 bits", listOf({hex("c249010000000000000000"), get, getArguments}),
         "unsigned integer"},
        {"a text identifier", listOf({encodeValue("7"), get, getArguments}), "unsigned integer"},
        {"an integer beyond 64 bits in the arguments", increment(encodeValue("n"), hex("1b8000000000000000")),
         "64 bits"},
        {"an unknown operation", requestOf("drop", Map{}), "unknown operation"},
        {"an operation in another case", listOf({id, encodeValue("Get"), getArguments}), "unknown operation"},
        {"an operation that is not text", listOf({id, hex("01"), getArguments}), "must be text"},
        {"an operation that is not UTF-8", listOf({id, hex("63676580"), getArguments}), "UTF-8"},
        {"an operation of indefinite text", listOf({id, hex("7f63676574ff"), getArguments}), "indefinite"},
        {"a key that is not UTF-8", listOf({id, get, hex("a162c0af") + path}), "UTF-8"},
        {"a key that is not text", listOf({id, get, hex("a10101")}), "key must be text"},
        {"a repeated key", listOf({id, get, mapOf({{"path", path}, {"path", path}})}), "repeats"},
        {"arguments that are a list", listOf({id, get, hex("80")}), "must be a map"},
        {"an unknown key", requestOf("get", Map{{"path", segments({"students", "a"})}, {"as", "admin"}}),
         "does not take"},
        {"a missing key", requestOf("get", Map{}), "missing"},
        {"a path of text", requestOf("get", Map{{"path", "students/a"}}), "list of text"},
        {"a path segment that is no text", getAt(List{"students", 1}), "list of text"},
        {"values nested 100,000 deep",
         listOf({id, encodeValue("set"),
                 mapOf({{"path", path}, {"data", hex("a16178") + QByteArray(100'000, '\x81')}})}),
         "levels deep"},
        {"the placeholder as a filter value", filterOn("f", placeholder), "placeholder"},
        {"the placeholder inside a list filter value", filterOn("f", List{1, List{placeholder}}),
         "placeholder"},
        {"the placeholder in a cursor", cursorWith(Map{{"at", placeholder}}), "placeholder"},
        {"the placeholder deep in a cursor", cursorWith(Map{{"a", List{Map{{"b", placeholder}}}}}),
         "placeholder"},
        {"the placeholder in a count",
         requestOf("countContaining",
                   Map{{"collection", segments({"posts"})}, {"field", "f"}, {"value", List{placeholder}}}),
         "placeholder"},
        {"the placeholder in a batch read",
         requestOf("readBatch",
                   Map{{"queries", List{query(Map{{"filters", List{List{"f", List{placeholder}}}}})}}}),
         "placeholder"},
        {"the placeholder in a transaction query",
         requestOf("transactionQuery", query(Map{{"filters", List{List{"f", Map{{"x", placeholder}}}}}})),
         "placeholder"},
        {"an empty segment", getAt(segments({"students", ""})), "segment"},
        {"a . segment", getAt(segments({"students", "."})), "segment"},
        {"a .. segment", getAt(segments({"students", ".."})), "segment"},
        {"a segment holding /", getAt(segments({"students", "a/b"})), "segment"},
        {"a segment holding \\", getAt(segments({"students", "a\\b"})), "segment"},
        {"a segment holding a newline", getAt(segments({"students", "a\nb"})), "segment"},
        {"a segment holding DEL", getAt(segments({"students", "a\x7f"})), "segment"},
        {"a storage path climbing out",
         requestOf("downloadUrl", Map{{"path", segments({"students", "..", "x"})}}), "segment"},
        {"an empty storage path", requestOf("removeFolder", Map{{"path", List{}}}), "at least one segment"},
        {"a collection where a document belongs", getAt(segments({"students"})), "even number"},
        {"a document where a collection belongs",
         requestOf("query", query(Map{{"collection", segments({"a", "b"})}})), "odd number"},
        {"a field holding a quote", filterOn("a\"b", 1), "field name"},
        {"a field holding SQL", filterOn("x') OR 1=1 --", 1), "field name"},
        {"a field holding a JSON path", filterOn("$.x", 1), "field name"},
        {"a field that starts with a digit", filterOn("1st", 1), "field name"},
        {"an empty field", filterOn("", 1), "field name"},
        {"an order on SQL", requestOf("query", query(Map{{"orders", List{List{"a' --", "ascending"}}}})),
         "field name"},
        {"a count on SQL",
         requestOf("countContaining",
                   Map{{"collection", segments({"posts"})}, {"field", "a\"); DROP"}, {"value", 1}}),
         "field name"},
        {"an increment of a dotted field", increment(encodeValue("a.b"), hex("01")), "field name"},
        {"a filter of three items", requestOf("query", query(Map{{"filters", List{List{"f", 1, 2}}}})),
         "filter"},
        {"a filter field that is no text", filterOn(5, 1), "filter"},
        {"an unknown direction", requestOf("query", query(Map{{"orders", List{List{"f", "up"}}}})),
         "direction"},
        {"a limit of text", requestOf("query", query(Map{{"limit", "10"}})), "limit"},
        {"a negative limit", requestOf("query", query(Map{{"limit", -1}})), "limit"},
        {"a limit beyond int", requestOf("query", query(Map{{"limit", qint64(1) << 40}})), "limit"},
        {"a cursor with an unknown key",
         requestOf("query", query(Map{{"cursor",
                                       Map{{"path", segments({"posts", "p"})}, {"data", Map{}}, {"x", 1}}}})),
         "does not take"},
        {"an unknown write kind",
         requestOf(
             "commit",
             Map{{"writes", List{Map{{"kind", "upsert"}, {"path", segments({"a", "b"})}, {"data", Map{}}}}}}),
         "kind"},
        {"a delete with data",
         requestOf("commit", Map{{"writes", List{Map{{"kind", "delete"},
                                                     {"path", segments({"a", "b"})},
                                                     {"data", Map{{"x", 1}}}}}}}),
         "no data"},
        {"a write without data",
         requestOf("commit", Map{{"writes", List{Map{{"kind", "set"}, {"path", segments({"a", "b"})}}}}}),
         "missing"},
        {"bytes on an operation that takes none", listOf({id, get, getArguments, hex("4161")}),
         "takes no bytes"},
        {"a chunk without bytes", requestOf("putChunk", Map{}), "needs its bytes"},
        {"a chunk above the cap", chunk(byteString(maximumChunkBytes + 1)), "1 to"},
        {"an empty chunk", chunk(hex("40")), "1 to"},
        {"a chunk of text", chunk(encodeValue("ab")), "byte string"},
        {"a chunk of indefinite length", chunk(hex("5f4161ff")), "indefinite"},
        {"a chunk claiming more than the message", chunk(hex("5a00100000") + "abc"), "claims more"},
        {"a chunk with arguments",
         listOf({id, encodeValue("putChunk"), mapOf({{"path", path}}), hex("4161")}), "does not take"},
        {"a request above the message size",
         requestOf("set", Map{{"path", segments({"a", "b"})},
                              {"data", Map{{"t", QString(maximumMessageBytes, 'x')}}}}),
         "at most"},
        {"a negative file size", requestOf("beginPut", Map{{"path", segments({"a"})}, {"size", -1}}),
         "negative"},
        {"a challenge above the token length",
         requestOf(
             "resolveSignIn",
             Map{{"challenge", QString(maximumTokenLength + 1, 'c')}, {"factorUid", "f"}, {"code", "1"}}),
         "challenge identifier"},
        {"a challenge holding a space",
         requestOf("resolveSignIn", Map{{"challenge", "a b"}, {"factorUid", "f"}, {"code", "1"}}),
         "challenge identifier"},
        {"a flag of 1", requestOf("idTokenResult", Map{{"forceRefresh", 1}}), "true or false"},
        {"a display name of null", requestOf("updateDisplayName", Map{{"displayName", Value()}}),
         "must be text"},
        {"an account to act as", requestOf("signOut", Map{{"uid", "someone-else"}}), "does not take"},
    };
    for (const auto& [name, message, fragment] : cases) {
        // Only decoding runs inside the helper. The messages were built with the table, so an
        // exception from a builder fails the test instead of counting as a refusal.
        const QString sentence = refusal([&] { decodeRequest(message); });
        EXPECT_TRUE(sentence.contains(fragment)) << name << ": " << sentence.toStdString();
    }
}

// Two depth limits apply to a write, that of the wire and that of a document. Data between the two
// has to decode and then be refused with the same sentence that a local write gives.
TEST(Protocol, ADocumentTooDeepCrossesTheWireAndGetsTheDocumentSentence) {
    // One list more than a document may nest. The map around it is not counted: the same map with
    // exactly maximumDocumentDepth lists is expected to pass at the end of this test.
    const Map deep{{"data", nested(maximumDocumentDepth + 1)}};
    // Takes the sentence from WriteBatch itself rather than spelling it out, so the comparisons
    // below hold when its wording changes.
    const QString depthSentence = refusal([&] { WriteBatch().set(student, deep); });
    // Had the batch accepted the data, the comparisons below would match "accepted" with
    // "accepted" and prove nothing.
    ASSERT_NE(depthSentence, "accepted");
    // Built by hand because WriteBatch refuses this data, as the line above has just shown.
    const Value write = Map{{"kind", "set"}, {"path", segments({"students", "a"})}, {"data", deep}};
    const QByteArray commit = requestOf("commit", Map{{"writes", List{write}}});
    // The value itself is within the wire's depth: only the document check refuses it.
    EXPECT_NO_THROW(decodeValue(encodeValue(Map{{"writes", List{write}}})));
    // The writes of a commit and the data of a single set are both checked, since each brings its
    // document in under different arguments.
    EXPECT_EQ(refusal([&] { decodeRequest(commit); }), depthSentence);
    EXPECT_EQ(refusal([&] {
                  decodeRequest(requestOf("set", Map{{"path", segments({"a", "b"})}, {"data", deep}}));
              }),
              depthSentence);

    // The same write with one level less, which shows that the limit itself is still allowed and
    // that the refusals above came from the depth alone.
    const Map deepest{{"data", nested(maximumDocumentDepth)}};
    const Value fits = Map{{"kind", "set"}, {"path", segments({"students", "a"})}, {"data", deepest}};
    EXPECT_EQ(refusal([&] { decodeRequest(requestOf("commit", Map{{"writes", List{fits}}})); }), "accepted");
}

// Here the faults are expressed in the client's types, and encoding has to fail before anything
// could be sent. The fragments largely match those for the decoder, so a caller gets the same kind
// of sentence whichever side refuses.
TEST(Protocol, TheClientsEncoderRefusesWhatTheServerWould) {
    // Both queries are built outside the refusal helper, so building them must not throw: the
    // error has to come from encodeRequest.
    const Query placeholderInside = Query(Path{"posts"}).where("tags", List{ServerTimestamp{}});
    const Query placeholderInCursor =
        Query(Path{"posts"})
            .startAfter(DocumentSnapshot{Path{"posts", "p"}, true, Map{{"at", ServerTimestamp{}}}});
    // The arguments are a variant, so a request can hold an alternative that belongs to another
    // operation, and the encoder has to notice that. The last two cases separate the depth limits:
    // one list above the document's limit gives the document's sentence, while maximumWireDepth
    // lists inside the data and argument maps give the wire's.
    const std::vector<std::tuple<const char*, Request, const char*>> cases = {
        {"the placeholder inside a query value", Request{1, Operation::Query, placeholderInside, {}},
         "placeholder"},
        {"the placeholder in a cursor", Request{1, Operation::TransactionQuery, placeholderInCursor, {}},
         "placeholder"},
        {"bytes on a get", Request{1, Operation::Get, student, "x"}, "takes no bytes"},
        {"arguments of another operation", Request{1, Operation::Get, PathAndData{student, {}}, {}},
         "do not fit"},
        {"no arguments where some belong", Request{1, Operation::Set, std::monostate{}, {}}, "do not fit"},
        {"a collection where a document belongs", Request{1, Operation::Get, directMessages, {}},
         "even number"},
        {"an empty chunk", Request{1, Operation::PutChunk, std::monostate{}, {}}, "1 to"},
        {"a chunk above the cap",
         Request{1, Operation::PutChunk, std::monostate{}, withSize(maximumChunkBytes + 1)}, "1 to"},
        {"a request above the message size",
         Request{1, Operation::Set, PathAndData{student, Map{{"t", QString(maximumMessageBytes, 'x')}}}, {}},
         "at most"},
        {"a storage path with an empty segment", Request{1, Operation::RemoveFile, QString("a//b"), {}},
         "segment"},
        {"a challenge above the token length",
         Request{1,
                 Operation::ResolveSignIn,
                 SecondFactorSignIn{QString(maximumTokenLength + 1, 'c'), "f", "1"},
                 {}},
         "challenge identifier"},
        {"an increment of a dotted field",
         Request{1, Operation::Increment, DocumentIncrement{student, {"a.b", 1}}, {}}, "field name"},
        {"a count on SQL", Request{1, Operation::CountContaining, ListCount{Path{"posts"}, "a' --", 1}, {}},
         "field name"},
        {"data too deep to write",
         Request{1, Operation::Merge, PathAndData{student, Map{{"d", nested(maximumDocumentDepth + 1)}}}, {}},
         "A document may nest"},
        {"a value too deep for the wire",
         Request{1, Operation::Set, PathAndData{student, Map{{"d", nested(maximumWireDepth)}}}, {}},
         "levels deep"},
    };
    for (const auto& [name, request, fragment] : cases) {
        // The oversized and the too deep request are ordinary values until this call, which does
        // all the checking.
        const QString sentence = refusal([&] { encodeRequest(request); });
        EXPECT_TRUE(sentence.contains(fragment)) << name << ": " << sentence.toStdString();
    }
}

// Covers the first exchange on a connection: the client's version with an optional token, then the
// server's version, account and settings.
TEST(Protocol, OpeningsCarryTheTokenAndOnlyTheServersPublicSettings) {
    // No token at all, and one of exactly the permitted length; one character more is refused in
    // the test below.
    for (const std::optional<QByteArray>& token :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray(maximumTokenLength, 'f'))}) {
        const Opening back = decodeOpening(encodeOpening(Opening{protocolVersion, token}));
        EXPECT_EQ(back.version, protocolVersion);
        EXPECT_EQ(back.token, token);
    }
    // The decoder passes on a version it does not know, even the largest one, which leaves it to
    // the caller to compare it with protocolVersion.
    EXPECT_EQ(decodeOpening(encodeOpening(Opening{std::numeric_limits<quint64>::max(), {}})).version,
              std::numeric_limits<quint64>::max());

    // The data folder is set beside a public value, so that the checks below can tell what is sent
    // from what is held back.
    Settings server = Settings::defaults();
    server.set("staff/email_domain", "@consultancy.example");
    server.set("data_dir", "/srv/velmora");
    // With nobody signed in and with an account whose second factor is empty; the two must not be
    // confused.
    for (const std::optional<SessionAccount>& account :
         {std::optional<SessionAccount>(), std::optional<SessionAccount>(SessionAccount{ana(), ""})}) {
        const QByteArray message = encodeOpeningAnswer(OpeningAnswer{2, account, server});
        const OpeningAnswer back = decodeOpeningAnswer(message);
        EXPECT_EQ(back.version, 2u);
        // Compares the accounts through their encoding, which tells an absent account from one
        // with empty fields.
        EXPECT_TRUE(sameExactly(encodeResult(back.account), encodeResult(account)));
        EXPECT_EQ(back.settings.value("staff/email_domain"), "@consultancy.example");
        EXPECT_EQ(back.settings.value("staff/main_admin_email"), server.value("staff/main_admin_email"));
        EXPECT_EQ(back.settings.value("auth/issuer_name"), server.value("auth/issuer_name"));
        // Searches the raw bytes, because a decoder that ignored the folder would hide that it had
        // been sent. The next line checks that the client does not end up with a value for it
        // either.
        EXPECT_FALSE(message.contains("/srv/velmora"));
        EXPECT_TRUE(back.settings.value("data_dir").isEmpty());
    }
}

// Covers what either side may receive apart from requests and typed results: openings, the answers
// to them and the envelope of ordinary answers. The last cases run the encoders, which must refuse
// the same values.
TEST(Protocol, HostileOpeningsAndAnswersAreRefused) {
    // Valid first items for the cases below, each of which then spoils one part.
    const QByteArray version = hex("01");
    const QByteArray account =
        encodeValue(encodeResult(std::optional<SessionAccount>(SessionAccount{ana(), ""})));
    // The three settings that an opening answer must hold, no fewer and no more: one case removes
    // a key and another adds one.
    const Map settings{{"staff/email_domain", "@v.example"},
                       {"staff/main_admin_email", "a@v.example"},
                       {"auth/issuer_name", "V"}};
    // Works on a copy, so the shared settings stay valid. An existing key gets a new value, and a
    // new key becomes the fourth setting.
    auto withSetting = [&](const QString& key, Value value) {
        Map changed = settings;
        changed.set(key, std::move(value));
        return encodeValue(changed);
    };
    // The returned function holds its own copy of the message. It runs long after the table was
    // built, when the temporary passed in no longer exists, so a capture by reference would
    // dangle.
    auto opening = [](const QByteArray& message) { return [message] { decodeOpening(message); }; };
    auto openingAnswer = [](const QByteArray& message) {
        return [message] { decodeOpeningAnswer(message); };
    };
    auto answer = [](const QByteArray& message) { return [message] { decodeAnswer(message); }; };
    // Proves that version, account and settings are acceptable together before the cases change
    // them one at a time.
    ASSERT_EQ(refusal(openingAnswer(listOf({version, account, encodeValue(settings)}))), "accepted");

    Map withoutIssuer = settings;
    withoutIssuer.remove("auth/issuer_name");
    // Copies the map out of the encoded account within this statement, since the encoded value is
    // a temporary that ends with it.
    Map accountWithRole = *encodeResult(std::optional<SessionAccount>(SessionAccount{ana(), ""})).get<Map>();
    accountWithRole.set("role", "admin");
    // One byte above the limit, beginning with the header of a two-item list. The expected
    // sentence is the one about size, so the length has to be refused before the contents are
    // judged.
    QByteArray oversized(maximumAnswerBytes + 1, '\0');
    oversized[0] = char(0x82);

    // The calls are stored as functions because the table mixes three decoders with encoders.
    // Length limits are exceeded by exactly one character, which catches a comparison that is off
    // by one.
    const std::vector<std::tuple<const char*, std::function<void()>, const char*>> cases = {
        {"an opening of one item", opening(listOf({version})), "must be a list"},
        {"an opening of three items", opening(listOf({version, hex("f6"), hex("f6")})), "must be a list"},
        {"a negative version", opening(listOf({hex("20"), hex("f6")})), "unsigned integer"},
        {"a token above its length",
         opening(listOf({version, encodeValue(QString(maximumTokenLength + 1, 'a'))})), "sign-in token"},
        {"an empty token", opening(listOf({version, encodeValue("")})), "sign-in token"},
        {"a token holding a space", opening(listOf({version, encodeValue("ab cd")})), "sign-in token"},
        {"a token beyond ASCII", opening(listOf({version, encodeValue(QString::fromUtf8("abcé"))})),
         "sign-in token"},
        {"a token holding a control character", opening(listOf({version, encodeValue("ab\x01")})),
         "sign-in token"},
        {"a token of bytes", opening(listOf({version, hex("4161")})), "unsupported"},
        {"a token that is a number", opening(listOf({version, hex("05")})), "text or null"},
        {"an opening with trailing bytes", opening(listOf({version, hex("f6")}) + hex("f6")),
         "more than one"},
        {"settings without one of the three",
         openingAnswer(listOf({version, account, encodeValue(withoutIssuer)})), "missing"},
        {"settings with a fourth", openingAnswer(listOf({version, account, withSetting("data_dir", "/srv")})),
         "does not take"},
        {"a setting that is no text",
         openingAnswer(listOf({version, account, withSetting("auth/issuer_name", 1)})), "must be text"},
        {"an account with a role",
         openingAnswer(listOf({version, encodeValue(accountWithRole), encodeValue(settings)})),
         "does not take"},
        {"an answer of one item", answer(listOf({hex("07")})), "must be a list"},
        {"an answer of four items", answer(listOf({hex("07"), hex("f6"), hex("f6"), hex("f6")})),
         "must be a list"},
        {"an answer to a negative identifier", answer(listOf({hex("20"), hex("f6")})), "unsigned integer"},
        {"an error code in capitals",
         answer(listOf({hex("07"), encodeValue("NOT-FOUND"), encodeValue("No.")})), "error code"},
        {"an empty error code", answer(listOf({hex("07"), encodeValue(""), encodeValue("No.")})),
         "error code"},
        {"an error code above its length",
         answer(
             listOf({hex("07"), encodeValue(QString(maximumErrorCodeLength + 1, 'a')), encodeValue("No.")})),
         "error code"},
        {"an error sentence above its length",
         answer(listOf(
             {hex("07"), encodeValue("aborted"), encodeValue(QString(maximumErrorMessageLength + 1, 'a'))})),
         "error sentence"},
        {"an error code that is no text", answer(listOf({hex("07"), hex("01"), encodeValue("No.")})),
         "must be text"},
        {"a result that holds the placeholder",
         answer(listOf({hex("07"), encodeValue(List{ServerTimestamp{}})})), "placeholder"},
        {"a result nested 100,000 deep", answer(listOf({hex("07"), QByteArray(100'000, '\x81')})),
         "levels deep"},
        {"a server message above its size", answer(oversized), "at most"},
        {"encoding an error code in capitals",
         [] {
             // A server must not send a code that the client's decoder would refuse, so the
             // encoder applies the same rule about capitals.
             encodeAnswer(Answer{1, CloudError("Aborted", "x")});
         },
         "error code"},
        {"encoding an error sentence above its length",
         [] {
             // The code is valid here, which leaves the sentence as the only reason to refuse.
             encodeAnswer(Answer{1, CloudError("aborted", QString(maximumErrorMessageLength + 1, 'a'))});
         },
         "error sentence"},
        {"encoding a token above its length",
         [] {
             // The characters themselves are permitted, as the opening with a token of the maximum
             // length shows, so the length alone is at fault.
             encodeOpening(Opening{1, QByteArray(maximumTokenLength + 1, 'a')});
         },
         "sign-in token"},
    };
    for (const auto& [name, call, fragment] : cases) {
        const QString sentence = refusal(call);
        EXPECT_TRUE(sentence.contains(fragment)) << name << ": " << sentence.toStdString();
    }
}

// The accepted side of the error limits: a code and a sentence of exactly the maximum length, an
// empty sentence, and text beyond ASCII.
TEST(Protocol, ErrorAnswersKeepCodeAndSentence) {
    for (const CloudError& error :
         {CloudError("permission-denied", "Missing or insufficient permissions."),
          CloudError("multi-factor-auth-required", QString::fromUtf8("Entrez le code ✓")),
          CloudError(QString(maximumErrorCodeLength, 'a'), ""),
          CloudError("aborted", QString(maximumErrorMessageLength, 'x'))}) {
        const Answer back = decodeAnswer(encodeAnswer(Answer{42, error}));
        EXPECT_EQ(back.id, 42u);
        // Guards the two std::get calls below, which would throw if the error had come back as an
        // ordinary value.
        ASSERT_TRUE(std::holds_alternative<CloudError>(back.outcome));
        EXPECT_EQ(std::get<CloudError>(back.outcome).code(), error.code());
        EXPECT_EQ(std::get<CloudError>(back.outcome).message(), error.message());
    }
}

// The client checks results as strictly as the server checks requests. The cases decode values
// directly, without the envelope, so what refuses them is the decoder of the result type.
TEST(Protocol, HostileResultsAreRefused) {
    // A valid encoded document that most of the first cases alter in one key.
    const Value document = encodeResult(DocumentSnapshot{student, true, Map{{"a", 1}}});
    // Takes the value by copy, so the shared originals stay intact for later cases. The value must
    // hold a map, because the pointer from get is used unchecked. Setting a new name adds a key,
    // which is how the unknown-key cases are made.
    auto changed = [](Value value, const QString& key, Value replacement) {
        value.get<Map>()->set(key, std::move(replacement));
        return value;
    };
    // The same on a copy, for cases in which a required key is absent.
    auto without = [](Value value, const QString& key) {
        value.get<Map>()->remove(key);
        return value;
    };
    // Encoded as a sign-in outcome, so it can be decoded as a bare session and as the outcome.
    // With a challenge added, it must not pass for a session merely because its token is still
    // there.
    const Value session = encodeResult(SignInOutcome{anaSession()});
    // Its enrolment time is a double. The case that puts an integer there shows that numbers are
    // not converted silently from one kind to the other.
    const Value factor = encodeResult(phone());

    // The functions refer to the three values above instead of copying them, which works because
    // the values live until the end of the test. Several cases decode a well-formed value as the
    // wrong type, such as a double as an integer or a map as a list.
    const std::vector<std::tuple<const char*, std::function<void()>, const char*>> cases = {
        {"a document with an unknown key",
         [&] { decodeResult<DocumentSnapshot>(changed(document, "owner", "x")); }, "does not take"},
        {"a document without exists", [&] { decodeResult<DocumentSnapshot>(without(document, "exists")); },
         "missing"},
        {"exists as 1", [&] { decodeResult<DocumentSnapshot>(changed(document, "exists", 1)); },
         "true or false"},
        {"a missing document with data",
         [&] { decodeResult<DocumentSnapshot>(changed(document, "exists", false)); }, "no data"},
        {"a document at a collection path",
         [&] { decodeResult<DocumentSnapshot>(changed(document, "path", segments({"students"}))); },
         "even number"},
        {"documents that are a map", [&] { decodeResult<std::vector<DocumentSnapshot>>(document); },
         "must be a list"},
        {"query results that are documents",
         [&] { decodeResult<std::vector<std::vector<DocumentSnapshot>>>(List{document}); }, "must be a list"},
        {"null where an integer belongs", [] { decodeResult<qint64>(Value()); }, "integer"},
        {"a double where an integer belongs", [] { decodeResult<qint64>(1.0); }, "integer"},
        {"text where nothing belongs", [] { decodeResult<void>("x"); }, "null"},
        {"an identifier that is a number", [] { decodeResult<QString>(1); }, "text"},
        {"an address that is no URL", [] { decodeResult<QUrl>("http://[::1"); }, "URL"},
        {"a session token holding a space", [&] { decodeResult<Session>(changed(session, "token", "a b")); },
         "sign-in token"},
        {"a session without its token", [&] { decodeResult<SignInOutcome>(without(session, "token")); },
         "missing"},
        {"a challenge beside a token",
         [&] { decodeResult<SignInOutcome>(changed(session, "challenge", "c")); }, "missing"},
        {"a challenge too long",
         [&] {
             // Made by hand, with an identifier one character above the limit and no hints.
             decodeResult<SignInOutcome>(
                 Map{{"challenge", QString(maximumTokenLength + 1, 'c')}, {"hints", List{}}});
         },
         "challenge identifier"},
        {"an enrolment time that is an integer",
         [&] { decodeResult<MultiFactorInfo>(changed(factor, "enrollmentTime", 5)); }, "a double"},
        {"claims that are a list", [] { decodeResult<IdTokenResult>(List{}); }, "map"},
        {"a secret with an extra key",
         [] {
             // The required key is present, so the extra one is the only thing to object to.
             decodeResult<TotpSecret>(Map{{"secretKey", "A"}, {"qr", "x"}});
         },
         "does not take"},
        {"an unreferenced file climbing out",
         [] {
             // The file's path crosses the wire as a list of segments, although the decoded type
             // holds it as one text with slashes. A ".." segment therefore has to be refused here,
             // before the segments are joined.
             decodeResult<std::vector<UnreferencedFile>>(
                 List{Map{{"path", segments({"students", "..", "x"})}, {"storedBy", ""}}});
         },
         "segment"},
    };
    for (const auto& [name, call, fragment] : cases) {
        // Results use the same error code as requests do, which the helper checks along with the
        // sentence.
        const QString sentence = refusal(call);
        EXPECT_TRUE(sentence.contains(fragment)) << name << ": " << sentence.toStdString();
    }
}
