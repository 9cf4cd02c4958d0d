/*
 * Tests counting documents by a value in a list, raising a number in one write, and removing a
 * folder of stored files. The fixture fills one collection, and places just beside it, with values
 * of mixed kinds; the count cases are read against that data, while the increment tests use
 * documents in another collection. Failures are compared by error code, and after a refused
 * increment or removal the stored data is looked at again to show that it is unchanged.
 */
#include "TempDataDir.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"

#include <QDir>
#include <QFile>

using namespace cloud;

namespace {

class CountAndIncrementTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBatch batch;
        batch.set(docs.child("d1"), Map{{"tags", List{"a", "b"}}, {"n", List{1, true}}});
        batch.set(docs.child("d2"), Map{{"tags", List{"b", "A"}}, {"n", List{1.0, Timestamp{5}}}});
        // d3 has "a" as plain text rather than in a list, so it must stay out of the count for
        // "a"; its "1" is text and must not meet the number 1.
        batch.set(docs.child("d3"), Map{{"tags", "a"}, {"n", List{"1", Value(), List{"x"}}}});
        batch.set(docs.child("d4"), Map{{"tags", List{}}});
        // d5 lies in a sub-collection of d1 and d6 in another collection, so neither may count for
        // things.
        batch.set(Path{"things", "d1", "inner", "d5"}, Map{{"tags", List{"a"}}});
        batch.set(Path{"others", "d6"}, Map{{"tags", List{"a"}}});
        await(db.commit(batch));
    }

    qint64 count(const QString& field, Value value) {
        return await(db.countContaining({docs, field, value}));
    }

    QString failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const CloudError& error) {
            return error.code();
        }
        return "no error";
    }

    // Members are built in this order and destroyed in reverse, so the backend goes before its
    // folder object, and db does not outlive what it refers to.
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.open();
    EmbeddedDatabase& db = backend->database();
    const Path docs{"things"};
};

} // namespace

TEST_F(CountAndIncrementTest, ACountHoldsOnlyListsThatHoldTheValueWithTheFiltersKinds) {
    // Traced against SetUp: "a" is in the lists of d1, d5 and d6, but only d1 lies in things, so
    // 1. The number 1 meets the integer in d1 and the 1.0 in d2, so 2, while "1" is found only in
    // d3 and true only in d1.
    const std::vector<std::tuple<const char*, QString, Value, qint64>> cases = {
        {"text in lists of this collection only", "tags", "a", 1},
        {"case counts", "tags", "A", 1},
        {"held by two", "tags", "b", 2},
        {"no list holds it", "tags", "c", 0},
        {"integer meets double", "n", 1, 2},
        {"double meets integer", "n", 1.0, 2},
        {"text is not a number", "n", "1", 1},
        {"true is not 1", "n", true, 1},
        {"null", "n", Value(), 1},
        {"a timestamp", "n", Timestamp{5}, 1},
        {"a list inside the list", "n", List{"x"}, 1},
        {"a missing field", "other", "a", 0},
    };
    for (const auto& [name, field, value, expected] : cases)
        EXPECT_EQ(count(field, value), expected) << name;
    EXPECT_EQ(failure([&] { count("tags\") OR 1=1 --", "a"); }), "invalid-argument");
    // The placeholder has no value until a write commits, so there is nothing to compare it with.
    EXPECT_EQ(failure([&] { count("tags", ServerTimestamp{}); }), "invalid-argument");
}

TEST_F(CountAndIncrementTest, AnIncrementRaisesTheNumberAndMergesInOneWrite) {
    const Path post{"posts", "p1"};
    await(db.set(post, Map{{"text", "hello"}, {"reportCount", 2}}));
    FixedClock clock{1'000'000};
    ScopedClock scoped{clock};
    // The third part is merged in the same write as the new number, so updatedAt and reportCount
    // cannot come apart.
    Increment report{"reportCount", 1, Map{{"updatedAt", ServerTimestamp{}}}};
    EXPECT_EQ(await(db.increment(post, report)), Value(3));
    EXPECT_EQ(await(db.increment(post, report)), Value(4));
    const Map stored = await(db.get(post)).data;
    EXPECT_EQ(stored["text"], Value("hello"));
    EXPECT_EQ(stored["reportCount"], Value(4));
    EXPECT_EQ(stored["reportCount"].kind(), Value::Kind::Integer);
    EXPECT_EQ(stored["updatedAt"], Value(Timestamp{1'000'000}));

    // A missing number or one of another kind starts from 0; a double stays a double.
    await(db.set(post, Map{{"reportCount", "many"}, {"score", 1.5}}));
    EXPECT_EQ(await(db.increment(post, Increment{"reportCount", 1})), Value(1));
    EXPECT_EQ(await(db.increment(post, Increment{"missing", -2})), Value(-2));
    EXPECT_EQ(await(db.increment(post, Increment{"score", 2})).kind(), Value::Kind::Double);

    // Nothing is made where there is no document, and an overflow changes nothing.
    EXPECT_EQ(failure([&] { await(db.increment(Path{"posts", "none"}, report)); }), "not-found");
    EXPECT_FALSE(await(db.get(Path{"posts", "none"})).exists);
    // One more would pass the largest qint64; the call must fail instead of wrapping round to a
    // negative number.
    await(db.set(post, Map{{"reportCount", std::numeric_limits<qint64>::max()}}));
    EXPECT_EQ(failure([&] { await(db.increment(post, report)); }), "invalid-argument");
    EXPECT_EQ(await(db.get(post)).data["reportCount"], Value(std::numeric_limits<qint64>::max()));
}

