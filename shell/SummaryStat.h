#pragma once

#include <QString>

// One statistic of a page header's summary.
struct SummaryStat {
    QString label;
    QString value;
    bool operator==(const SummaryStat&) const = default;
};
