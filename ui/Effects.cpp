/*
 * Scales animation durations by one process-wide factor and builds opacity fades on it. fade()
 * reads the factor once, as it sets up its animation, so a later change leaves a running fade
 * alone. ScopedDurationScale puts back the factor it found, so nested scopes have to end in
 * reverse order.
 */
#include "Effects.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace ui {

namespace {

double& scaleFactor() {
    static double scale = 1.0;
    return scale;
}

} // namespace

double Effects::durationScale() {
    return scaleFactor();
}

void Effects::setDurationScale(double scale) {
    scaleFactor() = scale < 0 ? 0 : scale;
}

int Effects::scaled(int milliseconds) {
    // Rounds to the nearest millisecond: 150 at a scale of 0.25 is 37.5 and gives 38.
    return int(std::lround(milliseconds * scaleFactor()));
}

ScopedDurationScale::ScopedDurationScale(double scale)
    : previous_(Effects::durationScale()) {
    Effects::setDurationScale(scale);
}

ScopedDurationScale::~ScopedDurationScale() {
    Effects::setDurationScale(previous_);
}

void afterFirstFrame(QObject* guard, std::function<void()> action) {
    // Posted events run after the paint the current turn has scheduled.
    QTimer::singleShot(0, guard, std::move(action));
}

void fade(QWidget* widget, double from, double to, int milliseconds, QEasingCurve curve,
          std::function<void()> finished) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    // The widget deletes the effect it had before, and with it that effect's animation, so a new
    // fade replaces one still running, whose finished callback then does not run.
    widget->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(Effects::scaled(milliseconds));
    animation->setEasingCurve(curve);
    QPointer<QWidget> target = widget;
    QObject::connect(animation, &QPropertyAnimation::finished, widget, [target, to, finished] {
        if (target && to >= 1.0)
            target->setGraphicsEffect(nullptr);
        if (finished)
            finished();
    });
    animation->start();
}

} // namespace ui
