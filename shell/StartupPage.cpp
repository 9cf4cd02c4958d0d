/*
 * Draws the waiting page: launch background, branding mark, two lines of text and a turning arc.
 * The layout only reserves a box for the mark; the page's own paintEvent draws the mark at that
 * box's geometry, so the shadow can spill past its edges. The arc's animation starts on the first
 * show, pauses on hide and resumes on the next show, and each value change requests a repaint that
 * derives the arc from the current progress.
 */
#include "StartupPage.h"

#include "shell/AppLaunchExperience.h"
#include "ui/Effects.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace {

constexpr int markSize = 88;
constexpr double markRadius = 26;
constexpr int turnMilliseconds = 1400;

// The branding image; the page paints it with its shadow, which reaches past this box.
class MarkSpace : public QWidget {
public:
    MarkSpace() { setFixedSize(markSize, markSize); }
};

} // namespace

CircularProgressIndicator::CircularProgressIndicator(double strokeWidth, QWidget* parent)
    : QWidget(parent)
    , strokeWidth_(strokeWidth) {
    setFixedSize(30, 30);
}

bool CircularProgressIndicator::animating() const {
    return turn_ && turn_->state() == QAbstractAnimation::Running;
}

void CircularProgressIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Switched-off animations leave a still arc instead of a zero-length loop.
    if (!turn_ && ui::Effects::scaled(turnMilliseconds) > 0) {
        // Created once and kept as a child of the indicator. Later shows find turn_ set and only
        // resume it, so the arc continues from the position it was hidden in.
        turn_ = new QVariantAnimation(this);
        turn_->setStartValue(0.0);
        turn_->setEndValue(1.0);
        turn_->setDuration(ui::Effects::scaled(turnMilliseconds));
        turn_->setLoopCount(-1);
        connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        turn_->start();
    } else if (turn_ && turn_->state() == QAbstractAnimation::Paused) {
        turn_->resume();
    }
}

void CircularProgressIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (animating())
        turn_->pause();
}

void CircularProgressIndicator::paintEvent(QPaintEvent*) {
    const double t = turn_ ? turn_->currentValue().toDouble() : 0.0;
    // The arc grows and shrinks once per turn while the whole indicator keeps rotating.
    const double grow = std::pow(std::sin(std::numbers::pi * t), 2);
    const double sweep = turn_ ? 24 + 250 * grow : 270;
    // Degrees count anticlockwise from three o'clock. At t = 0 the arc starts at 90 with sweep 24,
    // at 0.5 it starts at -230 with sweep 274, and at 1 it starts at -270, the same place as 90,
    // so the loop has no jump.
    const double start = 90 - 360 * t - 140 * grow;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(ui::palette::seed, strokeWidth_);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Half the pen width falls outside the path, so a 2.6 stroke needs an inset of 1.3 or the
    // widget edge would clip it.
    const double inset = strokeWidth_ / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.drawArc(box, int(std::lround(start * 16)), int(std::lround(-sweep * 16)));
}

StartupPage::StartupPage(QWidget* parent)
    : QWidget(parent) {
    // Qt then skips clearing the page before a paint, so paintEvent has to cover the whole rect
    // itself and paints the background before the mark.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    mark_ = new MarkSpace;
    column->addWidget(mark_, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    auto* title = ui::textLabel(QStringLiteral("Preparing your workspace"), ui::TextStyle::titleLarge, 800);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto* line = ui::textLabel(QStringLiteral("Loading your Velmora experience securely."),
                               ui::TextStyle::bodyLarge, 400, ui::palette::mutedInk);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    column->addSpacing(20);
    column->addWidget(new CircularProgressIndicator(2.6), 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);
}

void StartupPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLaunchBackground(painter, rect());
    paintBrandingMark(painter, QRectF(mark_->geometry()), markRadius, 0.16, 10, 20);
}
