/*
 * Drives importCourseFile from the picked file to its outcome and checks four traces of it: the
 * messages shown, the store's courses in memory, the documents in the backend and the recorded app
 * errors. The fixture seeds the backend, loads the store from it and swaps the file picker for a
 * fake that answers with a prepared file, so a test sets the pick first and starts the import
 * after. Files whose content cannot be imported end in a single message, wrong encodings and
 * failed writes end in an exception, and a pick without bytes ends in silence. Fixed sample files,
 * byte strings and generated large files serve as input.
 */
#include "StaffPageFixture.h"

#include "cloud/Json.h"
#include "staff/CourseFileImport.h"
#include "store/CatalogImport.h"
#include "ui/Services.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

using cloud::Path;
using records::Course;
using records::University;

namespace {

// The ids are both the document keys in the seeded paths and the keys for universityById, so the
// two uses must stay equal.
const QString oxfordId = QStringLiteral("university-of-oxford");
const QString cambridgeId = QStringLiteral("university-of-cambridge");

// COURSE_FILES_DIR has to be defined by the build as a string literal, because it is joined to the
// slash by literal concatenation.
QString courseFile(const char* name) {
    return QStringLiteral(COURSE_FILES_DIR "/") + QString::fromUtf8(name);
}

// Level, duration and fee are the same for each seeded course; name and summary vary because the
// tests tell courses apart by name and recognise a replaced one by its summary.
Course course(const QString& name, const QString& summary) {
    Course made;
    made.name = name;
    made.level = QStringLiteral("Undergraduate");
    made.duration = QStringLiteral("3 years");
    made.fee = QStringLiteral("GBP 9,250");
    made.summary = summary;
    return made;
}

// Returns a copy of the first course whose name matches exactly, case included, so the result
// stays usable after the university passed in is gone.
std::optional<Course> courseNamed(const University& university, const QString& name) {
    for (const Course& c : university.courses)
        if (c.name == name)
            return c;
    return std::nullopt;
}

// A picked file that hands over bytes held in memory.
ui::PickedFile pickedBytes(const QByteArray& bytes, std::optional<qint64> reportedSize = std::nullopt) {
    // The reported size is separate from the bytes, so a file can claim 10 bytes and deliver more.
    // A read hands over at most limit + 1 bytes: with a limit of 100, getting 101 back tells the
    // reader that the file is too long without loading the rest. The lambda keeps its own copy of
    // the bytes, so the pick can outlive the argument.
    return ui::PickedFile{
        QStringLiteral("courses"), reportedSize.value_or(bytes.size()),
        [bytes](qint64 limit) -> std::optional<QByteArray> { return bytes.left(limit + 1); }};
}

// The staff window over a catalogue of two published universities, Oxford with one course and Cambridge
// with another, and a card showing Oxford on the page stack. The picker hands over nextPick and records
// what it was asked; whilePicking runs while it is open.
class CourseFileImportTest : public StaffPageFixture {
protected:
    // An empty value stands for a cancelled picker. The fake copies it out and leaves it set, so
    // one assignment can serve several imports in a row.
    std::optional<ui::PickedFile> nextPick;
    std::function<void()> whilePicking;
    QStringList captions;
    QStringList filters;
    // Copies the current services and replaces only pickFile, leaving the others as they were. The
    // fake reaches into this fixture, so the member is declared after the fields the fake uses:
    // they are built before it and destroyed after it.
    ui::ScopedServices picker{[this] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [this](QWidget*, const QString& caption,
                               const QString& filter) -> std::optional<ui::PickedFile> {
            captions << caption;
            filters << filter;
            // Runs before the pick is returned, so the import continues in whatever state the hook
            // left behind. It is empty by default, and calling an empty std::function would throw.
            if (whilePicking)
                whilePicking();
            return nextPick;
        };
        return fake;
    }()};
    QWidget* card = nullptr;

