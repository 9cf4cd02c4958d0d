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
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(8);
    if (!icon.isNull())
        row->addWidget(ui::iconLabel(icon, 16, ui::palette::seed), 0, Qt::AlignVCenter);
    label_ = new ui::ElidedLabel(label, 0, this);
    ui::styleLabel(label_, ui::TextStyle::labelLarge, 600, ui::palette::ink);
    row->addWidget(label_, 1, Qt::AlignVCenter);
}

void InfoChip::setTone(const QColor& tone) {
    tone_ = tone;
    update();
}

void InfoChip::paintEvent(QPaintEvent*) {
    // Fully rounded at any height, also when the label wraps onto more lines.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::mixWithWhite(ui::palette::seed, 0.78), 1));
    painter.setBrush(tone_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = qMin(box.height(), box.width()) / 2;
    painter.drawRoundedRect(box, radius, radius);
}
