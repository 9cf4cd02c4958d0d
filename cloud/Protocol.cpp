/*
 * Turns openings, requests and answers into CBOR messages and back. Encoding builds Values and
 * writes them between the fixed items of an outer list; decoding lets MessageReader walk that list
 * and then Fields take the keys out of the maps it read. The forms table ties each operation to
 * its name and to the shape of its arguments, and argumentsValue and argumentsFrom both switch on
 * that shape. What does not fit is refused by throwing a CloudError. The encoders of openings,
 * opening answers and requests decode their own message before they return it, so a sender meets
 * the same refusals as the receiver.
 */
#include "Protocol.h"

#include "Wire.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <algorithm>
#include <array>
#include <limits>

namespace cloud {

namespace {

// Marked noreturn so that functions with a result, such as listFrom and formNamed, can end in a
// call of it without a return statement.
[[noreturn]] void refuse(const QString& sentence) {
    throw CloudError("invalid-argument", sentence);
}

// Call it only once a step of the reader has failed. It does not test for a failure, it only picks
// the sentence: data that ends too early is told apart from all other errors.
[[noreturn]] void refuseUnreadable(QCborStreamReader& reader) {
    if (reader.lastError() == QCborError::EndOfFile)
        refuse(QStringLiteral("The message is cut short."));
    refuse(QStringLiteral("The message is not valid CBOR."));
}

// Reads the fixed shape of one message: a definite list of a few items, the values among them through
// readValue, and nothing after the list.
class MessageReader {
public:
    // The size is judged before the first item is read. It is kept in size_, which later bounds
    // the length a chunk may claim and shows whether anything follows the list.
    MessageReader(const QByteArray& message, qsizetype maximumBytes, const char* kind)
        : reader_(message)
        , size_(message.size()) {
        if (size_ > maximumBytes)
            refuse(
                QStringLiteral("A %1 may take at most %2 bytes.").arg(QLatin1String(kind)).arg(maximumBytes));
    }

    // Enters the message's list and returns how many items it holds: between fewest and most, else the
    // shape sentence is the refusal.
    quint64 enter(quint64 fewest, quint64 most, const char* shape) {
        // Comes before the test for an array, so that an empty or cut message is refused as
        // unreadable and not as one of the wrong shape.
        checkReadable();
        if (!reader_.isArray())
            refuse(QLatin1String(shape));
        checkDefiniteLength();
        const quint64 count = reader_.length();
        if (count < fewest || count > most)
            refuse(QLatin1String(shape));
        if (!reader_.enterContainer())
            refuseUnreadable(reader_);
        return count;
    }

    // A failure of next() is not looked at here. It stays in the reader's lastError, which
    // checkReadable tests before the next item is used.
    quint64 unsignedInteger(const char* what) {
        checkReadable();
        if (!reader_.isUnsignedInteger())
            refuse(QStringLiteral("The %1 must be an unsigned integer.").arg(QLatin1String(what)));
        const quint64 number = reader_.toUnsignedInteger();
        reader_.next();
        return number;
    }

    Value value(Placeholder placeholder) { return readValue(reader_, size_, placeholder); }

    // Reads the item as a Value first and tests its kind afterwards, so the rules of readValue
    // hold for names and sentences too, and the placeholder is refused in them.
    QString text(const char* what) {
        const Value item = value(Placeholder::Refused);
        if (const QString* text = item.get<QString>())
            return *text;
        refuse(QStringLiteral("The %1 must be text.").arg(QLatin1String(what)));
    }

    // Reads the file bytes straight from the stream and not through readValue, since they are the
    // fourth item of a request and no part of its argument map. The claimed length is tested
    // against both limits before any content is read.
    QByteArray chunk() {
        checkReadable();
        if (!reader_.isByteArray())
            refuse(QStringLiteral("The file bytes must be a byte string."));
        checkDefiniteLength();
        const quint64 length = reader_.length();
        if (length == 0 || length > quint64(maximumChunkBytes))
            refuse(QStringLiteral("A chunk must hold 1 to %1 bytes.").arg(maximumChunkBytes));
        // The offset is that of the item itself, and its header takes at least one byte. In a
        // message of 100 bytes, a byte string that starts at offset 40 can hold at most 59, so a
        // claim of 60 is refused.
        if (length > quint64(size_ - reader_.currentOffset() - 1))
            refuse(QStringLiteral("An encoded item claims more than the data holds."));
        QByteArray bytes;
        // readByteArray may hand out the string in parts, so it is called until the status is no
        // longer Ok. The call that reports the end of the string also moves the reader to the next
        // item, which is why there is no next() here.
        auto part = reader_.readByteArray();
        while (part.status == QCborStreamReader::Ok) {
            bytes += part.data;
            part = reader_.readByteArray();
        }
        if (part.status == QCborStreamReader::Error)
            refuseUnreadable(reader_);
        return bytes;
    }

    // Once every item of the list was read.
    void finish() {
        // Leaving the list puts the reader behind its last byte. If the offset is then short of
        // the message's size, other bytes follow the list and the message is refused.
        if (!reader_.leaveContainer())
            refuseUnreadable(reader_);
        if (reader_.currentOffset() != size_)
            refuse(QStringLiteral("The message holds more than one item."));
    }

private:
    // After a failed step the reader may keep the type of the item before, so the error is checked too.
    void checkReadable() {
        if (reader_.type() == QCborStreamReader::Invalid || reader_.lastError() != QCborError::NoError)
            refuseUnreadable(reader_);
    }

    // Must run before length(), which has a meaning only when the header states the length. It
    // guards the outer list and the chunk.
    void checkDefiniteLength() {
        if (!reader_.isLengthKnown())
            refuse(QStringLiteral("Encoded items of indefinite length are not accepted."));
    }

    QCborStreamReader reader_;
    const qint64 size_;
};

// The entries of a map of fixed keys, taken one at a time: a key missing, of another kind, or never taken
// is refused. `what` names the map in the sentences ("query", "argument map").
class Fields {
public:
    // Keeps a pointer into the value and copies nothing, so the value must outlive the Fields and
    // every reference taken from it. After the constructor map_ is never null, and the other
    // methods rely on that.
    Fields(const Value& value, const char* what)
        : map_(value.get<Map>())
        , what_(QLatin1String(what)) {
        if (!map_)
            refuse(QStringLiteral("The %1 must be a map.").arg(what_));
    }

