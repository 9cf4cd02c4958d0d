/*
 * Builds a feature card as one column packed to the top. The two text labels are kept as members
 * for callers, while the icon is fixed at construction.
 */
#include "shell/PremiumFeatureTile.h"

#include "ui/ElidedLabel.h"

#include <QLabel>
#include <QVBoxLayout>

PremiumFeatureTile::PremiumFeatureTile(ui::Icon icon, const QString& title, const QString& description,
                                       QWidget* parent)
    : ui::GradientFrame({ui::palette::white, QColor(0xFB, 0xF6, 0xEE)}, parent) {
    setRadius(22);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* iconTile = ui::iconLabel(icon, 22, ui::palette::seed);
    iconTile->setFixedSize(42, 42);
    // The colour is repeated in the style sheet beside the background, so the glyph keeps its ink
    // once the sheet applies.
    iconTile->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 12px;")
                                .arg(ui::palette::seed.name(), ui::palette::calm.name()));
    column->addWidget(iconTile, 0, Qt::AlignLeft);
    column->addSpacing(4);
    title_ = ui::textLabel(title, ui::TextStyle::titleMedium, 700);
    column->addWidget(title_);
    description_ = new ui::ElidedLabel(description, 4, this);
    ui::styleLabel(description_, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(description_);
    // Spare height gathers below the text, so tiles of equal height in a row keep their icons and
    // titles level.
    column->addStretch(1);
}
