/*
 * Lays out one bullet row from the shared constants in the header, aligning the icon to the top so
 * that it stays beside the first line when the text wraps.
 */
#include "shell/DetailBullet.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

ui::Icon DetailBullet::icon() {
    return ui::icons::arrow_forward;
}

DetailBullet::DetailBullet(const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, spacingBelow);
    row->setSpacing(gap);
    row->addWidget(ui::iconLabel(icon(), iconPixels, ui::palette::seed), 0, Qt::AlignTop);
    text_ = ui::textLabel(text, textStyle, 400, ui::palette::ink);
    row->addWidget(text_, 1);
}
