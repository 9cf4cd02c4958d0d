#pragma once

#include "ui/Icon.h"

#include <QColor>
#include <QString>

// One staff dashboard tile: what is counted, its value as shown, an icon and the tile's colour.
struct StaffMetric {
    QString label;
    QString value;
    ui::Icon icon;
    QColor color;
    bool operator==(const StaffMetric&) const = default;
};