TEST_F(CountAndIncrementTest, IncrementsFromTwoBackendsOnOneFolderAllCount) {
    const Path post{"posts", "p1"};
    await(db.set(post, Map{{"reportCount", 0}}));
    auto other = folder.open();
    std::vector<QCoro::Task<Value>> running;
    for (int i = 0; i < 20; ++i) {
        // The tasks are collected without waiting, so both backends have increments pending on one
        // number. If the read and the write were separate steps, two could start from the same
        // value and the sum would stay below 40.
        running.push_back(db.increment(post, Increment{"reportCount", 1}));
        running.push_back(other->database().increment(post, Increment{"reportCount", 1}));
    }
    for (QCoro::Task<Value>& task : running)
        await(std::move(task));
    EXPECT_EQ(await(db.get(post)).data["reportCount"], Value(40));
}

TEST_F(CountAndIncrementTest, TheFaultSwitchStopsAnIncrement) {
    const Path post{"posts", "p1"};
    await(db.set(post, Map{{"reportCount", 5}}));
    // Set after the document is stored, so the increment is the first write it counts.
    EmbeddedOwner(*backend).failNthWrite(1);
    EXPECT_EQ(failure([&] { await(db.increment(post, Increment{"reportCount", 1})); }), "aborted");
    EXPECT_EQ(await(db.get(post)).data["reportCount"], Value(5));
}

TEST(StorageFolder, RemovesEverythingBelowItAndNothingBeside) {
    TempDataDir folder;
    auto backend = folder.open();
    EmbeddedStorage& storage = backend->storage();
    for (const char* path :
         {"students/ann@example.com/documents/cv.pdf", "students/ann@example.com/documents/old.pdf",
          "students/ann@example.com/direct_messages/1-a.png", "students/ann@example.com.old/documents/cv.pdf",
          "students/bob@example.com/documents/cv.pdf"})
        await(storage.put(path, "bytes"));
    const QString root = storage.root();

    await(storage.removeFolder("students/ann@example.com"));
    EXPECT_FALSE(QDir(root + "/students/ann@example.com").exists());
    EXPECT_TRUE(QFile::exists(root + "/students/ann@example.com.old/documents/cv.pdf"));
    EXPECT_TRUE(QFile::exists(root + "/students/bob@example.com/documents/cv.pdf"));
    // Gone already: nothing to do.
    await(storage.removeFolder("students/ann@example.com"));
    await(storage.removeFolder("students/carl@example.com/documents"));

    auto failure = [&](const QString& path) -> QString {
        try {
            await(storage.removeFolder(path));
        } catch (const CloudError& error) {
            return error.code();
        }
        return "no error";
    };
    EXPECT_EQ(failure("students/bob@example.com/documents/cv.pdf"), "invalid-argument") << "a file";
    // From students, two steps up lead above the storage root.
    EXPECT_EQ(failure("students/../.."), "invalid-argument");
    EXPECT_EQ(failure("students//x"), "invalid-argument");
    // An empty path would name the root itself, and with it every stored file.
    EXPECT_EQ(failure(""), "invalid-argument");
    EXPECT_TRUE(QFile::exists(root + "/students/bob@example.com/documents/cv.pdf"));
}

TEST(StorageFolder, NeverFollowsALink) {
    TempDataDir folder;
    auto backend = folder.open();
    EmbeddedStorage& storage = backend->storage();
    await(storage.put("students/bob@example.com/documents/cv.pdf", "bytes"));
    QTemporaryDir outside;
    ASSERT_TRUE(QFile(outside.filePath("keep.txt")).open(QIODevice::WriteOnly));
    const QString root = storage.root();
    // This link is the very folder named in the call, while the next one lies inside a folder
    // being removed: the first is refused, the second is deleted as a link.
    ASSERT_TRUE(QFile::link(outside.path(), root + "/students/linked"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/students/bob@example.com/documents/inner"));

    try {
        await(storage.removeFolder("students/linked"));
        FAIL() << "a folder reached through a link is refused";
    } catch (const CloudError& error) {
        EXPECT_EQ(error.code(), "permission-denied");
    }
    // A link below the folder goes, what it points at stays.
    await(storage.removeFolder("students/bob@example.com"));
    EXPECT_FALSE(QDir(root + "/students/bob@example.com").exists());
    EXPECT_TRUE(QFile::exists(outside.filePath("keep.txt")));
}