    void SetUp() override {
        StaffPageFixture::SetUp();
        signInStaff(adminEmail);
        const struct {
            QString id;
            QString name;
            Course course;
        } catalogue[] = {
            {oxfordId, QStringLiteral("University of Oxford"),
             course(QStringLiteral("BSc Zoology"), "Animals.")},
            {cambridgeId, QStringLiteral("University of Cambridge"),
             course(QStringLiteral("BA History"), "The past.")},
        };
        for (const auto& university : catalogue) {
            seed(Path{"universities", university.id},
                 cloud::Map{{"name", university.name}, {"city", "Somewhere"}, {"isPublished", true}});
            // The slug is the document key, so an imported course with the same name lands on the
            // same document: BSc Zoology is kept under bsc-zoology, and importing it again
            // replaces it instead of adding a second.
            seed(Path{"universities", university.id, "courses", university.course.slug()},
                 university.course.toMap());
        }
        // Seeding writes to the backend, so the store has to load afterwards to know the two
        // universities.
        await(store->loadCatalogFromCloud());
        // oxford() and courseNames() dereference the lookup without a check, so setup stops here
        // if the load did not bring Oxford in.
        ASSERT_TRUE(store->universityById(oxfordId));
        card = open(new QWidget);
    }

    // Reads the store at each call and returns a copy, so a value taken before an import does not
    // show what the import changed.
    University oxford() const { return *store->universityById(oxfordId); }

    QStringList courseNames(const QString& universityId) const {
        QStringList names;
        const University university = *store->universityById(universityId);
        for (const Course& c : university.courses)
            names << c.name;
        return names;
    }
    std::optional<Course> loadedCourse(const QString& name) const { return courseNamed(oxford(), name); }
    // Counts the documents in the backend, not the store's list, so a test can tell a course that
    // was written from one that is merely in memory.
    qint64 storedCourses(const QString& universityId) {
        return owner().count(Path{"universities", universityId, "courses"});
    }

    // Runs the import of the card's button to its end and answers the messages it showed.
    QStringList import(std::optional<ui::PickedFile> file, CourseFileFormat format) {
        nextPick = std::move(file);
        // Messages pile up over the whole test. Remembering the count lets mid() return those of
        // this import alone, and an empty list if it showed none.
        const qsizetype before = messages().size();
        await(importCourseFile(card, oxford(), format));
        // Lets outstanding work finish before the messages are read, so that a late one is still
        // counted.
        settle();
        return messages().mid(before);
    }
    QStringList importFile(const char* name, CourseFileFormat format) {
        return import(ui::pickedFileAt(courseFile(name)), format);
    }

    // Oxford and Cambridge hold what they held before the import, in memory and in the backend.
    void expectUnchanged() {
        EXPECT_EQ(courseNames(oxfordId), QStringList{"BSc Zoology"});
        EXPECT_EQ(storedCourses(oxfordId), 1);
        EXPECT_EQ(courseNames(cambridgeId), QStringList{"BA History"});
        EXPECT_EQ(storedCourses(cambridgeId), 1);
    }
};

struct FileCase {
    const char* file;
    CourseFileFormat format;
    QString message;
    // Oxford's courses afterwards, by name; none: nothing changed.
    QStringList courses;
    // Extra checks on the imported values. It may be left empty, and it is not run for a case that
    // expects no change.
    std::function<void(const University& oxford)> check;
};

// Each parameter gets a fresh fixture, so each file meets the seeded catalogue and not the result
// of the file before it.
class CourseFileCaseTest : public CourseFileImportTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(CourseFileCaseTest, EndsInItsMessageAndChangesOnlyWhatItImported) {
    const FileCase& c = GetParam();
    // Comparing whole lists also requires that there is exactly one message.
    EXPECT_EQ(importFile(c.file, c.format), QStringList{c.message});
    const bool json = c.format == CourseFileFormat::json;
    EXPECT_EQ(captions, QStringList{json ? "Import JSON" : "Import CSV"});
    // One entry means the picker was opened once. It has to be an ASSERT because first() on an
    // empty list is undefined.
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters.first().endsWith(json ? "(*.json)" : "(*.csv)")) << filters.first().toStdString();
    if (c.courses.isEmpty()) {
        expectUnchanged();
        return;
    }
    EXPECT_EQ(courseNames(oxfordId), c.courses);
    // The expected list includes the seeded BSc Zoology, so its length is the full number of
    // documents: importing two new courses gives three.
    EXPECT_EQ(storedCourses(oxfordId), c.courses.size());
    EXPECT_EQ(courseNames(cambridgeId), QStringList{"BA History"});
    if (c.check)
        c.check(oxford());
}

