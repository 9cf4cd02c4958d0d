/*
 * Paints and drives an on/off switch, and a tile that makes a whole row act as one. Switch takes
 * its checked state and signals from QAbstractButton and draws itself from that state; SwitchTile
 * forwards a left click on its own area through click(), so the switch flips and signals as if
 * pressed itself. Left clicks on the switch are taken there and do not reach the tile, so one
 * click flips once.
 */
#include "ui/Switch.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr int trackWidth = 52;
constexpr int trackHeight = 32;

} // namespace

Switch::Switch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Switch::sizeHint() const {
    // Room around the track for the focus ring.
    return {trackWidth + 4, trackHeight + 4};
}

void Switch::keyPressEvent(QKeyEvent* event) {
    // The base class handles Space, pressing on key down and clicking on release; click() does
    // nothing while the switch is disabled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(2, 2, trackWidth, trackHeight);
    const bool on = isChecked();
    QColor fill = on ? palette::seed : mixWithWhite(palette::cardBorder, 0.35);
    QColor outline = on ? palette::seed : palette::mutedInk;
    QColor knob = on ? palette::white : palette::mutedInk;
    if (!isEnabled()) {
        fill = withOpacity(fill, 0.38);
        outline = withOpacity(outline, 0.38);
        knob = withOpacity(knob, 0.5);
    }
    painter.setPen(QPen(outline, 2));
    painter.setBrush(fill);
    // Drawn one pixel inside the track, so the two-pixel outline ends at the track's edge. The
    // radius 32 / 2 - 1 = 15 is half the remaining height of 30, which makes the ends half
    // circles.
    painter.drawRoundedRect(track.adjusted(1, 1, -1, -1), trackHeight / 2.0 - 1, trackHeight / 2.0 - 1);
    const double diameter = on ? 24 : 16;
    // The track spans x from 2 to 54, so the knob's centre is at 54 - 16 = 38 when on and 2 + 16 =
    // 18 when off.
    const double centreX = on ? track.right() - trackHeight / 2.0 : track.left() + trackHeight / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(knob);
    painter.drawEllipse(QPointF(centreX, track.center().y()), diameter / 2, diameter / 2);
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(palette::seed, 0.5), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), height() / 2.0 - 1,
                                height() / 2.0 - 1);
    }
}

SwitchTile::SwitchTile(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = textLabel(title, TextStyle::bodyLarge, 500, palette::ink, this);
    texts->addWidget(title_);
    subtitle_ = textLabel(subtitle, TextStyle::bodyMedium, 400, palette::mutedInk, this);
    // A hidden label takes no space in the layout, so no gap is left under the title.
    subtitle_->setVisible(!subtitle.isEmpty());
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    switch_ = new Switch(this);
    switch_->setAccessibleName(title);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

void SwitchTile::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void SwitchTile::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes back here.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void SwitchTile::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the tile cancels the click, as on a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        switch_->isEnabled())
        switch_->click();
}

} // namespace ui
