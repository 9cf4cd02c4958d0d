#pragma once

#include "records/University.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

class AdminField;

// "Add Course" or "Edit Course": one course of a catalogue university. A course is named by the slug of
// its name: one saved under a name of another slug is a new course beside the one it was opened on, and
// is refused when the university already has a course of that slug.
class CourseEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    CourseEditorDialog(records::University university, std::optional<records::Course> course,
                       QWidget* parent = nullptr);

    // Shows the editor of the university's course (none: a new one); completes when closed.
    static QCoro::Task<void> open(QWidget* context, records::University university,
                                  std::optional<records::Course> course);

    // The course the form describes now, as Save would hand it to the store.
    records::Course course() const;

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    records::University university_;
    std::optional<records::Course> given_;
    AdminField* name_ = nullptr;
    AdminField* level_ = nullptr;
    AdminField* duration_ = nullptr;
    AdminField* fee_ = nullptr;
    AdminField* intake_ = nullptr;
    AdminField* campus_ = nullptr;
    AdminField* summary_ = nullptr;
    AdminField* sourceUrl_ = nullptr;
    AdminField* academicRequirements_ = nullptr;
    AdminField* englishRequirements_ = nullptr;
    AdminField* documentsRequired_ = nullptr;
    AdminField* tags_ = nullptr;
};
