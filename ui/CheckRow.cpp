/*
 * Puts a check box beside the widget it is given and turns a left click anywhere on the row into a
 * click on the box.
 */
#include "ui/CheckRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace ui {

CheckRow::CheckRow(QWidget* texts, bool checked, const QString& accessibleName, QWidget* parent)
    : QWidget(parent) {
    box_ = new QCheckBox(this);
    box_->setChecked(checked);
    box_->setAccessibleName(accessibleName);
    box_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(texts, 1);
    setCursor(Qt::PointingHandCursor);
}

void CheckRow::mousePressEvent(QMouseEvent* event) {
    // Accepting the press keeps the mouse with this row, so that the release arrives here too.
    event->accept();
}

void CheckRow::mouseReleaseEvent(QMouseEvent* event) {
    // A release off the row toggles nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box_->isEnabled())
        box_->click();
}

} // namespace ui
