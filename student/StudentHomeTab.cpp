/*
 * Builds the student's home screen and keeps it current in place. The constructor registers
 * refresh() with the store's scope, sets up the overview panel and two empty card bodies, then
 * calls refresh() once the widgets it writes to exist. refresh() turns the student's record into
 * figures, setup tasks and a short chat extract, compares them with what was shown last and
 * rewrites just the parts that differ. Task keys are matched to callbacks handed in by the owner.
 * The metric tiles are placed by hand from their own width and the window's, and pass the height
 * they need back to the layouts above.
 */
#include "student/StudentHomeTab.h"

#include "shell/AccentBar.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/HomeWorkspaceMetricCard.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/StartHereTaskCard.h"
#include "student/DirectChatPage.h"
#include "ui/Button.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTimer>

#include <cmath>

namespace {

// Fallback texts: the first stays when no consultation is scheduled, the second is handed to the
// store as the name to use when no counsellor is assigned.
const QString notBooked = QStringLiteral("Not booked");
const QString unassigned = QStringLiteral("Unassigned");

// A fully rounded label as wide as its text on one line; squeezed, its words wrap rather than push the
// column wider.
class Pill : public QFrame {
public:
    Pill(const QString& text, QColor background, const QColor& ink)
        : background_(std::move(background)) {
        // Maximum makes the text's natural width the upper limit while still letting the layout
        // shrink the pill; height-for-width then lets the layout ask how high the wrapped text
        // becomes.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        auto* label = new ui::ElidedLabel(text, 0, this);
        ui::styleLabel(label, ui::TextStyle::labelSmall, 700, ink);
        row->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background_);
        // Half the shorter side gives round ends at any size: a pill of 120 by 28 px gets a radius
        // of 14.
        const double radius = std::min(height(), width()) / 2.0;
        painter.drawRoundedRect(rect(), radius, radius);
    }

private:
    QColor background_;
};

// The next-step panel: the recommendation and the progress side by side (7 : 4, 18 px apart) from an
// inner width of 760, else one above the other (16 px apart).
class NextStepPanel : public ui::GradientFrame {
public:
    NextStepPanel(QWidget* recommendation, QWidget* progress)
        : ui::GradientFrame({QColor(0xFF, 0xFB, 0xF4), QColor(0xF4, 0xEC, 0xDD)})
        , recommendation_(recommendation)
        , progress_(progress) {
        setRadius(22);
        setBorder(ui::palette::cardBorder);
        box_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
        box_->setContentsMargins(20, 20, 20, 20);
        // The order matters: apply() addresses the two widgets by index, the recommendation as 0
        // and the progress as 1, so both must be in the box before it first runs.
        box_->addWidget(recommendation_, 7);
        box_->addWidget(progress_, 4);
        // Starts stacked, as an inner width of 0 is below the threshold, until the panel's real
        // width is reported.
        apply(0);
        // The 40 px are the left and right margins of 20 each, so the switch comes at a panel
        // width of 800: 800 leaves 760 and goes side by side, 799 leaves 759 and stays stacked.
        ui::followOwnWidth(this, [this](int width) { apply(width - 40); });
    }

private:
    void apply(int innerWidth) {
        const bool sideBySide = innerWidth >= 760;
        box_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        box_->setSpacing(sideBySide ? 18 : 16);
        // The stretches share out width in a row but would share out height in a column, so they
        // are reset to 0 when stacked and each part keeps the height it asks for. At an inner
        // width of 760, the 742 px beside the gap split into about 472 and 270.
        box_->setStretch(0, sideBySide ? 7 : 0);
        box_->setStretch(1, sideBySide ? 4 : 0);
    }

    QWidget* recommendation_;
    QWidget* progress_;
    QBoxLayout* box_ = nullptr;
};

