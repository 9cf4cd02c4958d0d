/*
 * Reads course lists from JSON or CSV files and course packs covering several universities, and
 * merges the results into the backend and the loaded catalogue. Both formats end in
 * parseImportedCourse(): a CSV row is first turned into a JSON object by rowMap(), so key matching
 * and required fields follow one set of rules. A fault in the file as a whole throws
 * CourseImportError, while a bad row is noted or counted and the rest goes on. A pack is read
 * completely on the pool before its single batch is committed, and the loaded universities change
 * only after that commit.
 */
#include "CatalogImport.h"

#include "OnPool.h"
#include "TextHelpers.h"
#include "VelmoraStore.h"

#include "cloud/Json.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <map>

using nlohmann::ordered_json;
using records::Course;

namespace {

// Accepted names for each field, in order of preference: with both "title" and "course_name"
// filled in, "course_name" wins. Keys on both sides go through normalizeImportKey() before they
// are compared.
const QStringList nameKeys{"course_name", "name", "course", "title"};
const QStringList levelKeys{"level"};
const QStringList durationKeys{"duration"};
const QStringList feeKeys{"fee", "tuition_fee"};
const QStringList summaryKeys{"summary", "description"};
// Both spellings are needed because normalising does not split camel case: "sourceUrl" becomes
// "sourceurl", while "Source URL" becomes "source_url".
const QStringList sourceUrlKeys{"sourceUrl", "source_url", "course_url", "courseUrl",
                                "url",       "link",       "website"};
const QStringList intakeKeys{"intake"};
const QStringList campusKeys{"campus"};
const QStringList academicKeys{"academic_requirements", "academic_requirement", "requirements"};
const QStringList englishKeys{"english_requirements", "english_requirement", "ielts"};
const QStringList documentsKeys{"documents_required", "required_documents", "documents"};
const QStringList tagsKeys{"tags"};
const QStringList universityIdKeys{"university_id", "id"};
const QStringList universityNameKeys{"university_name", "name", "university"};

// Strings are taken directly because dump() would put quotes round them. A fee given as the number
// 12000 becomes "12000".
QString textForm(const ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    // Numbers, truth values and nested objects read as their JSON text.
    return QString::fromStdString(value.dump()).trimmed();
}

// Null and blank items are dropped: ["Passport", null, " "] gives one text.
QStringList itemTexts(const ordered_json& list) {
    QStringList items;
    for (const ordered_json& item : list) {
        const QString text = item.is_null() ? QString() : textForm(item);
        if (!text.isEmpty())
            items.append(text);
    }
    return items;
}

// Calls visit for every entry of the map whose key reads as one of the accepted keys, accepted keys first,
// then the map's own order, until visit returns true.
template <class Visit>
void forEachMatch(const ordered_json& map, const QStringList& acceptedKeys, Visit visit) {
    if (!map.is_object())
        return;
    // Each key is normalised once here instead of once per accepted key. The entries point into
    // the map, which must stay unchanged while visit runs.
    std::vector<std::pair<QString, const ordered_json*>> entries;
    entries.reserve(map.size());
    for (auto it = map.begin(); it != map.end(); ++it)
        entries.emplace_back(normalizeImportKey(QString::fromStdString(it.key())), &it.value());
    for (const QString& accepted : acceptedKeys) {
        const QString key = normalizeImportKey(accepted);
        // Several keys can normalise alike, such as "Fee" and "fee "; each is offered in map
        // order, so a blank first one does not hide a filled second one.
        for (const auto& [found, value] : entries) {
            if (found == key && visit(*value))
                return;
        }
    }
}

// A mark left in place would become part of the first header cell: it normalises to an underscore,
// so "name" would read as "_name" and its column would be ignored.
QString stripByteOrderMark(QString text) {
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Size and encoding, checked before a course file is read.
void checkCourseFile(const QByteArray& bytes) {
    // Size comes first, so an oversized file is refused before its bytes are searched. A file of
    // exactly the maximum is accepted.
    if (bytes.size() > maximumCourseFileBytes)
        throw CourseImportError(CourseImportError::Kind::tooLarge, courseFileTooLargeSentence());
    // UTF-16 text starts with its byte-order mark or, without one, holds a zero byte in nearly every
    // other place; UTF-8 text has no zero bytes.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.contains('\0'))
        throw CourseImportError(
            CourseImportError::Kind::utf16,
            QStringLiteral("The file is saved as UTF-16 text. Save it as UTF-8 and import it again."));
}

// Every accepted key of a course row, normalised.
const QSet<QString>& courseImportKeys() {
    // Built on the first call and then shared; C++ makes the initialisation of a local static
    // thread-safe.
    static const QSet<QString> keys = [] {
        QSet<QString> all;
        for (const QStringList* list :
             {&nameKeys, &levelKeys, &durationKeys, &feeKeys, &summaryKeys, &sourceUrlKeys, &intakeKeys,
              &campusKeys, &academicKeys, &englishKeys, &documentsKeys, &tagsKeys})
            for (const QString& key : *list)
                all.insert(normalizeImportKey(key));
        return all;
    }();
    return keys;
}

// A header cell that a course row reads, and the column its value comes from: a repeated header cell
// keeps the place of the first and takes the value of the last.
struct CsvColumn {
    std::string key;
    qsizetype column = 0;
};

// Picks the header cells worth reading. The header name, fee, notes, fee gives name from column 0
// and fee from column 3; notes is not an accepted key and is left out.
std::vector<CsvColumn> courseColumns(const QStringList& header) {
    std::vector<CsvColumn> columns;
    QHash<QString, std::size_t> placeOf;
    for (qsizetype c = 0; c < header.size(); ++c) {
        if (!courseImportKeys().contains(normalizeImportKey(header[c])))
            continue;
        // Repeats are found by the exact header text, so "Fee" and "fee" stay two columns;
        // importValue() later takes the first of them that has text.
        const auto place = placeOf.constFind(header[c]);
        if (place != placeOf.constEnd()) {
            columns[*place].column = c;
        } else {
            placeOf.insert(header[c], columns.size());
            columns.push_back({header[c].toStdString(), c});
        }
    }
    return columns;
}

ordered_json rowMap(const std::vector<CsvColumn>& columns, const QStringList& cells) {
    ordered_json::object_t map;
    map.reserve(columns.size());
    // Appends straight to the vector beneath the ordered map, skipping its search for an equal
    // key. That is sound because courseColumns() yields each header text once. A row shorter than
    // the header gives empty strings for the cells it lacks, so a required one is reported as
    // absent.
    for (const CsvColumn& column : columns)
        map.ordered_json::object_t::Container::emplace_back(
            column.key, column.column < cells.size() ? cells[column.column].toStdString() : std::string());
    return ordered_json(std::move(map));
}

// Row numbers count from 1.
CourseFileRead readCourseObjects(const ordered_json& list) {
    CourseFileRead read;
    int row = 0;
    for (const ordered_json& item : list) {
        // Counted before the checks, so rejected items keep their number and messages match
        // positions in the file.
        ++row;
        if (!item.is_object()) {
            read.messages.append(QStringLiteral("Row %1 is not a valid object.").arg(row));
            continue;
        }
        if (auto course = parseImportedCourse(item, read.messages, row))
            read.courses.push_back(std::move(*course));
    }
    return read;
}

// The slug is the document's name, so importing a course again merges into its existing document
// instead of adding another.
cloud::Path coursePath(const QString& universityId, const Course& course) {
    return cloud::Path{QStringLiteral("universities"), universityId, QStringLiteral("courses"),
                       course.slug()};
}

} // namespace

// Trims and lowercases the key, keeps a-z and 0-9, and turns each run of anything else into one
// underscore: "Course - Name" becomes "course_name". Accented letters count as separators. An
// underscore at the end is kept, so "Fee (GBP)" becomes "fee_gbp_" and does not match "fee".
QString normalizeImportKey(const QString& key) {
    const QString lowered = key.trimmed().toLower();
    QString normalized;
    normalized.reserve(lowered.size());
    bool inRun = false;
    for (const QChar c : lowered) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept) {
            normalized.append(c);
            inRun = false;
        } else if (!inRun) {
            normalized.append(u'_');
            inRun = true;
        }
    }
    return normalized;
}

