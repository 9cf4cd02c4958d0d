/*
 * Runs the accommodation search page: filters, the student's selected choices and a paged result
 * list. Loads go through loadInventories(), which shows stored or built-in listings first, asks
 * the partner feed, then falls back to backend copies and finally to those first listings. Each
 * load takes a ticket, and after every wait it checks that the page still exists and that no newer
 * load has replaced it. Methods change the shared state (filters_, listings_ and the loading
 * flags) and then call refresh(), which redraws all sections from it. Location, price, room type
 * and availability are also filtered locally, so a dropdown choice needs no new load.
 */
#include "student/AccommodationPage.h"

#include "shell/AdaptiveWrapGrid.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/HttpClient.h"
#include "store/SeedCatalogue.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/AccommodationCard.h"
#include "student/AccommodationDetailPage.h"
#include "ui/Choice.h"
#include "ui/FlowLayout.h"
#include "ui/Form.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/PageStack.h"
#include "ui/TextField.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using records::AccommodationListing;

// A small rounded pill of status text, warm with a warning icon when it reports a problem.
class AccommodationPage::MetaPill : public QFrame {
public:
    MetaPill() {
        setObjectName(QStringLiteral("accommodationMetaPill"));
        setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 4, 12, 4);
        row->setSpacing(6);
        icon_ = ui::iconLabel(ui::icons::warning_amber, 16, QColor(0x8A, 0x4B, 0x12), this);
        row->addWidget(icon_);
        text_ = ui::textLabel(QString(), ui::TextStyle::labelLarge, 700, ui::palette::seed, this);
        text_->setWordWrap(false);
        row->addWidget(text_);
        setWarm(false);
    }
    // The default for warm matters: a call without it also takes away the warning look left by an
    // earlier call.
    void set(const QString& text, bool warm = false) {
        text_->setText(text);
        setWarm(warm);
    }
    QString text() const { return text_->text(); }

private:
    void setWarm(bool warm) {
        icon_->setVisible(warm);
        const QColor ink = warm ? QColor(0x8A, 0x4B, 0x12) : ui::palette::seed;
        // The object name in the selector keeps the background and border on the pill itself,
        // while the QLabel rule reaches the labels inside it.
        setStyleSheet(
            QStringLiteral("#accommodationMetaPill { background: %1; border: 1px solid %2; "
                           "border-radius: 11px; } QLabel { color: %3; }")
                .arg((warm ? ui::palette::alert : ui::palette::calm).name(),
                     (warm ? QColor(0xE8, 0xC4, 0xB4) : ui::mixWithWhite(ui::palette::seed, 0.78)).name(),
                     ink.name()));
    }
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
};

