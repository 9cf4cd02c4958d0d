#pragma once

#include "records/TestimonialEntry.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

// "Add success story" (no story given) or "Manage success story": the student's label, the outcome, the
// university, course, country and intake, the story, and whether it is featured and published. Save
// needs an outcome title and a story; a blank student label is saved as "Velmora Student".
class TestimonialEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit TestimonialEditorDialog(std::optional<records::TestimonialEntry> testimonial,
                                     QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::TestimonialEntry> testimonial);

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::TestimonialEntry> testimonial_;
    bool featured_ = false;
    bool published_ = true;
    ui::TextField* student_ = nullptr;
    ui::TextField* outcome_ = nullptr;
    ui::TextField* university_ = nullptr;
    ui::TextField* course_ = nullptr;
    ui::TextField* country_ = nullptr;
    ui::TextField* intake_ = nullptr;
    ui::TextArea* story_ = nullptr;
};
