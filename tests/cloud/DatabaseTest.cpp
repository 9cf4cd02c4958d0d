/*
 * Tests the document database through its asynchronous calls: reads, writes, batches,
 * transactions, access checks, limits and the repair of a damaged folder. Writes run in the order
 * they were submitted, and a task resumes from the event loop, never inside the call that made it;
 * await turns a task into its result or its exception. Refusals are compared by code, in many
 * tests followed by a read showing that nothing was half written. Some tests step below the public
 * calls and use the worker's SQLite connection directly.
 */
#include "TempDataDir.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/Sqlite.h"

#include <sqlite3.h>

#include <QCoreApplication>

using namespace cloud;

namespace {

// gtest builds a new fixture for each test, so no documents carry over. The backend must come
// after folder, and db after backend, as each is made from the one before.
class DatabaseTest : public ::testing::Test {
protected:
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.open();
    EmbeddedDatabase& db = backend->database();
};

// Takes the call as a function so that whatever throws, be it building a path or awaiting the
// result, does so inside the try.
QString errorCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const CloudError& error) {
        return error.code();
    }
    return "no error";
}

} // namespace

TEST_F(DatabaseTest, GetTellsMissingFromExisting) {
    const Path doc{"students", "ana@example.com"};
    DocumentSnapshot before = await(db.get(doc));
    EXPECT_FALSE(before.exists);
    EXPECT_EQ(before.id(), "ana@example.com");

    await(db.set(doc, Map{{"fullName", "Ana"}, {"empty", Map{}}}));
    DocumentSnapshot after = await(db.get(doc));
    EXPECT_TRUE(after.exists);
    EXPECT_EQ(after.data, (Map{{"fullName", "Ana"}, {"empty", Map{}}}));
}

TEST_F(DatabaseTest, SetReplacesWholeAndMergeReplacesOnlyTheWrittenTopLevelKeys) {
    const Path doc{"students", "ana@example.com"};
    await(db.set(doc, Map{{"a", 1}, {"nested", Map{{"x", 1}, {"y", 2}}}, {"c", "keep"}}));
    await(db.merge(doc, Map{{"nested", Map{{"x", 9}}}, {"d", true}}));
    // x is 9 and y is gone: a merge swaps the whole value of a top-level key and does not go down
    // into maps.
    EXPECT_EQ(await(db.get(doc)).data, (Map{{"a", 1}, {"nested", Map{{"x", 9}}}, {"c", "keep"}, {"d", true}}));

    await(db.set(doc, Map{{"only", 1}}));
    EXPECT_EQ(await(db.get(doc)).data, (Map{{"only", 1}}));

    // A merge into a missing document creates it.
    await(db.merge(Path{"students", "new@example.com"}, Map{{"k", 2}}));
    EXPECT_EQ(await(db.get(Path{"students", "new@example.com"})).data, (Map{{"k", 2}}));
}

TEST_F(DatabaseTest, AddGeneratesDistinctIdentifiersAndDeleteRemoves) {
    const Path leads{"leads"};
    const QString first = await(db.add(leads, Map{{"n", 1}}));
    const QString second = await(db.add(leads, Map{{"n", 2}}));
    EXPECT_EQ(first.size(), 20);
    EXPECT_NE(first, second);
    EXPECT_EQ(await(db.get(leads.child(first))).data, (Map{{"n", 1}}));

    await(db.remove(leads.child(first)));
    EXPECT_FALSE(await(db.get(leads.child(first))).exists);
    await(db.remove(leads.child("never-there")));
    EXPECT_TRUE(await(db.get(leads.child(second))).exists);
}

TEST_F(DatabaseTest, RemoveCollectionDeletesOnlyThatSubCollection) {
    const Path student{"students", "ana@example.com"};
    const Path notes = student.child("staffNotes");
    await(db.set(student, Map{{"fullName", "Ana"}}));
    await(db.set(notes.child("n1"), Map{{"t", 1}}));
    await(db.set(notes.child("n2"), Map{{"t", 2}}));
    await(db.set(student.child("communicationLog").child("c1"), Map{{"t", 3}}));
    // The same collection name and identifier under another student: only the full path may decide
    // what is removed.
    await(db.set(Path{"students", "bo@example.com", "staffNotes", "n1"}, Map{{"t", 4}}));

    await(db.removeCollection(notes));
    EXPECT_TRUE(await(db.query(Query(notes))).empty());
    EXPECT_EQ(await(db.query(Query(student.child("communicationLog")))).size(), 1u);
    EXPECT_EQ(await(db.query(Query(Path{"students", "bo@example.com", "staffNotes"}))).size(), 1u);
    EXPECT_TRUE(await(db.get(student)).exists);
}

