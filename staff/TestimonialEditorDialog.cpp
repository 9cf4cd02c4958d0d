/*
 * A form for adding a success story or editing an existing one. The constructor fills the fields
 * from the given entry, or leaves them blank for a new one, and upsert gathers them into a record
 * for the store. Whether testimonial_ holds a value decides between the two throughout: title,
 * starting values, id and creation time.
 */
#include "staff/TestimonialEditorDialog.h"

#include "cloud/Clock.h"
#include "store/VelmoraStore.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

TestimonialEditorDialog::TestimonialEditorDialog(std::optional<records::TestimonialEntry> testimonial,
                                                 QWidget* parent)
    : RecordEditorDialog(testimonial ? QStringLiteral("Manage success story")
                                     : QStringLiteral("Add success story"),
                         640, 28, parent)
    , testimonial_(std::move(testimonial))
    , featured_(testimonial_ ? testimonial_->featured : false)
    , published_(testimonial_ ? testimonial_->isPublished : true) {
    constexpr FieldWidth half{300, 220};
    // Takes a pointer to one of the entry's text members, so each field below names just which
    // text it shows; a new story gives an empty one.
    const auto stored = [this](QString records::TestimonialEntry::*text) {
        return testimonial_ ? (*testimonial_).*text : QString();
    };
    student_ =
        addText(QStringLiteral("Student label"), stored(&records::TestimonialEntry::studentLabel), half);
    student_->setHint(QStringLiteral("Example: A. Okafor"));
    outcome_ =
        addText(QStringLiteral("Outcome title"), stored(&records::TestimonialEntry::outcomeTitle), half);
    university_ =
        addText(QStringLiteral("University"), stored(&records::TestimonialEntry::universityName), half);
    course_ = addText(QStringLiteral("Course"), stored(&records::TestimonialEntry::courseName), half);
    country_ = addText(QStringLiteral("Country"), stored(&records::TestimonialEntry::country), half);
    intake_ = addText(QStringLiteral("Intake"), stored(&records::TestimonialEntry::intake), half);
    story_ = addLines(
        QStringLiteral("Story"), 5, stored(&records::TestimonialEntry::story),
        QStringLiteral("Write the testimonial in Velmora wording without copying third-party content."));
    addSwitch(QStringLiteral("Featured"), featured_, half);
    addSwitch(QStringLiteral("Published"), published_, half);
    // The outcome and the story are required. The student label may stay blank because upsert
    // fills it in.
    require(outcome_);
    require(story_);
    finishForm();
}

QCoro::Task<void> TestimonialEditorDialog::open(QWidget* context,
                                                std::optional<records::TestimonialEntry> testimonial) {
    auto* dialog = new TestimonialEditorDialog(std::move(testimonial), context->window());
    co_await ui::showDialog(context, dialog);
}

QCoro::Task<void> TestimonialEditorDialog::upsert(VelmoraStore& store) {
    records::TestimonialEntry testimonial;
    // An edited story keeps its id, so it is saved as the same entry; a new one gets a fresh id.
    testimonial.id = testimonial_ ? testimonial_->id : newRecordId(QStringLiteral("testimonial"));
    const QString student = student_->text().trimmed();
    // A blank label is replaced after trimming, so one of spaces alone is saved as "Velmora
    // Student" too.
    testimonial.studentLabel = student.isEmpty() ? QStringLiteral("Velmora Student") : student;
    testimonial.outcomeTitle = outcome_->text().trimmed();
    testimonial.story = story_->text().trimmed();
    testimonial.universityName = university_->text().trimmed();
    testimonial.courseName = course_->text().trimmed();
    testimonial.country = country_->text().trimmed();
    testimonial.intake = intake_->text().trimmed();
    // Editing keeps the first creation time; the clock is read for a new story.
    testimonial.createdAt = testimonial_ ? testimonial_->createdAt : cloud::Clock::dateTime();
    testimonial.featured = featured_;
    testimonial.isPublished = published_;
    // This is no coroutine itself: the fields have been read by the time the store's task is
    // returned, so waiting for it does not read them again.
    return store.upsertTestimonialAndSync(std::move(testimonial));
}
