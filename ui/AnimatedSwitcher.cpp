/*
 * Swaps the shown child for a newly built one and runs two fades at once. The old child moves from
 * current_ to leaving_ and is deleted by its own fade's callback, so quick key changes can leave
 * several fading together.
 */
#include "AnimatedSwitcher.h"

#include "ui/Effects.h"

namespace ui {

AnimatedSwitcher::AnimatedSwitcher(int milliseconds, QWidget* parent)
    : QWidget(parent)
    , milliseconds_(milliseconds) {}

void AnimatedSwitcher::show(const QString& key, const std::function<QWidget*()>& build) {
    // The key alone is not enough: if the child was deleted elsewhere, current_ is null and the
    // same key builds again.
    if (current_ && key == key_)
        return;
    key_ = key;
    if (QPointer<QWidget> old = current_) {
        leaving_.append(old);
        // The old child keeps its state and stays on screen, under the new one, until it has faded.
        fade(old, 1.0, 0.0, milliseconds_, QEasingCurve::InCubic, [this, old] {
            leaving_.removeAll(old);
            if (old)
                old->deleteLater();
        });
    }
    QWidget* child = build();
    child->setParent(this);
    child->setGeometry(rect());
    current_ = child;
    child->show();
    child->raise();
    fade(child, 0.0, 1.0, milliseconds_, QEasingCurve::OutCubic);
}

QList<QWidget*> AnimatedSwitcher::leaving() const {
    QList<QWidget*> list;
    for (const auto& w : leaving_)
        if (w)
            list.append(w);
    return list;
}

void AnimatedSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (current_)
        current_->setGeometry(rect());
    for (const auto& w : leaving_)
        if (w)
            w->setGeometry(rect());
}

} // namespace ui
