/*
 * Builds the staff catalogue page and keeps its cards in step with the store. Store changes, the
 * kind and status controls, the applied search and the Load more button all end in refresh(),
 * which sets the load-state widgets and then calls showEntries() only when the revision, filters,
 * window or role differ from those last shown. Typed text first passes through a single-shot
 * timer, so it reaches the filters late. showEntries() gives existing cards new content and lets
 * showPool() create, reveal or hide the rest. The catalogue load itself is requested once, after
 * the page is first shown.
 */
#include "staff/StaffCatalogAdminSection.h"

#include "shell/CatalogPullRefresh.h"
#include "shell/CatalogSyncCard.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "staff/AccommodationEditorDialog.h"
#include "staff/ListingAdminTile.h"
#include "staff/UniversityEditorDialog.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/Effects.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/SegmentedControl.h"
#include "ui/TextField.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using records::AccommodationListing;
using records::University;

namespace {

// These are the values the segmented control reports when a segment is chosen. The constructor
// turns them into a kind string, and chooseKind() turns the string back, so both directions must
// stay matched.
constexpr int universitiesSegment = 0;
constexpr int accommodationSegment = 1;

// A white card around a column of blocks.
QWidget* plainCard(QVBoxLayout*& column) {
    // The column is handed back through the reference parameter, so callers pass a null pointer
    // and add their blocks to it after the call.
    auto* card = new ui::GradientFrame({ui::palette::white});
    card->setRadius(20);
    card->setBorder(ui::palette::cardBorder);
    column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    return card;
}

// A listing in Leeds of type Studio at price 120 reads "Leeds | Studio | 120". The separators are
// fixed, so an empty part still leaves its bar in place.
ListingAdminTile::Entry entryOf(const AccommodationListing& listing) {
    return {listing.title,
            listing.city + QStringLiteral(" | ") + listing.type + QStringLiteral(" | ") + listing.price,
            listing.isPublished ? QStringLiteral("Published") : QStringLiteral("Draft"), listing.imageUrl};
}

} // namespace