// Gives the first non-empty text among the accepted keys, or an empty string. A null or blank
// value lets the search go on to the next match. A list is joined, so ["Sep", "Jan"] reads as "Sep
// | Jan".
QString importValue(const ordered_json& map, const QStringList& acceptedKeys) {
    QString result;
    forEachMatch(map, acceptedKeys, [&](const ordered_json& value) {
        if (value.is_null())
            return false;
        result = value.is_array() ? itemTexts(value).join(QStringLiteral(" | ")) : textForm(value);
        return !result.isEmpty();
    });
    return result;
}

// Gives the first usable value as a list. Unlike importValue(), text is split at delimiters, so
// "Passport; CV" gives two items. Text made of delimiters alone still ends the search, with an
// empty list.
QStringList importListValue(const ordered_json& map, const QStringList& acceptedKeys) {
    QStringList result;
    forEachMatch(map, acceptedKeys, [&](const ordered_json& value) {
        if (value.is_null())
            return false;
        if (value.is_array()) {
            // A list ends the search even when empty.
            result = itemTexts(value);
            return true;
        }
        const QString text = textForm(value);
        if (text.isEmpty())
            return false;
        result = splitDelimitedValues(text);
        return true;
    });
    return result;
}

namespace {

// Cuts the text at any of the delimiters, trims the parts and drops blank ones: "a, ,b" at commas
// gives a and b. Empty text gives an empty list.
QStringList splitAt(const QString& text, QStringView delimiters) {
    QStringList parts;
    QString part;
    const auto flush = [&] {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
        part.clear();
    };
    for (const QChar c : text) {
        if (delimiters.contains(c))
            flush();
        else
            part.append(c);
    }
    // The last part has no delimiter after it, so it is added here.
    flush();
    return parts;
}

} // namespace