const QString shape = QStringLiteral("JSON must be a course array or an object with a courses array.");
const QString needsRows = QStringLiteral("The CSV needs a header row and at least one course row.");
const QString utf16 =
    QStringLiteral("The file is saved as UTF-16 text. Save it as UTF-8 and import it again.");
// The sentence keeps its plural for a single course. When rows were skipped, another sentence
// gives both counts and leaves out the university.
const QString importedOne = QStringLiteral("Imported 1 courses into University of Oxford.");

// Course lists are given in alphabetical order, with the seeded BSc Zoology among the imported
// ones, since the comparison depends on order.
INSTANTIATE_TEST_SUITE_P(
    Files, CourseFileCaseTest,
    ::testing::Values(
        FileCase{"top-level-number.json", CourseFileFormat::json, shape, {}, {}},
        FileCase{"top-level-text.json", CourseFileFormat::json, shape, {}, {}},
        FileCase{"no-courses-member.json", CourseFileFormat::json, shape, {}, {}},
        FileCase{"empty-list.json",
                 CourseFileFormat::json,
                 "No valid courses were found in the JSON file.",
                 {},
                 {}},
        FileCase{"text-between.json",
                 CourseFileFormat::json,
                 "Imported 2 courses and skipped 1 rows.",
                 {"BSc Law", "BSc Zoology", "MSc Data Science"},
                 [](const University& oxford) {
                     const std::optional<Course> law = courseNamed(oxford, "BSc Law");
                     // A failed ASSERT leaves this lambda and not the test around it, and it
                     // compiles only because the lambda returns void.
                     ASSERT_TRUE(law);
                     EXPECT_EQ(law->fee, "30000");
                     EXPECT_EQ(law->summary, "Core law.");
                     EXPECT_EQ(law->tags, QStringList({"Law", "Policy"}));
                 }},
        FileCase{"text-first.json", CourseFileFormat::json, "Row 1 is not a valid object.", {}, {}},
        FileCase{"nested-too-deep.json",
                 CourseFileFormat::json,
                 QStringLiteral("The file nests lists or objects more than %1 levels deep.")
                     .arg(cloud::maximumJsonDepth),
                 {},
                 {}},
        FileCase{"utf16.json", CourseFileFormat::json, utf16, {}, {}},
        FileCase{"header-only.csv", CourseFileFormat::csv, needsRows, {}, {}},
        FileCase{"header-blank-lines.csv", CourseFileFormat::csv, needsRows, {}, {}},
        FileCase{"missing-required.csv", CourseFileFormat::csv, "Row 2 is missing required fields.", {}, {}},
        FileCase{"quoted-cells.csv",
                 CourseFileFormat::csv,
                 importedOne,
                 {"BSc Zoology", "MSc Data Science, Online"},
                 [](const University& oxford) {
                     // The expected name, fee and summary contain a comma, a line break or quote
                     // marks, which must survive as text of the cell and not split the row or end
                     // the cell early.
                     const std::optional<Course> course = courseNamed(oxford, "MSc Data Science, Online");
                     ASSERT_TRUE(course);
                     EXPECT_EQ(course->fee, "GBP 24,000");
                     EXPECT_EQ(course->summary, "Advanced analytics\nand \"machine learning\".");
                     EXPECT_EQ(course->documentsRequired, QStringList({"Passport", "Transcripts"}));
                     EXPECT_EQ(course->tags, QStringList({"Data", "AI"}));
                 }},
        FileCase{"unclosed-quote.csv",
                 CourseFileFormat::csv,
                 "The CSV has a quoted cell that is never closed.",
                 {},
                 {}},
        FileCase{"byte-order-mark.csv",
                 CourseFileFormat::csv,
                 importedOne,
                 {"BSc Zoology", "MSc Data Science"},
                 {}},
        FileCase{"utf16.csv", CourseFileFormat::csv, utf16, {}, {}},
        FileCase{"short-and-long-rows.csv",
                 CourseFileFormat::csv,
                 "Imported 2 courses and skipped 1 rows.",
                 {"BSc Law", "BSc Zoology", "MSc Data Science"},
                 [](const University& oxford) {
                     // A course without a campus value is still imported, with the campus left
                     // empty.
                     EXPECT_EQ(courseNamed(oxford, "BSc Law")->campus, "");
                     EXPECT_EQ(courseNamed(oxford, "MSc Data Science")->campus, "North");
                     EXPECT_EQ(courseNamed(oxford, "MSc Data Science")->summary, "Analytics.");
                 }},
        FileCase{
            "repeated-header.csv",
            CourseFileFormat::csv,
            importedOne,
            {"BSc Law", "BSc Zoology"},
            [](const University& oxford) { EXPECT_EQ(courseNamed(oxford, "BSc Law")->fee, "GBP 30000"); }}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so top-level-number.json
        // becomes top_level_number_json. Two files that differ only in punctuation would collide.
        // The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char* c = info.param.file; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(CourseFileImportTest, RowsAreNumberedAndTheImportMergesIntoTheCardsUniversity) {
    // Row 1 of JSON is its first element; row 1 of a CSV is its header, blank lines not counted, and a
    // quoted line break does not start a row.
    const struct {
        // In the JSON case both elements are bad and the message names the first. In the second
        // case Law stands on the fifth line but is row 2, as the two empty lines and the one of
        // spaces do not count. In the third the header spans two lines, so Law on the third line
        // is again row 2.
        const char* bytes;
        CourseFileFormat format;
        const char* message;
    } numbering[] = {
        {R"([{"course_name": "Law"}, 7])", CourseFileFormat::json, "Row 1 is missing required fields."},
        {"course_name,level,duration,fee,summary\n\n\n  \nLaw,UG\n", CourseFileFormat::csv,
         "Row 2 is missing required fields."},
        {"\"course\nname\",level\nLaw,UG\n", CourseFileFormat::csv, "Row 2 is missing required fields."},
    };
    for (const auto& c : numbering) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(import(pickedBytes(c.bytes), c.format), QStringList{c.message});
    }
    expectUnchanged();

    // Two of four rows read: one new course, one replacing Oxford's course of the same name.
    for (const auto& [file, format] : {std::pair{"courses.json", CourseFileFormat::json},
                                       std::pair{"courses.csv", CourseFileFormat::csv}}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(importFile(file, format), QStringList{"Imported 2 courses and skipped 2 rows."});
        EXPECT_EQ(courseNames(oxfordId), QStringList({"BSc Zoology", "MSc Data Science"}));
        // The CSV pass starts from what the JSON pass stored. Both name the same two courses, so
        // the count stays at 2 and does not grow to 3 or 4.
        EXPECT_EQ(storedCourses(oxfordId), 2);
        EXPECT_EQ(loadedCourse("BSc Zoology")->summary, "Animals, replaced.");
        // Looks the document up by its slug, which shows that the replacement reached the backend
        // under the old key.
        EXPECT_EQ(stored(Path{"universities", oxfordId, "courses", "bsc-zoology"}).data["summary"],
                  cloud::Value(QStringLiteral("Animals, replaced.")));
        EXPECT_EQ(courseNames(cambridgeId), QStringList{"BA History"});
        EXPECT_EQ(storedCourses(cambridgeId), 1);
    }
    EXPECT_EQ(loadedCourse("MSc Data Science")->documentsRequired, QStringList({"Passport", "Transcripts"}));
}

