/*
 * Lays out one metric as a card, with stretches that hold the icon and accent bar at the top
 * corners and the texts at the bottom.
 */
#include "shell/MetricCard.h"

#include "shell/AccentBar.h"
#include "ui/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

MetricCard::MetricCard(StaffMetric metric, QWidget* parent)
    : ui::GradientFrame({ui::palette::white, ui::palette::neutralCard}, parent)
    , metric_(std::move(metric)) {
    setRadius(22);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* icon = ui::iconLabel(ui::iconNamed(metric_.iconName), 20, ui::palette::white);
    icon->setFixedSize(40, 40);
    // name() gives the colour as #RRGGBB and drops the alpha, so 0xFF336699 and 0x80336699 both
    // give an opaque #336699.
    icon->setStyleSheet(QStringLiteral("color: #FFFFFF; background: %1; border-radius: 12px;")
                            .arg(QColor::fromRgba(metric_.colorArgb).name()));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(new AccentBar(32, 4, {ui::palette::gold, ui::palette::seed}), 0, Qt::AlignTop);
    column->addLayout(top);
    column->addStretch(1);

    value_ = ui::textLabel(metric_.value, ui::TextStyle::headlineSmall, 800);
    // The value stays on one line; only the label may use two.
    value_->setWordWrap(false);
    column->addWidget(value_);
    label_ = new ui::ElidedLabel(metric_.label, 2, this);
    ui::styleLabel(label_, ui::TextStyle::bodyMedium, 500, ui::palette::mutedInk);
    column->addWidget(label_);
}
