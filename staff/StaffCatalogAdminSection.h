#pragma once

#include "staff/UniversityAdminCard.h"
#include "store/CatalogResults.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <map>
#include <optional>

class CatalogPullRefresh;
class CatalogSyncCard;
class InfoChip;
class ListingAdminTile;
class QLabel;
class QTimer;
class StatusBanner;
class VelmoraStore;
namespace ui {
class Button;
class Choice;
class SegmentedControl;
class TextField;
} // namespace ui

// "Catalogue": the staff's administration of the loaded catalogue. The search (applied 220 ms after the
// last keystroke), the status filter and the kind switch choose which universities or listings match;
// a window of 24 of them is shown and grows by 24 on request, and starts again at 24 whenever the kind,
// the status or the applied query changes. Every staff member adds, edits, deletes and imports
// universities and courses; only the main administrator changes listings. The state of the live load is
// shown above the entries, with its retry; F5 or a wheel pulled past the top reloads the catalogue. A tab
// page: the shell scrolls it.
//
// The matches are worked out once per catalogue revision and filters, and the cards are changed in place,
// so a store change that touched no catalogue list changes nothing here. A university's open course list
// is kept by its identifier, whichever card shows it.
class StaffCatalogAdminSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int catalogWindowStep = 24;
    static constexpr int searchDelayMilliseconds = 220;
    static inline const QString universitiesKind = QStringLiteral("Universities");
    static inline const QString accommodationKind = QStringLiteral("Accommodation");

    explicit StaffCatalogAdminSection(QWidget* parent = nullptr);

    // The applied filters: the query (trimmed, lower-cased), the status and the kind.
    const CatalogAdminFilters& filters() const { return filters_; }
    int visibleCatalogCount() const { return visibleCatalogCount_; }
    // How often the shown entries were worked out again.
    int entryRefreshes() const { return entryRefreshes_; }

    ui::TextField* searchField() const { return search_; }
    QTimer* searchTimer() const { return searchTimer_; }
    ui::Choice* statusChoice() const { return status_; }
    ui::SegmentedControl* kindSwitch() const { return kinds_; }
    ui::Button* addUniversityButton() const { return addUniversity_; }
    ui::Button* addAccommodationButton() const { return addAccommodation_; }
    InfoChip* accommodationLockChip() const { return accommodationLock_; }
    StatusBanner* loadingBanner() const { return loadingBanner_; }
    CatalogSyncCard* syncCard() const { return syncCard_; }
    QWidget* fullLoadCard() const { return fullLoadCard_; }
    CatalogPullRefresh* pullRefresh() const { return pull_; }
    // The shown entries, in order.
    QList<UniversityAdminCard*> universityCards() const;
    QList<ListingAdminTile*> listingTiles() const;
    // The shown card of a university, or tile of a listing; none when it is not shown.
    UniversityAdminCard* universityCard(const QString& universityId) const;
    ListingAdminTile* listingTile(const QString& listingId) const;
    QWidget* noMatchCard() const { return noMatch_; }
    QLabel* noMatchLabel() const { return noMatchText_; }
    ui::Button* loadMoreButton() const { return loadMore_; }

    void chooseKind(const QString& kind);
    void chooseStatus(const QString& status);

Q_SIGNALS:
    // The search field's text became the applied query.
    void searchApplied(const QString& query);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showEntries(const CatalogAdminMatches& matches, bool mainAdmin);
    void handleSearchChanged();
    void applySearch();
    void resetVisibleCatalogWindow();
    void applyFilterWidths(int windowWidth);

    VelmoraStore* store_ = nullptr;
    CatalogAdminFilters filters_;
    int visibleCatalogCount_ = catalogWindowStep;
    CatalogAdminMatchesCache cache_;
    // What the entries show: they are worked out again only when one of these changed.
    struct ShownKey {
        quint64 revision = 0;
        CatalogAdminFilters filters;
        int window = 0;
        bool mainAdmin = false;
        bool operator==(const ShownKey&) const = default;
    };
    std::optional<ShownKey> shown_;
    int entryRefreshes_ = 0;
    bool started_ = false;

    CatalogPullRefresh* pull_ = nullptr;
    ui::TextField* search_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    ui::Choice* status_ = nullptr;
    ui::SegmentedControl* kinds_ = nullptr;
    ui::Button* addUniversity_ = nullptr;
    ui::Button* addAccommodation_ = nullptr;
    InfoChip* accommodationLock_ = nullptr;
    StatusBanner* loadingBanner_ = nullptr;
    CatalogSyncCard* syncCard_ = nullptr;
    QWidget* fullLoadCard_ = nullptr;
    QWidget* listArea_ = nullptr;
    // One column per kind, of cards made once and shown again for other entries: a search that changes
    // the matches changes the cards' texts, and makes cards only where the window grew past them.
    QWidget* universityColumn_ = nullptr;
    QWidget* listingColumn_ = nullptr;
    QList<UniversityAdminCard*> cardPool_;
    QList<ListingAdminTile*> tilePool_;
    qsizetype shownCards_ = 0;
    qsizetype shownTiles_ = 0;
    QHash<QString, UniversityAdminCard*> cards_;
    QHash<QString, ListingAdminTile*> tiles_;
    // Each university's course list, by identifier: it outlives the card that shows it.
    std::map<QString, UniversityAdminCard::CourseWindow> courseWindows_;
    QWidget* noMatch_ = nullptr;
    QLabel* noMatchText_ = nullptr;
    ui::Button* loadMore_ = nullptr;
};