QStringList splitDelimitedValues(const QString& text) {
    return splitAt(text, u"|,;");
}

// Pipes and semicolons stay inside the values here: "a;b, c" gives "a;b" and "c".
QStringList splitCommaValues(const QString& text) {
    return splitAt(text, u",");
}

// Builds a course from one object. Name, level, duration, fee and summary must have text;
// otherwise one message is appended and nothing is returned. The other fields may stay empty. The
// row number is used just for the message, so callers choose how rows are counted.
std::optional<Course> parseImportedCourse(const ordered_json& map, QStringList& messages, int rowNumber) {
    Course course;
    course.name = importValue(map, nameKeys);
    course.level = importValue(map, levelKeys);
    course.duration = importValue(map, durationKeys);
    course.fee = importValue(map, feeKeys);
    course.summary = importValue(map, summaryKeys);
    if (course.name.isEmpty() || course.level.isEmpty() || course.duration.isEmpty() ||
        course.fee.isEmpty() || course.summary.isEmpty()) {
        messages.append(QStringLiteral("Row %1 is missing required fields.").arg(rowNumber));
        return std::nullopt;
    }
    course.sourceUrl = importValue(map, sourceUrlKeys);
    course.intake = importValue(map, intakeKeys);
    course.campus = importValue(map, campusKeys);
    course.academicRequirements = importValue(map, academicKeys);
    course.englishRequirements = importValue(map, englishKeys);
    course.documentsRequired = importListValue(map, documentsKeys);
    course.tags = importListValue(map, tagsKeys);
    return course;
}

// Splits CSV text into records and passes each to visit as its cells, without holding the rows
// itself. A line break inside a quoted cell belongs to the cell. Records of whitespace alone are
// skipped and never reach visit, so a caller that counts its calls does not count them.
void forEachCsvRow(const QString& text, const std::function<void(QStringList)>& visit) {
    const auto addRecord = [&](QStringView record) {
        // Also disposes of blank records, which end up empty. A record of commas alone survives
        // and gives empty cells.
        while (!record.isEmpty() && record.back().isSpace())
            record.chop(1);
        if (!record.isEmpty())
            visit(parseCsvLine(record));
    };
    bool quoting = false;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            // A doubled quote flips twice, so the flag still tells whether a line break is inside a cell.
            quoting = !quoting;
        } else if (!quoting && (c == u'\n' || c == u'\r')) {
            addRecord(QStringView(text).mid(start, i - start));
            // CR followed by LF is one break, so the next record starts after both.
            if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // An odd number of quotes means the rest of the text was swallowed by one cell. This is found
    // only at the end, after earlier rows have been visited, so a caller must discard what it
    // gathered when this throws.
    if (quoting)
        throw CourseImportError(CourseImportError::Kind::unclosedQuote,
                                QStringLiteral("The CSV has a quoted cell that is never closed."));
    // The last record need not end with a line break; after a final break this one is empty and is
    // skipped.
    addRecord(QStringView(text).mid(start));
}

std::vector<QStringList> parseCsvRows(const QString& text) {
    std::vector<QStringList> rows;
    forEachCsvRow(text, [&](QStringList row) { rows.push_back(std::move(row)); });
    return rows;
}