    // Counts the keys for finish. Take each key once: a second take of the same key would be
    // counted again, and the total would no longer match the size of the map.
    const Value& take(const QString& key) {
        const Value* value = map_->find(key);
        if (!value)
            refuse(QStringLiteral("\"%1\" is missing from the %2.").arg(key, what_));
        ++taken_;
        return *value;
    }

    // Like the other typed accessors below, it goes through take, so a missing key and a key of
    // the wrong kind are refused with different sentences.
    QString text(const QString& key) {
        if (const QString* text = take(key).get<QString>())
            return *text;
        refuseKind(key, "text");
    }

    bool flag(const QString& key) {
        if (const bool* flag = take(key).get<bool>())
            return *flag;
        refuseKind(key, "true or false");
    }

    qint64 integer(const QString& key) {
        if (const qint64* integer = take(key).get<qint64>())
            return *integer;
        refuseKind(key, "an integer");
    }

    double number(const QString& key) {
        if (const double* number = take(key).get<double>())
            return *number;
        refuseKind(key, "a double");
    }

    // Returns a reference into the map that the Fields were built on, as list does, so it is valid
    // only as long as that value lives.
    const Map& map(const QString& key) {
        if (const Map* map = take(key).get<Map>())
            return *map;
        refuseKind(key, "a map");
    }

    const List& list(const QString& key) {
        if (const List* list = take(key).get<List>())
            return *list;
        refuseKind(key, "a list");
    }

    // Keys are unique, so a map with more entries than were taken holds one that nothing takes.
    void finish() const {
        // With "path" and "data" taken from a map that also holds a third key, 2 differs from 3
        // and the map is refused. Call it after the last take, as an earlier call would refuse a
        // good map.
        if (taken_ != map_->size())
            refuse(QStringLiteral("The %1 holds a key it does not take.").arg(what_));
    }

private:
    [[noreturn]] void refuseKind(const QString& key, const char* kind) const {
        refuse(QStringLiteral("\"%1\" in the %2 must be %3.").arg(key, what_, QLatin1String(kind)));
    }

