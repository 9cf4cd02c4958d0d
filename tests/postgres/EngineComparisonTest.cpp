/*
 * Puts the same data into SQLite and PostgreSQL, asks both the same questions, and holds the
 * shared answer against results written out in the tests. Everything passes through onBoth(),
 * which gives one piece of work to the rows of either engine; the read helpers compare the two
 * answers and return the embedded one for the test to judge. Agreement between the engines is
 * therefore checked even where a test looks only at a size. A fixed clock, installed for as long
 * as the fixture lives, makes server timestamps equal in both.
 */
#include "PostgresTestDatabase.h"
#include "QtPrinters.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/Documents.h"
#include "cloud/Sqlite.h"
#include "cloud/SqliteRows.h"
#include "postgres/PostgresEngine.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace cloud;

namespace {

// The same writes made through the rows of the embedded engine (SQLite in a temporary folder) and of
// PostgreSQL, and the same reads made of both: the embedded engine's answers are the reference, and each
// read checks that PostgreSQL gives the same documents, in the same order, with the same stored forms.
class EngineComparison : public ::testing::Test {
protected:
    EngineComparison() { DocumentStore::createSchema(sqlite_); }

    // The work's result from each engine, the embedded one's first, each in a transaction of its own.
    template <class Work>
    auto onBoth(const Work& work) {
        // The embedded engine finishes and commits before PostgreSQL starts. If the work throws
        // here, PostgreSQL never runs it, so work that is expected to fail has to catch its own
        // error and return it.
        Transaction transaction(sqlite_);
        SqliteRows embeddedRows(sqlite_, store_);
        // Both sides are handed over as DocumentRows, so the work cannot come to depend on one
        // engine's own class.
        auto embedded = work(static_cast<DocumentRows&>(embeddedRows));
        transaction.commit();
        auto server = postgres_.transact(
            [&](postgres::PostgresRows& rows) { return work(static_cast<DocumentRows&>(rows)); });
        return std::pair{std::move(embedded), std::move(server)};
    }

    void write(const std::vector<Write>& writes) {
        onBoth([&](DocumentRows& rows) {
            for (const Write& write : writes)
                rows.apply(write);
            // onBoth() stores what the work returns, so the work has to return something.
            return true;
        });
    }
    void set(const QString& id, Map data) { write({{Write::Kind::Set, things.child(id), std::move(data)}}); }
    void setAll(const std::vector<std::pair<QString, Value>>& fields, const QString& name = QStringLiteral("v")) {
        std::vector<Write> writes;
        for (const auto& [id, value] : fields)
            writes.push_back({Write::Kind::Set, things.child(id), Map{{name, value}}});
        write(writes);
    }

    std::vector<DocumentSnapshot> query(const Query& query) {
        const auto [embedded, server] = onBoth([&](DocumentRows& rows) { return rows.query(query); });
        // Compared as text made of identifiers and encoded data, so documents holding NaN, which
        // as a double is unequal even to itself, can still match.
        EXPECT_EQ(described(server), described(embedded)) << "PostgreSQL differs from SQLite";
        return embedded;
    }
    QStringList ids(const Query& query) {
        QStringList result;
        // The parameter hides the method of the same name, hence this->.
        for (const auto& document : this->query(query))
            result << document.id();
        return result;
    }
    qint64 countContaining(const Value& value) {
        const auto [embedded, server] =
            onBoth([&](DocumentRows& rows) { return rows.countContaining({things, "items", value}); });
        EXPECT_EQ(server, embedded) << "PostgreSQL differs from SQLite";
        return embedded;
    }
    // The stored form of the document, the same in both engines.
    QByteArray stored(const QString& id) {
        const auto [embedded, server] = onBoth([&](DocumentRows& rows) { return rows.get(things.child(id)); });
        // A missing document is told apart from an empty one here, as the encoded data alone might
        // not show it.
        EXPECT_EQ(server.exists, embedded.exists);
        EXPECT_EQ(encodeDocument(server.data), encodeDocument(embedded.data)) << "PostgreSQL differs from SQLite";
        return encodeDocument(embedded.data);
    }
    // Where both engines refuse, the reason is the same.
    QString refusal(const Query& query) {
        // The error is turned into a result inside the work, so both engines get to answer. An
        // empty text means that the query was accepted.
        const auto [embedded, server] = onBoth([&](DocumentRows& rows) {
            try {
                rows.query(query);
            } catch (const CloudError& error) {
                return error.code();
            }
            return QString();
        });
        EXPECT_EQ(server, embedded);
        return embedded;
    }

