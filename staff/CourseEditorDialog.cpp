/*
 * Shows one course of a university as a form and hands the result to the store. The constructor
 * fills the fields from the given course, or leaves them blank for a new one apart from the level.
 * course() reads the form back into a record, and upsert passes it on with the slugs of the new
 * and the opened course, so that an edit can be told from a course under another name.
 */
#include "staff/CourseEditorDialog.h"

#include "staff/AdminField.h"
#include "store/CatalogImport.h"
#include "store/VelmoraStore.h"

namespace {

// The form's width on a wide window; a long field leaves this much of it.
constexpr double formWidth = 620;
constexpr double longFieldInset = 40;
constexpr double shortField = 290;
// 620 - 40 = 580, which is also two short fields of 290 side by side.
constexpr double longField = formWidth - longFieldInset;

} // namespace

// The base class is initialised first, so the title is chosen while course still holds its value;
// it is moved into given_ only afterwards.
CourseEditorDialog::CourseEditorDialog(records::University university, std::optional<records::Course> course,
                                       QWidget* parent)
    : RecordEditorDialog(course ? QStringLiteral("Edit Course") : QStringLiteral("Add Course"), formWidth,
                         longFieldInset, parent)
    , university_(std::move(university))
    , given_(std::move(course)) {
    // The fresh text is for a new course only: an existing course with an empty level shows an
    // empty field, not "Undergraduate".
    const auto stored = [this](QString records::Course::*text, const char* fresh = "") {
        return given_ ? (*given_).*text : QString::fromUtf8(fresh);
    };
    // Joins a list for a single field, so "Transcript" and "Passport" appear as "Transcript,
    // Passport"; course() splits the text again.
    const auto storedList = [this](QStringList records::Course::*list) {
        return given_ ? ((*given_).*list).join(QStringLiteral(", ")) : QString();
    };
    using records::Course;
    name_ = addAdminField(QStringLiteral("Course name"), stored(&Course::name), shortField);
    level_ = addAdminField(QStringLiteral("Level"), stored(&Course::level, "Undergraduate"), shortField);
    duration_ = addAdminField(QStringLiteral("Duration"), stored(&Course::duration), shortField);
    fee_ = addAdminField(QStringLiteral("Fee"), stored(&Course::fee), shortField);
    intake_ = addAdminField(QStringLiteral("Intake"), stored(&Course::intake), shortField);
    campus_ = addAdminField(QStringLiteral("Campus"), stored(&Course::campus), shortField);
    summary_ = addAdminField(QStringLiteral("Summary"), stored(&Course::summary), longField, 4);
    sourceUrl_ = addAdminField(QStringLiteral("Course source link"), stored(&Course::sourceUrl), longField);
    academicRequirements_ = addAdminField(QStringLiteral("Academic requirements"),
                                          stored(&Course::academicRequirements), longField, 3);
    englishRequirements_ = addAdminField(QStringLiteral("English requirements"),
                                         stored(&Course::englishRequirements), longField, 3);
    documentsRequired_ = addAdminField(QStringLiteral("Documents required (comma separated)"),
                                       storedList(&Course::documentsRequired), longField);
    tags_ = addAdminField(QStringLiteral("Tags (comma separated)"), storedList(&Course::tags), longField);
    // Intake, campus, source link, documents and tags are not in this list and may stay blank.
    for (AdminField* field :
         {name_, level_, duration_, fee_, summary_, academicRequirements_, englishRequirements_})
        require(field);
    setIncompleteMessage(QStringLiteral("Please complete all required course fields."));
    keepSaveEnabledWhileSaving();
    finishForm();
}

QCoro::Task<void> CourseEditorDialog::open(QWidget* context, records::University university,
                                           std::optional<records::Course> course) {
    auto* dialog = new CourseEditorDialog(std::move(university), std::move(course), context->window());
    co_await ui::showDialog(context, dialog);
}

// Starts from an empty record and not from given_, so anything in a course that has no field here
// gets the record's default.
records::Course CourseEditorDialog::course() const {
    records::Course course;
    course.name = name_->text().trimmed();
    course.level = level_->text().trimmed();
    course.duration = duration_->text().trimmed();
    course.fee = fee_->text().trimmed();
    course.intake = intake_->text().trimmed();
    course.campus = campus_->text().trimmed();
    course.summary = summary_->text().trimmed();
    course.sourceUrl = sourceUrl_->text().trimmed();
    course.academicRequirements = academicRequirements_->text().trimmed();
    course.englishRequirements = englishRequirements_->text().trimmed();
    course.documentsRequired = splitDelimitedValues(documentsRequired_->text());
    course.tags = splitCommaValues(tags_->text());
    return course;
}

QCoro::Task<void> CourseEditorDialog::upsert(VelmoraStore& store) {
    records::Course entry = course();
    // Taken before entry is moved into the callback below, which leaves it without a usable name.
    const QString slug = entry.slug();
    // An empty second slug stands for a new course. The callback owns its copies of the course and
    // the university's id, so it does not reach back into the dialog; the store must outlive it.
    return upsertCatalogEntry(
        slug, given_ ? given_->slug() : QString(),
        [&store, entry = std::move(entry), universityId = university_.id](VelmoraStore::CatalogUpsert mode) {
            return store.upsertCourse(entry, universityId, mode);
        });
}
