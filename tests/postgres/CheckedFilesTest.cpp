/*
 * Runs CheckedFiles over two stores of files, a folder with a SQLite table and PostgreSQL rows,
 * and expects the same answers from both. Calls made through as() pass a check that records each
 * request and, when refuse is set, throws; stored() and the plain rows() go round the check to
 * look at the store itself. The cases cover the life of a file, what the check is told, refusals
 * that must leave no trace, the bounds of a folder's removal, and paths turned down before the
 * check is asked.
 */
#include "PostgresEngineTest.h"

#include "cloud/CheckedFiles.h"
#include "cloud/FolderFiles.h"
#include "cloud/Sqlite.h"

#include <QTemporaryDir>

using namespace cloud;
using Operation = FileRequest::Operation;

namespace {

constexpr const char* ann = "ann@example.com";
constexpr const char* lee = "lee@velmora.example";
const QString cv = QStringLiteral("students/ann@example.com/documents/cv.pdf");

// A request as the check saw it, with the bytes it was shown.
struct Seen {
    Operation operation;
    QString path;
    // Filled for a put only; reads and removals show the check no bytes.
    std::optional<QByteArray> bytes;
    // Nothing means that no stored file was reported, while an empty string means a file whose
    // uploader is unknown. The two must stay distinct.
    std::optional<QString> storedBy;

    bool operator==(const Seen&) const = default;
};

// gtest finds this operator through the namespace of Seen and uses it to print readable values
// when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    out << int(seen.operation) << ' ' << seen.path.toStdString() << " bytes "
        << (seen.bytes ? seen.bytes->toStdString() : "(none)") << " stored by "
        << (seen.storedBy ? seen.storedBy->toStdString() : "(no file)");
    return out;
}

// Every case runs the core over the data folder's files (a storage folder and its SQLite table in a
// temporary folder) and over PostgreSQL's rows: both must serve the same calls the same way.
class CheckedFilesOfBothEngines : public ::testing::TestWithParam<const char*> {
protected:
    CheckedFilesOfBothEngines() { FolderFiles::createSchema(sqlite_); }

    template <class Work> auto rows(const Work& work) -> std::invoke_result_t<const Work&, FileRows&> {
        if (GetParam() == std::string("folder")) {
            // Made anew for each call, so nothing carries over between calls except what is in the
            // folder and the table.
            FolderFiles files(sqlite_, folder_.filePath("storage"));
            return work(static_cast<FileRows&>(files));
        }
        return postgres_.call(
            [&](postgres::PostgresRows& files) { return work(static_cast<FileRows&>(files)); });
    }
    // The work with the core over the rows of one call, made by the uploader; every request the check
    // sees is recorded, and refused when `refuse` is set.
    template <class Work>
    auto as(const QString& uploader, const Work& work) -> std::invoke_result_t<const Work&, CheckedFiles&> {
        const FileCheck check = [this](const FileRequest& request) {
            // Recorded before the refusal, so refused requests show up as well. The bytes are
            // copied because the record outlives the request.
            seen.push_back(Seen{request.operation, request.path,
                                request.bytes ? std::optional<QByteArray>(*request.bytes) : std::nullopt,
                                request.storedBy});
            if (refuse)
                throw permissionDenied();
        };
        return rows([&](FileRows& files) {
            // Works directly on the rows of the surrounding call, so it must not be kept after the
            // work returns.
            CheckedFiles checked(files, uploader, check);
            return work(checked);
        });
    }
    void put(const QString& uploader, const QString& path, const QByteArray& bytes) {
        as(uploader, [&](CheckedFiles& files) { files.put(path, bytes); });
    }
    // Goes through the check as lee, so it adds to seen and throws while refuse is set.
    QByteArray read(const QString& path) {
        return as(lee, [&](CheckedFiles& files) { return files.read(path); });
    }
    // Asks the rows directly, so it neither adds to seen nor depends on refuse.
    std::optional<StoredFile> stored(const QString& path) {
        return rows([&](FileRows& files) { return files.file(path); });
    }
    // Each file below the folder as "path by uploader: bytes".
    QStringList below(const QString& folder) {
        QStringList shown;
        // The list is complete, and its call over, before the loop starts; each read() then makes
        // a call of its own. Since those reads pass the check, refuse must be off here.
        for (const StoredFile& file : rows([&](FileRows& files) { return files.filesBelow(folder); }))
            shown << file.path + " by " + file.uploader + ": " + read(file.path);
        return shown;
    }

    std::vector<Seen> seen;
    bool refuse = false;

private:
    QTemporaryDir folder_;
    SqliteConnection sqlite_{folder_.filePath("velmora.db")};
    PostgresTestDatabase database_;
    postgres::PostgresEngine postgres_{database_.connectionString()};
};