// Splits one record into trimmed cells. The record "Law, ""LLB""",3 years gives Law, "LLB" as the
// first cell and 3 years as the second: the quoted comma does not split, and each doubled quote
// becomes one. There is always at least one cell, even for an empty line.
QStringList parseCsvLine(QStringView line) {
    QStringList cells;
    QString cell;
    bool quoting = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            // Inside quotes, a pair stands for one literal quote, and the second is skipped so
            // that it does not close the cell.
            if (quoting && i + 1 < line.size() && line[i + 1] == u'"') {
                cell.append(u'"');
                ++i;
            } else {
                quoting = !quoting;
            }
        } else if (c == u',' && !quoting) {
            cells.append(cell.trimmed());
            cell.clear();
        } else {
            cell.append(c);
        }
    }
    cells.append(cell.trimmed());
    return cells;
}

QString courseFileTooLargeSentence() {
    // Integer division shows the limit in whole megabytes, rounded down.
    return QStringLiteral(
               "The file is larger than %1 MB. Split it into smaller files and import them one by one.")
        .arg(maximumCourseFileBytes / (1024 * 1024));
}

ordered_json decodeImportJson(const QByteArray& bytes) {
    checkCourseFile(bytes);
    QByteArrayView view(bytes);
    // The UTF-8 byte-order mark is three bytes long; the view steps over it without copying the
    // file.
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    try {
        return cloud::parseJson(view);
    } catch (const cloud::JsonError& error) {
        // Excessive nesting gets its own message, because such a file may be well-formed JSON and
        // "not valid" would mislead.
        if (error.reason() == cloud::JsonError::Reason::TooDeep)
            throw CourseImportError(
                CourseImportError::Kind::tooDeep,
                QStringLiteral("The file nests lists or objects more than %1 levels deep.")
                    .arg(cloud::maximumJsonDepth));
        throw CourseImportError(CourseImportError::Kind::notJson,
                                QStringLiteral("The file is not valid JSON."));
    }
}

// Accepts a bare array or an object holding one under "courses". That key is matched exactly,
// without normalising. An empty array is accepted and gives no courses and no messages.
CourseFileRead readCourseListJson(const ordered_json& value) {
    if (value.is_array())
        return readCourseObjects(value);
    if (value.is_object()) {
        const auto courses = value.find("courses");
        if (courses != value.end() && courses->is_array())
            return readCourseObjects(*courses);
    }
    throw CourseImportError(CourseImportError::Kind::notCourseList,
                            QStringLiteral("JSON must be a course array or an object with a courses array."));
}

CourseFileRead readCourseCsv(const QByteArray& bytes) {
    checkCourseFile(bytes);
    CourseFileRead read;
    std::vector<CsvColumn> columns;
    // Counts the non-blank records with the header as row 1, so the first course is reported as
    // row 2. Blank lines are not counted: with one after the header, the course on the third line
    // is still row 2.
    int row = 0;
    // Decoded strictly: bytes in another encoding, or a file cut inside a character, are refused rather
    // than read as replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        throw CourseImportError(
            CourseImportError::Kind::notUtf8,
            QStringLiteral("The file is not UTF-8 text. Save it as UTF-8 and import it again."));
    forEachCsvRow(stripByteOrderMark(std::move(text)), [&](QStringList cells) {
        // Columns are settled by the first record, before any course row reaches rowMap().
        if (++row == 1) {
            columns = courseColumns(cells);
            return;
        }
        if (auto course = parseImportedCourse(rowMap(columns, cells), read.messages, row))
            read.courses.push_back(std::move(*course));
    });
    // Reached by an empty file or a header alone. Rows that were all rejected do not count as
    // absent; they return with their messages.
    if (row < 2)
        throw CourseImportError(CourseImportError::Kind::noCourseRow,
                                QStringLiteral("The CSV needs a header row and at least one course row."));
    return read;
}

