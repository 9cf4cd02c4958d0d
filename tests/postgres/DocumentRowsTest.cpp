/*
 * Checks how documents are written, read, counted, locked and queried through PostgresRows. The
 * fixture's helpers run each operation in a transaction of its own on the collection things, so
 * what one call stored stays when a later one fails; tests that need several operations in one
 * transaction open it themselves. Beside the engine, tables() reaches the stored rows by plain
 * SQL, which is how the tests see raw bytes, plant damage and probe locks from outside an open
 * transaction.
 */
#include "PostgresEngineTest.h"

#include "cloud/Clock.h"
#include "cloud/Documents.h"

#include <QRegularExpression>

#include <limits>

using namespace cloud;
using postgres::Parameter;
using postgres::PostgresRows;

namespace {

class Documents : public PostgresEngineTest {
protected:
    void apply(const Write& write) {
        transact([&](PostgresRows& rows) { rows.apply(write); });
    }
    void set(const QString& id, Map data) { apply({Write::Kind::Set, things.child(id), std::move(data)}); }
    DocumentSnapshot get(const QString& id) {
        return transact([&](PostgresRows& rows) { return rows.get(things.child(id)); });
    }
    // Keeps the order in which the query answered, so comparing the list checks the order as well
    // as the choice of documents.
    QStringList ids(const Query& query) {
        QStringList result;
        for (const auto& document : transact([&](PostgresRows& rows) { return rows.query(query); }))
            result << document.id();
        return result;
    }

    // A map nested `levels` deep below its top-level key.
    static Map nested(int levels) {
        // Built from the inside out, one map per turn: nested(2) gives {"top": {"k": {"k": 1}}}.
        Value value = 1;
        for (int i = 0; i < levels; ++i)
            value = Map{{"k", value}};
        return Map{{"top", value}};
    }

    const Path things{"things"};
};

} // namespace

TEST_F(Documents, TheStoredFormIsKeptByteForByte) {
    // Picks what a jsonb column would rewrite, such as keys out of order, a key given twice and a
    // whole number written as 1e16, together with a key beginning with a dollar, a timestamp and a
    // letter outside ASCII.
    const Map data{{"b", 1e16}, {"a", 1}, {"a", 2}, {"$k", Timestamp{7}}, {"t", "é"}};
    set("d", data);
    const postgres::Result row = tables().exec("SELECT data FROM documents WHERE collection = 'things' AND id = 'd'");
    EXPECT_EQ(row.bytes(0, 0), encodeDocument(data));
    EXPECT_EQ(encodeDocument(get("d").data), encodeDocument(data));
}

TEST_F(Documents, ADamagedDocumentIsNamedAndTheOthersStillRead) {
    set("a", Map{{"v", 1}, {"items", List{1}}});
    set("b", Map{{"v", 2}, {"items", List{Map{}}}});
    set("c", Map{{"v", 3}, {"items", List{Map{}}}});
    const QString named = "data-loss: The stored document things/b is damaged and cannot be read.";
    // Three kinds of damage: JSON that breaks off, an object with an unknown tag, and valid JSON
    // that is not an object.
    for (const QByteArray& damage : {QByteArray("{\"v\":"), QByteArray("{\"$unknown\":1}"), QByteArray("[1]")}) {
        tables().exec("UPDATE documents SET data = $1 WHERE id = 'b'", {Parameter::bytes(damage)});
        EXPECT_EQ(failureOf([&] { get("b"); }), named) << damage.toStdString();
        EXPECT_EQ(failureOf([&] { ids(Query(things)); }), named);
        EXPECT_EQ(failureOf([&] {
                      transact([&](PostgresRows& rows) { rows.countContaining({things, "items", Map{}}); });
                  }),
                  named);
        // Reads whose answer does not include b still work, and the count below still includes its
        // row.
        EXPECT_EQ(get("a").data["v"], Value(1));
        EXPECT_EQ(ids(Query(things).where("v", 3)), QStringList{"c"});
        EXPECT_EQ(ids(Query(things).orderBy("v").limit(1)), QStringList{"a"});
        EXPECT_EQ(transact([&](PostgresRows& rows) { return rows.count(things); }), 3);
    }
    set("b", Map{{"v", 2}});
    // Setting the document whole replaced the damaged form, so a damaged document can be repaired
    // by a plain write.
    EXPECT_EQ(ids(Query(things)), (QStringList{"a", "b", "c"}));
}

