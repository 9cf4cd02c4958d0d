/*
 * Paints a document's icon on a coloured rounded square, with an optional check badge at the
 * corner. The static paint() does all the drawing and leaves the painter's state as it found it,
 * so the widget and other painting code can share it. The setters only store a value and ask for a
 * repaint, and only when it differs.
 */
#include "student/DocumentIconSquare.h"

#include "store/DocumentUploadAssessment.h"
#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QPainter>

DocumentIconSquare::DocumentIconSquare(const QString& documentName, int side, int iconPixels, QWidget* parent)
    : QWidget(parent)
    , name_(documentName)
    , side_(side)
    , iconPixels_(iconPixels) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed once here: neither a new name nor the badge changes the size.
    setFixedSize(sizeHint());
}

void DocumentIconSquare::setDocumentName(const QString& documentName) {
    if (documentName == name_)
        return;
    name_ = documentName;
    update();
}

void DocumentIconSquare::setChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    update();
}

QSize DocumentIconSquare::sizeHint() const {
    // Room for the badge is kept whether or not it shows, so the texts beside never move.
    return {side_ + badgeOverhang, side_ + badgeOverhang};
}

void DocumentIconSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(0, 0, side_, side_), name_, iconPixels_, checked_);
}

void DocumentIconSquare::paint(QPainter& painter, const QRectF& square, const QString& documentName,
                               int iconPixels, bool checked) {
    const DocumentVisualSpec visual = documentVisualForName(documentName);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = square.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(visual.backgroundArgb));
    painter.drawRoundedRect(square, side * 0.3, side * 0.3);
    ui::Icon icon = ui::iconNamed(visual.iconName);
    if (icon.isNull())
        icon = ui::icons::insert_drive_file;
    painter.setFont(ui::iconFont(iconPixels));
    painter.setPen(QColor::fromRgba(visual.accentArgb));
    painter.drawText(square, Qt::AlignCenter, icon.text());
    if (checked) {
        // With a side of 40 the corner is at 44, so the badge covers 26 to 44 both ways and ends
        // exactly at the edge of the widget, which is 40 + 4 wide.
        const QPointF corner = square.bottomRight() + QPointF(badgeOverhang, badgeOverhang);
        const QRectF badge(corner.x() - badgeSide, corner.y() - badgeSide, badgeSide, badgeSide);
        painter.setPen(QPen(ui::palette::white, 2));
        painter.setBrush(QColor(0x0D, 0x5C, 0x63));
        // The pen is 2 wide and centred on the outline, so drawing 1 pixel further in keeps the
        // white ring inside the badge.
        painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
        painter.setFont(ui::iconFont(12));
        painter.setPen(ui::palette::white);
        painter.drawText(badge, Qt::AlignCenter, ui::icons::check.text());
    }
    painter.restore();
}
