#pragma once

#include "records/StaffTaskEntry.h"
#include "records/SupportCase.h"
#include "ui/Icon.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class HeroSummary;
class SectionCard;
class VelmoraStore;

// The open cases assigned to the member, the addresses compared trimmed and lower-cased, in the store's
// order.
QList<records::SupportCase> openCasesAssignedTo(const QList<records::SupportCase>& cases,
                                                const QString& email);
// The member's case alerts: the open assigned cases, then the open shared staff-chat requests not among
// them, sorted by last activity, newest first; cases of the same instant keep that order.
QList<records::SupportCase> staffAlertCases(const QList<records::SupportCase>& cases, const QString& email);
// When a case last changed: its update time, else its creation time.
QDateTime lastSupportActivity(const records::SupportCase& supportCase);
// A task is open unless its status, trimmed and lower-cased, is "completed" or "done".
bool isOpenStaffTask(const records::StaffTaskEntry& task);

// What one row of the alerts page shows; a row is drawn again only when this changes.
struct StaffAlertRow {
    ui::Icon badge;
    QString title;
    QString subtitle;
    QString trailing;
    // A shared staff-chat request, drawn on the warm highlight.
    bool highlighted = false;
    // The student whose private chat a tap opens; empty for a task, which opens nothing.
    QString studentEmail;
    friend bool operator==(const StaffAlertRow&, const StaffAlertRow&) = default;
};
// A case: the privacy, chat-bubble or support-agent badge, "name · category", the summary over its
// status, and the age of its last activity.
StaffAlertRow supportCaseAlertRow(const records::SupportCase& supportCase);
// A task: the priority-high badge for priority "High" exactly, else the task badge; the detail over its
// due date and priority, and its status.
StaffAlertRow staffTaskAlertRow(const records::StaffTaskEntry& task);

// The viewer's operational alerts: the header with the case and task counts and the access level, the
// first eight case alerts (a tap opens the student's private chat) and the first eight open tasks. A full
// page with its own app bar, refreshed in place; each list is redrawn only when its rows change, and the
// counts cover every entry, not only those shown.
class StaffUpdatesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int shownRows = 8;
    static inline const QString noCasesText =
        QStringLiteral("No active support cases or shared live chat requests are waiting right now.");
    static inline const QString noTasksText =
        QStringLiteral("No open staff tasks are assigned to you right now.");

    explicit StaffUpdatesPage(QString email, QWidget* parent = nullptr);

    HeroSummary* header() const { return hero_; }
    SectionCard* casesSection() const { return casesCard_; }
    SectionCard* tasksSection() const { return tasksCard_; }
    // The rows as shown, in order.
    const QList<StaffAlertRow>& shownCases() const { return shownCases_; }
    const QList<StaffAlertRow>& shownTasks() const { return shownTasks_; }
    // The row widgets of a section's list, in order (the empty text is no row).
    QList<QWidget*> caseRows() const;
    QList<QWidget*> taskRows() const;

private:
    void refresh();
    void openChat(const QString& studentEmail);

    QString email_;
    VelmoraStore* store_ = nullptr;
    HeroSummary* hero_ = nullptr;
    SectionCard* casesCard_ = nullptr;
    SectionCard* tasksCard_ = nullptr;
    QWidget* casesColumn_ = nullptr;
    QWidget* tasksColumn_ = nullptr;
    QList<StaffAlertRow> shownCases_;
    QList<StaffAlertRow> shownTasks_;
    bool refreshed_ = false;
};
