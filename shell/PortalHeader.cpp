/*
 * Stacks an accent bar and two labels in a gradient frame, once, at construction; later changes go
 * through the labels it exposes.
 */
#include "shell/PortalHeader.h"

#include "shell/AccentBar.h"

#include <QLabel>
#include <QVBoxLayout>

PortalHeader::PortalHeader(const QString& title, const QString& subtitle, QWidget* parent)
    : ui::GradientFrame({ui::palette::white, QColor(0xFB, 0xF6, 0xEE)}, parent) {
    setRadius(24);
    setBorder(ui::palette::cardBorder);
    // Takes all the width offered, while the height follows the content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(10);
    // Left alignment keeps the bar at its own width instead of stretching it across the column.
    column->addWidget(new AccentBar(64, 4), 0, Qt::AlignLeft);
    title_ = ui::textLabel(title, ui::TextStyle::headlineSmall, 800);
    subtitle_ = ui::textLabel(subtitle, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(title_);
    column->addWidget(subtitle_);
}