// Returns an icon without a parent; the layout it is added to gives it one. The tint and the glyph
// tell staff from student.
QWidget* avatar(bool fromStaff) {
    const QColor tint = fromStaff ? QColor(0xE9, 0xEE, 0xF8) : QColor(0xDC, 0xED, 0xEA);
    const QColor ink = fromStaff ? QColor(0x35, 0x5C, 0x9A) : ui::palette::seed;
    QLabel* icon = ui::iconLabel(fromStaff ? ui::icons::headset_mic : ui::icons::person, 20, ink);
    icon->setFixedSize(40, 40);
    // A radius of 20 px is half the fixed 40 px side, which makes the background a circle.
    icon->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 20px;").arg(ink.name(), tint.name()));
    return icon;
}

} // namespace

// Takes a snapshot of plain values, so that refresh() can compare it with the previous one field
// by field. The address must belong to a student in the store, since the record is read without a
// test for a missing one.
StudentHomeFigures StudentHomeFigures::of(VelmoraStore& store, const QString& email) {
    const auto student = store.studentByEmail(email);
    StudentHomeFigures figures;
    // Split at every single space: a name that begins with one has an empty first name.
    figures.firstName = student->name.split(QLatin1Char(' ')).value(0);
    // Counts from 0 to 5. Trimming first means that a field holding nothing but spaces counts as
    // blank.
    for (const QString* field : {&student->name, &student->email, &student->phone, &student->countryOfOrigin,
                                 &student->studyInterest})
        figures.profileFieldCount += field->trimmed().isEmpty() ? 0 : 1;
    figures.courseChoiceCount = int(student->selectedCourseByUniversity.size());
    figures.applicationCount = int(student->applicationCases.size());
    figures.nextConsultation = notBooked;
    // The loop stops at the first match, so the store's order decides which slot is shown when
    // several consultations are scheduled; with no match the fallback set above stays.
    for (const records::ConsultationRecord& consultation : store.consultationsForStudent(email)) {
        if (consultation.status == QLatin1String("Scheduled")) {
            figures.nextConsultation = consultation.timeSlot;
            break;
        }
    }
    figures.documents = QString::number(student->uploadedDocuments.size()) + QStringLiteral("/7");
    figures.counsellor = store.assignedCounselorName(*student, unassigned);
    return figures;
}

std::optional<ResolvedTaskAction> resolveTaskAction(const StudentSetupTask& task,
                                                    const StudentHomeActions& actions) {
    // Each row ties a task key to a member of StudentHomeActions through a pointer to member, so
    // one table serves whatever actions object is passed in. A new task key needs a row here, or
    // its task gets no button action.
    const struct {
        const char* key;
        std::function<void()> StudentHomeActions::*action;
        const char* label;
    } table[] = {
        {"profile", &StudentHomeActions::openProfile, "Open profile"},
        {"explore", &StudentHomeActions::openExplore, "Find universities"},
        {"documents", &StudentHomeActions::openDocuments, "Upload documents"},
        {"consultation", &StudentHomeActions::openConsultation, "Book consultation"},
        {"community", &StudentHomeActions::openCommunity, "Open community"},
    };
    if (!task.actionKey())
        return std::nullopt;
    // For the key "documents" without a label of its own, the result is "Upload documents" with a
    // copy of openDocuments. The callback is copied even if it is empty, so whoever runs it has to
    // test it first.
    for (const auto& row : table) {
        if (*task.actionKey() == QLatin1String(row.key))
            return ResolvedTaskAction{task.actionLabel().value_or(QString::fromUtf8(row.label)),
                                      actions.*row.action};
    }
    return std::nullopt;
}

// --- Metric tiles ---

