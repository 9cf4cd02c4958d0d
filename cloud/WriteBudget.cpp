/*
 * Turns one call's batch of writes into counts of messages, posts and documents, then charges them
 * to the account's email in a single step on the rows it is given. Each write is classified by its
 * operation and path alone. A refused charge leaves as a thrown error.
 */
#include "WriteBudget.h"

#include "CloudError.h"

namespace cloud {

namespace {

using Operation = AccessRequest::Operation;

// A new or replaced document of a student's chat or direct messages, or of the community posts. The
// path of a Create names the collection.
struct Kinds {
    bool message = false;
    bool post = false;
};

Kinds kindOf(const AccessRequest& write) {
    if (write.operation != Operation::Create && write.operation != Operation::Set)
        return {};
    const QStringList& segments = write.path.segments();
    // A Create path ends in the collection, a Set path in a document below it: creating in
    // students/x/chats gives 3 - 1 = 2, setting students/x/chats/y gives 4 - 2 = 2. A one-segment
    // Set gives -1 and has no kind.
    const qsizetype collection =
        write.operation == Operation::Create ? segments.size() - 1 : segments.size() - 2;
    if (collection < 0)
        return {};
    const QString& name = segments[collection];
    return Kinds{collection == 2 && segments[0] == QLatin1String("students") &&
                     (name == QLatin1String("chats") || name == QLatin1String("directMessages")),
                 collection == 0 && name == QLatin1String("communityPosts")};
}

CloudError exhausted() {
    return CloudError(
        "resource-exhausted",
        QStringLiteral("You are sending faster than Velmora allows. Please wait a minute and try again."));
}

} // namespace

void WriteBudget::charge(DocumentRows& rows, const Principal& who, const std::vector<AccessRequest>& writes) {
    if (who.role == Principal::Role::Nobody || writes.empty())
        return;
    // The total counts every write, also those kindOf gives no kind.
    Limits call{0, 0, int(writes.size())};
    for (const AccessRequest& write : writes) {
        const Kinds kinds = kindOf(write);
        call.messages += kinds.message ? 1 : 0;
        call.posts += kinds.post ? 1 : 0;
    }
    if (!rows.charge(who.email, call, limitsOf(who.role), windowMicros))
        throw exhausted();
}

} // namespace cloud
