/*
 * Builds one metric tile as a column of accent bar, icon badge, free space, label and value. The
 * accent is settled once from the label, before any child widget exists, and the bar, the glyph
 * and the badge's tint all take their colour from it. The constructor lays out the widgets,
 * applies the roomier look, and then leaves changes of density to a callback on the window's
 * width.
 */
#include "shell/HomeWorkspaceMetricCard.h"

#include "shell/AccentBar.h"
#include "ui/ElidedLabel.h"
#include "ui/Responsive.h"

#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

// The order of the table decides, not the order of words in the label: "Document applications"
// gets the "application" colour because that entry stands before "document". Matching is by
// substring on the lowered label, so plurals match too, and new words must be written in lower
// case.
QColor HomeWorkspaceMetricCard::accentForLabel(const QString& label) {
    static const std::array<std::pair<const char*, QColor>, 5> accents{{
        {"profile", QColor(0x3E, 0x7A, 0x6D)},
        {"saved", QColor(0xB5, 0x87, 0x3A)},
        {"application", QColor(0x2D, 0x64, 0x65)},
        {"consultation", QColor(0xA5, 0x6B, 0x55)},
        {"document", QColor(0x5F, 0x80, 0x91)},
    }};
    const QString lower = label.toLower();
    for (const auto& [word, color] : accents)
        if (lower.contains(QLatin1String(word)))
            return color;
    // Reached by a label that holds none of the words, an empty one included.
    return QColor(0x6B, 0x72, 0x56);
}

HomeWorkspaceMetricCard::HomeWorkspaceMetricCard(const QString& label, const QString& value, ui::Icon icon,
                                                 QWidget* parent)
    : ui::GradientFrame({ui::palette::white, ui::palette::neutralCard}, parent)
    , accent_(accentForLabel(label))
    , icon_(icon) {
    setRadius(22);
    setBorder(ui::palette::cardBorder);
    // Gaps are explicit: the free space takes what the tile's height leaves, and the label sits on its value.
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addWidget(new AccentBar(28, 4, {accent_, ui::mixWithWhite(accent_, 0.4)}), 0, Qt::AlignLeft);
    column->addSpacing(10);
    iconLabel_ = new QLabel(this);
    iconLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(iconLabel_, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The label wraps onto a second line rather than lose its end on a narrow tile.
    label_ = new ui::ElidedLabel(label, 2, this);
    ui::styleLabel(label_, ui::TextStyle::bodySmall, 600, ui::palette::mutedInk);
    column->addWidget(label_);
    column->addSpacing(4);
    value_ = new ui::ElidedLabel(value, 2, this);
    ui::styleLabel(value_, ui::TextStyle::titleMedium, 700, ui::palette::ink);
    column->addWidget(value_);
    // Needs the layout and the icon label and value above, which it uses without checking for
    // null.
    applyCompact(false);
    // The window's width decides, not the tile's: a grid of wide tiles may still be compact.
    ui::followWindowWidth(this, [this](int width) { applyCompact(ui::isCompactWidth(width)); });
}

// The applied_ flag lets the first call through: compact_ already starts as false, so without it
// the constructor's call would return early and leave the badge and margins unset.
void HomeWorkspaceMetricCard::applyCompact(bool compact) {
    if (applied_ && compact == compact_)
        return;
    applied_ = true;
    compact_ = compact;
    const int iconSize = compact ? 18 : 20;
    iconLabel_->setFont(ui::iconFont(iconSize));
    iconLabel_->setText(icon_.text());
    // The badge is the glyph plus 8 px on each side: 36 px square normally, 34 when compact.
    iconLabel_->setFixedSize(iconSize + 16, iconSize + 16);
    iconLabel_->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px;")
                                  .arg(accent_.name(), ui::mixWithWhite(accent_, 0.82).name()));
    const int inner = compact ? 12 : 14;
    const int bottom = compact ? 10 : 12;
    layout()->setContentsMargins(inner, inner, inner, bottom);
    value_->setLineHeight(compact ? 1.05 : 1.15);
}