HomeMetricTiles::HomeMetricTiles(QList<HomeWorkspaceMetricCard*> tiles, QWidget* parent)
    : QWidget(parent)
    , tiles_(std::move(tiles)) {
    // Height-for-width is needed because the number of rows, and with it the height, depends on
    // the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The tiles become children of this widget without a layout; arrange() sets their geometry.
    // The event filter stands in for the layout in noticing that a tile's content has changed.
    for (HomeWorkspaceMetricCard* tile : tiles_) {
        tile->setParent(this);
        tile->installEventFilter(this);
    }
    ui::followWindowWidth(this, [this](int width) {
        // Stored at once, because arrangementFor() reads it whenever a layout asks for a height,
        // which can happen before the delayed call below. That call is bound to this widget and is
        // dropped if the widget is destroyed first.
        windowWidth_ = width;
        // The tiles follow the window too, after this: measure them once they have.
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            arrange();
        });
    });
}

// The single source of columns and tile size: heightForWidth() and arrange() both use it, so the
// height promised to the layouts matches the tiles as placed. The gap is 12 px throughout, which
// gives the 12, 24 and 60 px taken off for two, three and six columns.
HomeMetricTiles::Arrangement HomeMetricTiles::arrangementFor(int width) const {
    // Two columns are the starting point for both window kinds. On a wide window 500 px give tiles
    // of 244 px, but the height is taken from 172 px: 172 / 1.18 rounds to 146.
    Arrangement arrangement{2, (width - 12) / 2.0, 0};
    double aspect = 1.18;
    // Rows that wrap on a wide window are as high as a 172 px tile: a wider tile is no taller.
    double ratioWidth = std::min<double>(arrangement.tileWidth, minimumWideTileWidth);
    // The compact test comes first, so a compact window keeps two columns. At 340 px the tiles are
    // 164 px wide and 164 / 1.45 rounds to 113 px high.
    if (ui::isCompactWidth(windowWidth_)) {
        // Compact tiles take their height from their real width, without the 172 px limit.
        aspect = 1.45;
        ratioWidth = arrangement.tileWidth;
    } else if (width >= 1080) {
        // At 1080 px the tiles are (1080 - 60) / 6 = 170 px wide and 144 px high. They may be
        // narrower than the 172 px asked of three columns, so this case must be tested first.
        arrangement = {6, (width - 60) / 6.0, 0};
        ratioWidth = arrangement.tileWidth;
    } else if ((width - 24) / 3.0 >= minimumWideTileWidth) {
        // Reached from 540 px on, where (540 - 24) / 3 is exactly 172. The height stays at 146 px
        // up to the change to six columns, unless the content needs more.
        arrangement = {3, (width - 24) / 3.0, 0};
        ratioWidth = minimumWideTileWidth;
    }
    // A tile whose label and value need more height than the ratio gives grows, and its rows with it.
    arrangement.tileHeight = int(std::lround(ratioWidth / aspect));
    // The tallest tile sets the height for the whole grid, so the rows stay equal. The width is
    // cut down to a whole pixel, the narrowest that the rounding in arrange() gives a tile, so
    // wrapped text is not measured too wide.
    for (const HomeWorkspaceMetricCard* tile : tiles_)
        arrangement.tileHeight = std::max(arrangement.tileHeight,
                                          AdaptiveWrapGrid::contentHeight(tile, int(arrangement.tileWidth)));
    return arrangement;
}

int HomeMetricTiles::columnsAt(int width) const {
    return arrangementFor(width).columns;
}

int HomeMetricTiles::heightForWidth(int width) const {
    const Arrangement arrangement = arrangementFor(width);
    // Rounds up, so a partly filled last row counts. Six tiles in three columns make (6 + 2) / 3 =
    // 2 rows, and at 146 px each the height is 2 * 146 + 12 = 304.
    const int rows = int((tiles_.size() + arrangement.columns - 1) / arrangement.columns);
    return rows * arrangement.tileHeight + (rows - 1) * 12;
}

QSize HomeMetricTiles::sizeHint() const {
    // The floor of 320 px keeps the hint from being computed for a tiny width before the widget
    // has been laid out.
    const int width = std::max(this->width(), 320);
    return {width, heightForWidth(width)};
}