TEST_F(CourseFileImportTest, FilesInAnotherEncodingOrNotJsonEndSilentlyInTheErrorCapture) {
    const struct {
        const char* file;
        CourseFileFormat format;
        // The same encoding ends differently by format: Latin-1 bytes are reported as invalid JSON
        // in a JSON file and as text that is not UTF-8 in a CSV.
        CourseImportError::Kind kind;
        const char* detail;
    } cases[] = {
        {"latin1.json", CourseFileFormat::json, CourseImportError::Kind::notJson,
         "The file is not valid JSON."},
        {"not-json.json", CourseFileFormat::json, CourseImportError::Kind::notJson,
         "The file is not valid JSON."},
        {"latin1.csv", CourseFileFormat::csv, CourseImportError::Kind::notUtf8,
         "The file is not UTF-8 text. Save it as UTF-8 and import it again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Awaited: the import ends in the reader's refusal.
        nextPick = ui::pickedFileAt(courseFile(c.file));
        try {
            await(importCourseFile(card, oxford(), c.format));
            ADD_FAILURE() << "the import ended without an error";
        } catch (const CourseImportError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }

        // Started as the card's button starts it: the error capture records it.
        const qsizetype errors = store->appErrors().size();
        // A second import of the same pick, this time not awaited, so its exception cannot reach
        // the test and has to show up in the store's error list. The two strings come back as the
        // record's source and title.
        store->startDetached(importCourseFile(card, oxford(), c.format),
                             QStringLiteral("UniversityAdminCard"), QStringLiteral("Course import failed"));
        // Nothing here waits for the detached import itself, so the growing error list is the sign
        // that it has failed.
        ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
        // The newest record is expected at the front; otherwise later rounds would read the error
        // of an earlier file.
        const records::AppErrorRecord& error = store->appErrors().first();
        EXPECT_EQ(error.source, "UniversityAdminCard");
        EXPECT_EQ(error.title, "Course import failed");
        EXPECT_TRUE(error.detail.contains(QString::fromUtf8(c.detail))) << error.detail.toStdString();
        settle();
        EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
        expectUnchanged();
    }
}

TEST_F(CourseFileImportTest, AFailedWriteIsNotCaughtAndShowsNoMessage) {
    // Armed after SetUp has done its seeding, so the failure is met by a write of the import
    // itself.
    owner().failNthWrite(1, QStringLiteral("universities"));
    nextPick = ui::pickedFileAt(courseFile("courses.json"));
    const qsizetype errors = store->appErrors().size();
    store->startDetached(importCourseFile(card, oxford(), CourseFileFormat::json),
                         QStringLiteral("UniversityAdminCard"), QStringLiteral("Course import failed"));
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    EXPECT_EQ(store->appErrors().first().title, "Course import failed");
    settle();
    EXPECT_TRUE(messages().isEmpty()) << messages().join("|").toStdString();
    // courses.json brings one new course and one replacement, so a completed import would have
    // left 2 documents here.
    EXPECT_EQ(storedCourses(oxfordId), 1);
}

TEST_F(CourseFileImportTest, ACancelledOrUnreadableChoiceSaysNothing) {
    for (const CourseFileFormat format : {CourseFileFormat::json, CourseFileFormat::csv}) {
        EXPECT_TRUE(import(std::nullopt, format).isEmpty());
        // The claimed 10 bytes are far below the cap, so the import gets as far as reading, and
        // the read yields nothing.
        const ui::PickedFile unreadable{QStringLiteral("gone.csv"), 10,
                                        [](qint64) { return std::optional<QByteArray>(); }};
        EXPECT_TRUE(import(unreadable, format).isEmpty());
    }
    expectUnchanged();
}

// Fifty megabytes of courses with long summaries, written into folder.
QString writeLargeFile(const QTemporaryDir& folder, CourseFileFormat format, int& courses) {
    const bool json = format == CourseFileFormat::json;
    const QString path = folder.filePath(json ? "large.json" : "large.csv");
    QFile file(path);
    // An empty path tells the caller that the file could not be created.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The quotes are doubled as CSV needs them inside a quoted cell; the JSON branch turns each
    // pair into a backslash and a quote. Both forms must read back as the same summary.
    const QByteArray summary = QByteArray(10'000, 'x') + ", with \"\"quotes\"\"";
    // Both files start with a UTF-8 byte order mark, which must not become part of the first
    // header cell or upset the JSON parser. The CSV header says Course Name and Tuition Fee where
    // the JSON keys are course_name and fee, and both spellings have to be understood.
    file.write(json ? "\xEF\xBB\xBF[\n"
                    : "\xEF\xBB\xBF"
                      "Course Name,Level,Duration,Tuition Fee,Summary,Tags\r\n");
    courses = 0;
    // At about ten thousand bytes a row this makes roughly five thousand courses. The file ends up
    // slightly over the mark, by at most one row and the closing bracket, and the import's cap has
    // to leave room for that.
    while (file.size() < 50 * 1024 * 1024) {
        // Numbering starts at 1, so after the loop the counter is both the number of courses and
        // the number in the last name.
        const QByteArray name = "Course " + QByteArray::number(++courses);
        // The comma goes before each element but the first, so the list needs no repair at its
        // end. The CSV fee is quoted because it contains a comma, while the JSON fee is a bare
        // number.
        if (json)
            file.write(QByteArray(courses > 1 ? ",\n" : "") + R"({"course_name": ")" + name +
                       R"(", "level": "UG", "duration": "3 years", "fee": 9250, "summary": ")" +
                       QByteArray(summary).replace("\"\"", "\\\"") + R"(", "tags": ["a", "b"]})");
        else
            file.write(name + ",UG,3 years,\"GBP 9,250\",\"" + summary + "\",a;b\r\n");
    }
    if (json)
        file.write("\n]\n");
    return path;
}

