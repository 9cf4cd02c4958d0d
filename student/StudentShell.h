#pragma once

#include "shell/NotificationBell.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class VelmoraStore;
class VerificationBanner;
namespace ui {
class ScrollColumn;
}

// The main window of a signed-in student: an app bar (bell with the unread count, profile, and the "More"
// menu on compact windows or the student's e-mail on wide ones), the verification banner while the
// address is unverified, the tab pages and the bottom navigation. Compact windows (narrower than 760 px)
// have four tabs and keep all four pages alive; wide windows have seven and build only the selected one,
// under a scrolling frame whose head is the banner. Resizing across 760 px switches the layout.
//
// The tab position is remembered raw, per e-mail, for the rest of the run (and in the page storage of the
// page that holds the shell, which wins): position 2 is Stay on a compact window and Consult on a wide
// one. A position the layout lacks shows Home and stays remembered.
class StudentShell : public QWidget {
    Q_OBJECT
public:
    // The entries of the compact "More" menu, in order.
    enum class MoreAction { consultation, chat, community, ukLife, support };

    explicit StudentShell(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }

    // Selects a tab of the layout in use: remembers the position, shows it, and after the next frame
    // starts the catalogue load when that tab needs the catalogue.
    void openTab(int position);
    // Opens the page of a "More" entry and waits until it is closed.
    QCoro::Task<void> openMoreAction(MoreAction action);

    // "student-shell-tab-" and the e-mail.
    static QString pageStorageKey(const QString& email);
    // The position remembered for the e-mail in this run, if any.
    static std::optional<int> rememberedTab(const QString& email);

    bool isCompact() const { return compact_; }
    int currentPosition() const { return position_; }
    // The position shown: the current one when the layout has it, else 0 (Home).
    int shownPosition() const;
    QStringList tabLabels() const;
    // The page of a tab while it is built (compact: all four; wide: the selected one), else none.
    QWidget* tabPage(int position) const;
    QList<QWidget*> tabButtons() const { return tabButtons_; }

    QToolButton* notificationsButton() const { return bell_->button(); }
    // Shown while anything is unread: the number below 10, else "9+".
    QLabel* unreadBadge() const { return bell_->badge(); }
    QToolButton* profileButton() const { return profile_; }
    // Compact windows only.
    QToolButton* moreButton() const { return more_; }
    QMenu* moreMenu() const { return moreMenu_; }
    // Wide windows only.
    QLabel* emailPill() const { return emailPill_; }
    VerificationBanner* verificationBanner() const { return banner_; }
    // The banner's place is shown exactly while the address is unverified.
    bool showsVerificationBanner() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Tab { home, explore, consult, documents, stay, ukLife, support };
    static const QList<Tab>& tabsOf(bool compact);

    // The first insertion: the remembered position, then the page storage's.
    void restorePosition();
    // Builds the layout of the current width class when it changed (or was never built).
    void applyWidthClass();
    void rebuildBody();
    // Made in parent, the widget that holds it.
    QWidget* buildTabPage(Tab tab, QWidget* parent);
    void showTab();
    void refreshChrome();
    void maybeLoadCatalog();
    QWidget* buildMorePage(MoreAction action);
    void pushPage(QWidget* page);
    // The home tab's way to the consultation page: a tab on wide windows, the standalone page otherwise.
    void openConsultation();

    QString email_;
    VelmoraStore* store_ = nullptr;
    int position_ = 0;
    bool started_ = false;
    bool built_ = false;
    bool compact_ = false;
    int windowWidth_ = 0;

    QWidget* appBar_ = nullptr;
    NotificationBell* bell_ = nullptr;
    QToolButton* profile_ = nullptr;
    QToolButton* more_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QLabel* emailPill_ = nullptr;
    // The banner in the place the layout gives it, kept for the shell's life.
    QWidget* bannerSlot_ = nullptr;
    VerificationBanner* banner_ = nullptr;
    QWidget* body_ = nullptr;
    QStackedWidget* compactPages_ = nullptr;
    ui::ScrollColumn* wideFrame_ = nullptr;
    QHash<int, QPointer<QWidget>> pages_;
    QWidget* tabBar_ = nullptr;
    QList<QWidget*> tabButtons_;
};
