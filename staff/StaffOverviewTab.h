#pragma once

#include "records/BroadcastMessage.h"
#include "store/StaffMetric.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

class ActionItem;
class AdaptiveWrapGrid;
class HeroSummary;
class QLabel;
class QScrollArea;
class VelmoraStore;
class WorkflowRow;
namespace ui {
class Button;
}

// Who a broadcast is for: its stage, country and intake filters, each trimmed, without the empty ones and
// those that are exactly "All", joined with " • "; "All students" when none is left.
QString broadcastAudienceLabel(const records::BroadcastMessage& broadcast);

// The first page of the staff workspace: the consultancy's figures, its pipeline, the latest broadcasts,
// the immediate action queue, and the catalogue's source with, for the main administrator, the catalogue
// actions (seeding, the UK university list, a course pack file, the course pack format). It follows the
// store in place.
class StaffOverviewTab : public QWidget {
    Q_OBJECT
public:
    // Broadcasts the card shows, newest first.
    static constexpr int shownBroadcasts = 8;
    // From this width on, the action queue sets two tiles to a row.
    static constexpr int twoActionColumnsFrom = 620;

    explicit StaffOverviewTab(bool mainAdmin, QWidget* parent = nullptr);

    // The pipeline's stages, in order; a student counts under the stage equal to theirs exactly.
    static const QStringList& pipelineStages();

    HeroSummary* hero() const { return hero_; }
    AdaptiveWrapGrid* metricGrid() const { return metrics_; }
    const QList<WorkflowRow*>& snapshotRows() const { return snapshotRows_; }
    const QList<WorkflowRow*>& pipelineRows() const { return pipelineRows_; }
    // The broadcast tiles shown (none while the empty text shows).
    QList<QWidget*> broadcastTiles() const;
    QLabel* broadcastEmptyText() const { return broadcastEmpty_; }
    AdaptiveWrapGrid* actionQueue() const { return actionQueue_; }
    const QList<ActionItem*>& actionItems() const { return actionItems_; }
    QLabel* sourceLine() const { return source_; }
    // The main administrator's catalogue actions; none for other staff.
    ui::Button* syncButton() const { return sync_; }
    ui::Button* ukListButton() const { return ukList_; }
    ui::Button* coursePackButton() const { return coursePack_; }
    ui::Button* formatButton() const { return format_; }

private:
    void refresh();
    void refreshMetrics();
    void refreshBroadcasts();
    void refreshCatalogue();
    QWidget* buildCatalogueCard();
    // Seeds the prepared catalogue or imports the UK list, then says so while the tab is shown.
    QCoro::Task<void> runCatalogueImport(QCoro::Task<void> (VelmoraStore::*operation)(), QString done,
                                         ui::Button* button);
    QCoro::Task<void> importCoursePack();

    bool mainAdmin_;
    VelmoraStore* store_ = nullptr;
    // Imports this tab runs, from the file choice to the store's end.
    int importsRunning_ = 0;
    QList<StaffMetric> shownMetrics_;
    QList<records::BroadcastMessage> shownBroadcasts_;
    bool refreshed_ = false;

    HeroSummary* hero_ = nullptr;
    AdaptiveWrapGrid* metrics_ = nullptr;
    QList<WorkflowRow*> snapshotRows_;
    QList<WorkflowRow*> pipelineRows_;
    QScrollArea* broadcastScroll_ = nullptr;
    QWidget* broadcastColumn_ = nullptr;
    QLabel* broadcastEmpty_ = nullptr;
    AdaptiveWrapGrid* actionQueue_ = nullptr;
    QList<ActionItem*> actionItems_;
    QLabel* source_ = nullptr;
    ui::Button* sync_ = nullptr;
    ui::Button* ukList_ = nullptr;
    ui::Button* coursePack_ = nullptr;
    ui::Button* format_ = nullptr;
};
