#include "WriteBudget.h"

#include "CloudError.h"
#include "Sqlite.h"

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

void WriteBudget::createSchema(SqliteConnection& db) {
    db.exec("CREATE TABLE IF NOT EXISTS write_budget ("
            " email TEXT NOT NULL, at INTEGER NOT NULL,"
            " messages INTEGER NOT NULL, posts INTEGER NOT NULL, writes INTEGER NOT NULL)");
    db.exec("CREATE INDEX IF NOT EXISTS write_budget_email ON write_budget (email, at)");
}

void WriteBudget::charge(SqliteConnection& db, const Principal& who, const std::vector<AccessRequest>& writes,
                         qint64 nowMicros) {
    if (who.role == Principal::Role::Nobody || writes.empty())
        return;
    Limits call{0, 0, int(writes.size())};
    for (const AccessRequest& write : writes) {
        const Kinds kinds = kindOf(write);
        call.messages += kinds.message ? 1 : 0;
        call.posts += kinds.post ? 1 : 0;
    }
    const Limits limits = limitsOf(who.role);
    Transaction transaction(db);
    db.prepare("DELETE FROM write_budget WHERE email = ?1 AND at <= ?2")
        .bind(1, who.email)
        .bind(2, nowMicros - windowMicros)
        .run();
    {
        auto spent = db.prepare("SELECT total(messages), total(posts), total(writes) FROM write_budget"
                                " WHERE email = ?1");
        spent.bind(1, who.email).step();
        if (spent.integer(0) + call.messages > limits.messages ||
            spent.integer(1) + call.posts > limits.posts || spent.integer(2) + call.writes > limits.writes)
            throw exhausted();
    }
    db.prepare("INSERT INTO write_budget (email, at, messages, posts, writes) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, who.email)
        .bind(2, nowMicros)
        .bind(3, qint64(call.messages))
        .bind(4, qint64(call.posts))
        .bind(5, qint64(call.writes))
        .run();
    transaction.commit();
}

} // namespace cloud
