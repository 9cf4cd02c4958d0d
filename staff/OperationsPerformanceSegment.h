#pragma once

#include "staff/OperationsSegment.h"
#include "store/CounselorPerformanceSnapshot.h"
#include "store/FunnelStageStat.h"

#include <QList>
#include <QStringList>

class ActionItem;
class QLabel;
class RecordRowList;
class SectionCard;
namespace ui {
class Button;
class FlowLayout;
} // namespace ui

// The seven bullet lines of an advisor's performance card.
QStringList counselorPerformanceLines(const CounselorPerformanceSnapshot& snapshot);
// "Runtime issues", "Catalogue health", then the five service readiness notices: each a title and a text.
struct OperationsNotice {
    QString title;
    QString text;
    bool operator==(const OperationsNotice&) const = default;
};
QString runtimeIssuesText(int errorCount);
QString catalogueHealthText(const VelmoraStore& store);
QList<OperationsNotice> serviceReadinessNotices(const VelmoraStore& store);

// The console's "Performance" segment: counsellor performance, the sales funnel, lead sources, student
// drop-off, runtime issues with their details, service readiness and the automated reminders.
class OperationsPerformanceSegment : public OperationsSegment {
    Q_OBJECT
public:
    static constexpr int shownErrors = 8;
    static constexpr int shownReminders = 30;

    explicit OperationsPerformanceSegment(bool detailsShown, QWidget* parent = nullptr);

    void refresh(const VelmoraStore& store) override;
    void setDetailsShown(bool shown);

    QList<SectionCard*> sections() const { return sections_; }
    // One card per advisor, in the dashboard's order.
    QList<QWidget*> counselorCards() const { return counselorCards_; }
    // The six funnel cards and the four drop-off cards.
    QList<QWidget*> funnelCards() const { return funnelCards_; }
    QList<QWidget*> dropOffCards() const { return dropOffCards_; }
    RecordRowList* sourceList() const { return sources_; }
    QLabel* sourceEmptyText() const { return sourcesEmpty_; }
    ui::Button* detailsButton() const { return details_; }
    ActionItem* runtimeIssuesTile() const { return runtimeTile_; }
    ActionItem* catalogueHealthTile() const { return catalogueTile_; }
    RecordRowList* errorList() const { return errors_; }
    QLabel* errorEmptyText() const { return errorsEmpty_; }
    // "Manage runtime", only for the main administrator.
    ui::Button* manageRuntimeButton() const { return manageRuntime_; }
    QList<ActionItem*> readinessTiles() const { return readinessTiles_; }
    RecordRowList* reminderList() const { return reminders_; }
    QLabel* reminderEmptyText() const { return remindersEmpty_; }

Q_SIGNALS:
    void detailsToggled();
    void manageRuntimeRequested();

private:
    void refreshCounselors(const VelmoraStore& store);
    void refreshStatCards(QList<QWidget*>& cards, ui::FlowLayout* flow, const QList<FunnelStageStat>& stats);

    bool detailsShown_;
    QList<SectionCard*> sections_;
    ui::FlowLayout* counselorFlow_ = nullptr;
    QList<QWidget*> counselorCards_;
    QList<CounselorPerformanceSnapshot> shownCounselors_;
    ui::FlowLayout* funnelFlow_ = nullptr;
    QList<QWidget*> funnelCards_;
    ui::FlowLayout* dropOffFlow_ = nullptr;
    QList<QWidget*> dropOffCards_;
    RecordRowList* sources_ = nullptr;
    QLabel* sourcesEmpty_ = nullptr;
    ui::Button* details_ = nullptr;
    ActionItem* runtimeTile_ = nullptr;
    ActionItem* catalogueTile_ = nullptr;
    QWidget* detailsBox_ = nullptr;
    RecordRowList* errors_ = nullptr;
    QLabel* errorsEmpty_ = nullptr;
    ui::Button* manageRuntime_ = nullptr;
    QList<ActionItem*> readinessTiles_;
    RecordRowList* reminders_ = nullptr;
    QLabel* remindersEmpty_ = nullptr;
};
