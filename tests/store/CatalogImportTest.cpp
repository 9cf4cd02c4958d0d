/*
 * Runs course files and course packs through the import code and checks what comes out. The reader
 * tests go from single values and CSV cells up to whole files, where good rows come back as
 * courses, bad rows as messages with a row number, and a refused file as a CourseImportError with
 * a sentence and a kind. The store tests start from a small catalogue that is the same in the
 * backend and in memory, run an import, and then compare both sides, the returned counts and the
 * in-progress flag.
 */
#include "store/CatalogImport.h"
#include "StoreFixture.h"
#include "store/VelmoraStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using nlohmann::ordered_json;
using records::Course;
using records::University;

// Puts a catalogue straight into the store's list. No load runs and the assignment sends no
// changed signal, so a test can begin with exactly the universities it names.
class CatalogImportTestAccess {
public:
    static void setUniversities(VelmoraStore& store, QList<University> universities) {
        store.universities_ = std::move(universities);
    }
};

namespace {

ordered_json json(const char* text) {
    return ordered_json::parse(text);
}

// Turns rows into text that shows the cell borders: three empty cells give [||]. A bar inside a
// cell would look like a border, so the cases keep bars out of their cells.
QStringList rowsText(const std::vector<QStringList>& rows) {
    QStringList out;
    for (const QStringList& row : rows)
        out.append("[" + row.join("|") + "]");
    return out;
}

// --- Readers ---

struct ValueCase {
    const char* name;
    const char* map;
    // Candidates in order of priority: the first one with a usable value decides, wherever it
    // stands in the map.
    QStringList keys;
    QString expected;
};

class ImportValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ImportValueTest, ReadsTheFirstUsableValue) {
    EXPECT_EQ(importValue(json(GetParam().map), GetParam().keys), GetParam().expected);
}

// The map's keys are normalised before they are compared: "COURSE-NAME" is found as course_name.
// The asked sourceUrl does not find "Source Url", because a change of case alone puts no
// underscore between the words. Null, blank text and an empty list count as no value, and the
// search moves on. In NullGoesOn, fee is null, so tuition_fee is tried and finds "Tuition Fee"
// with GBP 9,250.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportValueTest,
    ::testing::Values(
        ValueCase{"NumberAsDecimalText", R"({"fee": 32000})", {"fee", "tuition_fee"}, "32000"},
        ValueCase{"TruthValueAsText", R"({"fee": true})", {"fee"}, "true"},
        ValueCase{"ListJoinedWithBars", R"({"summary": [" a ", "", "b", null]})", {"summary"}, "a | b"},
        ValueCase{"NullGoesOn",
                  R"({"fee": null, "Tuition Fee": "GBP 9,250"})",
                  {"fee", "tuition_fee"},
                  "GBP 9,250"},
        ValueCase{"BlankGoesOn",
                  R"({"course_name": "  ", "title": "Law"})",
                  {"course_name", "name", "title"},
                  "Law"},
        ValueCase{"EmptyListGoesOn", R"({"name": [], "course": "Law"})", {"name", "course"}, "Law"},
        ValueCase{
            "KeyOrderBeforeMapOrder", R"({"name": "B", "COURSE-NAME": "A"})", {"course_name", "name"}, "A"},
        ValueCase{"SpacedKeyNormalised",
                  R"({" Source URL ": "https://a.example"})",
                  {"source_url"},
                  "https://a.example"},
        ValueCase{"CamelKeyIsItsOwnKey", R"({"Source Url": "x"})", {"sourceUrl"}, ""},
        ValueCase{"NotAnObject", R"([1, 2])", {"fee"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportListValueTest, ListsAndDelimitedText) {
    EXPECT_EQ(importListValue(json(R"({"tags": "alpha; beta | gamma, "})"), {"tags"}),
              QStringList({"alpha", "beta", "gamma"}));
    // A present empty list ends the search even though a later key holds documents.
    EXPECT_EQ(importListValue(json(R"({"documents_required": [], "documents": "CV"})"),
                              {"documents_required", "required_documents", "documents"}),
              QStringList());
    // Both keys normalise to tags, and the blank text of the first does not hide the list of the
    // second. In that list " a " is trimmed, the number 2 becomes text and the blank entry falls
    // away.
    EXPECT_EQ(importListValue(json(R"({"tags": "", "Tags": [" a ", 2, ""]})"), {"tags"}),
              QStringList({"a", "2"}));
    EXPECT_EQ(splitDelimitedValues(" ;|, "), QStringList());
}

TEST(ParseImportedCourseTest, RequiredAndOptionalFields) {
    // The same list goes into both calls. It must be empty after the good row and hold one entry
    // after the row without a fee, so a parsed course leaves no message behind.
    QStringList messages;
    const auto course = parseImportedCourse(json(R"({
        "Course Name": "Law LLB", "level": "Undergraduate", "duration": "3 years", "tuition_fee": 9250,
        "description": ["Core", "Options"], "link": "https://u.example/law", "IELTS": 6.5,
        "required_documents": "Passport | CV", "tags": ["law"]})"),
                                            messages, 4);
    ASSERT_TRUE(course);
    EXPECT_EQ(course->fee, "9250");
    EXPECT_EQ(course->summary, "Core | Options");
    EXPECT_EQ(course->sourceUrl, "https://u.example/law");
    EXPECT_EQ(course->englishRequirements, "6.5");
    EXPECT_EQ(course->documentsRequired, QStringList({"Passport", "CV"}));
    EXPECT_EQ(course->tags, QStringList({"law"}));
    EXPECT_TRUE(messages.isEmpty());

    EXPECT_FALSE(parseImportedCourse(
        json(R"({"name": "Law", "level": "UG", "duration": "3", "summary": "s"})"), messages, 7));
    EXPECT_EQ(messages, QStringList({"Row 7 is missing required fields."}));
}

// --- CSV ---

struct CsvCase {
    const char* name;
    const char* text;
    QStringList rows;
};

class CsvRowsTest : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvRowsTest, SplitsRowsAndCells) {
    EXPECT_EQ(rowsText(parseCsvRows(QString::fromUtf8(GetParam().text))), GetParam().rows);
}

