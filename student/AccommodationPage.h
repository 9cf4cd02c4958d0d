#pragma once

#include "records/AccommodationListing.h"
#include "student/AccommodationFilters.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AccommodationCard;
class AdaptiveWrapGrid;
class HeroSummary;
class HttpClient;
class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class VelmoraStore;
namespace ui {
class Button;
class Choice;
class Form;
class TextField;
} // namespace ui

// The student's accommodation search (the "Stay" tab): listings loaded page by page from the partner's
// feed, else from the backend's copies of it, else the store's or the built-in listings; filtered and
// sorted here; selected listings sent to staff in one step. The loaded pages belong to the page.
// It is the content of a scrolling list; the shell scrolls it.
class AccommodationPage : public QWidget {
    Q_OBJECT
public:
    // Listings per page, from the feed and the backend alike, and seed listings placed at most.
    static constexpr int pageSize = 24;

    // The partner feed is asked through http, which must outlive the page's loads.
    explicit AccommodationPage(QString studentEmail, HttpClient& http, QWidget* parent = nullptr);
    explicit AccommodationPage(QString studentEmail, QWidget* parent = nullptr);

    // Every listing loaded so far, in load order.
    const QList<records::AccommodationListing>& listings() const { return listings_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    bool hasMore() const { return hasMore_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    // Loads started and not yet ended (stale ones included).
    int loadsRunning() const { return loadsRunning_; }
    const AccommodationFilters& filters() const { return filters_; }
    // The result cards shown, in display order.
    QList<AccommodationCard*> shownCards() const;

    ui::TextField* locationField() const { return location_; }
    ui::TextField* minimumField() const { return minimum_; }
    ui::TextField* maximumField() const { return maximum_; }
    QComboBox* roomTypeBox() const;
    QComboBox* availabilityBox() const;

    // The loads: the first page (reset) or the next one.
    QCoro::Task<void> loadInventories(bool reset);
    QCoro::Task<void> applySearch();
    QCoro::Task<void> clearFilters();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<records::AccommodationListing> seedListingsForView(bool staffView) const;
    // Whether the result of a load started with ticket may still be applied: no later load replaced it.
    bool loadIsCurrent(int ticket, bool reset) const;
    void appendNew(const QList<records::AccommodationListing>& received);
    void startLoad(bool reset);

    void refresh();
    void refreshHeader(int selectedCount);
    void refreshDropdowns();
    void refreshSelected(const QList<records::AccommodationListing>& selected);
    void refreshResults(const QList<records::AccommodationListing>& visible);
    QCoro::Task<void> removeSelection(records::AccommodationListing listing);
    QCoro::Task<void> proceedWithSelected();

    QString email_;
    HttpClient& http_;
    VelmoraStore* store_ = nullptr;

    QList<records::AccommodationListing> listings_;
    std::optional<QString> backendCursor_;
    bool loading_ = true;
    bool loadingMore_ = false;
    bool hasMore_ = true;
    AccommodationFilters filters_;
    int partnerPage_ = 0;
    std::optional<QString> loadError_;
    // Stale loads: every load takes a ticket; a result is applied only while no later load of the same
    // kind (and, for a next page, no later reset) has started.
    int loadCounter_ = 0;
    int resetTicket_ = 0;
    int nextTicket_ = 0;
    bool proceeding_ = false;
    bool started_ = false;
    int loadsRunning_ = 0;

    QVBoxLayout* headerSlot_ = nullptr;
    HeroSummary* header_ = nullptr;
    ui::TextField* location_ = nullptr;
    ui::TextField* minimum_ = nullptr;
    ui::TextField* maximum_ = nullptr;
    ui::Choice* roomType_ = nullptr;
    ui::Choice* availability_ = nullptr;
    ui::Button* search_ = nullptr;
    ui::Form* form_ = nullptr;
    ui::Button* clear_ = nullptr;
    class MetaPill;
    MetaPill* shownPill_ = nullptr;
    MetaPill* sourcePill_ = nullptr;
    MetaPill* syncPill_ = nullptr;

    QLabel* chosenChip_ = nullptr;
    QVBoxLayout* selectedSlot_ = nullptr;
    QWidget* selectedBody_ = nullptr;
    QList<std::pair<records::AccommodationListing, bool>> selectedShown_;
    QPointer<ui::Button> proceed_;

    QStackedWidget* results_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* emptyText_ = nullptr;
    AdaptiveWrapGrid* grid_ = nullptr;
    ui::Button* loadMore_ = nullptr;
    // The result cards by listing id, kept while their listing stays loaded and unchanged.
    QHash<QString, AccommodationCard*> cards_;
};
