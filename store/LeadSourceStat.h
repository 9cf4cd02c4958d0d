#pragma once

#include <QString>

// One row of the lead-source dashboard.
struct LeadSourceStat {
    QString source;
    int total = 0;
    int converted = 0;
    // converted / total x 100, not rounded.
    double conversionRate = 0;

    bool operator==(const LeadSourceStat&) const = default;
};
