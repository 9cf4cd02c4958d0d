/*
 * Builds a coloured box with two stacked labels in the constructor and keeps the label pointers,
 * so that callers can reach them through the accessors.
 */
#include "shell/ActionItem.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

ActionItem::ActionItem(const QString& title, const QString& detail, const QColor& background, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // This margin belongs to the outer layout, so the gap stays outside the coloured box.
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);
    auto* box = new ui::GradientFrame({background}, this);
    box->setRadius(18);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    title_ = ui::textLabel(title, ui::TextStyle::titleMedium, 700);
    detail_ = ui::textLabel(detail, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(title_);
    column->addWidget(detail_);
    outer->addWidget(box);
}
