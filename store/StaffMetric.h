#pragma once

#include <QString>

// One staff dashboard tile: what is counted, its value as shown, the icon by its name in the bundled
// Material Icons font, and the tile's colour as 32-bit ARGB.
struct StaffMetric {
    QString label;
    QString value;
    QString iconName;
    quint32 colorArgb = 0;
    bool operator==(const StaffMetric&) const = default;
};