namespace {

constexpr int fieldGap = 10;
constexpr int fieldRowGap = 12;
const QString pageSource = QStringLiteral("AccommodationPage");

// The five filter fields, wrapped by the panel's width W: from 1450 px the location field is
// min(0.28 W, 340) wide and the others share the rest of one row; from 900 px two fields a row; below,
// one field a row.
class FilterPanel : public QWidget {
public:
    // The panel becomes the parent of the fields and places them by hand in arrange(). Their order
    // counts, since widthsFor() gives the first one the location width.
    explicit FilterPanel(QList<QWidget*> fields)
        : fields_(std::move(fields)) {
        for (QWidget* field : fields_)
            field->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share arrange(), so the height promised to the parent layout follows
    // the same wrapping as the real placement.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {900, heightForWidth(900)}; }
    // A minimum width of 0 lets the page become narrower than the fields would like; they then
    // stack one to a row.
    QSize minimumSizeHint() const override { return {0, heightForWidth(300)}; }

    // Widths are rounded down so that a row never exceeds the panel. At 1450 px the location takes
    // 340 and each of the others (1450 - 340 - 40) / 4 = 267, which makes 1448 with the gaps. At
    // 900 px each field takes 445. The wide case divides by four, so it expects five fields.
    static QList<int> widthsFor(int width, int count) {
        QList<int> widths;
        if (width >= 1450) {
            const int location = int(std::min(0.28 * width, 340.0));
            widths.append(location);
            for (int i = 1; i < count; ++i)
                widths.append((width - location - 4 * fieldGap) / 4);
        } else {
            const int each = width >= 900 ? (width - fieldGap) / 2 : width;
            for (int i = 0; i < count; ++i)
                widths.append(each);
        }
        return widths;
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }
    bool event(QEvent* event) override {
        // A field whose size hint changes, as an error text may cause, posts a layout request
        // here. Without a layout of its own the panel has to pass this on, so that its parent asks
        // for the height again.
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }

private:
    // Places the fields from left to right and returns the total height; with apply false nothing
    // moves. At 900 px the second field ends at 445 + 10 + 445 = 900 and still fits, while the
    // third would start at 910 and opens a new row. Five fields thus make three rows.
    int arrange(int width, bool apply) const {
        const QList<int> widths = widthsFor(width, int(fields_.size()));
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (int i = 0; i < fields_.size(); ++i) {
            const int w = widths[i];
            // The test for x > 0 keeps the first field of a row where it is, so a row is never
            // left empty.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + fieldRowGap;
                rowHeight = 0;
            }
            QWidget* field = fields_[i];
            const int h = field->hasHeightForWidth() ? field->heightForWidth(w) : field->sizeHint().height();
            if (apply)
                field->setGeometry(x, y, w, h);
            // The tallest field sets the row height, so the next row starts below all of them.
            rowHeight = std::max(rowHeight, h);
            x += w + fieldGap;
        }
        return y + rowHeight;
    }

