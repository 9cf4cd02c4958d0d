/*
 * Reports width changes to callbacks through event filters, and holds helpers for placing windows
 * and laying out widgets. Each follower is a child of the view it serves, so it needs no owner and
 * its callback goes when the view does. The window follower reports once while it is being made;
 * the own-width follower waits for a resize event. Both let the event travel on to its receiver,
 * which handles it after the callback has run.
 */
#include "ui/Responsive.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// Watches a view for a change of window and its window for resizes.
class WindowWidthFollower : public QObject {
public:
    WindowWidthFollower(QWidget* view, std::function<void(int)> onWidth)
        : QObject(view)
        , view_(view)
        , onWidth_(std::move(onWidth)) {
        view->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize)
            report();
        else if (watched == view_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show))
            attach();
        return QObject::eventFilter(watched, event);
    }

private:
    void attach() {
        QWidget* window = view_->window();
        if (window != window_) {
            if (window_)
                window_->removeEventFilter(this);
            window_ = window;
            if (window_ != view_)
                window_->installEventFilter(this);
        }
        report();
    }
    void report() {
        const int width = window_->width();
        if (width != reported_) {
            // Stored before the call, so a resize caused by the callback is compared with the new
            // width. The starting -1 matches no real width, and a change of height alone reports
            // nothing.
            reported_ = width;
            onWidth_(width);
        }
    }

    QWidget* view_;
    QPointer<QWidget> window_;
    std::function<void(int)> onWidth_;
    int reported_ = -1;
};

// Watches a view's own resizes.
class OwnWidthFollower : public QObject {
public:
    OwnWidthFollower(QWidget* view, std::function<void(int)> onWidth)
        : QObject(view)
        , onWidth_(std::move(onWidth)) {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const int width = static_cast<QResizeEvent*>(event)->size().width();
            if (width != static_cast<QResizeEvent*>(event)->oldSize().width())
                onWidth_(width);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> onWidth_;
};

} // namespace

QRect placeWindowFrame(QPoint origin, QSize clientSize, const QRect& area, const QMargins& frame) {
    // Shrinking comes first, since std::clamp needs its upper bound no lower than its lower one.
    // In a 1000x800 area at (0,0), a 920x740 frame asked for at (200,50) may have x up to 80 and y
    // up to 60, so it goes to (80,50).
    const QSize size = clientSize.grownBy(frame).boundedTo(area.size());
    const int x = std::clamp(origin.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(origin.y(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

void followWindowWidth(QWidget* view, std::function<void(int width)> onWidth) {
    new WindowWidthFollower(view, std::move(onWidth));
}

void settleLayouts(QWidget* view) {
    // A null receiver delivers the pending layout requests of every object in this thread, not
    // just those under view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A layout done posts its new size to the widget above it: outward, one widget at a time.
    for (QWidget* up = view; up; up = up->parentWidget())
        QCoreApplication::sendPostedEvents(up, QEvent::LayoutRequest);
}

void followOwnWidth(QWidget* view, std::function<void(int width)> onWidth) {
    new OwnWidthFollower(view, std::move(onWidth));
}

QWidget* equalWidthRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        // Equal stretch and a zero basis make the shares equal whatever the contents want.
        QSizePolicy policy = widget->sizePolicy();
        // Ignored drops the size hints, though an explicit minimum width still holds. Three
        // widgets in 320 pixels with spacing 10 get 100 each.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setHorizontalStretch(1);
        widget->setSizePolicy(policy);
        layout->addWidget(widget, 1);
    }
    return row;
}

} // namespace ui