    static QStringList described(const std::vector<DocumentSnapshot>& documents) {
        QStringList lines;
        for (const auto& document : documents)
            lines << document.id() + u' ' + QString::fromUtf8(encodeDocument(document.data));
        return lines;
    }

    const Path things{"things"};
    // Must be declared before the ScopedClock that refers to it, so that it also outlives it.
    FixedClock clock{1'700'000'000'123'456};
    ScopedClock installed{clock};

private:
    // The order of these members matters: the folder must exist before the connection opens a file
    // in it, and the test database before the engine connects to it. They are destroyed in the
    // opposite order.
    QTemporaryDir folder_;
    SqliteConnection sqlite_{folder_.filePath("documents.db")};
    DocumentStore store_;
    PostgresTestDatabase database_;
    postgres::PostgresEngine postgres_{database_.connectionString()};
};

// Up to 2^53 a double holds every integer exactly; 2^53 + 1 is the first it cannot hold.
constexpr qint64 twoTo53 = qint64(1) << 53;
// From 2^60 on, neighbouring doubles are 256 apart, so an integer close by turns into 2^60 itself
// when it is converted to a double.
constexpr qint64 twoTo60 = qint64(1) << 60;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// A U+0000 inside a plain C string would end it, so the control character is put in as a QChar
// between the two parts.
QString withControl(const char* before, char16_t control, const char* after) {
    return QString::fromUtf8(before) + QChar(control) + QString::fromUtf8(after);
}

} // namespace

TEST_F(EngineComparison, NumbersMatchAndOrderByTheirExactValues) {
    // Pairs of equal numbers, one stored as an integer and one as a double, stand beside near
    // neighbours that become equal only when they are rounded.
    const std::vector<std::pair<QString, Value>> numbers = {
        {"one", 1},
        {"oneDouble", 1.0},
        {"half", 0.5},
        {"zero", 0},
        {"negativeZero", -0.0},
        {"twoTo53", twoTo53},
        {"twoTo53Double", double(twoTo53)},
        {"twoTo53PlusOne", twoTo53 + 1},
        {"twoTo53PlusTwoDouble", double(twoTo53 + 2)},
        {"tenTo16", 1e16},
        {"tenTo16Integer", qint64(10'000'000'000'000'000)},
        {"twoTo60Double", double(twoTo60)},
        {"twoTo60PlusOne", twoTo60 + 1},
        // The shortest text of 2^60 as a double: equal to it only if something reads that text as the value.
        {"twoTo60ShortText", qint64(1'152'921'504'606'847'000)},
        {"largest", std::numeric_limits<qint64>::max()},
        {"smallest", std::numeric_limits<qint64>::min()},
        {"huge", 1e300},
        {"tiny", 5e-324},
        {"notANumber", notANumber},
        {"infinity", infinity},
        {"minusInfinity", -infinity},
        {"text", "1"},
        {"yes", true},
    };
    setAll(numbers);

    // Numbers match by value whatever their kind, so 1 finds 1.0 and -0.0 finds 0. The match must
    // be exact: as a double, 2^53 + 1 would round to 2^53 and find three documents where it should
    // find one. NaN and infinity find nothing, not even the documents that hold them.
    const std::vector<std::tuple<const char*, Value, QStringList>> filters = {
        {"1", 1, {"one", "oneDouble"}},
        {"1.0", 1.0, {"one", "oneDouble"}},
        {"0", 0, {"negativeZero", "zero"}},
        {"-0.0", -0.0, {"negativeZero", "zero"}},
        {"2^53", twoTo53, {"twoTo53", "twoTo53Double"}},
        {"2^53 as a double", double(twoTo53), {"twoTo53", "twoTo53Double"}},
        {"2^53 + 1", twoTo53 + 1, {"twoTo53PlusOne"}},
        {"1e16", 1e16, {"tenTo16", "tenTo16Integer"}},
        {"10^16", qint64(10'000'000'000'000'000), {"tenTo16", "tenTo16Integer"}},
        {"2^60 as a double", double(twoTo60), {"twoTo60Double"}},
        {"2^60's short text", qint64(1'152'921'504'606'847'000), {"twoTo60ShortText"}},
        {"largest", std::numeric_limits<qint64>::max(), {"largest"}},
        {"tiny", 5e-324, {"tiny"}},
        {"NaN", notANumber, {}},
        {"infinity", infinity, {}},
        {"text is no number", "1", {"text"}},
        {"true is not 1", true, {"yes"}},
    };
    for (const auto& [name, value, expected] : filters)
        EXPECT_EQ(ids(Query(things).where("v", value)), expected) << name;

    // Booleans come before all numbers and text after them. Equal numbers are ordered by
    // identifier, so negativeZero precedes zero, and one precedes oneDouble.
    const QStringList ascending = {
        "yes", "smallest", "negativeZero", "zero", "tiny", "half", "one", "oneDouble", "twoTo53", "twoTo53Double",
        "twoTo53PlusOne", "twoTo53PlusTwoDouble", "tenTo16", "tenTo16Integer", "twoTo60Double", "twoTo60PlusOne",
        "twoTo60ShortText", "largest", "huge", "text",
        // The stored tags of NaN and the infinities order as maps do, by their stored text.
        "minusInfinity", "infinity", "notANumber"};
    EXPECT_EQ(ids(Query(things).orderBy("v")), ascending);
    // Each identifier is put in front, which turns the descending answer round so that it can be
    // compared with the ascending list.
    QStringList descending;
    for (const QString& id : ids(Query(things).orderBy("v", Direction::Descending)))
        descending.prepend(id);
    // Descending ties fall back to descending identifiers: the order read backwards is the ascending one.
    EXPECT_EQ(descending, ascending);
    // A cursor on any of them goes on exactly where it stands, big integers beside doubles included.
    const std::vector<DocumentSnapshot> ordered = query(Query(things).orderBy("v"));
    // Each document serves once as the cursor, and what follows must be the rest of the list;
    // after the last one that is nothing.
    for (size_t i = 0; i < ordered.size(); ++i)
        EXPECT_EQ(ids(Query(things).orderBy("v").startAfter(ordered[i])), ascending.mid(qsizetype(i) + 1))
            << ordered[i].id().toStdString();

    // Equal in filters does not mean equal in storage: each number must come back in the form it
    // was written in.
    for (const auto& [id, value] : numbers)
        EXPECT_EQ(stored(id), encodeDocument(Map{{"v", value}})) << id.toStdString();
}

TEST_F(EngineComparison, NullIsAValueAndAMissingFieldIsNone) {
    // One document for each kind of empty or false value, so that any two of them being confused
    // shows up in a filter. The document missing has no field v at all.
    setAll({{"null", Value()}, {"no", false}, {"zero", 0}, {"empty", ""}, {"list", List{}}, {"map", Map{}}});
    set("missing", Map{{"other", Value()}});

    const std::vector<std::tuple<const char*, Value, QStringList>> filters = {
        {"null", Value(), {"null"}},
        {"false", false, {"no"}},
        {"0", 0, {"zero"}},
        {"empty text", "", {"empty"}},
        {"empty list", List{}, {"list"}},
        {"empty map", Map{}, {"map"}},
    };
    for (const auto& [name, value, expected] : filters)
        EXPECT_EQ(ids(Query(things).where("v", value)), expected) << name;
    // The document without the field is left out of an ordering by it, in either direction, while
    // the one holding null is listed and comes first.
    EXPECT_EQ(ids(Query(things).orderBy("v")), (QStringList{"null", "no", "zero", "empty", "list", "map"}));
    EXPECT_EQ(ids(Query(things).orderBy("v", Direction::Descending)),
              (QStringList{"map", "list", "empty", "zero", "no", "null"}));
    EXPECT_EQ(stored("missing"), encodeDocument(Map{{"other", Value()}}));
}

TEST_F(EngineComparison, TextComparesByItsUtf8Bytes) {
    // Covers texts of one to four bytes a character: é begins with the byte C3, 中 with E4, ～ with
    // EF and 😀 with F0, which is also their expected order.
    const std::vector<std::pair<QString, Value>> texts = {
        {"a", "a"},
        {"B", "B"},
        {"eAcute", "é"},
        {"z", "z"},
        {"empty", ""},
        {"aa", "aa"},
        {"withNul", withControl("a", 0, "b")},
        {"withOne", withControl("a", 1, "")},
        {"cjk", "中"},
        {"fullWidthTilde", "～"},
        {"emoji", "😀"},
    };
    setAll(texts);

    // U+FF5E before U+1F600 in UTF-8, after it in UTF-16.
    EXPECT_EQ(ids(Query(things).orderBy("v")), (QStringList{"empty", "B", "a", "withNul", "withOne", "aa", "z",
                                                             "eAcute", "cjk", "fullWidthTilde", "emoji"}));
    // Searching for the text with U+0000 inside finds nothing, not even the document holding it,
    // because the stored side is cut at that character and the value sought is not.
    const std::vector<std::tuple<const char*, Value, QStringList>> filters = {
        // Text is seen up to its first U+0000, as SQLite's JSON functions see it.
        {"a", "a", {"a", "withNul"}},
        {"a NUL inside", withControl("a", 0, "b"), {}},
        {"case matters", "A", {}},
        {"U+0001", withControl("a", 1, ""), {"withOne"}},
        {"accent matters", "e", {}},
        {"é", "é", {"eAcute"}},
    };
    for (const auto& [name, value, expected] : filters)
        EXPECT_EQ(ids(Query(things).where("v", value)), expected) << name;
    // Only comparisons cut the text short; the stored form keeps everything after U+0000.
    for (const auto& [id, value] : texts)
        EXPECT_EQ(stored(id), encodeDocument(Map{{"v", value}})) << id.toStdString();

    // A cursor on text holding U+0000 lies after every text it begins with.
    const DocumentSnapshot withNul{things.child("withNul"), true, Map{{"v", withControl("a", 0, "b")}}};
    EXPECT_EQ(ids(Query(things).orderBy("v").startAfter(withNul).limit(2)), (QStringList{"withOne", "aa"}));
    // Going down from that cursor, withNul is itself still ahead, so it is returned again.
    EXPECT_EQ(ids(Query(things).orderBy("v", Direction::Descending).startAfter(withNul)),
              (QStringList{"withNul", "a", "B", "empty"}));
}

TEST_F(EngineComparison, TiesFallBackToIdentifiersInBytes) {
    // In bytes, capitals come before the underscore and the underscore before small letters: B is
    // 42, Z is 5A, _ is 5F, a is 61. A language's sorting rules would mix the cases.
    setAll({{"b1", "same"}, {"B1", "same"}, {"_1", "same"}, {"a1", "same"}, {"é", "same"}, {"Z", "same"}});
    EXPECT_EQ(ids(Query(things).orderBy("v")), (QStringList{"B1", "Z", "_1", "a1", "b1", "é"}));
    EXPECT_EQ(ids(Query(things).orderBy("v", Direction::Descending)), (QStringList{"é", "b1", "a1", "_1", "Z", "B1"}));
    // Without an order field the identifiers alone decide, by the same bytes.
    EXPECT_EQ(ids(Query(things)), (QStringList{"B1", "Z", "_1", "a1", "b1", "é"}));
}

TEST_F(EngineComparison, TimestampsKeepTheirMicroseconds) {
    const qint64 second = 1'700'000'000'000'000;
    // Three times one microsecond apart, which would fall together if either engine kept only
    // milliseconds. The plain number has the same value as t1 and must not be taken for it.
    const std::vector<std::pair<QString, Value>> times = {
        {"t0", Timestamp{second}},      {"t1", Timestamp{second + 1}}, {"t2", Timestamp{second + 2}},
        {"epoch", Timestamp{0}},        {"before", Timestamp{-1}},     {"number", second + 1},
    };
    setAll(times);
    EXPECT_EQ(ids(Query(things).where("v", Timestamp{second + 1})), QStringList{"t1"});
    EXPECT_EQ(ids(Query(things).where("v", second + 1)), QStringList{"number"});
    // The number sorts before every timestamp, even the one before the epoch, because the kind is
    // compared before the value.
    EXPECT_EQ(ids(Query(things).orderBy("v")), (QStringList{"number", "before", "epoch", "t0", "t1", "t2"}));
    for (const auto& [id, value] : times)
        EXPECT_EQ(stored(id), encodeDocument(Map{{"v", value}})) << id.toStdString();

    // The server's time of a write is the transaction's: here the installed clock's, in both.
    set("written", Map{{"at", ServerTimestamp{}}, {"nested", List{Map{{"at", ServerTimestamp{}}}}}});
    // The placeholder is replaced at any depth reached here, at the top level and in a map within
    // a list.
    EXPECT_EQ(stored("written"),
              encodeDocument(Map{{"at", clock.timestamp()}, {"nested", List{Map{{"at", clock.timestamp()}}}}}));
}

TEST_F(EngineComparison, OneOrderFieldHoldingEveryKind) {
    setAll({
        {"null", Value()},
        {"false", false},
        {"true", true},
        {"three", 3},
        {"twoAndAHalf", 2.5},
        {"time", Timestamp{5}},
        {"text", "x"},
        {"listOneTwo", List{1, 2}},
        {"listOne", List{1}},
        {"listText", List{"a"}},
        {"listOfList", List{List{}}},
        {"mapB", Map{{"b", 1}}},
        {"mapA", Map{{"a", 2}}},
        {"mapDollar", Map{{"$x", 1}}},
        {"mapTimestampKey", Map{{"$timestamp", 1}}},
        {"notANumber", notANumber},
    });
    // Lists and maps by their stored text: ["a"] < [1,2] < [1] < [[]], {"$$timestamp"...} < {"$$x"...}.
    EXPECT_EQ(ids(Query(things).orderBy("v")),
              (QStringList{"null", "false", "true", "twoAndAHalf", "three", "time", "text", "listText",
                           "listOneTwo", "listOne", "listOfList", "mapTimestampKey", "mapDollar", "notANumber", "mapA",
                           "mapB"}));
    EXPECT_EQ(ids(Query(things).orderBy("v", Direction::Descending).limit(3)),
              (QStringList{"mapB", "mapA", "notANumber"}));
    // A limit of zero gives no documents; it does not mean that there is no limit.
    EXPECT_EQ(ids(Query(things).orderBy("v").limit(0)), QStringList{});
}

TEST_F(EngineComparison, TwoOrderFieldsWithTheirOwnDirections) {
    std::vector<Write> writes;
    // Both fields mix kinds: group is x for every third document and otherwise 1 or 2, while rank
    // is 1.0 for every fourth and otherwise 1, 2 or 3.
    for (int i = 0; i < 12; ++i)
        writes.push_back({Write::Kind::Set, things.child(QStringLiteral("d%1").arg(i, 2, 10, QChar('0'))),
                          Map{{"group", i % 3 == 0 ? Value("x") : Value(i % 3)}, {"rank", i % 4 == 0 ? Value(1.0) : Value(i % 4)}}});
    write(writes);
    for (const auto& [first, second] : {std::pair{Direction::Ascending, Direction::Descending},
                                        std::pair{Direction::Descending, Direction::Ascending},
                                        std::pair{Direction::Descending, Direction::Descending}}) {
        // The order itself is judged inside query(), where PostgreSQL has to match SQLite; here
        // only the number of documents is left to check.
        const QStringList all = ids(Query(things).orderBy("group", first).orderBy("rank", second));
        EXPECT_EQ(all.size(), 12);
        // Rank 1 is found as 1.0 in d00, d04 and d08 and as 1 in d01, d05 and d09.
        EXPECT_EQ(ids(Query(things).where("rank", 1).orderBy("group", first).orderBy("rank", second)).size(), 6);
    }
}

TEST_F(EngineComparison, PagesAfterACursorCoverEverythingOnceInEveryOrder) {
    std::vector<Write> writes;
    // Many documents share a rank or a group, so pages often end between equal values, where the
    // cursor can go on correctly only by the identifier.
    for (int i = 0; i < 25; ++i)
        writes.push_back({Write::Kind::Set, things.child(QStringLiteral("p%1").arg(i, 2, 10, QChar('0'))),
                          Map{{"rank", i % 4 == 0 ? Value(double(i % 4)) : Value(i % 4)},
                              {"group", i % 3 == 0 ? Value("x") : Value(i % 3)},
                              {"note", i % 5 == 0 ? Value() : Value(i)}}});
    write(writes);

    const std::vector<std::pair<const char*, Query>> orders = {
        {"identifiers", Query(things)},
        {"rank", Query(things).orderBy("rank")},
        {"rank descending", Query(things).orderBy("rank", Direction::Descending)},
        {"rank, group descending", Query(things).orderBy("rank").orderBy("group", Direction::Descending)},
        {"group descending, rank", Query(things).orderBy("group", Direction::Descending).orderBy("rank")},
        {"note with nulls", Query(things).orderBy("note")},
        {"filtered", Query(things).where("group", "x").orderBy("rank", Direction::Descending)},
    };
    for (const auto& [name, order] : orders) {
        const QStringList whole = ids(order);
        QStringList paged;
        std::optional<DocumentSnapshot> last;
        // 25 documents make six full pages and one of a single document. The bound of 20 only ends
        // the loop if a cursor fails to move on.
        for (int page = 0; page < 20; ++page) {
            // A copy, so that the limit and cursor of one page do not carry over to the next.
            Query next = order;
            next.limit(4);
            if (last)
                next.startAfter(*last);
            const auto documents = query(next);
            for (const auto& document : documents)
                paged << document.id();
            // A page that is not full is the last. When the total is a multiple of four, as a page
            // of no documents would show, one more query is needed.
            if (documents.size() < 4)
                break;
            last = documents.back();
        }
        // Equality with the whole list rules out skipped and repeated documents as well as a
        // changed order.
        EXPECT_EQ(paged, whole) << name;
    }

    // The cursor's values are those of the snapshot given, not those stored now.
    DocumentSnapshot moved{things.child("p05"), true, Map{{"rank", 2}}};
    // The stored rank of p05 is 1, which would make p09 the next document. With the snapshot's
    // rank of 2, the answer starts at the first document of rank 2 after p05, which is p06.
    EXPECT_EQ(ids(Query(things).orderBy("rank").startAfter(moved).limit(3)), (QStringList{"p06", "p10", "p14"}));
    DocumentSnapshot withoutRank{things.child("p05"), true, Map{}};
    // A cursor lacking the order field has no place in the order, so it is refused and not treated
    // as null.
    EXPECT_EQ(refusal(Query(things).orderBy("rank").startAfter(withoutRank)), "invalid-argument");
}

TEST_F(EngineComparison, EqualityOnListsAndMapsComparesWholeValues) {
    // Includes smaller and larger neighbours of the values sought, so a test of mere containment
    // would find too much: xyz contains everything that xy holds.
    setAll({
        {"ab", List{"a", "b"}},
        {"ba", List{"b", "a"}},
        {"abc", List{"a", "b", "c"}},
        {"xy", Map{{"x", 1}, {"y", 2}}},
        {"yx", Map{{"y", 2}, {"x", 1.0}}},
        {"x", Map{{"x", 1}}},
        {"xyz", Map{{"x", 1}, {"y", 2}, {"z", 3}}},
        {"nested", List{Map{{"k", List{1, Timestamp{7}}}}}},
    });
    const std::vector<std::tuple<const char*, Value, QStringList>> filters = {
        {"list in its order", List{"a", "b"}, {"ab"}},
        {"map in any order, numbers by value", Map{{"x", 1}, {"y", 2}}, {"xy", "yx"}},
        {"a smaller map is another value", Map{{"x", 1}}, {"x"}},
        {"nested", List{Map{{"k", List{1.0, Timestamp{7}}}}}, {"nested"}},
        {"a list is no map", List{}, {}},
    };
    for (const auto& [name, value, expected] : filters)
        EXPECT_EQ(ids(Query(things).where("v", value)), expected) << name;
    // Both xy and yx match, and the limit keeps the first by identifier.
    EXPECT_EQ(ids(Query(things).where("v", Map{{"x", 1}, {"y", 2}}).limit(1)), QStringList{"xy"});
}

TEST_F(EngineComparison, CountsOfListsHoldingAValueCompareWholeValues) {
    std::vector<Write> writes;
    const auto list = [&](const QString& id, Value items) {
        writes.push_back({Write::Kind::Set, things.child(id), Map{{"items", std::move(items)}}});
    };
    // One list holding every kind at once; the short lists after it each share or nearly share one
    // of its items.
    list("everything", List{1, "1", true, Value(), Timestamp{5}, Map{{"a", 1}, {"b", 2}}, List{1, 2}, notANumber,
                            withControl("n", 0, "")});
    list("oneDouble", List{1.0});
    list("oneText", List{"1"});
    // Neither a bare text nor a map is a list, so these two documents never count, even though
    // they hold "1" and 1.
    list("notAList", "1");
    list("aMap", Map{{"0", 1}});
    list("time", List{Timestamp{6}});
    list("smallMap", List{Map{{"a", 1}}});
    list("bigNumbers", List{twoTo53 + 1, double(twoTo60)});
    // Holds a 1 in another collection, which would raise the first count from 2 to 3 if the
    // collection were ignored.
    writes.push_back({Write::Kind::Set, Path{"others", "one"}, Map{{"items", List{1}}}});
    write(writes);

    // Documents are counted, and items compare whole: 1 is found in everything and as 1.0 in
    // oneDouble, while the 1 inside the inner list [1,2] is not an item of its own. The integer
    // 2^60 finds the stored double, but 2^53 must not find 2^53 + 1.
    const std::vector<std::tuple<const char*, Value, qint64>> counts = {
        {"1", 1, 2},
        {"1.0", 1.0, 2},
        {"text 1", "1", 2},
        {"true", true, 1},
        {"null", Value(), 1},
        {"a NUL inside", withControl("n", 0, ""), 0},
        {"text up to a NUL", "n", 1},
        {"timestamp", Timestamp{5}, 1},
        {"another timestamp", Timestamp{6}, 1},
        {"a whole map, in any order", Map{{"b", 2}, {"a", 1}}, 1},
        {"a smaller map is another value", Map{{"a", 1}}, 1},
        {"a list", List{1, 2}, 1},
        {"a shorter list is another value", List{1}, 0},
        {"2^53 + 1", twoTo53 + 1, 1},
        {"2^53", twoTo53, 0},
        {"2^60", twoTo60, 1},
        {"NaN", notANumber, 0},
        {"infinity", infinity, 0},
        {"absent", 2, 0},
    };
    for (const auto& [name, value, expected] : counts)
        EXPECT_EQ(countContaining(value), expected) << name;
}

TEST_F(EngineComparison, FiltersOnIndexedFieldsFindEveryKindAndSize) {
    // A value larger than an index entry may hold.
    QString large;
    // Joins 2000 pieces of one to three base-36 digits. PostgreSQL may compress long values, and
    // because the pieces differ from one another the text cannot shrink to something small, as a
    // repeated letter would.
    for (int i = 0; i < 2000; ++i)
        large += QString::number(i * 7919 % 10007, 36);
    setAll({{"ann", "ann@example.com"}, {"number", 5}, {"list", List{"ann@example.com"}}, {"large", large},
            {"null", Value()}},
           QStringLiteral("studentEmail"));
    // The address as text must not find the list holding that address, nor the other way round,
    // and 5.0 still finds the integer 5.
    const std::vector<std::tuple<const char*, Value, QStringList>> filters = {
        {"text", "ann@example.com", {"ann"}},
        {"number", 5.0, {"number"}},
        {"list", List{"ann@example.com"}, {"list"}},
        {"large", large, {"large"}},
        {"null", Value(), {"null"}},
    };
    for (const auto& [name, value, expected] : filters)
        EXPECT_EQ(ids(Query(things).where("studentEmail", value)), expected) << name;
}

TEST_F(EngineComparison, KeysBeginningWithDollarAndKeyOrderSurviveWritesAndMerges) {
    set("tagged", Map{{"z", 1}, {"$timestamp", 5}, {"$$x", true}, {"a", Map{{"$double", "NaN"}}}});
    // These keys look like the tags of the stored form, yet they are ordinary data: $timestamp
    // with 5 must not come back as a time, nor the inner map as the number NaN.
    EXPECT_EQ(stored("tagged"),
              encodeDocument(Map{{"z", 1}, {"$timestamp", 5}, {"$$x", true}, {"a", Map{{"$double", "NaN"}}}}));

    write({{Write::Kind::Merge, things.child("tagged"), Map{{"b", 2}, {"z", 3.0}}}});
    // A merged key that exists already keeps its place and takes the new value, so z stays first,
    // while the new key b goes to the end.
    EXPECT_EQ(stored("tagged"), encodeDocument(Map{{"z", 3.0},
                                                   {"$timestamp", 5},
                                                   {"$$x", true},
                                                   {"a", Map{{"$double", "NaN"}}},
                                                   {"b", 2}}));
    // A merge into a document that does not exist creates it.
    write({{Write::Kind::Merge, things.child("fresh"), Map{{"k", 1}}}});
    EXPECT_EQ(stored("fresh"), encodeDocument(Map{{"k", 1}}));
}


TEST_F(EngineComparison, IncrementsRaiseTheSameNumbers) {
    set("counter", Map{{"whole", 5}, {"real", 0.5}, {"text", "x"}, {"big", twoTo53}, {"at", Timestamp{1}}});
    // The order of the steps shows in the stored result below, so they have to run one after
    // another on the same document.
    for (const auto& [field, by] : std::vector<std::pair<QString, qint64>>{
             {"whole", 2}, {"real", 1}, {"text", 3}, {"big", 1}, {"at", 1}, {"missing", -4}}) {
        const auto [embedded, server] = onBoth([&](DocumentRows& rows) {
            return rows.increment(things.child("counter"), Increment{field, by, Map{{"last", field}, {"when", ServerTimestamp{}}}});
        });
        // Compared as text, which puts the two returned numbers side by side in the message when
        // they differ.
        EXPECT_EQ(toText(server), toText(embedded)) << field.toStdString();
    }
    // Text and the timestamp counted as zero, giving 3 and 1. The value 2^53 + 1 shows that the
    // sum was made in integers, as a double would have stayed at 2^53. The keys last and when came
    // with the first increment and so precede missing, which came with the sixth.
    EXPECT_EQ(stored("counter"), encodeDocument(Map{{"whole", 7},
                                                    {"real", 1.5},
                                                    {"text", 3},
                                                    {"big", twoTo53 + 1},
                                                    {"at", 1},
                                                    {"last", "missing"},
                                                    {"when", clock.timestamp()},
                                                    {"missing", -4}}));
}
