#pragma once

#include <QString>

// One row of the sales funnel and the student drop-off dashboards.
struct FunnelStageStat {
    QString label;
    int count = 0;
    // What the row counts, for the reader.
    QString detail;

    bool operator==(const FunnelStageStat&) const = default;
};
