/*
 * Shows one university of the catalogue as a card, with a reusable row for each course in its open
 * list. Everything on screen comes from university_ and from the CourseWindow held outside the
 * card: showHeading fills the upper part, showCourses the toggle and the list. The constructor
 * builds the widgets empty and ends with these two calls; setUniversity repeats them for new data.
 * Toggling and loading more write to the window first and then call showCourses. Editors, imports,
 * help and deletions go through openDetached to the store, so the card does not wait for them.
 */
#include "staff/UniversityAdminCard.h"

#include "staff/CatalogAdminRow.h"
#include "staff/CourseEditorDialog.h"
#include "staff/CourseFileImport.h"
#include "staff/CsvImportHelpDialog.h"
#include "staff/JsonImportHelpDialog.h"
#include "staff/PublishChip.h"
#include "staff/UniversityEditorDialog.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using records::Course;
using records::University;

namespace {

// The label starts without text; setCourse, or showHeading on the card, supplies it.
ui::ElidedLabel* wrappingLabel(ui::TextStyle style, int weight, const QColor& color) {
    auto* label = new ui::ElidedLabel(QString(), 0);
    ui::styleLabel(label, style, weight, color);
    return label;
}

} // namespace

// The clicks read course_ when they happen, not when they are connected, so a row that has been
// given another course reports the one it shows now.
UniversityCourseRow::UniversityCourseRow(QWidget* parent)
    : QWidget(parent) {
    title_ = wrappingLabel(ui::TextStyle::bodyLarge, 600, ui::palette::ink);
    subtitle_ = wrappingLabel(ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
    QWidget* texts = ui::columnOf({title_, subtitle_}, 2);
    edit_ = ui::iconButton(ui::icons::edit, QStringLiteral("Edit course"), ui::palette::seed);
    delete_ = ui::iconButton(ui::icons::delete_, QStringLiteral("Delete course"), ui::palette::danger);
    auto* row = new QVBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(new CatalogAdminRow(texts, {edit_, delete_}, 140));
    connect(edit_, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(course_); });
    connect(delete_, &QToolButton::clicked, this, [this] { Q_EMIT deleteRequested(course_); });
}

// Level and fee keep their places even when empty; only the intake and the requirements note are
// left out. A level of "MSc", a fee of "12000" and an intake of "May" without requirements give
// "MSc | 12000 | Intake: May".
QString UniversityCourseRow::subtitleOf(const Course& course) {
    QStringList parts{course.level, course.fee};
    if (!course.intake.isEmpty())
        parts.append(QStringLiteral("Intake: ") + course.intake);
    if (!course.academicRequirements.isEmpty())
        parts.append(QStringLiteral("Requirements added"));
    return parts.join(QStringLiteral(" | "));
}

void UniversityCourseRow::setCourse(const Course& course) {
    // shown_ lets the first call through even if the course equals the default course_; without it
    // such a row would keep blank labels.
    if (shown_ && course == course_)
        return;
    shown_ = true;
    course_ = course;
    title_->setText(course.name);
    subtitle_->setText(subtitleOf(course));
}