StaffCatalogAdminSection::StaffCatalogAdminSection(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("staffCatalogAdminSection"));
    // The scope is given refresh() as its callback. store_ is set first because the handlers
    // connected below and the closing refresh() all go through it.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(20, 20, 20, 20);
    page->setSpacing(0);
    pull_ = new CatalogPullRefresh(this);
    page->addWidget(pull_->progressBar());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(ui::textLabel(
        QStringLiteral("Manage universities, courses, and accommodations directly from the staff workspace."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));

    // Filters.
    search_ = new ui::TextField(QStringLiteral("Search catalogue"), ui::icons::search);
    status_ = new ui::Choice(QStringLiteral("Status"), ui::icons::filter_list);
    status_->setOptions(
        QStringList{QStringLiteral("All"), QStringLiteral("Published"), QStringLiteral("Draft")});
    // The choice takes its first value from the filter itself, so the control and the filter agree
    // before anything is chosen.
    status_->setValue(filters_.status);
    kinds_ = new ui::SegmentedControl;
    kinds_->setSegments(
        {{universitiesKind, {}, universitiesSegment}, {accommodationKind, {}, accommodationSegment}});
    kinds_->setSelected(universitiesSegment);
    column->addWidget(ui::flowOf({search_, status_, kinds_}, 12));

    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(searchDelayMilliseconds);
    connect(searchTimer_, &QTimer::timeout, this, &StaffCatalogAdminSection::applySearch);
    connect(search_->lineEdit(), &QLineEdit::textChanged, this,
            &StaffCatalogAdminSection::handleSearchChanged);
    connect(status_, &ui::Choice::chosen, this, &StaffCatalogAdminSection::chooseStatus);
    // A value other than the accommodation segment counts as universities.
    connect(kinds_, &ui::SegmentedControl::chosen, this, [this](int value) {
        chooseKind(value == accommodationSegment ? accommodationKind : universitiesKind);
    });

    // Add actions.
    addUniversity_ = ui::filledButton(QStringLiteral("Add University"), ui::icons::school);
    addAccommodation_ = ui::filledButton(QStringLiteral("Add Accommodation"), ui::icons::apartment);
    accommodationLock_ =
        new InfoChip(ui::icons::lock, QStringLiteral("Accommodation edits: main admin only"));
    column->addWidget(ui::flowOf({addUniversity_, addAccommodation_, accommodationLock_}, 12));
    // std::nullopt opens the editor without an existing record, whereas a listing tile's edit
    // action passes its listing. The click handler cannot await the task, so it hands it to the
    // store along with a context name and a failure message.
    connect(addUniversity_, &QPushButton::clicked, this, [this] {
        store_->startDetached(UniversityEditorDialog::open(this, std::nullopt),
                              QStringLiteral("StaffCatalogAdminSection"),
                              QStringLiteral("University editor failed"));
    });
    connect(addAccommodation_, &QPushButton::clicked, this, [this] {
        store_->startDetached(AccommodationEditorDialog::open(this, std::nullopt),
                              QStringLiteral("StaffCatalogAdminSection"),
                              QStringLiteral("Accommodation editor failed"));
    });

    // The state of the live load.
    loadingBanner_ = new StatusBanner(QStringLiteral("Loading live catalogue from the Velmora backend..."),
                                      StatusBanner::informationTone, ui::icons::info);
    column->addWidget(loadingBanner_);
    syncCard_ = new CatalogSyncCard;
    // Retrying takes the same route as a pull: both go through CatalogPullRefresh::start.
    connect(syncCard_, &CatalogSyncCard::retryRequested, pull_, &CatalogPullRefresh::start);
    column->addWidget(syncCard_);
    QVBoxLayout* fullLoad = nullptr;
    fullLoadCard_ = plainCard(fullLoad);
    fullLoad->addWidget(new StatusBanner(
        QStringLiteral(
            "Loading the full live catalogue from the Velmora backend. Local development content is "
            "hidden here so staff only see the real live data."),
        StatusBanner::informationTone));
    auto* progress = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator, since the length of the load is not
    // known.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(6);
    fullLoad->addWidget(progress);
    column->addWidget(fullLoadCard_);

    // The entries.
    universityColumn_ = ui::columnOf({}, 12);
    listingColumn_ = ui::columnOf({}, 12);
    QVBoxLayout* noMatch = nullptr;
    noMatch_ = plainCard(noMatch);
    noMatchText_ = ui::textLabel(QString(), ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    noMatch->addWidget(noMatchText_);
    loadMore_ = ui::outlinedButton(QString(), ui::icons::expand_more);
    // The window is part of ShownKey, so raising it is enough to get refresh() past its early
    // return. Going from 24 to 48 keeps the 24 cards already made and adds only those the pool
    // lacks.
    connect(loadMore_, &QPushButton::clicked, this, [this] {
        visibleCatalogCount_ += catalogWindowStep;
        refresh();
    });
    // The button sits in a row of its own to stay left at its natural width. showEntries() hides
    // this row through loadMore_->parentWidget(), so the button must remain its direct child.
    auto* more = new QWidget;
    auto* moreRow = new QHBoxLayout(more);
    moreRow->setContentsMargins(0, 0, 0, 0);
    moreRow->addWidget(loadMore_, 0, Qt::AlignLeft);
    // Everything that depends on the matches shares one parent, so refresh() can hide it in one
    // step during the first live load.
    listArea_ = ui::columnOf({universityColumn_, listingColumn_, noMatch_, more}, 12);
    column->addWidget(listArea_);

    page->addWidget(new SectionCard(QStringLiteral("Catalogue Admin"), content));
    page->addStretch(1);

    ui::followWindowWidth(this, [this](int width) { applyFilterWidths(width); });
    // This must come last: refresh() touches the widgets created above without checking for null.
    refresh();
}

void StaffCatalogAdminSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Tab changes show the page again and again, but only the first show requests the load.
    if (started_)
        return;
    started_ = true;
    // Waiting for the first frame lets the page paint before loading begins. The page may have
    // been left by then, so it is checked again before the store is asked.
    ui::afterFirstFrame(this, [this] {
        if (ui::PageStack::isShown(this))
            store_->startDetached(store_->ensureCatalogLoaded(), QStringLiteral("StaffCatalogAdminSection"),
                                  QStringLiteral("Catalogue load failed"));
    });
}

void StaffCatalogAdminSection::applyFilterWidths(int windowWidth) {
    // Never wider than the window leaves inside the page's and the card's margins (and a scroll bar).
    const int room = std::max(160, windowWidth - 92);
    // At a window width of 360, room is 268 and the clamp gives 288, so the field is 268 wide. At
    // 1280 the clamp stops it at 340. At 200 the room floor of 160 wins over the clamp's minimum
    // of 220.
    search_->setFixedWidth(std::min(std::clamp(windowWidth - 72, 220, 340), room));
    status_->setFixedWidth(std::min(200, room));
    kinds_->setMaximumWidth(room);
}

void StaffCatalogAdminSection::handleSearchChanged() {
    // Each change starts the wait again: only the text that stood for the whole delay is applied.
    searchTimer_->start();
}

