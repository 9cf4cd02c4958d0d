/*
 * Draws pills with an optional icon and a label in two ways: as a widget that leaves the arranging
 * to a layout and a child label, and as a row that measures, places and paints its chips itself.
 * Both use the same pill painting and the same padding, icon and label constants, which keeps them
 * alike. In the row, labels are measured once on construction, and a single placement step turns a
 * width into rectangles. The height calculation and the painting both read that step, so the
 * height asked for fits what is drawn.
 */
#include "shell/InfoChip.h"

#include "ui/ElidedLabel.h"
#include "ui/PaintedRow.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

InfoChip::InfoChip(ui::Icon icon, const QString& label, QWidget* parent)
    : QFrame(parent)
    , tone_(ui::palette::calm) {
    // Maximum lets a layout squeeze the chip but not stretch it past its size hint; height for
    // width lets the squeezed chip ask for the extra lines of its label.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(leftPadding, topPadding, rightPadding, bottomPadding);
    row->setSpacing(iconGap);
    if (!icon.isNull())
        row->addWidget(ui::iconLabel(icon, iconSize, ui::palette::seed), 0, Qt::AlignVCenter);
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

// Saves and restores the painter, so a caller that paints several chips keeps its own pen, brush
// and hints.
void InfoChip::paintPill(QPainter& painter, const QRectF& box, const QColor& tone) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::mixWithWhite(ui::palette::seed, 0.78), 1));
    painter.setBrush(tone);
    // Half a pixel in on each side keeps the 1 px outline wholly inside the box. A box of 100 by
    // 32 gives an edge of 99 by 31 and a radius of 15.5.
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = qMin(edge.height(), edge.width()) / 2;
    painter.drawRoundedRect(edge, radius, radius);
    painter.restore();
}

namespace {

// The width an icon adds before the label: 16 + 8 = 24 px, or nothing for a null icon.
int glyphRoom(const InfoChipRow::Chip& chip) {
    return chip.icon.isNull() ? 0 : InfoChip::iconSize + InfoChip::iconGap;
}

} // namespace

// The two measurement lists run parallel to chips_ and are read by the same index later. The loop
// goes over chips_, as the parameter has been moved from by then.
InfoChipRow::InfoChipRow(QList<Chip> chips, QWidget* parent)
    : QWidget(parent)
    , chips_(std::move(chips))
    , font_(ui::styledFont(InfoChip::labelStyle, InfoChip::labelWeight)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    QStringList labels;
    for (const Chip& chip : chips_) {
        labels.append(chip.label);
        advances_.append(ui::textAdvance(font_, chip.label));
        oneLineHeights_.append(ui::wrappedTextHeight(chip.label, font_, advances_.last()));
    }
    // Read out as the chips' labels, which no label widget carries here.
    setAccessibleName(labels.join(QStringLiteral(", ")));
}

// Only the last width is remembered, which is enough because chips and font stay as constructed.
// The reference returned is to that one store, so a call with another width overwrites what it
// shows.
const QList<InfoChipRow::Placed>& InfoChipRow::placedAt(int width) const {
    if (width == placedWidth_)
        return placed_;
    constexpr int inset = InfoChip::leftPadding + InfoChip::rightPadding;
    QList<QSize> sizes;
    QList<int> labelWidths;
    QList<int> labelHeights;
    for (int i = 0; i < chips_.size(); ++i) {
        // At a width of 100 a chip with an icon leaves 100 - 26 - 24 = 50 px, so a label 80 px
        // long is wrapped at 50. The floor of 1 keeps the text width positive in a row narrower
        // than the padding.
        const int room = std::max(1, width - inset - glyphRoom(chips_[i]));
        const int labelWidth = std::min(advances_[i], room);
        const int labelHeight = labelWidth < advances_[i]
                                    ? ui::wrappedTextHeight(chips_[i].label, font_, labelWidth)
                                    : oneLineHeights_[i];
        const int content = std::max(labelHeight, chips_[i].icon.isNull() ? 0 : InfoChip::iconSize);
        labelWidths.append(labelWidth);
        labelHeights.append(labelHeight);
        sizes.append(QSize(inset + glyphRoom(chips_[i]) + labelWidth,
                           InfoChip::topPadding + content + InfoChip::bottomPadding));
    }
    QList<QRect> pills;
    placedHeight_ = ui::flowPieces(sizes, QPoint(0, 0), width, gap, pills);
    placed_.clear();
    // Pills are matched to chips by index, so they have to come back in the order of the sizes.
    for (int i = 0; i < pills.size(); ++i) {
        const QRect content = pills[i].adjusted(InfoChip::leftPadding, InfoChip::topPadding,
                                                -InfoChip::rightPadding, -InfoChip::bottomPadding);
        Placed placed{pills[i], {}, {}};
        int x = content.left();
        if (!chips_[i].icon.isNull()) {
            // Glyph and label are centred separately, since either may be the taller one.
            const int top = content.top() + (content.height() - InfoChip::iconSize) / 2;
            placed.glyph = QRect(x, top, InfoChip::iconSize, InfoChip::iconSize);
            x += glyphRoom(chips_[i]);
        }
        placed.label = QRect(x, content.top() + (content.height() - labelHeights[i]) / 2, labelWidths[i],
                             labelHeights[i]);
        placed_.append(placed);
    }
    placedWidth_ = width;
    return placed_;
}

int InfoChipRow::heightForWidth(int width) const {
    // Called for its side effect of bringing placedHeight_ up to this width.
    placedAt(width);
    return placedHeight_;
}

QSize InfoChipRow::sizeHint() const {
    // Every chip on one row.
    int width = 0;
    // Two chips with icons and 50 px labels take 12 + 24 + 50 + 14 = 100 px each, 208 with the
    // gap.
    for (int i = 0; i < chips_.size(); ++i)
        width += (i ? gap : 0) + InfoChip::leftPadding + glyphRoom(chips_[i]) + advances_[i] +
                 InfoChip::rightPadding;
    return {width, heightForWidth(width)};
}

// Lets a layout make the row narrower than its widest chip, whose label then wraps.
QSize InfoChipRow::minimumSizeHint() const {
    return {0, 0};
}

void InfoChipRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Measures again only if the width differs from the last one asked for. Nothing in the loop
    // asks for another width, so the reference stays good.
    const QList<Placed>& placed = placedAt(width());
    for (int i = 0; i < placed.size(); ++i) {
        InfoChip::paintPill(painter, QRectF(placed[i].pill), ui::palette::calm);
        if (!chips_[i].icon.isNull()) {
            painter.setFont(ui::iconFont(InfoChip::iconSize));
            painter.setPen(ui::palette::seed);
            painter.drawText(placed[i].glyph, Qt::AlignCenter, chips_[i].icon.text());
        }
        ui::drawWrappedText(&painter, chips_[i].label, font_, ui::palette::ink, placed[i].label);
    }
}
