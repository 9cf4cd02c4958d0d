#pragma once

#include "AccessRequest.h"
#include "AccessRules.h"
#include "Database.h"
#include "Engine.h"

#include <functional>

namespace cloud {

// Decides a request inside the transaction of the call it decides, reading what it needs of the stored
// documents through the call's rows; throws CloudError "permission-denied" to refuse it.
using AccessCheck = std::function<void(const AccessRequest&, DocumentRows&)>;
// Run inside a call's write transaction, before its writes; throws to refuse them. The requests name no
// data.
using WriteCharge = std::function<void(DocumentRows&, const std::vector<AccessRequest>&)>;

// The access rules as the caller meets them inside a call: the stored documents a rule reads come from
// the call's rows, locked when the rule decides a write.
void checkByRules(const Principal& who, const AccessRequest& request, DocumentRows& rows);

// The documents of one call as the backend serves them, whichever engine holds them: every read and
// write is checked (paths, access rules) and every write charged, inside the call's transaction, so the
// stored documents a check reads are the ones the call meets. A write outside Database::runTransaction
// commits at once; one refusal in a batch leaves nothing of it written. Without a check or a charge
// (the owner's calls), nothing is refused by them.
class CheckedTransaction : public DocumentTransaction {
public:
    enum class Steps { EachCommits, OneTransaction };

    CheckedTransaction(DocumentRows& rows, const AccessCheck& check, const WriteCharge& charge,
                       Steps steps = Steps::EachCommits);

    DocumentSnapshot get(const Path& document) override;
    std::vector<DocumentSnapshot> query(const Query& query) override;
    qint64 countContaining(const ListCount& count) override;
    void set(const Path& document, Map data) override;
    void create(const Path& document, Map data) override;
    void merge(const Path& document, Map data) override;
    void remove(const Path& document) override;
    Value increment(const Path& document, const Increment& change) override;

    // Each write is checked against the documents as the writes before it left them.
    void write(const WriteBatch& batch);
    QString add(const Path& collection, const Map& data);
    // Database::createUnderNewId.
    QString createUnderNewId(const Path& document, const Map& data);
    void removeCollection(const Path& collection);

    // Runs the function's reads and writes as one step, each checked (Database::runTransaction).
    void runAsOne(const std::function<void(DocumentTransaction&)>& function);
    // Reads the queries of a read batch when the conversion asks for them, then the ones it left untaken,
    // so each is checked (Database::readBatch).
    void readBatch(const std::vector<Query>& queries, const std::function<void(QueryResults&)>& convert);

private:
    void check(AccessRequest request);
    // Charges a step's writes before they are made, inside their transaction.
    void charge(const std::vector<AccessRequest>& writes);

    DocumentRows& rows_;
    const AccessCheck& check_;
    const WriteCharge& charge_;
    const Steps steps_;
    QSet<QString> created_;
};

} // namespace cloud