    const Map* map_;
    const QString what_;
    qsizetype taken_ = 0;
};

// Accepts the characters 0x21 to 0x7e, so a space is refused. The empty token is tested separately
// because all_of is true for an empty range. A token that passes is pure ASCII, and the callers
// that turn it into Latin-1 bytes lose nothing.
void checkToken(const QString& token, const char* what) {
    const bool printable = std::all_of(token.begin(), token.end(),
                                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
    if (token.isEmpty() || token.size() > maximumTokenLength || !printable)
        refuse(QStringLiteral("A %1 must hold 1 to %2 printable ASCII characters.")
                   .arg(QLatin1String(what))
                   .arg(maximumTokenLength));
}

// Used in both directions, by encodeAnswer before it writes and by decodeAnswer after it has read.
// A code such as "invalid-argument" passes, while "Invalid_argument" fails on the capital and on
// the underscore. The sentence has only an upper limit, so it may be empty.
void checkError(const QString& code, const QString& sentence) {
    const bool plain = std::all_of(code.begin(), code.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
    });
    if (code.isEmpty() || code.size() > maximumErrorCodeLength || !plain)
        refuse(QStringLiteral("An error code must hold 1 to %1 lower-case letters, digits and \"-\".")
                   .arg(maximumErrorCodeLength));
    if (sentence.size() > maximumErrorMessageLength)
        refuse(QStringLiteral("An error sentence may hold at most %1 characters.")
                   .arg(maximumErrorMessageLength));
}

// A path is a list of its segments, each checked by Path.

Value pathValue(const QStringList& segments) {
    List list;
    list.reserve(segments.size());
    for (const QString& segment : segments)
        list.push_back(segment);
    return list;
}

Value pathValue(const Path& path) {
    return pathValue(path.segments());
}

// An empty list gives the empty path here. Refusing it is left to the callers, such as
// documentPath, collectionPath and storagePathFrom. The text of each segment is checked by the
// constructor of Path, which throws the same error code.
Path pathFrom(const Value& value) {
    const List* list = value.get<List>();
    if (!list)
        refuse(QStringLiteral("A path must be a list of text segments."));
    QStringList segments;
    segments.reserve(qsizetype(list->size()));
    for (const Value& segment : *list) {
        const QString* text = segment.get<QString>();
        if (!text)
            refuse(QStringLiteral("A path must be a list of text segments."));
        segments.push_back(*text);
    }
    return Path(std::move(segments));
}

// "a/b/c" travels as the three segments "a", "b" and "c". An empty text or a doubled slash yields
// an empty segment; nothing is refused here, but pathFrom refuses it when the message is decoded.
Value storagePathValue(const QString& path) {
    return pathValue(path.split(u'/'));
}

// Joins the segments with "/" again, which gives back the text that storagePathValue split, since
// no segment can hold a slash of its own.
QString storagePathFrom(const Value& value) {
    const Path path = pathFrom(value);
    if (path.segments().isEmpty())
        refuse(QStringLiteral("A storage path needs at least one segment."));
    return path.text();
}

// Data that a request writes, as WriteBatch checks it.
Map writtenData(const Map& data) {
    checkDocumentDepth(data);
    return data;
}

QString fieldNameFrom(Fields& fields) {
    QString field = fields.text("field");
    checkFieldName(field);
    return field;
}

Value snapshotValue(const DocumentSnapshot& document) {
    return Map{{"path", pathValue(document.path)}, {"exists", document.exists}, {"data", document.data}};
}

// A document that does not exist still needs all three keys, with an empty map as its data. The
// brace list is evaluated from left to right, so the path is the first to be refused.
DocumentSnapshot snapshotFrom(const Value& value) {
    Fields fields(value, "document");
    DocumentSnapshot document{documentPath(pathFrom(fields.take("path"))), fields.flag("exists"),
                              fields.map("data")};
    fields.finish();
    if (!document.exists && !document.data.empty())
        refuse(QStringLiteral("A document that does not exist holds no data."));
    return document;
}

Value snapshotsValue(const std::vector<DocumentSnapshot>& documents) {
    List list;
    list.reserve(documents.size());
    for (const DocumentSnapshot& document : documents)
        list.push_back(snapshotValue(document));
    return list;
}

// The reference points into the value, so it must not be kept longer than that value. An empty
// list is accepted, and the callers then return an empty result.
const List& listFrom(const Value& value, const char* what) {
    if (const List* list = value.get<List>())
        return *list;
    refuse(QStringLiteral("The %1 must be a list.").arg(QLatin1String(what)));
}

std::vector<DocumentSnapshot> snapshotsFrom(const Value& value) {
    std::vector<DocumentSnapshot> documents;
    for (const Value& document : listFrom(value, "documents"))
        documents.push_back(snapshotFrom(document));
    return documents;
}

QLatin1String directionName(Direction direction) {
    return direction == Direction::Ascending ? QLatin1String("ascending") : QLatin1String("descending");
}

// A filter or an order: a list of a field name and one more item.
const List& pairFrom(const Value& value, const char* sentence) {
    // The size is tested before front(), which must not be called on an empty list. Only the first
    // item is checked for its kind; the second is left to queryFrom, because a filter holds a
    // value there and an order a direction.
    const List* pair = value.get<List>();
    if (!pair || pair->size() != 2 || !pair->front().get<QString>())
        refuse(QLatin1String(sentence));
    return *pair;
}

// The query's keys, added to a map that may hold others.
Map queryValue(const Query& query) {
    List filters;
    for (const Query::Filter& filter : query.filters())
        filters.push_back(List{filter.field, filter.equals});
    List orders;
    for (const Query::Order& order : query.orders())
        orders.push_back(List{order.field, QString(directionName(order.direction))});
    // Without a limit the value stays null and the key is sent all the same, and so it is with the
    // cursor. Leaving a key out would not do, since Fields refuses a map in which a key is
    // missing.
    Value limit;
    if (query.limitCount())
        limit = qint64(*query.limitCount());
    Value cursor;
    if (const auto& after = query.cursor())
        cursor = Map{{"path", pathValue(after->path)}, {"data", after->data}};
    return Map{{"collection", pathValue(query.collection())},
               {"filters", std::move(filters)},
               {"orders", std::move(orders)},
               {"limit", std::move(limit)},
               {"cursor", std::move(cursor)}};
}

// Query's own calls check the field names; the values were read with the placeholder refused.
Query queryFrom(Fields& fields) {
    // Takes the five keys that queryValue writes but does not call finish. For a single query they
    // are the argument map itself, which decodeRequest finishes; for a query of a read batch the
    // overload below does it.
    Query query(collectionPath(pathFrom(fields.take("collection"))));
    for (const Value& item : fields.list("filters")) {
        const List& filter = pairFrom(item, "A filter must be a list of a field name and a value.");
        query.where(*filter[0].get<QString>(), filter[1]);
    }
    for (const Value& item : fields.list("orders")) {
        const List& order = pairFrom(item, "An order must be a list of a field name and a direction.");
        // Null when the second item is not text, so both comparisons test the pointer first and
        // such an order ends in the refusal. The names compared with are those that queryValue
        // writes.
        const QString* direction = order[1].get<QString>();
        if (direction && *direction == directionName(Direction::Ascending))
            query.orderBy(*order[0].get<QString>(), Direction::Ascending);
        else if (direction && *direction == directionName(Direction::Descending))
            query.orderBy(*order[0].get<QString>(), Direction::Descending);
        else
            refuse(QStringLiteral("An order's direction must be \"ascending\" or \"descending\"."));
    }
    if (const Value& limit = fields.take("limit"); !limit.isNull()) {
        const qint64* count = limit.get<qint64>();
        // The wire carries 64-bit integers while Query takes an int. A limit of 3000000000 is
        // above 2147483647 and is refused here, where the cast below would change its value. Zero
        // passes.
        if (!count || *count < 0 || *count > std::numeric_limits<int>::max())
            refuse(QStringLiteral("A query's limit must be null or a whole number from 0 to %1.")
                       .arg(std::numeric_limits<int>::max()));
        query.limit(int(*count));
    }
    if (const Value& cursor = fields.take("cursor"); !cursor.isNull()) {
        Fields after(cursor, "cursor");
        // Only the path and the data of the cursor document travel. startAfter takes a snapshot,
        // so one is put together with its exists flag set to true. The cursor's map has its own
        // Fields and so its own finish.
        DocumentSnapshot document{documentPath(pathFrom(after.take("path"))), true, after.map("data")};
        after.finish();
        query.startAfter(document);
    }
    return query;
}

// Reads a query that has a map to itself, so a stray key is refused within that query.
Query queryFrom(const Value& value) {
    Fields fields(value, "query");
    Query query = queryFrom(fields);
    fields.finish();
    return query;
}

// Gives the names for both directions: writesValue sends them and writesFrom compares with them,
// so a renamed kind stays consistent. A kind without a case here gets an empty name, which
// writesFrom refuses.
QLatin1String writeKindName(Write::Kind kind) {
    switch (kind) {
    case Write::Kind::Set:
        return QLatin1String("set");
    case Write::Kind::Merge:
        return QLatin1String("merge");
    case Write::Kind::Delete:
        return QLatin1String("delete");
    case Write::Kind::Create:
        return QLatin1String("create");
    }
    return {};
}

// Every write carries the same three keys, a delete too, because writesFrom takes them all before
// it looks at the kind. The data of a delete must be empty, or the decoding refuses the batch.
Value writesValue(const WriteBatch& batch) {
    List writes;
    writes.reserve(batch.writes().size());
    for (const Write& write : batch.writes())
        writes.push_back(Map{{"kind", QString(writeKindName(write.kind))},
                             {"path", pathValue(write.path)},
                             {"data", write.data}});
    return writes;
}

// WriteBatch checks the paths and the data's depth as each write is added.
WriteBatch writesFrom(const Value& value) {
    WriteBatch batch;
    for (const Value& item : listFrom(value, "writes")) {
        Fields fields(item, "write");
        const QString kind = fields.text("kind");
        const Path path = pathFrom(fields.take("path"));
        const Map& data = fields.map("data");
        // Called as soon as the three keys are taken, so one call serves all kinds. The data is
        // still used below, which is fine because it is a reference into the item and not into the
        // Fields.
        fields.finish();
        if (kind == writeKindName(Write::Kind::Set))
            batch.set(path, data);
        else if (kind == writeKindName(Write::Kind::Merge))
            batch.merge(path, data);
        else if (kind == writeKindName(Write::Kind::Create))
            batch.create(path, data);
        else if (kind == writeKindName(Write::Kind::Delete)) {
            if (!data.empty())
                refuse(QStringLiteral("A delete writes no data."));
            batch.remove(path);
        } else
            refuse(QStringLiteral("A write's kind must be \"set\", \"merge\", \"create\" or \"delete\"."));
    }
    return batch;
}

// The user and the second factor are laid out as one flat map of six keys. accountFrom takes the
// same six and refuses any other, so a key added or removed here has to change there as well.
Value accountValue(const SessionAccount& account) {
    const AuthUser& user = account.user;
    return Map{{"uid", user.uid},
               {"email", user.email},
               {"displayName", user.displayName},
               {"emailVerified", user.emailVerified},
               {"staff", user.staff},
               {"secondFactorUid", account.secondFactorUid}};
}

SessionAccount accountFrom(const Value& value) {
    Fields fields(value, "account");
    // The brace lists fill the members by position, so the order of these calls must follow the
    // order of the members and not that of the keys in accountValue. Two texts swapped here would
    // still compile.
    SessionAccount account{AuthUser{fields.text("uid"), fields.text("email"), fields.text("displayName"),
                                    fields.flag("emailVerified"), fields.flag("staff")},
                           fields.text("secondFactorUid")};
    fields.finish();
    return account;
}

// Null stands for no account. Anything else must be a complete account map, so an empty map is
// refused and not taken for a missing account.
std::optional<SessionAccount> optionalAccountFrom(const Value& value) {
    if (value.isNull())
        return std::nullopt;
    return accountFrom(value);
}

Value factorValue(const MultiFactorInfo& factor) {
    return Map{{"uid", factor.uid},
               {"displayName", factor.displayName},
               {"factorId", factor.factorId},
               {"enrollmentTime", factor.enrollmentTime}};
}

MultiFactorInfo factorFrom(const Value& value) {
    Fields fields(value, "factor");
    MultiFactorInfo factor{fields.text("uid"), fields.text("displayName"), fields.text("factorId"),
                           fields.number("enrollmentTime")};
    fields.finish();
    return factor;
}

Value factorsValue(const std::vector<MultiFactorInfo>& factors) {
    List list;
    for (const MultiFactorInfo& factor : factors)
        list.push_back(factorValue(factor));
    return list;
}

std::vector<MultiFactorInfo> factorsFrom(const Value& value) {
    std::vector<MultiFactorInfo> factors;
    for (const Value& factor : listFrom(value, "factors"))
        factors.push_back(factorFrom(factor));
    return factors;
}

// Builds the session with an empty token and fills it in last. The token is checked before it
// becomes bytes, because toLatin1 cannot represent every character that a text may hold.
Session sessionFrom(const Value& value) {
    Fields fields(value, "sign-in");
    Session session{accountFrom(fields.take("account")), {}};
    const QString token = fields.text("token");
    fields.finish();
    checkToken(token, "sign-in token");
    session.token = token.toLatin1();
    return session;
}

// The challenge identifier has to meet the same limits as a token, which are also applied when it
// comes back in a resolveSignIn request. The list of hints may be empty.
SecondFactorChallenge challengeFrom(const Value& value) {
    Fields fields(value, "challenge");
    SecondFactorChallenge challenge{fields.text("challenge"), factorsFrom(fields.take("hints"))};
    fields.finish();
    checkToken(challenge.challenge, "challenge identifier");
    return challenge;
}

// The shapes of the operations' arguments, each one alternative of Arguments.
enum class Shape {
    None,           // {}
    Document,       // {path}
    Collection,     // {path}
    DocumentData,   // {path, data}
    CollectionData, // {path, data}
    Query,          // {collection, filters: [[field, value]], orders: [[field, direction]], limit, cursor}
    Queries,        // {queries: [query]}
    Writes,         // {writes: [{kind, path, data}]}
    Count,          // {collection, field, value}
    Increment,      // {path, field, by, merged}
    File,           // {path}, a storage path
    UploadStart,    // {path, size}
    Credentials,    // {email, password}
    SecondFactorSignIn, // {challenge, factorUid, code}
    TotpEnrollment,     // {secretKey, code, displayName}
    Text,               // {key: text}
    Flag,               // {key: bool}
};

// One row of the table below. A row of shape Text or Flag must set key, since argumentsValue and
// argumentsFrom use it as the only key of the argument map; the other shapes have their keys
// written out there.
struct Form {
    Operation operation;
    const char* name;
    Shape shape;
    const char* key = nullptr; // the one key of Text and Flag
};

// Drives both directions, so a new operation needs a row at the same position as in the
// enumeration and, if no shape fits, a new case in both argument functions. putChunk has the shape
// None because its bytes travel outside the argument map, as the fourth item of the request.
constexpr Form forms[] = {
    {Operation::Get, "get", Shape::Document},
    {Operation::Set, "set", Shape::DocumentData},
    {Operation::Create, "create", Shape::DocumentData},
    {Operation::CreateUnderNewId, "createUnderNewId", Shape::DocumentData},
    {Operation::Merge, "merge", Shape::DocumentData},
    {Operation::Add, "add", Shape::CollectionData},
    {Operation::Remove, "remove", Shape::Document},
    {Operation::RemoveCollection, "removeCollection", Shape::Collection},
    {Operation::Query, "query", Shape::Query},
    {Operation::Commit, "commit", Shape::Writes},
    {Operation::CountContaining, "countContaining", Shape::Count},
    {Operation::Increment, "increment", Shape::Increment},
    {Operation::ReadBatch, "readBatch", Shape::Queries},
    {Operation::BeginTransaction, "beginTransaction", Shape::None},
    {Operation::TransactionGet, "transactionGet", Shape::Document},
    {Operation::TransactionQuery, "transactionQuery", Shape::Query},
    {Operation::TransactionCountContaining, "transactionCountContaining", Shape::Count},
    {Operation::TransactionSet, "transactionSet", Shape::DocumentData},
    {Operation::TransactionCreate, "transactionCreate", Shape::DocumentData},
    {Operation::TransactionMerge, "transactionMerge", Shape::DocumentData},
    {Operation::TransactionRemove, "transactionRemove", Shape::Document},
    {Operation::TransactionIncrement, "transactionIncrement", Shape::Increment},
    {Operation::CommitTransaction, "commitTransaction", Shape::None},
    {Operation::RollbackTransaction, "rollbackTransaction", Shape::None},
    {Operation::BeginPut, "beginPut", Shape::UploadStart},
    {Operation::PutChunk, "putChunk", Shape::None},
    {Operation::EndPut, "endPut", Shape::None},
    {Operation::DownloadUrl, "downloadUrl", Shape::File},
    {Operation::RemoveFile, "removeFile", Shape::File},
    {Operation::RemoveFolder, "removeFolder", Shape::File},
    {Operation::CreateUser, "createUser", Shape::Credentials},
    {Operation::SignIn, "signIn", Shape::Credentials},
    {Operation::ResolveSignIn, "resolveSignIn", Shape::SecondFactorSignIn},
    {Operation::SignOut, "signOut", Shape::None},
    {Operation::Reload, "reload", Shape::None},
    {Operation::UpdateDisplayName, "updateDisplayName", Shape::Text, "displayName"},
    {Operation::SendPasswordReset, "sendPasswordReset", Shape::Text, "email"},
    {Operation::IdTokenResult, "idTokenResult", Shape::Flag, "forceRefresh"},
    {Operation::EnrolledFactors, "enrolledFactors", Shape::None},
    {Operation::GenerateTotpSecret, "generateTotpSecret", Shape::None},
    {Operation::EnrollTotp, "enrollTotp", Shape::TotpEnrollment},
    {Operation::Unenroll, "unenroll", Shape::Text, "factorUid"},
    {Operation::UnreferencedFilesOf, "unreferencedFilesOf", Shape::Text, "studentAddress"},
};

// The table is in the order of the enumeration, one form for each operation.
constexpr bool formsFollowTheEnumeration() {
    // Lets the build fail when a row is missing or out of place. The loop finds a wrong order; the
    // size test finds rows missing at the end: the last row has index 42, so there must be 43. An
    // operation appended to the enumeration has to replace UnreferencedFilesOf in that test.
    for (std::size_t i = 0; i < std::size(forms); ++i)
        if (forms[i].operation != Operation(i))
            return false;
    return std::size(forms) == std::size_t(Operation::UnreferencedFilesOf) + 1;
}
static_assert(formsFollowTheEnumeration());

// The value of the operation is the index of its row, which holds because of the assertion above.
// The index is not tested here, so the operation must be one of the enumeration.
const Form& formOf(Operation operation) {
    return forms[std::size_t(operation)];
}

// Finds the row for a name that came with a message. The comparison is exact, so "Get" does not
// match "get". Since a decoded operation is taken from the row found here, it is one that formOf
// can look up.
const Form& formNamed(const QString& name) {
    for (const Form& form : forms)
        if (name == QLatin1String(form.name))
            return form;
    refuse(QStringLiteral("The request names an unknown operation."));
}

// Decides for both directions whether a request has a fourth item: encodeRequest writes it and
// decodeRequest demands it only where this is true.
bool takesBytes(Operation operation) {
    return operation == Operation::PutChunk;
}

// Queries and counts compare with stored values, which never hold the placeholder.
Placeholder placeholderIn(Shape shape) {
    // The choice is made for the whole argument map, before any key of it is known, so a shape
    // that both writes data and compares values could not be served by it.
    const bool compares = shape == Shape::Query || shape == Shape::Queries || shape == Shape::Count;
    return compares ? Placeholder::Refused : Placeholder::Allowed;
}

// Refuses arguments of the wrong type with a CloudError where std::get would throw
// std::bad_variant_access. It cannot tell apart shapes that share a type: a Path fits Document and
// Collection alike. Such a mix-up is found when encodeRequest decodes its own message.
template <class T> const T& held(const Arguments& arguments) {
    if (const T* held = std::get_if<T>(&arguments))
        return *held;
    refuse(QStringLiteral("The arguments do not fit the operation."));
}

Map argumentsValue(const Form& form, const Arguments& arguments) {
    switch (form.shape) {
    case Shape::None:
        // Called for its check alone: an operation without arguments refuses any that were set,
        // which would otherwise be dropped in silence. The map sent is empty, not null.
        held<std::monostate>(arguments);
        return {};
    case Shape::Document:
    case Shape::Collection:
        return {{"path", pathValue(held<Path>(arguments))}};
    case Shape::DocumentData:
    case Shape::CollectionData: {
        const auto& written = held<PathAndData>(arguments);
        return {{"path", pathValue(written.path)}, {"data", written.data}};
    }
    case Shape::Query:
        // The query's keys become the argument map itself here, while the queries of a read batch
        // are each a map in the list under "queries".
        return queryValue(held<Query>(arguments));
    case Shape::Queries: {
        List queries;
        for (const Query& query : held<std::vector<Query>>(arguments))
            queries.push_back(queryValue(query));
        return {{"queries", std::move(queries)}};
    }
    case Shape::Writes:
        return {{"writes", writesValue(held<WriteBatch>(arguments))}};
    case Shape::Count: {
        const auto& count = held<ListCount>(arguments);
        return {{"collection", pathValue(count.collection)}, {"field", count.field}, {"value", count.value}};
    }
    case Shape::Increment: {
        const auto& increment = held<DocumentIncrement>(arguments);
        return {{"path", pathValue(increment.document)},
                {"field", increment.change.field},
                {"by", increment.change.by},
                {"merged", increment.change.merged}};
    }
    case Shape::File:
        return {{"path", storagePathValue(held<QString>(arguments))}};
    case Shape::UploadStart: {
        const auto& upload = held<UploadStart>(arguments);
        return {{"path", storagePathValue(upload.path)}, {"size", upload.size}};
    }
    case Shape::Credentials: {
        const auto& credentials = held<Credentials>(arguments);
        return {{"email", credentials.email}, {"password", credentials.password}};
    }
    case Shape::SecondFactorSignIn: {
        const auto& signIn = held<SecondFactorSignIn>(arguments);
        return {{"challenge", signIn.challenge}, {"factorUid", signIn.factorUid}, {"code", signIn.code}};
    }
    case Shape::TotpEnrollment: {
        const auto& enrollment = held<TotpEnrollment>(arguments);
        return {{"secretKey", enrollment.secret.secretKey},
                {"code", enrollment.code},
                {"displayName", enrollment.displayName}};
    }
    case Shape::Text:
        // The key comes from the table, so sendPasswordReset sends its text under "email" and
        // unenroll under "factorUid".
        return {{form.key, held<QString>(arguments)}};
    case Shape::Flag:
        return {{form.key, held<bool>(arguments)}};
    }
    return {};
}

// The mirror of argumentsValue: each shape takes the keys that are written there. It never calls
// finish; decodeRequest does so once for all shapes. With None nothing is taken, so the map has to
// be empty.
Arguments argumentsFrom(const Form& form, Fields& fields) {
    switch (form.shape) {
    case Shape::None:
        return std::monostate{};
    case Shape::Document:
        return documentPath(pathFrom(fields.take("path")));
    case Shape::Collection:
        return collectionPath(pathFrom(fields.take("path")));
    case Shape::DocumentData: {
        // The kind of path is checked before the data is looked at. With three segments the
        // request is refused here, as a document needs an even number.
        Path document = documentPath(pathFrom(fields.take("path")));
        return PathAndData{std::move(document), writtenData(fields.map("data"))};
    }
    case Shape::CollectionData: {
        Path collection = collectionPath(pathFrom(fields.take("path")));
        return PathAndData{std::move(collection), writtenData(fields.map("data"))};
    }
    case Shape::Query:
        return queryFrom(fields);
    case Shape::Queries: {
        std::vector<Query> queries;
        for (const Value& query : fields.list("queries"))
            queries.push_back(queryFrom(query));
        return queries;
    }
    case Shape::Writes:
        return writesFrom(fields.take("writes"));
    case Shape::Count: {
        Path collection = collectionPath(pathFrom(fields.take("collection")));
        QString field = fieldNameFrom(fields);
        return ListCount{std::move(collection), std::move(field), fields.take("value")};
    }
    case Shape::Increment: {
        Path document = documentPath(pathFrom(fields.take("path")));
        QString field = fieldNameFrom(fields);
        // Any 64-bit integer is accepted, so the change may be negative or zero. The map under
        // "merged" is data to be written as well and therefore goes through the same depth check
        // as that of a set.
        const qint64 by = fields.integer("by");
        return DocumentIncrement{std::move(document),
                                 Increment{std::move(field), by, writtenData(fields.map("merged"))}};
    }
    case Shape::File:
        return storagePathFrom(fields.take("path"));
    case Shape::UploadStart: {
        QString path = storagePathFrom(fields.take("path"));
        const qint64 size = fields.integer("size");
        // Zero is accepted. A file of that size cannot have a putChunk request, because chunk()
        // refuses an empty byte string.
        if (size < 0)
            refuse(QStringLiteral("A file's size cannot be negative."));
        return UploadStart{std::move(path), size};
    }
    case Shape::Credentials: {
        QString email = fields.text("email");
        return Credentials{std::move(email), fields.text("password")};
    }
    case Shape::SecondFactorSignIn: {
        QString challenge = fields.text("challenge");
        // A malformed identifier is refused while the request is being decoded. The factor and the
        // code are only required to be text here.
        checkToken(challenge, "challenge identifier");
        QString factorUid = fields.text("factorUid");
        return SecondFactorSignIn{std::move(challenge), std::move(factorUid), fields.text("code")};
    }
    case Shape::TotpEnrollment: {
        TotpSecret secret{fields.text("secretKey")};
        QString code = fields.text("code");
        return TotpEnrollment{std::move(secret), std::move(code), fields.text("displayName")};
    }
    case Shape::Text:
        return fields.text(form.key);
    case Shape::Flag:
        return fields.flag(form.key);
    }
    return std::monostate{};
}

constexpr const char* requestShape =
    "A request must be a list of an identifier, an operation name, its arguments and, for a chunk, "
    "the bytes.";

} // namespace

// This list decides which settings an opening answer holds. The encoder writes just these keys,
// and the decoder demands all of them and refuses others, so two ends with different lists cannot
// read each other's opening answers.
const QStringList& serverSettingKeys() {
    static const QStringList keys{"staff/email_domain", "staff/main_admin_email", "auth/issuer_name"};
    return keys;
}

QString operationName(Operation operation) {
    return QLatin1String(formOf(operation).name);
}

// The array is static, so the span stays valid after the call. It is filled from the table and has
// the same order as the enumeration.
std::span<const Operation> operations() {
    static const auto all = [] {
        std::array<Operation, std::size(forms)> list{};
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i] = forms[i].operation;
        return list;
    }();
    return all;
}

