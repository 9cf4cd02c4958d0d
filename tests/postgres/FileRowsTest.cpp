/*
 * Checks how files are kept as rows through PostgresRows: cut into chunks, read back, replaced,
 * listed by folder and removed. The put, read and pathsBelow helpers each run one transaction on
 * the engine, so what put stores is committed before the test goes on. Chunk rows are counted over
 * the fixture's second connection, which sees committed rows alone; the tests compare that count
 * with the sizes they stored to find chunks missing or left behind.
 */
#include "PostgresEngineTest.h"

#include "cloud/Clock.h"

#include <QRegularExpression>

using namespace cloud;
using postgres::PostgresRows;

namespace {

class StoredFiles : public PostgresEngineTest {
protected:
    StoredFile put(const QString& path, const QByteArray& bytes, const QString& uploader = "ann@example.com") {
        return transact([&](PostgresRows& rows) { return rows.putFile(path, uploader, bytes); });
    }
    QByteArray read(const QString& path) {
        return transact([&](PostgresRows& rows) { return rows.readFile(path); });
    }
    QStringList pathsBelow(const QString& folder) {
        QStringList paths;
        for (const StoredFile& file : transact([&](PostgresRows& rows) { return rows.filesBelow(folder); }))
            paths << file.path;
        return paths;
    }
    // Counts the chunks of all files together, so the numbers expected below are sums over
    // everything a test has stored.
    qint64 chunks() { return countRows("SELECT count(*) FROM file_chunks"); }

    static QByteArray patterned(qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        // i * 131 alone repeats every 256 bytes, so chunks of a multiple of 256 bytes would all be
        // equal and a swapped order would go unseen. i / 4099 shifts the pattern: byte 3 is 393 &
        // 0xff = 137, and byte 4099 is 138 where it would have been 137 again.
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 131 + i / 4099) & 0xff);
        return bytes;
    }

    // The clock stands still, so storedAtMicros can be compared exactly. It is declared before the
    // ScopedClock built from it, and so is made first and destroyed last.
    FixedClock clock{1'700'000'000'000'000};
    ScopedClock installed{clock};
};

} // namespace

TEST_F(StoredFiles, ALargeFileIsStoredInChunksAndReadBackWhole) {
    const QByteArray bytes = patterned(3 * postgres::PostgresRows::chunkBytes + 12345);
    const StoredFile stored = put("students/ann/documents/cv.pdf", bytes);
    EXPECT_EQ(stored.size, bytes.size());
    EXPECT_EQ(stored.uploader, "ann@example.com");
    EXPECT_EQ(stored.storedAtMicros, clock.nowMicros());
    // Three full chunks and one with the remaining 12345 bytes.
    EXPECT_EQ(chunks(), 4);
    EXPECT_EQ(countRows("SELECT max(length(bytes)) FROM file_chunks"), postgres::PostgresRows::chunkBytes);
    EXPECT_EQ(read("students/ann/documents/cv.pdf"), bytes);

    const auto found = transact([](PostgresRows& rows) { return rows.file("students/ann/documents/cv.pdf"); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->downloadToken, stored.downloadToken);
    EXPECT_EQ(found->size, bytes.size());
}

TEST_F(StoredFiles, EmptyAndExactChunkSizesReadBack) {
    const qsizetype chunk = postgres::PostgresRows::chunkBytes;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), chunk, 2 * chunk}) {
        // Each size gets a path of its own; a shared path would replace the file before it and
        // lower the chunk count below.
        const QString path = QStringLiteral("sizes/%1").arg(size);
        put(path, patterned(size));
        EXPECT_EQ(read(path), patterned(size)) << size;
    }
    // No chunk for the empty file, one for one byte or one chunk's worth, two for two.
    EXPECT_EQ(chunks(), 4);
    // A path never stored is told apart from an empty file: reading it throws, while looking up
    // its row gives an empty result.
    EXPECT_EQ(failureCodeOf([&] { read("sizes/none"); }), "not-found");
    EXPECT_FALSE(transact([](PostgresRows& rows) { return rows.file("sizes/none"); }));
}

