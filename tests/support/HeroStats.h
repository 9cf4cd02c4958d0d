/*
 * Turns header tiles into strings that tests can compare.
 */
#pragma once

#include "shell/HeroSummary.h"
#include "ui/ElidedLabel.h"

#include <QStringList>

// A page header's statistics as "label=value", in order.
inline QStringList statsOf(const HeroSummary* hero) {
    QStringList stats;
    for (QWidget* tile : hero->tiles()) {
        // The value is the first label and its name the second; a tile with fewer is skipped.
        const auto labels = tile->findChildren<ui::ElidedLabel*>();
        if (labels.size() >= 2)
            stats.append(labels[1]->text() + "=" + labels[0]->text());
    }
    return stats;
}