    QList<QWidget*> fields_;
};

// The selected-choice cards in columns by the width they are given: 4 from 1280 px, 3 from 900, 2 from
// 560, else 1, 12 px apart.
class ChoiceColumns : public QWidget {
public:
    explicit ChoiceColumns(const QList<QWidget*>& cards) {
        flow_ = new ui::FlowLayout(this, 12, 12);
        for (QWidget* card : cards)
            flow_->addWidget(card);
    }
    static int columnsFor(int width) { return width >= 1280 ? 4 : width >= 900 ? 3 : width >= 560 ? 2 : 1; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const int width = event->size().width();
        const int columns = columnsFor(width);
        // The gaps are taken off before dividing: 1280 px gives (1280 - 36) / 4 = 311 per card,
        // and 900 px gives (900 - 24) / 3 = 292. The lower bound of 1 keeps the width positive
        // while the widget is still tiny.
        flow_->setItemWidth(std::max(1, (width - (columns - 1) * 12) / columns));
        QWidget::resizeEvent(event);
    }

private:
    ui::FlowLayout* flow_ = nullptr;
};

// Centres the items in a box of fixed height, so the loading and error views take the same space.
// The result has no parent; the caller must add it to one.
QWidget* centredColumn(const QList<QWidget*>& items) {
    auto* area = new QWidget;
    area->setFixedHeight(420);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addStretch(1);
    for (QWidget* item : items)
        column->addWidget(item, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return area;
}

} // namespace

AccommodationPage::AccommodationPage(QString studentEmail, QWidget* parent)
    : AccommodationPage(std::move(studentEmail), applicationHttpClient(), parent) {}

// Builds the widgets once; later changes go through refresh(). The email is trimmed and
// lower-cased here, and this form is used in every store call for the student. No listings are
// loaded until the page is first shown.
AccommodationPage::AccommodationPage(QString studentEmail, HttpClient& http, QWidget* parent)
    : QWidget(parent)
    , email_(studentEmail.trimmed().toLower())
    , http_(http) {
    setObjectName(QStringLiteral("accommodationPage"));
    store_ = &VelmoraScope::of(this, [this] { refresh(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 28);
    column->setSpacing(16);

    headerSlot_ = new QVBoxLayout;
    headerSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(headerSlot_);

    // Search section.
    location_ = new ui::TextField(QStringLiteral("SEARCH BY CITY"), ui::icons::location_on);
    location_->setHint(QStringLiteral("London, Leeds, Glasgow, or New York"));
    minimum_ = new ui::TextField(QStringLiteral("MIN PRICE"));
    minimum_->setHint(QStringLiteral("Any"));
    maximum_ = new ui::TextField(QStringLiteral("MAX PRICE"));
    maximum_->setHint(QStringLiteral("Any"));
    // This is only a hint to on-screen keyboards and does not stop other text, so applySearch()
    // still checks what was typed.
    for (ui::TextField* price : {minimum_, maximum_})
        price->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    roomType_ = new ui::Choice(QStringLiteral("ROOM TYPE"));
    availability_ = new ui::Choice(QStringLiteral("AVAILABILITY"));
    // A dropdown choice takes effect at once on the listings already loaded, unlike the text
    // fields, which wait for a search.
    connect(roomType_, &ui::Choice::chosen, this, [this](const QString& value) {
        filters_.roomType = value;
        refresh();
    });
    connect(availability_, &ui::Choice::chosen, this, [this](const QString& value) {
        filters_.availability = value;
        refresh();
    });
    auto* panel = new FilterPanel({location_, minimum_, maximum_, roomType_, availability_});

    search_ = ui::filledButton(QStringLiteral("Search listings"), ui::icons::search);
    connect(search_, &QPushButton::clicked, this,
            [this] { store_->startDetached(applySearch(), pageSource, QStringLiteral("Search failed")); });
    // Enter in a search field searches as the button does.
    form_ = new ui::Form({location_, minimum_, maximum_}, search_, this);
    clear_ = ui::outlinedButton(QStringLiteral("Clear filters"), ui::icons::filter_alt_off);
    connect(clear_, &QPushButton::clicked, this, [this] {
        store_->startDetached(clearFilters(), pageSource, QStringLiteral("Clear filters failed"));
    });
    shownPill_ = new MetaPill;
    sourcePill_ = new MetaPill;
    syncPill_ = new MetaPill;
    auto* actions = new QWidget;
    auto* actionFlow = new ui::FlowLayout(actions, 10, 10);
    for (QWidget* item : QList<QWidget*>{search_, clear_, shownPill_, sourcePill_, syncPill_})
        actionFlow->addWidget(item);

    auto* searchBody = new QWidget;
    auto* searchColumn = new QVBoxLayout(searchBody);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(16);
    searchColumn->addWidget(ui::textLabel(
        QStringLiteral("Search by city, price, room type, or availability, then select the accommodation "
                       "options you want Velmora to help you proceed with."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    searchColumn->addWidget(panel);
    searchColumn->addWidget(actions);
    column->addWidget(new SectionCard(QStringLiteral("Search accommodation listings"), searchBody));

    // Selected section.
    chosenChip_ = ui::textLabel(QString(), ui::TextStyle::labelSmall, 700, ui::palette::seed);
    chosenChip_->setWordWrap(false);
    chosenChip_->setObjectName(QStringLiteral("chosenChip"));
    chosenChip_->setStyleSheet(
        QStringLiteral("#chosenChip { background: %1; border-radius: 10px; padding: 3px 10px; }")
            .arg(ui::palette::calm.name()));
    auto* selectedHolder = new QWidget;
    selectedSlot_ = new QVBoxLayout(selectedHolder);
    selectedSlot_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new SectionCard(QStringLiteral("Selected accommodations"), selectedHolder, chosenChip_));

    // Results.
    results_ = new QStackedWidget;
    auto* progress = new QProgressBar;
    // A range from 0 to 0 makes Qt show a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(180);
    // The order in which pages are added is fixed: refreshResults() selects them by index, 0 for
    // loading, 1 for the error and 2 for the list.
    results_->addWidget(centredColumn({progress}));

    auto* retry = ui::filledButton(QStringLiteral("Retry loading listings"), ui::icons::refresh);
    connect(retry, &QPushButton::clicked, this, [this] { startLoad(true); });
    auto* banner = new StatusBanner(QString(), StatusBanner::informationTone, ui::icons::info);
    banner->setMaximumWidth(560);
    errorText_ = banner->messageLabel();
    results_->addWidget(centredColumn({banner, retry}));

    auto* list = new QWidget;
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(16);
    emptyText_ = ui::textLabel(QString(), ui::TextStyle::bodyLarge, 500, ui::palette::mutedInk);
    listColumn->addWidget(emptyText_);
    grid_ = new AdaptiveWrapGrid({}, 340, std::nullopt, 12, 12);
    listColumn->addWidget(grid_);
    loadMore_ = ui::outlinedButton(QStringLiteral("Load more listings"), ui::icons::expand_more);
    connect(loadMore_, &QPushButton::clicked, this, [this] { startLoad(false); });
    listColumn->addWidget(loadMore_, 0, Qt::AlignHCenter);
    listColumn->addStretch(1);
    results_->addWidget(list);
    column->addWidget(results_);
    column->addStretch(1);

    // This has to come last, because refresh() touches nearly every widget built above. It also
    // creates the header and the first selected section.
    refresh();
}

QComboBox* AccommodationPage::roomTypeBox() const {
    return roomType_->comboBox();
}

QComboBox* AccommodationPage::availabilityBox() const {
    return availability_->comboBox();
}

void AccommodationPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first load after the first frame: a page kept alive behind another tab loads nothing yet.
    if (!started_) {
        started_ = true;
        // The page is the timer's context object, so the load is dropped if the page is destroyed
        // first. Since started_ is already set, showing the page again starts no second initial
        // load.
        QTimer::singleShot(0, this, [this] { startLoad(true); });
    }
}

// The cast holds because refreshResults() fills the grid with accommodation cards only.
QList<AccommodationCard*> AccommodationPage::shownCards() const {
    QList<AccommodationCard*> shown;
    for (QWidget* tile : grid_->tiles())
        shown.append(static_cast<AccommodationCard*>(tile));
    return shown;
}

void AccommodationPage::startLoad(bool reset) {
    store_->startDetached(loadInventories(reset), pageSource, QStringLiteral("Accommodation load failed"));
}

// Gives staff every listing and others the published ones. The stored list is tested for emptiness
// after this filter, so a store holding only unpublished listings also leads a student to the
// built-in ones.
QList<AccommodationListing> AccommodationPage::seedListingsForView(bool staffView) const {
    const auto keep = [staffView](const QList<AccommodationListing>& all) {
        QList<AccommodationListing> kept;
        for (const AccommodationListing& listing : all)
            if (staffView || listing.isPublished)
                kept.append(listing);
        return kept;
    };
    const QList<AccommodationListing> stored = inDisplayOrder(keep(store_->accommodations()));
    return stored.isEmpty() ? keep(accommodationRepository()) : stored;
}

// A reset is current until a newer reset starts. A further page must be the newest of its kind and
// also younger than the last reset: if page load 6 is running when reset 7 starts, 6 is stale and
// its listings are dropped. Page load 6 does not make an earlier reset 5 stale.
bool AccommodationPage::loadIsCurrent(int ticket, bool reset) const {
    return reset ? ticket == resetTicket_ : ticket == nextTicket_ && ticket > resetTicket_;
}

// Appends in the order received and skips ids already loaded, including repeats within the batch
// itself. The listing loaded first is kept. Result cards are stored by id, so two listings with
// one id would share a single card.
void AccommodationPage::appendNew(const QList<AccommodationListing>& received) {
    QSet<QString> present;
    for (const AccommodationListing& listing : listings_)
        present.insert(listing.id);
    for (const AccommodationListing& listing : received)
        if (!present.contains(listing.id)) {
            present.insert(listing.id);
            listings_.append(listing);
        }
}

// With reset true this loads the first page for the filters in force, otherwise the page after the
// last one received. Code after a wait must test self before it touches any member, since the page
// may be closed meanwhile.
QCoro::Task<void> AccommodationPage::loadInventories(bool reset) {
    QPointer<AccommodationPage> self = this;
    ++loadsRunning_;
    // Runs on every way out, including the early returns for stale loads and exceptions, so the
    // count of running loads stays balanced.
    const ui::OnExit ended([self] {
        if (self)
            --self->loadsRunning_;
    });
    VelmoraStore& store = *store_;
    // Staff view from the signed-in role alone: an address in the staff domain is no proof.
    const bool staffView = store.currentRole() == records::UserRole::staff;
    // Taken before the first wait, because the same list serves twice: as first content on an
    // empty page and as the last resort when both sources fail.
    const QList<AccommodationListing> seeds = seedListingsForView(staffView).mid(0, pageSize);

    const int ticket = ++loadCounter_;
    if (reset) {
        resetTicket_ = ticket;
        partnerPage_ = 0;
        // With something to show at once, the list appears instead of the loading view while the
        // partner is asked.
        if (listings_.isEmpty() && !seeds.isEmpty()) {
            listings_ = seeds;
            loading_ = false;
            hasMore_ = true;
        } else {
            // Listings already shown stay while the new first page loads.
            loading_ = listings_.isEmpty();
        }
        loadingMore_ = false;
        loadError_.reset();
        backendCursor_.reset();
    } else {
        nextTicket_ = ticket;
        loadingMore_ = true;
    }
    refresh();

    // Started beside the partner request and not awaited, so a slow or failing catalogue does not
    // hold up this load.
    if (store.cloudEnabled())
        store.startDetached(store.ensureCatalogLoaded(), pageSource, QStringLiteral("Catalogue load failed"));

    // A result is applied by the load that is still current; the flags it clears are its own.
    const auto finish = [this, ticket, reset] {
        loading_ = false;
        // A page load started after this reset owns the flag. With reset 4 and page load 5 both
        // running, the end of 4 leaves loadingMore_ set for 5.
        if (reset ? nextTicket_ < ticket : true)
            loadingMore_ = false;
    };

    // partnerPage_ advances only when a partner page arrives. If backend copies stand in for page
    // 3, the next request asks the partner for page 3 again.
    const int page = reset ? 1 : partnerPage_ + 1;
    // A copy, so that a filter change during the wait cannot alter the text of this request.
    const QString location = filters_.location;
    std::optional<AmberInventoriesPage> fetched;
    QString partnerError;
    try {
        fetched = co_await store.fetchPartnerAccommodationPage(http_, location, page);
    } catch (...) {
        // The handler only stores the text, because C++ does not allow co_await inside a catch
        // block; the backend is asked further down.
        partnerError = readableUnexpectedError(std::current_exception());
    }
    if (!self || !loadIsCurrent(ticket, reset))
        co_return;
    if (fetched) {
        partnerPage_ = page;
        // The old listings go only now that new ones have arrived, so a slow or failed request
        // does not blank the list.
        if (reset)
            listings_.clear();
        appendNew(fetched->listings);
        hasMore_ = fetched->hasMore;
        finish();
        loadError_.reset();
        refresh();
        co_return;
    }

    if (store.cloudEnabled()) {
        std::optional<VelmoraStore::PartnerListingCopiesPage> copies;
        try {
            // With no cursor the copies start from the beginning. That can happen on a further
            // page too, when earlier pages came from the partner; appendNew() then drops the
            // overlap.
            const std::optional<QString> after = reset ? std::nullopt : backendCursor_;
            copies = co_await store.partnerAccommodationCopiesPage(staffView, after);
        } catch (...) {
            // The backend's failure is never shown; the partner's is.
        }
        if (!self || !loadIsCurrent(ticket, reset))
            co_return;
        // Empty fallback: on a reset, no document at all counts as no fallback, so the store's or the
        // built-in listings stay in place of an empty page.
        if (copies && !(reset && copies->documentCount == 0)) {
            if (reset)
                listings_.clear();
            appendNew(copies->listings);
            if (copies->lastDocumentId)
                backendCursor_ = copies->lastDocumentId;
            // Counts the documents read, not the listings added, since duplicates may have been
            // skipped. A full page means there may be more, and a short one ends the paging.
            hasMore_ = copies->documentCount >= pageSize;
            finish();
            loadError_.reset();
            refresh();
            co_return;
        }
    }

    // After a failed reset the seeds replace listings that may belong to an older search. A failed
    // further page leaves the list as it is. Without seeds, an empty list leads refreshResults()
    // to the error view.
    if (reset && !seeds.isEmpty())
        listings_ = seeds;
    // Flags after a failed load: every outcome stops the spinners and the paging.
    finish();
    hasMore_ = false;
    loadError_ = partnerError;
    refresh();
}

// Checks both prices before it stops, so both fields can show their error at once. On an error
// filters_ stays unchanged and nothing is loaded. An empty price is valid and means no limit;
// "abc" is refused because it holds no digit.
QCoro::Task<void> AccommodationPage::applySearch() {
    // A price that holds no number would filter nothing: it is refused rather than ignored.
    for (ui::TextField* price : {minimum_, maximum_}) {
        const QString typed = price->text().trimmed();
        price->setError(!typed.isEmpty() && !parsePriceInput(typed)
                            ? QStringLiteral("Enter a price as a number, for example 250.")
                            : QString());
    }
    if (!form_->reportErrors())
        co_return;
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    filters_.location = location_->text().trimmed();
    filters_.minimum = minimum_->text().trimmed();
    filters_.maximum = maximum_->text().trimmed();
    // The location is sent to the partner, so a new search needs a fresh first page and not just a
    // new filtering of the loaded one.
    co_await loadInventories(true);
}

QCoro::Task<void> AccommodationPage::clearFilters() {
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    for (ui::TextField* field : {location_, minimum_, maximum_})
        field->setText(QString());
    // Default values put both dropdowns back on their first entry; refresh(), called by the load,
    // carries that to the widgets.
    filters_ = AccommodationFilters();
    co_await loadInventories(true);
}

// Redraws the page from the current state and changes none of the filters or listings. It runs
// often, so the selected section and the result cards are reused when their data has not changed.
void AccommodationPage::refresh() {
    const QList<AccommodationListing> selected = store_->selectedAccommodationListings(email_);
    refreshHeader(int(selected.size()));
    refreshDropdowns();
    const QList<AccommodationListing> visible = visibleAccommodations(listings_, filters_);

    search_->setEnabled(!loading_);
    clear_->setEnabled(!loading_ && filters_.active());
    // The pill counts the listings that pass the filters, while the header counts all that are
    // loaded.
    shownPill_->set(QString::number(visible.size()) + QStringLiteral(" shown"));
    sourcePill_->set(store_->cloudEnabled() ? QStringLiteral("Offline copy")
                                            : QStringLiteral("Sample fallback"));
    // An error takes precedence over the syncing text, and it shows even while fallback listings
    // fill the page.
    if (loadError_)
        syncPill_->set(QStringLiteral("Sync issue"), true);
    else
        syncPill_->set(loadingMore_ ? QStringLiteral("Syncing feed") : QStringLiteral("Partner feed ready"));

    refreshSelected(selected);
    refreshResults(visible);
}

void AccommodationPage::refreshHeader(int selectedCount) {
    const QString listings = loading_ ? QStringLiteral("...") : QString::number(listings_.size());
    const QString location = filters_.location.isEmpty() ? QStringLiteral("All") : filters_.location;
    const QList<SummaryStat> stats{{QStringLiteral("Listings"), listings},
                                   {QStringLiteral("Selected"), QString::number(selectedCount)},
                                   {QStringLiteral("Location"), location}};
    if (!header_) {
        header_ =
            new HeroSummary(QStringLiteral("Student accommodation search"),
                            QStringLiteral("Compare accommodation options, shortlist the right ones, then "
                                           "send your chosen places to staff in one step."),
                            stats);
        headerSlot_->addWidget(header_);
    }
    header_->setStats(stats);
}

void AccommodationPage::refreshDropdowns() {
    // A choice that no longer occurs stays in force, and so stays visible as an entry of its own.
    const auto fill = [](ui::Choice* choice, const QStringList& options, const QString& value) {
        choice->setOptions(options);
        choice->setValue(value);
    };
    fill(roomType_, roomTypeOptions(listings_), filters_.roomType);
    fill(availability_, availabilityOptions(listings_), filters_.availability);
}

void AccommodationPage::refreshSelected(const QList<AccommodationListing>& selected) {
    QList<std::pair<AccommodationListing, bool>> shown;
    // The sent state is stored beside each listing, so that sending a choice counts as a change
    // below and rebuilds its card.
    for (const AccommodationListing& listing : selected)
        shown.append({listing, store_->isAccommodationRequestLocked(listing.id, email_)});
    chosenChip_->setText(QString::number(selected.size()) + QStringLiteral(" chosen"));
    // Nothing visible in the cards has changed, so they are kept. The button is still updated,
    // because proceeding_ is not part of the comparison.
    if (selectedBody_ && shown == selectedShown_) {
        if (proceed_)
            proceed_->setEnabled(!proceeding_);
        return;
    }
    selectedShown_ = shown;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (shown.isEmpty()) {
        column->addWidget(ui::textLabel(
            QStringLiteral("Once you select an accommodation, it will appear here so you can review it and "
                           "proceed with the chosen options together."),
            ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    } else {
        QList<QWidget*> cards;
        int sentCount = 0;
        for (const auto& [listing, sent] : shown) {
            sentCount += sent ? 1 : 0;
            // The callbacks hold a guarded pointer and their own copy of the listing, so they
            // depend on neither the page's lifetime nor this loop's data.
            QPointer<AccommodationPage> self = this;
            const auto open = [self, listing] {
                if (self)
                    openAccommodationDetailPage(self, listing, self->email_);
            };
            const auto remove = [self, listing] {
                if (self)
                    self->store_->startDetached(self->removeSelection(listing), pageSource,
                                                QStringLiteral("Accommodation removal failed"));
            };
            cards.append(new SelectedAccommodationChoiceCard(listing, sent, open, remove));
        }
        column->addWidget(new ChoiceColumns(cards));
        // Both notes can appear together: with three choices of which one is sent, the sent note
        // and the proceed button are shown. Once all three are sent, only the sent note remains.
        if (sentCount > 0)
            column->addWidget(ui::textLabel(
                QString::number(sentCount) +
                    (sentCount == 1 ? QStringLiteral(" accommodation choice already sent to staff.")
                                    : QStringLiteral(" accommodation choices already sent to staff.")),
                ui::TextStyle::bodyMedium, 600, ui::palette::seed));
        if (sentCount < shown.size()) {
            column->addWidget(ui::textLabel(
                QStringLiteral(
                    "When you are ready, proceed with the selected accommodation options so staff can "
                    "help compare, confirm, and book."),
                ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
            proceed_ = ui::filledButton(QStringLiteral("Proceed with Selected"), ui::icons::send);
            proceed_->setEnabled(!proceeding_);
            connect(proceed_, &QPushButton::clicked, this, [this] {
                store_->startDetached(proceedWithSelected(), pageSource,
                                      QStringLiteral("Accommodation request failed"));
            });
            column->addWidget(proceed_, 0, Qt::AlignLeft);
        }
    }
    if (selectedBody_) {
        selectedSlot_->replaceWidget(selectedBody_, body);
        // Deletion waits for the event loop, so a button in the old body whose click led here is
        // not destroyed inside its own handler.
        selectedBody_->deleteLater();
    } else {
        selectedSlot_->addWidget(body);
    }
    selectedBody_ = body;
}

void AccommodationPage::refreshResults(const QList<AccommodationListing>& visible) {
    if (loading_) {
        results_->setCurrentIndex(0);
        return;
    }
    // The error view is used only when there is nothing to list. Otherwise the listings stay and
    // the status pill alone reports the problem.
    if (loadError_ && listings_.isEmpty()) {
        errorText_->setText(*loadError_);
        results_->setCurrentIndex(1);
        return;
    }
    results_->setCurrentIndex(2);

    // Cards are kept by listing id while their listing stays loaded and unchanged, so a new page adds
    // cards for its listings only.
    QSet<QString> loaded;
    for (const AccommodationListing& listing : listings_)
        loaded.insert(listing.id);
    QList<QWidget*> tiles;
    for (const AccommodationListing& listing : visible) {
        AccommodationCard*& card = cards_[listing.id];
        // A changed listing gets a new card. The old one is deleted later, so the grid's pointer
        // to it stays valid until setTiles() replaces the tiles.
        if (card && !(card->listing() == listing)) {
            card->deleteLater();
            card = nullptr;
        }
        if (!card)
            card = new AccommodationCard(listing, email_);
        tiles.append(card);
    }
    grid_->setTiles(tiles);
    // Cards are dropped by what is loaded, not by what is visible, so a card hidden by a filter
    // survives and returns when the filter is lifted. This runs after setTiles(), when the grid no
    // longer uses the dropped cards.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (!loaded.contains(it.key()) || !it.value()) {
            if (it.value())
                it.value()->deleteLater();
            it = cards_.erase(it);
        } else {
            ++it;
        }
    }

    emptyText_->setVisible(visible.isEmpty());
    emptyText_->setText(
        filters_.active()
            ? QStringLiteral("No accommodation listings matched the current filters yet.")
            : QStringLiteral("No accommodation listings were returned from the Velmora backend yet."));
    loadMore_->setVisible(hasMore_);
    loadMore_->setEnabled(!loadingMore_);
    loadMore_->setText(loadingMore_ ? QStringLiteral("Loading...") : QStringLiteral("Load more listings"));
    loadMore_->setSpinning(loadingMore_);
}

// The listing is taken by value, because the coroutine needs its title after the wait, when a
// reference could be dangling.
QCoro::Task<void> AccommodationPage::removeSelection(AccommodationListing listing) {
    QPointer<AccommodationPage> self = this;
    // A failure is not shown here; it reaches the error capture.
    co_await store_->toggleAccommodationSelectionAndSync(listing, email_);
    // If the student has left the page meanwhile, the removal stands but no message appears.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(this, listing.title + QStringLiteral(" was removed from your selected accommodations."));
}

// The flag is set before the first wait, so a second click during sending returns at once. The
// refresh that follows disables the button.
QCoro::Task<void> AccommodationPage::proceedWithSelected() {
    if (proceeding_)
        co_return;
    QPointer<AccommodationPage> self = this;
    proceeding_ = true;
    refresh();
    // Clears the flag on success, early return and exception alike; without it a failed request
    // would leave the button disabled.
    const ui::OnExit done([self] {
        if (self) {
            self->proceeding_ = false;
            self->refresh();
        }
    });
    // Choices already sent are left out, so proceeding again submits only those added since.
    QStringList unsent;
    for (const AccommodationListing& listing : store_->selectedAccommodationListings(email_))
        if (!store_->isAccommodationRequestLocked(listing.id, email_))
            unsent.append(listing.id);
    const int sent = co_await store_->submitAccommodationRequestsAndSync(unsent, email_);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // Confirmed only when something reached staff.
    if (sent > 0)
        ui::showMessage(this, QStringLiteral("Your selected accommodation choices were sent to staff."));
}
