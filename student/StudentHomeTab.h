#pragma once

#include "store/StudentSetupTask.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AdaptiveWrapGrid;
class HomeWorkspaceMetricCard;
class InfoChip;
class QBoxLayout;
class QLabel;
class QProgressBar;
class SectionCard;
class VelmoraStore;
namespace ui {
class Button;
}

// Where the home tab's task actions lead; the shell decides (a tab or a page).
struct StudentHomeActions {
    std::function<void()> openProfile;
    std::function<void()> openExplore;
    std::function<void()> openDocuments;
    std::function<void()> openConsultation;
    std::function<void()> openCommunity;
};

// The six figures of the overview panel and the greeting's first name.
struct StudentHomeFigures {
    QString firstName;
    // Name, e-mail, phone, country of origin and study interest that are not blank.
    int profileFieldCount = 0;
    int courseChoiceCount = 0;
    int applicationCount = 0;
    // The slot of the first "Scheduled" consultation in the store's order, else "Not booked".
    QString nextConsultation;
    // Uploaded documents over the seven, e.g. "2/7".
    QString documents;
    // The advisor's name for a counsellor stored as an address; "Unassigned" otherwise.
    QString counsellor;

    static StudentHomeFigures of(VelmoraStore& store, const QString& email);
    bool operator==(const StudentHomeFigures&) const = default;
};

// What a task's button does: its label and the action, from the task's key; none for a key the home does
// not know (or none). The task's own label wins over the default one.
struct ResolvedTaskAction {
    QString label;
    std::function<void()> run;
};
std::optional<ResolvedTaskAction> resolveTaskAction(const StudentSetupTask& task,
                                                    const StudentHomeActions& actions);

// The overview's six metric tiles, arranged by the width they are given (W) and the window's width, in
// rows that wrap: two to a row on compact windows ((W - 12) / 2 wide, width : height 1.45); on wide windows
// six to a row when W is at least 1080 ((W - 60) / 6 wide, 1.18), else three while they are at least
// 172 px wide, else two, as high as a 172 px tile at 1.18. A tile grows past that where its label and
// value need it: every label stays whole.
class HomeMetricTiles : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWideTileWidth = 172;

    explicit HomeMetricTiles(QList<HomeWorkspaceMetricCard*> tiles, QWidget* parent = nullptr);

    const QList<HomeWorkspaceMetricCard*>& tiles() const { return tiles_; }
    int columnsAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Arrangement {
        int columns;
        double tileWidth;
        int tileHeight;
    };
    Arrangement arrangementFor(int width) const;
    void arrange();

    QList<HomeWorkspaceMetricCard*> tiles_;
    int windowWidth_ = 0;
};

// The home tab of the student shell: the overview panel with its figures, the start-here card with the
// setup progress, the recommended next step and the task grid, and on windows at least 760 px wide a
// preview of the private chat. It follows the store in place and changes nothing itself.
class StudentHomeTab : public QWidget {
    Q_OBJECT
public:
    StudentHomeTab(QString email, StudentHomeActions actions, QWidget* parent = nullptr);

    const StudentHomeFigures& figures() const { return figures_; }
    HomeMetricTiles* metricTiles() const { return tiles_; }
    // "40% ready" and the like.
    QString readyChip() const;
    QString nextStepTitle() const;
    // The progress panel's button; none when the next step has no action (or everything is done).
    ui::Button* nextStepButton() const { return nextButton_; }
    AdaptiveWrapGrid* taskGrid() const { return taskGrid_; }
    QList<QWidget*> taskCards() const;
    // Shown on windows at least 760 px wide.
    SectionCard* chatCard() const { return chatCard_; }

private:
    void refresh();
    void buildOverview();
    void rebuildStartHere(const QList<StudentSetupTask>& tasks);
    void rebuildChatPreview();
    void openChat();

    QString email_;
    StudentHomeActions actions_;
    VelmoraStore* store_ = nullptr;
    StudentHomeFigures figures_;
    std::optional<QList<StudentSetupTask>> tasks_;
    QStringList chatPreview_;

    QWidget* overview_ = nullptr;
    QLabel* welcome_ = nullptr;
    HomeMetricTiles* tiles_ = nullptr;
    SectionCard* startHere_ = nullptr;
    InfoChip* readyChip_ = nullptr;
    QWidget* startHereBody_ = nullptr;
    QLabel* nextTitle_ = nullptr;
    ui::Button* nextButton_ = nullptr;
    AdaptiveWrapGrid* taskGrid_ = nullptr;
    SectionCard* chatCard_ = nullptr;
    QWidget* chatBody_ = nullptr;
};