TEST_F(Documents, EveryWriteIsCheckedForDepthAndSizeAfterItJoinsWhatIsStored) {
    // 614,400 characters: one such field is accepted, while two in one document, 1,228,800, are
    // refused.
    const QString half(600 * 1024, u'x');
    const std::vector<std::pair<const char*, Write>> refused = {
        {"too deep", {Write::Kind::Set, things.child("deep"), nested(maximumDocumentDepth + 1)}},
        {"too large", {Write::Kind::Set, things.child("large"), Map{{"a", half}, {"b", half}}}},
        {"too deep to create", {Write::Kind::Create, things.child("deep"), nested(maximumDocumentDepth + 1)}},
    };
    for (const auto& [name, write] : refused)
        EXPECT_EQ(failureCodeOf([&] { apply(write); }), "invalid-argument") << name;
    EXPECT_EQ(failureCodeOf([&] {
                  transact([&](PostgresRows& rows) { rows.add(things, nested(maximumDocumentDepth + 1)); });
              }),
              "invalid-argument");

    set("deepest", nested(maximumDocumentDepth));
    set("merged", Map{{"a", half}});
    // The new half alone would fit. Only a check made on the joined document refuses it, and the
    // same holds for the increment below.
    EXPECT_EQ(failureCodeOf([&] { apply({Write::Kind::Merge, things.child("merged"), Map{{"b", half}}}); }),
              "invalid-argument");
    EXPECT_EQ(failureCodeOf([&] {
                  transact([&](PostgresRows& rows) {
                      rows.increment(things.child("merged"), Increment{"n", 1, Map{{"b", half}}});
                  });
              }),
              "invalid-argument");
    // Neither refused write left anything behind, neither the field b nor the number n.
    EXPECT_EQ(get("merged").data, (Map{{"a", half}}));
    EXPECT_TRUE(get("deepest").exists);
    EXPECT_FALSE(get("deep").exists);
}

TEST_F(Documents, ACreateOverAStoredDocumentIsRefusedAndTheTransactionGoesOn) {
    set("one", Map{{"v", 1}});
    transact([&](PostgresRows& rows) {
        // The refusal is caught inside the transaction. PostgreSQL rejects further statements once
        // one has failed in a transaction, so the create must refuse without leaving it in that
        // state, or the next write would fail as well.
        EXPECT_EQ(failureCodeOf([&] { rows.apply({Write::Kind::Create, things.child("one"), Map{{"v", 2}}}); }),
                  "already-exists");
        rows.apply({Write::Kind::Create, things.child("two"), Map{{"v", 2}}});
    });
    EXPECT_EQ(get("one").data, (Map{{"v", 1}}));
    EXPECT_EQ(get("two").data, (Map{{"v", 2}}));
}

TEST_F(Documents, AddDrawsTwentyLettersAndDigits) {
    QStringList drawn;
    transact([&](PostgresRows& rows) {
        for (int i = 0; i < 50; ++i)
            drawn << rows.add(things, Map{{"i", i}});
    });
    for (const QString& id : drawn)
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{20}$").match(id).hasMatch()) << id.toStdString();
    // If two identifiers were equal, fewer than 50 would remain. The first one drawn keeps its
    // place, so front() is still the document holding 0.
    drawn.removeDuplicates();
    EXPECT_EQ(drawn.size(), 50);
    EXPECT_EQ(get(drawn.front()).data, (Map{{"i", 0}}));
}

TEST_F(Documents, IncrementRaisesWhatIsThereAndMergesTheRest) {
    set("counter", Map{{"whole", 5}, {"real", 0.5}, {"text", "x"}, {"top", std::numeric_limits<qint64>::max()}});
    // Each raise also merges the field's name into last, which shows whether a refused raise left
    // anything behind.
    const auto raise = [&](const QString& field, qint64 by) {
        return transact([&](PostgresRows& rows) {
            return rows.increment(things.child("counter"), Increment{field, by, Map{{"last", field}}});
        });
    };
    EXPECT_EQ(raise("whole", 2), Value(7));
    EXPECT_EQ(raise("real", 1), Value(1.5));
    // Text counts as zero, giving 0 + 3, and so does a missing field, giving 0 - 1.
    EXPECT_EQ(raise("text", 3), Value(3));
    EXPECT_EQ(raise("missing", -1), Value(-1));
    // One more than the largest 64-bit integer is refused rather than wrapped round or turned into
    // a real.
    EXPECT_EQ(failureCodeOf([&] { raise("top", 1); }), "invalid-argument");
    // Compares encoded forms, so the order of keys counts too: last came with the first raise and
    // therefore stands before missing. It does not say top, since that raise was refused.
    EXPECT_EQ(encodeDocument(get("counter").data),
              encodeDocument(Map{{"whole", 7}, {"real", 1.5}, {"text", 3},
                                 {"top", std::numeric_limits<qint64>::max()}, {"last", "missing"}, {"missing", -1}}));
    // An increment does not create its document, unlike a merge.
    EXPECT_EQ(failureCodeOf([&] {
                  transact([&](PostgresRows& rows) { rows.increment(things.child("none"), Increment{"n"}); });
              }),
              "not-found");
}

