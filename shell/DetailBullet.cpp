#include "shell/DetailBullet.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

DetailBullet::DetailBullet(const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(10);
    auto* icon = ui::iconLabel(ui::icons::arrow_forward, 18, ui::palette::seed);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::ink);
    row->addWidget(text_, 1);
}
