#include "ui/Responsive.h"

#include <QHBoxLayout>
#include <QWidget>

namespace ui {

QWidget* equalWidthRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        // Equal stretch and a zero basis make the shares equal whatever the contents want.
        QSizePolicy policy = widget->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setHorizontalStretch(1);
        widget->setSizePolicy(policy);
        layout->addWidget(widget, 1);
    }
    return row;
}

} // namespace ui