TEST_F(StoredFiles, StoringAgainReplacesTheBytesAndTheToken) {
    // The first version fills three chunks and the second one, so a count of 1 at the end shows
    // that no chunk of the first is left.
    const StoredFile first = put("a/file", patterned(2 * postgres::PostgresRows::chunkBytes + 1));
    const StoredFile second = put("a/file", "small", "");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32,}$").match(first.downloadToken).hasMatch()) << first.downloadToken.toStdString();
    EXPECT_NE(second.downloadToken, first.downloadToken);
    EXPECT_EQ(second.uploader, "");
    EXPECT_EQ(read("a/file"), "small");
    EXPECT_EQ(chunks(), 1);
    EXPECT_EQ(transact([](PostgresRows& rows) { return rows.file("a/file"); })->downloadToken,
              second.downloadToken);
}

TEST_F(StoredFiles, AFileIsSeenByOthersOnlyWhenItsTransactionCommits) {
    // A second engine on the same database plays the other client. Its first calls run inside the
    // open transaction of the fixture's engine, when the rows are written but not yet committed.
    postgres::PostgresEngine other(database.connectionString());
    transact([&](PostgresRows& rows) {
        rows.putFile("a/file", "", patterned(postgres::PostgresRows::chunkBytes + 1));
        EXPECT_FALSE(other.transact([](PostgresRows& theirs) { return theirs.file("a/file"); }));
        EXPECT_EQ(other.transact([](PostgresRows& theirs) { return theirs.filesBelow("a"); }).size(), 0u);
    });
    EXPECT_EQ(other.transact([](PostgresRows& theirs) { return theirs.readFile("a/file"); }).size(),
              postgres::PostgresRows::chunkBytes + 1);
}

TEST_F(StoredFiles, AFolderIsAPrefixTakenLiterally) {
    // Each near miss tests one rule: aXb would match a_b if _ were a LIKE wildcard, a_b2 if the
    // slash were left out, A_b if case were ignored, and the file a_b is not below itself.
    for (const char* path : {"a_b/one", "a_b/sub/two", "aXb/three", "a_b2/four", "a_b", "a%b/five", "A_b/six"})
        put(path, path);
    EXPECT_EQ(pathsBelow("a_b"), (QStringList{"a_b/one", "a_b/sub/two"}));
    EXPECT_EQ(pathsBelow("a%b"), QStringList{"a%b/five"});
    EXPECT_EQ(pathsBelow("a"), QStringList{});

    transact([](PostgresRows& rows) { rows.removeFolder("a_b"); });
    EXPECT_EQ(pathsBelow("a_b"), QStringList{});
    QStringList left;
    for (const char* path : {"a_b/one", "a_b/sub/two", "aXb/three", "a_b2/four", "a_b", "a%b/five", "A_b/six"})
        if (transact([&](PostgresRows& rows) { return rows.file(path); }))
            left << path;
    EXPECT_EQ(left, (QStringList{"aXb/three", "a_b2/four", "a_b", "a%b/five", "A_b/six"}));
    // Seven files of one chunk each, less the two removed.
    EXPECT_EQ(chunks(), 5);
}

TEST_F(StoredFiles, RemovingAFileTakesItsChunks) {
    put("a/big", patterned(2 * postgres::PostgresRows::chunkBytes + 1));
    put("a/kept", "kept");
    EXPECT_TRUE(transact([](PostgresRows& rows) { return rows.removeFile("a/big"); }));
    // Removing a file that is gone is no failure: the call reports it with false.
    EXPECT_FALSE(transact([](PostgresRows& rows) { return rows.removeFile("a/big"); }));
    EXPECT_EQ(chunks(), 1);
    EXPECT_EQ(read("a/kept"), "kept");
}
