#include "shell/InfoChip.h"

#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

InfoChip::InfoChip(ui::Icon icon, const QString& label, QWidget* parent)
    : QFrame(parent)
    , tone_(ui::palette::calm) {
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leftPadding, topPadding, rightPadding, bottomPadding);
    row->setSpacing(8);
    if (!icon.isNull())
        row->addWidget(ui::iconLabel(icon, 16, ui::palette::seed), 0, Qt::AlignVCenter);
    label_ = new ui::ElidedLabel(label, 0, this);
    ui::styleLabel(label_, labelStyle, labelWeight, ui::palette::ink);
    row->addWidget(label_, 1, Qt::AlignVCenter);
}

void InfoChip::setTone(const QColor& tone) {
    tone_ = tone;
    update();
}

void InfoChip::paintEvent(QPaintEvent*) {
    // Fully rounded at any height, also when the label wraps onto more lines.
    QPainter painter(this);
    paintPill(painter, QRectF(rect()), tone_);
}

void InfoChip::paintPill(QPainter& painter, const QRectF& box, const QColor& tone) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::mixWithWhite(ui::palette::seed, 0.78), 1));
    painter.setBrush(tone);
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = qMin(edge.height(), edge.width()) / 2;
    painter.drawRoundedRect(edge, radius, radius);
    painter.restore();
}
