/*
 * Builds one row of icon and text in light colours, with the icon held at the top so that it stays
 * beside the first line of wrapped text.
 */
#include "shell/FeatureBullet.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

FeatureBullet::FeatureBullet(const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(ui::iconLabel(ui::icons::check_circle, 18, ui::palette::softGold), 0, Qt::AlignTop);
    text_ = ui::textLabel(text, ui::TextStyle::bodyMedium, 500, ui::palette::white);
    row->addWidget(text_, 1);
}