// The widgets are built before university_ is set, so until the last lines only the parameter
// holds the data. The button handlers capture the card and read university_ at the click, which
// keeps them right after setUniversity has put another university in place.
UniversityAdminCard::UniversityAdminCard(University university, CourseWindow* window, QWidget* context,
                                         QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , window_(window)
    , context_(context) {
    setRadius(20);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 14, 16);
    column->setSpacing(8);

    name_ = wrappingLabel(ui::TextStyle::titleMedium, 700, ui::palette::ink);
    chip_ = new PublishChip(university.isPublished);
    edit_ = ui::iconButton(ui::icons::edit, QStringLiteral("Edit university"), ui::palette::seed);
    delete_ = ui::iconButton(ui::icons::delete_, QStringLiteral("Delete university"), ui::palette::danger);
    column->addWidget(new CatalogAdminRow(name_, {chip_, edit_, delete_}, 180));
    place_ = wrappingLabel(ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(place_);
    image_ =
        ui::textLabel(QStringLiteral("Image attached"), ui::TextStyle::bodySmall, 600, ui::palette::seed);
    column->addWidget(image_);

    courseCount_ = ui::textLabel(QString(), ui::TextStyle::labelLarge, 700, ui::palette::ink);
    addCourse_ = ui::outlinedButton(QStringLiteral("Add Course"), ui::icons::add);
    importCsv_ = ui::outlinedButton(QStringLiteral("Import CSV"), ui::icons::upload_file);
    importJson_ = ui::outlinedButton(QStringLiteral("Import JSON"), ui::icons::data_object);
    csvFormat_ = ui::textButton(QStringLiteral("CSV Format"), ui::icons::table_chart);
    jsonFormat_ = ui::textButton(QStringLiteral("JSON Format"), ui::icons::code);
    // Has no text yet: showCourses sets it, along with the glyph that fits the list's state.
    toggle_ = ui::filledButton(QString(), ui::icons::visibility);
    // As tall as the buttons beside it, its text centred on theirs.
    courseCount_->setMinimumHeight(addCourse_->sizeHint().height());
    courseCount_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QWidget* actions =
        ui::flowOf({courseCount_, addCourse_, importCsv_, importJson_, csvFormat_, jsonFormat_, toggle_}, 8);
    column->addWidget(actions);

    // Holds the "Showing" line, the rows and the load button together, so that showCourses can
    // open or close them with one setVisible.
    courseList_ = new QWidget;
    auto* list = new QVBoxLayout(courseList_);
    list->setContentsMargins(0, 6, 0, 0);
    list->setSpacing(4);
    showing_ = ui::textLabel(QString(), ui::TextStyle::bodySmall, 600, ui::palette::mutedInk);
    list->addWidget(showing_);
    rowColumn_ = ui::columnOf({}, 0);
    list->addWidget(rowColumn_);
    moreCourses_ = ui::outlinedButton(QString(), ui::icons::expand_more);
    list->addWidget(moreCourses_, 0, Qt::AlignLeft);
    column->addWidget(courseList_);

    connect(edit_, &QToolButton::clicked, this, [this] {
        openDetached(UniversityEditorDialog::open(context_, university_),
                     QStringLiteral("University editor failed"));
    });
    connect(delete_, &QToolButton::clicked, this,
            [this] { openDetached(deleteThenTell(), QStringLiteral("University delete failed")); });
    connect(addCourse_, &QPushButton::clicked, this, [this] {
        openDetached(CourseEditorDialog::open(context_, university_, std::nullopt),
                     QStringLiteral("Course editor failed"));
    });
    connect(importCsv_, &QPushButton::clicked, this, [this] {
        openDetached(importCourseFile(this, university_, CourseFileFormat::csv),
                     QStringLiteral("Course import failed"));
    });
    connect(importJson_, &QPushButton::clicked, this, [this] {
        openDetached(importCourseFile(this, university_, CourseFileFormat::json),
                     QStringLiteral("Course import failed"));
    });
    connect(csvFormat_, &QPushButton::clicked, this, [this] {
        openDetached(CsvImportHelpDialog::open(context_), QStringLiteral("Course CSV help failed"));
    });
    connect(jsonFormat_, &QPushButton::clicked, this, [this] {
        openDetached(JsonImportHelpDialog::open(context_), QStringLiteral("Course JSON help failed"));
    });
    connect(toggle_, &QPushButton::clicked, this, &UniversityAdminCard::toggleCourses);
    connect(moreCourses_, &QPushButton::clicked, this, &UniversityAdminCard::showMoreCourses);

    // The move has to come after the last use of the parameter, and both show calls after the
    // move, because they read university_ and need all the widgets to exist.
    university_ = std::move(university);
    showHeading();
    showCourses();
}

void UniversityAdminCard::setUniversity(University university, CourseWindow* window) {
    // Compares the window by address, not by content: a change made to the same CourseWindow from
    // outside does not refresh the card here. A different window counts even for an equal
    // university, since it may hold the list in another state.
    if (window == window_ && university == university_)
        return;
    window_ = window;
    university_ = std::move(university);
    showHeading();
    showCourses();
}

// The course count stands here and not in showCourses because it is seen with the list closed too.
void UniversityAdminCard::showHeading() {
    const University& u = university_;
    name_->setText(u.name);
    chip_->setPublished(u.isPublished);
    place_->setText(u.city + QStringLiteral(", ") + u.country);
    image_->setVisible(!u.imageUrl.isEmpty());
    courseCount_->setText(QStringLiteral("Courses: ") + QString::number(u.courses.size()));
}

// Only closing resets the count. A window that had grown to 70 opens with 20 after being closed
// here, while a card that is merely replaced finds the 70 still in the window.
void UniversityAdminCard::toggleCourses() {
    window_->showCourses = !window_->showCourses;
    if (!window_->showCourses)
        window_->visibleCourseCount = firstCourseWindow;
    showCourses();
}

void UniversityAdminCard::showMoreCourses() {
    // Capped at the number of courses. With 90 courses the count goes 20, 70, 90, and the last
    // step adds only 20.
    window_->visibleCourseCount = int(std::min<qsizetype>(qsizetype(university_.courses.size()),
                                                          window_->visibleCourseCount + courseWindowStep));
    showCourses();
}

// Brings the toggle, the texts and the rows in line with the window and university_. It is the
// only place that changes rows_, so whatever alters either of the two has to call it afterwards.
void UniversityAdminCard::showCourses() {
    const int total = int(university_.courses.size());
    const bool open = window_->showCourses;
    toggle_->setText(open ? QStringLiteral("Hide Courses")
                          : QStringLiteral("View Courses (") + QString::number(total) + u')');
    if (const ui::Icon glyph = open ? ui::icons::visibility_off : ui::icons::visibility;
        toggle_->glyph() != glyph)
        toggle_->setGlyph(glyph);
    // The window may ask for more courses than there are, as after deletions, so the count is cut
    // to the total here without changing the window. A closed list has no rows at all.
    const int shown = open ? std::min(window_->visibleCourseCount, total) : 0;
    // A closed list keeps its old texts, which nobody sees; they are set again on opening, before
    // the list becomes visible.
    if (open) {
        showing_->setText(QStringLiteral("Showing ") + QString::number(shown) + QStringLiteral(" of ") +
                          QString::number(total) + QStringLiteral(" courses"));
        moreCourses_->setVisible(shown < total);
        // With 90 courses the first window leaves 70 remaining and the second 20; at 90 the button
        // is hidden.
        moreCourses_->setText(QStringLiteral("Load 50 more (") + QString::number(total - shown) +
                              QStringLiteral(" remaining)"));
    }
    // The rows shown stay; only a change of their number changes the column.
    const bool resized = rows_.size() != shown;
    while (rows_.size() > shown)
        rows_.removeLast();
    while (rows_.size() < shown) {
        auto* row = new UniversityCourseRow;
        // The handlers belong to the row's place in the list, not to a course: the course arrives
        // with the signal and the university is read at the click. One connection therefore serves
        // whatever setCourse puts into the row later.
        connect(row, &UniversityCourseRow::editRequested, this, [this](const Course& course) {
            openDetached(CourseEditorDialog::open(context_, university_, course),
                         QStringLiteral("Course editor failed"));
        });
        connect(row, &UniversityCourseRow::deleteRequested, this, [this](const Course& course) {
            // The course is addressed by its slug within this university. The row itself stays
            // until showCourses runs with a changed university.
            openDetached(VelmoraScope::store().deleteCourse(course.slug(), university_.id),
                         QStringLiteral("Course delete failed"));
        });
        rows_.append(row);
    }
    // Rows are filled by position. If the first of 30 courses goes while 20 are shown, there are
    // still 20 rows, each taking its successor's course, and the column is not rebuilt. Rows whose
    // course is unchanged return at once.
    for (int i = 0; i < shown; ++i)
        rows_[i]->setCourse(university_.courses[size_t(i)]);
    // resized was taken before the loops above changed rows_; comparing here would always find the
    // sizes equal.
    if (resized)
        ui::replaceColumnItems(rowColumn_, QList<QWidget*>(rows_.cbegin(), rows_.cend()));
    courseList_->setVisible(open);
}

// The task is moved into the store, so it does not hang on the card's lifetime. The title says
// what failed, and each caller passes its own.
void UniversityAdminCard::openDetached(QCoro::Task<void> task, const QString& title) {
    VelmoraScope::store().startDetached(std::move(task), QStringLiteral("UniversityAdminCard"), title);
}

QCoro::Task<void> UniversityAdminCard::deleteThenTell() {
    // The card goes with its university: what follows the deletion reads only what it took along.
    const QPointer<QWidget> context = context_;
    // The id is copied as well, so the deletion works on a string held by the coroutine and not on
    // a member of the card.
    const QString name = university_.name;
    const QString id = university_.id;
    co_await VelmoraScope::store().deleteUniversity(id);
    // The pointer is tested first because the view may have been destroyed during the wait; one
    // that exists but is no longer shown gets no message either.
    if (context && ui::PageStack::isShown(context))
        ui::showMessage(context, name + QStringLiteral(" deleted."));
}