QByteArray encodeOpening(const Opening& opening) {
    QByteArray message;
    {
        // The writer has a block of its own, so it is gone before the message is decoded below and
        // can no longer write to it.
        QCborStreamWriter writer(&message);
        writer.startArray(2);
        writer.append(opening.version);
        writeValue(writer, opening.token ? Value(QString::fromLatin1(*opening.token)) : Value());
        writer.endArray();
    }
    // The result is dropped; the call is made for its refusals. A token with a space in it, for
    // example, throws here and is never sent.
    decodeOpening(message);
    return message;
}

// Reads the list to its end before it judges the token, so damage to the message is reported
// first. The version is only read, not compared, and that is left to the caller. A null leaves the
// token of the opening unset.
Opening decodeOpening(const QByteArray& message) {
    MessageReader reader(message, maximumMessageBytes, "opening");
    reader.enter(2, 2, "An opening must be a list of the protocol version and a sign-in token or null.");
    Opening opening;
    opening.version = reader.unsignedInteger("protocol version");
    const Value token = reader.value(Placeholder::Refused);
    reader.finish();
    if (!token.isNull()) {
        const QString* text = token.get<QString>();
        if (!text)
            refuse(QStringLiteral("The sign-in token must be text or null."));
        checkToken(*text, "sign-in token");
        opening.token = text->toLatin1();
    }
    return opening;
}

