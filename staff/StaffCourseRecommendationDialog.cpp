/*
 * Builds the recommendation form once in the constructor, then keeps it in step with the store and
 * the user's choices. Store changes enter through refresh(), which renews the offered
 * universities, and the university box through chooseUniversity(); both end in showCourses(), as
 * does typing in the search. Ticks are kept by slug in selectedSlugs_, apart from the row widgets,
 * so rows can be rebuilt at any time without losing them. Sending runs as a coroutine that locks
 * both actions while it waits and checks that the dialog still exists before touching it again.
 */
#include "staff/StaffCourseRecommendationDialog.h"

#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/CheckRow.h"
#include "ui/Choice.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The dialog card's padding on either side of its content.
constexpr int cardPadding = 24;
// The tallest the course box gets, frame included. A shorter list gets a box of its own height,
// and a longer one scrolls inside this limit.
constexpr int courseBoxMostHeight = 280;

// Content of one fixed width whose height is the height of its layout at that width, not at the
// narrower width of a viewport it scrolls in sideways.
class FixedWidthContent : public QWidget {
public:
    explicit FixedWidthContent(int width) { setFixedWidth(width); }
    bool hasHeightForWidth() const override { return false; }
    // Measures the layout at the fixed width. With wrapped text, a height worked out for a
    // narrower viewport would be too tall, as the content never shrinks to that width.
    QSize sizeHint() const override {
        QLayout* column = layout();
        if (!column)
            return QWidget::sizeHint();
        // A layout without wrapping text has no height for width to ask for, so its plain size
        // hint serves instead.
        const int height =
            column->hasHeightForWidth() ? column->totalHeightForWidth(width()) : column->totalSizeHint().height();
        return {width(), height};
    }
};

// The course's name in bold over its level and duration, trimmed, the non-empty ones joined by " · ".
QWidget* courseTexts(const records::Course& course) {
    // A course with a blank level and the duration "3 years" gives just "3 years", with no stray
    // separator. With both blank the second line is left out altogether.
    QStringList facts;
    for (const QString& fact : {course.level.trimmed(), course.duration.trimmed()})
        if (!fact.isEmpty())
            facts.append(fact);
    QList<QWidget*> lines{ui::textLabel(course.name, ui::TextStyle::bodyLarge, 700, ui::palette::ink)};
    if (!facts.isEmpty())
        lines.append(ui::textLabel(facts.join(QStringLiteral(" · ")), ui::TextStyle::bodyMedium, 400,
                                   ui::palette::mutedInk));
    return ui::columnOf(lines, 2);
}

QFrame* thinDivider() {
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(ui::palette::cardBorder.name()));
    return divider;
}

} // namespace

// Filters into a new list first and sorts that, so the loaded list keeps its own order. Capitals
// come before small letters: "Zurich" stands ahead of "aachen". Universities with equal names stay
// in the order they were loaded.
QList<records::University>
StaffCourseRecommendationDialog::offeredUniversities(const QList<records::University>& loaded) {
    QList<records::University> offered;
    std::copy_if(loaded.cbegin(), loaded.cend(), std::back_inserter(offered),
                 [](const records::University& university) { return university.isPublished; });
    // QString's operator< compares UTF-16 code units, never the locale.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const records::University& a, const records::University& b) { return a.name < b.name; });
    return offered;
}

QList<records::Course> StaffCourseRecommendationDialog::matchingCourses(const records::University& university,
                                                                        const QString& query) {
    // Lower-casing both sides makes the search ignore case. A query of spaces only trims to
    // nothing and so matches every course.
    const QString needle = query.trimmed().toLower();
    QList<records::Course> shown;
    for (const records::Course& course : university.courses) {
        // Tested before the match, so the loop ends as soon as the list is full. The limit counts
        // matches, not courses looked at: a match far down the catalogue is still found while
        // fewer than 20 precede it.
        if (shown.size() == shownCourseLimit)
            break;
        if (!needle.isEmpty()) {
            // The joined text lets a query run across neighbouring fields: for the name "Nursing"
            // and the level "BSc", "nursing bsc" matches but "bsc nursing" does not, because the
            // words are not looked up one by one.
            QStringList parts{course.name, course.level, course.duration, course.summary};
            parts.append(course.tags);
            if (!parts.join(u' ').toLower().contains(needle))
                continue;
        }
        shown.append(course);
    }
    return shown;
}

