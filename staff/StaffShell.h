#pragma once

#include "records/StaffTaskEntry.h"
#include "records/SupportCase.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

class EmailPill;
class NavigationTab;
class NotificationBell;
class PortalHeader;
class QAction;
class QBoxLayout;
class QMenu;
class QToolButton;
class VelmoraStore;
namespace ui {
class ScrollColumn;
}

// What the staff bell counts for the member: the tasks given (those of tasksForAdvisor) whose status,
// trimmed and lower-cased, is neither "completed" nor "done", and the cases not closed whose assigned
// advisor address equals the member's, both trimmed and lower-cased. Shared chat requests are not
// counted.
int staffBellCount(const QList<records::StaffTaskEntry>& advisorTasks,
                   const QList<records::SupportCase>& cases, const QString& email);

// The frame of the staff workspace: an app bar ("Velmora Staff Hub", the bell, the settings menu and the
// identity pill), the workspace banner and the selected page in one scrolling column, and the bottom
// navigation. Windows narrower than 760 px have Overview, Students, Support and More; wider ones
// Overview, Students, Consults, Support, Ops, (Team for the main administrator,) Catalogue.
//
// The selected index is kept as chosen and shown clamped (0 when the layout has no such place), so
// widening the window brings the earlier page back; it lives as long as the shell. Only the shown page
// exists: choosing another destination discards the old page, while a resize that keeps the same page
// keeps its widget.
class StaffShell : public QWidget {
    Q_OBJECT
public:
    // The settings menu's entries, in order.
    enum class HeaderAction { settings, signOut };
    enum class Page { overview, students, consults, support, ops, team, catalogue, more };

    explicit StaffShell(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }
    bool mainAdmin() const { return mainAdmin_; }

    // The destinations of a layout, in order.
    static QList<Page> pagesOf(bool narrow, bool mainAdmin);
    static QString labelOf(Page page);

    // Stores the index and shows its page (the catalogue's page starts the catalogue load itself).
    void openDestination(int index);
    void runHeaderAction(HeaderAction action);

    bool isNarrow() const { return narrow_; }
    int storedIndex() const { return index_; }
    int shownIndex() const;
    Page shownPage() const { return pagesOf(narrow_, mainAdmin_)[shownIndex()]; }
    QStringList destinationLabels() const;
    QList<NavigationTab*> destinations() const { return tabs_; }
    // The page shown below the banner.
    QWidget* page() const { return page_; }
    PortalHeader* banner() const { return banner_; }
    ui::ScrollColumn* body() const { return body_; }
    NotificationBell* bell() const { return bell_; }
    QToolButton* settingsButton() const { return settings_; }
    QMenu* settingsMenu() const { return menu_; }
    EmailPill* identityPill() const { return pill_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyWidth(int width);
    void rebuildDestinations();
    void showPage();
    QWidget* buildPage(Page page);
    void refresh();
    void pushPage(QWidget* page);
    QCoro::Task<void> signOut();

    QString email_;
    bool mainAdmin_ = false;
    VelmoraStore* store_ = nullptr;
    int index_ = 0;
    bool narrow_ = false;
    bool started_ = false;

    QBoxLayout* barRow_ = nullptr;
    QBoxLayout* pillRow_ = nullptr;
    NotificationBell* bell_ = nullptr;
    QToolButton* settings_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* signOutAction_ = nullptr;
    EmailPill* pill_ = nullptr;
    ui::ScrollColumn* body_ = nullptr;
    PortalHeader* banner_ = nullptr;
    QPointer<QWidget> page_;
    Page builtPage_ = Page::overview;
    QWidget* tabBar_ = nullptr;
    QList<NavigationTab*> tabs_;
};