TEST_F(DatabaseTest, ABatchThatFailsMidwayLeavesNothing) {
    await(db.set(Path{"leads", "kept"}, Map{{"v", 1}}));
    // Writes in a batch are counted one by one: set a is the first, merge kept the second, set b
    // the third and fails. The two before it have to be undone, so kept holds 1 again and not 3.
    EmbeddedOwner(*backend).failNthWrite(3);
    WriteBatch batch;
    batch.set(Path{"leads", "a"}, Map{{"v", 2}})
        .merge(Path{"leads", "kept"}, Map{{"v", 3}})
        .set(Path{"leads", "b"}, Map{{"v", 4}})
        .remove(Path{"leads", "kept"});
    EXPECT_EQ(errorCode([&] { await(db.commit(batch)); }), "aborted");

    EXPECT_FALSE(await(db.get(Path{"leads", "a"})).exists);
    EXPECT_EQ(await(db.get(Path{"leads", "kept"})).data, (Map{{"v", 1}}));

    // The switch fired once; the same batch now commits whole.
    await(db.commit(batch));
    EXPECT_TRUE(await(db.get(Path{"leads", "b"})).exists);
    EXPECT_FALSE(await(db.get(Path{"leads", "kept"})).exists);
}

TEST_F(DatabaseTest, AFailureMeantForOneCollectionPassesOverWritesElsewhere) {
    // Only writes to leads count: first is number one, second is number two and fails.
    // leadsArchive begins with the same letters and shows that the whole name is compared.
    EmbeddedOwner(*backend).failNthWrite(2, QStringLiteral("leads"));
    await(db.set(Path{"appAnalytics", "a1"}, Map{{"v", 1}}));
    await(db.set(Path{"leadsArchive", "a"}, Map{{"v", 1}}));
    await(db.set(Path{"leads", "first"}, Map{{"v", 1}}));
    await(db.set(Path{"students", "bo@example.com"}, Map{{"v", 1}}));
    EXPECT_EQ(errorCode([&] { await(db.set(Path{"leads", "second"}, Map{{"v", 2}})); }), "aborted");
    EXPECT_FALSE(await(db.get(Path{"leads", "second"})).exists);
    await(db.set(Path{"leads", "second"}, Map{{"v", 2}}));
}