StaffCourseRecommendationDialog::StaffCourseRecommendationDialog(QString studentEmail, QString studentName,
                                                                 QWidget* parent)
    : ui::Dialog(QStringLiteral("Recommend courses"), parent)
    , studentEmail_(std::move(studentEmail))
    , studentName_(std::move(studentName)) {
    // The callback re-reads the store on later changes. The first fill is the explicit refresh()
    // that ends the constructor, when the widgets it works on have been created.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });

    auto* content = new FixedWidthContent(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(ui::textLabel(QStringLiteral("Pick a university and a few courses to recommend to ") +
                                        studentName_ + QStringLiteral("."),
                                    ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    university_ = new ui::Choice(QStringLiteral("University"), ui::icons::school);
    // Nothing is chosen until staff choose.
    university_->setOutsideValueShown(false);
    connect(university_, &ui::Choice::chosen, this, [this](const QString& id) { chooseUniversity(id); });
    column->addWidget(university_);

    search_ = new ui::TextField(QStringLiteral("Search courses"), ui::icons::search);
    // textEdited reports typing only, not text set by code. That is why chooseUniversity() clears
    // courseQuery_ itself as well as the field.
    connect(search_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        courseQuery_ = text;
        showCourses();
    });
    courseColumn_ = ui::columnOf({}, 0);
    courseColumn_->setAutoFillBackground(false);
    courseBox_ = new QScrollArea;
    courseBox_->setObjectName(QStringLiteral("courseBox"));
    courseBox_->setStyleSheet(QStringLiteral("#courseBox { border: 1px solid %1; border-radius: 14px; "
                                             "background: white; }")
                                  .arg(ui::palette::cardBorder.name()));
    courseBox_->setWidgetResizable(true);
    courseBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    courseBox_->viewport()->setAutoFillBackground(false);
    courseBox_->setWidget(courseColumn_);
    note_ = new ui::TextArea(QStringLiteral("Staff note for student (optional)"), 4);
    courseSection_ = ui::columnOf({search_, courseBox_, note_}, 14);
    // Search, list and note appear together once showCourses() finds a selected university.
    courseSection_->hide();
    column->addWidget(courseSection_);
    column->addStretch(1);

    scroll_ = ui::scrollingContent(content, contentWidth);
    // Sideways within the card when the window is narrower than the content.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Where the two bars meet: the card's own white, not the style's corner.
    scroll_->setCornerWidget(new QWidget);
    setContent(scroll_);
    // Without a parent there is no window to measure, so a 1280 by 720 window is assumed for the
    // first size.
    QWidget* window = parent ? parent->window() : nullptr;
    const QSize windowSize = window ? window->size() : QSize(1280, 720);
    // The vertical bar's width is added so that it does not eat into the content. With a bar 16 px
    // wide the card asks for 620 + 48 + 16 = 684 px; without that share the sideways bar would
    // appear even in a wide window.
    const int cardWidth = contentWidth + 2 * cardPadding + scroll_->verticalScrollBar()->sizeHint().width();
    followWindowWidth(windowSize.width(), [cardWidth](int windowWidth) {
        return int(responsiveDialogWidth(QSizeF(windowWidth, 0), cardWidth));
    });
    setMaximumContentHeight(int(responsiveDialogMaxHeight(QSizeF(windowSize))));
    // The height limit is taken from the window's current size, so the width passed in is not
    // needed. Without a window the first limit stays.
    ui::followWindowWidth(this, [this, window](int) {
        if (window)
            setMaximumContentHeight(int(responsiveDialogMaxHeight(QSizeF(window->size()))));
    });

    cancel_ = addAction(QStringLiteral("Cancel"), [this] { finish(); });
    send_ = addAction(
        QStringLiteral("Send recommendations"),
        [this] {
            // No sentence of its own: a failure reaches the error capture.
            store_->startDetached(send(), QStringLiteral("StaffCourseRecommendationDialog"),
                                  QStringLiteral("Course recommendations failed"));
        },
        true);
    // Fills the choice and settles the first state: no university selected, the course section
    // hidden and Send disabled.
    refresh();
}

// The context's window becomes the parent. The constructor sizes the card from it, and send()
// shows its closing message on it after the dialog has finished.
QCoro::Task<void> StaffCourseRecommendationDialog::open(QWidget* context, QString studentEmail,
                                                        QString studentName) {
    auto* dialog =
        new StaffCourseRecommendationDialog(std::move(studentEmail), std::move(studentName), context->window());
    co_await ui::showDialog(context, dialog);
}

QList<QCheckBox*> StaffCourseRecommendationDialog::courseBoxes() const {
    QList<QCheckBox*> boxes;
    // Looking for the row type leaves out the dividers and the sentence for an empty list.
    for (ui::CheckRow* row : courseColumn_->findChildren<ui::CheckRow*>())
        boxes.append(row->box());
    return boxes;
}

// Looks the id up in offered_ and returns a copy, which stays valid when a later refresh replaces
// that list. The id and the ticks are kept when the university drops out, so both count again if
// it is offered once more.
std::optional<records::University> StaffCourseRecommendationDialog::selectedUniversity() const {
    if (!selectedUniversityId_)
        return std::nullopt;
    for (const records::University& university : offered_)
        if (university.id == *selectedUniversityId_)
            return university;
    return std::nullopt;
}

void StaffCourseRecommendationDialog::refresh() {
    // Must come first: showCourses() resolves the selection through offered_ and would otherwise
    // work on the old data.
    offered_ = offeredUniversities(store_->universities());
    QList<ui::Choice::Option> options;
    options.reserve(offered_.size());
    for (const records::University& university : offered_)
        options.append({university.name, university.id});
    university_->setOptions(options);
    university_->setValue(selectedUniversityId_.value_or(QString()));
    showCourses();
}

void StaffCourseRecommendationDialog::chooseUniversity(const QString& id) {
    selectedUniversityId_ = id;
    // Ticks belong to one university. Slugs left over from the previous one would keep Send
    // enabled with nothing ticked in view, and would tick a course here that has the same slug.
    selectedSlugs_.clear();
    search_->setText(QString());
    courseQuery_.clear();
    // The boxes start unticked, also for the university already shown.
    shownCourses_.reset();
    showCourses();
}

void StaffCourseRecommendationDialog::showCourses() {
    const std::optional<records::University> university = selectedUniversity();
    // Visibility and actions are settled before the early returns below, so they are right even
    // when the rows need no change.
    courseSection_->setVisible(university.has_value());
    updateActions();
    if (!university)
        return;
    const QList<records::Course> courses = matchingCourses(*university, courseQuery_);
    // The key holds the university's id and four texts per course: two courses give nine entries,
    // no match gives one. Summary and tags are left out because no row shows them. When the key is
    // unchanged the row widgets stay, so a store refresh does not disturb someone working in the
    // list.
    QStringList key{university->id};
    for (const records::Course& course : courses)
        key << course.slug() << course.name << course.level << course.duration;
    if (shownCourses_ == key)
        return;
    shownCourses_ = key;

    QList<QWidget*> rows;
    // The old label goes away with the old rows, so the pointer is cleared before they are
    // replaced.
    empty_ = nullptr;
    if (courses.isEmpty()) {
        empty_ = ui::textLabel(QStringLiteral("No matching courses found for this search."),
                               ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
        auto* padded = ui::columnOf({empty_}, 0);
        padded->layout()->setContentsMargins(14, 14, 14, 14);
        rows.append(padded);
    }
    for (const records::Course& course : courses) {
        if (!rows.isEmpty())
            rows.append(thinDivider());
        const QString slug = course.slug();
        // The starting tick comes from selectedSlugs_, so a course hidden by a search comes back
        // ticked. The signal is connected only afterwards, so setting that first state does not
        // call toggleCourse().
        auto* row = new ui::CheckRow(courseTexts(course), selectedSlugs_.contains(slug), course.name);
        row->layout()->setContentsMargins(12, 10, 12, 10);
        connect(row->box(), &QCheckBox::toggled, this,
                [this, slug](bool ticked) { toggleCourse(slug, ticked); });
        rows.append(row);
    }
    ui::replaceColumnItems(courseColumn_, rows);
    // The list is measured at the width left inside the frame. With a 1 px frame that is 618 px; a
    // list 100 px high then gives a box of 102 px, and one of 400 px is held at 280.
    const int frame = courseBox_->frameWidth();
    const int listHeight = courseColumn_->hasHeightForWidth()
                               ? courseColumn_->heightForWidth(contentWidth - 2 * frame)
                               : courseColumn_->sizeHint().height();
    courseBox_->setFixedHeight(std::min(courseBoxMostHeight, listHeight + 2 * frame));
    // The card takes the new height of its content.
    scroll_->updateGeometry();
}

void StaffCourseRecommendationDialog::toggleCourse(const QString& slug, bool ticked) {
    // The row shows its own box: the list stays as it is.
    if (ticked)
        selectedSlugs_.insert(slug);
    else
        selectedSlugs_.remove(slug);
    updateActions();
}

void StaffCourseRecommendationDialog::updateActions() {
    // The tick count alone is not enough, as ticks outlive a university that is no longer offered.
    // Cancel is locked during a send, too.
    send_->setEnabled(!sending_ && selectedUniversity().has_value() && !selectedSlugs_.isEmpty());
    cancel_->setEnabled(!sending_);
}

void StaffCourseRecommendationDialog::setSending(bool sending) {
    // Set before updateActions(), which reads it.
    sending_ = sending;
    send_->setText(sending ? QStringLiteral("Sending...") : QStringLiteral("Send recommendations"));
    updateActions();
}

QCoro::Task<void> StaffCourseRecommendationDialog::send() {
    const std::optional<records::University> university = selectedUniversity();
    // Repeats the condition of the button, so a second call during a running send ends here and
    // nothing goes out twice.
    if (sending_ || !university || selectedSlugs_.isEmpty())
        co_return;
    QPointer<StaffCourseRecommendationDialog> self = this;
    setSending(true);
    // Runs on every way out of the coroutine, also when the store's call throws, and so unlocks
    // the actions for another try. The guarded pointer makes it do nothing once the dialog is
    // gone.
    const ui::OnExit done([self] {
        if (self)
            self->setSending(false);
    });
    // Every ticked course of the university, also those the search hides now, in catalogue order.
    QList<records::Course> courses;
    for (const records::Course& course : university->courses)
        if (selectedSlugs_.contains(course.slug()))
            courses.append(course);
    // Counted now because the list is moved into the draft below, while the closing message needs
    // the number later.
    const qsizetype count = courses.size();
    VelmoraStore::CourseRecommendationDraft draft{.studentEmail = studentEmail_,
                                                  .university = *university,
                                                  .courses = std::move(courses),
                                                  .note = note_->text()};
    co_await store_->addStaffCourseRecommendationsAndSync(std::move(draft));
    // The dialog may have been destroyed or closed during the wait. The guarded pointer is tested
    // first, since the other two tests use the object itself.
    if (!self || isFinished() || !ui::PageStack::isShown(this))
        co_return;
    // Taken before finish(), so the message can stand on the window and outlast the dialog.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    finish();
    if (window)
        ui::showMessage(window, QStringLiteral("Recommended ") + QString::number(count) +
                                    QStringLiteral(" course(s) for ") + studentName_ + QStringLiteral("."));
}