TEST_F(CourseFileImportTest, FiftyMegabyteFilesImportWhole) {
    QTemporaryDir folder;
    // The files name their courses alike, so the second replaces what the first brought in.
    int most = 0;
    for (const CourseFileFormat format : {CourseFileFormat::json, CourseFileFormat::csv}) {
        int courses = 0;
        const QString path = writeLargeFile(folder, format, courses);
        ASSERT_FALSE(path.isEmpty());
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(import(ui::pickedFileAt(path), format),
                  QStringList{QStringLiteral("Imported %1 courses into University of Oxford.").arg(courses)});
        // The files hold different numbers of courses because their rows differ in length. As the
        // names overlap, the larger number counts: 5 from the first and 7 from the second leave 7,
        // and the seeded BSc Zoology makes 8.
        most = std::max(most, courses);
        EXPECT_EQ(oxford().courses.size(), std::size_t(most) + 1);
        EXPECT_EQ(storedCourses(oxfordId), most + 1);
        // The last course of the file shows that reading went on to the end, and the end of its
        // summary shows that the long cell was neither cut nor left with escaped quotes.
        const std::optional<Course> last = loadedCourse(QStringLiteral("Course %1").arg(courses));
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->summary.endsWith("x, with \"quotes\""));
        EXPECT_EQ(last->tags, QStringList({"a", "b"}));
        // Frees the space before the next file is written; the folder would otherwise hold both
        // until the test ends.
        QFile::remove(path);
    }
}