namespace {

// The loaded universities a pack names: their identifiers and the slugs of their names, by position.
struct CoursePackUniversities {
    // The two lists run in parallel: one index names the same university in both, so they must be
    // filled together.
    QStringList ids;
    QStringList slugs;
};

// The valid courses of one pack element, kept so the loaded list can be merged once the batch is
// committed.
struct CoursePackUpdate {
    QString universityId;
    std::vector<Course> courses;
};

struct CoursePackRead {
    VelmoraStore::CoursePackImportCounts counts;
    std::vector<CoursePackUpdate> updates;
    // Every update's courses, merged into their documents.
    cloud::WriteBatch batch;
};

// Reads the whole pack before anything is written, so a failed write leaves nothing applied. Touches
// nothing of the store, so it may run on any thread.
CoursePackRead readCoursePack(const ordered_json& list, const CoursePackUniversities& loaded) {
    // Lookup tables from identifier and name slug to position. If two loaded universities share a
    // slug, the later one is found by name.
    QHash<QString, qsizetype> byId;
    QHash<QString, qsizetype> bySlug;
    for (qsizetype i = 0; i < loaded.ids.size(); ++i) {
        byId.insert(loaded.ids[i], i);
        bySlug.insert(loaded.slugs[i], i);
    }
    CoursePackRead read;
    VelmoraStore::CoursePackImportCounts& counts = read.counts;
    for (const ordered_json& element : list) {
        if (!element.is_object()) {
            ++counts.rowsSkipped;
            continue;
        }
        const QString id = importValue(element, universityIdKeys);
        const QString name = importValue(element, universityNameKeys);
        qsizetype index = -1;
        // An identifier decides when there is one. A name given beside it must agree by slug, or
        // the element is skipped, and an unknown identifier does not fall back to the name. The
        // name is used for the lookup only when no identifier is given.
        if (!id.isEmpty()) {
            index = byId.value(id, -1);
            if (index >= 0 && !name.isEmpty() && slugify(name) != loaded.slugs[index])
                index = -1;
        } else if (!name.isEmpty()) {
            index = bySlug.value(slugify(name), -1);
        }
        if (index < 0) {
            ++counts.rowsSkipped;
            continue;
        }
        const auto courses = element.find("courses");
        // An element without a course list counts as one skipped row, like an element that names
        // no loaded university.
        if (courses == element.end() || !courses->is_array()) {
            ++counts.rowsSkipped;
            continue;
        }
        // Only the courses are taken from this; its messages are dropped, since a pack reports
        // counts.
        CourseFileRead file;
        int invalid = 0;
        int row = 0;
        for (const ordered_json& item : *courses) {
            ++row;
            if (!item.is_object()) {
                ++invalid;
                continue;
            }
            if (auto course = parseImportedCourse(item, file.messages, row))
                file.courses.push_back(std::move(*course));
            else
                ++invalid;
        }
        // With no valid course the university does not count as updated, and each of its items
        // counts as skipped; an empty list adds nothing.
        if (file.courses.empty()) {
            counts.rowsSkipped += int(courses->size());
            continue;
        }
        // Of five items with two invalid, two are added to the skipped rows, three to the imported
        // courses and one to the updated universities.
        counts.rowsSkipped += invalid;
        counts.coursesImported += int(file.courses.size());
        ++counts.universitiesUpdated;
        // The batch is filled before the courses are moved into the update on the next statement,
        // which leaves the vector here unusable.
        for (const Course& course : file.courses)
            read.batch.merge(coursePath(loaded.ids[index], course), course.toMap());
        read.updates.push_back({loaded.ids[index], std::move(file.courses)});
    }
    return read;
}

// Reading 10,000 courses would hold up the window. The list must outlive the future.
QFuture<CoursePackRead> readCoursePackOnPool(const ordered_json& list, CoursePackUniversities loaded) {
    // The list is captured by reference to spare copying a large pack, while the universities are
    // moved into the task, which then shares nothing with the store.
    return runOnPool([&list, loaded = std::move(loaded)] { return readCoursePack(list, loaded); });
}

} // namespace

// --- The store's imports ---

qsizetype VelmoraStore::loadedUniversityIndex(const QString& universityId) const {
    // Returns a position, or -1 when the university is not loaded. The position is good only until
    // the list changes, so callers look it up again after an await.
    for (qsizetype i = 0; i < universities_.size(); ++i) {
        if (universities_[i].id == universityId)
            return i;
    }
    return -1;
}

// Merges courses into one loaded university; the index must be valid. An incoming course replaces
// the loaded one with the same slug, and among incoming duplicates the last wins. Loaded Law and
// Art with incoming Art and Biology give the new Art, Biology and Law. It neither publishes nor
// notifies, so a caller can merge several universities and do both once.
void VelmoraStore::mergeCourses(qsizetype universityIndex, const std::vector<Course>& courses) {
    records::University university = universities_[universityIndex];
    std::map<QString, Course> bySlug;
    for (const Course& course : university.courses)
        bySlug.insert_or_assign(course.slug(), course);
    for (const Course& course : courses)
        bySlug.insert_or_assign(course.slug(), course);
    std::vector<Course> merged;
    merged.reserve(bySlug.size());
    for (auto& [slug, course] : bySlug)
        merged.push_back(std::move(course));
    // The map hands the courses over in slug order, and the stable sort keeps that order for equal
    // names, so the result does not depend on the order of arrival.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Course& a, const Course& b) { return a.name < b.name; });
    university.courses = std::move(merged);
    universities_[universityIndex] = std::move(university);
}