bool HomeMetricTiles::eventFilter(QObject* watched, QEvent* event) {
    // A tile whose content changed (its value, its compact form) may need another height.
    if (event->type() == QEvent::LayoutRequest && watched->parent() == this) {
        // The layout above is told that the height may have changed, and the tiles are placed anew
        // at once. The event is only observed: the base class's answer is returned, so the tile
        // still handles it.
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void HomeMetricTiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Places the tiles row by row at the current width. It runs on a resize, on a change in a tile's
// content and after the window's width has changed.
void HomeMetricTiles::arrange() {
    const Arrangement arrangement = arrangementFor(width());
    for (int i = 0; i < tiles_.size(); ++i) {
        const int row = i / arrangement.columns;
        const int column = i % arrangement.columns;
        const double x = column * (arrangement.tileWidth + 12);
        // Both edges are rounded from the exact position instead of rounding the width once, so
        // errors do not add up along a row. In six columns at 1100 px a tile is 173.33 px wide:
        // the first spans 0 to 173, the second 185 to 359, and the last ends at exactly 1100.
        const int left = int(std::lround(x));
        const int tileRight = int(std::lround(x + arrangement.tileWidth));
        const int top = row * (arrangement.tileHeight + 12);
        tiles_[i]->setGeometry(left, top, tileRight - left, arrangement.tileHeight);
    }
    // The rows' height as a least height too: the layouts above cache heights for a width, and a least
    // height reaches them however deep the tiles sit.
    const int needed = heightForWidth(width());
    // Set on a change only, so that a resize which alters nothing but the height does not start
    // another round of layout.
    if (minimumHeight() != needed)
        setMinimumHeight(needed);
}

// --- The home tab ---

StudentHomeTab::StudentHomeTab(QString email, StudentHomeActions actions, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email))
    , actions_(std::move(actions)) {
    setObjectName(QStringLiteral("studentHomeTab"));
    // The callback writes to widgets that are created further down, so the first refresh() is left
    // to the end of the constructor.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(20);

    buildOverview();
    column->addWidget(overview_);

    readyChip_ = new InfoChip(ui::icons::flag, QString());
    // The body gets its layout here and keeps it for good: rebuildStartHere() empties and refills
    // that layout, and casts it to QVBoxLayout without a check. The chat body below follows the
    // same rule.
    startHereBody_ = new QWidget;
    auto* startColumn = new QVBoxLayout(startHereBody_);
    startColumn->setContentsMargins(0, 0, 0, 0);
    startHere_ =
        new SectionCard(QStringLiteral("Start here"), startHereBody_, readyChip_,
                        {QColor(0xFF, 0xF9, 0xEF), QColor(0xF8, 0xEE, 0xDC), QColor(0xF1, 0xE6, 0xD2)});
    column->addWidget(startHere_);

    chatBody_ = new QWidget;
    auto* chatColumn = new QVBoxLayout(chatBody_);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatCard_ = new SectionCard(QStringLiteral("Private chat with Velmora"), chatBody_);
    column->addWidget(chatCard_);
    // Hides the card without removing it; its content is still kept up to date, so it is current
    // when the window grows again.
    ui::followWindowWidth(this, [this](int width) { chatCard_->setVisible(!ui::isCompactWidth(width)); });
    // Takes up spare height at the bottom, so the cards stay at the top at their own height.
    column->addStretch(1);
    refresh();
}

// Creates the panel once, with an empty greeting and empty metric values that refresh() fills in.
// The panel is left in overview_ for the constructor to add to the page.
void StudentHomeTab::buildOverview() {
    auto* panel =
        new ui::GradientFrame({QColor(0x0C, 0x4A, 0x4E), QColor(0x12, 0x5E, 0x60), QColor(0x0A, 0x3A, 0x3D)});
    panel->setObjectName(QStringLiteral("studentHomeOverview"));
    panel->setRadius(28);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    auto* welcomeBlock = new QWidget;
    auto* text = new QVBoxLayout(welcomeBlock);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);
    text->addWidget(new Pill(QStringLiteral("Student home"), ui::withOpacity(ui::palette::white, 0.16),
                             ui::palette::white),
                    0, Qt::AlignLeft);
    text->addSpacing(16);
    welcome_ = ui::textLabel(QString(), ui::TextStyle::headlineMedium, 800, ui::palette::white);
    text->addWidget(welcome_);
    text->addSpacing(12);
    auto* subtitle = new ui::ElidedLabel(
        QStringLiteral(
            "A calm overview of your student journey, saved choices, documents, consultations, and "
            "application support in one place."),
        0);
    ui::styleLabel(subtitle, ui::TextStyle::bodyLarge, 400, ui::withOpacity(ui::palette::white, 0.9));
    subtitle->setLineHeight(1.45);
    text->addWidget(subtitle);
    // In a row, so that its height is measured at its capped width, not at the panel's.
    auto* welcomeRow = new QHBoxLayout;
    welcomeRow->setSpacing(0);
    welcomeRow->addWidget(welcomeBlock, 1);
    welcomeRow->addStretch(0);
    column->addLayout(welcomeRow);
    // Measured on the panel itself: the text block and the greeting's size follow its width.
    ui::followOwnWidth(panel, [this, column, welcomeBlock](int width) {
        // The width tested is the panel's, not the window's. When not compact, a panel of 900 px
        // caps the text at 648 px, and from 945 px on the cap stays at 680. QWIDGETSIZE_MAX lifts
        // an earlier cap.
        const bool compact = ui::isCompactWidth(width);
        // Compact, the text takes the panel's whole width; otherwise at most min(0.72 W, 680).
        welcomeBlock->setMaximumWidth(compact ? QWIDGETSIZE_MAX : std::min(int(0.72 * width), 680));
        const int padding = compact ? 18 : 24;
        column->setContentsMargins(padding, padding, padding, padding);
        ui::styleLabel(welcome_, compact ? ui::TextStyle::headlineSmall : ui::TextStyle::headlineMedium, 800,
                       ui::palette::white);
    });
    column->addSpacing(18);

    auto* inner = new ui::GradientFrame({QColor(0xFC, 0xFA, 0xF5), QColor(0xF4, 0xEF, 0xE4)});
    inner->setRadius(22);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(14, 16, 14, 14);
    innerColumn->setSpacing(12);
    auto* heading = new QHBoxLayout;
    heading->addWidget(ui::textLabel(QStringLiteral("Workspace overview"), ui::TextStyle::titleMedium, 800),
                       1);
    heading->addWidget(new AccentBar(36, 4), 0, Qt::AlignVCenter);
    innerColumn->addLayout(heading);
    // The order of these rows is a contract with refresh(), which writes its values to the tiles
    // by index; a row moved or added here needs the same change there.
    const struct {
        const char* label;
        ui::Icon icon;
    } metrics[] = {
        {"Profile", ui::icons::account_circle},
        {"Saved choices", ui::icons::travel_explore},
        {"Applications", ui::icons::assignment_turned_in},
        {"Next consultation", ui::icons::calendar_month},
        {"Documents ready", ui::icons::folder_copy},
        {"Assigned counsellor", ui::icons::person_search},
    };
    QList<HomeWorkspaceMetricCard*> tiles;
    for (const auto& metric : metrics)
        tiles.append(new HomeWorkspaceMetricCard(QString::fromUtf8(metric.label), QString(), metric.icon));
    tiles_ = new HomeMetricTiles(tiles);
    innerColumn->addWidget(tiles_);
    column->addWidget(inner);
    overview_ = panel;
}

