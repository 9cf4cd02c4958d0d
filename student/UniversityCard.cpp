/*
 * Shows one university from a search as a card that can be reused for another result. setResult()
 * takes in the university and its search context, then calls refresh() for what depends on the
 * store: the saved or locked state, the chosen course and the loading banner. Store changes call
 * refresh() alone. The course preview, chosen course and banner are created when first needed,
 * then only hidden or shown, and insertExtra() keeps their order fixed.
 */
#include "student/UniversityCard.h"

#include "shell/ExternalResourceButton.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "store/CatalogSearch.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/ExploreStyle.h"
#include "student/UniversityDetailPage.h"
#include "ui/ElidedLabel.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

using records::Course;

namespace {

// Setting a QLabel's text can trigger a new layout and repaint, so a refresh that changes nothing
// leaves the label alone.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace

UniversityCard::UniversityCard(records::University university, QString email,
                               std::vector<Course> visibleCourses, QString searchText, int matchedCourseCount,
                               bool showMatchedCourses, bool isDirectCourseMatch, QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent)
    , email_(std::move(email)) {
    // Every part is made with its parent, so the style sheets polish it once, where it stays.
    setRadius(22);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    // Inside the 1 px border.
    column->setContentsMargins(19, 19, 19, 15);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    destination_ = explore::pill(QString(), ui::palette::calm, ui::palette::seed, this);
    titles->addWidget(destination_, 0, Qt::AlignLeft);
    name_ = new ui::ElidedLabel(QString(), 2, this);
    ui::styleLabel(name_, ui::TextStyle::titleMedium, 700);
    titles->addWidget(name_);
    place_ = new ui::ElidedLabel(QString(), 1, this);
    ui::styleLabel(place_, ui::TextStyle::bodySmall, 500, ui::palette::mutedInk);
    titles->addWidget(place_);
    header->addLayout(titles, 1);
    chip_ = explore::pill(QString(), explore::savedTone, ui::palette::ink, this);
    header->addWidget(chip_, 0, Qt::AlignTop);
    column->addLayout(header);

    note_ = new ui::ElidedLabel(QString(), 2, this);
    ui::styleLabel(note_, ui::TextStyle::bodySmall, 400, ui::palette::mutedInk);
    column->addWidget(note_);

    column->addWidget(new InfoChipRow({{ui::icons::home_work, QStringLiteral("Accommodation support")},
                                       {ui::icons::work, QStringLiteral("Part-time jobs")},
                                       {ui::icons::verified_user, QStringLiteral("Visa guidance")}},
                                      this));

    // Stays empty until insertExtra() adds a widget, so a plain card creates none of the optional
    // parts.
    extras_ = new QVBoxLayout;
    extras_->setContentsMargins(0, 0, 0, 0);
    extras_->setSpacing(10);
    column->addLayout(extras_);
    column->addStretch(1);

    // Room for the rule the card paints above the footer and the gap below it (a layout puts no spacing
    // after a spacer).
    rule_ = new QSpacerItem(0, 1 + column->spacing(), QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(rule_);
    footer_ = new QWidget(this);
    auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight, footer_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    details_ = ui::filledButton(QStringLiteral("View Details"), ui::icons::open_in_new, footer_);
    connect(details_, &QPushButton::clicked, this, &UniversityCard::openDetails);
    buttons->addWidget(details_, 1);
    website_ = new ExternalResourceButton(QStringLiteral("Official website"), QString(), ui::icons::language,
                                          footer_);
    buttons->addWidget(website_, 1);
    column->addWidget(footer_);

    // The callback covers later store changes; the first state comes from setResult() below, which
    // ends with refresh().
    VelmoraScope::of(this, [this] { refresh(); });
    setResult(std::move(university), visibleCourses, std::move(searchText), matchedCourseCount,
              showMatchedCourses, isDirectCourseMatch);
}

void UniversityCard::setResult(records::University university, const std::vector<Course>& visibleCourses,
                               QString searchText, int matchedCourseCount, bool showMatchedCourses,
                               bool isDirectCourseMatch) {
    university_ = std::move(university);
    searchText_ = std::move(searchText);
    showMatchedCourses_ = showMatchedCourses;
    setTextIfChanged(destination_, university_.destination);
    setTextIfChanged(name_, university_.name);
    setTextIfChanged(place_, university_.city + QStringLiteral(", ") + university_.country);
    setTextIfChanged(note_, buildStudentFacingUniversityNote(university_));
    website_->setAddress(buildOfficialUniversitySearchUrl(university_));

    // The preview needs all three: the caller asks for it, there is a search text, and at least
    // one course is visible. The last also makes front() below valid.
    const bool preview = showMatchedCourses && !searchText_.isEmpty() && !visibleCourses.empty();
    if (preview) {
        QStringList lines{visibleCourses.front().name};
        const int listed = 1;
        // Only the first course is named, the rest are counted. With 4 direct matches the second
        // line reads "+3 more matching courses"; with 1 there is no second line.
        if (matchedCourseCount > listed)
            lines << QStringLiteral("+") + QString::number(matchedCourseCount - listed) +
                         (isDirectCourseMatch ? QStringLiteral(" more matching courses")
                                              : QStringLiteral(" more similar courses"));
        const QString title =
            isDirectCourseMatch ? QStringLiteral("Matched course") : QStringLiteral("Similar course");
        if (preview_) {
            preview_->setContent(title, lines);
        } else {
            preview_ = new explore::Box(title, lines, this);
            insertExtra(preview_);
        }
    }
    if (preview_)
        preview_->setVisible(preview);
    // Must come after university_ is replaced, because refresh() looks up the store by its id and
    // checks its courses.
    refresh();
}

QWidget* UniversityCard::previewBox() const {
    // isHidden() asks whether the box itself was hidden, so a preview counts even while the card
    // is not yet on screen, where isVisible() would be false.
    return preview_ && !preview_->isHidden() ? preview_ : nullptr;
}

QString UniversityCard::detailSearchText() const {
    return showMatchedCourses_ ? searchText_ : QString();
}

// Keeps the order preview, chosen course, banner, whichever is created first. If only the banner
// exists and a course is chosen, the preview is null, so the index stays 0 and the chosen course
// lands above the banner. Hidden widgets count too, since they keep their place in the layout. The
// caller must assign the member before calling, or the loop won't find extra.
void UniversityCard::insertExtra(QWidget* extra) {
    const QList<QWidget*> order{preview_, chosen_, loading_};
    int at = 0;
    for (QWidget* before : order) {
        if (before == extra)
            break;
        at += before ? 1 : 0;
    }
    extras_->insertWidget(at, extra);
}

void UniversityCard::refresh() {
    VelmoraStore& store = VelmoraScope::store();
    const bool locked = store.isApplicationChoiceLocked(email_, university_.id);
    // Being shortlisted alone decides whether the chip shows; the lock only changes its text and
    // tone.
    chip_->setVisible(store.isShortlisted(email_, university_.id));
    setTextIfChanged(chip_, locked ? QStringLiteral("Sent to staff") : QStringLiteral("Saved"));
    explore::setPillTone(chip_, locked ? explore::lockedTone : explore::savedTone, ui::palette::ink);
    const std::optional<Course> chosen = store.selectedCourseForUniversity(email_, university_.id);
    if (chosen && !chosen_) {
        chosen_ = new ui::ElidedLabel(QString(), 2, this);
        ui::styleLabel(chosen_, ui::TextStyle::bodySmall, 600, ui::palette::seed);
        // The style sheet below selects by this name, so the two must match.
        chosen_->setObjectName(QStringLiteral("chosenCourse"));
        chosen_->setStyleSheet(
            QStringLiteral("#chosenCourse { background: %1; border-radius: 12px; padding: 8px 10px; }")
                .arg(ui::palette::neutralCard.name()));
        insertExtra(chosen_);
    }
    if (chosen_) {
        chosen_->setVisible(chosen.has_value());
        if (chosen)
            setTextIfChanged(chosen_, (locked ? QStringLiteral("Locked with staff: ")
                                              : QStringLiteral("Selected: ")) +
                                          chosen->name);
    }
    // university_ is the card's own copy, so newly loaded courses reach it through setResult();
    // here the banner merely goes away once the store stops loading.
    const bool loading = university_.courses.empty() && store.catalogLoading();
    if (loading && !loading_) {
        loading_ = new StatusBanner(
            QStringLiteral(
                "This university is live from the Velmora backend. Course details are still loading in the "
                "background."),
            StatusBanner::informationTone, ui::icons::info, this);
        insertExtra(loading_);
    }
    if (loading_)
        loading_->setVisible(loading);
}

// The base class paints first, or its background would cover the line. The spacer is 11 px high:
// the line takes the top pixel and the other 10 are the gap above the footer.
void UniversityCard::paintEvent(QPaintEvent* event) {
    ui::GradientFrame::paintEvent(event);
    const QRect room = rule_->geometry();
    QPainter(this).fillRect(QRect(room.left(), room.top(), room.width(), 1), ui::palette::cardBorder);
}

void UniversityCard::resizeEvent(QResizeEvent* event) {
    ui::GradientFrame::resizeEvent(event);
    // Side by side from 360 px of footer, stacked below.
    auto* buttons = static_cast<QBoxLayout*>(footer_->layout());
    // The buttons stand side by side from a card width of 396 px (396 - 36 = 360); at 395 px they
    // are stacked.
    const bool row = width() - 36 >= 360;
    buttons->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    buttons->setSpacing(row ? 12 : 10);
}

// Passes the search text on only if the card was asked to show matched courses; otherwise the
// detail page gets an empty one.
void UniversityCard::openDetails() {
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(new UniversityDetailPage(email_, university_, detailSearchText()));
}