// Merges several courses into one loaded university. Unlike upsertCourse() it writes to the
// backend first, so a failed commit leaves the loaded list as it was. Passing false for
// refreshFromCloud skips the closing reload.
QCoro::Task<void> VelmoraStore::upsertCourses(std::vector<Course> courses, QString universityId,
                                              bool refreshFromCloud) {
    if (courses.empty())
        co_return;
    // Checked before the write, so no course documents are created under a university that is not
    // loaded.
    if (loadedUniversityIndex(universityId) < 0)
        co_return;
    if (hasBackend()) {
        cloud::WriteBatch batch;
        for (const Course& course : courses)
            batch.merge(coursePath(universityId, course), course.toMap());
        co_await backend_->database().commit(std::move(batch));
    }
    // The list may have changed while the write ran.
    const qsizetype index = loadedUniversityIndex(universityId);
    if (index >= 0) {
        mergeCourses(index, courses);
        catalogPublished();
        notifyListeners();
    }
    if (hasBackend() && refreshFromCloud)
        co_await loadCatalogFromCloud();
}

// Imports a pack and returns what was read, skipped and updated. The counts are all still at their
// initial values when there is no backend or another import is running. A pack of the wrong shape
// throws before the flag is set, so that path has nothing to reset.
QCoro::Task<VelmoraStore::CoursePackImportCounts>
VelmoraStore::importUniversityCoursePackToCloud(ordered_json pack) {
    CoursePackImportCounts counts;
    if (!hasBackend() || catalogImportInProgress_)
        co_return counts;
    const ordered_json* list = &pack;
    if (!pack.is_array()) {
        const auto universities = pack.is_object() ? pack.find("universities") : pack.end();
        if (!pack.is_object() || universities == pack.end() || !universities->is_array())
            throw CourseImportError(
                CourseImportError::Kind::notCoursePack,
                QStringLiteral(
                    "Course pack must be a universities array or an object with a universities array."));
        // Points into the pack, which is held by value in this coroutine's frame and is not
        // changed afterwards.
        list = &*universities;
    }

    catalogImportInProgress_ = true;
    notifyListeners();

    std::exception_ptr failure;
    try {
        // Identifiers and slugs are copied out here so that the pool thread works on its own data
        // and never reads universities_.
        CoursePackUniversities loaded;
        loaded.ids.reserve(universities_.size());
        loaded.slugs.reserve(universities_.size());
        for (qsizetype i = 0; i < universities_.size(); ++i) {
            loaded.ids.append(universities_[i].id);
            loaded.slugs.append(slugify(universities_[i].name));
        }
        // The pack lives in this frame while the pool reads it.
        CoursePackRead read = co_await readCoursePackOnPool(*list, std::move(loaded));
        counts = read.counts;

        if (!read.updates.empty()) {
            // Committed before the loaded list is touched: if this throws, the merging below is
            // skipped and the list stays as it was.
            co_await backend_->database().commit(std::move(read.batch));
            // One publish for the whole pack: each would copy the list and index it again.
            bool merged = false;
            for (const CoursePackUpdate& update : read.updates) {
                // Looked up by identifier because the list may have changed during the two awaits.
                // A university that has gone is passed over here, though its courses were written.
                const qsizetype index = loadedUniversityIndex(update.universityId);
                if (index >= 0) {
                    mergeCourses(index, update.courses);
                    merged = true;
                }
            }
            if (merged) {
                catalogPublished();
                notifyListeners();
            }
        }
        // Reloading is pointless when nothing was written; the count is above zero exactly when
        // there was an update to commit.
        if (counts.coursesImported > 0)
            co_await loadCatalogFromCloud();
    } catch (...) {
        failure = std::current_exception();
    }

    // Reached on success and failure alike, so a failed import does not block the next one. The
    // exception goes on only after listeners have been told, and the counts are then not returned.
    catalogImportInProgress_ = false;
    notifyListeners();
    if (failure)
        std::rethrow_exception(failure);
    co_return counts;
}