void StaffCatalogAdminSection::applySearch() {
    if (!ui::PageStack::isShown(this))
        return;
    const QString query = search_->text().trimmed().toLower();
    // Comparing after trimming and lower-casing means that typing a trailing space or changing
    // case neither shrinks a grown window back to 24 nor emits searchApplied.
    if (query == filters_.query)
        return;
    filters_.query = query;
    resetVisibleCatalogWindow();
    refresh();
    // Emitted after refresh(), so a receiver that calls filters() already reads the new query.
    Q_EMIT searchApplied(query);
}

void StaffCatalogAdminSection::chooseKind(const QString& kind) {
    filters_.kind = kind;
    // The method is public, so the switch is set here too; a call from code then leaves it in
    // agreement with the filter.
    kinds_->setSelected(kind == accommodationKind ? accommodationSegment : universitiesSegment);
    resetVisibleCatalogWindow();
    refresh();
}

void StaffCatalogAdminSection::chooseStatus(const QString& status) {
    filters_.status = status;
    status_->setValue(status);
    resetVisibleCatalogWindow();
    refresh();
}

void StaffCatalogAdminSection::resetVisibleCatalogWindow() {
    // Only the count changes here. Callers reset it before refresh(), because the key built there
    // includes it.
    visibleCatalogCount_ = catalogWindowStep;
}

void StaffCatalogAdminSection::refresh() {
    VelmoraStore& store = *store_;
    const bool mainAdmin = store.currentUserIsMainAdmin();
    addAccommodation_->setVisible(mainAdmin);
    accommodationLock_->setVisible(!mainAdmin);
    loadingBanner_->setVisible(store.catalogLoading());
    syncCard_->showState(store);
    // The first live load hides what the window held before it: only the live catalogue is listed.
    const bool fullLoad = store.cloudEnabled() && store.catalogLoading() && !store.catalogLoaded();
    fullLoadCard_->setVisible(fullLoad);
    listArea_->setVisible(!fullLoad);
    // Leaving before the key is compared keeps shown_ describing what the hidden list still holds,
    // so the first refresh after the load can tell whether it is out of date.
    if (fullLoad)
        return;
    // The role belongs in the key because the tiles' edit and delete actions depend on it. shown_
    // starts empty, and an empty optional equals no key, so the first pass through here always
    // fills the list.
    const ShownKey key{store.catalogRevision(), filters_, visibleCatalogCount_, mainAdmin};
    if (shown_ == key)
        return;
    shown_ = key;
    ++entryRefreshes_;
    showEntries(cache_.resolve(store.universities(), store.accommodations(), key.revision, filters_),
                mainAdmin);
}

namespace {

// Shows the first count cards of the pool, made by make(i) where the pool is short, and hides the rest; a
// column to which cards come back is hidden meanwhile and shown once.
template <typename Card, typename Make>
void showPool(QWidget* column, QList<Card*>& pool, qsizetype count, Make&& make) {
    // The pool never shrinks. With 48 visible cards and a count of 5, 43 are hidden and the
    // function returns early; with 24 cards and a count of 48, 24 are made and the column is laid
    // out again.
    const qsizetype made = pool.size();
    for (qsizetype i = made; i < count; ++i)
        pool.append(make(i));
    // Hiding lays nothing out at once: only cards that come back need the column hidden meanwhile.
    bool comeBack = pool.size() != made;
    for (qsizetype i = 0; i < made; ++i) {
        const bool wanted = i < count;
        // isVisibleTo() tells whether the card would show if the column did. isVisible() would be
        // false for every card while the column or the page is hidden.
        if (pool[i]->isVisibleTo(column) == wanted)
            continue;
        if (wanted)
            comeBack = true;
        else
            pool[i]->hide();
    }
    if (!comeBack)
        return;
    const bool shown = column->isVisible();
    if (shown)
        column->hide();
    for (qsizetype i = 0; i < pool.size(); ++i)
        pool[i]->setVisible(i < count);
    // The layout holds the whole pool, hidden cards included, so it needs rebuilding only when
    // cards were added.
    if (pool.size() != made)
        ui::replaceColumnItems(column, QList<QWidget*>(pool.cbegin(), pool.cend()));
    if (shown)
        column->show();
}

} // namespace

