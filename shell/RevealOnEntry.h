#pragma once

#include <QPointF>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// A one-shot entrance around one child: after the first frame the child fades in (480 ms) while it slides
// to rest (520 ms) from startOffset, given as fractions of the child's own width and height, both easing
// out. It plays once; later resizes or a new offset show the child at rest. The child is laid out by this
// wrapper and only drawn displaced, so layouts around it never see the slide.
class RevealOnEntry : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMilliseconds = 480;
    static constexpr int slideMilliseconds = 520;

    RevealOnEntry(QWidget* child, QPointF startOffset, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool revealed() const { return visible_; }
    // Whether the entrance is being drawn now (fading or sliding).
    bool entering() const;
    QPointF startOffset() const { return startOffset_; }
    void setStartOffset(QPointF offset);
    // Shows the child at rest at once, without the entrance (for a place that has no entrance of its own).
    void skipEntrance();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reveal();
    void apply(double progress);

    QWidget* child_;
    QPointF startOffset_;
    bool visible_ = false;
    bool requested_ = false;
    QPointer<QVariantAnimation> entrance_;
};
