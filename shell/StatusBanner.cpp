/*
 * Builds the notice strip and works out one opaque ink from its tone, which the icon and the
 * message then share.
 */
#include "shell/StatusBanner.h"

#include <QHBoxLayout>
#include <QLabel>

QColor StatusBanner::inkOver(const QColor& tone) {
    constexpr double opacity = 0.84;
    const QColor& ink = ui::palette::ink;
    // Adding 0.5 rounds to the nearest whole channel value: ink red 22 over tone red 247 gives
    // 18.48 + 39.52 + 0.5 = 58.5, cut to 58.
    const auto blend = [](int over, int under) { return int(over * opacity + under * (1 - opacity) + 0.5); };
    return QColor(blend(ink.red(), tone.red()), blend(ink.green(), tone.green()),
                  blend(ink.blue(), tone.blue()));
}

StatusBanner::StatusBanner(const QString& message, const QColor& tone, ui::Icon icon, QWidget* parent)
    : ui::GradientFrame({tone, ui::mixWithWhite(tone, 0.22)}, parent)
    , tone_(tone) {
    setRadius(18);
    setBorder(ui::withOpacity(ui::palette::white, 0.7));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QColor ink = inkOver(tone);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 16, 12);
    row->setSpacing(12);
    icon_ = ui::iconTile(icon, 18, 32, ink, ui::withOpacity(ui::palette::white, 0.55), 10, this);
    row->addWidget(icon_, 0, Qt::AlignTop);
    message_ = ui::textLabel(message, ui::TextStyle::bodyMedium, 500, ink, this);
    // Equals the 32 given to the icon tile, so a single line sits centred beside the icon while
    // longer text grows downwards.
    message_->setMinimumHeight(32);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(message_, 1);
}