QByteArray encodeOpeningAnswer(const OpeningAnswer& answer) {
    Map settings;
    // Goes by the fixed list of keys and not by what the settings hold, so an additional setting
    // is not sent.
    for (const QString& key : serverSettingKeys())
        settings.set(key, answer.settings.value(key));
    QByteArray message;
    {
        QCborStreamWriter writer(&message);
        writer.startArray(3);
        writer.append(answer.version);
        writeValue(writer, answer.account ? accountValue(*answer.account) : Value());
        writeValue(writer, settings);
        writer.endArray();
    }
    // Checks the finished message against the size limit and the shapes of the account and the
    // settings, and throws where the other end would.
    decodeOpeningAnswer(message);
    return message;
}

OpeningAnswer decodeOpeningAnswer(const QByteArray& message) {
    MessageReader reader(message, maximumAnswerBytes, "server message");
    reader.enter(3, 3,
                 "An opening answer must be a list of the protocol version, the account or null, and the "
                 "settings.");
    OpeningAnswer answer;
    answer.version = reader.unsignedInteger("protocol version");
    // The account and the settings are read as plain Values first and interpreted only after
    // finish, when the outer list is known to be complete. Both stay alive until the end, as
    // Fields points into the settings.
    const Value account = reader.value(Placeholder::Refused);
    const Value settings = reader.value(Placeholder::Refused);
    reader.finish();
    answer.account = optionalAccountFrom(account);
    Fields fields(settings, "settings");
    for (const QString& key : serverSettingKeys())
        answer.settings.set(key, fields.text(key));
    fields.finish();
    return answer;
}