QString StudentHomeTab::readyChip() const {
    return readyChip_->label()->text();
}

QString StudentHomeTab::nextStepTitle() const {
    return nextTitle_ ? nextTitle_->text() : QString();
}

QList<QWidget*> StudentHomeTab::taskCards() const {
    return taskGrid_ ? taskGrid_->tiles() : QList<QWidget*>{};
}

// Runs at construction and again through the store's callback. The three parts are compared
// separately, so a new chat message, for example, leaves the task cards in place.
void StudentHomeTab::refresh() {
    const StudentHomeFigures figures = StudentHomeFigures::of(*store_, email_);
    // An empty greeting marks the first run, when the figures must be written whatever the
    // comparison with the default values says.
    if (figures != figures_ || welcome_->text().isEmpty()) {
        figures_ = figures;
        welcome_->setText(QStringLiteral("Welcome back, ") + figures.firstName);
        // Same order and number as the metric rows in buildOverview(). The profile count is out of
        // the five fields counted in StudentHomeFigures::of().
        const QStringList values{QString::number(figures.profileFieldCount) + QStringLiteral("/5"),
                                 QString::number(figures.courseChoiceCount),
                                 QString::number(figures.applicationCount),
                                 figures.nextConsultation,
                                 figures.documents,
                                 figures.counsellor};
        for (int i = 0; i < values.size(); ++i)
            tiles_->tiles()[i]->valueLabel()->setText(values[i]);
    }
    const auto student = store_->studentByEmail(email_);
    const QList<StudentSetupTask> tasks =
        buildStudentSetupTasks(*student, store_->consultationsForStudent(email_));
    // Rebuilt only when a task changed, so the cards keep their focus otherwise.
    if (!tasks_ || *tasks_ != tasks)
        rebuildStartHere(tasks);
    // Called on each refresh; it does its own comparison and returns early when the preview would
    // look the same.
    rebuildChatPreview();
}