INSTANTIATE_TEST_SUITE_P(, CheckedFilesOfBothEngines, ::testing::Values("folder", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

TEST_P(CheckedFilesOfBothEngines, AFileIsStoredReadReplacedAndRemoved) {
    put(ann, cv, "%PDF-1.7 first");
    EXPECT_EQ(read(cv), "%PDF-1.7 first");
    const StoredFile first = as(ann, [](CheckedFiles& files) { return files.download(cv); });
    EXPECT_EQ(first.path, cv);
    // "%PDF-1.7 first" is 8 + 1 + 5 = 14 bytes.
    EXPECT_EQ(first.size, 14);
    EXPECT_EQ(first.uploader, ann);

    // Replaced whole, and by whoever stored it last.
    put(lee, cv, "%PDF-1.7 v2");
    // The new content is 11 bytes, three shorter than the old, so a store that wrote over the
    // start of the file would leave a tail that shows here.
    EXPECT_EQ(read(cv), "%PDF-1.7 v2");
    EXPECT_EQ(stored(cv)->uploader, lee);
    EXPECT_EQ(stored(cv)->size, 11);

    as(lee, [](CheckedFiles& files) { files.remove(cv); });
    EXPECT_FALSE(stored(cv));
    EXPECT_EQ(below("students"), QStringList{});
    // The common type drops the results of read and download, so all three calls fit one list and
    // one expectation.
    for (const auto& call : std::vector<std::function<void(CheckedFiles&)>>{
             [](CheckedFiles& files) { files.read(cv); },
             [](CheckedFiles& files) { files.download(cv); },
             [](CheckedFiles& files) { files.remove(cv); },
         })
        EXPECT_EQ(failureOf([&] { as(lee, call); }), "not-found: No file is stored at that path.");

    // An empty file is a file.
    put("", cv, "");
    EXPECT_EQ(read(cv), "");
    // An unknown uploader is kept as empty text, and the file still counts as stored.
    EXPECT_EQ(stored(cv)->uploader, "");
}

TEST_P(CheckedFilesOfBothEngines, TheCheckSeesEachCallWithTheFileStoredThen) {
    const QString other = QStringLiteral("students/ann@example.com/documents/other.pdf");
    put("", other, "by the owner");
    // Drops the request made by the setup, though the loop below also clears before each row.
    seen.clear();
    struct Row {
        std::function<void(CheckedFiles&)> call;
        Seen expected;
    };
    // The rows run in order and build on each other: the first put finds no file and the second
    // finds ann's. After other is removed, reading it reports no file, and removing the folder
    // takes cv with it, so the last removal finds none either.
    const Row table[] = {
        {[](CheckedFiles& files) { files.put(cv, "one"); }, {Operation::Put, cv, "one", std::nullopt}},
        {[](CheckedFiles& files) { files.put(cv, "two"); }, {Operation::Put, cv, "two", QString(ann)}},
        {[](CheckedFiles& files) { files.read(cv); }, {Operation::Read, cv, std::nullopt, QString(ann)}},
        {[](CheckedFiles& files) { files.download(cv); }, {Operation::Read, cv, std::nullopt, QString(ann)}},
        // A file the backend does not know the uploader of is there, stored by "".
        {[&](CheckedFiles& files) { files.remove(other); },
         {Operation::Delete, other, std::nullopt, QString()}},
        {[&](CheckedFiles& files) { files.read(other); },
         {Operation::Read, other, std::nullopt, std::nullopt}},
        {[](CheckedFiles& files) { files.removeFolder("students/ann@example.com"); },
         {Operation::DeleteFolder, "students/ann@example.com", std::nullopt, std::nullopt}},
        {[](CheckedFiles& files) { files.remove(cv); }, {Operation::Delete, cv, std::nullopt, std::nullopt}},
    };
    for (const Row& row : table) {
        seen.clear();
        // Some rows fail with not-found because their file is gone by then. That is expected here:
        // the check is asked first, and only what it saw matters.
        try {
            as(ann, row.call);
        } catch (const CloudError&) {
        }
        // Exactly one request per call, also for a folder with files below it: the check is asked
        // about the folder, not about each file.
        ASSERT_EQ(seen.size(), 1u) << row.expected;
        EXPECT_EQ(seen[0], row.expected);
    }
}

TEST_P(CheckedFilesOfBothEngines, ARefusedCallChangesNothing) {
    put(ann, cv, "%PDF-1.7 hers");
    put(ann, "students/ann@example.com/direct_messages/1-a.png", "png");
    // Taken while refuse is still off, since below() reads the files through the check.
    const QStringList before = below("students");
    refuse = true;
    // Covers replacing a file, adding one beside it, adding one under a new folder, both kinds of
    // reading, and removal at three depths.
    const std::function<void(CheckedFiles&)> calls[] = {
        [](CheckedFiles& files) { files.put(cv, "%PDF-1.7 forged"); },
        [](CheckedFiles& files) { files.put("students/ann@example.com/documents/new.pdf", "%PDF-1.7 new"); },
        [](CheckedFiles& files) { files.put("students/bob@example.com/documents/cv.pdf", "%PDF-1.7 new"); },
        [](CheckedFiles& files) { files.read(cv); },
        [](CheckedFiles& files) { files.download(cv); },
        [](CheckedFiles& files) { files.remove(cv); },
        [](CheckedFiles& files) { files.removeFolder("students/ann@example.com"); },
        [](CheckedFiles& files) { files.removeFolder("students"); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(failureOf([&] { as(lee, call); }),
                  "permission-denied: Missing or insufficient permissions.");
    // Must be reset before below() can read again.
    refuse = false;
    EXPECT_EQ(below("students"), before);
    // Spelling the list out guards against a comparison of two equally wrong or empty snapshots.
    EXPECT_EQ(before,
              (QStringList{"students/ann@example.com/direct_messages/1-a.png by ann@example.com: png",
                           "students/ann@example.com/documents/cv.pdf by ann@example.com: %PDF-1.7 hers"}));
}

TEST_P(CheckedFilesOfBothEngines, AFolderRemovesEverythingBelowItAndNothingBeside) {
    // Two of the paths merely begin with the folder's name, continuing with ".old" and "X". A
    // removal by bare prefix, without the slash after the folder, would take them too.
    for (const char* path :
         {"students/ann@example.com/documents/cv.pdf", "students/ann@example.com/direct_messages/1-a.png",
          "students/ann@example.com.old/documents/cv.pdf", "students/bob@example.com/documents/cv.pdf",
          "students/ann@example.comX"})
        put(ann, path, "bytes");
    as(lee, [](CheckedFiles& files) { files.removeFolder("students/ann@example.com"); });
    EXPECT_EQ(below("students"),
              (QStringList{"students/ann@example.com.old/documents/cv.pdf by ann@example.com: bytes",
                           "students/ann@example.comX by ann@example.com: bytes",
                           "students/bob@example.com/documents/cv.pdf by ann@example.com: bytes"}));
    // Gone already, or never there: nothing to do.
    as(lee, [](CheckedFiles& files) { files.removeFolder("students/ann@example.com"); });
    as(lee, [](CheckedFiles& files) { files.removeFolder("students/carl@example.com/documents"); });
    // A path that names a file is refused, not treated as an empty folder, and the file has to
    // survive the attempt.
    EXPECT_EQ(failureOf([&] {
                  as(lee, [](CheckedFiles& files) {
                      files.removeFolder("students/bob@example.com/documents/cv.pdf");
                  });
              }),
              "invalid-argument: The storage path names a file.");
    EXPECT_TRUE(stored("students/bob@example.com/documents/cv.pdf"));
    // A file put back under a removed folder has its own uploader, not a stale one.
    put(lee, cv, "again");
    EXPECT_EQ(stored(cv)->uploader, lee);
}

TEST_P(CheckedFilesOfBothEngines, PathsThatAreNotAllowedAreRefusedBeforeTheCheck) {
    // Covers paths that could leave the storage folder or be read in two ways. An empty path is a
    // single empty segment, and "students/" ends in one.
    const QString segment =
        "invalid-argument: A path segment is empty or holds a character that is not allowed.";
    // Covers names that look like something else. After U+202E text is shown right to left, so
    // "cv", that character and "fdp.exe" appear as "cvexe.pdf"; U+200B has no width at all. The
    // space rule holds for folder segments as well as for the file name.
    const QString deceptive =
        "invalid-argument: A stored file's name may not hide or reverse characters, nor "
        "begin or end with a space.";
    const std::pair<QString, QString> table[] = {
        {"../outside.txt", segment},
        {"students/../../outside.txt", segment},
        {"/etc/passwd", segment},
        {"students//double", segment},
        {"students\\..\\outside", segment},
        {QString("students/a") + QChar(0) + "b", segment},
        {"students/./here", segment},
        {"", segment},
        {"students/", segment},
        {QString("students/ann@example.com/documents/cv") + QChar(0x202E) + "fdp.exe", deceptive},
        {"students/ann@example.com/documents/cv.pdf ", deceptive},
        {QString("students/ann@example.com/documents/cv") + QChar(0x200B) + ".pdf", deceptive},
        {"students/ann@example.com /documents/cv.pdf", deceptive},
    };
    for (const auto& [path, failure] : table) {
        // Each path goes through all five calls, so no operation can skip the test of the path.
        const std::function<void(CheckedFiles&)> calls[] = {
            [&](CheckedFiles& files) { files.put(path, "x"); },
            [&](CheckedFiles& files) { files.read(path); },
            [&](CheckedFiles& files) { files.download(path); },
            [&](CheckedFiles& files) { files.remove(path); },
            [&](CheckedFiles& files) { files.removeFolder(path); },
        };
        for (const auto& call : calls)
            EXPECT_EQ(failureOf([&] { as(ann, call); }), failure) << path.toStdString();
    }
    // The check records every request it gets, so an empty list proves that the paths were refused
    // before it was asked.
    EXPECT_TRUE(seen.empty());
    // Asked of the rows themselves, to show that none of the refused puts stored anything under
    // the folder.
    EXPECT_EQ(rows([](FileRows& files) { return files.filesBelow("students"); }).size(), 0u);
}
