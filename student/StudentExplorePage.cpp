/*
 * Lets a student search the university catalogue, open a university and send chosen courses to
 * staff. The filter controls write to filters_ and lead to refresh(), which asks the cache for the
 * matching results and then updates the page from them and the store. Store changes arrive through
 * storeChanged(), which spaces out the refreshes during a catalogue load. The result grids build
 * their cards on demand from shown_, so that pointer must be set before they are updated. The
 * selected and recommended sections are rebuilt only when the list of their shown texts differs
 * from the last one.
 */
#include "student/StudentExplorePage.h"

#include "shell/CatalogPullRefresh.h"
#include "shell/CatalogSyncCard.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/CardGrid.h"
#include "student/ExploreStyle.h"
#include "student/UniversityCard.h"
#include "student/UniversityDetailPage.h"
#include "ui/Choice.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using records::Course;
using records::University;

// Holds copies of both records, so a list of pairs does not depend on the catalogue it was read
// from.
struct StudentExplorePage::ChosenPair {
    Course course;
    University university;
};

namespace {

const QString all = QStringLiteral("All");

// A card around one block of text, kept for its text to change.
QWidget* textCard(QLabel*& text, QWidget* parent) {
    QWidget* card = explore::card(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    text = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 500, ui::palette::mutedInk, card);
    column->addWidget(text);
    return card;
}

QLabel* iconTile(ui::Icon icon) {
    auto* tile = new QLabel;
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(ui::makeIcon(icon, ui::palette::seed, 22).pixmap(22, 22));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(explore::visibleTone.name()));
    return tile;
}

ui::ElidedLabel* lines(const QString& text, int maxLines, ui::TextStyle style, int weight,
                       const QColor& color) {
    auto* label = new ui::ElidedLabel(text, maxLines);
    ui::styleLabel(label, style, weight, color);
    return label;
}

