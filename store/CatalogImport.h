#pragma once

#include "records/University.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A course file or pack that cannot be imported; what() is the sentence for the user, and kind() tells
// the screens which refusal it is without comparing sentences.
class CourseImportError : public std::runtime_error {
public:
    enum class Kind {
        tooLarge,
        utf16,
        // Bytes that are not UTF-8 (a CSV file; a JSON file that is not UTF-8 is notJson).
        notUtf8,
        notJson,
        tooDeep,
        unclosedQuote,
        // JSON that is neither a course list nor an object with one.
        notCourseList,
        // A CSV without a course row below its header.
        noCourseRow,
        // A course pack that is neither a university list nor an object with one.
        notCoursePack,
    };

    CourseImportError(Kind kind, const QString& sentence)
        : std::runtime_error(sentence.toStdString())
        , kind_(kind) {}

    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Import keys compare after trimming, lower-casing and turning every run outside a-z and 0-9 into "_".
QString normalizeImportKey(const QString& key);

// The first non-empty value under the accepted keys (in their order); a list reads as its items
// joined with " | ".
QString importValue(const nlohmann::ordered_json& map, const QStringList& acceptedKeys);
// The first non-null value under the accepted keys as a list: a real list as it is (even empty),
// text split at "|", "," and ";".
QStringList importListValue(const nlohmann::ordered_json& map, const QStringList& acceptedKeys);
// The parts of the text between "|", "," and ";", each trimmed, empty parts dropped.
QStringList splitDelimitedValues(const QString& text);
// The parts between commas only, each trimmed, empty parts dropped: tags and features as staff type them.
QStringList splitCommaValues(const QString& text);

// A course read from one import row; none, with "Row N is missing required fields." appended to the
// messages, when a required field is empty.
std::optional<records::Course> parseImportedCourse(const nlohmann::ordered_json& map, QStringList& messages,
                                                   int rowNumber);

// Rows of comma-separated cells. A cell in double quotes keeps commas and line breaks, and "" in it
// stands for one quote; blank lines are left out. Throws CourseImportError for a quote never closed.
std::vector<QStringList> parseCsvRows(const QString& text);
// The same rows, each handed to visit as soon as it is read, so a large file is never held as cells.
void forEachCsvRow(const QString& text, const std::function<void(QStringList)>& visit);
// The cells of one line, each trimmed.
QStringList parseCsvLine(QStringView line);

// Course files larger than this are refused with a sentence that names the size.
inline constexpr qsizetype maximumCourseFileBytes = 64 * 1024 * 1024;
// That sentence, for a screen that refuses a file by the size it reports before reading it.
QString courseFileTooLargeSentence();

// What a course file gave for one university: the courses read and why other rows were left out.
struct CourseFileRead {
    std::vector<records::Course> courses;
    QStringList messages;
};

// The file's bytes as JSON (a leading byte-order mark is allowed); throws CourseImportError when they
// are not UTF-8 JSON, nest deeper than outside JSON may, or pass maximumCourseFileBytes.
nlohmann::ordered_json decodeImportJson(const QByteArray& bytes);
// A course list, or an object with a "courses" list; throws CourseImportError for another shape.
CourseFileRead readCourseListJson(const nlohmann::ordered_json& value);
// A UTF-8 CSV file with a header row of course keys; throws CourseImportError without a course row, for
// a UTF-16 file, for bytes that are not UTF-8 and for one larger than maximumCourseFileBytes. Rows are read
// one at a time, and only the columns an accepted key reads are kept, so time is linear in the cells and
// memory stays a small multiple of the file.
CourseFileRead readCourseCsv(const QByteArray& bytes);