// Throws away the body's content and builds it again from the tasks. Progress, recommendation and
// highlighted card all derive from this one list, so they agree with each other.
void StudentHomeTab::rebuildStartHere(const QList<StudentSetupTask>& tasks) {
    tasks_ = tasks;
    const auto done =
        std::count_if(tasks.begin(), tasks.end(), [](const StudentSetupTask& t) { return t.done(); });
    // An empty list gives 0 instead of a division by zero. Two of five tasks done give 0.4, shown
    // as "40% ready".
    const double fraction = tasks.isEmpty() ? 0.0 : double(done) / double(tasks.size());
    const long percent = std::lround(fraction * 100);
    readyChip_->label()->setText(QString::number(percent) + QStringLiteral("% ready"));
    const auto next =
        std::find_if(tasks.begin(), tasks.end(), [](const StudentSetupTask& t) { return !t.done(); });
    // The first unfinished task in list order is the next step. -1 means there is none, and each
    // use below tests for it before indexing the list.
    const int nextIndex = next == tasks.end() ? -1 : int(next - tasks.begin());
    const std::optional<ResolvedTaskAction> nextAction =
        nextIndex < 0 ? std::nullopt : resolveTaskAction(tasks[nextIndex], actions_);

    auto* column = static_cast<QVBoxLayout*>(startHereBody_->layout());
    // Deleting the item alone would leave its widget behind as a child of the body, so both are
    // deleted. A spacing item has no widget, and deleting the null pointer does nothing.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The title and grid pointers are set again on each pass, but the button is created only if
    // the next task has an action, so its pointer must not keep the deleted one.
    nextButton_ = nullptr;

    auto* intro = new ui::ElidedLabel(
        QStringLiteral(
            "Use this setup flow to keep your profile, choices, and documents ready for faster support."),
        0);
    ui::styleLabel(intro, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    intro->setLineHeight(1.5);
    column->addWidget(intro);
    column->addSpacing(14);

    // The recommendation: the next task, or the completion sentence.
    auto* recommendation = new QWidget;
    auto* recommendationRow = new QHBoxLayout(recommendation);
    recommendationRow->setContentsMargins(0, 0, 0, 0);
    recommendationRow->setSpacing(14);
    const ui::Icon nextIcon =
        nextIndex < 0 ? ui::icons::check_circle : ui::iconNamed(tasks[nextIndex].iconName());
    // An icon name that gives no glyph falls back to a general one here, and to an arrow on the
    // button further down.
    QLabel* icon = ui::iconLabel(nextIcon.isNull() ? ui::icons::task_alt : nextIcon, 26, ui::palette::seed);
    icon->setFixedSize(52, 52);
    icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 16px;")
                            .arg(ui::palette::seed.name(), ui::palette::calm.name()));
    recommendationRow->addWidget(icon, 0, Qt::AlignTop);
    auto* recommendationText = new QVBoxLayout;
    recommendationText->setSpacing(8);
    recommendationText->addWidget(new Pill(QStringLiteral("Recommended next step"),
                                           ui::mixWithWhite(ui::palette::gold, 0.8), ui::palette::ink),
                                  0, Qt::AlignLeft);
    recommendationText->addWidget(new AccentBar(48, 4), 0, Qt::AlignLeft);
    nextTitle_ = ui::textLabel(nextIndex < 0 ? QStringLiteral("Setup complete") : tasks[nextIndex].title(),
                               ui::TextStyle::titleLarge, 800);
    recommendationText->addWidget(nextTitle_);
    recommendationText->addWidget(ui::textLabel(
        nextIndex < 0
            ? QStringLiteral("You have completed the key setup steps. Review your profile and continue "
                             "where needed.")
            : tasks[nextIndex].description(),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // When the progress panel beside it is taller, the spare height goes below the text instead of
    // between its lines.
    recommendationText->addStretch(1);
    recommendationRow->addLayout(recommendationText, 1);

    // The progress: percent, done of total, the bar, and the next step's button.
    auto* progress = new ui::GradientFrame({QColor(0x0C, 0x4A, 0x4E), QColor(0x0F, 0x5A, 0x5C)});
    progress->setRadius(20);
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(18, 18, 18, 18);
    progressColumn->setSpacing(10);
    progressColumn->addWidget(ui::textLabel(QStringLiteral("Setup progress"), ui::TextStyle::labelLarge, 700,
                                            ui::withOpacity(ui::palette::white, 0.85)));
    auto* figure = new QHBoxLayout;
    figure->setSpacing(10);
    figure->addWidget(ui::textLabel(QString::number(percent) + QStringLiteral("%"),
                                    ui::TextStyle::displaySmall, 800, ui::palette::white));
    figure->addWidget(ui::textLabel(QString::number(done) + QStringLiteral("/") +
                                        QString::number(tasks.size()) + QStringLiteral(" done"),
                                    ui::TextStyle::bodyMedium, 600,
                                    ui::withOpacity(ui::palette::white, 0.85)),
                      1, Qt::AlignBottom);
    progressColumn->addLayout(figure);
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("setupProgressBar"));
    // A range of 1000 lets the bar move in tenths of a percent, finer than the whole percent in
    // the text: one of three tasks gives 333 here and 33% there.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(fraction * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255,255,255,51); border-radius: 4px; height: 8px; }"
                       "QProgressBar::chunk { background: #F0D7A8; border-radius: 4px; }"));
    progressColumn->addWidget(bar);
    if (nextAction) {
        progressColumn->addSpacing(6);
        const ui::Icon glyph = ui::iconNamed(tasks[nextIndex].iconName());
        nextButton_ = ui::filledButton(nextAction->label, glyph.isNull() ? ui::icons::arrow_forward : glyph);
        // Gold on the dark panel: the theme's filled teal would vanish into it.
        nextButton_->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; }").arg(ui::palette::gold.name()));
        // The callback is copied into the connection, because nextAction is a local that is gone
        // by the time of a click. It may be empty, hence the test.
        const auto run = nextAction->run;
        connect(nextButton_, &QPushButton::clicked, this, [run] {
            if (run)
                run();
        });
        progressColumn->addWidget(nextButton_);
    }
    column->addWidget(new NextStepPanel(recommendation, progress));
    column->addSpacing(18);

    // The task grid, measured on its own width.
    QList<QWidget*> cards;
    for (int i = 0; i < tasks.size(); ++i) {
        // Finished tasks are resolved too, so their cards keep an action. A task whose key is
        // unknown gets an empty function and no label.
        const std::optional<ResolvedTaskAction> action = resolveTaskAction(tasks[i], actions_);
        // At most one card is highlighted, the one the recommendation above names; with everything
        // done there is none.
        const bool highlighted = !tasks[i].done() && i == nextIndex;
        cards.append(new StartHereTaskCard(tasks[i], highlighted,
                                           action ? action->run : std::function<void()>(),
                                           action ? std::optional<QString>(action->label) : std::nullopt));
    }
    // The first function turns the grid's width into a number of columns, the second turns that
    // number into a ratio: 900 px give three columns and 1.28, 400 px give one column and 1.42.
    taskGrid_ = new AdaptiveWrapGrid(
        cards,
        AdaptiveWrapGrid::ColumnRule{[](double width) {
                                         return width >= 1240 ? 4 : width >= 860 ? 3 : width >= 420 ? 2 : 1;
                                     },
                                     [](int columns) {
                                         return columns == 1 ? 1.42 : columns == 2 ? 1.18 : 1.28;
                                     }});
    taskGrid_->setObjectName(QStringLiteral("startHereTaskGrid"));
    column->addWidget(taskGrid_);
}

