/*
 * Shows short texts in a strip that floats over a window and hides itself after a while.
 * showMessage finds or makes the window's one MessageHost, and show sets the text, places the
 * strip, raises it and restarts the timer. place measures the strip and tries positions from the
 * bottom up against the rectangles that reachableControls collects. An event filter on the window
 * places the strip again after a resize and keeps it above children added later.
 */
#include "Messages.h"

#include "ui/Theme.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

constexpr int edgeMargin = 24;
constexpr int controlGap = 12;

// The kinds of widget the strip must not cover. Labels and plain containers aren't among them, so
// it may lie over those.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget);
}

// Where the window's controls that can be reached now show, in window coordinates: the visible part of
// each, when nothing (a dialog's backdrop, a page above) lies over it.
QList<QRect> reachableControls(QWidget* window, const QWidget* host) {
    QList<QRect> found;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!isControl(widget) || !widget->isVisible() || !widget->isEnabled() || host->isAncestorOf(widget))
            continue;
        // The visible region is clipped by the parents, so a control scrolled out of its area
        // comes out empty and is skipped.
        const QRect visible = widget->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        const QRect inWindow = visible.translated(widget->mapTo(window, QPoint(0, 0)));
        QWidget* top = window->childAt(inWindow.center());
        // Only the centre is tested. A hit on the widget's own child, such as the line edit inside
        // a spin box, still counts as the widget.
        if (top && top != widget && !widget->isAncestorOf(top))
            continue;
        found.append(inWindow);
    }
    return found;
}

} // namespace

MessageHost::MessageHost(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("floatingMessage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#floatingMessage { background: %1; border-radius: 12px; }")
                      .arg(palette::ink.name()));
    // A message is read, never pressed; it also keeps out of the look for what lies under a point.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    label_ = textLabel(QString(), TextStyle::bodyMedium, 500, palette::white, this);
    layout->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    window->installEventFilter(this);
    hide();
}

MessageHost* MessageHost::of(QWidget* widget) {
    QWidget* window = widget->window();
    // Direct children only: a dialog is a child of its parent window, and a deeper search could
    // return the dialog's host instead.
    if (auto* host = window->findChild<MessageHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new MessageHost(window);
}

void MessageHost::show(const QString& text) {
    label_->setText(text);
    history_.append(text);
    // The text must be set by now, since the strip's height is measured from it.
    place();
    QWidget::show();
    raise();
    // Starting a running timer restarts it, so a second message gets its full four seconds.
    timer_->start(durationMilliseconds);
}

QString MessageHost::current() const {
    return timer_->isActive() ? label_->text() : QString();
}

bool MessageHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    // ChildAdded arrives while the child may still be under construction, so the raise waits for
    // the event loop. With this as context, it's dropped if the host is gone by then.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded && isVisible())
        QTimer::singleShot(0, this, [this] { raise(); });
    return QWidget::eventFilter(watched, event);
}

void MessageHost::place() {
    QWidget* window = parentWidget();
    // A window 1000 wide gives 560; one 400 wide gives 368, which leaves 16 on each side.
    const int width = std::min(560, window->width() - 32);
    // 36 is the layout's left and right margins, 18 each. The label's width is fixed first so that
    // the height read below belongs to it.
    label_->setFixedWidth(std::max(0, width - 36));
    adjustSize();
    const int height = sizeHint().height();
    const int x = (window->width() - width) / 2;
    const int lowest = window->height() - edgeMargin;
    const QList<QRect> controls = reachableControls(window, this);
    const auto at = [&](int bottom) { return QRect(x, bottom - height, width, height); };
    const auto free = [&](const QRect& spot) {
        return spot.top() >= edgeMargin / 2 &&
               std::none_of(controls.begin(), controls.end(), [&](const QRect& c) { return c.intersects(spot); });
    };
    // Near the bottom edge, else as low as it covers no control: just above one of them.
    QList<int> bottoms{lowest};
    for (const QRect& control : controls)
        if (control.top() - controlGap < lowest)
            bottoms.append(control.top() - controlGap);
    // Lowest first, so the first free spot wins. In a window 600 high with a strip of 48, the
    // first try spans 528 to 576; a button whose top is at 540 blocks it, and the next try ends at
    // 528, a gap of 12 above the button.
    std::sort(bottoms.begin(), bottoms.end(), std::greater<>());
    for (int bottom : bottoms) {
        if (free(at(bottom))) {
            setGeometry(at(bottom));
            return;
        }
    }
    // Controls everywhere: above the one being used, or below it when it is near the top.
    if (QWidget* focused = window->focusWidget(); focused && focused != window && focused->isVisible()) {
        const QRect field(focused->mapTo(window, QPoint(0, 0)), focused->size());
        const int above = field.top() - controlGap;
        // A field at 20, 40 high, leaves no room above, so the strip starts 12 past its bottom(),
        // at 71.
        setGeometry(above - height >= edgeMargin / 2 ? at(above) : at(field.bottom() + controlGap + height));
        return;
    }
    // With no free spot and no focused control, the strip covers whatever is at the bottom.
    setGeometry(at(lowest));
}

void showMessage(QWidget* context, const QString& text) {
    MessageHost::of(context)->show(text);
}

} // namespace ui
