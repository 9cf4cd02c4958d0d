#pragma once

#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QProgressBar;
class QScrollArea;
class QWidget;

// The desktop's pull to refresh for a page that lists the catalogue: F5 while the page is shown, or the
// mouse wheel pulled up past the top of the scroll area that scrolls the page, reloads the live catalogue
// (retryCatalogLoad) under a thin indeterminate bar. One reload at a time.
class CatalogPullRefresh : public QObject {
    Q_OBJECT
public:
    // Wheel travel past the top that counts as a pull (two notches of a mouse wheel).
    static constexpr int pullDistance = 240;
    // A longer pause between two wheel steps starts the pull afresh.
    static constexpr qint64 pullPauseMilliseconds = 800;

    // page: the page whose shortcut and enclosing scroll area are watched; it owns this.
    explicit CatalogPullRefresh(QWidget* page);

    // The thin bar, for the page to place at its top; shown while a reload runs.
    QProgressBar* progressBar() const { return bar_; }
    bool isRefreshing() const { return refreshing_; }
    // The scroll area whose wheel pulls, once the page was first shown inside one.
    QScrollArea* scrollArea() const;
    // The reload itself; does nothing while one runs.
    QCoro::Task<void> refresh();
    // The reload, started without waiting (its failures reach the error capture).
    void start();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void findScrollArea();
    void pullBy(int delta);

    QWidget* page_ = nullptr;
    QProgressBar* bar_ = nullptr;
    bool refreshing_ = false;
    QPointer<QScrollArea> scroller_;
    // Wheel travel of the pull under way, and when its last step came.
    int pulled_ = 0;
    QElapsedTimer lastPull_;
};