QByteArray encodeRequest(const Request& request) {
    const Form& form = formOf(request.operation);
    const bool withBytes = takesBytes(request.operation);
    // Without this test the bytes would be lost unnoticed, since only three items are written for
    // such an operation and the decoding below could not miss them.
    if (!withBytes && !request.bytes.isEmpty())
        refuse(QStringLiteral("The operation takes no bytes."));
    QByteArray message;
    {
        QCborStreamWriter writer(&message);
        // The number must match the items appended below: four with bytes, three without.
        writer.startArray(withBytes ? 4 : 3);
        writer.append(request.id);
        writer.append(QLatin1String(form.name));
        writeValue(writer, argumentsValue(form, request.arguments));
        if (withBytes)
            writer.append(request.bytes);
        writer.endArray();
    }
    // Catches what argumentsValue lets pass, such as a collection path given for a document
    // operation, a negative file size or an empty chunk. The price is that each request is parsed
    // once by its sender.
    decodeRequest(message);
    return message;
}

Request decodeRequest(const QByteArray& message) {
    MessageReader reader(message, maximumMessageBytes, "request");
    // Three and four items are both let in, because the operation that settles the number is only
    // known once the second item is read. The exact number is tested further down.
    const quint64 count = reader.enter(3, 4, requestShape);
    Request request;
    request.id = reader.unsignedInteger("request identifier");
    // The name has to be looked up before the arguments are read: its form says whether the
    // placeholder may occur in them and, later, which keys they hold.
    const Form& form = formNamed(reader.text("operation name"));
    request.operation = form.operation;
    const Value arguments = reader.value(placeholderIn(form.shape));
    if (takesBytes(form.operation) && count == 3)
        refuse(QStringLiteral("A chunk request needs its bytes."));
    if (!takesBytes(form.operation) && count == 4)
        refuse(QStringLiteral("The operation takes no bytes."));
    // Here the operation is known to take bytes, as the two tests above have refused the other
    // combinations. The chunk must be read before finish, which expects every item to be used up.
    if (count == 4)
        request.bytes = reader.chunk();
    reader.finish();
    // The arguments are interpreted only after the whole message was read. The finish below
    // belongs to the argument map, the one above to the message.
    Fields fields(arguments, "argument map");
    request.arguments = argumentsFrom(form, fields);
    fields.finish();
    return request;
}