void StaffCatalogAdminSection::showEntries(const CatalogAdminMatches& matches, bool mainAdmin) {
    const bool universities = filters_.kind != accommodationKind;
    const qsizetype matched =
        qsizetype(universities ? matches.matchedUniversities.size() : matches.matchedListings.size());
    // With 60 matches and a window of 24, 24 entries are shown and the button below offers the
    // remaining 36.
    const qsizetype shown = std::min<qsizetype>(matched, visibleCatalogCount_);
    universityColumn_->setVisible(universities);
    listingColumn_->setVisible(!universities);
    // Both maps are emptied whichever kind is shown, so a lookup for the other kind finds nothing.
    cards_.clear();
    tiles_.clear();
    if (universities) {
        // The matches are positions in the full list, not copies of the records.
        const auto universityAt = [&](qsizetype i) -> const University& {
            return matches.universities[matches.matchedUniversities[size_t(i)]];
        };
        const qsizetype kept = std::min(shown, cardPool_.size());
        for (qsizetype i = 0; i < kept; ++i) {
            const University& university = universityAt(i);
            // Looking up an unknown identifier creates its course window. std::map keeps a value's
            // address when others are inserted, and nothing here erases one, so the pointer handed
            // to the card stays valid.
            cardPool_[i]->setUniversity(university, &courseWindows_[university.id]);
        }
        showPool(universityColumn_, cardPool_, shown, [&](qsizetype i) {
            const University& university = universityAt(i);
            return new UniversityAdminCard(university, &courseWindows_[university.id], this);
        });
        shownCards_ = shown;
        // The pool now holds at least as many cards as are shown, and each carries its new
        // university, so its identifier can be read back from the card.
        for (qsizetype i = 0; i < shown; ++i)
            cards_.insert(cardPool_[i]->university().id, cardPool_[i]);
    } else {
        // For anyone but the main administrator both actions stay unset. The edit action copies
        // the listing, so it does not depend on the list it came from; a new catalogue revision
        // gives the tile fresh actions.
        const auto actionsOf = [&](const AccommodationListing& listing) {
            ListingAdminTile::Actions actions;
            if (mainAdmin) {
                actions.edit = [this, listing] {
                    store_->startDetached(AccommodationEditorDialog::open(this, listing),
                                          QStringLiteral("StaffCatalogAdminSection"),
                                          QStringLiteral("Accommodation editor failed"));
                };
                actions.remove = [store = store_, id = listing.id] { return store->deleteAccommodation(id); };
            }
            return actions;
        };
        const auto listingAt = [&](qsizetype i) -> const AccommodationListing& {
            return matches.listings[matches.matchedListings[size_t(i)]];
        };
        // Existing tiles are updated here; tiles made by showPool() receive their entry and
        // actions on construction.
        const qsizetype kept = std::min(shown, tilePool_.size());
        for (qsizetype i = 0; i < kept; ++i)
            tilePool_[i]->setEntry(entryOf(listingAt(i)), actionsOf(listingAt(i)));
        showPool(listingColumn_, tilePool_, shown, [&](qsizetype i) {
            return new ListingAdminTile(entryOf(listingAt(i)), actionsOf(listingAt(i)), this);
        });
        shownTiles_ = shown;
        for (qsizetype i = 0; i < shown; ++i)
            tiles_.insert(matches.listings[matches.matchedListings[size_t(i)]].id, tilePool_[i]);
    }

    const QString kind = universities ? QStringLiteral("universities") : QStringLiteral("accommodation");
    noMatch_->setVisible(matched == 0);
    noMatchText_->setText(
        QStringLiteral("No ") + kind +
        QStringLiteral(" match the current search or status filter. Try a broader search, a "
                       "different status filter, or refresh the live catalogue."));
    // The whole row is hidden, not just the button, so no empty row remains in the column.
    loadMore_->parentWidget()->setVisible(matched > shown);
    loadMore_->setText(QStringLiteral("Load more ") + kind + QStringLiteral(" (") +
                       QString::number(matched - shown) + QStringLiteral(" left)"));
}

QList<UniversityAdminCard*> StaffCatalogAdminSection::universityCards() const {
    // first() needs a count within the pool's size. shownCards_ starts at 0 and is set only after
    // showPool() has grown the pool far enough.
    return filters_.kind == accommodationKind ? QList<UniversityAdminCard*>() : cardPool_.first(shownCards_);
}

QList<ListingAdminTile*> StaffCatalogAdminSection::listingTiles() const {
    return filters_.kind == accommodationKind ? tilePool_.first(shownTiles_) : QList<ListingAdminTile*>();
}

UniversityAdminCard* StaffCatalogAdminSection::universityCard(const QString& universityId) const {
    // value() gives a null pointer for an identifier that is not in the map.
    return cards_.value(universityId);
}

ListingAdminTile* StaffCatalogAdminSection::listingTile(const QString& listingId) const {
    return tiles_.value(listingId);
}
