/*
 * Wraps a child and, the first time it is on screen, fades it in while it slides to its place.
 * showEvent() requests the entrance after the first frame, reveal() starts the animation, and
 * apply() turns its progress into the opacity and shift of a graphics effect. requested_ and
 * visible_ keep the entrance to a single run. At the end the effect is removed, and its absence is
 * what marks the wrapper as at rest.
 */
#include "RevealOnEntry.h"

#include "ui/Effects.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Draws its widget with an opacity and a displacement; the displaced drawing may reach past the widget.
class EntranceEffect : public QGraphicsEffect {
public:
    explicit EntranceEffect(QObject* parent)
        : QGraphicsEffect(parent) {}

    void set(double opacity, QPointF shift) {
        opacity_ = opacity;
        shift_ = shift;
        update();
    }
    // The bounds depend on the reach, so Qt has to be told when it changes or the shifted drawing
    // could be clipped.
    void setReach(QPointF reach) {
        reach_ = reach;
        updateBoundingRect();
    }

    // Covers the resting place and the starting one: a height of 100 with a reach of 20 down gives
    // 120.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.united(rect.translated(reach_)); }

protected:
    void draw(QPainter* painter) override {
        // Nothing is painted, yet the widget keeps its space in the layout.
        if (opacity_ <= 0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->drawPixmap(QPointF(offset) + shift_, pixmap);
        painter->restore();
    }

private:
    double opacity_ = 0;
    QPointF shift_;
    QPointF reach_;
};

} // namespace

RevealOnEntry::RevealOnEntry(QWidget* child, QPointF startOffset, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , startOffset_(startOffset) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Drawn invisible and displaced until the first frame is on screen.
    auto* effect = new EntranceEffect(this);
    // The widget takes ownership of the effect, and setting null later deletes it.
    setGraphicsEffect(effect);
    apply(0);
}

bool RevealOnEntry::entering() const {
    return graphicsEffect() != nullptr;
}

void RevealOnEntry::setStartOffset(QPointF offset) {
    startOffset_ = offset;
    // Once the entrance has begun, a new offset is picked up by the next animation step.
    if (!visible_)
        apply(0);
}

// Setting both flags first makes a pending first-frame callback or a later show event do nothing.
void RevealOnEntry::skipEntrance() {
    visible_ = true;
    requested_ = true;
    if (entrance_)
        entrance_->stop();
    apply(1);
}

void RevealOnEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (requested_)
        return;
    requested_ = true;
    // A wrapper removed before its first frame takes the request with it.
    QPointer<RevealOnEntry> self = this;
    ui::afterFirstFrame(this, [self] {
        if (self && self->isVisible())
            self->reveal();
        else if (self)
            self->requested_ = false;
    });
}

void RevealOnEntry::reveal() {
    if (visible_)
        return;
    visible_ = true;
    const int duration = ui::Effects::scaled(slideMilliseconds);
    // A duration scaled down to zero means no animation, so the child goes straight to rest.
    if (duration <= 0) {
        apply(1);
        return;
    }
    entrance_ = new QVariantAnimation(this);
    entrance_->setStartValue(0.0);
    entrance_->setEndValue(1.0);
    entrance_->setDuration(duration);
    connect(entrance_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toDouble()); });
    connect(entrance_, &QVariantAnimation::finished, this, [this] { apply(1); });
    entrance_->start(QAbstractAnimation::DeleteWhenStopped);
}

void RevealOnEntry::apply(double progress) {
    if (progress >= 1) {
        // At rest the child paints directly, without the effect's offscreen copy.
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        return;
    }
    // The cast relies on this class alone setting the wrapper's effect. It is null after the end,
    // and late progress is then ignored.
    auto* effect = static_cast<EntranceEffect*>(graphicsEffect());
    if (!effect)
        return;
    const QEasingCurve curve(QEasingCurve::OutCubic);
    // Counted in unscaled milliseconds, so the fade keeps its share of the slide whatever the
    // scaled duration is.
    const double elapsed = progress * slideMilliseconds;
    const double fade = curve.valueForProgress(std::min(1.0, elapsed / fadeMilliseconds));
    const double slide = curve.valueForProgress(progress);
    // The offset is a fraction of the child's size. With y at 0.1 and a height of 200 the start is
    // 20 pixels down; at progress 0.5 the curve gives 0.875, which leaves 2.5 pixels.
    const QPointF start(startOffset_.x() * child_->width(), startOffset_.y() * child_->height());
    effect->setReach(start);
    effect->set(fade, start * (1 - slide));
}