QByteArray encodeAnswer(const Answer& answer) {
    QByteArray message;
    {
        QCborStreamWriter writer(&message);
        // The kind of outcome decides the length of the list: three items for an error, two for a
        // result. The error is checked before anything is written, so a code that the other end
        // would refuse throws here.
        if (const CloudError* error = std::get_if<CloudError>(&answer.outcome)) {
            const QString sentence = error->message();
            checkError(error->code(), sentence);
            writer.startArray(3);
            writer.append(answer.id);
            writer.append(QStringView(error->code()));
            writer.append(QStringView(sentence));
        } else {
            writer.startArray(2);
            writer.append(answer.id);
            writeValue(writer, std::get<Value>(answer.outcome));
        }
        writer.endArray();
    }
    // The size of a result is known only once it is encoded, so the limit is tested on the
    // finished message. If it is exceeded the call throws and there is no message to send.
    if (message.size() > maximumAnswerBytes)
        refuse(QStringLiteral("A server message may take at most %1 bytes.").arg(maximumAnswerBytes));
    return message;
}

// Tells a result from an error by the number of items alone. The result stays a plain Value, since
// the message does not name the operation it answers; the caller picks the decodeResult that fits.
Answer decodeAnswer(const QByteArray& message) {
    MessageReader reader(message, maximumAnswerBytes, "server message");
    const quint64 count = reader.enter(
        2, 3,
        "An answer must be a list of the request identifier and a result, or an error code and sentence.");
    Answer answer;
    answer.id = reader.unsignedInteger("request identifier");
    if (count == 2) {
        answer.outcome = reader.value(Placeholder::Refused);
    } else {
        const QString code = reader.text("error code");
        const QString sentence = reader.text("error sentence");
        // The code and the sentence come from the other end, so they are held to the same limits
        // as when they are written.
        checkError(code, sentence);
        answer.outcome = CloudError(code, sentence);
    }
    reader.finish();
    return answer;
}