TEST_F(Documents, RemovingACollectionLeavesItsSubcollectionsAndOthers) {
    set("a", Map{});
    set("b", Map{});
    // This document lies below things/a and outlives it. The name thingsToo begins with things, so
    // a removal that matched by prefix would take it too.
    apply({Write::Kind::Set, Path{"things", "a", "notes", "n"}, Map{}});
    apply({Write::Kind::Set, Path{"thingsToo", "c"}, Map{}});
    transact([&](PostgresRows& rows) { rows.removeCollection(things); });
    transact([&](PostgresRows& rows) {
        EXPECT_EQ(rows.count(things), 0);
        EXPECT_EQ(rows.count(Path{"things", "a", "notes"}), 1);
        EXPECT_EQ(rows.count(Path{"thingsToo"}), 1);
    });
    apply({Write::Kind::Delete, Path{"things", "a", "notes", "n"}, {}});
    EXPECT_EQ(transact([&](PostgresRows& rows) { return rows.count(Path{"things", "a", "notes"}); }), 0);
}

TEST_F(Documents, AReadForUpdateLocksTheDocumentUntilTheTransactionEnds) {
    set("a", Map{{"v", 1}});
    // NOWAIT makes the probe fail at once with SQLSTATE 55P03, lock not available, where it would
    // otherwise wait for a transaction that cannot end before the probe returns.
    const auto lockedElsewhere = [&] {
        return failureOf([&] {
                   tables().exec("SELECT 1 FROM documents WHERE collection = 'things' AND id = 'a' FOR UPDATE NOWAIT");
               }).contains("55P03");
    };
    transact([&](PostgresRows& rows) {
        rows.get(things.child("a"));
        EXPECT_FALSE(lockedElsewhere());
        rows.get(things.child("a"), ReadLock::ForUpdate);
        EXPECT_TRUE(lockedElsewhere());
    });
    EXPECT_FALSE(lockedElsewhere());
}

TEST_F(Documents, TheNthWriteFailsOnceAndOnlyInsideItsCollection) {
    engine.failNthWrite(2);
    const auto batch = [&] {
        transact([&](PostgresRows& rows) {
            rows.apply({Write::Kind::Set, things.child("a"), Map{{"v", 1}}});
            rows.apply({Write::Kind::Set, things.child("b"), Map{{"v", 2}}});
        });
    };
    // The second write fails and takes the first one with it, as both are in one transaction. The
    // failure is then spent, so the same batch passes when run again.
    EXPECT_EQ(failureCodeOf(batch), "aborted");
    EXPECT_FALSE(get("a").exists);
    batch();
    EXPECT_TRUE(get("b").exists);

    // Written before the failure is armed, so that the create below has something to collide with
    // and this write is not counted.
    apply({Write::Kind::Set, Path{"leads", "x"}, Map{}});
    engine.failNthWrite(1, "leads");
    apply({Write::Kind::Set, Path{"others", "x"}, Map{}});
    // A refused create writes nothing and counts for nothing.
    EXPECT_EQ(failureCodeOf([&] { apply({Write::Kind::Create, Path{"leads", "x"}, Map{}}); }), "already-exists");
    // This is the first write that counts: others/x is outside leads, while a document in a
    // subcollection of leads/x is inside.
    EXPECT_EQ(failureCodeOf([&] { apply({Write::Kind::Set, Path{"leads", "x", "notes", "n"}, Map{}}); }), "aborted");
    apply({Write::Kind::Set, Path{"leads", "x", "notes", "n"}, Map{}});
}

TEST_F(Documents, QueryFieldsFollowTheQueryRule) {
    EXPECT_EQ(failureCodeOf([&] {
                  transact([&](PostgresRows& rows) { rows.countContaining({things, "a'b", 1}); });
              }),
              "invalid-argument");
    // A server timestamp stands for a time that is filled in by a write, so there is no value to
    // search for.
    EXPECT_EQ(failureCodeOf([&] {
                  transact([&](PostgresRows& rows) { rows.countContaining({things, "items", ServerTimestamp{}}); });
              }),
              "invalid-argument");
}
