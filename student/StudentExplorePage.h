#pragma once

#include "store/CatalogResults.h"

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <optional>

class CardGrid;
class CatalogPullRefresh;
class CatalogSyncCard;
class HeroSummary;
class QComboBox;
class QLabel;
class QTimer;
class QVBoxLayout;
class StatusBanner;
class UniversityCard;
class VelmoraStore;
namespace ui {
class Button;
class Choice;
class TextField;
} // namespace ui

// The student's catalogue browser: filters by country group, destination, study area and level, one search
// over universities and their courses, ranked results in windows that grow on "Load more" (the chosen
// area first, then nearby cities), the chosen university-course pairs with "Proceed with Selected", the
// courses staff recommended and the state of the live catalogue. F5, or pulling the list down past its
// top, reloads the catalogue. A tab page: the shell scrolls it.
class StudentExplorePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int universityWindowStep = 12;
    static constexpr int nearbyWindowStep = 8;
    static constexpr int searchDelayMilliseconds = 220;
    // While the catalogue loads, refreshes come at most this often.
    static constexpr qint64 frameMilliseconds = 16;

    explicit StudentExplorePage(QString email, QWidget* parent = nullptr);

    const ExploreFilters& filters() const { return filters_; }
    int universityWindow() const { return universityWindow_; }
    int nearbyWindow() const { return nearbyWindow_; }
    ui::TextField* searchField() const { return search_; }
    QComboBox* countryBox() const;
    QComboBox* destinationBox() const;
    QComboBox* areaBox() const;
    QComboBox* levelBox() const;
    // The cards of the windows, built now where they were not yet.
    QList<UniversityCard*> primaryCards() const;
    QList<UniversityCard*> nearbyCards() const;
    CardGrid* primaryGrid() const { return primaryGrid_; }
    // Shown while some chosen pair was not sent yet.
    ui::Button* proceedButton() const { return proceed_; }
    // F5 and the pull past the top; the sync card's retry goes through it too.
    CatalogPullRefresh* pullRefresh() const { return pullRefresh_; }
    CatalogSyncCard* syncCard() const { return syncCard_; }
    // The universities marked for the next proceed, the sent ones among them.
    const QStringList& proceedMarks() const { return proceedMarks_; }

Q_SIGNALS:
    void searchApplied(const QString& search);

private:
    struct ChosenPair;
    void storeChanged();
    void refresh();
    void refreshHeader(VelmoraStore& store, const ExploreResults& results, int chosenCount);
    void refreshSelected(VelmoraStore& store, const QList<ChosenPair>& pairs);
    void refreshRecommendations(VelmoraStore& store);
    void refreshCatalogueState(VelmoraStore& store);
    void refreshFilters(const ExploreResults& results);
    void refreshResults(VelmoraStore& store, const ExploreResults& results);
    QList<ChosenPair> chosenPairs(VelmoraStore& store) const;
    QStringList effectiveMarks(VelmoraStore& store) const;
    void resetWindows();
    void applyFilterWidths();
    void applySearch();
    void openUniversity(const records::University& university, const QString& courseSearch);
    QCoro::Task<void> proceedWithSelected();

    QString email_;
    ExploreFilters filters_;
    int universityWindow_ = universityWindowStep;
    int nearbyWindow_ = nearbyWindowStep;
    QStringList proceedMarks_;
    ExploreResultsCache cache_;
    bool proceeding_ = false;

    CatalogPullRefresh* pullRefresh_ = nullptr;
    QWidget* headerSlot_ = nullptr;
    HeroSummary* header_ = nullptr;
    QWidget* selectedSlot_ = nullptr;
    std::optional<QStringList> selectedShown_;
    ui::Button* proceed_ = nullptr;
    QWidget* recommendationsSlot_ = nullptr;
    std::optional<QStringList> recommendationsShown_;
    CatalogSyncCard* syncCard_ = nullptr;
    StatusBanner* loadingBanner_ = nullptr;
    StatusBanner* catalogueNote_ = nullptr;

    ui::Choice* country_ = nullptr;
    ui::TextField* search_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    ui::Choice* destination_ = nullptr;
    ui::Choice* area_ = nullptr;
    ui::Choice* level_ = nullptr;
    QList<QWidget*> filterControls_;
    int windowWidth_ = 0;

    QWidget* loadingCard_ = nullptr;
    QWidget* results_ = nullptr;
    StatusBanner* areaBanner_ = nullptr;
    QWidget* noCountryCard_ = nullptr;
    QLabel* noCountryText_ = nullptr;
    QLabel* primaryTitle_ = nullptr;
    CardGrid* primaryGrid_ = nullptr;
    ui::Button* primaryMore_ = nullptr;
    QLabel* nearbyTitle_ = nullptr;
    CardGrid* nearbyGrid_ = nullptr;
    ui::Button* nearbyMore_ = nullptr;
    QWidget* emptyCard_ = nullptr;
    QLabel* emptyText_ = nullptr;
    // The results the grids show, held by the cache.
    const ExploreResults* shown_ = nullptr;
    // What the result grids' cards were bound to.
    struct ResultsKey {
        quint64 revision = 0;
        ExploreFilters filters;
        bool operator==(const ResultsKey&) const = default;
    };
    std::optional<ResultsKey> resultsShown_;

    QTimer* frameTimer_ = nullptr;
    QElapsedTimer lastRefresh_;
};