// Builds a list of the strings the preview would show and compares it with the last one, so the
// rows are replaced only when something visible differs.
void StudentHomeTab::rebuildChatPreview() {
    const auto student = store_->studentByEmail(email_);
    // The first three messages in stored order, or fewer if there are not that many.
    const QList<records::DirectMessage> first = student->directMessages.mid(0, 3);
    // The leading word keeps the list from being empty. chatPreview_ starts out empty, so the
    // first call differs from it and builds the body even for a student without messages.
    QStringList preview{student->directMessages.isEmpty() ? QStringLiteral("none") : QStringLiteral("some")};
    // The time goes in as formatted text, so a row is also renewed when the same message's time
    // reads differently at a later refresh.
    for (const records::DirectMessage& message : first)
        preview << message.senderName << message.text << formatLastSeen(message.createdAt)
                << (message.fromStaff ? QStringLiteral("staff") : QStringLiteral("student"));
    if (preview == chatPreview_)
        return;
    chatPreview_ = preview;

    auto* column = static_cast<QVBoxLayout*>(chatBody_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    column->setSpacing(12);
    column->addWidget(
        ui::textLabel(student->directMessages.isEmpty()
                          ? QStringLiteral("No direct staff messages yet.")
                          : QStringLiteral("Chat directly with your assigned staff member about "
                                           "documents, offers, and next steps."),
                      ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    for (const records::DirectMessage& message : first) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("chatPreviewRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(avatar(message.fromStaff), 0, Qt::AlignTop);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        text->addWidget(ui::textLabel(message.senderName, ui::TextStyle::labelLarge, 700));
        auto* body = new ui::ElidedLabel(message.text, 2);
        ui::styleLabel(body, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
        text->addWidget(body);
        // The stretch gives the text the free width and pushes the time to the right edge.
        line->addLayout(text, 1);
        line->addWidget(ui::textLabel(formatLastSeen(message.createdAt), ui::TextStyle::bodySmall, 500,
                                      ui::palette::mutedInk),
                        0, Qt::AlignTop);
        column->addWidget(row);
    }
    auto* open = ui::outlinedButton(QStringLiteral("Open Private Chat"), ui::icons::chat_bubble_outline);
    // The button is created anew with each rebuild, so it is connected here each time; the old
    // connection ends with the old button.
    connect(open, &QPushButton::clicked, this, &StudentHomeTab::openChat);
    column->addWidget(open, 0, Qt::AlignLeft);
}

void StudentHomeTab::openChat() {
    // Without a page stack around the tab the click does nothing.
    if (ui::PageStack* stack = ui::PageStack::of(this))
        stack->push(DirectChatPage::forStudent(*store_, email_));
}
