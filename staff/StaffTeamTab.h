#pragma once

#include "records/StaffAdvisor.h"
#include "records/SupportAssignmentMode.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class AdvisorListView;
class HeroSummary;
class QLabel;
class QPushButton;
class VelmoraStore;
namespace ui {
class Choice;
}

// Support routing and the advisor records (main administrator only): the header with the team's
// figures, the routing mode with what each mode does, the advisors online now, and every advisor with a
// way to add or edit one. The advisor list is a model behind a view, so a refresh that changes no row
// touches nothing and keeps the place.
class StaffTeamTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffTeamTab(QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    ui::Choice* modeChoice() const { return mode_; }
    // The rows of "Live team status", or its empty text.
    QWidget* liveStatus() const { return live_; }
    QPushButton* addButton() const { return add_; }
    AdvisorListView* advisorList() const { return advisors_; }
    // "No advisors found ..."; shown while no advisor is loaded.
    QLabel* noAdvisorsLabel() const { return noAdvisors_; }

private:
    // One row of "Live team status" as shown.
    struct LiveRow {
        QString name;
        QString subtitle;
        bool available = false;
        bool operator==(const LiveRow&) const = default;
    };
    void refresh();
    // Sets the routing mode and, while the tab is still shown, confirms it.
    QCoro::Task<void> chooseMode(records::SupportAssignmentMode mode);
    void refreshLiveStatus(const QList<records::StaffAdvisor>& online);
    void manage(const QString& email);

    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    ui::Choice* mode_ = nullptr;
    QWidget* live_ = nullptr;
    QPushButton* add_ = nullptr;
    AdvisorListView* advisors_ = nullptr;
    QLabel* noAdvisors_ = nullptr;
    std::optional<QList<LiveRow>> shownLive_;
};
