#pragma once

#include <QEasingCurve>
#include <QObject>

#include <functional>

class QWidget;

namespace ui {

// Every animation and timed hand-over of the window runs through one scale factor; tests set it to 0 so
// that animations end on the next turn of the event loop.
class Effects {
public:
    static double durationScale();
    static void setDurationScale(double scale);
    // The duration in milliseconds after scaling.
    static int scaled(int milliseconds);
};

// Sets the scale for a scope (tests).
class ScopedDurationScale {
public:
    explicit ScopedDurationScale(double scale);
    ~ScopedDurationScale();
    ScopedDurationScale(const ScopedDurationScale&) = delete;
    ScopedDurationScale& operator=(const ScopedDurationScale&) = delete;

private:
    double previous_;
};

// Runs action once after the next frame has been drawn, unless guard is gone by then.
void afterFirstFrame(QObject* guard, std::function<void()> action);

// Fades the widget's opacity from `from` to `to` over the scaled duration; the effect is removed when it
// ends at full opacity so that the widget paints without it afterwards.
void fade(QWidget* widget, double from, double to, int milliseconds,
          QEasingCurve curve = QEasingCurve::OutCubic, std::function<void()> finished = {});

} // namespace ui