TEST_F(CourseFileImportTest, AFileOverTheCapIsRefusedUnreadOrWhenItGrew) {
    for (const CourseFileFormat format : {CourseFileFormat::json, CourseFileFormat::csv}) {
        // One byte over the cap must be refused on the reported size alone, so the reader fails
        // the test if it is called.
        const ui::PickedFile tooLarge{QStringLiteral("huge"), maximumCourseFileBytes + 1,
                                      [](qint64) -> std::optional<QByteArray> {
                                          ADD_FAILURE() << "a file over the cap was read";
                                          return std::nullopt;
                                      }};
        EXPECT_EQ(import(tooLarge, format), QStringList{courseFileTooLargeSentence()});
        // Small when chosen, past the cap when read: the bytes read stop one past it.
        EXPECT_EQ(import(pickedBytes(QByteArray(maximumCourseFileBytes + 100, ' '), 10), format),
                  QStringList{courseFileTooLargeSentence()});
    }
    expectUnchanged();
}

TEST_F(CourseFileImportTest, ACardGoneBeforeTheImportEndsShowsNothingAndTheCoursesStillLand) {
    const struct {
        const char* file;
        CourseFileFormat format;
        // The seeded course alone counts 1, and the new one from courses.csv makes 2. That case
        // has to stay last, since the others expect nothing to have been added yet.
        qint64 storedAfter;
    } cases[] = {
        {"top-level-number.json", CourseFileFormat::json, 1},
        {"empty-list.json", CourseFileFormat::json, 1},
        {"missing-required.csv", CourseFileFormat::csv, 1},
        {"courses.csv", CourseFileFormat::csv, 2},
    };
    // The page holding the card is replaced while the picker is open.
    whilePicking = [this] { stack->replaceAll(new QWidget); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // With a card present, files like these show a message, so the empty list comes from the
        // card being gone.
        EXPECT_TRUE(importFile(c.file, c.format).isEmpty()) << messages().join("|").toStdString();
        EXPECT_EQ(storedCourses(oxfordId), c.storedAfter);
        // The hook took the previous card off the stack, so the next round needs a new one to pass
        // to the import.
        card = open(new QWidget);
    }
    // The store has the new course as well, so its update does not depend on the card either.
    EXPECT_EQ(courseNames(oxfordId), QStringList({"BSc Zoology", "MSc Data Science"}));
}

} // namespace