TEST_F(DatabaseTest, ServerTimePlaceholderBecomesTheCommitTime) {
    FixedClock fixed(1'765'000'000'000'000);
    ScopedClock installed(fixed);
    const Path doc{"staff", "max@velmora.example"};
    // Placeholders are replaced below the top level too: one of these sits in a map inside a list.
    await(db.set(doc, Map{{"lastSeenAt", ServerTimestamp{}}, {"deep", List{Map{{"at", ServerTimestamp{}}}}}}));
    fixed.advance(5'000'000);
    await(db.merge(doc, Map{{"updatedAt", ServerTimestamp{}}}));

    const Map data = await(db.get(doc)).data;
    EXPECT_EQ(data["lastSeenAt"], Value(Timestamp{1'765'000'000'000'000}));
    EXPECT_EQ((*data["deep"].get<List>())[0].get<Map>()->operator[]("at"), Value(Timestamp{1'765'000'000'000'000}));
    // The merge came 5,000,000 microseconds later, so only updatedAt has the later time; the times
    // of the first write stay as they were stored.
    EXPECT_EQ(data["updatedAt"], Value(Timestamp{1'765'000'005'000'000}));
}

TEST_F(DatabaseTest, CallsNeverCompleteInsideTheCaller) {
    // Successes and refusals alike resume from the event loop, after the caller moved on.
    std::vector<QString> order;
    // The label and the call are taken by value, since the coroutine must still hold them after
    // run has returned. The lambda itself and order are reached by reference, so both have to live
    // until the tasks are awaited below.
    auto run = [&](QString label, auto call) -> QCoro::Task<void> {
        try {
            co_await std::move(call);
        } catch (const CloudError&) {
        }
        order.push_back(label);
    };
    const Path document{"leads", "x"};
    const Path collection{"leads"};
    auto ok = run(QStringLiteral("set"), db.set(document, Map{}));
    auto refused = run(QStringLiteral("bad path"), db.get(collection));
    // Had either task finished within its call, its label would already stand before this one.
    // Which of the two ends first is left open.
    order.push_back("caller");
    QCoro::waitFor(ok);
    QCoro::waitFor(refused);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], "caller");
}

TEST_F(DatabaseTest, WritesRunInSubmissionOrder) {
    std::vector<QCoro::Task<void>> writes;
    // Nothing is awaited while submitting, so the 50 writes may wait together; run in order, the
    // last one leaves 49.
    for (int i = 0; i < 50; ++i)
        writes.push_back(db.set(Path{"counters", "c"}, Map{{"n", i}}));
    for (auto& write : writes)
        QCoro::waitFor(write);
    EXPECT_EQ(await(db.get(Path{"counters", "c"})).data["n"], Value(49));
}

TEST_F(DatabaseTest, MalformedPathsAreRefusedWithTheirCode) {
    // A refusal may come while the path or query is being built or when the call is awaited;
    // errorCode covers both, so a case does not depend on where it comes from.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"collection as document", [&] { await(db.get(Path{"students"})); }},
        {"document as collection",
         [&] {
             await(db.add(Path{"students", "a"}, Map{}));
         }},
        {"query of a document",
         [&] {
             Query(Path{"students", "a"});
         }},
        {"empty segment",
         [&] {
             await(db.get(Path{"students", ""}));
         }},
        {"dot dot",
         [&] {
             await(db.set(Path{"students", ".."}, Map{}));
         }},
        {"slash",
         [&] {
             await(db.set(Path{"students", "a/b"}, Map{}));
         }},
        {"NUL",
         [&] {
             // A NUL inside the literal would end the string there, so it is added as a QChar.
             await(db.get(Path{"students", QString("a") + QChar(0) + "b"}));
         }},
        {"placeholder in a filter", [&] { Query(Path{"leads"}).where("at", ServerTimestamp{}); }},
        {"field with a quote", [&] { Query(Path{"leads"}).where("a\"')--", 1); }},
        {"field ending in a line break", [&] { Query(Path{"leads"}).orderBy("at\n"); }},
        {"field starting with a digit", [&] { Query(Path{"leads"}).orderBy("1st"); }},
        {"field of other letters", [&] { Query(Path{"leads"}).where(QStringLiteral("caf\u00e9"), 1); }},
        {"empty field", [&] { Query(Path{"leads"}).orderBy(""); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ(errorCode(call), "invalid-argument") << name;
}

TEST_F(DatabaseTest, AccessCheckSeesEveryCallBeforeItRuns) {
    std::vector<AccessRequest::Operation> seen;
    db.setAccessCheck([&] {
        return AccessCheck([&](const AccessRequest& request, DocumentRows&) {
            seen.push_back(request.operation);
            if (request.path.segments().first() == "secret")
                throw CloudError("permission-denied", "Missing or insufficient permissions.");
        });
    });
    await(db.set(Path{"open", "a"}, Map{}));
    EXPECT_EQ(errorCode([&] { await(db.set(Path{"secret", "a"}, Map{{"v", 1}})); }), "permission-denied");
    EXPECT_EQ(errorCode([&] { await(db.query(Query(Path{"secret"}))); }), "permission-denied");
    // Without the check the read is let through and not recorded, which is why seen holds three
    // entries and no Get.
    db.setAccessCheck({});
    EXPECT_FALSE(await(db.get(Path{"secret", "a"})).exists);
    using Op = AccessRequest::Operation;
    EXPECT_EQ(seen, (std::vector<Op>{Op::Set, Op::Set, Op::Query}));
}

// The check reads the documents inside the transaction of the write it admits: no other process can
// change them in between, and each write of a batch is checked against what the writes before it left.
TEST_F(DatabaseTest, TheCheckAndItsWriteRunInOneTransaction) {
    Worker& worker = backend->worker();
    // Holds, for each check, whether a transaction was open: sqlite3_get_autocommit is 0 while one
    // is, so its negation is true.
    std::vector<bool> insideWrite;
    db.setAccessCheck([&] {
        return AccessCheck([&](const AccessRequest& request, DocumentRows& rows) {
            // Asked from the worker, this runs at once, inside the transaction the check runs in.
            insideWrite.push_back(worker.runBlocking(
                [](SqliteConnection& connection) { return !sqlite3_get_autocommit(connection.handle()); }));
            const auto stored = rows.get(request.path, ReadLock::ForUpdate);
            // The merge passes only if the check already sees the document that the set before it
            // in the same batch has written.
            if (request.operation == AccessRequest::Operation::Merge && !stored.exists)
                throw CloudError("permission-denied", "Missing or insufficient permissions.");
        });
    });
    WriteBatch batch;
    batch.set(Path{"leads", "a"}, Map{{"v", 1}}).merge(Path{"leads", "a"}, Map{{"w", 2}});
    await(db.commit(batch));
    EXPECT_EQ(await(db.get(Path{"leads", "a"})).data, (Map{{"v", 1}, {"w", 2}}));
    // Two checks come from the batch, the third from the get above, which runs in no transaction.
    EXPECT_EQ(insideWrite, (std::vector<bool>{true, true, false}));
}

TEST_F(DatabaseTest, CreateNeverReplacesAStoredDocument) {
    const Path taken{"auditTrail", "audit-1700000000000-x-aaaaaaaaaa"};
    await(db.create(taken, Map{{"by", "first"}}));
    EXPECT_EQ(errorCode([&] { await(db.create(taken, Map{{"by", "second"}})); }), "already-exists");
    EXPECT_EQ(await(db.get(taken)).data, (Map{{"by", "first"}}));

    // Under a generated identifier, a taken one is drawn again: same prefix and time, a new random part.
    const QString written = await(db.createUnderNewId(taken, Map{{"by", "third"}}));
    // The path passed in is only a first choice, and the returned name tells which identifier was
    // used. The last call of this test shows that a free identifier is kept as it is.
    EXPECT_NE(written, taken.last());
    EXPECT_TRUE(written.startsWith("audit-1700000000000-x-")) << written.toStdString();
    EXPECT_EQ(written.size(), taken.last().size());
    EXPECT_EQ(await(db.get(taken)).data, (Map{{"by", "first"}}));
    EXPECT_EQ(await(db.get(Path{"auditTrail", written})).data, (Map{{"by", "third"}}));
    EXPECT_EQ(await(db.createUnderNewId(Path{"auditTrail", "audit-5-bbbbbbbbbb"}, Map{})), "audit-5-bbbbbbbbbb");
}

TEST_F(DatabaseTest, ATransactionTakesEffectWholeOrNotAtAll) {
    const Path counter{"events", "ev-1"};
    const Path booking{"students", "ann@example.com"};
    await(db.set(counter, Map{{"capacity", 2}}));

    // Reads see the transaction's own writes; the function's result comes back.
    auto book = [counter, booking](DocumentTransaction& tx) {
        // The counter has no booked field yet, so on the first run the increment starts from 0,
        // and the read that follows already sees 1.
        tx.merge(booking, Map{{"bookedEventIds", List{"ev-1"}}});
        tx.increment(counter, Increment{"booked", 1});
        return tx.get(counter).data["booked"];
    };
    EXPECT_EQ(await(db.runTransaction(book)), Value(1));

    // What the function throws reaches the caller, and none of its writes stay.
    auto failing = [counter, booking](DocumentTransaction& tx) {
        // The set goes through at first; creating the counter, which exists, then throws and takes
        // the set back with it.
        tx.set(booking, Map{{"bookedEventIds", List{}}});
        tx.create(counter, Map{});
    };
    EXPECT_EQ(errorCode([&] { await(db.runTransaction(failing)); }), "already-exists");
    EXPECT_EQ(await(db.get(booking)).data, (Map{{"bookedEventIds", List{"ev-1"}}}));

    // Each step is checked; a refused step undoes the steps before it.
    std::vector<bool> inTransaction;
    db.setAccessCheck([&] {
        return AccessCheck([&](const AccessRequest& request, DocumentRows&) {
            inTransaction.push_back(request.createdInTransaction != nullptr);
            // Reads of events are let through so that the counter can be looked at after the
            // refusal.
            if (request.path.segments().first() == "events" && request.operation != AccessRequest::Operation::Get)
                throw CloudError("permission-denied", "Missing or insufficient permissions.");
        });
    });
    EXPECT_EQ(errorCode([&] { await(db.runTransaction(book)); }), "permission-denied");
    EXPECT_EQ(await(db.get(booking)).data, (Map{{"bookedEventIds", List{"ev-1"}}}));
    EXPECT_EQ(await(db.get(counter)).data, (Map{{"capacity", 2}, {"booked", 1}}));
    // The first two are the merge and the refused increment; the function does not get as far as
    // its read. The last two are the plain gets above, which carry no createdInTransaction.
    EXPECT_EQ(inTransaction, (std::vector<bool>{true, true, false, false}));
}

TEST_F(DatabaseTest, BlockingWorkAskedFromTheWorkerRunsAtOnce) {
    // Rules that read a stored document may be asked from a job already on the worker.
    Worker& worker = backend->worker();
    // A job that queued more work on its own worker and waited for it would wait for ever, as the
    // worker is still busy with the job itself.
    auto nested = [&](SqliteConnection&) {
        return worker.runBlocking([](SqliteConnection& db) { return db.handle() != nullptr; });
    };
    EXPECT_TRUE(worker.runBlocking(nested));
}

namespace {

// A list holding a list ... depth levels of lists around a number.
Value nestedList(int depth) {
    // nestedList(0) is the number 1 and nestedList(2) is [[1]]. The inner value is moved into each
    // new list, so 2,000 levels are built without copying all that lies below each time.
    Value value = 1;
    for (int i = 0; i < depth; ++i) {
        List list;
        list.push_back(std::move(value));
        value = std::move(list);
    }
    return value;
}

} // namespace

TEST_F(DatabaseTest, WritesNestedTooDeeplyOrTooLargeAreRefused) {
    const Path post{"communityPosts", "p-1"};
    // Both fields stand just inside the limit: one more list in either, as in the first two
    // refused cases, is too much.
    await(db.set(post, Map{{"list", nestedList(maximumDocumentDepth)}, {"map", Map{{"a", nestedList(19)}}}}));

    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"set",
         [&] {
             await(db.set(post, Map{{"list", nestedList(maximumDocumentDepth + 1)}}));
         }},
        {"set in a map",
         [&] {
             await(db.set(post, Map{{"map", Map{{"a", nestedList(20)}}}}));
         }},
        {"merge",
         [&] {
             await(db.merge(post, Map{{"list", nestedList(2'000)}}));
         }},
        {"add",
         [&] {
             await(db.add(Path{"communityPosts"}, Map{{"list", nestedList(2'000)}}));
         }},
        {"batch",
         [&] {
             WriteBatch().set(post, Map{{"list", nestedList(2'000)}});
         }},
        {"over 1 MiB",
         [&] {
             await(db.set(post, Map{{"text", QString(maximumDocumentBytes, 'x')}}));
         }},
        // What is stored counts: a merge may not grow the document past the limit.
        {"merge past 1 MiB",
         [&] {
             // Each half fits by itself. Together with their keys they come to more than
             // maximumDocumentBytes, so the second merge is the one refused, and the stored
             // document must lack its key.
             await(db.merge(post, Map{{"half", QString(maximumDocumentBytes / 2, 'x')}}));
             await(db.merge(post, Map{{"other half", QString(maximumDocumentBytes / 2, 'x')}}));
         }},
    };
    for (const auto& [name, write] : refused)
        EXPECT_EQ(errorCode(write), "invalid-argument") << name;
    const Map stored = await(db.get(post)).data;
    EXPECT_EQ(stored["list"], nestedList(maximumDocumentDepth));
    EXPECT_FALSE(stored.contains("other half"));
}

TEST(DamagedFolder, ADocumentTooDeepIsSetAsideWhenOpeningRebuildsTheIndexes) {
    TempDataDir folder;
    const std::string deep =
        R"({"text":"x","list":)" + std::string(200'000, '[') + std::string(200'000, ']') + "}";
    {
        // Written as by a version that checked nothing and made no indexes at open.
        auto backend = folder.open();
        await(backend->database().set(Path{"communityPosts", "fine"}, Map{{"text", "hello"}}));
        backend->worker().runBlocking([&](SqliteConnection& connection) {
            // The row below goes in past the store's own checks, through the raw connection. The
            // indexes are dropped first, since with them SQLite would have to read the new row as
            // JSON while inserting it.
            for (const QString& field : DocumentStore::indexedFields())
                connection.exec(("DROP INDEX \"documents_by_" + field.toStdString() + "\"").c_str());
            connection
                .prepare("INSERT INTO documents (collection, id, data) VALUES ('communityPosts', 'deep', ?1)")
                .bind(1, QByteArray::fromStdString(deep))
                .run();
        });
    }
    // The first backend went with its block, so this is a fresh open, which has to build the
    // dropped indexes again over the rows it finds.
    auto backend = folder.open();
    EmbeddedDatabase& db = backend->database();
    // SQLite cannot read it as JSON, so it would stop the indexes: it is kept aside, out of every read.
    EXPECT_FALSE(await(db.get(Path{"communityPosts", "deep"})).exists);
    EXPECT_EQ(await(db.query(Query(Path{"communityPosts"}))).size(), 1u);
    EXPECT_EQ(await(db.get(Path{"communityPosts", "fine"})).data["text"], Value("hello"));
    await(db.set(Path{"consultations", "c-1"}, Map{{"studentEmail", "ann@example.com"}}));
    EXPECT_EQ(await(db.query(Query(Path{"consultations"}).where("studentEmail", "ann@example.com"))).size(),
              1u);
}
