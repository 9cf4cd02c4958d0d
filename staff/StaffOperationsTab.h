#pragma once

#include "shell/SummaryStat.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

class HeroSummary;
class OperationsSegment;
class QVBoxLayout;
class VelmoraStore;
namespace ui {
class SegmentedControl;
}

// The operations console: a header of seven live counts, a row of ten segments, and the selected
// segment. The selected segment and whether the runtime issue details are shown last as long as the
// console does. Only the segment shown is refreshed; each is built when it is first chosen.
class StaffOperationsTab : public QWidget {
    Q_OBJECT
public:
    enum Segment { performance, leads, events, tasks, comms, audit, stories, incidents, playbooks, recovery };
    static constexpr int segmentCount = recovery + 1;
    // Contact-log entries and audit entries shown.
    static constexpr int shownContacts = 40;
    static constexpr int shownAuditEntries = 60;

    // viewerEmail is the acting staff member of a new task.
    explicit StaffOperationsTab(QString viewerEmail, QWidget* parent = nullptr);

    // The segment's label, which is also its value.
    static QString segmentLabel(int segment);
    static QList<SummaryStat> headerStats(const VelmoraStore& store);

    HeroSummary* header() const { return hero_; }
    ui::SegmentedControl* segmentRow() const { return segments_; }
    int selectedSegment() const { return selected_; }
    bool detailsShown() const { return detailsShown_; }
    // Shows a segment, as choosing it in the row does.
    void choose(int segment);
    // The segment shown.
    OperationsSegment* shownSegment() const { return built_.value(selected_); }

private:
    void refresh();
    OperationsSegment* build(int segment);
    OperationsSegment* buildRecords(int segment);
    void openRuntimeServices();
    // Dialogs open without the console waiting for them; it redraws from the store after a save.
    void openDetached(QCoro::Task<void> dialog);
    void openRecord(int segment, const QString& key, int action);

    QString viewerEmail_;
    VelmoraStore* store_ = nullptr;
    int selected_ = performance;
    bool detailsShown_ = false;
    HeroSummary* hero_ = nullptr;
    ui::SegmentedControl* segments_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QHash<int, OperationsSegment*> built_;
};