// A card that runs its action when clicked anywhere outside its own buttons.
class TappableCard : public ui::GradientFrame {
public:
    explicit TappableCard(std::function<void()> onTap)
        : ui::GradientFrame({ui::palette::white, ui::palette::neutralCard})
        , onTap_(std::move(onTap)) {
        setRadius(22);
        setBorder(ui::palette::cardBorder);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release has to land inside the card, so dragging off it cancels the tap; an empty
        // action is skipped, since calling an empty std::function throws.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

// One chosen university-course pair of "Selected courses".
QWidget* selectedCourseCard(const University& university, const Course& course, bool locked, bool included,
                            std::function<void()> onToggle, std::function<void()> onOpen) {
    // The whole card opens the university. A locked pair carries the "Sent" pill and a plain
    // notice, with no way to change its mark; the others get a chip button that takes its own
    // clicks, so toggling does not also open the page.
    auto* card = new TappableCard(std::move(onOpen));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(iconTile(ui::icons::school), 0, Qt::AlignTop);
    top->addWidget(lines(course.name, 3, ui::TextStyle::titleMedium, 700, ui::palette::ink), 1);
    if (locked)
        top->addWidget(explore::pill(QStringLiteral("Sent"), explore::lockedTone, ui::palette::ink), 0,
                       Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(lines(university.name, 2, ui::TextStyle::bodyMedium, 600, ui::palette::seed));
    column->addWidget(lines(course.level + QStringLiteral(" | ") + course.duration, 2,
                            ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
    // The stretch takes up the spare height, so the lines below it sit at the bottom edge even
    // when neighbouring cards have longer names.
    column->addStretch(1);
    column->addWidget(
        ui::textLabel(QStringLiteral("Open selection"), ui::TextStyle::labelLarge, 700, ui::palette::seed));
    if (locked) {
        auto* sent = ui::textLabel(QStringLiteral("Already sent to staff"), ui::TextStyle::labelLarge, 700);
        sent->setAlignment(Qt::AlignCenter);
        sent->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; padding: 8px;")
                                .arg(explore::lockedTone.name()));
        column->addWidget(sent);
    } else {
        auto* chip = new QPushButton(included ? QStringLiteral("Included for proceed")
                                              : QStringLiteral("Select for proceed"));
        chip->setCheckable(true);
        chip->setChecked(included);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton { border: 1px solid %1; border-radius: 14px; padding: 7px 12px; background: "
                "white; "
                "color: %2; font-weight: 600; } QPushButton:checked { background: %3; border-color: %2; }")
                .arg(ui::palette::cardBorder.name(), ui::palette::seed.name(), explore::visibleTone.name()));
        QObject::connect(chip, &QPushButton::clicked, chip, [onToggle = std::move(onToggle)] { onToggle(); });
        column->addWidget(chip);
    }
    return card;
}

// One course staff recommended.
QWidget* recommendationCard(const University& university, const Course& course,
                            const records::StaffCourseRecommendation& recommendation,
                            std::function<void()> onOpen) {
    auto* card = new TappableCard(std::move(onOpen));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(iconTile(ui::icons::auto_awesome), 0, Qt::AlignTop);
    top->addWidget(lines(course.name, 2, ui::TextStyle::titleMedium, 700, ui::palette::ink), 1);
    top->addWidget(explore::pill(QStringLiteral("Staff pick"), ui::palette::featured, ui::palette::ink), 0,
                   Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(lines(university.name, 2, ui::TextStyle::bodyMedium, 600, ui::palette::seed));
    column->addWidget(lines(course.level + QStringLiteral(" | ") + course.duration, 2,
                            ui::TextStyle::bodySmall, 400, ui::palette::mutedInk));
    column->addStretch(1);
    // The note is tested without its outer blanks, so a blank note takes no line, and a real one
    // is held to two lines.
    if (!recommendation.note.trimmed().isEmpty())
        column->addWidget(lines(recommendation.note, 2, ui::TextStyle::bodySmall, 400, ui::palette::ink));
    column->addWidget(lines(QStringLiteral("Recommended by ") + recommendation.recommendedByName, 1,
                            ui::TextStyle::labelSmall, 600, ui::palette::mutedInk));
    return card;
}

// The tests run from the widest down, so the first that holds decides: a width of 1200 fails 1500,
// passes 1120 and gives {3, 460}. Below 760 the cards stand in one column.
CardGrid::Cells universityCells(int width) {
    if (width >= 1500)
        return {4, 440};
    if (width >= 1120)
        return {3, 460};
    if (width >= 760)
        return {2, 490};
    return {1, 450};
}

// The same order in one expression: 900 fails 1320 and 1040 but passes 760, which gives 3.
CardGrid::Cells selectedCells(int width) {
    return {width >= 1320 ? 5 : width >= 1040 ? 4 : width >= 760 ? 3 : width >= 520 ? 2 : 1, 0};
}

CardGrid::Cells recommendationCells(int width) {
    return {width >= 980 ? 3 : width >= 660 ? 2 : 1, 236};
}

// Swaps the content of a slot made by slotWidget(), whose layout the cast relies on. A null child
// empties the slot and hides it, so that it leaves no gap among the page's blocks.
void replaceChild(QWidget* slot, QWidget* child) {
    auto* layout = static_cast<QVBoxLayout*>(slot->layout());
    // Later: the old content may hold the button whose click led here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (child)
        layout->addWidget(child);
    slot->setVisible(child != nullptr);
}

QWidget* slotWidget(QWidget* parent) {
    auto* slot = new QWidget(parent);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return slot;
}

} // namespace

// Builds the blocks from top to bottom and connects them; the data comes with the refresh() at the
// end. The three slots hold places in the column for sections that are created later, which keeps
// the order fixed whenever each one appears.
StudentExplorePage::StudentExplorePage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    auto* blocks = new QVBoxLayout(this);
    blocks->setContentsMargins(20, 20, 20, 28);
    blocks->setSpacing(16);

    pullRefresh_ = new CatalogPullRefresh(this);
    blocks->addWidget(pullRefresh_->progressBar());

    // Every block is made in its place, top down, so the style sheets are worked out once for each part.
    headerSlot_ = slotWidget(this);
    blocks->addWidget(headerSlot_);
    selectedSlot_ = slotWidget(this);
    blocks->addWidget(selectedSlot_);
    recommendationsSlot_ = slotWidget(this);
    blocks->addWidget(recommendationsSlot_);
    syncCard_ = new CatalogSyncCard(
        QStringLiteral(
            "Saved universities and other student tools will still work while the team retries the live sync."),
        this);
    connect(syncCard_, &CatalogSyncCard::retryRequested, pullRefresh_, &CatalogPullRefresh::start);
    blocks->addWidget(syncCard_);
    loadingBanner_ = new StatusBanner(QStringLiteral("Loading the live catalogue..."),
                                      StatusBanner::informationTone, ui::icons::sync, this);
    blocks->addWidget(loadingBanner_);
    catalogueNote_ = new StatusBanner(QString(), StatusBanner::informationTone, ui::icons::info, this);
    blocks->addWidget(catalogueNote_);

    // Filters.
    QWidget* filterCard = explore::card(this);
    blocks->addWidget(filterCard);
    auto* filterColumn = new QVBoxLayout(filterCard);
    filterColumn->setContentsMargins(20, 18, 20, 18);
    filterColumn->setSpacing(12);
    filterColumn->addWidget(ui::textLabel(QStringLiteral("Browse all universities and courses"),
                                          ui::TextStyle::titleMedium, 700, ui::palette::ink, filterCard));
    auto* controls = new QWidget(filterCard);
    filterColumn->addWidget(controls);
    auto* flow = new ui::FlowLayout(controls, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    country_ = new ui::Choice(QStringLiteral("Country"), ui::icons::public_, controls);
    // Unlike the other lists, this one has no entry for "All": a choice here names one country.
    country_->setOptions(QStringList{"United Kingdom", "Canada", "Australia", "Ireland"});
    search_ = new ui::TextField(QStringLiteral("Search university, city, area, or course"), ui::icons::search,
                                controls);
    destination_ = new ui::Choice(QStringLiteral("Destination"), ui::icons::place, controls);
    destination_->setOptions(destinationsForCountry(filters_.countryGroup));
    area_ = new ui::Choice(QStringLiteral("City / area"), ui::icons::location_city, controls);
    level_ = new ui::Choice(QStringLiteral("Study level"), ui::icons::school, controls);
    level_->setOptions(QStringList{"All", "Foundation", "Undergraduate", "Postgraduate"});
    // applyFilterWidths() pairs this list with its limits by position, so a control added or moved
    // here needs the same change there.
    filterControls_ = {country_, search_, destination_, area_, level_};
    for (QWidget* control : filterControls_)
        flow->addWidget(control);

    // The destinations offered depend on the country, and an area is chosen within them, so a new
    // country drops both choices; study level and search text stay. The new destination list is
    // set before refresh() selects a value from it. A new destination drops only the area.
    connect(country_, &ui::Choice::chosen, this, [this](const QString& country) {
        filters_.countryGroup = country;
        filters_.destination = all;
        filters_.area = all;
        destination_->setOptions(destinationsForCountry(filters_.countryGroup));
        resetWindows();
        refresh();
    });
    connect(destination_, &ui::Choice::chosen, this, [this](const QString& destination) {
        filters_.destination = destination;
        filters_.area = all;
        resetWindows();
        refresh();
    });
    connect(area_, &ui::Choice::chosen, this, [this](const QString& area) {
        filters_.area = area;
        resetWindows();
        refresh();
    });
    connect(level_, &ui::Choice::chosen, this, [this](const QString& level) {
        filters_.level = level;
        resetWindows();
        refresh();
    });
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(searchDelayMilliseconds);
    connect(searchTimer_, &QTimer::timeout, this, &StudentExplorePage::applySearch);
    // Each change of the text restarts the countdown, so the search runs once typing has paused
    // for searchDelayMilliseconds. qOverload<>() picks the start() without arguments, which keeps
    // the interval set above.
    connect(search_->lineEdit(), &QLineEdit::textChanged, searchTimer_, qOverload<>(&QTimer::start));

    // Results.
    loadingCard_ = explore::card(this);
    blocks->addWidget(loadingCard_);
    auto* loadingColumn = new QVBoxLayout(loadingCard_);
    loadingColumn->setContentsMargins(20, 18, 20, 18);
    loadingColumn->setSpacing(12);
    loadingColumn->addWidget(new StatusBanner(
        QStringLiteral(
            "Loading the full live university and course catalogue from the Velmora backend. Only current "
            "published records will appear here."),
        StatusBanner::informationTone, ui::icons::info, loadingCard_));
    auto* progress = new QProgressBar(loadingCard_);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(6);
    loadingColumn->addWidget(progress);
    loadingColumn->addWidget(
        ui::textLabel(QStringLiteral("If nothing appears after loading, staff may still be syncing "
                                     "or publishing the latest catalogue records."),
                      ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk, loadingCard_));

    results_ = new QWidget(this);
    blocks->addWidget(results_);
    auto* resultsColumn = new QVBoxLayout(results_);
    resultsColumn->setContentsMargins(0, 0, 0, 0);
    resultsColumn->setSpacing(14);
    areaBanner_ =
        new StatusBanner(QString(), StatusBanner::informationTone, ui::icons::location_city, results_);
    resultsColumn->addWidget(areaBanner_);
    noCountryCard_ = textCard(noCountryText_, results_);
    resultsColumn->addWidget(noCountryCard_);
    // A title, the grid of the window's cards and the button that widens the window.
    const auto resultBlock = [&](QLabel*& title, CardGrid*& grid, ui::Button*& more, int& window, int step,
                                 std::vector<ExploreResult> ExploreResults::*list) {
        // The widget parameters are references to the page's own members, so the two calls below
        // fill in the primary and the nearby set. list says which vector of ExploreResults the
        // block shows.
        title = ui::textLabel(QString(), ui::TextStyle::titleLarge, 800, ui::palette::ink, results_);
        resultsColumn->addWidget(title);
        grid = new CardGrid(universityCells, results_);
        // The grid calls this with no card when it needs a new one, and with an existing card to
        // fill it with another result. grid is captured by value after its assignment, so the
        // closure holds the pointer itself. shown_ is read at each call, which gives cards built
        // on later scrolling the results of the latest refresh.
        grid->setBinder([this, list, grid](int index, QWidget* card) {
            // The index has no check of its own: it relies on refreshResults() setting a count no
            // larger than this list.
            const ExploreResult& r = (shown_->*list)[size_t(index)];
            // The cast in this branch gives both returns the one type that a lambda without a
            // declared return type needs.
            if (!card)
                return static_cast<QWidget*>(new UniversityCard(*r.university, email_, r.visibleCourses,
                                                                filters_.search, r.matchedCourseCount,
                                                                r.showMatchedCourses, r.isDirectCourseMatch,
                                                                grid));
            static_cast<UniversityCard*>(card)->setResult(*r.university, r.visibleCourses, filters_.search,
                                                          r.matchedCourseCount, r.showMatchedCourses,
                                                          r.isDirectCourseMatch);
            return card;
        });
        resultsColumn->addWidget(grid);
        more = ui::outlinedButton(QString(), ui::icons::expand_more, results_);
        // window refers to a member of the page, so the captured reference stays valid after
        // resultBlock has returned. Each click adds one step, and the refresh then raises the
        // grid's count.
        connect(more, &QPushButton::clicked, this, [this, &window, step] {
            window += step;
            refresh();
        });
        resultsColumn->addWidget(more, 0, Qt::AlignLeft);
    };
    resultBlock(primaryTitle_, primaryGrid_, primaryMore_, universityWindow_, universityWindowStep,
                &ExploreResults::primary);
    resultBlock(nearbyTitle_, nearbyGrid_, nearbyMore_, nearbyWindow_, nearbyWindowStep,
                &ExploreResults::nearby);
    emptyCard_ = textCard(emptyText_, results_);
    resultsColumn->addWidget(emptyCard_);
    blocks->addStretch(1);

    // Each control's width follows the window: W is its width less the page's margins.
    ui::followWindowWidth(this, [this](int width) {
        windowWidth_ = width;
        applyFilterWidths();
    });

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    connect(frameTimer_, &QTimer::timeout, this, &StudentExplorePage::refresh);
    VelmoraScope::of(this, [this] { storeChanged(); });
    refresh();
}

void StudentExplorePage::storeChanged() {
    if (!VelmoraScope::store().catalogLoading()) {
        refresh();
        return;
    }
    // The catalogue load publishes its batches faster than the screen draws: one refresh a frame, and
    // never inside the publish, so the load asks for its next batch before the page redraws.
    const qint64 since = lastRefresh_.isValid() ? lastRefresh_.elapsed() : frameMilliseconds;
    // A timer already running is left alone, so a stream of changes cannot push the refresh back
    // again and again. If a quarter of a frame has passed since the last refresh, it waits the
    // other three quarters; if more than a frame has, max() turns the negative rest into 0. Before
    // the first refresh a full frame counts as elapsed, which also gives 0.
    if (!frameTimer_->isActive())
        frameTimer_->start(int(std::max<qint64>(0, frameMilliseconds - since)));
}

// The casts rely on the binder in the constructor, which puts nothing but UniversityCard objects
// into the result grids.
QList<UniversityCard*> StudentExplorePage::primaryCards() const {
    QList<UniversityCard*> cards;
    for (QWidget* card : primaryGrid_->cards())
        cards.append(static_cast<UniversityCard*>(card));
    return cards;
}

QList<UniversityCard*> StudentExplorePage::nearbyCards() const {
    QList<UniversityCard*> cards;
    for (QWidget* card : nearbyGrid_->cards())
        cards.append(static_cast<UniversityCard*>(card));
    return cards;
}

void StudentExplorePage::applyFilterWidths() {
    // A window of 1200 gives w = 1128, so the country is held to its 260 and the search to 320. A
    // window of 300 gives w = 228 and room = 200: the country's clamped 228 is then cut to 200,
    // below its own minimum of 210, because fitting the card comes first.
    const int w = windowWidth_ - 72;
    // Never wider than the filter card leaves on a narrow window (its margins, the page's and a scroll bar).
    const int room = std::max(160, windowWidth_ - 100);
    const int limits[][2] = {{210, 260}, {220, 320}, {180, 220}, {180, 220}, {180, 220}};
    for (int i = 0; i < filterControls_.size(); ++i)
        filterControls_[i]->setFixedWidth(std::min(std::clamp(w, limits[i][0], limits[i][1]), room));
}

// Called whenever a filter changes, so a new result list starts at its first step instead of
// keeping the widened window of the old one.
void StudentExplorePage::resetWindows() {
    universityWindow_ = universityWindowStep;
    nearbyWindow_ = nearbyWindowStep;
}

void StudentExplorePage::applySearch() {
    if (!ui::PageStack::isShown(this))
        return;
    const QString text = search_->text().trimmed();
    // Outer blanks do not count, so adding a space after a word starts no new search and emits no
    // searchApplied().
    if (text == filters_.search)
        return;
    filters_.search = text;
    resetWindows();
    refresh();
    Q_EMIT searchApplied(text);
}

// Joins the student's stored slugs with the catalogue: universities without a chosen course, and
// choices whose course the store does not return, are left out. The list may therefore be shorter
// than the stored choices.
QList<StudentExplorePage::ChosenPair> StudentExplorePage::chosenPairs(VelmoraStore& store) const {
    const std::shared_ptr<records::StudentRecord> student = store.studentByEmail(email_);
    QList<ChosenPair> pairs;
    for (const University& university : store.universities()) {
        const QString* slug = student->selectedCourseByUniversity.find(university.id);
        if (!slug)
            continue;
        if (std::optional<Course> course = store.courseForUniversity(*slug, university.id))
            pairs.append({std::move(*course), university});
    }
    // Names are compared as QString does it, with regard to case; the stable sort keeps
    // universities of the same name in the store's order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const ChosenPair& a, const ChosenPair& b) {
        return a.university.name < b.university.name;
    });
    return pairs;
}

// Works out the marks that count now: first the universities already sent, then those ticked on
// this page, each once and only while a course is still chosen there. If the first was sent, the
// first three are marked, and courses are chosen at the first two, the result is those two.
QStringList StudentExplorePage::effectiveMarks(VelmoraStore& store) const {
    const std::shared_ptr<records::StudentRecord> student = store.studentByEmail(email_);
    const records::TextMap chosen = store.selectedUniversityCourseLabelsByUniversityId(email_);
    QStringList marks;
    for (const QStringList& from : {student->applicationRequestUniversityIds.values(), proceedMarks_})
        for (const QString& id : from)
            if (chosen.contains(id) && !marks.contains(id))
                marks.append(id);
    return marks;
}

void StudentExplorePage::refresh() {
    // This pass covers whatever a waiting timer was set for, so the timer is stopped, and the
    // clock that storeChanged() measures from starts anew.
    frameTimer_->stop();
    lastRefresh_.start();
    VelmoraStore& store = VelmoraScope::store();
    // The universities already sent to staff always count as marked.
    for (const QString& id : store.studentByEmail(email_)->applicationRequestUniversityIds)
        if (!proceedMarks_.contains(id))
            proceedMarks_.append(id);

    const ExploreResults& results = cache_.resolve(store.universities(), store.catalogRevision(), filters_);
    // The results are held by the cache, and shown_ points at them for the grids' binders. It has
    // to be set before refreshResults(), which may make the grids call those binders.
    shown_ = &results;
    const QList<ChosenPair> pairs = chosenPairs(store);
    refreshHeader(store, results, int(pairs.size()));
    refreshSelected(store, pairs);
    refreshRecommendations(store);
    refreshCatalogueState(store);
    refreshFilters(results);
    refreshResults(store, results);
    ui::settleLayouts(this);
}

// With an area chosen, the first figure counts that area's matches and the nearby ones together,
// so 3 and 5 show as 8; without one it is the country's count.
void StudentExplorePage::refreshHeader(VelmoraStore& store, const ExploreResults& results, int chosenCount) {
    const QStringList stats{
        results.area ? QStringLiteral("Area matches") : QStringLiteral("Universities"),
        QString::number(results.area ? results.primary.size() + results.nearby.size()
                                     : size_t(results.countryCount)),
        QString::number(chosenCount),
        store.studentByEmail(email_)->applicationStage,
    };
    const QList<SummaryStat> summary{
        {stats[0], stats[1]}, {QStringLiteral("Selected"), stats[2]}, {QStringLiteral("Stage"), stats[3]}};
    // Later passes change only the figures, so the header and its place in the slot survive each
    // refresh.
    if (header_) {
        header_->setStats(summary);
        return;
    }
    header_ = new HeroSummary(
        QStringLiteral("Plan your UK study journey"),
        QStringLiteral(
            "Move from discovery to application with one guided consultancy flow: shortlist universities, "
            "upload documents, book advice, and track each next step."),
        summary);
    replaceChild(headerSlot_, header_);
}

void StudentExplorePage::refreshSelected(VelmoraStore& store, const QList<ChosenPair>& pairs) {
    const QStringList marks = effectiveMarks(store);
    const QStringList requested = store.studentByEmail(email_)->applicationRequestUniversityIds.values();
    const int sent = int(store.applicationRequestLabels(email_).size());
    // This list stands for all that the section shows. It starts with the number sent and whether
    // a request is running; then each pair adds its texts, separated by newlines, and two signs
    // for locked and marked: "LI" ends a pair that is both, "--" one that is neither. A new text
    // on the cards has to be added here as well, or a change to it would not be drawn.
    QStringList shown{QString::number(sent), proceeding_ ? QStringLiteral("busy") : QString()};
    bool anyPending = false;
    for (const ChosenPair& pair : pairs) {
        const bool locked = store.isApplicationChoiceLocked(email_, pair.university.id);
        // Pending means not yet sent, whether or not the student has marked it; this decides
        // whether the button to proceed appears.
        anyPending = anyPending || !requested.contains(pair.university.id);
        shown << pair.university.id + u'\n' + pair.university.name + u'\n' + pair.course.name + u'\n' +
                     pair.course.level + u'\n' + pair.course.duration + (locked ? u'L' : u'-') +
                     (marks.contains(pair.university.id) ? u'I' : u'-');
    }
    if (selectedShown_ == shown)
        return;
    selectedShown_ = shown;
    // The old button goes away with the old content, and a new one is made only when something is
    // pending, so the pointer must not keep the old address.
    proceed_ = nullptr;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (pairs.isEmpty()) {
        column->addWidget(
            ui::textLabel(QStringLiteral("Once a course is selected under a university, it will appear "
                                         "here so students and staff can review the exact choice quickly."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    } else {
        auto* grid = new CardGrid(selectedCells);
        for (const ChosenPair& pair : pairs) {
            const QString id = pair.university.id;
            const bool locked = store.isApplicationChoiceLocked(email_, id);
            const bool included = marks.contains(id);
            // included is the state this card was built with. A toggle changes the marks in the
            // list above, so the refresh rebuilds the section with new cards and new closures.
            auto toggle = [this, id, included] {
                if (included)
                    proceedMarks_.removeAll(id);
                else if (!proceedMarks_.contains(id))
                    proceedMarks_.append(id);
                refresh();
            };
            // Copies for the closure, which can run long after the pairs of this refresh are gone.
            const University university = pair.university;
            const QString courseName = pair.course.name;
            grid->addCard(selectedCourseCard(
                pair.university, pair.course, locked, included, toggle,
                [this, university, courseName] { openUniversity(university, courseName); }));
        }
        column->addWidget(grid);
        if (sent >= 1)
            column->addWidget(ui::textLabel(QString::number(sent) + QStringLiteral(" course choice") +
                                                (sent == 1 ? QString() : QStringLiteral("s")) +
                                                QStringLiteral(" already sent to staff."),
                                            ui::TextStyle::bodyMedium, 600, ui::palette::seed));
        if (anyPending) {
            column->addWidget(
                ui::textLabel(QStringLiteral("Mark any new selected course here, then proceed with it for "
                                             "staff review."),
                              ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
            proceed_ = ui::filledButton(QStringLiteral("Proceed with Selected"), ui::icons::check);
            // The running state is set on the new button as well, since proceedWithSelected()
            // refreshes after setting proceeding_ and so replaces the button that was clicked.
            proceed_->setEnabled(!proceeding_);
            proceed_->setSpinning(proceeding_);
            connect(proceed_, &QPushButton::clicked, this, [this] {
                VelmoraScope::store().startDetached(proceedWithSelected(),
                                                    QStringLiteral("StudentExplorePage"),
                                                    QStringLiteral("Proceed with selected courses failed"));
            });
            column->addWidget(proceed_, 0, Qt::AlignLeft);
        }
    }
    replaceChild(selectedSlot_,
                 new SectionCard(QStringLiteral("Selected courses"), content,
                                 explore::pill(QString::number(pairs.size()) + QStringLiteral(" chosen"),
                                               explore::visibleTone, ui::palette::seed)));
}

void StudentExplorePage::refreshRecommendations(VelmoraStore& store) {
    struct Resolved {
        University university;
        Course course;
        records::StaffCourseRecommendation recommendation;
    };
    // Works in two passes: the first finds each recommendation's university and course and skips
    // those not in the catalogue; the second builds the cards, and runs only if the texts differ
    // from the last time.
    QList<Resolved> resolved;
    QStringList shown;
    for (const records::StaffCourseRecommendation& recommendation :
         store.studentByEmail(email_)->staffCourseRecommendations) {
        const std::optional<University> university = store.universityById(recommendation.universityId);
        if (!university)
            continue;
        const auto course =
            std::find_if(university->courses.cbegin(), university->courses.cend(),
                         [&](const Course& c) { return c.slug() == recommendation.courseSlug; });
        if (course == university->courses.cend())
            continue;
        // Copied, because course points into this round's university, which ends with the loop
        // body.
        resolved.append({*university, *course, recommendation});
        shown << university->id + u'\n' + university->name + u'\n' + course->name + u'\n' + course->level +
                     u'\n' + course->duration + u'\n' + recommendation.note + u'\n' +
                     recommendation.recommendedByName;
    }
    if (recommendationsShown_ == shown)
        return;
    recommendationsShown_ = shown;
    // With nothing left to recommend, the slot is emptied and hidden instead of showing a section
    // without cards.
    if (resolved.isEmpty()) {
        replaceChild(recommendationsSlot_, nullptr);
        return;
    }
    auto* grid = new CardGrid(recommendationCells);
    for (const Resolved& r : resolved) {
        const University university = r.university;
        const QString courseName = r.course.name;
        grid->addCard(
            recommendationCard(r.university, r.course, r.recommendation,
                               [this, university, courseName] { openUniversity(university, courseName); }));
    }
    replaceChild(
        recommendationsSlot_,
        new SectionCard(QStringLiteral("Recommended by staff"), grid,
                        explore::pill(QString::number(resolved.size()) + QStringLiteral(" suggested"),
                                      ui::palette::featured, ui::palette::ink)));
}

void StudentExplorePage::refreshCatalogueState(VelmoraStore& store) {
    syncCard_->showState(store);
    // The banner follows any load, while the note stays as long as catalogLoaded() is false, so
    // both can be visible at once. The note's wording depends on whether the session has a
    // backend.
    loadingBanner_->setVisible(store.catalogLoading());
    catalogueNote_->setVisible(!store.catalogLoaded());
    catalogueNote_->messageLabel()->setText(
        store.cloudEnabled()
            ? QStringLiteral("Only live published Velmora catalogue items appear here. If the list is empty, "
                             "staff still need to publish or finish syncing the latest universities and "
                             "courses.")
            : QStringLiteral("The Velmora backend is not connected in this session, so the local "
                             "development catalogue is being used."));
}

QComboBox* StudentExplorePage::countryBox() const {
    return country_->comboBox();
}

QComboBox* StudentExplorePage::destinationBox() const {
    return destination_->comboBox();
}

QComboBox* StudentExplorePage::areaBox() const {
    return area_->comboBox();
}

QComboBox* StudentExplorePage::levelBox() const {
    return level_->comboBox();
}

void StudentExplorePage::refreshFilters(const ExploreResults& results) {
    // The first option shows "All areas" but carries the value that the handlers write into
    // filters_ to drop an area; for the areas themselves, shown text and value are the same.
    QList<ui::Choice::Option> areas{{QStringLiteral("All areas"), all}};
    for (const UniversityAreaOption& area : results.activeAreas)
        areas.append({area.label, area.label});
    area_->setOptions(areas);
    // A remembered area that is not active shows as "All areas" and stays remembered.
    area_->setValue(results.effectiveArea);
    country_->setValue(filters_.countryGroup);
    destination_->setValue(filters_.destination);
    level_->setValue(filters_.level);
}

void StudentExplorePage::refreshResults(VelmoraStore& store, const ExploreResults& results) {
    // Only a load without a loaded catalogue behind it hides the results; with catalogLoaded()
    // true, a further load leaves them in view.
    const bool loadingAll = store.cloudEnabled() && store.catalogLoading() && !store.catalogLoaded();
    loadingCard_->setVisible(loadingAll);
    results_->setVisible(!loadingAll);
    // Returning here leaves resultsShown_ as it was, so the first pass after the load still
    // compares with what the grids last showed and refills their cards.
    if (loadingAll)
        return;

    const QString label = results.area ? results.area->label : QString();
    areaBanner_->setVisible(results.area.has_value());
    if (results.area)
        areaBanner_->messageLabel()->setText(
            results.nearby.empty()
                ? QStringLiteral("Showing universities in ") + label + u'.'
                : QStringLiteral("Showing universities in ") + label +
                      QStringLiteral(" first, then nearby student cities such as ") +
                      results.area->nearbyCities.mid(0, 3).join(QStringLiteral(", ")) + u'.');
    const bool none = results.primary.empty() && results.nearby.empty();
    noCountryCard_->setVisible(filters_.countryGroup != u"United Kingdom" && none);
    noCountryText_->setText(
        QStringLiteral("No live catalogue items are available yet for ") + filters_.countryGroup +
        QStringLiteral(". Once you import or add Velmora catalogue data for that country, it will appear "
                       "here."));

    // The cards already built show the new results in place; the others are built as they come into view.
    const ResultsKey key{store.catalogRevision(), filters_};
    // The key changes with the catalogue or a filter, not with a wider window. After "Load more"
    // changed is therefore false, and only the count grows.
    const bool changed = resultsShown_ != key;
    resultsShown_ = key;
    primaryGrid_->setCellCount(std::min(int(results.primary.size()), universityWindow_), changed);
    nearbyGrid_->setCellCount(std::min(int(results.nearby.size()), nearbyWindow_), changed);

    primaryTitle_->setVisible(results.area && !results.primary.empty());
    primaryTitle_->setText(QStringLiteral("Universities in ") + label);
    primaryGrid_->setVisible(!results.primary.empty());
    // With 30 results and a window of 12 the grid has 12 cells, and the button offers the
    // remaining 18; once the window reaches 30 it disappears.
    const int primaryHidden = int(results.primary.size()) - primaryGrid_->count();
    primaryMore_->setVisible(primaryHidden > 0);
    primaryMore_->setText(QStringLiteral("Load more universities (") + QString::number(primaryHidden) +
                          QStringLiteral(" left)"));
    nearbyTitle_->setVisible(results.area && !results.nearby.empty());
    nearbyTitle_->setText(QStringLiteral("Universities near ") + label);
    nearbyGrid_->setVisible(results.area && !results.nearby.empty());
    const int nearbyHidden = int(results.nearby.size()) - nearbyGrid_->count();
    nearbyMore_->setVisible(results.area && nearbyHidden > 0);
    nearbyMore_->setText(QStringLiteral("Load more nearby universities (") + QString::number(nearbyHidden) +
                         QStringLiteral(" left)"));
    emptyCard_->setVisible(none);
    emptyText_->setText(results.area
                            ? QStringLiteral("No universities match ") + label +
                                  QStringLiteral(" right now. Try another city area, a broader destination, "
                                                 "or a different search term.")
                            : QStringLiteral("No universities match the current filters. Try another "
                                             "destination, city area, study level, or search term."));
}

// Passing the course name as the search text carries the chosen course over to the detail page.
// Outside a page stack nothing opens.
void StudentExplorePage::openUniversity(const University& university, const QString& courseSearch) {
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(new UniversityDetailPage(email_, university, courseSearch));
}

QCoro::Task<void> StudentExplorePage::proceedWithSelected() {
    // Keeps a second call from sending the same choices while the first still waits.
    if (proceeding_)
        co_return;
    VelmoraStore& store = VelmoraScope::store();
    const QStringList requested = store.studentByEmail(email_)->applicationRequestUniversityIds.values();
    QStringList fresh;
    // Only marks not yet sent go out: with three marks of which one was already sent, fresh holds
    // the other two. It is worked out before the wait, so ticks changed meanwhile do not alter the
    // request.
    for (const QString& id : effectiveMarks(store))
        if (!requested.contains(id))
            fresh.append(id);
    if (fresh.isEmpty()) {
        ui::showMessage(this, QStringLiteral("Select at least one new course choice to proceed."));
        co_return;
    }
    QPointer<StudentExplorePage> self = this;
    // proceeding_ is set before the refresh, so that the new button spins and is disabled. done
    // then clears it on every way out, also when the page is no longer the shown one, and redraws;
    // a deleted page is left alone.
    proceeding_ = true;
    refresh();
    const ui::OnExit done([self] {
        if (!self)
            return;
        self->proceeding_ = false;
        self->refresh();
    });
    const int sent = co_await store.submitApplicationRequestsAndSync(email_, fresh);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // The marks go back to just what the store now lists as sent. The redraw follows when done
    // runs at the end of the coroutine.
    proceedMarks_ = store.studentByEmail(email_)->applicationRequestUniversityIds.values();
    // Nothing sent (the choices changed meanwhile): no confirmation of a request nobody received.
    ui::showMessage(
        self, sent > 0 ? QStringLiteral("Your selected course choices were sent to staff for application "
                                        "support.")
                       : QStringLiteral("Select at least one new course choice to proceed."));
}
