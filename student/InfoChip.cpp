/*
 * A rounded chip with an icon and a label in one row, styled from the theme colours.
 */
#include "student/InfoChip.h"

#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

InfoChip::InfoChip(ui::Icon icon, const QString& label, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("infoChip"));
    setStyleSheet(QStringLiteral("#infoChip { background: %1; border: 1px solid %2; border-radius: 16px; }")
                      .arg(ui::palette::calm.name(), ui::mixWithWhite(ui::palette::seed, 0.78).name()));
    // Maximum lets the chip shrink below its preferred width but not grow past it. The
    // height-for-width flag makes layouts ask how tall it must be at the width it gets.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 14, 6);
    row->setSpacing(8);
    row->addWidget(ui::iconLabel(icon, 16, ui::palette::seed), 0, Qt::AlignVCenter);
    label_ = new ui::ElidedLabel(label, 0, this);
    ui::styleLabel(label_, ui::TextStyle::labelLarge, 600, ui::palette::ink);
    row->addWidget(label_, 1, Qt::AlignVCenter);
}