// A quote may open in the middle of a cell: in ab"c,d"e the comma belongs to the cell and the
// quotes vanish, which leaves abc,de. Inside quotes a doubled quote stands for one, and line
// breaks stay as written, \r\n included. Outside quotes \n, \r and \r\n end a row, and cells are
// trimmed. A line of nothing but white space gives no row, yet a line of two commas is a row with
// three empty cells.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRowsTest,
    ::testing::Values(CsvCase{"QuotedComma", "a,\"GBP 22,800\",c", {"[a|GBP 22,800|c]"}},
                      CsvCase{"DoubledQuote", "\"say \"\"hi\"\"\",x", {"[say \"hi\"|x]"}},
                      CsvCase{"QuoteMidCell", "ab\"c,d\"e", {"[abc,de]"}},
                      CsvCase{"OnlyCommas", ",,", {"[||]"}}, CsvCase{"TrailingComma", "a, b ,", {"[a|b|]"}},
                      CsvCase{"BlankLinesSkipped", "\n  \na\r\n\r\n\tb  \r\rc\n", {"[a]", "[b]", "[c]"}},
                      CsvCase{"QuotedLineBreaks",
                              "h1,h2\n\"line one\nline two\",\"x\r\ny\"\nz,w",
                              {"[h1|h2]", "[line one\nline two|x\r\ny]", "[z|w]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The quote before Law takes in the line break and the Maths row up to the end of the text.
// Returned as one long cell, that would lose a course without notice, so the parser throws.
TEST(CsvRowsTest, QuoteNeverClosedIsRefused) {
    EXPECT_THROW(parseCsvRows("name,level\n\"Law,UG\nMaths,PG"), CourseImportError);
}

TEST(ReadCourseCsvTest, HeaderMapsRowsWithTheirRowNumbers) {
    // The byte order mark is a literal of its own because a hex escape takes in as many hex digits
    // as follow: written together, \xBF and the C of Course would be read as one escape.
    const QByteArray text = "\xEF\xBB\xBF"
                            "Course Name,Level,Duration,Tuition Fee,Summary,Tags,Level\n"
                            "\n"
                            "\"Law, LLB\",ignored,3 years,\"GBP 9,250\",\"Core \"\"law\"\"\nand more\","
                            "\"a;b|c\",Undergraduate\n"
                            "Maths,x,1 year\n"
                            "History,x,3 years,9000,Old,,Postgraduate,extra,cells\n";
    // Rows are counted with the header as row 1, and a line break inside quotes starts no new one:
    // Law is row 2 although it spans two lines. Maths has three cells, so its fee and summary are
    // missing. History has nine cells for seven columns, and the last two are ignored.
    const CourseFileRead read = readCourseCsv(text);
    ASSERT_EQ(read.courses.size(), 2u);
    const Course& law = read.courses[0];
    EXPECT_EQ(law.name, "Law, LLB");
    // The repeated Level column: the later one wins.
    EXPECT_EQ(law.level, "Undergraduate");
    EXPECT_EQ(law.fee, "GBP 9,250");
    EXPECT_EQ(law.summary, "Core \"law\"\nand more");
    EXPECT_EQ(law.tags, QStringList({"a", "b", "c"}));
    EXPECT_EQ(read.courses[1].name, "History");
    EXPECT_EQ(read.courses[1].level, "Postgraduate");
    // The blank line is no row: the short Maths row is row 3.
    EXPECT_EQ(read.messages, QStringList({"Row 3 is missing required fields."}));
}

TEST(ReadCourseCsvTest, BadFilesEndInASentence) {
    const char* needsRows = "The CSV needs a header row and at least one course row.";
    for (const QByteArray& text :
         {QByteArray(), QByteArray("\xEF\xBB\xBF \n\n"), QByteArray("name,level\n")}) {
        try {
            readCourseCsv(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const CourseImportError& e) {
            EXPECT_STREQ(e.what(), needsRows);
        }
    }
    // Without its header the first course is read as the header: every other row is reported.
    const CourseFileRead read = readCourseCsv("Law,UG,3 years,9000,Core\nMaths,UG,3 years,9000,Core\n");
    EXPECT_TRUE(read.courses.empty());
    EXPECT_EQ(read.messages, QStringList({"Row 2 is missing required fields."}));
}

TEST(CourseFileTest, LargeWrongEncodedOrDeepFilesEndInTheirSentence) {
    const char* tooLarge =
        "The file is larger than 64 MB. Split it into smaller files and import them one by one.";
    const char* utf16 = "The file is saved as UTF-16 text. Save it as UTF-8 and import it again.";
    QByteArray large = "name,level,duration,fee,summary\n";
    // The limit counts the whole file: the header's 32 bytes and the full maximum of x put this
    // one 32 bytes over.
    large += QByteArray(maximumCourseFileBytes, 'x');
    QString text = QStringLiteral("name,level,duration,fee,summary\nLaw,UG,3 years,9000,Core\n");
    QByteArray littleEndian(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const std::string deep =
        "{\"courses\": [{\"name\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}]}";
    struct Bad {
        const char* name;
        QByteArray bytes;
        const char* sentence;
    };
    const Bad cases[] = {
        {"too large", large, tooLarge},
        {"UTF-16 with its mark", "\xFF\xFE" + littleEndian, utf16},
        {"UTF-16 without a mark", littleEndian, utf16},
        {"deep", QByteArray::fromStdString(deep),
         "The file nests lists or objects more than 128 levels deep."},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        for (const bool csv : {true, false}) {
            if (csv && std::string(bad.name) == "deep")
                continue;
            try {
                // The two readers return different types; the casts to void give both branches of
                // the conditional one type and drop the result.
                csv ? (void)readCourseCsv(bad.bytes) : (void)decodeImportJson(bad.bytes);
                ADD_FAILURE() << "read";
            } catch (const CourseImportError& e) {
                EXPECT_STREQ(e.what(), bad.sentence);
            }
        }
    }
}

TEST(ReadCourseCsvTest, WideFilesKeepOnlyTheColumnsACourseReads) {
    // 80,000 columns, the course's own among them, and a repeated one at the end.
    QByteArray header = "Course Name";
    QByteArray row = "Law";
    for (int c = 0; c < 80'000; ++c) {
        header += ",extra" + QByteArray::number(c);
        row += ",v" + QByteArray::number(c);
        // The known columns go in at the same place in the header and in the row, so the cells
        // stay under their titles: 40,001 extra columns come before them and 39,999 after.
        if (c == 40'000) {
            header += ",Level,Duration,Fee,Summary";
            row += ",UG,3 years,9000,first";
        }
    }
    header += ",Summary";
    row += ",last";
    const CourseFileRead read = readCourseCsv(header + "\n" + row + "\n" + row + "\n");
    ASSERT_EQ(read.courses.size(), 2u);
    EXPECT_EQ(read.courses[0].name, "Law");
    EXPECT_EQ(read.courses[0].fee, "9000");
    EXPECT_EQ(read.courses[1].summary, "last");
    EXPECT_TRUE(read.messages.isEmpty());
}

TEST(CourseFileTest, EveryRefusalCarriesItsKind) {
    using Kind = CourseImportError::Kind;
    enum class Reader { json, csv };
    const QByteArray courseCsv =
        "name,level,duration,fee,summary\nCaf\xC3\xA9 Studies,UG,3 years,9000,Core\n";
    // A zero byte after each byte turns the ASCII part into UTF-16 little-endian. The two bytes of
    // the accented letter become two characters this way, which does not matter because the text
    // is refused for its encoding.
    QByteArray littleEndian;
    for (const char c : courseCsv)
        littleEndian.append(c).append('\0');
    struct Bad {
        const char* name;
        Reader reader;
        QByteArray bytes;
        Kind kind;
    };
    // Broken UTF-8 has its own kind in CSV, while in JSON it counts as notJson. The large files
    // are one byte over the maximum, the smallest size that must be refused. The cut CSV ends just
    // before \xA9, so the lead byte \xC3 is left without the byte that completes it. A number and
    // a university pack are valid JSON and fail on their shape.
    const Bad cases[] = {
        {"JSON too large", Reader::json, QByteArray(maximumCourseFileBytes + 1, ' '), Kind::tooLarge},
        {"JSON in UTF-16", Reader::json, "\xFF\xFE" + littleEndian, Kind::utf16},
        {"JSON in Latin-1", Reader::json, "[{\"name\": \"Caf\xE9 Studies\"}]", Kind::notJson},
        {"JSON with a broken sequence", Reader::json, "[\"\xC3\x28\"]", Kind::notJson},
        {"not JSON", Reader::json, "name: Law", Kind::notJson},
        {"empty JSON", Reader::json, "", Kind::notJson},
        {"JSON nested too deep", Reader::json, QByteArray(200, '[') + QByteArray(200, ']'), Kind::tooDeep},
        {"a JSON number", Reader::json, "42", Kind::notCourseList},
        {"a JSON pack", Reader::json, R"({"universities": []})", Kind::notCourseList},
        {"CSV too large", Reader::csv, QByteArray(maximumCourseFileBytes + 1, 'x'), Kind::tooLarge},
        {"CSV in UTF-16 without a mark", Reader::csv, littleEndian, Kind::utf16},
        {"CSV in Latin-1", Reader::csv, "name,level,duration,fee,summary\nCaf\xE9,UG,3 years,9000,Core\n",
         Kind::notUtf8},
        {"CSV with a lone continuation byte", Reader::csv, "name\n\x80\n", Kind::notUtf8},
        {"CSV cut inside a sequence", Reader::csv, courseCsv.left(courseCsv.indexOf("\xA9")), Kind::notUtf8},
        {"CSV quote never closed", Reader::csv, "name,level\n\"Law,UG\n", Kind::unclosedQuote},
        {"CSV header only", Reader::csv, "name,level\n\n", Kind::noCourseRow},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        try {
            bad.reader == Reader::json ? (void)readCourseListJson(decodeImportJson(bad.bytes))
                                       : (void)readCourseCsv(bad.bytes);
            ADD_FAILURE() << "read";
        } catch (const CourseImportError& e) {
            EXPECT_EQ(e.kind(), bad.kind) << e.what();
        }
    }
    // UTF-8 beyond ASCII is read as it is.
    const CourseFileRead read = readCourseCsv(courseCsv);
    ASSERT_EQ(read.courses.size(), 1u);
    EXPECT_EQ(read.courses[0].name, QStringLiteral("Caf\u00E9 Studies"));
}

// --- JSON course lists ---

TEST(ReadCourseListJsonTest, ShapesAndRows) {
    const char* shape = "JSON must be a course array or an object with a courses array.";
    struct Bad {
        const char* text;
        const char* sentence;
    };
    for (const Bad& bad :
         {Bad{"not json", "The file is not valid JSON."},
          Bad{"{\"courses\": [", "The file is not valid JSON."}, Bad{"", "The file is not valid JSON."},
          Bad{"42", shape}, Bad{"\"text\"", shape}, Bad{"null", shape}, Bad{"{\"courses\": {}}", shape},
          Bad{"{\"universities\": []}", shape}}) {
        try {
            readCourseListJson(decodeImportJson(bad.text));
            ADD_FAILURE() << bad.text;
        } catch (const CourseImportError& e) {
            EXPECT_STREQ(e.what(), bad.sentence) << bad.text;
        }
    }
    // Elements are numbered from 1, as a JSON list has no header: the number 7 is row 2 and Maths
    // row 3, whereas the first course of a CSV is already row 2. Bad elements do not stop the good
    // one, and a byte order mark in front is accepted.
    const CourseFileRead read = readCourseListJson(decodeImportJson(
        "\xEF\xBB\xBF{\"courses\": [{\"name\": \"Law\", \"level\": \"UG\", \"duration\": \"3\", \"fee\": 1, "
        "\"summary\": \"s\"}, 7, {\"name\": \"Maths\"}]}"));
    ASSERT_EQ(read.courses.size(), 1u);
    EXPECT_EQ(read.messages,
              QStringList({"Row 2 is not a valid object.", "Row 3 is missing required fields."}));
}

// --- The store's imports ---

Course course(const QString& name, const QString& fee = "GBP 1") {
    Course made;
    made.name = name;
    made.level = "Undergraduate";
    made.duration = "3 years";
    made.fee = fee;
    made.summary = "Summary of " + name;
    return made;
}

University university(const QString& id, const QString& name, std::vector<Course> courses = {}) {
    University made;
    made.id = id;
    made.name = name;
    made.courses = std::move(courses);
    return made;
}

// The fee is inserted as raw JSON, so the caller's own quotes make it a text and 32000 without
// quotes a number. The name is not escaped and must not hold quotes or backslashes.
std::string courseRow(const std::string& name, const std::string& fee = "\"GBP 2\"") {
    return R"({"name": ")" + name + R"(", "level": "UG", "duration": "3 years", "fee": )" + fee +
           R"(, "summary": "s"})";
}

// Signs in a staff member and sets up two universities, north with Zoology and south without
// courses, in the backend and in memory. The helpers read one side each: loaded and courseNames
// look at the list in memory, storedCourses at the documents in the backend.
class CatalogImportStoreTest : public StoreFixture {
protected:
    const QString staff = "importer" + backend->settings().staffEmailDomain();

    void SetUp() override {
        provision(staff, true);
        signIn(staff);
        // The catalogue as loaded: in the backend and in memory.
        const QList<University> catalogue{university("north", "University of the North", {course("Zoology")}),
                                          university("south", "South College")};
        for (const University& u : catalogue) {
            seed({"universities", u.id}, u.toMap());
            // The slug is the document's id, so importing a course with the same slug meets this
            // document and replaces it instead of adding a second.
            for (const Course& c : u.courses)
                seed({"universities", u.id, "courses", c.slug()}, c.toMap());
        }
        CatalogImportTestAccess::setUniversities(*store, catalogue);
    }

    const University& loaded(const QString& id) {
        for (const University& u : store->universities()) {
            if (u.id == id)
                return u;
        }
        throw std::runtime_error("not loaded");
    }
    QStringList courseNames(const QString& id) {
        QStringList names;
        for (const Course& c : loaded(id).courses)
            names.append(c.name);
        return names;
    }
    qint64 storedCourses(const QString& id) {
        return owner().count(cloud::Path{"universities", id, "courses"});
    }
};

using Counts = VelmoraStore::CoursePackImportCounts;

TEST_F(CatalogImportStoreTest, ListAndObjectPacksImportAlike) {
    const std::string elements =
        std::string(R"([{"university_id": "north", "courses": [)") + courseRow("Law") + "]}]";
    // Counts holds, in this order, the universities that took in courses, the accepted rows and
    // what was skipped.
    EXPECT_EQ(await(store->importUniversityCoursePackToCloud(ordered_json::parse(elements))),
              (Counts{1, 1, 0}));
    EXPECT_EQ(await(store->importUniversityCoursePackToCloud(
                  ordered_json::parse(R"({"universities": )" + elements + "}"))),
              (Counts{1, 1, 0}));
    // The second pack counts Law again but finds its slug taken, so Law is replaced and two
    // courses remain on both sides.
    EXPECT_EQ(courseNames("north"), QStringList({"Law", "Zoology"}));
    EXPECT_EQ(storedCourses("north"), 2);
    EXPECT_FALSE(store->catalogImportInProgress());
}

TEST_F(CatalogImportStoreTest, PackOfAnotherShapeIsRefusedBeforeAnythingChanges) {
    for (const char* text : {R"({"courses": []})", "42", R"("text")", "null", R"({"universities": {}})"}) {
        int notified = 0;
        auto connection = QObject::connect(store.get(), &VelmoraStore::changed, [&] { ++notified; });
        try {
            await(store->importUniversityCoursePackToCloud(ordered_json::parse(text)));
            ADD_FAILURE() << text;
        } catch (const CourseImportError& e) {
            EXPECT_STREQ(e.what(),
                         "Course pack must be a universities array or an object with a universities array.");
            EXPECT_EQ(e.kind(), CourseImportError::Kind::notCoursePack);
        }
        // The lambda holds the counter by reference, and the counter ends with this round of the
        // loop. A signal in a later round would otherwise write to a variable that is gone.
        QObject::disconnect(connection);
        EXPECT_EQ(notified, 0) << text;
        EXPECT_FALSE(store->catalogImportInProgress());
    }
}

TEST_F(CatalogImportStoreTest, MatchingUniversitiesAndCountingRows) {
    const std::string pack =
        std::string("[") +
        // Identifier with a same-slug name: accepted; three rows, one without a fee.
        R"({"id": "north", "University Name": "  university OF the -- North ", "courses": [)" +
        courseRow("Law") + "," + courseRow("Maths", "32000") +
        R"(, {"name": "Art", "level": "UG", "duration": "1", "summary": "s"}]},)" +
        // Identifier with another university's name: skipped.
        R"({"id": "north", "name": "South College", "courses": [)" + courseRow("Music") + "]}," +
        // Name only: matched by slug; two rows with the same slug, the later wins.
        R"({"university": "south-college", "courses": [)" + courseRow("Data Science", "\"first\"") + "," +
        courseRow("data   science", "\"second\"") + "]}," +
        // Every row invalid: all skipped, nothing written.
        R"({"id": "south", "courses": [1, {"name": "x"}, "row"]},)" +
        // Unknown, unnamed, not an object, no course list.
        R"({"id": "west", "courses": []}, {"courses": []}, 5, {"id": "south"}])";
    // Four rows count as accepted: Law, Maths and both Data Science rows, though the last two end
    // up as one course. Skipped are the Art row without a fee, the element with the wrong name,
    // three invalid rows and the four elements at the end. South counts once, as its second
    // element brought nothing usable.
    const Counts counts = await(store->importUniversityCoursePackToCloud(ordered_json::parse(pack)));
    EXPECT_EQ(counts, (Counts{2, 4, 1 + 1 + 3 + 4}));
    EXPECT_EQ(courseNames("north"), QStringList({"Law", "Maths", "Zoology"}));
    EXPECT_EQ(loaded("north").courses[1].fee, "32000");
    // The later row replaces the whole course, so the name keeps its three spaces, while the slug
    // made from it has a single hyphen, as the document path below shows.
    EXPECT_EQ(courseNames("south"), QStringList({"data   science"}));
    EXPECT_EQ(loaded("south").courses[0].fee, "second");
    const cloud::DocumentSnapshot written = stored({"universities", "south", "courses", "data-science"});
    ASSERT_TRUE(written.exists);
    EXPECT_EQ(written.data["fee"], cloud::Value(QStringLiteral("second")));
    EXPECT_EQ(storedCourses("south"), 1);
}

TEST_F(CatalogImportStoreTest, FailedWriteAppliesNothingAndClearsTheFlag) {
    ordered_json courses = ordered_json::array();
    for (int i = 0; i < 1000; ++i)
        courses.push_back(ordered_json::parse(courseRow("Course " + std::to_string(i))));
    ordered_json pack = ordered_json::array({{{"id", "north"}, {"courses", courses}}});
    // The failure comes after more than half of the writes. One stored course afterwards, Zoology,
    // means that none of the earlier writes remained.
    owner().failNthWrite(600);
    EXPECT_THROW(await(store->importUniversityCoursePackToCloud(pack)), cloud::CloudError);
    // A flag left standing would make the store turn away the next import, as it does while one is
    // running.
    EXPECT_FALSE(store->catalogImportInProgress());
    EXPECT_EQ(courseNames("north"), QStringList({"Zoology"}));
    EXPECT_EQ(storedCourses("north"), 1);

    owner().failNthWrite(0);
    EXPECT_EQ(await(store->importUniversityCoursePackToCloud(pack)), (Counts{1, 1000, 0}));
    EXPECT_EQ(storedCourses("north"), 1001);
}

TEST_F(CatalogImportStoreTest, SecondPackWhileOneRunsDoesNothing) {
    const ordered_json pack =
        ordered_json::parse(std::string(R"([{"id": "south", "courses": [)") + courseRow("Law") + "]}]");
    // Not awaited yet: the call runs up to its first suspension and has set the flag by the time
    // it returns the task.
    auto first = store->importUniversityCoursePackToCloud(pack);
    EXPECT_TRUE(store->catalogImportInProgress());
    EXPECT_EQ(await(store->importUniversityCoursePackToCloud(pack)), (Counts{0, 0, 0}));
    EXPECT_EQ(await(std::move(first)), (Counts{1, 1, 0}));
}

TEST_F(CatalogImportStoreTest, UpsertMergesBySlugAndLeavesUnknownUniversitiesAlone) {
    Course replaced = course("zoology", "GBP 99");
    await(store->upsertCourses({course("Biology"), replaced}, "north", false));
    EXPECT_EQ(courseNames("north"), QStringList({"Biology", "zoology"}));
    EXPECT_EQ(stored({"universities", "north", "courses", "zoology"}).data["fee"],
              cloud::Value(QStringLiteral("GBP 99")));

    // A copy from before the call. For an unknown university the upsert changes neither the list
    // nor the backend, and it does not throw.
    const auto before = store->universities();
    await(store->upsertCourses({course("Law")}, "west"));
    EXPECT_EQ(store->universities(), before);
    EXPECT_EQ(storedCourses("west"), 0);
}

TEST_F(CatalogImportStoreTest, FiftyMegabyteCsvImportsWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath("courses.csv");
    {
        // The braces end the writer's life before the file is opened again, which closes it and
        // brings buffered bytes to disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF"
                   "Course Name,Level,Duration,Tuition Fee,Summary,Tags\r\n");
        // Written by CSV rules, with quotes doubled and a line break inside the cell, so the
        // parser has to keep its quoted state across lines. A row comes to just under 2,000 bytes,
        // and 50 MB therefore hold about 26,500 of them, above the 25,000 checked below.
        const QByteArray summary = "\"" + QByteArray(1900, 'x') + ", with \"\"quotes\"\"\nand a line break\"";
        int row = 0;
        while (file.size() < 50 * 1024 * 1024)
            file.write("Course " + QByteArray::number(++row) + ",UG,3 years,\"GBP 9,250\"," + summary +
                       ",a;b\r\n");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const CourseFileRead read = readCourseCsv(file.readAll());
    EXPECT_TRUE(read.messages.isEmpty());
    ASSERT_GT(read.courses.size(), 25000u);
    EXPECT_EQ(read.courses.back().fee, "GBP 9,250");
    EXPECT_TRUE(read.courses.back().summary.endsWith("with \"quotes\"\nand a line break"));
    await(store->upsertCourses(read.courses, "south", false));
    // The running number gives each course a slug of its own, so no two rows merge and the counts
    // must be equal.
    EXPECT_EQ(storedCourses("south"), qint64(read.courses.size()));
    EXPECT_EQ(loaded("south").courses.size(), read.courses.size());
}

TEST(CatalogImportOfflineTest, PackDoesNothingAndUpsertMergesInMemory) {
    VelmoraStore store(false, nullptr);
    ASSERT_FALSE(store.universities().isEmpty());
    const University first = store.universities().front();
    const ordered_json pack = ordered_json::parse(std::string(R"([{"id": ")") + first.id.toStdString() +
                                                  R"(", "courses": [)" + courseRow("Aaa Law") + "]}]");
    // Without a backend the pack import reports zeros and leaves the seed catalogue as it was,
    // while upsertCourses still merges in memory.
    EXPECT_EQ(await(store.importUniversityCoursePackToCloud(pack)), (Counts{0, 0, 0}));
    EXPECT_EQ(store.universities().front(), first);
    // The name sorts before the seed's courses, so the new course has to appear at the front.
    await(store.upsertCourses({course("Aaa Law")}, first.id));
    EXPECT_EQ(store.universities().front().courses.size(), first.courses.size() + 1);
    EXPECT_EQ(store.universities().front().courses.front().name, "Aaa Law");
}

} // namespace
