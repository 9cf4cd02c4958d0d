/*
 * Puts the caller's access check in front of the rows for reads and writes, and charges writes
 * before checking them. The single-document set, create, merge and remove become batches of one,
 * so write holds their common path; increment, add and removeCollection keep the same order of
 * charge, check and act in steps of their own. runAsOne hands its function a second object in
 * OneTransaction mode, whose created_ set tells later checks which documents the transaction
 * itself has made.
 */
#include "CheckedTransaction.h"

#include "Clock.h"
#include "CloudError.h"

namespace cloud {

using Operation = AccessRequest::Operation;

namespace {

// A create in a batch is checked as a Set on the document's path. Operation::Create is kept for
// add, where the path is the collection.
Operation operationOf(Write::Kind kind) {
    switch (kind) {
    case Write::Kind::Merge:
        return Operation::Merge;
    case Write::Kind::Delete:
        return Operation::Delete;
    case Write::Kind::Set:
    case Write::Kind::Create:
        break;
    }
    return Operation::Set;
}

// Defined by exclusion: an operation added later counts as a write, and its rule reads take locks,
// unless it is listed here.
bool isWrite(Operation operation) {
    return operation != Operation::Get && operation != Operation::Query && operation != Operation::Count;
}

} // namespace

void checkByRules(const Principal& who, const AccessRequest& request, DocumentRows& rows) {
    const ReadLock lock = isWrite(request.operation) ? ReadLock::ForUpdate : ReadLock::None;
    const AccessRules rules(
        [&rows, lock](const Path& document) -> std::optional<Map> {
            DocumentSnapshot snapshot = rows.get(document, lock);
            // Absence is passed on as nullopt, so a rule can tell a missing document from one with
            // no fields.
            if (!snapshot.exists)
                return std::nullopt;
            return std::move(snapshot.data);
        },
        [&rows](const ListCount& count) { return rows.countContaining(count); });
    rules.check(who, request);
}

// The check and the charge are held by reference, so the caller's function objects must outlive
// this object; a temporary would dangle.
CheckedTransaction::CheckedTransaction(DocumentRows& rows, const AccessCheck& check,
                                       const WriteCharge& charge, Steps steps)
    : rows_(rows)
    , check_(check)
    , charge_(charge)
    , steps_(steps) {}

void CheckedTransaction::check(AccessRequest request) {
    // Outside a transaction the pointer is null, so documents created by earlier calls, which have
    // already committed, are not presented to the rules as new.
    request.createdInTransaction = steps_ == Steps::OneTransaction ? &created_ : nullptr;
    if (check_)
        check_(request, rows_);
}

void CheckedTransaction::charge(const std::vector<AccessRequest>& writes) {
    if (charge_)
        charge_(rows_, writes);
}

DocumentSnapshot CheckedTransaction::get(const Path& document) {
    const Path checked = documentPath(document);
    check(AccessRequest{Operation::Get, checked});
    return rows_.get(checked);
}

std::vector<DocumentSnapshot> CheckedTransaction::query(const Query& query) {
    check(AccessRequest{Operation::Query, query.collection(), nullptr, &query});
    return rows_.query(query);
}

qint64 CheckedTransaction::countContaining(const ListCount& count) {
    // The copy carries the validated collection path, so the check and the count work on the same
    // request.
    ListCount checked = count;
    checked.collection = collectionPath(count.collection);
    check(AccessRequest{Operation::Count, checked.collection, nullptr, nullptr, &checked});
    return rows_.countContaining(checked);
}

void CheckedTransaction::write(const WriteBatch& batch) {
    // Gathered aside and joined to created_ only once the step has succeeded, so a batch that
    // throws marks nothing as created.
    QSet<QString> created;
    rows_.atomically([&] {
        std::vector<AccessRequest> requests;
        requests.reserve(batch.writes().size());
        // The charge sees the whole batch at once, before anything is applied: three writes give
        // one call with three requests.
        for (const Write& write : batch.writes())
            requests.push_back(AccessRequest{operationOf(write.kind), write.path});
        charge(requests);
        for (const Write& write : batch.writes()) {
            // Check and apply alternate on purpose. Checking all writes first would judge the
            // second by documents the first is about to change.
            check(AccessRequest{operationOf(write.kind), write.path,
                                write.kind == Write::Kind::Delete ? nullptr : &write.data});
            rows_.apply(write);
            // Only a Create proves the document is new; a Set may have replaced an existing one.
            if (write.kind == Write::Kind::Create)
                created.insert(write.path.text());
        }
    });
    created_.unite(created);
}

void CheckedTransaction::set(const Path& document, Map data) {
    WriteBatch batch;
    batch.set(document, std::move(data));
    write(batch);
}

void CheckedTransaction::create(const Path& document, Map data) {
    WriteBatch batch;
    batch.create(document, std::move(data));
    write(batch);
}

void CheckedTransaction::merge(const Path& document, Map data) {
    WriteBatch batch;
    batch.merge(document, std::move(data));
    write(batch);
}

void CheckedTransaction::remove(const Path& document) {
    WriteBatch batch;
    batch.remove(document);
    write(batch);
}

Value CheckedTransaction::increment(const Path& document, const Increment& change) {
    const Path checked = documentPath(document);
    // Path and depth are validated before the step, so a malformed change is neither charged nor
    // checked.
    checkDocumentDepth(change.merged);
    Value raised;
    rows_.atomically([&] {
        charge({AccessRequest{Operation::Increment, checked}});
        check(AccessRequest{Operation::Increment, checked, nullptr, nullptr, nullptr, &change});
        raised = rows_.increment(checked, change);
    });
    return raised;
}

QString CheckedTransaction::add(const Path& collection, const Map& data) {
    const Path checked = collectionPath(collection);
    checkDocumentDepth(data);
    QString id;
    rows_.atomically([&] {
        // The request names the collection because the new document's id is known only when
        // rows_.add returns.
        charge({AccessRequest{Operation::Create, checked}});
        check(AccessRequest{Operation::Create, checked, &data});
        id = rows_.add(checked, data);
    });
    return id;
}

QString CheckedTransaction::createUnderNewId(const Path& document, const Map& data) {
    // Identifiers with 50 random bits meet again only by a rare chance: a few draws are plenty.
    Path path = documentPath(document);
    // At most five creates, so four redraws. Errors other than "already-exists" leave at once, and
    // each attempt is charged and checked anew.
    for (int attempt = 1;; ++attempt) {
        try {
            create(path, data);
            return path.last();
        } catch (const CloudError& error) {
            if (error.code() != "already-exists" || attempt == 5)
                throw;
        }
        // The new path stays in the same collection, and only the random end of the id changes.
        path = path.parent().child(Ids::redrawn(path.last()));
    }
}

void CheckedTransaction::removeCollection(const Path& collection) {
    const Path checked = collectionPath(collection);
    rows_.atomically([&] {
        charge({AccessRequest{Operation::DeleteCollection, checked}});
        check(AccessRequest{Operation::DeleteCollection, checked});
        rows_.removeCollection(checked);
    });
}

// The inner object starts with an empty created_ set that ends with the transaction. Its writes
// call rows_.atomically again inside this one, so the rows must accept nested steps.
void CheckedTransaction::runAsOne(const std::function<void(DocumentTransaction&)>& function) {
    CheckedTransaction steps(rows_, check_, charge_, Steps::OneTransaction);
    rows_.atomically([&] { function(steps); });
}

namespace {

// Runs the queries lazily and in order, one for each next(). It keeps references, so the list and
// the transaction must outlive it.
class QueriesRead : public QueryResults {
public:
    QueriesRead(DocumentTransaction& documents, const std::vector<Query>& queries)
        : documents_(documents)
        , queries_(queries) {}

    std::vector<DocumentSnapshot> next() override {
        if (next_ == queries_.size())
            throw CloudError("invalid-argument", QStringLiteral("A read batch has no further query."));
        return documents_.query(queries_[next_++]);
    }
    bool done() const { return next_ == queries_.size(); }

private:
    DocumentTransaction& documents_;
    const std::vector<Query>& queries_;
    size_t next_ = 0;
};

} // namespace

void CheckedTransaction::readBatch(const std::vector<Query>& queries,
                                   const std::function<void(QueryResults&)>& convert) {
    QueriesRead results(*this, queries);
    convert(results);
    // With three queries and a conversion that takes one, the loop runs the other two and drops
    // their results; a refusal of either still fails the call.
    while (!results.done())
        results.next();
}

} // namespace cloud