// The type of the result selects the overload. Each has a decodeResult for the same type further
// down that reads exactly this form, so the two have to be changed together.
Value encodeResult(const DocumentSnapshot& document) {
    return snapshotValue(document);
}

Value encodeResult(const std::vector<DocumentSnapshot>& documents) {
    return snapshotsValue(documents);
}

// Keeps one inner list for each query, an empty one too, so the place in the outer list tells
// which query the documents belong to.
Value encodeResult(const std::vector<std::vector<DocumentSnapshot>>& documentsOfEachQuery) {
    List lists;
    lists.reserve(documentsOfEachQuery.size());
    for (const auto& documents : documentsOfEachQuery)
        lists.push_back(snapshotsValue(documents));
    return lists;
}

// The encoded form writes a space as %20, for example, and so produces text that the strict
// parsing in decodeResult can read back.
Value encodeResult(const QUrl& address) {
    return address.toString(QUrl::FullyEncoded);
}

Value encodeResult(const std::optional<SessionAccount>& account) {
    return account ? accountValue(*account) : Value();
}

// The two outcomes carry no tag. They differ by their keys, and decodeResult looks for
// "challenge", so a session's map must never get a key of that name.
Value encodeResult(const SignInOutcome& outcome) {
    if (const auto* challenge = std::get_if<SecondFactorChallenge>(&outcome))
        return Map{{"challenge", challenge->challenge}, {"hints", factorsValue(challenge->hints)}};
    const Session& session = std::get<Session>(outcome);
    return Map{{"account", accountValue(session.account)}, {"token", QString::fromLatin1(session.token)}};
}

Value encodeResult(const IdTokenResult& token) {
    return token.claims;
}

Value encodeResult(const MultiFactorInfo& factor) {
    return factorValue(factor);
}

Value encodeResult(const std::vector<MultiFactorInfo>& factors) {
    return factorsValue(factors);
}

Value encodeResult(const TotpSecret& secret) {
    return Map{{"secretKey", secret.secretKey}};
}

Value encodeResult(const std::vector<UnreferencedFile>& files) {
    List list;
    list.reserve(files.size());
    for (const UnreferencedFile& file : files)
        list.push_back(Map{{"path", storagePathValue(file.path)}, {"storedBy", file.storedBy}});
    return list;
}

// An operation without a result still answers, with null. Anything else is refused here, so a
// result that the caller did not expect is not ignored.
template <> void decodeResult<void>(const Value& result) {
    if (!result.isNull())
        refuse(QStringLiteral("The operation answers with null."));
}

template <> QString decodeResult<QString>(const Value& result) {
    if (const QString* text = result.get<QString>())
        return *text;
    refuse(QStringLiteral("The operation answers with text."));
}

template <> qint64 decodeResult<qint64>(const Value& result) {
    if (const qint64* integer = result.get<qint64>())
        return *integer;
    refuse(QStringLiteral("The operation answers with an integer."));
}

template <> DocumentSnapshot decodeResult<DocumentSnapshot>(const Value& result) {
    return snapshotFrom(result);
}

template <> std::vector<DocumentSnapshot> decodeResult<std::vector<DocumentSnapshot>>(const Value& result) {
    return snapshotsFrom(result);
}

template <>
std::vector<std::vector<DocumentSnapshot>>
decodeResult<std::vector<std::vector<DocumentSnapshot>>>(const Value& result) {
    std::vector<std::vector<DocumentSnapshot>> lists;
    // One damaged document refuses the entire answer, because the exception passes through all the
    // levels and no partial lists are returned.
    for (const Value& documents : listFrom(result, "answer of a read batch"))
        lists.push_back(snapshotsFrom(documents));
    return lists;
}

template <> QUrl decodeResult<QUrl>(const Value& result) {
    // The strict mode makes QUrl reject malformed text where its default mode would try to repair
    // it. An empty text gives an invalid URL and is refused as well.
    const QUrl address(decodeResult<QString>(result), QUrl::StrictMode);
    if (!address.isValid())
        refuse(QStringLiteral("The address is not a valid URL."));
    return address;
}

template <> std::optional<SessionAccount> decodeResult<std::optional<SessionAccount>>(const Value& result) {
    return optionalAccountFrom(result);
}

template <> Session decodeResult<Session>(const Value& result) {
    return sessionFrom(result);
}

template <> SignInOutcome decodeResult<SignInOutcome>(const Value& result) {
    const Map* map = result.get<Map>();
    // The key only selects the reader; challengeFrom then demands the full set of keys. A result
    // that is not a map goes on to sessionFrom, which refuses it.
    if (map && map->contains(QStringLiteral("challenge")))
        return challengeFrom(result);
    return sessionFrom(result);
}

template <> IdTokenResult decodeResult<IdTokenResult>(const Value& result) {
    // Claims have no fixed keys, so the map is taken as a whole and not through Fields, which
    // would refuse keys that nobody takes.
    if (const Map* claims = result.get<Map>())
        return IdTokenResult{*claims};
    refuse(QStringLiteral("The claims must be a map."));
}

template <> MultiFactorInfo decodeResult<MultiFactorInfo>(const Value& result) {
    return factorFrom(result);
}

template <> std::vector<MultiFactorInfo> decodeResult<std::vector<MultiFactorInfo>>(const Value& result) {
    return factorsFrom(result);
}

template <> TotpSecret decodeResult<TotpSecret>(const Value& result) {
    Fields fields(result, "secret");
    TotpSecret secret{fields.text("secretKey")};
    fields.finish();
    return secret;
}

template <> std::vector<UnreferencedFile> decodeResult<std::vector<UnreferencedFile>>(const Value& result) {
    std::vector<UnreferencedFile> files;
    for (const Value& item : listFrom(result, "files")) {
        // Each file has its own Fields, so its keys are counted apart from those of the others.
        // The path goes through storagePathFrom, which refuses an empty list and returns the
        // segments as one text joined by "/".
        Fields fields(item, "file");
        QString path = storagePathFrom(fields.take("path"));
        files.push_back(UnreferencedFile{std::move(path), fields.text("storedBy")});
        fields.finish();
    }
    return files;
}

} // namespace cloud
